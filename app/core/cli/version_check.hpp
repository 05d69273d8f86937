// Judging the version tavro reports. The app and the program ship together,
// but $TAVRO_BIN or an old copy on PATH can pair it with another; a skew is
// shown as a warning and never blocks anything.
#pragma once

#include <compare>
#include <optional>

#include <QString>
#include <QStringView>

namespace tavro::app {

struct SemanticVersion {
  qint64 major = 0;
  qint64 minor = 0;
  qint64 patch = 0;

  // "1", "1.2" or "1.2.3", each part a non-negative decimal (leading zeros
  // allowed), after trimming and one leading lower-case "v"; anything from
  // the first "-" or "+" on is ignored. Nothing for every other text.
  static std::optional<SemanticVersion> parse(QStringView text);
  // "0.1.0".
  QString description() const;

  auto operator<=>(const SemanticVersion&) const = default;
};

struct VersionSkew {
  enum class Case { cliTooOld, cliTooNew, unknown, compatible };

  Case kind = Case::compatible;
  QString installed;       // every case but compatible: the text as reported
  QString minimum;         // cliTooOld
  qint64 expectedMajor = 0;  // cliTooNew

  static VersionSkew cliTooOld(QString installed, QString minimum);
  static VersionSkew cliTooNew(QString installed, qint64 expectedMajor);
  static VersionSkew unknown(QString installed);
  static VersionSkew compatible() { return {}; }

  bool isWarning() const { return kind != Case::compatible; }
  // Nothing for compatible.
  std::optional<QString> message() const;

  bool operator==(const VersionSkew&) const = default;
};

namespace VersionCheck {
inline constexpr SemanticVersion minimumCLI{0, 1, 0};
inline constexpr qint64 expectedMajor = 0;
VersionSkew evaluate(const QString& installed);
}  // namespace VersionCheck

// The first non-empty line of a `--version` output (any line break counts),
// with the white space at its ends removed; nothing when every line is empty.
std::optional<QString> firstVersionLine(QStringView output);

}  // namespace tavro::app
