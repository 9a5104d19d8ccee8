#include "log/contact_view.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <logbook/logbook.h>

#include "log/bands.h"
#include "log/contact_rules.h"

namespace logbook {
namespace {

constexpr FileNo kLogbook = 0;

// The columns in the order every form writes them: heading and member.
struct Column {
  const char* heading;
  const char* json_name;
  std::string ContactView::*member;
};

constexpr std::array<Column, 13> kColumns = {{
    {"Date", "date", &ContactView::date},
    {"Time", "time", &ContactView::time},
    {"Call", "call", &ContactView::call},
    {"Band", "band", &ContactView::band},
    {"Mode", "mode", &ContactView::mode},
    {"Sent", "sent", &ContactView::sent},
    {"Rcvd", "received", &ContactView::received},
    {"Power", "power", &ContactView::power},
    {"End", "end", &ContactView::end},
    {"PF1", "prefix", &ContactView::prefix},
    {"Zone", "zone", &ContactView::zone},
    {"QSL", "qsl", &ContactView::qsl},
    {"Comment", "comment", &ContactView::comment},
}};

std::string csv_value(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string json_value(const std::string& value) {
  std::string text = "\"";
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (u < 32) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

}  // namespace

std::string contact_field(const char* record, const char* element) {
  char text[kKeyBufferSize];
  if (field_get(kLogbook, record, element_named(element), text, sizeof text) != 0) return "";
  return text;
}

ContactView contact_view(const char* record) {
  ContactView v;
  const std::string dt = contact_field(record, "DT");
  const int year = dt_year(dt);
  v.date = year == 0 ? dt : std::to_string(year) + "-" + dt.substr(2, 2) + "-" + dt.substr(4, 2);
  v.time = contact_field(record, "TIME");
  v.call = contact_field(record, "CALLSIGN");
  v.end = contact_field(record, "TIME1");
  v.sent = contact_field(record, "HRST");
  v.received = contact_field(record, "MRST");
  v.band = contact_field(record, "BAND");
  if (const char* adif = band_adif(v.band); adif != nullptr) v.band = adif;
  v.mode = contact_field(record, "MODE");
  v.power = contact_field(record, "POWER");
  v.comment = contact_field(record, "COMMENT");
  v.prefix = contact_field(record, "PF1");
  v.zone = contact_field(record, "ZON3");
  v.qsl = contact_field(record, "CFM");
  return v;
}

std::string contacts_table(const std::vector<ContactView>& contacts) {
  if (contacts.empty()) return "";
  std::array<std::size_t, kColumns.size()> width{};
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    width[c] = std::string(kColumns[c].heading).size();
    for (const ContactView& v : contacts)
      width[c] = std::max(width[c], (v.*kColumns[c].member).size());
  }
  const auto line = [&](auto value_of) {
    std::string text;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      const std::string value = value_of(c);
      text += value;
      if (c + 1 < kColumns.size()) text += std::string(width[c] - value.size() + 1, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
  };
  std::string table = line([](std::size_t c) { return std::string(kColumns[c].heading); });
  for (const ContactView& v : contacts) {
    table += line([&](std::size_t c) { return v.*kColumns[c].member; });
  }
  return table;
}

std::string contacts_csv(const std::vector<ContactView>& contacts) {
  std::string text;
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    text += std::string(c == 0 ? "" : ",") + kColumns[c].json_name;
  }
  text += "\n";
  for (const ContactView& v : contacts) {
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      text += (c == 0 ? "" : ",") + csv_value(v.*kColumns[c].member);
    }
    text += "\n";
  }
  return text;
}

std::string contacts_json(const std::vector<ContactView>& contacts) {
  std::string text = "[";
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    text += i == 0 ? "\n  {" : ",\n  {";
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      text += std::string(c == 0 ? "" : ", ") + "\"" + kColumns[c].json_name +
              "\": " + json_value(contacts[i].*kColumns[c].member);
    }
    text += "}";
  }
  return text + (contacts.empty() ? "]\n" : "\n]\n");
}

}  // namespace logbook
