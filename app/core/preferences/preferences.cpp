/*
 * Wraps a settings file so that each effective change is synced to disk at once and then
 * announced. Setting and removing follow the same path: return early if nothing would change,
 * alter the settings, flush, emit the key, and hand back the flush result.
 */
#include "core/preferences/preferences.hpp"

#include <QDir>

namespace tavro::app {

QString Preferences::defaultPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/tavro/app.conf");
}

Preferences::Preferences(const QString& path, QObject* parent)
    : QObject(parent), path_(path), settings_(path, QSettings::IniFormat) {}

std::optional<QString> Preferences::text(const QString& key) const {
  const QVariant v = settings_.value(key);
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

std::optional<QString> Preferences::textOnly(const QString& key) const {
  const QVariant v = settings_.value(key);
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString();
}

// Comparing through textOnly means a stored list never equals the new text, so it is replaced. The
// signal goes out even when the flush fails, because settings_ already holds the new value.
std::expected<void, QString> Preferences::setText(const QString& key, const QString& value) {
  if (textOnly(key) == value) return {};
  settings_.setValue(key, value);
  auto written = flush();
  Q_EMIT changed(key);
  return written;
}

std::expected<void, QString> Preferences::remove(const QString& key) {
  if (!settings_.contains(key)) return {};
  settings_.remove(key);
  auto written = flush();
  Q_EMIT changed(key);
  return written;
}

std::expected<void, QString> Preferences::flush() {
  settings_.sync();
  if (settings_.status() != QSettings::NoError) {
    return std::unexpected(QStringLiteral("could not write the preferences file %1").arg(path_));
  }
  return {};
}

// An absent key becomes the empty text, which matches no case and so yields the default.
TavroAppearance Preferences::appearance() const { return appearanceFromRaw(text(kAppearanceKey).value_or(QString())); }

TavroAccent Preferences::accent() const { return accentFromRaw(text(kAccentKey).value_or(QString())); }

TavroDensity Preferences::density() const { return densityFromRaw(text(kDensityKey).value_or(QString())); }

}  // namespace tavro::app
