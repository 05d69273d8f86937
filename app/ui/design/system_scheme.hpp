// Whether the desktop asks for dark: TAVRO_COLOR_SCHEME=light|dark, else the
// XDG portal's org.freedesktop.appearance color-scheme (and its change
// signal), else the lightness of the platform palette as it was before the
// app set its own. It is never read back from our own styled windows, which
// would only echo the last choice.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QDBusVariant;

namespace tavro::app {

class SystemScheme : public QObject {
  Q_OBJECT

 public:
  // Reads the scheme now. Call it before the app palette is set: the platform
  // palette's lightness is taken here. The portal is asked with a short
  // time-out, so a missing portal never holds up start-up.
  explicit SystemScheme(QObject* parent = nullptr);

  bool isDark() const { return dark_; }

  // The portal's color-scheme value: 1 prefers dark, 2 prefers light, 0 (or
  // anything else) has no preference.
  static std::optional<bool> fromPortalValue(uint value);
  // The override TAVRO_COLOR_SCHEME: "light" or "dark", anything else none.
  static std::optional<bool> fromOverride(const QString& text);

 Q_SIGNALS:
  void changed(bool dark);

 private Q_SLOTS:
  void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void set(bool dark);

  bool dark_ = false;
  bool paletteDark_ = false;
};

}  // namespace tavro::app
