/// The main run loop, which drives all network connections. The host runs it on a thread of its choice.
/// The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLRUNLOOP_H
#define TEVRA_PLATFORM_PLRUNLOOP_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

typedef struct PLRunLoop* PLRunLoopRef;

/// The one run loop. It lives as long as the process, and is neither retained nor released.
PL_EXPORT PLRunLoopRef PLRunLoopGetMain(void);

/// Runs the loop on the calling thread until it is stopped. Returns at once while another call is running it.
PL_EXPORT void PLRunLoopRun(PLRunLoopRef loop);

/// Ends the current run, or the next one when none is under way. Any thread.
PL_EXPORT void PLRunLoopStop(PLRunLoopRef loop);

PL_END_DECLS

#endif
