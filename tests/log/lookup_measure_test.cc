// The stored lookup against the country file's own rules, over every call the installed
// files of hamradio-files hold: each call of MASTER.SCP without a '/' and each exact call
// of cty.dat must get the entity prefix (PF1) and CQ zone (ZON3) the rules give it.
//
// The rules are read here from the text of cty.dat by a reader of this test's own, not
// by the code under test: an exact call first, else the longest prefix; the CQ zone of
// the entry that matched, else its entity's; the award-only (*) entities left out; the
// first of two equal entries wins. Skipped where the package is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "log/prefix_load.h"
#include "log/prefix_lookup.h"
#include "log/prefix_tables.h"
#include "support/temp_dir.h"

namespace logbook {
namespace {

constexpr const char* kCty = "/usr/share/hamradio-files/cty.dat";
constexpr const char* kMaster = "/usr/share/hamradio-files/MASTER.SCP";

struct Answer {
  std::string prefix;  // the entity's primary prefix
  std::string zone;    // two digits
};

struct Rules {
  std::unordered_map<std::string, Answer> exact;
  std::unordered_map<std::string, Answer> prefixes;
  std::vector<std::string> exact_calls;  // in file order, award-only ones too
};

std::string two_digits(const std::string& number) {
  return number.size() == 1 ? "0" + number : number;
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool release_mark(const std::string& call) {
  return call == "VERSION" || (call.size() > 3 && call.compare(0, 3, "VER") == 0 &&
                               call.find_first_not_of("0123456789", 3) == std::string::npos);
}

Rules read_rules(const std::string& path) {
  Rules rules;
  std::ifstream in(path);
  std::string line;
  std::string entity;
  std::string zone;
  bool award_only = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      std::vector<std::string> fields;
      std::stringstream s(line);
      for (std::string f; std::getline(s, f, ':');) fields.push_back(trimmed(f));
      zone = two_digits(fields.at(1));
      entity = fields.at(7);
      award_only = entity[0] == '*';
      continue;
    }
    std::string token;
    for (const char c : line + ",") {
      if (c != ',' && c != ';') {
        if (c != ' ') token += c;
        continue;
      }
      if (token.empty()) continue;
      const bool exact = token[0] == '=';
      const std::string text =
          token.substr(exact ? 1 : 0, token.find_first_of("([<{~") - (exact ? 1 : 0));
      const auto open = token.find('(');
      Answer answer{entity, open == std::string::npos
                                ? zone
                                : two_digits(token.substr(open + 1, token.find(')') - open - 1))};
      if (exact) rules.exact_calls.push_back(text);
      if (!award_only && !(exact && release_mark(text)))
        (exact ? rules.exact : rules.prefixes).emplace(text, answer);
      token.clear();
    }
  }
  return rules;
}

const Answer* rules_answer(const Rules& rules, const std::string& call) {
  if (const auto it = rules.exact.find(call); it != rules.exact.end()) return &it->second;
  for (std::size_t n = call.size(); n > 0; --n) {
    if (const auto it = rules.prefixes.find(call.substr(0, n)); it != rules.prefixes.end())
      return &it->second;
  }
  return nullptr;
}

std::vector<std::string> plain_master_calls() {
  std::vector<std::string> calls;
  std::ifstream in(kMaster);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#' && line.find('/') == std::string::npos)
      calls.push_back(line);
  }
  return calls;
}

TEST(LookupMeasure, EveryPlainCallAndExactCallGetsTheCountryFilesEntityAndZone) {
  if (!std::filesystem::exists(kCty) || !std::filesystem::exists(kMaster))
    GTEST_SKIP() << "hamradio-files is not installed (apt-get install hamradio-files)";
  const Rules rules = read_rules(kCty);
  ASSERT_EQ(rules.exact_calls.size(), 19707u);
  std::vector<std::string> calls = plain_master_calls();
  ASSERT_EQ(calls.size(), 83538u);
  calls.insert(calls.end(), rules.exact_calls.begin(), rules.exact_calls.end());

  testing::TempDir dir;
  PrefixLoadReport report;
  ASSERT_EQ(prefixes_load(dir.path(), kCty, report), 0);
  const FileNo files[] = {kPrefixFile, kPfxTransFile, kOffsetFile, -1};
  ASSERT_EQ(open_database((dir.path() + "/").c_str(), files), 0);
  std::string problem;
  ASSERT_EQ(prefix_exact_calls_read(dir.path(), problem), ExactCallsState::sound) << problem;
  const std::size_t plain = calls.size() - rules.exact_calls.size();
  long agree = 0;
  long agree_plain = 0;
  long shown = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string& call = calls[i];
    const Answer* want = rules_answer(rules, call);
    const StoredLookup got = stored_lookup(call);
    const bool same = want == nullptr ? got.status == CallStatus::unknown
                                      : got.status == CallStatus::found &&
                                            got.prefix == want->prefix && got.zone == want->zone;
    agree += same ? 1 : 0;
    agree_plain += same && i < plain ? 1 : 0;
    if (!same && shown++ < 20) {
      ADD_FAILURE() << call << ": " << (want ? want->prefix + " " + want->zone : "none")
                    << " by the country file, " << got.prefix << " " << got.zone << " stored";
    }
  }
  close_database();
  std::printf("agree: %ld of %zu plain calls of MASTER.SCP, %ld of %zu exact calls of cty.dat\n",
              agree_plain, plain, agree - agree_plain, calls.size() - plain);
  EXPECT_EQ(agree, static_cast<long>(calls.size()));
}

}  // namespace
}  // namespace logbook
