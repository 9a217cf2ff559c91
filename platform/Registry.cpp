// The registry on SQLite: hive files, key handles, values and transactions.
#include "Registry.h"

#include "KernelObjects.h"
#include "Utf16.h"

#include <QString>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <string>
#include <unordered_set>
#include <utility>

// The object behind every HKEY that is not predefined. `NewHandle` heap-allocates it and registers
// it in `Keys()`, and `Resolve` accepts only registered pointers. `hive` indexes `Stores()`, `id`
// is a row of `keys`, and `transaction` is null unless the handle came from a transacted create or
// open.
struct QlwRegKey__ {
  int hive;
  int64_t id;
  REGSAM access;
  std::shared_ptr<qlw::KernelObject> transaction;
};

#define ERROR_TRANSACTION_NOT_ACTIVE 6701

namespace qlw {
namespace {

// These values index `kHiveFiles`, `Stores()` and `t_batchHives`, so `kHiveCount` sizes every
// per-hive array.
enum Hive { kMachine = 0, kUser = 1, kUsers = 2, kHiveCount = 3 };
const char* const kHiveFiles[kHiveCount] = {"HKEY_LOCAL_MACHINE.db", "HKEY_CURRENT_USER.db", "HKEY_USERS.db"};
// The schema's INSERT OR IGNORE gives the root row id 1 with parent 0. `DeleteSubtree`,
// `RegDeleteKeyW` and `SHDeleteKeyW` all refuse to remove this id.
constexpr int64_t kRootId = 1;
// A connection waits up to 20 seconds for another connection's lock before a statement fails with
// SQLITE_BUSY, which `MapSqlError` turns into ERROR_BUSY.
constexpr int kBusyTimeoutMs = 20000;

// Keys and values store the name as given plus a case-folded copy. Uniqueness and lookups use the
// fold, so "Foo" and "FOO" are one key, while enumeration returns the stored spelling. The (key,
// fold) primary key lets INSERT OR REPLACE overwrite a value named in another case. `written`
// holds milliseconds since the Unix epoch.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, written INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, fold)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, 0, '', '');";

// Carries an SQLite result code, possibly extended, out of the statement helpers up to `Run`,
// which maps it to a status. `Win32Status` instead carries a status that is returned unchanged.
struct SqlError {
  int code;
};
struct Win32Status {
  LSTATUS code;
};

// Prepared statements kept per connection and text, as a start reads and writes hundreds of
// values and preparing the same few statements again was a tenth of it. One that is in use (a
// call inside another) is prepared anew for the inner use.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  // True while a live `Stmt` holds this cached statement, so a nested use of the same text on the
  // same connection must prepare its own.
  bool busy = false;
};
std::mutex g_statementsMutex;
// Keyed by connection and SQL text. std::map nodes never move, so `Stmt` may keep a pointer to its
// entry while other entries are added or erased.
std::map<std::pair<sqlite3*, std::string>, CachedStatement>& Statements() {
  static std::map<std::pair<sqlite3*, std::string>, CachedStatement> statements;
  return statements;
}

// Closes a connection with the statements kept for it.
void CloseConnection(sqlite3* db) {
  if (!db) return;
  {
    std::lock_guard<std::mutex> lock(g_statementsMutex);
    auto& statements = Statements();
    // An empty string sorts first, so lower_bound finds this connection's first entry, and all its
    // entries follow contiguously.
    for (auto it = statements.lower_bound({db, std::string()}); it != statements.end() && it->first.first == db;) {
      sqlite3_finalize(it->second.stmt);
      it = statements.erase(it);
    }
  }
  sqlite3_close(db);
}

// RAII wrapper for one statement use. It borrows the cached statement when it is free, or prepares
// a private one, and hands it back reset and unbound on destruction. All step and column errors
// surface as `SqlError`.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    std::lock_guard<std::mutex> lock(g_statementsMutex);
    // operator[] default-constructs an empty entry the first time a text is seen on this
    // connection.
    CachedStatement& cached = Statements()[{db, sql}];
    if (cached.stmt && !cached.busy) {
      m_stmt = cached.stmt;
      m_cached = &cached;
      cached.busy = true;
      return;
    }
    // Reached when nothing is cached yet or the cached statement is busy in an outer call. The
    // PERSISTENT flag tells SQLite the statement will be kept for a long time.
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
      // Removes the empty entry operator[] just made, so a text that fails to prepare leaves no
      // entry without a statement. An existing busy entry is kept.
      if (!cached.stmt) Statements().erase({db, sql});
      throw SqlError{rc};
    }
    // Only the first preparation is cached. One made for a nested use keeps `m_cached` null and is
    // finalized by the destructor.
    if (!cached.stmt) {
      cached.stmt = m_stmt;
      cached.busy = true;
      m_cached = &cached;
    }
  }
  ~Stmt() {
    if (!m_cached) {
      sqlite3_finalize(m_stmt);
      return;
    }
    // Resetting releases any read the statement holds, and clearing the bindings stops one use's
    // parameters from leaking into the next.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    std::lock_guard<std::mutex> lock(g_statementsMutex);
    m_cached->busy = false;
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, int64_t v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as `Bind(2, Fold(name))`
    // may be destroyed straight after binding.
    sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindBlob(int i, const std::vector<BYTE>& v) {
    // An empty vector has no data pointer, which SQLite would store as NULL: keep it a value.
    if (v.empty())
      sqlite3_bind_zeroblob(m_stmt, i, 0);
    else
      sqlite3_bind_blob(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Returns true for each row and false when done. Any other code throws, so a failed write inside
  // a `Run` body rolls the call back.
  bool Step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqlError{rc};
  }
  int64_t Int(int c) { return sqlite3_column_int64(m_stmt, c); }
  // A NULL column yields an empty string instead of a null pointer.
  std::string Text(int c) {
    const unsigned char* t = sqlite3_column_text(m_stmt, c);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(m_stmt, c)) : std::string();
  }
  std::vector<BYTE> Blob(int c) {
    const BYTE* b = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, c));
    return b ? std::vector<BYTE>(b, b + sqlite3_column_bytes(m_stmt, c)) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* m_stmt = nullptr;
  CachedStatement* m_cached = nullptr;  // in the map, whose entries stay where they are
};

