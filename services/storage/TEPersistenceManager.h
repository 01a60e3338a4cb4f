#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TEDispatchTarget.h"
#include "foundation/TESingleton.h"
#include "services/storage/TEKeyValueParameterRecord.h"
#include "services/storage/TESQLiteDatabase.h"

/// The key-value store: property lists that outlive the process, in an SQLite file of bounded size.
///
/// Any thread may call the public members, which return at once. Requests are performed in order on the store's
/// serial queue, and those made before the load wait for it.
///
///     TEPersistenceManager::sharedInstance().getValue(
///         key, [self = TERef<Owner>(this)](PLStringRef, PLTypeRef value, PLErrorRef error) {
///           TEDispatchAsyncMemberCall(self, &Owner::didLoad, value, error);
///         });
class TEPersistenceManager final : public TESerialDispatchTarget, public TESingleton<TEPersistenceManager> {
 public:
  static constexpr PLAbsoluteTime kNeverExpires = -1;

  /// Opens the store in `directory`, which must exist. A file there that is damaged or no database is deleted, and
  /// the store starts empty; one that another process holds is left alone. If the store cannot open, every request
  /// fails, waiting or later. Ignored once the store is open.
  void postLoad(PLURLRef directory, int32_t maximumSize);

  /// The value is the callback's own, with mutable containers and leaves. An absent key gives neither a value
  /// nor an error. An expired value can be read until the next load or store. One that is damaged gives an error,
  /// and is deleted.
  void getValue(PLStringRef key, TEKeyValueCallback callback);

  /// `value` is not copied: it is read later, on the store's queue, so neither it nor anything in it may change
  /// from now on. Null reads back as no value, and an expiration of 0 or less means never.
  ///
  /// A value for which there is no room fails, and takes the key's former value with it. After any other
  /// failure the store is as it was.
  void setValue(PLStringRef key, PLTypeRef value, TEKeyValueCallback callback = nullptr,
                PLAbsoluteTime expiration = kNeverExpires);

 private:
  friend TESingleton;

  using Record = TEKeyValueParameterRecord;

  enum class Outcome { Done, NoRoom, Failed };

  struct Statements {
    TESQLiteStatement retrieval;
    TESQLiteStatement accessTimeUpdate;
    TESQLiteStatement storage;
    TESQLiteStatement eviction;
    TESQLiteStatement expirationEviction;
  };

  TEPersistenceManager() : TESerialDispatchTarget("tevrakit.persistence") {}

  void load(PLURLRef directory, int32_t maximumSize);
  bool openDatabase(PLURLRef directory);
  bool openFile(const std::string& path);
  bool setUpSchema();
  bool prepareStatements();
  void clearIfRequested();
  void vacuumIfNeeded();

  void perform(Record* record);
  void performParkedRequests();
  bool lookup(Record& record);
  void updateAccessTime(const std::string& key);
  bool store(const Record& record);

  /// One transaction with the evictions that it takes: unless it is done, nothing has changed.
  Outcome replaceEntry(const std::string& key, PLDataRef data, PLAbsoluteTime expiration);
  bool bindEntry(const std::string& key, PLDataRef data, PLAbsoluteTime expiration);

  bool evictExpired();
  bool evictKey(const std::string& key);

  /// The entry of `lastKey` goes only after all others. Its access time would not see to that once the clock has
  /// been set back.
  Outcome evictToFit(int64_t requiredBytes, std::string_view lastKey = "");
  Outcome evictLeastRecentlyUsed(std::string_view lastKey);
  std::optional<int64_t> entryCount();
  std::optional<int64_t> pragmaValue(const char* name);

  /// The bytes of the pages in use. The file is larger by what has been deleted, until that is used again.
  int64_t databaseSize();

  /// Logs a line whose last argument is the database's error message, and returns false.
  template <class... Args>
  bool fail(const char* format, const Args&... arguments) const {
    TELog(TELogCategory::Internal, format, arguments..., database_->errorMessage());
    return false;
  }

  std::unique_ptr<TESQLiteDatabase> database_;  ///< Null unless the store is open.
  Statements statements_;
  bool isLoaded_ = false;
  int64_t maximumSize_ = 0;
  std::vector<TERef<Record>> parkedRequests_;
};
