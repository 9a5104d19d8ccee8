// Fuzz target: the input bytes read as a datagram of WSJT-X and its kin.
//
// Whatever the bytes are, the decoder must stay within them and say what it found: a
// refusal or another type carries no QSO and no text, and names an offset inside the
// input; every string it hands out is no longer than the input, and a "Logged ADIF"
// text is bytes of the input. A "QSO Logged" becomes one ADIF record which, when no
// value holds a '<', reads back as that one record without problems, each field's value
// byte for byte as written (a power in watts may lose its unit; an empty QSO is no
// record); and the facts of either kind's contact can be asked for.
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/harness.h"
#include "log/adif_reader.h"
#include "station/udp_arrival.h"
#include "station/wsjtx_datagram.h"
#include "station/wsjtx_qso.h"

namespace logbook::fuzz {
namespace {

std::string_view trimmed(std::string_view s) {
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t") + 1 - from);
}

void check_qso(const WsjtxQso& q, std::string_view input) {
  const std::string adif = wsjtx_qso_adif(q);
  static_cast<void>(arrival_facts(adif));
  const std::pair<const char*, const std::string*> sent[] = {
      {"CALL", &q.dx_call},
      {"GRIDSQUARE", &q.dx_grid},
      {"RST_SENT", &q.report_sent},
      {"RST_RCVD", &q.report_received},
      {"TX_PWR", &q.tx_power},
      {"COMMENT", &q.comments},
      {"NAME", &q.name},
      {"OPERATOR", &q.operator_call},
      {"STATION_CALLSIGN", &q.my_call},
      {"MY_GRIDSQUARE", &q.my_grid},
      {"STX_STRING", &q.exchange_sent},
      {"SRX_STRING", &q.exchange_received},
      {"PROP_MODE", &q.propagation_mode},
  };
  for (const auto& [name, value] : sent) {
    if (value->size() > input.size()) fuzz_fail("a string longer than the datagram");
    if (value->find('<') != std::string::npos) return;
  }
  if (q.mode.find('<') != std::string::npos) return;
  const AdifFile file = adif_read(adif);
  if (!file.problems.empty()) fuzz_fail("the record reads back with: " + file.problems[0].text);
  // A QSO of which no field was sent, or only empty ones, is a record without fields.
  if (adif == "<EOR>\n") {
    if (!file.records.empty()) fuzz_fail("an empty QSO reads back as a record");
    return;
  }
  if (file.records.size() != 1 || !file.records[0].terminated) {
    fuzz_fail("the record does not read back as one record");
  }
  for (const auto& [name, value] : sent) {
    const AdifField* f = adif_find(file.records[0].fields, name);
    const std::string_view got = f == nullptr ? std::string_view() : f->value;
    const std::string_view want = trimmed(*value);
    // A power in watts may lose its unit: "5 W" reads back as 5.
    const bool unit_dropped = std::string_view(name) == "TX_PWR" && !got.empty() &&
                              (want.ends_with('W') || want.ends_with('w')) &&
                              trimmed(want.substr(0, want.size() - 1)) == got;
    if (got != want && !unit_dropped) fuzz_fail(std::string(name) + " reads back changed");
  }
}

}  // namespace
}  // namespace logbook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace logbook;
  using namespace logbook::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const WsjtxDatagram d = wsjtx_decode(input);
  if (static_cast<std::size_t>(d.status) >= kDatagramStatusCount) fuzz_fail("no such status");
  if (d.id.size() > size) fuzz_fail("an id longer than the datagram");
  switch (d.status) {
    case DatagramStatus::qso_logged:
      check_qso(d.qso, input);
      break;
    case DatagramStatus::logged_adif:
      if (input.find(d.adif) == std::string_view::npos) fuzz_fail("ADIF text not from the input");
      static_cast<void>(arrival_facts(d.adif));
      break;
    default:
      if (!d.adif.empty() || !d.qso.dx_call.empty() || d.qso.off.present) {
        fuzz_fail("a datagram set aside carries a QSO");
      }
      if (d.status != DatagramStatus::other_type && d.at > size) {
        fuzz_fail("a refusal beyond the input");
      }
  }
  return 0;
}
