#pragma once

#include "services/storage/TESQLiteDatabase.h"

/// Makes the changes of its scope all or nothing: whatever is not committed is rolled back at the end.
class TESQLiteTransaction {
 public:
  explicit TESQLiteTransaction(TESQLiteDatabase& database)
      : database_(database), isOpen_(database.execute("begin immediate;")) {}
  TESQLiteTransaction(const TESQLiteTransaction&) = delete;
  TESQLiteTransaction& operator=(const TESQLiteTransaction&) = delete;
  ~TESQLiteTransaction() {
    if (isOpen_) database_.execute("rollback;");
  }

  /// False if it could not begin, and once it is committed.
  bool isOpen() const { return isOpen_; }

  [[nodiscard]] bool commit() {
    if (!database_.execute("commit;")) return false;
    isOpen_ = false;
    return true;
  }

 private:
  TESQLiteDatabase& database_;
  bool isOpen_;
};
