// How the books' values are written out as text, the same for the report and the export:
// code page 437 text in UTF-8, numbers as the shortest decimal text that reads back as the
// stored number, the package's two-digit dates in ISO 8601, and the quoting of CSV and JSON.
// Nothing here follows the operator's locale.
#pragma once

#include <string>
#include <string_view>

#include "platform/host_text.h"

namespace velm::books {

// Every byte as the PC showed it (bytes 1 to 31 and 127 as their symbols, 0 as a space).
std::string Utf8FromCp437(std::string_view bytes);
// A text field as exported: decoded, trailing spaces dropped (a byte 0 among them, shown as one).
std::string FieldText(std::string_view stored);

// The shortest decimal text that reads back as exactly this number, in its own precision
// ("0.1" for the double 0.1 and for the single 0.1f); "NaN", "Infinity" and "-Infinity" for
// the values that are not numbers.
std::string NumberText(double value);
std::string NumberText(float value);

// Two-digit years: 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079.
inline constexpr char kCenturyRule[] = "two-digit years 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079";
// A transaction's Date (year, month and day in characters 1 to 6) as YYYY-MM-DD; empty when
// those characters are not a date of the calendar.
std::string IsoDateOfYymmdd(std::string_view stored);
// A date as typed with separators ("02/26/88") or without ("022688"), month first or day
// first; empty when it is not a date of the calendar.
std::string IsoDateOfTyped(std::string_view stored, bool month_first);

// Host text made visible, and JSON strings: one encoder for every command (platform/host_text),
// under the books' names too.
using velm::JsonString;
using velm::VisibleUtf8;

// A CSV field by RFC 4180: quoted (its quotes doubled) when it holds a comma, a quote or a
// line end.
std::string CsvField(std::string_view utf8);

}  // namespace velm::books
