/*
 * Holds the conversions of single JSON values and the wording of failures for the templates in the
 * header. Lists, maps and nested records end in these convert overloads, which either fill the
 * output or record a failure and return false.
 */
#include "core/cli/field_reader.hpp"

#include "core/cli/cli_texts.hpp"
#include "core/cli/command.hpp"

namespace tavro::app {

namespace texts = cli_texts;

// Builds the text from the outermost step inwards: "results", then index 0, then "year" give
// "results[0].year".
QString FieldReader::Path::text() const {
  QString out = parent ? parent->text() : QString();
  if (index >= 0) return concat({out, u"[", QString::number(index), u"]"});
  return out.isEmpty() ? key.toString() : concat({out, u".", key});
}

// Nested readers write to the same failure text, so this early return is what keeps the first
// failure. A non-empty text is also what marks the reader as failed.
void FieldReader::fail(const Path& path, Problem problem) {
  if (failed()) return;
  QStringView type;
  switch (problem) {
    case Problem::requiredMissing:
      *failure_ = concat({path.text(), u": ", texts::kRequiredButMissing});
      return;
    case Problem::requiredNull:
      *failure_ = concat({path.text(), u": ", texts::kRequiredButNull});
      return;
    case Problem::expectedText: type = texts::kTypeText; break;
    case Problem::expectedWholeNumber: type = texts::kTypeWholeNumber; break;
    case Problem::expectedNumber: type = texts::kTypeNumber; break;
    case Problem::expectedFlag: type = texts::kTypeFlag; break;
    case Problem::expectedList: type = texts::kTypeList; break;
    case Problem::expectedObject: type = texts::kTypeObject; break;
  }
  *failure_ = concat({path.text(), u": ", texts::kExpected, type});
}

bool FieldReader::convert(const QJsonValue& v, const Path& path, QString& out) {
  if (!v.isString()) return fail(path, Problem::expectedText), false;
  out = shared(v.toString());
  return true;
}

bool FieldReader::convert(const QJsonValue& v, const Path& path, qint64& out) {
  // toInteger() is exact for integer literals and for doubles without a
  // fraction that fit 64 bits, and 0 for anything else; the double tells
  // that 0 apart from a real one.
  const qint64 whole = v.toInteger();
  // For 2.5 the whole number is 0, which differs from 2.5, so it fails; a real 0 equals its double
  // and passes. A number in quotes is no double and fails too.
  if (!v.isDouble() || double(whole) != v.toDouble()) {
    return fail(path, Problem::expectedWholeNumber), false;
  }
  out = whole;
  return true;
}

bool FieldReader::convert(const QJsonValue& v, const Path& path, double& out) {
  if (!v.isDouble()) return fail(path, Problem::expectedNumber), false;
  out = v.toDouble();
  return true;
}

bool FieldReader::convert(const QJsonValue& v, const Path& path, bool& out) {
  if (!v.isBool()) return fail(path, Problem::expectedFlag), false;
  out = v.toBool();
  return true;
}

}  // namespace tavro::app
