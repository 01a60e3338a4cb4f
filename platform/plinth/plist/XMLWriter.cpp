#include "platform/plinth/plist/XML.h"
#include "platform/plinth/plist/XMLLeaves.h"

namespace pl::plist::xml {
namespace {

class Writer {
 public:
  std::string write(PLTypeRef root) && {
    putLine(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    putLine(0, R"(<plist version="1.0">)");
    putValue(root, nullptr);
    putLine(0, "</plist>");
    return std::move(out_);
  }

 private:
  void putValue(PLTypeRef value, const OpenContainer* parent) {
    const size_t depth = parent ? parent->depth() + 1 : 0;
    switch (typeOf(value)) {
      case Type::Array:
        return putContainer("array", OpenContainer(value, parent));
      case Type::Dictionary:
        return putContainer("dict", OpenContainer(value, parent));
      case Type::String:
        return putLeaf(depth, "string", formatString(static_cast<PLStringRef>(value)));
      case Type::Data:
        return putLeaf(depth, "data", formatData(static_cast<PLDataRef>(value)));
      case Type::Date:
        return putLeaf(depth, "date", formatDate(static_cast<PLDateRef>(value)));
      case Type::Number: {
        const auto* number = static_cast<PLNumberRef>(value);
        return putLeaf(depth, isInteger(number) ? "integer" : "real", formatNumber(number));
      }
      default:
        return putLine(depth, value == kPLBooleanTrue ? "<true/>" : "<false/>");
    }
  }

  void putContainer(std::string_view name, const OpenContainer& open) {
    if (open.values().empty()) return putLine(open.depth(), "<", name, "/>");

    putLine(open.depth(), "<", name, ">");
    for (size_t i = 0; i < open.values().size(); ++i) {
      if (!open.keys().empty()) putLeaf(open.depth() + 1, "key", formatString(open.keys()[i]));
      putValue(open.values()[i], &open);
    }
    putLine(open.depth(), "</", name, ">");
  }

  void putLeaf(size_t depth, std::string_view name, std::string_view text) {
    putLine(depth, "<", name, ">", text, "</", name, ">");
  }

  template <class... Pieces>
  void putLine(size_t depth, Pieces... pieces) {
    out_.append(depth, '\t');
    (out_.append(pieces), ...);
    out_ += '\n';
  }

  std::string out_;
};

}  // namespace

std::string write(PLTypeRef root) {
  return Writer().write(root);
}

}  // namespace pl::plist::xml
