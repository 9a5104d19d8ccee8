// The bands of the ADIF standard and their stored form in the BAND field of LOGBOOK
// (3 characters of numeric text).
//
// A stored form names the band's wavelength in whole units; its leading zeros name the
// unit: none for metres, one for centimetres, two for millimetres.
//   metres       "630" 630m ... "20" 20m ... "2" 2m; "1" 1.25m
//   centimetres  "070" 70cm, "033" 33cm, "023" 23cm, "013" 13cm, "09" 9cm, "06" 6cm,
//                "03" 3cm; "01" 1.25cm
//   millimetres  "006" 6mm, "004" 4mm, "003" 2.5mm, "002" 2mm, "001" 1mm; "000" submm
//   "219"        2190m, the one band whose metres need four digits: its first three.
// A band whose number has a fraction takes the nearest whole number, halves up (1.25 is
// 1, 2.5 is 3); no band of that whole number exists, and submm, below a millimetre,
// rounds to 0 of them. Forms are all digits, so every one is numeric text.
//
// Invariants
//  (1) The table holds the 33 bands in order of frequency; each has exactly one stored
//      form and each stored form names exactly one band.
//  (2) A stored form is 1 to 3 digits. Sorted as text, every form with a leading zero
//      (the bands below a metre) comes before every metre band, and millimetre bands
//      before centimetre bands. Read as a number a form is no wavelength: order bands
//      by band_rank, not by their text.
//  (3) Band limits are the standard's, both ends inside the band; 5m starts at
//      54.000001 MHz so that 54 MHz stays in 6m.
// Pure functions over a fixed table; no state.
#ifndef LOGBOOK_LOG_BANDS_H_
#define LOGBOOK_LOG_BANDS_H_

#include <array>
#include <string_view>

#include "log/contact_rules.h"

namespace logbook {

struct Band {
  const char* adif;    // the name as the ADIF standard writes it: "20m", "70cm", "submm"
  const char* stored;  // the text of the BAND field
  double lower_mhz;
  double upper_mhz;
};

inline constexpr std::array<Band, 33> kBands = {{
    {"2190m", "219", 0.1357, 0.1378},
    {"630m", "630", 0.472, 0.479},
    {"560m", "560", 0.501, 0.504},
    {"160m", "160", 1.8, 2.0},
    {"80m", "80", 3.5, 4.0},
    {"60m", "60", 5.06, 5.45},
    {"40m", "40", 7.0, 7.3},
    {"30m", "30", 10.1, 10.15},
    {"20m", "20", 14.0, 14.35},
    {"17m", "17", 18.068, 18.168},
    {"15m", "15", 21.0, 21.45},
    {"12m", "12", 24.890, 24.99},
    {"10m", "10", 28.0, 29.7},
    {"8m", "8", 40.0, 45.0},
    {"6m", "6", 50.0, 54.0},
    {"5m", "5", 54.000001, 69.9},
    {"4m", "4", 70.0, 71.0},
    {"2m", "2", 144.0, 148.0},
    {"1.25m", "1", 222.0, 225.0},
    {"70cm", "070", 420.0, 450.0},
    {"33cm", "033", 902.0, 928.0},
    {"23cm", "023", 1240.0, 1300.0},
    {"13cm", "013", 2300.0, 2450.0},
    {"9cm", "09", 3300.0, 3500.0},
    {"6cm", "06", 5650.0, 5925.0},
    {"3cm", "03", 10000.0, 10500.0},
    {"1.25cm", "01", 24000.0, 24250.0},
    {"6mm", "006", 47000.0, 47200.0},
    {"4mm", "004", 75500.0, 81000.0},
    {"2.5mm", "003", 119980.0, 123000.0},
    {"2mm", "002", 134000.0, 149000.0},
    {"1mm", "001", 241000.0, 250000.0},
    {"submm", "000", 300000.0, 7500000.0},
}};

// A band as a user or an ADIF file gives it: its ADIF name in any case ("20m", "20M",
// "70CM", "SubMM"), its metres alone ("20", "1.25", "2190"), or its stored form
// ("070"); blanks around it are ignored. Gives the stored form, or refuses the value
// naming it ("band 21m is none of the 33 bands of the ADIF standard").
Checked band_text(std::string_view band);
// The ADIF name of a stored form, for export; nullptr for a text that is no stored
// form. Trailing blanks of a field are ignored.
const char* band_adif(std::string_view stored);
// The stored form of the band holding a frequency (lower <= mhz <= upper), or a refusal
// naming the frequency when no band holds it.
Checked band_of_frequency(double mhz);
// The place of a stored form's band in order of frequency (0 for 2190m up to 32 for
// submm); -1 for a text that is no stored form.
int band_rank(std::string_view stored);

}  // namespace logbook

#endif  // LOGBOOK_LOG_BANDS_H_
