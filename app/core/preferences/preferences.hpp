// The app's own preferences: an INI file behind one QObject that says which
// key changed, so every window that reads a key can follow it at once.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <expected>
#include <optional>

#include "core/preferences/look.hpp"

namespace tavro::app {

class Preferences : public QObject {
  Q_OBJECT

 public:
  // ${XDG_CONFIG_HOME:-~/.config}/tavro/app.conf; a relative XDG_CONFIG_HOME
  // is ignored, as the XDG rules ask.
  static QString defaultPath();

  // Reads and writes the INI file at `path` (created on the first write).
  explicit Preferences(const QString& path = defaultPath(), QObject* parent = nullptr);

  const QString& path() const { return path_; }

  // The stored text of `key`, or nothing when it is absent.
  std::optional<QString> text(const QString& key) const;
  // The stored text of `key`, or nothing when it is absent or the file holds
  // another kind of value there (a list, bytes, a typed variant).
  std::optional<QString> textOnly(const QString& key) const;
  // Stores `value` as text and writes the file now; emits changed(key) when
  // the stored value differs from before (a value of another kind always
  // does). Fails with a message when the file cannot be written.
  std::expected<void, QString> setText(const QString& key, const QString& value);
  // Removes `key`; emits changed(key) when it was present.
  std::expected<void, QString> remove(const QString& key);

  // The look preferences; an absent or unknown text reads as the default.
  TavroAppearance appearance() const;
  TavroAccent accent() const;
  TavroDensity density() const;
  std::expected<void, QString> setAppearance(TavroAppearance v) { return setText(kAppearanceKey, rawValue(v)); }
  std::expected<void, QString> setAccent(TavroAccent v) { return setText(kAccentKey, rawValue(v)); }
  std::expected<void, QString> setDensity(TavroDensity v) { return setText(kDensityKey, rawValue(v)); }

 Q_SIGNALS:
  void changed(const QString& key);

 private:
  std::expected<void, QString> flush();

  QString path_;
  mutable QSettings settings_;
};

}  // namespace tavro::app
