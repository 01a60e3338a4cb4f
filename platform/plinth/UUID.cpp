#include <TevraPlatform/PLUUID.h>
#include <unistd.h>

#include <array>

#include "platform/plinth/Object.h"

struct PLUUID final : pl::Object {
  static constexpr pl::Type kType = pl::Type::UUID;

  using Bytes = std::array<uint8_t, 16>;

  explicit PLUUID(const Bytes& bytes) : Object(kType), bytes_(bytes) {}

  void describe(std::string& out) const override {
    constexpr const char* kDigits = "0123456789ABCDEF";
    const uint8_t* byte = bytes_.data();
    for (const int groupSize : {4, 2, 2, 2, 6}) {
      if (byte != bytes_.data()) out += '-';
      for (int i = 0; i < groupSize; ++i, ++byte) out += {kDigits[*byte >> 4], kDigits[*byte & 0x0F]};
    }
  }

 private:
  const Bytes bytes_;
};

PLUUIDRef PLUUIDCreate() {
  constexpr size_t kVersionByte = 6;
  constexpr size_t kVariantByte = 8;

  // Straight from the kernel: libcrypto's generator is torn down at exit, when a queue may still be at work.
  PLUUID::Bytes bytes;
  if (getentropy(bytes.data(), bytes.size()) != 0) return nullptr;
  bytes[kVersionByte] = (bytes[kVersionByte] & 0x0F) | 0x40;
  bytes[kVariantByte] = (bytes[kVariantByte] & 0x3F) | 0x80;
  return pl::create<PLUUID>(bytes);
}

PLStringRef PLUUIDCreateString(PLUUIDRef uuid) {
  return pl::as<PLUUID>(uuid) ? PLCopyDescription(uuid) : nullptr;
}
