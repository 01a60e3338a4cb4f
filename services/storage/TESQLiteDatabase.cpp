/*
 * Wraps an SQLite connection that closes itself, and turns result codes into booleans and
 * optionals. Details of a failure stay on the connection, so they must be read before the next
 * call replaces them.
 */
#include "services/storage/TESQLiteDatabase.h"

#include <sqlite3.h>

void TESQLiteDatabase::Close::operator()(sqlite3* connection) const {
  sqlite3_close(connection);
}

bool TESQLiteDatabase::open(const std::string& path) {
  sqlite3* connection = nullptr;
  const int result = sqlite3_open(path.c_str(), &connection);
  // SQLite usually hands out a connection even when opening fails. It is kept so that it gets
  // closed and can still supply the error message.
  connection_.reset(connection);
  return result == SQLITE_OK;
}

bool TESQLiteDatabase::execute(const char* sql) {
  return sqlite3_exec(connection_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

TESQLiteStatement TESQLiteDatabase::prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(connection_.get(), sql, -1, &statement, nullptr);
  return TESQLiteStatement(statement);
}

std::optional<int64_t> TESQLiteDatabase::queryInteger(const char* sql) {
  TESQLiteStatement query = prepare(sql);
  if (!query || query.step() != TESQLiteStatement::Step::Row) return std::nullopt;
  return query.integerAt(0);
}

int TESQLiteDatabase::changedRows() const {
  return sqlite3_changes(connection_.get());
}

std::string TESQLiteDatabase::errorMessage() const {
  return sqlite3_errmsg(connection_.get());
}

bool TESQLiteDatabase::lastFailureIsUnusableFile() const {
  // The mask reduces an extended code to its primary one: 267 & 0xff is 11, which is
  // SQLITE_CORRUPT.
  switch (sqlite3_errcode(connection_.get()) & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:
      return true;
    default:
      return false;
  }
}
