#include <TevraPlatform/PLPropertyList.h>

#include "platform/plinth/Support.h"
#include "platform/plinth/plist/Binary.h"
#include "platform/plinth/plist/XML.h"

using namespace pl::plist;

namespace {

enum ErrorCode : PLIndex { kCannotRead = 1, kCannotWrite = 2 };

void report(PLErrorRef* error, ErrorCode code, const std::exception& reason) {
  const std::string action = code == kCannotRead ? "read" : "write";
  pl::report(error, PLSTR("PLPropertyListErrorDomain"), code,
             "Cannot " + action + " the property list: " + reason.what());
}

}  // namespace

PLTypeRef PLPropertyListCreateWithData(PLDataRef data, PLMutability mutability, PLErrorRef* error) {
  try {
    const std::string_view bytes = pl::bytes(data);
    if (bytes.empty()) throw Failure("There is no data");
    return (bytes.starts_with(binary::kHeader) ? binary::read(bytes, mutability) : xml::read(bytes, mutability))
        .detach();
  } catch (const std::exception& reason) {
    report(error, kCannotRead, reason);
    return nullptr;
  }
}

PLDataRef PLPropertyListCreateData(PLTypeRef value, PLPropertyListFormat format, PLErrorRef* error) {
  try {
    if (format == kPLPropertyListBinaryFormat) return pl::makeData(binary::write(value)).detach();
    if (format == kPLPropertyListXMLFormat) return pl::makeData(xml::write(value)).detach();
    throw Failure("The format is unknown");
  } catch (const std::exception& reason) {
    report(error, kCannotWrite, reason);
    return nullptr;
  }
}
