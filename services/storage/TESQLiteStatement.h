#pragma once

#include <memory>
#include <optional>
#include <string_view>

struct sqlite3_stmt;

/// A prepared statement, or none. Parameters are named as in its text: ":key", "?1".
/// The reason for a failure is the database's `errorMessage`.
class TESQLiteStatement {
 public:
  enum class Step { Row, Done, Failed };

  TESQLiteStatement() = default;
  explicit TESQLiteStatement(sqlite3_stmt* adopted) : statement_(adopted) {}

  explicit operator bool() const { return statement_ != nullptr; }

  [[nodiscard]] bool bindText(const char* name, std::string_view text);
  [[nodiscard]] bool bindDouble(const char* name, double value);
  [[nodiscard]] bool bindNull(const char* name);

  /// The bytes are not copied, and must last until `reset`.
  [[nodiscard]] bool bindBlob(const char* name, std::string_view bytes);

  [[nodiscard]] Step step();

  /// Lets go of the current row, the lock that comes with it, and the parameters.
  void reset();

  /// Steps a statement that has no rows, and resets it.
  [[nodiscard]] bool run();

  /// Borrowed from the current row; nothing for NULL.
  std::optional<std::string_view> blobAt(int column) const;
  double doubleAt(int column) const;
  int64_t integerAt(int column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const;
  };

  int indexOf(const char* name) const;

  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};
