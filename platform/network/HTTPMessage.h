#pragma once

#include <TevraPlatform/PLNetwork.h>

#include <vector>

#include "platform/plinth/Object.h"

namespace pl {

struct HeaderField {
  Ref<PLStringRef> name;
  Ref<PLStringRef> value;
};

/// A request or a response as a value. All that it refers to is immutable.
struct Message {
  Ref<PLStringRef> method;
  Ref<PLURLRef> url;
  PLIndex statusCode = 0;
  std::vector<HeaderField> fields;
  Ref<PLDataRef> body;

  /// The value of the field with this name in any case, which is added without a value if there is none.
  Ref<PLStringRef>& field(PLStringRef name);
};

}  // namespace pl

/// A request is mutable, and a response is not.
struct PLHTTPMessage final : pl::Object {
  static constexpr pl::Type kType = pl::Type::HTTPMessage;

  explicit PLHTTPMessage(pl::Message message)
      : Object(kType, message.method ? pl::Kind::Mutable : pl::Kind::Immutable), content(std::move(message)) {}

  bool isRequest() const { return isMutable(); }
  void describe(std::string& out) const override;

  pl::Message content;
};
