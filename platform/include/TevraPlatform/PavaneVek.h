/// The signing primitive: agrees on keys with a server, then signs requests and verifies responses.
/// What a server has to do is described in docs/formats.md.
///
/// A session is used by one thread at a time. Functions that can fail return 0 or a PavaneVekError. Bytes may be
/// NULL when their length is 0; any other NULL is kPavaneVekErrorBadArgument.
#ifndef TEVRA_PLATFORM_PAVANEVEK_H
#define TEVRA_PLATFORM_PAVANEVEK_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

typedef struct PavaneVekSession* PavaneVekSessionRef;

typedef enum {
  kPavaneVekErrorBadArgument = -1,
  kPavaneVekErrorWrongState = -2,  ///< Signing before the exchange is done, or exchanging after it has ended.
  kPavaneVekErrorMalformed = -3,   ///< The input is not a certificate, an answer or a signature.
  kPavaneVekErrorMismatch = -4,    ///< The answer or the signature was not made with the expected key.
  kPavaneVekErrorUnavailable = -5  ///< The cryptography itself failed.
} PavaneVekError;

typedef enum { kPavaneVekStatusDone = 0, kPavaneVekStatusContinue = 1, kPavaneVekStatusFailed = 0xFF } PavaneVekStatus;

/// Makes a session, which the caller ends with PavaneVekTearDown.
PL_EXPORT int32_t PavaneVekInit(PavaneVekSessionRef* session);

/// One step of the exchange. The first input is the server's certificate. While the status is "continue", send
/// the output to the server and pass its answer as the next input; otherwise the output is NULL.
///
/// A certificate whose key the server no longer has fails at the second step. After a failure the session is of
/// no further use.
PL_EXPORT int32_t PavaneVekExchange(PavaneVekSessionRef session, const uint8_t* input, PLIndex inputLength,
                                    uint8_t** output, PLIndex* outputLength, PavaneVekStatus* status);

/// Signs a request's body. The signature is NULL on failure.
PL_EXPORT int32_t PavaneVekSign(PavaneVekSessionRef session, const uint8_t* body, PLIndex bodyLength,
                                uint8_t** signature, PLIndex* signatureLength);

/// 0 when the server made this signature, in this session, for this response body.
PL_EXPORT int32_t PavaneVekVerify(PavaneVekSessionRef session, const uint8_t* signature, PLIndex signatureLength,
                                  const uint8_t* body, PLIndex bodyLength);

/// Frees an output or a signature. NULL is ignored.
PL_EXPORT void PavaneVekFreeBuffer(uint8_t* buffer);

/// Ends a session and wipes its keys. NULL is ignored.
PL_EXPORT void PavaneVekTearDown(PavaneVekSessionRef session);

PL_END_DECLS

#endif
