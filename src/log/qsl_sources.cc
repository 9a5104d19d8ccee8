/*
 * Translates between CFM letters, ADIF fields and source names through the one table kQslSources.
 * Ranking, DXCC credit and export all start from qsl_source_of, so a value that is no source's
 * letter takes each one's fallback.
 */
#include "log/qsl_sources.h"

#include "log/text.h"

namespace logbook {

const QslSourceRow& qsl_source_row(QslSource source) {
  // The enumerator is the index, so the rows must keep the order of QslSource.
  return kQslSources[static_cast<std::size_t>(source)];
}

std::optional<QslSource> qsl_source_of(std::string_view cfm) {
  for (const QslSourceRow& row : kQslSources) {
    if (cfm.size() == 1 && cfm[0] == row.cfm) return row.source;
  }
  return std::nullopt;
}

std::optional<QslSource> qsl_source_named(std::string_view name) {
  for (const QslSourceRow& row : kQslSources) {
    if (same_ignoring_case(name, row.name)) return row.source;
  }
  return std::nullopt;
}

int qsl_strength(std::string_view cfm) {
  const std::optional<QslSource> source = qsl_source_of(cfm);
  if (!source) return 0;
  // Card gives 3 - 0 = 3 and eqsl 3 - 2 = 1, so no source shares the 0 of an unconfirmed value.
  return static_cast<int>(kQslSources.size()) - static_cast<int>(*source);
}

bool qsl_for_dxcc(std::string_view cfm) {
  const std::optional<QslSource> source = qsl_source_of(cfm);
  return source == QslSource::card || source == QslSource::lotw;
}

bool adif_says_confirmed(std::string_view value) {
  const std::string_view v = trim(value, " \t\r\n");
  return v == "Y" || v == "y" || v == "V" || v == "v";
}

bool qsl_value_left_aside(std::string_view key, std::string_view value) {
  return key != qsl_source_row(QslSource::card).adif && !adif_says_confirmed(value) &&
         (key == qsl_source_row(QslSource::lotw).adif ||
          key == qsl_source_row(QslSource::eqsl).adif);
}

std::pair<const char*, std::string> qsl_adif(std::string_view cfm) {
  const std::optional<QslSource> source = qsl_source_of(cfm);
  if (source) return {qsl_source_row(*source).adif, "Y"};
  return {qsl_source_row(QslSource::card).adif, std::string(cfm)};
}

bool confirmation_replaces(std::string_view stored, QslSource source) {
  if (stored == "I") return false;
  // An equal source changes nothing: stored L against lotw is 2 < 2. The length 1 is needed
  // because cfm is a lone char without a terminator.
  return qsl_strength(stored) < qsl_strength(std::string_view(&qsl_source_row(source).cfm, 1));
}

}  // namespace logbook
