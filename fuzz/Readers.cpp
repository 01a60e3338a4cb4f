// The three readers of outside bytes. What they accept must survive being described, written and read again.
#include "foundation/TEDescriptions.h"
#include "foundation/TEJSON.h"
#include "foundation/TEPropertyList.h"
#include "fuzz/Check.h"
#include "fuzz/Targets.h"
#include "protocol_dictionary/TEMessageBudget.h"
#include "protocol_dictionary/TEProtocolRegistry.h"
#include "services/network/TEFraming.h"

namespace fuzz {
namespace {

TEValue read(PLDataRef data, PLMutability mutability = kPLImmutable) {
  TEError error;
  TEValue value = TEPLPropertyListCreateWithData(data, mutability, &error);
  check(!value != !error, "reading gives either a value or an error");
  return value;
}

TEData writeXML(PLTypeRef value) {
  return TEAdopt(PLPropertyListCreateData(value, kPLPropertyListXMLFormat, nullptr));
}

}  // namespace

void readPropertyList(std::string_view input) {
  const TEData data = TEPLDataCreate(input);
  const TEValue value = read(data);
  // A mutable object cannot be shared, so that reading may run into its bound where the other does not.
  const TEValue unshared = read(data, kPLMutableContainersAndLeaves);
  if (!unshared) return;

  check(PLEqual(value, unshared), "mutability changes no value");
  check(PLEqual(value, TEPLPropertyListCreateDeepCopy(value)), "the sanitiser drops nothing of a property list");
  check(PLEqual(value, read(TEPLPropertyListCreateData(value))), "the binary format keeps every value");
  // XML rounds dates, so it is the text that must come out the same.
  if (const TEData xml = writeXML(value)) check(PLEqual(xml, writeXML(read(xml))), "XML reads back as written");
  TEPLCopyDescription(value);
}

void readJSON(std::string_view input) {
  const TEString text = TEJSONCreateString(TEJSONParse(TEStdStringToPLString(input)));
  if (!text) return;
  // The first writing has left out the numbers that were too large.
  const TEValue value = TEJSONParse(text);
  check(value && PLEqual(text, TEJSONCreateString(value)), "JSON reads back as written");
  check(TEPLStringToStdString(text).has_value(), "written JSON has a UTF-8 form");
}

void readMessage(std::string_view input) {
  const std::optional<TEFrame> frame = TESplitFrame(input);
  if (!frame) return;
  const auto type = static_cast<TEProtocolRequestType>(frame->requestType);

  for (const TEMessageRole role : {TEMessageRole::Response, TEMessageRole::Request}) {
    const TEMessageSchema* schema = TEFindMessageSchema(type, role);
    const bool isWithinBudget = schema && TEMessageIsWithinBudget(*schema, frame->message);
    const TEDictionary message = TEProtocolDecode(type, role, frame->message);
    if (!message) continue;
    check(isWithinBudget || frame->message.size() > 4096, "a short message that can be read is within the budget");
    const std::optional<std::string> bytes = TEProtocolEncode(type, role, message);
    check(bytes && PLEqual(message, TEProtocolDecode(type, role, *bytes)), "a message reads back as written");
    const auto validate = role == TEMessageRole::Response ? TEProtocolResponseValidate : TEProtocolRequestValidate;
    check(validate(type, message, nullptr), "a message that was read is valid");
    for (const bool brief : {true, false}) TEProtocolCopyLogDescription(type, role, message, brief);
  }
}

}  // namespace fuzz
