#include <expat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <memory>

#include "platform/plinth/plist/XML.h"
#include "platform/plinth/plist/XMLLeaves.h"

namespace pl::plist::xml {
namespace {

void checkBlank(std::string_view text) {
  if (!trim(text).empty()) throw Failure("There is text where none belongs");
}

template <bool kValue>
Value parseBoolean(std::string_view text) {
  checkBlank(text);
  return Value(kValue ? kPLBooleanTrue : kPLBooleanFalse);
}

Value makeRoot(std::span<const Value> children, PLMutability /*mutability*/) {
  if (children.size() != 1) throw Failure("There must be exactly one value at the root");
  return children.front();
}

/// An element holds either text or other elements.
struct Element {
  std::string_view name;
  Value (*fromText)(std::string_view) = nullptr;
  Value (*fromChildren)(std::span<const Value>, PLMutability) = nullptr;
};

constexpr std::array kElements = {
    Element{.name = "key", .fromText = parseString},         Element{.name = "string", .fromText = parseString},
    Element{.name = "integer", .fromText = parseInteger},    Element{.name = "real", .fromText = parseReal},
    Element{.name = "true", .fromText = parseBoolean<true>}, Element{.name = "false", .fromText = parseBoolean<false>},
    Element{.name = "date", .fromText = parseDate},          Element{.name = "data", .fromText = parseData},
    Element{.name = "array", .fromChildren = makeArray},     Element{.name = "dict", .fromChildren = makeDictionary},
    Element{.name = "plist", .fromChildren = makeRoot},
};

/// Makes the value out of the parser's events.
class Builder {
 public:
  explicit Builder(PLMutability mutability) : mutability_(mutability) {}

  void open(std::string_view name) {
    const auto* element = std::ranges::find(kElements, name, &Element::name);
    if (element == kElements.end() || !mayOpen(name)) throw Failure("An element is unknown or out of place");
    if (element->fromChildren && !open_.empty()) checkDepth(open_.size() - 1);
    open_.push_back({element, {}});
  }

  void addText(std::string_view text) {
    if (open_.back().element->fromText) {
      text_ += text;
    } else {
      checkBlank(text);
    }
  }

  void close() {
    const auto& [element, children] = open_.back();
    Value value = element->fromChildren
                      ? element->fromChildren(children, mutability_)
                      : finishLeaf(element->fromText(text_), element->name == "key" ? kPLImmutable : mutability_);
    text_.clear();
    open_.pop_back();
    (open_.empty() ? root_ : open_.back().children.emplace_back()) = std::move(value);
  }

  const Value& root() const { return root_; }

 private:
  struct OpenElement {
    const Element* element;
    std::vector<Value> children;
  };

  bool mayOpen(std::string_view name) const {
    if (open_.empty()) return name == "plist";
    const auto& [parent, siblings] = open_.back();
    const bool keyIsDue = parent->name == "dict" && siblings.size() % 2 == 0;
    return parent->fromChildren && name != "plist" && (name == "key") == keyIsDue;
  }

  const PLMutability mutability_;
  std::vector<OpenElement> open_;
  std::string text_;
  Value root_;
};

/// The document's DOCTYPE with its internal subset, or an empty place at the start. Expat must not see it: it
/// cannot be kept from expanding entities in attribute values.
std::string_view findDoctype(std::string_view document) {
  size_t at = 0;
  const auto isAt = [&](std::string_view text) { return document.substr(at).starts_with(text); };
  const auto skip = [&](std::string_view opening, std::string_view closing) {
    if (!isAt(opening)) return false;
    at = std::min(document.find(closing, at + opening.size()), document.size() - closing.size()) + closing.size();
    return true;
  };

  size_t start = 0;
  size_t openDeclarations = 0;
  while (at < document.size()) {
    if (skip("<!--", "-->") || skip("<?", "?>")) continue;
    if (openDeclarations > 0 && (skip("\"", "\"") || skip("'", "'"))) continue;
    if (isAt("<")) {
      if (openDeclarations == 0 && !isAt("<!DOCTYPE")) break;
      if (openDeclarations++ == 0) start = at;
    } else if (isAt(">") && openDeclarations > 0 && --openDeclarations == 0) {
      return document.substr(start, at + 1 - start);
    }
    ++at;
  }
  return document.substr(0, 0);
}

/// Drives a Builder from Expat, which no exception may pass through.
class Parser {
 public:
  explicit Parser(Builder& builder) : builder_(builder) {
    XML_Parser expat = expat_.get();
    if (!expat) throw std::bad_alloc();
    XML_SetUserData(expat, this);
    XML_SetStartElementHandler(expat, [](void* self, const char* name, const char** /*attributes*/) {
      handle(self, [&](Builder& target) { target.open(name); });
    });
    XML_SetEndElementHandler(
        expat, [](void* self, const char* /*name*/) { handle(self, [](Builder& target) { target.close(); }); });
    XML_SetCharacterDataHandler(expat, [](void* self, const char* text, int length) {
      handle(self, [&](Builder& target) { target.addText(std::string_view(text, length)); });
    });

    // A DOCTYPE still arrives here when the document is in UTF-16, has two, or never closes it.
    const auto refuse = [](void* self, auto...) {
      handle(self, [](Builder&) { throw Failure("Entities are not supported"); });
    };
    XML_SetEntityDeclHandler(expat, refuse);
    XML_SetSkippedEntityHandler(expat, refuse);
  }

  void feed(std::string_view text, bool isLast) {
    if (text.size() > INT_MAX) throw Failure("The document is too large");
    const XML_Status status = XML_Parse(expat_.get(), text.data(), static_cast<int>(text.size()), isLast);
    if (failure_) std::rethrow_exception(failure_);
    if (status != XML_STATUS_OK) throw Failure(XML_ErrorString(XML_GetErrorCode(expat_.get())));
  }

 private:
  template <class Event>
  static void handle(void* context, Event event) {
    auto* self = static_cast<Parser*>(context);
    // Expat may report a little more after it has been stopped.
    if (self->failure_) return;
    try {
      event(self->builder_);
    } catch (...) {
      self->failure_ = std::current_exception();
      XML_StopParser(self->expat_.get(), XML_FALSE);
    }
  }

  Builder& builder_;
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> expat_{XML_ParserCreate(nullptr), XML_ParserFree};
  std::exception_ptr failure_;
};

}  // namespace

Value read(std::string_view document, PLMutability mutability) {
  const std::string_view doctype = findDoctype(document);
  const size_t start = doctype.data() - document.data();

  Builder builder(mutability);
  Parser parser(builder);
  parser.feed(document.substr(0, start), false);
  parser.feed(document.substr(start + doctype.size()), true);
  return builder.root();
}

}  // namespace pl::plist::xml
