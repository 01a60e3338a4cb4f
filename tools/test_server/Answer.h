// What the server can be told to answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/test_server/Request.h"

namespace test {

/// As it is made, the usual answer: status 200 and the catalogue's response, signed if the request was.
struct Answer {
  Answer() = default;

  /// This response, in the notation of Notation.h.
  Answer(TEDictionary response) : message(std::move(response)) {}
  Answer(TEMutableDictionary response) : message(std::move(response)) {}

  int status = 200;
  TEDictionary message;
  std::optional<std::string> body;  ///< Sent as it is, in place of a framed message.
  Signature signature = Signature::Valid;
  bool dropsConnection = false;
};

/// Runs on a thread of the server, for several requests at once. It may call the server.
using Responder = std::function<Answer(const Request&)>;

/// A response written as JSON: `response(R"({"error": "NO_QUALIFIED"})")`.
Answer response(std::string_view json);

/// This HTTP status, without a body.
Answer status(int code);

/// Status 200 with exactly these bytes.
Answer rawBody(std::string bytes);

/// A sound frame around bytes that are no message.
Answer damagedBody();

/// The request is read and recorded, and the connection closed without an answer.
Answer droppedConnection();

Answer badSignature(Answer answer = {});
Answer noSignature(Answer answer = {});

}  // namespace test