// sqlite3_exec runs every statement in the text, which is how the several statements of `kSchema`
// run in one call.
void Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw SqlError{rc};
}

// Masking keeps the primary code, so an extended corruption code still counts as damage.
bool IsDamage(int code) {
  code &= 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Wall-clock milliseconds since the Unix epoch, stored in `keys.written` and converted back by
// `ToFileTime`.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Names differing only in case give the same folded UTF-8 string, which is what the `fold` columns
// and their unique constraints compare.
std::string Fold(const std::wstring& name) {
  return QString::fromStdWString(name).toCaseFolded().toStdString();
}

std::string Folder() {
  std::string dir;
  if (const char* env = getenv("QLW_REGISTRY_DIR"); env && *env) {
    dir = env;
  } else {
    std::string config;
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg)
      config = xdg;
    else
      config = std::string(getenv("HOME") ? getenv("HOME") : "/tmp") + "/.config";
    dir = config + "/quillonographic/registry";
  }
  MakeFolders(dir);
  return dir;
}

// Moves a damaged database (with its journal files) aside under a time-stamped name.
void MoveAside(const std::string& path, const char* why) {
  char stamp[32];
  time_t now = time(nullptr);
  struct tm tmNow;
  localtime_r(&now, &tmNow);
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmNow);
  std::string target = path + ".damaged-" + stamp;
  // When the stamped name already exists, as with two damages in the same second, -2, -3 and so on
  // are appended until a free name is found.
  for (int n = 2; access(target.c_str(), F_OK) == 0; ++n) target = path + ".damaged-" + stamp + "-" + std::to_string(n);
  // If the file cannot be renamed it is unlinked, so the reopen still starts from a fresh
  // database.
  if (rename(path.c_str(), target.c_str()) != 0) unlink(path.c_str());
  // The WAL and shared-memory files follow the database under the same new name. These renames
  // fail harmlessly when the files do not exist.
  rename((path + "-wal").c_str(), (target + "-wal").c_str());
  rename((path + "-shm").c_str(), (target + "-shm").c_str());
  fprintf(stderr, "registry: %s is damaged (%s); moved aside to %s, starting a fresh one\n", path.c_str(), why,
          target.c_str());
}

sqlite3* OpenConnection(const std::string& path) {
  sqlite3* db = nullptr;
  // With NOMUTEX, SQLite does not serialize use of the connection. The hive and transaction
  // mutexes keep each connection to one thread at a time.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before throwing.
    CloseConnection(db);
    throw SqlError{rc};
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // A commit reaches the write-ahead log without waiting for the disk, as the registry flushes
  // lazily: a crashed program loses nothing, a power cut at most the last moments, and the file
  // stays whole. Waiting for the disk at every value made a save of a hundred values take a
  // third of a second on a busy machine.
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

// True only when both tables and the root row exist. Statements prepared here are cached for this
// connection and finalized when `CloseConnection` runs.
bool HasSchema(sqlite3* db) {
  Stmt tables(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('keys', 'vals')");
  if (!tables.Step() || tables.Int(0) != 2) return false;
  Stmt root(db, "SELECT 1 FROM keys WHERE id=1");
  return root.Step();
}

// Opens a hive database, checking it once; a damaged one is moved aside and replaced. The lock
// file keeps two processes from both moving aside (and so losing) a fresh database.
sqlite3* OpenHiveFile(const std::string& path) {
  // If the lock file cannot be opened, the code goes on without the lock. The exclusive flock
  // lasts until `Unlock` closes the descriptor on every way out, throws included.
  int guard = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (guard >= 0) flock(guard, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) close(fd);
    }
  } unlock{guard};
  // The first attempt checks the existing file. If it is damaged, the file is moved aside and the
  // second attempt opens a fresh one. A non-damage error, or any error on the second attempt, is
  // rethrown.
  for (int attempt = 0;; ++attempt) {
    sqlite3* db = OpenConnection(path);
    try {
      // WAL mode is recorded in the file itself, so it persists for the later connections that
      // transactions open on the same path.
      Exec(db, "PRAGMA journal_mode=WAL");
      std::string check;
      {
        Stmt quick(db, "PRAGMA quick_check");
        if (quick.Step()) check = quick.Text(0);
      }
      // quick_check returns the single row "ok" when it finds nothing wrong. Any other result, or
      // no row, is treated as corruption.
      if (check != "ok") throw SqlError{SQLITE_CORRUPT};
      // A file set up already is only read: setting it up writes, and a write would wait for
      // another program's batch to end.
      if (!HasSchema(db)) Exec(db, kSchema);
      return db;
    } catch (const SqlError& e) {
      CloseConnection(db);
      if (!IsDamage(e.code) || attempt > 0) throw;
      MoveAside(path, e.code == SQLITE_NOTADB ? "not a database" : "corrupt");
    }
  }
}

