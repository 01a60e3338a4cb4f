/// The conventions of every TevraCore header.
///
/// Ownership. Arguments are borrowed: the library retains or copies what it keeps. A function with Create or
/// Copy in its name returns a reference that the caller gives back with PLRelease; other results are
/// borrowed. What a callback receives is valid until it returns, unless the host retains it.
///
/// Threads. Every function may be called from any thread. It returns at once unless it is marked
/// synchronous: such a function waits for one of the library's queues, and some callbacks must not call it.
/// Callbacks arrive on the library's threads, possibly several at a time, and must not throw.
///
/// NULL. No function crashes on NULL. Where a value is needed, the call reports through the assert callback
/// and does nothing. A NULL callback is never called.
///
/// Memory. No function throws. One that runs out of memory reports through the assert callback and gives up.
#ifndef TEVRA_CORE_TEBASE_H
#define TEVRA_CORE_TEBASE_H

#include <TevraPlatform/Plinth.h>

#ifdef __cplusplus
#define TE_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define TE_EXPORT extern __attribute__((visibility("default")))
#endif

/// Lets an enum hold any 32-bit number in C++, as it can in C.
#ifdef __cplusplus
#define TE_ENUM_BASE : int32_t
#else
#define TE_ENUM_BASE
#endif

#endif
