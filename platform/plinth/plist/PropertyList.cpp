#include <TevraPlatform/PLPropertyList.h>

#include "platform/plinth/Support.h"
#include "platform/plinth/plist/Binary.h"
#include "platform/plinth/plist/XML.h"

using namespace pl::plist;

namespace {

enum ErrorCode : PLIndex { kCannotRead = 1, kCannotWrite = 2 };

PLDataRef toData(std::string_view bytes) {
  return own(pl::makeData(bytes).detach()).detach();
}

void report(PLErrorRef* error, ErrorCode code, const std::exception& reason) {
  const auto description = pl::adopt(PLStringCreateWithFormat("Cannot %s the property list: %s",
                                                              code == kCannotRead ? "read" : "write", reason.what()));
  pl::report(error, PLSTR("PLPropertyListErrorDomain"), code, pl::text(description.get()));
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
    if (format == kPLPropertyListBinaryFormat) return toData(binary::write(value));
    if (format == kPLPropertyListXMLFormat) return toData(xml::write(value));
    throw Failure("The format is unknown");
  } catch (const std::exception& reason) {
    report(error, kCannotWrite, reason);
    return nullptr;
  }
}
