// The workload on SQLite: the same records as text columns, the same four indexes
// (UNIQUE on the first), prepared statements, each phase in one transaction. Update and
// delete are one statement by key 1 each, reading nothing back: what the record held is
// taken from the workload (a RETURNING clause would cost SQLite about a third of its
// update at 100,000 records and half of it at 10,000, more than the work itself).
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "runner.h"

namespace logbook::bench {
namespace {

sqlite3* db = nullptr;

// Three places depend on this order: the parameters bound in phase_add, the field list in
// Statement::row, and the SELECTs built from it.
constexpr const char* kColumns =
    "dt, time, callsign, time1, mrst, hrst, band, mode, power, "
    "comment, pf1, zon3, cfm";

void exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message != nullptr ? message : "?";
    sqlite3_free(message);
    bench_fail(std::string("sqlite: ") + sql + ": " + text);
  }
}

// A prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  explicit Statement(const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      bench_fail("sqlite: prepare " + sql + ": " + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, const std::string& text) {
    // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so text must stay alive and
    // unchanged until reset(). The strings of the workload do; a temporary would not.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  // Binds date, time and call sign from parameter first on.
  Statement& bind_key1(int first, const Contact& c) {
    return bind(first, c.dt).bind(first + 1, c.time).bind(first + 2, c.call);
  }
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      bench_fail(std::string("sqlite: ") + sqlite3_errmsg(db));
    return rc == SQLITE_ROW;
  }
  void reset() {
    // A statement that has been stepped must be reset before it can be bound again. Clearing the
    // bindings also drops the pointers into the workload's strings.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // The current row as a record image (columns in the order of kColumns).
  Image row() const {
    Contact c;
    std::string* fields[] = {&c.dt,   &c.time,  &c.call,    &c.time1, &c.mrst, &c.hrst, &c.band,
                             &c.mode, &c.power, &c.comment, &c.pf1,   &c.zone, &c.cfm};
    // The text of a column is valid only until the next step or reset, so it is copied into the
    // contact. A NULL column becomes an empty string.
    for (int i = 0; i < 13; ++i) {
      const unsigned char* text = sqlite3_column_text(stmt_, i);
      *fields[i] = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    return image_of(c);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

const std::string kSelect = std::string("SELECT ") + kColumns + " FROM logbook";
// The numbered parameters let phase_update put ?4 and ?5 ahead of these in its text while
// bind_key1(1, c) still fills ?1 to ?3.
const std::string kByKey1 = " WHERE dt = ?1 AND time = ?2 AND callsign = ?3";

void open_store(const std::string& dir, const char* pragmas) {
  const std::string path = dir + "/logbook.sqlite";
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) bench_fail("sqlite: cannot open " + path);
  exec(pragmas);
  exec(
      "CREATE TABLE logbook (dt TEXT, time TEXT, callsign TEXT, time1 TEXT, mrst TEXT, "
      "hrst TEXT, band TEXT, mode TEXT, power TEXT, comment TEXT, pf1 TEXT, zon3 TEXT, cfm TEXT)");
  // The indexes exist before the first insert, so phase_add pays for keeping them up to date.
  exec("CREATE UNIQUE INDEX logbook_key1 ON logbook (dt, time, callsign)");
  exec("CREATE INDEX logbook_key2 ON logbook (callsign)");
  exec("CREATE INDEX logbook_key3 ON logbook (pf1)");
  exec("CREATE INDEX logbook_key4 ON logbook (zon3)");
}

void open_plain(const std::string& dir) {
  // Without a rollback journal or syncs, a transaction here can be neither rolled back nor relied
  // on after a crash.
  open_store(dir, "PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF;");
}

void open_wal(const std::string& dir) {
  // In WAL mode with NORMAL, commits go to the log without a sync each; syncing is left to the
  // checkpoints.
  open_store(dir, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
}

void close_store() {
  sqlite3_close(db);
  db = nullptr;
}

// Runs body inside one transaction.
template <typename Body>
void transaction(Body body) {
  // The statements live inside body, so they are finalized before COMMIT runs. Without BEGIN, each
  // insert, update or delete would be a transaction of its own.
  exec("BEGIN");
  body();
  exec("COMMIT");
}

void phase_add(const Workload& w, Tally& t) {
  transaction([&] {
    Statement insert(std::string("INSERT INTO logbook (") + kColumns +
                     ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    for (const Contact& c : w.contacts) {
      insert.bind_key1(1, c).bind(4, c.time1).bind(5, c.mrst).bind(6, c.hrst).bind(7, c.band);
      insert.bind(8, c.mode).bind(9, c.power).bind(10, c.comment).bind(11, c.pf1);
      insert.bind(12, c.zone).bind(13, c.cfm).step();
      insert.reset();
      t.add(image_of(c));
    }
  });
}

void phase_lookup(const Workload& w, Tally& t) {
  transaction([&] {
    Statement find(kSelect + kByKey1);
    for (int i : w.lookups) {
      if (!find.bind_key1(1, w.contacts[static_cast<std::size_t>(i)]).step()) {
        bench_fail("sqlite: key 1 not found");
      }
      t.add(find.row());
      find.reset();
    }
  });
}

void phase_by_call(const Workload& w, Tally& t) {
  transaction([&] {
    Statement find(kSelect + " WHERE callsign = ?1");
    for (const std::string& call : w.calls) {
      // The column holds the call sign as the workload has it, so no blank padding is needed here.
      find.bind(1, call);
      while (find.step()) t.add(find.row());
      find.reset();
    }
  });
}

void phase_browse(const Workload&, Tally& t) {
  transaction([&] {
    // This is the column order of logbook_key1, so SQLite can walk that index instead of sorting.
    Statement all(kSelect + " ORDER BY dt, time, callsign");
    while (all.step()) t.add_in_order(all.row());
  });
}

void phase_update(const Workload& w, Tally& t) {
  transaction([&] {
    Statement update("UPDATE logbook SET comment = ?4, zon3 = ?5" + kByKey1);
    for (const Update& u : w.updates) {
      const Contact& c = w.contacts[static_cast<std::size_t>(u.record)];
      update.bind_key1(1, c).bind(4, u.comment).bind(5, u.zone).step();
      // An UPDATE that matches no row still ends with SQLITE_DONE, so step() cannot show a miss;
      // the count of changed rows does.
      if (sqlite3_changes(db) != 1) bench_fail("sqlite: update missed");
      t.add(image_of(updated(c, u)));
      update.reset();
    }
  });
}

void phase_delete(const Workload& w, Tally& t) {
  transaction([&] {
    Statement remove("DELETE FROM logbook" + kByKey1);
    for (int i : w.deletes) {
      remove.bind_key1(1, w.contacts[static_cast<std::size_t>(i)]).step();
      if (sqlite3_changes(db) != 1) bench_fail("sqlite: delete missed");
      t.add(image_of(stored(w, i)));
      remove.reset();
    }
  });
}

void phase_scan(const Workload&, Tally& t) {
  transaction([&] {
    // Without ORDER BY the order of the rows is not guaranteed, hence add and not add_in_order.
    Statement all(kSelect);
    while (all.step()) t.add(all.row());
  });
}

}  // namespace

const Engine kSqliteEngine = {
    "SQLite",
    open_plain,
    {phase_add, phase_lookup, phase_by_call, phase_browse, phase_update, phase_delete, phase_scan},
    close_store};

const Engine kSqliteWalEngine = {
    "SQLite-WAL",
    open_wal,
    {phase_add, phase_lookup, phase_by_call, phase_browse, phase_update, phase_delete, phase_scan},
    close_store};

}  // namespace logbook::bench
