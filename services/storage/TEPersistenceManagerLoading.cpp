// Opening the store's database, and the housekeeping that is done once for each launch.
#include "foundation/TEFormat.h"
#include "foundation/TEPreferences.h"
#include "services/storage/TEPersistenceManager.h"

namespace {

constinit const TEKey kDatabaseFileName{"tevrakit.persistence.db"};
constinit const TEKey kClearPreference{"ClearPersistedDataOnNextLaunch"};

constexpr int64_t kSchemaVersion = 2;
constexpr char kSchemaVersionPragma[] = "user_version";
constexpr char kCreateTable[] =
    "create table if not exists key_value_store ( key text primary key, value blob, expiration_time double, "
    "access_time timestamp default current_timestamp );";

constexpr char kLastVacuumKey[] = "last_vacuum";
constexpr double kVacuumInterval = 30 * 24 * 60 * 60;

std::optional<std::string> databasePath(PLURLRef directory) {
  const TEURL url = TEAdopt(PLURLCreateCopyAppendingPathComponent(directory, kDatabaseFileName));
  if (!url) {
    TELog(TELogCategory::Internal, "Unable to construct database URL (directory=%@, filename=%@)", directory,
          kDatabaseFileName);
    return std::nullopt;
  }
  const TEString path = TEAdopt(PLURLCopyFileSystemPath(url));
  if (!path) {
    TELog(TELogCategory::Internal, "Unable to get filesystem path for database URL %@", url);
    return std::nullopt;
  }
  auto text = TEPLStringToStdString(path);
  if (!text) TELog(TELogCategory::Internal, "Unable to get C representation of filesystem path %@", path);
  return text;
}

/// With the journal and other files that SQLite keeps beside it, which belong to the old file alone.
void removeDatabaseFiles(PLURLRef directory) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const TEString name = TEFormat("%@%s", kDatabaseFileName, suffix);
    PLURLDestroyResource(TEAdopt(PLURLCreateCopyAppendingPathComponent(directory, name)), nullptr);
  }
}

/// None on failure.
TESQLiteStatement prepareLastVacuumQuery(TESQLiteDatabase& database) {
  TESQLiteStatement query;
  if (database.execute("create table if not exists database_state (key text primary key, value text)")) {
    query = database.prepare("select value from database_state where key=?1;");
  }
  if (query && query.bindText("?1", kLastVacuumKey)) return query;
  TELog(TELogCategory::Persistence, "Unable to read last vacuum date: %s", database.errorMessage());
  return {};
}

bool storeLastVacuumDate(TESQLiteDatabase& database, PLAbsoluteTime date) {
  const auto fail = [&](const char* format) {
    TELog(TELogCategory::Persistence, format, database.errorMessage());
    return false;
  };

  TESQLiteStatement insert = database.prepare("insert or replace into database_state (key, value) values (?1, ?2);");
  if (!insert) return fail("Unable to set last vacuum date. sqlite3_prepare_v2() error: %s");
  if (!insert.bindText("?1", kLastVacuumKey)) {
    return fail("Unable to set last vacuum date. Failed to bind text key: %s");
  }
  if (!insert.bindDouble("?2", date)) return fail("Unable to set last vacuum date. Failed to bind double value: %s");
  return insert.run() || fail("Unable to set last vacuum date. sqlite3_step() error: %s");
}

}  // namespace

void TEPersistenceManager::load(PLURLRef directory, int32_t maximumSize) {
  if (database_ || !directory) return;
  isLoaded_ = true;
  maximumSize_ = maximumSize;

  if (!openDatabase(directory)) {
    statements_ = {};
    database_.reset();
    performParkedRequests();
    return;
  }

  vacuumIfNeeded();
  performParkedRequests();
  TELog(TELogCategory::Persistence, "Persistence manager finished loading; database is %ld bytes.",
        [this] { return databaseSize(); });
  evictToFit(0);
}