// One per hive, living in the static array from `Stores()`. `db` is the hive's shared connection,
// opened lazily by `Db()` and used by plain calls and batches under `mutex`.
struct HiveStore {
  std::recursive_mutex mutex;
  sqlite3* db = nullptr;
  std::string path;

  sqlite3* Db() {
    if (!db) {
      // `this - Stores()` gives the hive index, so this holds only for elements of that array.
      path = Folder() + "/" + kHiveFiles[this - Stores()];
      db = OpenHiveFile(path);
    }
    return db;
  }
  // A batch of this process holds the hive: its lock, and its transaction from the first call.
  std::unique_lock<std::recursive_mutex> batchLock;
  // True from the BEGIN IMMEDIATE of a batch's first call on this hive until `~RegistryBatch`
  // commits it or `Call::Damaged` discards it.
  bool batchOpen = false;

  // After damage is found during a call: the next call opens (and checks) the file again.
  void Drop() {
    // Closing also finalizes this connection's cached statements. The next `Db()` goes back
    // through `OpenHiveFile`, which may move a damaged file aside.
    if (db) CloseConnection(db);
    db = nullptr;
  }
  static HiveStore* Stores();
};

HiveStore* HiveStore::Stores() {
  static HiveStore stores[kHiveCount];
  return stores;
}

// A transaction holds its own connection per hive, each inside BEGIN IMMEDIATE from first use
// to commit or rollback.
class TransactionObject : public KernelObject {
 public:
  // A transaction that was never committed is rolled back when its last reference goes.
  ~TransactionObject() override { Finish(false); }

  // Callers hold `mutex`, as `Call` and `WithTransaction` do. The shared hive store is used only
  // to get the file checked and its path. The transaction then works on a connection of its own,
  // opened once per hive and kept until `Finish`.
  sqlite3* Begin(int hive) {
    if (!m_active) throw Win32Status{ERROR_TRANSACTION_NOT_ACTIVE};
    if (!m_conns[hive]) {
      // The hive mutex is held only while the file is checked, not during BEGIN IMMEDIATE's wait
      // of up to `kBusyTimeoutMs`. Both the success and the failure path unlock it.
      HiveStore::Stores()[hive].mutex.lock();
      std::string path;
      try {
        HiveStore::Stores()[hive].Db();  // checks or repairs the file once
        path = HiveStore::Stores()[hive].path;
      } catch (...) {
        HiveStore::Stores()[hive].mutex.unlock();
        throw;
      }
      HiveStore::Stores()[hive].mutex.unlock();
      sqlite3* db = OpenConnection(path);
      try {
        // BEGIN IMMEDIATE takes the database write lock now and keeps it until `Finish`. Other
        // writers to this hive wait or fail busy meanwhile, while WAL readers go on seeing the
        // last committed state.
        Exec(db, "BEGIN IMMEDIATE");
      } catch (...) {
        CloseConnection(db);
        throw;
      }
      m_conns[hive] = db;
    }
    return m_conns[hive];
  }

  // Returns false if the transaction was already finished. Otherwise it returns false when any
  // hive's COMMIT failed. Each hive is committed separately, so an earlier hive's commit stands
  // when a later one fails.
  bool Finish(bool commit) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!m_active) return false;
    m_active = false;
    bool ok = true;
    for (sqlite3*& db : m_conns) {
      if (!db) continue;
      // A failed COMMIT can leave the transaction open, so ROLLBACK ends it before the connection
      // is closed.
      if (sqlite3_exec(db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        ok = false;
      }
      CloseConnection(db);
      db = nullptr;
    }
    return ok;
  }

  // Held by each `Call` and by `WithTransaction` while they use the connections, and by `Finish`,
  // so a commit on one thread cannot close a connection in the middle of a call on another.
  std::recursive_mutex mutex;

 private:
  bool m_active = true;
  // Null for each hive until `Begin` first touches it, so only the hives actually used are
  // committed.
  sqlite3* m_conns[kHiveCount] = {};
};

// Guards `Keys()`, the set of HKEY values handed out and not yet closed.
std::mutex g_keysMutex;
std::unordered_set<HKEY>& Keys() {
  static std::unordered_set<HKEY> keys;
  return keys;
}

// What a call works on: the hive, the key id (or a path below the hive root for a predefined key
// that is itself a path), the access and the transaction.
struct KeyRef {
  // Predefined handles keep the defaults of full access, no transaction and the root id, adding
  // only their hive and any prefix. Other handles overwrite all of these from their `QlwRegKey__`.
  int hive = kUser;
  int64_t id = kRootId;
  bool predefined = false;
  std::vector<std::wstring> prefix;
  REGSAM access = KEY_ALL_ACCESS;
  std::shared_ptr<TransactionObject> transaction;
};

// The four values handled by the `Resolve` switch are never allocated and are never looked up in
// `Keys()`.
bool IsPredefined(HKEY key) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(key);
  return v >= 0x80000000u && v <= 0x80000003u;
}

