/*
 * Collects tags in a list and derives from it the set on which the tag rules work. The list only
 * grows; the set is a cache, and null means it must be rebuilt. Adding tags drops the set together
 * with the results of earlier rules, so rules are applied after the last tags are in.
 */
#include "adserver/targeting/TETagContext.h"

#include <algorithm>

#include "foundation/TELog.h"
#include "foundation/TEPropertyList.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

constexpr PLIndex kMaximumRequiredTags = 25;

/// Null for an entry that stands for no tag.
TEString tagForEntry(PLStringRef prefix, PLTypeRef key, PLTypeRef value) {
  // With the prefix "p." and the key "age", true gives "p.age" and 30 gives "p.age-30". A value
  // such as a string gives no tag.
  if (!TECast<PLStringRef>(key)) return nullptr;
  TEString name = TEFormat("%@%@", prefix, key);
  if (value == kPLBooleanTrue) return name;
  return TECast<PLNumberRef>(value) ? TEFormat("%@-%@", name, value) : nullptr;
}

TEString tagForSeed(PLStringRef prefix, const TEDictionary& seed) {
  const PLTypeRef type = seed.value(keys::type);
  const PLTypeRef identifier = seed.value(PLSTR("id"));
  // Prefix "p.", type 82 and id 5 give "p.t82-5".
  return type && identifier ? TEFormat("%@%@%@-%@", prefix, "t", type, identifier) : nullptr;
}

}  // namespace

TETagContext::TETagContext(PLArrayRef tags) : tagList_(TEPLArrayCreateMutable()) {
  appendTags(TEDeepCopy(tags));
}

const TEMutableSet& TETagContext::tagSet() {
  if (!tagSet_) applyTagRules(nullptr);
  return tagSet_;
}

void TETagContext::appendTags(const TEArray& tags) {
  if (!tags) return;
  TEPLArrayAppendArray(tagList_, tags);
  tagSet_ = nullptr;
}

void TETagContext::addSerializedTags(PLDataRef data, PLStringRef prefix) {
  if (!data) return;
  TEError error;
  const TEValue decoded = TEPLPropertyListCreateWithData(data, kPLImmutable, &error);
  if (!decoded) TELog(TELogCategory::PolicyEngine, "Unable to decode serialized tag dictionary: %@", error);
  const TEDictionary serialized = TEDictionary::from(decoded);
  if (serialized.empty()) return;

  if (!prefix) prefix = PLSTR("");
  for (const auto& [key, value] : TEPLDictionaryToMap(serialized)) tagList_.append(tagForEntry(prefix, key, value));
  // The loop above makes no tag of "seeds" itself, as its value is an array.
  for (const TEDictionary& seed : serialized.array(PLSTR("seeds")).all<TEDictionary>()) {
    tagList_.append(tagForSeed(prefix, seed));
  }
  tagSet_ = nullptr;
}

void TETagContext::applyTagRules(const TEArray& rules) {
  // Starts again from the list, so the results of an earlier call do not carry over.
  tagSet_ = TEPLSetCreateMutable(tagList_);
  for (const PLTypeRef rule : rules) applyTagRule(TEDictionary::from(rule));
}

void TETagContext::applyTagRule(const TEDictionary& rule) {
  const TEArray required = rule.array(keys::requiredTags);
  if (required.size() > kMaximumRequiredTags) return;
  // An empty list of required tags passes, and the result tags are then added unconditionally.
  if (!std::ranges::all_of(required, [this](PLTypeRef tag) { return tagSet_.contains(tag); })) return;
  // Removal comes first, so a tag in both lists stays. From a and b, a rule can make c, which the
  // next rule may require.
  for (const PLTypeRef tag : required) tagSet_.remove(tag);
  for (const PLTypeRef tag : rule.array(keys::resultTags)) tagSet_.add(tag);
}
