// A "QSO Logged" message as the ADIF text of one record, so that the log stores it by the
// rules of an ADIF import, as it stores the "Logged ADIF" text of the same QSO.
//
//   CALL, GRIDSQUARE       DX call, DX grid
//   QSO_DATE, TIME_ON      date-time on (HHMMSS, UTC); date-time off when on is absent
//   QSO_DATE_OFF, TIME_OFF date-time off, TIME_OFF to the minute (HHMM) as the log keeps it
//   FREQ, BAND             Tx frequency in MHz, and the band that holds it (none when no
//                          band does, or no frequency was sent)
//   MODE, SUBMODE          the sender's mode name by the ADIF standard's mode table: a
//                          current mode is the MODE (FT8, JT65, JT9, MSK144), a submode
//                          goes with its mode (FT4, FST4, Q65, JS8 under MFSK); a name
//                          the table lacks is the MODE as sent
//   RST_SENT, RST_RCVD     the reports as sent: dB as text ("-12", "+05")
//   TX_PWR                 the Tx power in watts: "5W" and "5 W" as 5, anything else as sent
//                          ("100", "0.5W" as 0.5), which import takes in whole watts
//   COMMENT, NAME          comments, name
//   OPERATOR, STATION_CALLSIGN, MY_GRIDSQUARE   operator call, my call, my grid
//   STX_STRING, SRX_STRING, PROP_MODE           exchanges sent and received, propagation
// Blanks around a value are dropped and an empty value is left out. A date-time is taken
// in UTC: one sent with an offset is moved by it, one sent as local time is taken as UTC
// (the senders send UTC), and one whose day or time is out of range is left out, so that
// import refuses a QSO without a usable start.
// Pure functions; no state.
#ifndef LOGBOOK_STATION_WSJTX_QSO_H_
#define LOGBOOK_STATION_WSJTX_QSO_H_

#include <string>
#include <string_view>
#include <utility>

#include "station/wsjtx_datagram.h"

namespace logbook {

// The ADIF MODE and SUBMODE of a sender's mode name ("FT4" is MFSK, FT4; "FT8" is FT8,
// ""); names compare without regard to case, and a name the table lacks is the MODE.
std::pair<std::string, std::string> wsjtx_adif_mode(std::string_view mode);

// The record, fields as listed above, ending "<EOR>\n"; no header.
std::string wsjtx_qso_adif(const WsjtxQso& qso);

}  // namespace logbook

#endif  // LOGBOOK_STATION_WSJTX_QSO_H_