// A registered handle is copied into `ref` under `g_keysMutex`, so closing it while a call runs
// does not affect that call. The static cast holds because every stored transaction comes from a
// `TransactionObject`.
LSTATUS Resolve(HKEY key, KeyRef* ref) {
  if (IsPredefined(key)) {
    ref->predefined = true;
    switch (reinterpret_cast<uintptr_t>(key)) {
      case 0x80000000u:
        ref->hive = kMachine;
        ref->prefix = {L"SOFTWARE", L"Classes"};
        break;
      case 0x80000001u: ref->hive = kUser; break;
      case 0x80000002u: ref->hive = kMachine; break;
      default: ref->hive = kUsers; break;
    }
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> lock(g_keysMutex);
  if (!key || !Keys().count(key)) return ERROR_INVALID_HANDLE;
  ref->hive = key->hive;
  ref->id = key->id;
  ref->access = key->access;
  ref->transaction = std::static_pointer_cast<TransactionObject>(key->transaction);
  return ERROR_SUCCESS;
}

// Empty parts are dropped, so "a\\\\b\\" gives {a, b}, while a null or empty path gives no parts,
// meaning the key itself.
std::vector<std::wstring> SplitPath(LPCWSTR path) {
  std::vector<std::wstring> parts;
  if (!path) return parts;
  std::wstring current;
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// One registry call: the hive's connection inside its own transaction, or the caller's
// transaction. Writes take the write lock at once so that concurrent writers queue instead of
// failing at commit.
thread_local int t_batchDepth = 0;
thread_local bool t_batchHives[kHiveCount] = {};  // the hives whose transaction this thread's batch opened

// Chooses where one call runs: the caller's transaction, a savepoint inside this thread's batch,
// or a transaction of its own. `Run` calls `Commit` on success; otherwise the destructor undoes
// the call's changes.
class Call {
 public:
  Call(const KeyRef& ref, bool write) : m_hive(ref.hive) {
    if (ref.transaction) {
      // The transaction mutex is held for the whole call, so `Finish` cannot close this connection
      // while the call uses it.
      m_txnLock = std::unique_lock<std::recursive_mutex>(ref.transaction->mutex);
      db = ref.transaction->Begin(ref.hive);
      return;
    }
    HiveStore& store = HiveStore::Stores()[m_hive];
    m_hiveLock = std::unique_lock<std::recursive_mutex>(store.mutex);
    db = store.Db();
    if (t_batchDepth > 0) {
      // The batch's first call on this hive opens its transaction and takes a second lock on the
      // hive mutex into `batchLock`. That lock outlives this `Call`, so other threads stay off the
      // hive until the batch ends.
      if (!store.batchOpen) {
        Exec(db, "BEGIN IMMEDIATE");
        store.batchLock = std::unique_lock<std::recursive_mutex>(store.mutex);
        store.batchOpen = true;
        t_batchHives[m_hive] = true;
      }
      // The savepoint lets a failing call undo only its own changes, while the batch's earlier
      // writes stay pending.
      Exec(db, "SAVEPOINT qlw_call");
      m_savepoint = true;
      return;
    }
    // Reads use a deferred BEGIN, which takes no write lock, so they do not queue behind writers.
    Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN");
    m_own = true;
  }
  ~Call() {
    // An own transaction is rolled back. A savepoint is rolled back to and released, which leaves
    // the batch's transaction open.
    if (m_own && !m_done) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_savepoint && !m_done) sqlite3_exec(db, "ROLLBACK TO qlw_call; RELEASE qlw_call", nullptr, nullptr, nullptr);
  }
  void Commit() {
    if (m_own) Exec(db, "COMMIT");
    if (m_savepoint) Exec(db, "RELEASE qlw_call");
    m_done = true;
  }
  // ROLLBACK ends the whole transaction even in savepoint mode, which is why the batch state is
  // cleared. A call running in a caller's transaction sets neither flag and is left untouched.
  void Damaged() {
    HiveStore& store = HiveStore::Stores()[m_hive];
    if (m_own || m_savepoint) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      m_done = true;
      if (m_savepoint) {
        // The batch's transaction is gone with the file: later calls of the batch begin anew.
        store.batchOpen = false;
        store.batchLock = std::unique_lock<std::recursive_mutex>();
        t_batchHives[m_hive] = false;
      }
      store.Drop();
    }
  }

  sqlite3* db = nullptr;

 private:
  int m_hive;
  bool m_own = false;
  bool m_savepoint = false;
  bool m_done = false;
  std::unique_lock<std::recursive_mutex> m_hiveLock;
  std::unique_lock<std::recursive_mutex> m_txnLock;
};

