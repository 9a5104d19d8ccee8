// The workload on LMDB: the records in one database keyed by a record number, key 1 in
// a unique database (date + time + call sign, blank-padded as the engine's key 1), the
// call sign, prefix and zone in duplicate-sorted databases of record numbers; each
// phase in one transaction, the environment opened with MDB_NOSYNC.
#include <lmdb.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <logbook/logbook.h>

#include "runner.h"

namespace logbook::bench {
namespace {

// Works through handles kept at namespace scope, which open_store fills, so one store can be open
// at a time. An add takes the next record number, stores the image under it and writes that number
// under four keys. Lookup, update and delete come back through Txn::find, from key 1 to the number
// to the image. LMDB does not tie the five databases together, so the phases that write must keep
// the keys in step with the records themselves.
constexpr std::size_t kMapSize = std::size_t{16} << 30;  // room for 1,000,000 records
constexpr int kKey1Length = 25;

MDB_env* env = nullptr;
MDB_dbi records = 0;
MDB_dbi key1 = 0;
// Keys 2 to 4: call sign, prefix, zone.
struct Secondary {
  ElementId element;
  MDB_dbi dbi;
};
// The order matters: phase_by_call takes entry 0 as the call sign, phase_update takes entry 2 as
// the zone, and open_store pairs the entries with its names by position.
Secondary secondaries[3] = {{4, 0}, {13, 0}, {19, 0}};
std::uint32_t next_id = 1;

void check(int rc, const char* what) {
  if (rc != MDB_SUCCESS) bench_fail(std::string("lmdb: ") + what + ": " + mdb_strerror(rc));
}

// The MDB_val owns nothing, so the bytes must outlive each call that uses it. The const_cast is
// there because LMDB takes input through plain void pointers too.
MDB_val value_of(const void* data, std::size_t size) {
  return MDB_val{size, const_cast<void*>(data)};
}

// The bytes of a field of a record image, as LMDB's key of it.
MDB_val field_of(const Image& r, ElementId element) {
  const auto width = static_cast<std::size_t>(element_table[element - 1].length);
  return value_of(r.data() + field_offset(element, file_layouts[0]), width);
}

struct Key1 {
  char bytes[kKey1Length];
};

// The fields land at 0, 6 and 14 and end at 14 + 11 = 25. LMDB compares these keys byte by byte,
// so key 1 sorts by date, then time, then call sign.
Key1 key1_of(const Image& r) {
  Key1 k;
  std::memcpy(k.bytes, r.data() + field_offset(1, file_layouts[0]), 6);
  std::memcpy(k.bytes + 6, r.data() + field_offset(2, file_layouts[0]), 8);
  std::memcpy(k.bytes + 14, r.data() + field_offset(4, file_layouts[0]), 11);
  return k;
}

// Copies the bytes out, because a pointer LMDB hands back holds only until the next write in the
// transaction or the transaction's end.
Image image_from(const MDB_val& v) {
  if (v.mv_size != kRecordSize) bench_fail("lmdb: a record of the wrong size");
  Image r;
  std::memcpy(r.data(), v.mv_data, kRecordSize);
  return r;
}

// A transaction committed at the end of its scope (aborted when it only read).
class Txn {
 public:
  explicit Txn(bool write) : write_(write) {
    check(mdb_txn_begin(env, nullptr, write ? 0 : MDB_RDONLY, &txn_), "begin");
  }
  ~Txn() {
    if (write_) {
      check(mdb_txn_commit(txn_), "commit");
    } else {
      mdb_txn_abort(txn_);
    }
  }
  Txn(const Txn&) = delete;
  Txn& operator=(const Txn&) = delete;
  MDB_txn* get() const { return txn_; }

  // The record number of a contact found by key 1, and its image.
  std::uint32_t find(const Contact& c, Image& r) const {
    Key1 k = key1_of(image_of(c));
    MDB_val key = value_of(k.bytes, kKey1Length);
    MDB_val id;
    check(mdb_get(txn_, key1, &key, &id), "key 1 not found");
    MDB_val data;
    check(mdb_get(txn_, records, &id, &data), "record not found");
    r = image_from(data);
    std::uint32_t n = 0;
    std::memcpy(&n, id.mv_data, sizeof n);
    return n;
  }