bool TEPersistenceManager::openDatabase(PLURLRef directory) {
  const auto path = databasePath(directory);
  if (!path) return false;

  if (!openFile(*path)) {
    // Left as it is, it would keep every later launch from saving anything too.
    if (!database_->lastFailureIsUnusableFile()) return false;
    TELog(TELogCategory::Internal,
          "Persistence database cannot be used (%s); deleting it and starting afresh. What it held is lost.",
          database_->errorMessage());
    statements_ = {};
    database_.reset();
    removeDatabaseFiles(directory);
    if (!openFile(*path)) return false;
  }

  const std::string setVersion =
      std::string("PRAGMA ") + kSchemaVersionPragma + " = " + std::to_string(kSchemaVersion) + ";";
  if (!database_->execute(setVersion.c_str())) fail("Unable to set value for pragma '%s': %s", kSchemaVersionPragma);

  clearIfRequested();
  return true;
}

bool TEPersistenceManager::openFile(const std::string& path) {
  database_ = std::make_unique<TESQLiteDatabase>();
  if (!database_->open(path)) return fail("Unable to open persistence database: %s");
  return setUpSchema() && prepareStatements();
}

bool TEPersistenceManager::setUpSchema() {
  // A file whose version cannot be read is not wiped here: it may only be held by another process for now.
  const auto version = pragmaValue(kSchemaVersionPragma);
  if (version && version != kSchemaVersion) {
    database_->execute("drop table key_value_store;");
    TELog(TELogCategory::Persistence,
          "Persistence database has incorrect schema version; wiping and recreating the database.");
  }
  return (version && database_->execute(kCreateTable)) || fail("Unable to set up persistence schema: %s");
}

bool TEPersistenceManager::prepareStatements() {
  const struct {
    TESQLiteStatement& statement;
    const char* sql;
    const char* failure;
  } table[] = {
      {statements_.retrieval, "select value, expiration_time from key_value_store where key=:key;",
       "Unable to prepare key-value retrieval statement: %s"},
      {statements_.accessTimeUpdate, "update key_value_store set access_time=current_timestamp where key=:key;",
       "Unable to prepare key-value access time update statement: %s"},
      {statements_.storage,
       "insert or replace into key_value_store (key, value, expiration_time, access_time) "
       "values (:key, :val, :exp, current_timestamp);",
       "Unable to prepare key-value storage statement: %s"},
      {statements_.eviction, "delete from key_value_store where key=:key;",
       "Unable to prepare key-value eviction statement: %s"},
      {statements_.expirationEviction,
       "delete from key_value_store where expiration_time > 0.0 and expiration_time < :now",
       "Unable to prepare key-value expiration eviction statement: %s"},
  };
  for (const auto& [statement, sql, failure] : table) {
    statement = database_->prepare(sql);
    if (!statement) return fail(failure);
  }
  return true;
}

void TEPersistenceManager::clearIfRequested() {
  if (!TEPreferenceIsTrue(kClearPreference)) return;
  TESetPreference(kClearPreference, false);
  if (database_->execute("delete from key_value_store;")) {
    TELog(TELogCategory::Internal, "All persisted data wiped at startup by request");
  } else {
    fail("%@ was set to YES, but persisted data deletion failed: %s", kClearPreference);
  }
}

void TEPersistenceManager::vacuumIfNeeded() {
  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  TELog(TELogCategory::Persistence, "Checking if we need to vacuum the database...");
  if (!database_) {
    TELog(TELogCategory::Persistence, "Failed to check to perform vacuum. The database connection is NULL.");
    return;
  }

  TESQLiteStatement query = prepareLastVacuumQuery(*database_);
  if (!query) return;
  const auto lastVacuum =
      query.step() == TESQLiteStatement::Step::Row ? std::optional(query.doubleAt(0)) : std::nullopt;
  query.reset();

  if (!lastVacuum) {
    TELog(TELogCategory::Persistence, "No last vacuum date record. Storing today's date.");
    if (!storeLastVacuumDate(*database_, now)) return;
  } else if (const double elapsed = now - *lastVacuum; elapsed > kVacuumInterval) {
    TELog(TELogCategory::Persistence,
          "Time since last vaccum is greater than the vacuum interval (%0.1lfs > %0.1lfs); forcing a vacuum.", elapsed,
          kVacuumInterval);
    if (!storeLastVacuumDate(*database_, now)) return;
    TELog(TELogCategory::Persistence, "Performing vacuum on database.");
    if (!database_->execute("VACUUM;")) {
      TELog(TELogCategory::Persistence, "Failed to vacuum cache: %s", database_->errorMessage());
    }
  }
  TELog(TELogCategory::Persistence, "Successfully finished vacuum checking logic.");
}
