/// PLNetwork: HTTP/1.1 exchanges, driven by the main run loop. The conventions are in Plinth.h.
///
/// Only http and https are spoken. Certificates and host names are always verified, against the system's roots
/// or, when the environment variable SSL_CERT_FILE is set, against those in the file it names.
#ifndef TEVRA_PLATFORM_PLNETWORK_H
#define TEVRA_PLATFORM_PLNETWORK_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

/// A request or a response.
typedef struct PLHTTPMessage* PLHTTPMessageRef;

PL_EXPORT PLHTTPMessageRef PLHTTPMessageCreateRequest(PLStringRef method, PLURLRef url);
PL_EXPORT void PLHTTPMessageSetBody(PLHTTPMessageRef request, PLDataRef body);

/// Replaces the field of that name, whatever its case. A name or value that HTTP does not allow, such as one
/// with a line break, is never sent: the exchange fails with kPLNetworkErrorBadRequest.
PL_EXPORT void PLHTTPMessageSetHeaderFieldValue(PLHTTPMessageRef request, PLStringRef name, PLStringRef value);

PL_EXPORT PLIndex PLHTTPMessageGetResponseStatusCode(PLHTTPMessageRef response);

/// An immutable dictionary from name to value. The values of a repeated field are joined with ", ".
PL_EXPORT PLDictionaryRef PLHTTPMessageCopyAllHeaderFields(PLHTTPMessageRef message);

/// The domain of a failed exchange's error, which also carries a description. No HTTP status is a failure.
PL_EXPORT const PLStringRef kPLNetworkErrorDomain;

typedef enum {
  kPLNetworkErrorBadRequest = 1,  ///< The URL, the method or a header field cannot be sent.
  kPLNetworkErrorCannotConnect = 2,
  kPLNetworkErrorInsecure = 3,  ///< The TLS handshake failed, or the server could not prove who it is.
  kPLNetworkErrorTimedOut = 4,
  kPLNetworkErrorBadRedirect = 5,  ///< More than ten redirects, one to another scheme, or one from https to http.
  kPLNetworkErrorTooLarge = 6,     ///< A body of more than 64 MiB, in either direction, or endless header fields.
  kPLNetworkErrorTransferFailed = 7
} PLNetworkError;

/// One exchange. Sockets are kept alive behind the scenes, and shared by later exchanges.
typedef struct PLURLConnection* PLURLConnectionRef;

/// Who hears of an exchange. Any member may be NULL.
///
/// The callbacks come on the thread that runs the main run loop, which they should not hold up: the final
/// response, then its body in pieces, then `didFinish`; or, at any point, `didFail` and nothing more.
/// Their arguments are immutable and borrowed.
typedef struct {
  void* context;

  /// Called when the connection is created.
  void (*retain)(void* context);

  /// Called once, on any thread: after the last callback, after a cancel, or when a connection that was never
  /// started is destroyed.
  void (*release)(void* context);

  void (*didReceiveResponse)(PLHTTPMessageRef response, void* context);
  void (*didReceiveData)(PLDataRef data, void* context);
  void (*didFinish)(void* context);
  void (*didFail)(PLErrorRef error, void* context);
} PLURLConnectionClient;

/// Copies the request and the client. NULL only when one of them is missing: whatever else is wrong is told to
/// `didFail`. `timeout` is the number of seconds that the whole exchange may take from its start; unless it is
/// positive there is no limit.
PL_EXPORT PLURLConnectionRef PLURLConnectionCreate(PLHTTPMessageRef request, double timeout,
                                                   const PLURLConnectionClient* client);

/// Schedules the exchange on the main run loop, which keeps the connection until it is over. Any thread;
/// returns at once. Ignored when the connection has been started or cancelled before.
PL_EXPORT void PLURLConnectionStart(PLURLConnectionRef connection);

/// Ends the exchange without a further callback. Any thread, or a callback; returns at once, and so does not
/// wait for a callback that the run loop has already begun to make.
PL_EXPORT void PLURLConnectionCancel(PLURLConnectionRef connection);

PL_END_DECLS

#endif