// Masking maps extended codes through their primary code. For example, any SQLITE_BUSY variant
// becomes ERROR_BUSY.
LSTATUS MapSqlError(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM: return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

// The common path of every handle call: resolve, open a `Call`, run the body, and commit only on
// ERROR_SUCCESS. A non-success status or a thrown `Win32Status` returns after the `Call`
// destructor has rolled back, so keys created by `BaseKey` along the way are undone too.
template <typename Body>
LSTATUS Run(HKEY key, bool write, Body&& body) {
  KeyRef ref;
  LSTATUS status = Resolve(key, &ref);
  if (status != ERROR_SUCCESS) return status;
  std::unique_ptr<Call> call;
  try {
    call = std::make_unique<Call>(ref, write);
    status = body(*call, ref);
    if (status == ERROR_SUCCESS) call->Commit();
    return status;
  } catch (const Win32Status& s) {
    return s.code;
  } catch (const SqlError& e) {
    if (IsDamage(e.code)) {
      // `call` is null when the `Call` constructor threw, for example while opening the file, so
      // the store is dropped directly.
      if (call)
        call->Damaged();
      else
        HiveStore::Stores()[ref.hive].Drop();
    }
    return MapSqlError(e.code);
  }
}

// Returns 0 when there is no such child. Row ids start at 1, so 0 never names a key.
int64_t FindChild(sqlite3* db, int64_t parent, const std::wstring& name) {
  Stmt s(db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  s.Bind(1, parent).Bind(2, Fold(name));
  return s.Step() ? s.Int(0) : 0;
}

// The UNIQUE(parent, fold) constraint makes a duplicate insert throw, which is why callers look
// the child up first. The returned rowid is the new key's id because the insert ran on this same
// connection.
int64_t AddChild(sqlite3* db, int64_t parent, const std::wstring& name) {
  Stmt s(db, "INSERT INTO keys(parent, name, fold, written) VALUES(?1, ?2, ?3, ?4)");
  s.Bind(1, parent).Bind(2, ToUtf8(name)).Bind(3, Fold(name)).Bind(4, NowMs());
  s.Step();
  return sqlite3_last_insert_rowid(db);
}

// The key a handle stands for; a key deleted since it was opened answers ERROR_KEY_DELETED.
int64_t BaseKey(sqlite3* db, const KeyRef& ref, bool create) {
  if (!ref.predefined) {
    Stmt s(db, "SELECT 1 FROM keys WHERE id = ?1");
    s.Bind(1, ref.id);
    if (!s.Step()) throw Win32Status{ERROR_KEY_DELETED};
    return ref.id;
  }
  int64_t id = kRootId;
  for (const auto& part : ref.prefix) {
    int64_t child = FindChild(db, id, part);
    if (!child) {
      if (!create) throw Win32Status{ERROR_FILE_NOT_FOUND};
      child = AddChild(db, id, part);
    }
    id = child;
  }
  return id;
}

// Walks a sub-key path; 0 when a part is missing and create is false.
int64_t Walk(sqlite3* db, int64_t id, const std::vector<std::wstring>& parts, bool create, bool* created) {
  if (created) *created = false;
  for (const auto& part : parts) {
    int64_t child = FindChild(db, id, part);
    if (!child) {
      if (!create) return 0;
      child = AddChild(db, id, part);
      if (created) *created = true;
    }
    id = child;
  }
  return id;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies a value into the caller's buffer with the platform's size rules; strings are UTF-16LE
// bytes like every other value, so what is delivered is what is stored.
LSTATUS Deliver(DWORD type, const std::vector<BYTE>& stored, LPDWORD typeOut, LPBYTE data, LPDWORD byteCount) {
  if (typeOut) *typeOut = type;
  if (data && !byteCount) return ERROR_INVALID_PARAMETER;
  if (!byteCount) return ERROR_SUCCESS;
  const DWORD capacity = *byteCount;
  *byteCount = static_cast<DWORD>(stored.size());
  if (!data) return ERROR_SUCCESS;
  if (stored.size() > capacity) return ERROR_MORE_DATA;
  if (!stored.empty()) memcpy(data, stored.data(), stored.size());
  return ERROR_SUCCESS;
}

// Stamps the key's last-write time. It is called after a value of the key changes, and on the base
// when `CreateKey` adds a key.
void Touch(sqlite3* db, int64_t id) {
  Stmt s(db, "UPDATE keys SET written = ?2 WHERE id = ?1");
  s.Bind(1, id).Bind(2, NowMs());
  s.Step();
}

bool HasChildren(sqlite3* db, int64_t id) {
  Stmt s(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  s.Bind(1, id);
  return s.Step();
}

// Deletes the values and sub-keys below id, and id itself unless keepSelf (the root always stays).
void DeleteSubtree(sqlite3* db, int64_t id, bool keepSelf) {
  const char* const kSub = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) ";
  {
    Stmt s(db, (std::string(kSub) + "DELETE FROM vals WHERE key IN (SELECT id FROM sub)").c_str());
    s.Bind(1, id);
    s.Step();
  }
  Stmt s(db, (std::string(kSub) + "DELETE FROM keys WHERE id IN (SELECT id FROM sub) AND id <> ?2 AND id <> 1").c_str());
  s.Bind(1, id).Bind(2, keepSelf ? id : int64_t(-1));
  s.Step();
}

// The handle lives until `RegCloseKey` deletes it. It carries the transaction, so every call
// through it goes into that same transaction.
HKEY NewHandle(int hive, int64_t id, REGSAM access, std::shared_ptr<KernelObject> transaction) {
  HKEY key = new QlwRegKey__{hive, id, access, std::move(transaction)};
  std::lock_guard<std::mutex> lock(g_keysMutex);
  Keys().insert(key);
  return key;
}

// Needs KEY_CREATE_SUB_KEY on the parent. The new handle gets the requested access. An empty
// subKey returns a new handle to the base itself with REG_OPENED_EXISTING_KEY.
LSTATUS CreateKey(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return Run(key, true, [&](Call& call, KeyRef& ref) -> LSTATUS {
    if (!(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    bool created = false;
    int64_t base = BaseKey(call.db, ref, true);
    int64_t id = Walk(call.db, base, SplitPath(subKey), true, &created);
    if (created) Touch(call.db, base);
    *result = NewHandle(ref.hive, id, access, ref.transaction);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

// Never creates anything, not even the path of a predefined key.
LSTATUS OpenKey(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return Run(key, false, [&](Call& call, KeyRef& ref) -> LSTATUS {
    int64_t base = BaseKey(call.db, ref, false);
    int64_t id = Walk(call.db, base, SplitPath(subKey), false, nullptr);
    if (!id) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(ref.hive, id, access, ref.transaction);
    return ERROR_SUCCESS;
  });
}

// A transacted create or open on a key that is not itself transacted: a handle to the same key
// bound to the transaction, through which the call is made.
template <typename F>
LSTATUS WithTransaction(HKEY key, HANDLE transaction, bool createBase, F&& callOnBound) {
  auto txn = FindHandleOf<TransactionObject>(transaction);
  if (!txn) return ERROR_INVALID_HANDLE;
  KeyRef ref;
  LSTATUS status = Resolve(key, &ref);
  if (status != ERROR_SUCCESS) return status;
  if (ref.transaction) {
    // A handle already bound to a transaction can be used only with that same transaction.
    if (ref.transaction != txn) return ERROR_INVALID_PARAMETER;
    return callOnBound(key);
  }
  // For a predefined key `ref.id` is the root, so `bound.id` is replaced below by the prefix's
  // key. From then on `bound` is an ordinary, non-predefined handle.
  QlwRegKey__ bound{ref.hive, ref.id, ref.access, txn};
  HKEY temp = &bound;
  {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    Keys().insert(temp);
  }
  if (ref.predefined) {
    // Predefined keys resolve through their path inside the transaction.
    try {
      std::lock_guard<std::recursive_mutex> lock(txn->mutex);
      sqlite3* db = txn->Begin(ref.hive);
      // The prefix path is created inside the transaction only for a create. An open or delete
      // fails with ERROR_FILE_NOT_FOUND if it is missing.
      bound.id = BaseKey(db, ref, createBase);
    } catch (const Win32Status& s) {
      status = s.code;
    } catch (const SqlError& e) {
      status = MapSqlError(e.code);
    }
  }
  if (status == ERROR_SUCCESS) status = callOnBound(temp);
  std::lock_guard<std::mutex> lock(g_keysMutex);
  Keys().erase(temp);
  return status;
}

// The stored type and bytes of a value of the key a handle stands for.
LSTATUS FindValue(Call& call, const KeyRef& ref, LPCWSTR valueName, DWORD* type, std::vector<BYTE>* bytes) {
  Stmt s(call.db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
  s.Bind(1, BaseKey(call.db, ref, false)).Bind(2, Fold(valueName ? valueName : L""));
  if (!s.Step()) return ERROR_FILE_NOT_FOUND;
  *type = static_cast<DWORD>(s.Int(0));
  *bytes = s.Blob(1);
  return ERROR_SUCCESS;
}

}  // namespace

// Nested batches on one thread share the outermost one's transactions.
RegistryBatch::RegistryBatch() { ++t_batchDepth; }

RegistryBatch::~RegistryBatch() {
  // Only the outermost batch to end commits. If a COMMIT fails, the batch's writes on that hive
  // are rolled back. `store.db` may be null after damage dropped the connection.
  if (--t_batchDepth > 0) return;
  for (int hive = 0; hive < kHiveCount; ++hive) {
    if (!t_batchHives[hive]) continue;
    t_batchHives[hive] = false;
    HiveStore& store = HiveStore::Stores()[hive];
    std::lock_guard<std::recursive_mutex> lock(store.mutex);
    if (store.db && sqlite3_exec(store.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(store.db, "ROLLBACK", nullptr, nullptr, nullptr);
    store.batchOpen = false;
    // Releases the extra recursive lock level taken by the batch's first call on this hive.
    store.batchLock.unlock();
    store.batchLock = std::unique_lock<std::recursive_mutex>();
  }
}

// Returns the raw type and bytes, with none of the buffer-size rules of `Deliver`.
LSTATUS RegQueryStoredValue(HKEY key, LPCWSTR valueName, DWORD* type, std::vector<BYTE>* bytes) {
  return Run(key, false, [&](Call& call, KeyRef& ref) -> LSTATUS {
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    DWORD storedType = 0;
    std::vector<BYTE> stored;
    const LSTATUS status = FindValue(call, ref, valueName, &storedType, &stored);
    if (status != ERROR_SUCCESS) return status;
    if (type) *type = storedType;
    if (bytes) *bytes = std::move(stored);
    return ERROR_SUCCESS;
  });
}

// Two zero bytes are appended as a UTF-16 terminator, so "ab" is stored as 6 bytes.
LSTATUS RegSetStringValue(HKEY key, LPCWSTR valueName, std::wstring_view text, DWORD type) {
  std::vector<BYTE> bytes = ToUtf16LE(text);
  bytes.insert(bytes.end(), 2, 0);
  return RegSetValueExW(key, valueName, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// The text is cut at its first NUL, so the REG_MULTI_SZ "ab\0cd\0\0" yields "ab". Without a NUL,
// find returns npos and min keeps the whole string.
LSTATUS RegQueryStringValue(HKEY key, LPCWSTR valueName, std::wstring* text, DWORD* type) {
  DWORD storedType = 0;
  std::vector<BYTE> stored;
  const LSTATUS status = RegQueryStoredValue(key, valueName, &storedType, &stored);
  if (status != ERROR_SUCCESS) return status;
  if (type) *type = storedType;
  if (!IsStringType(storedType)) return ERROR_INVALID_DATA;
  std::wstring decoded = FromUtf16LE(stored.data(), stored.size());
  decoded.resize(std::min(decoded.size(), decoded.find(L'\0')));
  if (text) *text = std::move(decoded);
  return ERROR_SUCCESS;
}

}  // namespace qlw

using namespace qlw;

// The reserved, class, options and security arguments are ignored.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, PHKEY result,
                        LPDWORD disposition) {
  return CreateKey(key, subKey, access, result, disposition);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return OpenKey(key, subKey, access, result);
}

// Predefined handles were never allocated, so closing one does nothing. The handle is erased from
// the set before deletion, so `Resolve` can no longer find it once it is freed.
LSTATUS RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    if (!key || !Keys().erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

// Null data with a zero count stores an empty value. The bytes are copied before `Run`, and a
// predefined key's prefix is created if it is missing.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD byteCount) {
  if (!data && byteCount) return ERROR_INVALID_PARAMETER;
  const std::vector<BYTE> stored = data ? std::vector<BYTE>(data, data + byteCount) : std::vector<BYTE>();
  const std::wstring name = valueName ? valueName : L"";
  return Run(key, true, [&](Call& call, KeyRef& ref) -> LSTATUS {
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    int64_t id = BaseKey(call.db, ref, true);
    Stmt s(call.db, "INSERT OR REPLACE INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.Bind(1, id).Bind(2, ToUtf8(name)).Bind(3, Fold(name)).Bind(4, static_cast<int64_t>(type)).BindBlob(5, stored);
    s.Step();
    Touch(call.db, id);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD byteCount) {
  DWORD storedType = 0;
  std::vector<BYTE> stored;
  const LSTATUS status = RegQueryStoredValue(key, valueName, &storedType, &stored);
  if (status != ERROR_SUCCESS) return status;
  return Deliver(storedType, stored, type, data, byteCount);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return Run(key, true, [&](Call& call, KeyRef& ref) -> LSTATUS {
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    int64_t id = BaseKey(call.db, ref, false);
    Stmt s(call.db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    s.Bind(1, id).Bind(2, Fold(valueName ? valueName : L""));
    s.Step();
    // sqlite3_changes counts the rows deleted by the last statement on this connection, so 0 means
    // no such value.
    if (sqlite3_changes(call.db) == 0) return ERROR_FILE_NOT_FOUND;
    Touch(call.db, id);
    return ERROR_SUCCESS;
  });
}

// Refuses to delete the root, a predefined key's own base, or any key with sub-keys. This means
// `DeleteSubtree` removes only the key and its values. No access bit is checked.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return Run(key, true, [&](Call& call, KeyRef& ref) -> LSTATUS {
    int64_t base = BaseKey(call.db, ref, false);
    int64_t id = Walk(call.db, base, SplitPath(subKey), false, nullptr);
    if (!id) return ERROR_FILE_NOT_FOUND;
    if (id == kRootId || (ref.predefined && id == base)) return ERROR_ACCESS_DENIED;
    if (HasChildren(call.db, id)) return ERROR_ACCESS_DENIED;
    DeleteSubtree(call.db, id, false);
    return ERROR_SUCCESS;
  });
}

// The view and reserved arguments are ignored.
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD) { return RegDeleteKeyW(key, subKey); }

// An empty path empties the key but keeps it. Otherwise the named key and everything below it are
// removed.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  return Run(key, true, [&](Call& call, KeyRef& ref) -> LSTATUS {
    int64_t base = BaseKey(call.db, ref, false);
    const auto parts = SplitPath(subKey);
    if (parts.empty()) {
      DeleteSubtree(call.db, base, true);
      return ERROR_SUCCESS;
    }
    int64_t id = Walk(call.db, base, parts, false, nullptr);
    if (!id) return ERROR_FILE_NOT_FOUND;
    DeleteSubtree(call.db, id, false);
    return ERROR_SUCCESS;
  });
}

// Works like `RegDeleteTreeW`, except that when the target is the root or a predefined base it is
// emptied instead of deleted.
LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return Run(key, true, [&](Call& call, KeyRef& ref) -> LSTATUS {
    int64_t base = BaseKey(call.db, ref, false);
    int64_t id = Walk(call.db, base, SplitPath(subKey), false, nullptr);
    if (!id) return ERROR_FILE_NOT_FOUND;
    DeleteSubtree(call.db, id, id == kRootId || (ref.predefined && id == base));
    return ERROR_SUCCESS;
  });
}

// Copies a name into a caller's buffer of *chars characters (terminator included).
static LSTATUS DeliverName(const std::wstring& name, LPWSTR out, LPDWORD chars) {
  if (!out || !chars) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *chars) {
    *chars = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = L'\0';
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Multiplying by 10000 turns milliseconds into 100-ns ticks, and the constant added is the tick
// offset between the 1601 and 1970 epochs. Unix time 0 therefore gives exactly that offset.
static FILETIME ToFileTime(int64_t unixMs) {
  const uint64_t ticks = static_cast<uint64_t>(unixMs) * 10000u + 116444736000000000ull;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Entry `index` in fold order, read through OFFSET, so indexes stay stable while no sub-key is
// added or removed. Past the end it returns ERROR_NO_MORE_ITEMS. The class is always reported
// empty.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR keyClass,
                      LPDWORD classChars, PFILETIME lastWrite) {
  return Run(key, false, [&](Call& call, KeyRef& ref) -> LSTATUS {
    if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    int64_t id = BaseKey(call.db, ref, false);
    Stmt s(call.db, "SELECT name, written FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    s.Bind(1, id).Bind(2, static_cast<int64_t>(index));
    if (!s.Step()) return ERROR_NO_MORE_ITEMS;
    if (keyClass && classChars && *classChars) keyClass[0] = L'\0';
    if (classChars) *classChars = 0;
    if (lastWrite) *lastWrite = ToFileTime(s.Int(1));
    return DeliverName(FromUtf8(s.Text(0)), name, nameChars);
  });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD byteCount) {
  return Run(key, false, [&](Call& call, KeyRef& ref) -> LSTATUS {
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    int64_t id = BaseKey(call.db, ref, false);
    Stmt s(call.db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    s.Bind(1, id).Bind(2, static_cast<int64_t>(index));
    if (!s.Step()) return ERROR_NO_MORE_ITEMS;
    // When the name does not fit, the value's data is not delivered.
    LSTATUS status = DeliverName(FromUtf8(s.Text(0)), name, nameChars);
    if (status != ERROR_SUCCESS) return status;
    return Deliver(static_cast<DWORD>(s.Int(1)), s.Blob(2), type, data, byteCount);
  });
}

// Counts and maximums are gathered by scanning all sub-keys and values. Name lengths are counted
// in wide characters of the decoded names, and data lengths in bytes. No access bit is checked,
// and class and security sizes are always 0.
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyChars, LPDWORD maxClassChars, LPDWORD values, LPDWORD maxValueNameChars,
                         LPDWORD maxValueBytes, LPDWORD securityDescriptorBytes, PFILETIME lastWrite) {
  return Run(key, false, [&](Call& call, KeyRef& ref) -> LSTATUS {
    int64_t id = BaseKey(call.db, ref, false);
    DWORD keyCount = 0, keyLen = 0, valueCount = 0, nameLen = 0, dataLen = 0;
    {
      Stmt s(call.db, "SELECT name FROM keys WHERE parent = ?1");
      s.Bind(1, id);
      while (s.Step()) {
        ++keyCount;
        keyLen = std::max<DWORD>(keyLen, static_cast<DWORD>(FromUtf8(s.Text(0)).size()));
      }
    }
    {
      Stmt s(call.db, "SELECT name, length(data) FROM vals WHERE key = ?1");
      s.Bind(1, id);
      while (s.Step()) {
        ++valueCount;
        nameLen = std::max<DWORD>(nameLen, static_cast<DWORD>(FromUtf8(s.Text(0)).size()));
        dataLen = std::max<DWORD>(dataLen, static_cast<DWORD>(s.Int(1)));
      }
    }
    int64_t written = 0;
    {
      Stmt s(call.db, "SELECT written FROM keys WHERE id = ?1");
      s.Bind(1, id);
      if (s.Step()) written = s.Int(0);
    }
    if (keyClass && classChars && *classChars) keyClass[0] = L'\0';
    if (classChars) *classChars = 0;
    if (subKeys) *subKeys = keyCount;
    if (maxSubKeyChars) *maxSubKeyChars = keyLen;
    if (maxClassChars) *maxClassChars = 0;
    if (values) *values = valueCount;
    if (maxValueNameChars) *maxValueNameChars = nameLen;
    if (maxValueBytes) *maxValueBytes = dataLen;
    if (securityDescriptorBytes) *securityDescriptorBytes = 0;
    if (lastWrite) *lastWrite = ToFileTime(written);
    return ERROR_SUCCESS;
  });
}

// All arguments are ignored. The transaction's connections open lazily, one per hive, on first
// use.
HANDLE CreateTransaction(void*, void*, DWORD, DWORD, DWORD, DWORD, LPWSTR) {
  SetLastError(ERROR_SUCCESS);
  return AddHandle(std::make_shared<TransactionObject>());
}

// A second commit or rollback of the same transaction fails with ERROR_TRANSACTION_NOT_ACTIVE.
static BOOL FinishTransaction(HANDLE transaction, bool commit) {
  auto txn = FindHandleOf<TransactionObject>(transaction);
  if (!txn) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!txn->Finish(commit)) {
    SetLastError(ERROR_TRANSACTION_NOT_ACTIVE);
    return FALSE;
  }
  return TRUE;
}

BOOL CommitTransaction(HANDLE transaction) { return FinishTransaction(transaction, true); }
BOOL RollbackTransaction(HANDLE transaction) { return FinishTransaction(transaction, false); }

// A predefined key's prefix may be created inside the transaction before the sub-key is created.
LSTATUS RegCreateKeyTransactedW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, PHKEY result,
                                LPDWORD disposition, HANDLE transaction, void*) {
  return WithTransaction(key, transaction, true,
                         [&](HKEY bound) { return CreateKey(bound, subKey, access, result, disposition); });
}

LSTATUS RegOpenKeyTransactedW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result, HANDLE transaction,
                              void*) {
  return WithTransaction(key, transaction, false, [&](HKEY bound) { return OpenKey(bound, subKey, access, result); });
}

LSTATUS RegDeleteKeyTransactedW(HKEY key, LPCWSTR subKey, REGSAM, DWORD, HANDLE transaction, void*) {
  return WithTransaction(key, transaction, false, [&](HKEY bound) { return RegDeleteKeyW(bound, subKey); });
}
