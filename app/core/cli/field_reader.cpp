#include "core/cli/field_reader.hpp"

#include <cmath>

#include <QVariant>

#include "core/cli/cli_texts.hpp"
#include "core/cli/command.hpp"

namespace tavro::app {

namespace texts = cli_texts;

QString FieldReader::pathOf(QStringView key) const {
  return path_.isEmpty() ? key.toString() : concat({path_, u".", key});
}

void FieldReader::fail(const QString& path, Problem problem) {
  if (failed()) return;
  QStringView type;
  switch (problem) {
    case Problem::requiredMissing:
      *failure_ = concat({path, u": ", texts::kRequiredButMissing});
      return;
    case Problem::requiredNull:
      *failure_ = concat({path, u": ", texts::kRequiredButNull});
      return;
    case Problem::expectedText: type = texts::kTypeText; break;
    case Problem::expectedWholeNumber: type = texts::kTypeWholeNumber; break;
    case Problem::expectedNumber: type = texts::kTypeNumber; break;
    case Problem::expectedFlag: type = texts::kTypeFlag; break;
    case Problem::expectedList: type = texts::kTypeList; break;
    case Problem::expectedObject: type = texts::kTypeObject; break;
  }
  *failure_ = concat({path, u": ", texts::kExpected, type});
}

bool FieldReader::convert(const QJsonValue& v, const QString& path, QString& out) {
  if (!v.isString()) return fail(path, Problem::expectedText), false;
  out = v.toString();
  return true;
}

bool FieldReader::convert(const QJsonValue& v, const QString& path, qint64& out) {
  if (!v.isDouble()) return fail(path, Problem::expectedWholeNumber), false;
  // The parser keeps integer literals exact; anything else arrives as a double
  // and counts only when it has no fraction and fits.
  const QVariant exact = v.toVariant();
  if (exact.typeId() == QMetaType::LongLong) {
    out = exact.toLongLong();
    return true;
  }
  const double d = v.toDouble();
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(d) || d != std::trunc(d) || d < -kLimit || d >= kLimit) {
    return fail(path, Problem::expectedWholeNumber), false;
  }
  out = static_cast<qint64>(d);
  return true;
}

bool FieldReader::convert(const QJsonValue& v, const QString& path, double& out) {
  if (!v.isDouble()) return fail(path, Problem::expectedNumber), false;
  out = v.toDouble();
  return true;
}

bool FieldReader::convert(const QJsonValue& v, const QString& path, bool& out) {
  if (!v.isBool()) return fail(path, Problem::expectedFlag), false;
  out = v.toBool();
  return true;
}

}  // namespace tavro::app
