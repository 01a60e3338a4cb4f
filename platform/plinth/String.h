#pragma once

#include <TevraPlatform/PLString.h>

#include <string>
#include <string_view>

#include "platform/plinth/ByteRun.h"

/// A string, stored as loose UTF-8 (see Unicode.h).
struct PLString : pl::ByteRun {
  static constexpr pl::Type kType = pl::Type::String;

  /// What is learnt about a text while it is checked.
  struct Shape {
    size_t length : 63;  ///< In UTF-16 units.
    bool hasLoneSurrogate : 1;
  };

  constexpr PLString(pl::Kind kind, std::string_view bytes, Shape shape) : ByteRun(kType, kind, bytes), shape_(shape) {}

  /// For a pl::Immortal made of an ASCII literal.
  constexpr PLString(pl::Kind kind, std::string_view literal) : PLString(kind, literal, {literal.size(), false}) {}

  Shape shape() const { return shape_; }

  void describe(std::string& out) const final { out += bytes(); }

 protected:
  void setText(std::string_view bytes, Shape shape) {
    setBytes(bytes);
    shape_ = shape;
  }

 private:
  Shape shape_;
};
