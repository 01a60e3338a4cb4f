#include "platform/plinth/Object.h"

#include "platform/plinth/String.h"

struct PLNull final : pl::Object {
  constexpr explicit PLNull(pl::Kind kind) : Object(pl::Type::Null, kind) {}

  void describe(std::string& out) const override { out += "<null>"; }
};

namespace {

constinit pl::Immortal<PLNull> null;

const pl::Object* base(PLTypeRef object) {
  return static_cast<const pl::Object*>(object);
}

/// In the order of pl::Type, which starts at 1.
constexpr const char* kTypeNames[] = {
    "PLNull",       "PLBoolean", "PLNumber", "PLString", "PLData", "PLDate",        "PLArray",
    "PLDictionary", "PLSet",     "PLError",  "PLURL",    "PLUUID", "PLHTTPMessage", "PLURLConnection",
};

}  // namespace

const PLNullRef kPLNull = &null.object;

PLTypeRef PLRetain(PLTypeRef object) {
  if (object) base(object)->retain();
  return object;
}

void PLRelease(PLTypeRef object) {
  if (object) base(object)->release();
}

PLTypeID PLGetTypeID(PLTypeRef object) {
  return object ? static_cast<PLTypeID>(base(object)->type()) : 0;
}

PLStringRef PLCopyTypeIDDescription(PLTypeID type) {
  return type >= 1 && type <= std::size(kTypeNames) ? PLStringCreateWithCString(kTypeNames[type - 1]) : nullptr;
}

bool PLIsMutable(PLTypeRef object) {
  return object && base(object)->isMutable();
}

bool PLEqual(PLTypeRef a, PLTypeRef b) {
  if (a == b) return true;
  return a && b && base(a)->type() == base(b)->type() && base(a)->equals(*base(b));
}

size_t PLHash(PLTypeRef object) {
  return object ? base(object)->hash() : 0;
}

PLStringRef PLCopyDescription(PLTypeRef object) {
  if (const auto* string = pl::as<PLString>(object)) return PLStringCreateCopy(string);
  return PLStringCreateWithFormat("%@", object);
}