 private:
  MDB_txn* txn_ = nullptr;
  bool write_;
};

void open_store(const std::string& dir) {
  check(mdb_env_create(&env), "create");
  check(mdb_env_set_mapsize(env, kMapSize), "map size");
  // Five is the exact count: records, key1 and the three secondaries. One more database needs a
  // higher bound, set before mdb_env_open.
  check(mdb_env_set_maxdbs(env, 5), "max databases");
  check(mdb_env_open(env, dir.c_str(), MDB_NOSYNC, 0644), "open");
  next_id = 1;
  const Txn txn(true);
  check(mdb_dbi_open(txn.get(), "records", MDB_CREATE | MDB_INTEGERKEY, &records), "records");
  check(mdb_dbi_open(txn.get(), "key1", MDB_CREATE, &key1), "key1");
  const char* const names[] = {"call", "prefix", "zone"};
  for (int i = 0; i < 3; ++i) {
    // MDB_DUPSORT lets one key hold many record numbers. MDB_INTEGERDUP sorts them as integers;
    // byte by byte on a little-endian machine, 256 (00 01 00 00) would come before 1 (01 00 00
    // 00).
    check(
        mdb_dbi_open(txn.get(), names[i], MDB_CREATE | MDB_DUPSORT | MDB_DUPFIXED | MDB_INTEGERDUP,
                     &secondaries[i].dbi),
        names[i]);
  }
}

void close_store() {
  mdb_env_close(env);
  env = nullptr;
}

void put_keys(MDB_txn* txn, const Image& r, std::uint32_t id) {
  MDB_val id_val = value_of(&id, sizeof id);
  for (const Secondary& s : secondaries) {
    MDB_val key = field_of(r, s.element);
    check(mdb_put(txn, s.dbi, &key, &id_val, 0), "secondary key");
  }
}

void phase_add(const Workload& w, Tally& t) {
  const Txn txn(true);
  for (const Contact& c : w.contacts) {
    const Image r = image_of(c);
    std::uint32_t id = next_id++;
    MDB_val id_val = value_of(&id, sizeof id);
    MDB_val data = value_of(r.data(), kRecordSize);
    // MDB_APPEND writes at the end without searching for the place and refuses a key that is not
    // above the last one, so the numbers must keep rising.
    check(mdb_put(txn.get(), records, &id_val, &data, MDB_APPEND), "record");
    Key1 k = key1_of(r);
    MDB_val key = value_of(k.bytes, kKey1Length);
    check(mdb_put(txn.get(), key1, &key, &id_val, MDB_NOOVERWRITE), "key 1");
    put_keys(txn.get(), r, id);
    t.add(r);
  }
}

void phase_lookup(const Workload& w, Tally& t) {
  const Txn txn(false);
  Image r;
  for (int i : w.lookups) {
    txn.find(w.contacts[static_cast<std::size_t>(i)], r);
    t.add(r);
  }
}

void phase_by_call(const Workload& w, Tally& t) {
  const Txn txn(false);
  MDB_cursor* cursor = nullptr;
  check(mdb_cursor_open(txn.get(), secondaries[0].dbi, &cursor), "cursor");
  Image probe{};
  record_clear(0, probe.data());
  const int call_at = field_offset(4, file_layouts[0]);
  for (const std::string& call : w.calls) {
    // Keys match only at full width, so a call sign of six characters needs its five blanks. One
    // longer than 11 would run past the field.
    std::memset(probe.data() + call_at, ' ', 11);
    std::memcpy(probe.data() + call_at, call.data(), call.size());
    MDB_val key = field_of(probe, 4);
    MDB_val id;
    // MDB_SET_KEY stops only on the exact key and MDB_NEXT_DUP stays within it, so a call sign
    // without contacts adds nothing and is no failure.
    for (int rc = mdb_cursor_get(cursor, &key, &id, MDB_SET_KEY); rc == MDB_SUCCESS;
         rc = mdb_cursor_get(cursor, &key, &id, MDB_NEXT_DUP)) {
      MDB_val data;
      check(mdb_get(txn.get(), records, &id, &data), "record of a call sign");
      t.add(image_from(data));
    }
  }
  mdb_cursor_close(cursor);
}

void phase_browse(const Workload&, Tally& t) {
  const Txn txn(false);
  MDB_cursor* cursor = nullptr;
  check(mdb_cursor_open(txn.get(), key1, &cursor), "cursor");
  MDB_val key;
  MDB_val id;
  for (int rc = mdb_cursor_get(cursor, &key, &id, MDB_FIRST); rc == MDB_SUCCESS;
       rc = mdb_cursor_get(cursor, &key, &id, MDB_NEXT)) {
    MDB_val data;
    check(mdb_get(txn.get(), records, &id, &data), "record in key 1 order");
    t.add_in_order(image_from(data));
  }
  mdb_cursor_close(cursor);
}

void delete_key(MDB_txn* txn, MDB_dbi dbi, MDB_val key, std::uint32_t id) {
  MDB_val id_val = value_of(&id, sizeof id);
  // Naming the record number removes just this pair; a null value would drop every number under
  // the key, such as all the contacts of a zone.
  check(mdb_del(txn, dbi, &key, &id_val), "delete a key");
}

void phase_update(const Workload& w, Tally& t) {
  const Txn txn(true);
  Image old;
  for (const Update& u : w.updates) {
    const Contact& c = w.contacts[static_cast<std::size_t>(u.record)];
    std::uint32_t id = txn.find(c, old);
    const Image r = image_of(updated(c, u));
    MDB_val id_val = value_of(&id, sizeof id);
    MDB_val data = value_of(r.data(), kRecordSize);
    check(mdb_put(txn.get(), records, &id_val, &data, 0), "rewrite");
    const Secondary& zone = secondaries[2];
    MDB_val old_zone = field_of(old, zone.element);
    MDB_val new_zone = field_of(r, zone.element);
    // An unchanged zone needs no index work. The other keys are not touched here, so an update
    // must leave date, time, call sign and prefix as they were.
    if (std::memcmp(old_zone.mv_data, new_zone.mv_data, old_zone.mv_size) != 0) {
      delete_key(txn.get(), zone.dbi, old_zone, id);
      check(mdb_put(txn.get(), zone.dbi, &new_zone, &id_val, 0), "new zone");
    }
    t.add(r);
  }
}

void phase_delete(const Workload& w, Tally& t) {
  const Txn txn(true);
  Image r;
  for (int i : w.deletes) {
    // The keys to delete come from the stored image, not from the workload's contact, which still
    // has the zone from before phase_update.
    const std::uint32_t id = txn.find(w.contacts[static_cast<std::size_t>(i)], r);
    std::uint32_t key_id = id;
    MDB_val id_val = value_of(&key_id, sizeof key_id);
    check(mdb_del(txn.get(), records, &id_val, nullptr), "delete a record");
    Key1 k = key1_of(r);
    MDB_val key = value_of(k.bytes, kKey1Length);
    check(mdb_del(txn.get(), key1, &key, nullptr), "delete key 1");
    for (const Secondary& s : secondaries) delete_key(txn.get(), s.dbi, field_of(r, s.element), id);
    t.add(r);
  }
}

void phase_scan(const Workload&, Tally& t) {
  const Txn txn(false);
  MDB_cursor* cursor = nullptr;
  check(mdb_cursor_open(txn.get(), records, &cursor), "cursor");
  MDB_val id;
  MDB_val data;
  // MDB_INTEGERKEY keeps the records in number order, which is the order they were added.
  for (int rc = mdb_cursor_get(cursor, &id, &data, MDB_FIRST); rc == MDB_SUCCESS;
       rc = mdb_cursor_get(cursor, &id, &data, MDB_NEXT)) {
    t.add(image_from(data));
  }
  mdb_cursor_close(cursor);
}

}  // namespace

const Engine kLmdbEngine = {
    "LMDB",
    open_store,
    {phase_add, phase_lookup, phase_by_call, phase_browse, phase_update, phase_delete, phase_scan},
    close_store};

}  // namespace logbook::bench
