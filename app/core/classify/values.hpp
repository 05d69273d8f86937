// Values of the classification keys as people type them and as vault.yaml
// holds them. Numbers are read and written the same way in every locale (a
// German session still writes "0.70", never "0,70").
#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace tavro::app {

// The text without ASCII spaces and tabs at either end (line breaks and
// other white space stay).
QStringView trimSpacesAndTabs(QStringView text);

// The value of a text that is wholly a decimal number:
// [+-]?(digits[.digits] | .digits)([eE][+-]?digits)?, ASCII digits only, no
// surrounding space. None for anything else (the empty text, "inf", "nan",
// hexadecimal) and for a number too large to hold.
std::optional<double> readDecimal(QStringView text);

// The number with exactly `places` decimals and a point, as "%.*f" prints it
// in the C locale.
QString formatDecimal(double value, int places);
// A minimum confidence as classify.min_confidence holds it: two decimals.
inline QString formatConfidence(double value) { return formatDecimal(value, 2); }

}  // namespace tavro::app
