#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/storage/TESQLiteStatement.h"

struct sqlite3;

/// A connection to an SQLite file, for one thread at a time. Its statements must be destroyed before it is.
class TESQLiteDatabase {
 public:
  /// Creates the file if it is absent. After a failure only `errorMessage` is of use.
  [[nodiscard]] bool open(const std::string& path);

  bool execute(const char* sql);

  /// None on failure.
  TESQLiteStatement prepare(const char* sql);

  /// The first column of a query's first row; nothing on failure.
  std::optional<int64_t> queryInteger(const char* sql);

  /// How many rows the last statement that writes has changed.
  int changedRows() const;

  /// Why the last call failed, on the connection or on one of its statements.
  std::string errorMessage() const;

  /// Whether the last call failed because the file is no database, is damaged, or lacks a table or column that the
  /// call named. Never when another connection merely holds the file, nor for a full disk or missing rights.
  bool lastFailureIsUnusableFile() const;

 private:
  struct Close {
    void operator()(sqlite3* connection) const;
  };

  std::unique_ptr<sqlite3, Close> connection_;
};
