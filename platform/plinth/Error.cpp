/*
 * Builds and reads error objects, each made of a domain, a code and a dictionary of details.
 * Creation takes its own copies of the domain and the dictionary and gives up if either is
 * lacking, so the other methods use both without a null check. The readable text is looked up in
 * the details on demand, both for the description of the object and for the copy handed to
 * callers.
 */
#include <TevraPlatform/PLError.h>

#include "platform/plinth/Dictionary.h"
#include "platform/plinth/String.h"
#include "platform/plinth/Support.h"
#include "platform/plinth/Unicode.h"

namespace {

// Initialized at compile time, so the keys can already be used while other static objects are
// being constructed.
constinit pl::Immortal<PLString> descriptionKey("PLErrorDescription");
constinit pl::Immortal<PLString> localizedDescriptionKey("PLErrorLocalizedDescription");

}  // namespace

const PLStringRef kPLErrorDescriptionKey = &descriptionKey.object;
const PLStringRef kPLErrorLocalizedDescriptionKey = &localizedDescriptionKey.object;

struct PLError final : pl::Container {
  static constexpr pl::Type kType = pl::Type::Error;

  PLError(pl::Ref<PLStringRef> errorDomain, PLIndex errorCode, pl::Ref<PLDictionaryRef> details)
      : Container(kType), domain(std::move(errorDomain)), code(errorCode), userInfo(std::move(details)) {}

  /// What the user info says went wrong, if it does.
  PLStringRef explanation() const {
    // The localized text wins over the plain one. A value that is not a string is passed over as
    // if it were missing. The result still belongs to the user info.
    for (const PLStringRef key : {kPLErrorLocalizedDescriptionKey, kPLErrorDescriptionKey}) {
      if (const auto* text = pl::as<PLString>(PLDictionaryGetValue(userInfo.get(), key))) return text;
    }
    return nullptr;
  }

  // Leaves out the user info, which equality does compare. Equal errors still hash alike, and
  // errors that differ only in their details merely collide.
  size_t hash() const override { return domain->hash() + code; }

  const pl::Ref<PLStringRef> domain;
  const PLIndex code;
  const pl::Ref<PLDictionaryRef> userInfo;

 private:
  bool compareContents(const Container& other, Comparison& comparison) const override {
    const auto& error = static_cast<const PLError&>(other);
    // The code is compared first because that costs nothing, and a difference there spares the
    // look at the two objects.
    return code == error.code && comparison.require(domain.get(), error.domain.get()) &&
           comparison.require(userInfo.get(), error.userInfo.get());
  }

  void describeContents(Description& description) const override {
    description.addObject(domain.get());
    description.addText(" error " + std::to_string(code));
    if (const PLStringRef text = explanation()) {
      description.addText(": ");
      description.addObject(text);
    }
  }
};

pl::Ref<PLErrorRef> pl::makeError(PLStringRef domain, PLIndex code, std::string_view description) {
  // A description may quote a path or a peer, in any encoding.
  const auto text = unlessOutOfMemory([&] { return makeString(unicode::repair(description)); });
  const auto userInfo = adopt(PLDictionaryCreateMutable());
  // If no text could be made, the null value is ignored here and the error comes out without a
  // description rather than not at all.
  PLDictionarySetValue(userInfo.get(), kPLErrorDescriptionKey, text.get());
  return adopt(PLErrorCreate(domain, code, userInfo.get()));
}

PLTypeID PLErrorGetTypeID() {
  return static_cast<PLTypeID>(PLError::kType);
}

PLErrorRef PLErrorCreate(PLStringRef domain, PLIndex code, PLDictionaryRef userInfo) {
  auto domainCopy = pl::adopt(PLStringCreateCopy(domain));
  // The copy is immutable, so later changes to the caller's dictionary do not reach the error.
  // Anything but a dictionary is replaced by an empty one, which keeps userInfo from being null.
  auto userInfoCopy = pl::adopt<PLDictionaryRef>(pl::as<PLDictionary>(userInfo)
                                                     ? pl::create<PLDictionary>(pl::Kind::Immutable, userInfo->table)
                                                     : pl::create<PLDictionary>(pl::Kind::Immutable));
  if (!domainCopy || !userInfoCopy) return nullptr;
  return pl::create<PLError>(std::move(domainCopy), code, std::move(userInfoCopy));
}

PLStringRef PLErrorGetDomain(PLErrorRef error) {
  return pl::as<PLError>(error) ? error->domain.get() : nullptr;
}

PLIndex PLErrorGetCode(PLErrorRef error) {
  return pl::as<PLError>(error) ? error->code : 0;
}

PLDictionaryRef PLErrorGetUserInfo(PLErrorRef error) {
  return pl::as<PLError>(error) ? error->userInfo.get() : nullptr;
}

PLStringRef PLErrorCopyDescription(PLErrorRef error) {
  if (!pl::as<PLError>(error)) return nullptr;
  const PLStringRef explanation = error->explanation();
  // The caller owns the result either way. The fallback is reached only without an explanation, so
  // it names just the domain and the code.
  return explanation ? PLStringCreateCopy(explanation) : PLCopyDescription(error);
}
