#pragma once

#include "foundation/TEDictionary.h"
#include "foundation/TESet.h"

/// The tags of one request or slot, and the set that the server's rules make of them, against which ads are matched.
/// It has no lock: one queue at a time uses it.
class TETagContext final : public TEPLRetainable {
 public:
  explicit TETagContext(PLArrayRef tags = nullptr);

  /// The tags as they were added, duplicates included.
  const TEArray& tagList() const { return tagList_; }

  /// What the last rules left; the plain tags if none were applied since the list changed.
  const TEMutableSet& tagSet();

  void appendTags(const TEArray& tags);

  /// Adds the tags of a serialized dictionary, each behind `prefix`, which may be null: "key" for a key that is true,
  /// "key-7" for a number, and "t<type>-<id>" for each of its "seeds".
  void addSerializedTags(PLDataRef data, PLStringRef prefix = nullptr);

  /// Starts again from the list. In turn, each rule whose "requiredTags" are all there replaces them with its
  /// "resultTags".
  void applyTagRules(const TEArray& rules);

 private:
  void applyTagRule(const TEDictionary& rule);

  const TEMutableArray tagList_;
  TEMutableSet tagSet_;  ///< Null while out of date.
};
