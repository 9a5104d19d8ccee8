// The benchmark's workload: LOGBOOK contacts from a seeded generator, and the phases
// every engine runs on them in the same order with the same inputs.
//
//   add      N records in random order
//   lookup   N point look-ups by key 1 (date + time + call sign), reading the record
//   by-call  N/10 look-ups by call sign, reading every record with that call sign
//   browse   every record in key 1 order
//   update   N/10 records found by key 1 get a new comment and zone
//   delete   N/2 records found by key 1 are deleted
//   scan     what remains, in storage order
// Each phase counts what it read and folds it into a checksum, so engines that store and
// return the same records report the same figures.
#ifndef LOGBOOK_BENCH_WORKLOAD_H_
#define LOGBOOK_BENCH_WORKLOAD_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace logbook::bench {

constexpr int kRecordSize = 98;
using Image = std::array<char, kRecordSize>;  // a LOGBOOK record, fields blank-padded

struct Contact {
  std::string dt, time, call, time1, mrst, hrst, band, mode, power, comment, pf1, zone, cfm;
};

enum Phase : int { kAdd, kLookup, kByCall, kBrowse, kUpdate, kDelete, kScan, kPhaseCount };
extern const std::array<const char*, kPhaseCount> kPhaseNames;

struct Update {
  int record;  // index into Workload::contacts
  std::string comment, zone;
};

struct Workload {
  std::vector<Contact> contacts;   // in the order they are added
  std::vector<int> lookups;        // indexes into contacts, phase lookup
  std::vector<std::string> calls;  // call signs, phase by-call
  std::vector<Update> updates;     // phase update
  std::vector<int> deletes;        // indexes into contacts, phase delete (distinct)
  std::vector<int> update_of;      // per contact, its index in updates; -1 for none
};

// The workload of n contacts for seed: dates over ten years, call signs from a pool of
// n / 10 over about 300 prefixes, 40 zones; key 1 values are unique.
Workload make_workload(int n, unsigned seed);

// The record image of a contact, laid out as the LOGBOOK schema lays it out.
Image image_of(const Contact& c);
// The contact with its comment and zone replaced.
Contact updated(const Contact& c, const Update& u);
// Contact i as the update phase leaves it stored.
Contact stored(const Workload& w, int i);

// What a phase saw: how many records it read or changed and a checksum of them.
struct Tally {
  long count = 0;
  std::uint64_t checksum = 0;
  // Order-independent: the same records in any order give the same sum.
  void add(const Image& r);
  // Order-dependent: the same records in the same order.
  void add_in_order(const Image& r);
};

}  // namespace logbook::bench

#endif  // LOGBOOK_BENCH_WORKLOAD_H_
