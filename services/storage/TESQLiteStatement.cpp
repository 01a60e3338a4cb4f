/*
 * Runs a prepared statement: parameters are bound by name, the statement is stepped, and columns
 * are read while the last step has given a row. Resetting makes it ready for new values.
 */
#include "services/storage/TESQLiteStatement.h"

#include <sqlite3.h>

void TESQLiteStatement::Finalize::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

// An unknown name gives 0, which is no valid index, so the bind that uses it fails.
int TESQLiteStatement::indexOf(const char* name) const {
  return sqlite3_bind_parameter_index(statement_.get(), name);
}

bool TESQLiteStatement::bindText(const char* name, std::string_view text) {
  // SQLite takes its own copy, so the text may go away after the call.
  return sqlite3_bind_text64(statement_.get(), indexOf(name), text.data(), text.size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8) == SQLITE_OK;
}

bool TESQLiteStatement::bindDouble(const char* name, double value) {
  return sqlite3_bind_double(statement_.get(), indexOf(name), value) == SQLITE_OK;
}

bool TESQLiteStatement::bindNull(const char* name) {
  return sqlite3_bind_null(statement_.get(), indexOf(name)) == SQLITE_OK;
}

bool TESQLiteStatement::bindBlob(const char* name, std::string_view bytes) {
  // SQLite takes no copy here. The bytes must stay unchanged until the parameter is bound anew or
  // cleared, or the statement is destroyed.
  return sqlite3_bind_blob64(statement_.get(), indexOf(name), bytes.data(), bytes.size(), SQLITE_STATIC) == SQLITE_OK;
}

TESQLiteStatement::Step TESQLiteStatement::step() {
  const int result = sqlite3_step(statement_.get());
  if (result == SQLITE_ROW) return Step::Row;
  return result == SQLITE_DONE ? Step::Done : Step::Failed;
}

void TESQLiteStatement::reset() {
  sqlite3_reset(statement_.get());
  // Resetting alone keeps the bindings, including pointers to a caller's blob.
  sqlite3_clear_bindings(statement_.get());
}

bool TESQLiteStatement::run() {
  const Step result = step();
  reset();
  // A statement that yields a row counts as failed, so this is only for statements that return
  // none.
  return result == Step::Done;
}

std::optional<std::string_view> TESQLiteStatement::blobAt(int column) const {
  // The type is checked first because SQLite returns a null pointer for an empty blob too. NULL
  // gives nothing, an empty blob an empty view. The view lasts only until the next step or reset.
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::nullopt;
  const auto* const bytes = static_cast<const char*>(sqlite3_column_blob(statement_.get(), column));
  return bytes ? std::string_view(bytes, sqlite3_column_bytes(statement_.get(), column)) : std::string_view();
}

// A NULL column reads as 0, here and in integerAt.
double TESQLiteStatement::doubleAt(int column) const {
  return sqlite3_column_double(statement_.get(), column);
}

int64_t TESQLiteStatement::integerAt(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}
