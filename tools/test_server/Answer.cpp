#include "tools/test_server/Answer.h"

#include "tools/test_server/Frame.h"
#include "tools/test_server/Notation.h"

namespace test {

Answer response(std::string_view json) {
  return parseObject(json);
}

Answer status(int code) {
  Answer answer = rawBody("");
  answer.status = code;
  return answer;
}

Answer rawBody(std::string bytes) {
  Answer answer;
  answer.body = std::move(bytes);
  return answer;
}

Answer damagedBody() {
  constexpr std::string_view kUnfinishedTag = "\xff\xff\xff";
  return rawBody(Frame{.message = kUnfinishedTag}.bytes());
}

Answer droppedConnection() {
  Answer answer;
  answer.dropsConnection = true;
  return answer;
}

Answer badSignature(Answer answer) {
  answer.signature = Signature::Invalid;
  return answer;
}

Answer noSignature(Answer answer) {
  answer.signature = Signature::Missing;
  return answer;
}

}  // namespace test
