/*
 * Settles on dark or light once in the constructor, then follows the desktop's change signal. The
 * platform palette gives a first answer, which an environment override or the portal's reply can
 * replace. That first answer is also kept as the fallback for when the desktop later reports no
 * preference.
 */
#include "ui/design/system_scheme.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace tavro::app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// The read blocks the calling thread, so this bounds how long construction can wait for a reply.
constexpr int kPortalTimeoutMs = 250;

// The portal wraps the value in one or two variants depending on its version.
std::optional<uint> unwrapUint(QVariant v) {
  // The depth limit ends the loop even if the value is nested deeper; toUInt() then fails and the
  // result is empty.
  for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>(); ++depth) {
    v = v.value<QDBusVariant>().variant();
  }
  bool ok = false;
  const uint n = v.toUInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

std::optional<bool> SystemScheme::fromPortalValue(uint value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

std::optional<bool> SystemScheme::fromOverride(const QString& text) {
  if (text == QLatin1String("dark")) return true;
  if (text == QLatin1String("light")) return false;
  return std::nullopt;
}

SystemScheme::SystemScheme(QObject* parent) : QObject(parent) {
  const QPalette platform = QGuiApplication::palette();
  // Dark means the background is darker than its text; equal lightness counts as light.
  paletteDark_ = platform.color(QPalette::Window).lightness() < platform.color(QPalette::WindowText).lightness();
  dark_ = paletteDark_;

  // A forced scheme returns before the bus is touched, so no later desktop change can alter it.
  if (auto forced = fromOverride(qEnvironmentVariable("TAVRO_COLOR_SCHEME"))) {
    dark_ = *forced;
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << kGroup << kKey;
  const QDBusMessage reply = bus.call(read, QDBus::Block, kPortalTimeoutMs);
  // An error or time-out leaves the palette's answer in place, and the signal is still connected
  // below.
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    if (auto value = unwrapUint(reply.arguments().front())) {
      if (auto dark = fromPortalValue(*value)) dark_ = *dark;
    }
  }
  // The SLOT text must match the slot's declared argument types, since it is looked up by name at
  // run time.
  bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void SystemScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  // The signal is sent for other settings too.
  if (group != kGroup || key != kKey) return;
  const auto n = unwrapUint(value.variant());
  if (!n) return;
  set(fromPortalValue(*n).value_or(paletteDark_));
}

void SystemScheme::set(bool dark) {
  if (dark == dark_) return;
  // Stored before the signal, so a slot that calls isDark() sees the new value.
  dark_ = dark;
  Q_EMIT changed(dark);
}

}  // namespace tavro::app
