/*
 * Declares the dictionary object, a final container around one hash table that the plain functions
 * reach directly.
 */
#pragma once

#include <TevraPlatform/PLCollections.h>

#include "platform/plinth/Container.h"
#include "platform/plinth/HashTable.h"

struct PLDictionary final : pl::Container {
  static constexpr pl::Type kType = pl::Type::Dictionary;

  explicit PLDictionary(pl::Kind kind, pl::HashTable initial = {})
      : Container(kType, kind), table(std::move(initial)) {}

  /* Equal dictionaries have equal counts, so this agrees with compareContents without visiting an
     entry. */
  size_t hash() const override { return table.size(); }

  pl::HashTable table;

 private:
  bool compareContents(const Container& other, Comparison& comparison) const override;
  void describeContents(Description& description) const override;
};
