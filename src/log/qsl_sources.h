// Where a contact's confirmation came from, as CFM holds it, and how confirmations of
// different sources rank. CFM is one character: Y a paper card (or a QSL granted), L
// LoTW, E eQSL only; N none received, R requested, I to be ignored; blank, nothing known.
// DXCC credit takes a card and LoTW, not eQSL, so the sources rank Y over L over E: a
// confirmation replaces N, R, blank and a weaker source, and never I, so that a contact
// confirmed for DXCC stays so whatever arrives after.
//
// In ADIF each source has a field of its own, QSL_RCVD, LOTW_QSL_RCVD and
// EQSL_QSL_RCVD, whose Y (or V, credit granted) says the source confirmed.
//
// Invariants
//  (1) kQslSources lists the sources strongest first; each CFM letter and ADIF name
//      occurs once.
//  (2) qsl_strength is 0 for every CFM value that is no source, and rises with the
//      source's place in kQslSources.
// Constant tables and pure functions.
#ifndef LOGBOOK_LOG_QSL_SOURCES_H_
#define LOGBOOK_LOG_QSL_SOURCES_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace logbook {

enum class QslSource { card, lotw, eqsl };

struct QslSourceRow {
  QslSource source;
  char cfm;          // the CFM value of a contact confirmed by it
  const char* adif;  // the ADIF field whose Y says it confirmed
  const char* name;  // as messages and --source name it ("card", "lotw", "eqsl")
};

constexpr std::array<QslSourceRow, 3> kQslSources = {{
    {QslSource::card, 'Y', "QSL_RCVD", "card"},
    {QslSource::lotw, 'L', "LOTW_QSL_RCVD", "lotw"},
    {QslSource::eqsl, 'E', "EQSL_QSL_RCVD", "eqsl"},
}};

// The row of source.
[[nodiscard]] const QslSourceRow& qsl_source_row(QslSource source);
// The source a CFM value ("Y", "L", "E") says confirmed; nullopt for N, R, I, blank.
[[nodiscard]] std::optional<QslSource> qsl_source_of(std::string_view cfm);
// The source named ("card", "lotw", "eqsl", any case); nullopt for another name.
[[nodiscard]] std::optional<QslSource> qsl_source_named(std::string_view name);
// 3 for a card, 2 for LoTW, 1 for eQSL, 0 for any other CFM value.
[[nodiscard]] int qsl_strength(std::string_view cfm);
// True when a CFM value counts for DXCC credit: a card or LoTW.
[[nodiscard]] bool qsl_for_dxcc(std::string_view cfm);
// True when an ADIF value of QSL_RCVD, LOTW_QSL_RCVD or EQSL_QSL_RCVD says the source
// confirmed: Y or V, any case, blanks around it ignored.
[[nodiscard]] bool adif_says_confirmed(std::string_view value);
// True for a LOTW_QSL_RCVD or EQSL_QSL_RCVD (key upper-cased) whose value confirms
// nothing (N, R, ...): the log holds no absence of those confirmations, so such a field
// is left aside as one the log does not hold.
[[nodiscard]] bool qsl_value_left_aside(std::string_view key, std::string_view value);
// The ADIF field and value export writes for a stored CFM value: a source's field and Y
// for Y, L and E, QSL_RCVD and the value for any other.
[[nodiscard]] std::pair<const char*, std::string> qsl_adif(std::string_view cfm);
// True when a confirmation by source changes a contact whose CFM is stored: stored is
// not I and its source (if any) is weaker.
[[nodiscard]] bool confirmation_replaces(std::string_view stored, QslSource source);

}  // namespace logbook

#endif  // LOGBOOK_LOG_QSL_SOURCES_H_
