#include <TevraPlatform/PLData.h>

#include <string>

#include "platform/plinth/ByteRun.h"

struct PLData : pl::ByteRun {
  static constexpr pl::Type kType = pl::Type::Data;

  PLData(pl::Kind kind, std::string_view bytes) : ByteRun(kType, kind, bytes) {}

  void describe(std::string& out) const final { out += "<" + std::to_string(bytes().size()) + " bytes>"; }
};

namespace {

class MutableData final : public PLData {
 public:
  explicit MutableData(std::string_view bytes) : PLData(pl::Kind::Mutable, {}) { append(bytes); }

  void append(std::string_view bytes) { setBytes(storage_ += bytes); }

 private:
  std::string storage_;
};

std::string_view view(const void* bytes, PLIndex length) {
  return {static_cast<const char*>(bytes), static_cast<size_t>(length)};
}

}  // namespace

PLTypeID PLDataGetTypeID() {
  return static_cast<PLTypeID>(PLData::kType);
}

PLDataRef PLDataCreate(const void* bytes, PLIndex length) {
  return pl::isRun(bytes, length) ? PLData::createInline<PLData>(pl::Kind::Immutable, view(bytes, length)) : nullptr;
}

PLDataRef PLDataCreateCopy(PLDataRef data) {
  if (!pl::as<PLData>(data)) return nullptr;
  if (data->isMutable()) return PLData::createInline<PLData>(pl::Kind::Immutable, data->bytes());
  data->retain();
  return data;
}

PLMutableDataRef PLDataCreateMutableCopy(PLDataRef data) {
  return pl::as<PLData>(data) ? pl::create<MutableData>(data->bytes()) : nullptr;
}

void PLDataAppendBytes(PLMutableDataRef data, const void* bytes, PLIndex length) {
  auto* target = pl::asMutable<MutableData>(data);
  if (target && pl::isRun(bytes, length)) pl::unlessOutOfMemory([&] { target->append(view(bytes, length)); });
}

const uint8_t* PLDataGetBytePtr(PLDataRef data) {
  return pl::as<PLData>(data) ? reinterpret_cast<const uint8_t*>(data->bytes().data()) : nullptr;
}

PLIndex PLDataGetLength(PLDataRef data) {
  return pl::as<PLData>(data) ? static_cast<PLIndex>(data->bytes().size()) : 0;
}
