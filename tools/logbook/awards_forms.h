// The forms `logbook awards` writes its tables in: a table for people (drawn in blocks
// of columns that fit a width), CSV and JSON for programs. Each form holds the same
// figures: per award (DXCC, WAZ) the entries worked and confirmed in each scope, and
// each entry's marks; and for --needed the entities still needed.
//
// CSV, one row per count and per entry in a scope where it is worked:
//   award,id,name,scope,worked,confirmed[,card,lotw,eqsl]
// A row of counts has an empty id; the entry rows carry 1 or 0.
// Pure functions of their arguments.
#ifndef LOGBOOK_TOOLS_LOGBOOK_AWARDS_FORMS_H_
#define LOGBOOK_TOOLS_LOGBOOK_AWARDS_FORMS_H_

#include <cstdint>
#include <map>
#include <string>

#include "log/awards.h"

namespace logbook {

struct AwardsShown {
  const AwardCounts& counts;
  const std::map<std::string, std::string>& names;  // of the prefix tables' entities
  std::uint8_t counted = 0;                         // the sources that confirm
  bool by_source = false;                           // a column per source
  bool replaced = false;  // set by awards_json when a value's bytes were not UTF-8
};

// The tables for people; width is the columns of the terminal, 0 for no limit.
[[nodiscard]] std::string awards_table(const AwardsShown& shown, int width);
[[nodiscard]] std::string awards_csv(const AwardsShown& shown);
[[nodiscard]] std::string awards_json(AwardsShown& shown);
// The lines on the contacts counted apart (without PF1, without a zone, ...) and the
// entities without a name, each line begun with start; "" when there are none.
[[nodiscard]] std::string awards_notes(const AwardsShown& shown, const std::string& start);

// What is needed in a scope named where ("20m", "20m CW").
struct NeededShown {
  const AwardNeeded& needed;
  const std::map<std::string, std::string>& names;
  std::string where;
  bool eqsl = false;
};
[[nodiscard]] std::string needed_table(const NeededShown& shown);
// CSV: id,name,needed (needed: "not worked" or "not confirmed").
[[nodiscard]] std::string needed_csv(const NeededShown& shown);
[[nodiscard]] std::string needed_json(const NeededShown& shown, bool& replaced);

}  // namespace logbook

#endif  // LOGBOOK_TOOLS_LOGBOOK_AWARDS_FORMS_H_
