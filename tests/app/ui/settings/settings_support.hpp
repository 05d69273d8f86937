// The Settings window over the in-process runner (test::ShellTest), with
// platform services that record what they would show or open, and the
// helpers its tests share.
#pragma once

#include <QAbstractButton>
#include <QTest>

#include "app/support/fake_platform_services.hpp"
#include "app/ui/shell/shell_fixture.hpp"
#include "ui/settings/settings_window_view.hpp"

namespace tavro::app::test {

using namespace Qt::StringLiterals;

class SettingsTest : public ShellTest {
 protected:
  // A chosen vault: the start asks for no shared one.
  SettingsTest() { EXPECT_TRUE(prefs_.setText(u"vaultPath"_s, u"/v"_s)); }
  ~SettingsTest() override { window_.reset(); }

  // The window, made once with `scheme` (the fixture's own by default), shown.
  SettingsWindow& open(SystemScheme* scheme = nullptr) {
    if (!window_) window_ = std::make_unique<SettingsWindow>(model(), prefs_, scheme ? *scheme : scheme_, services_);
    window_->show();
    QCoreApplication::processEvents();
    return *window_;
  }
  SettingsWindowView& view() { return *window_->view(); }
  // The pane on show, as its type.
  template <class Pane>
  Pane& shown(SettingsPane pane) {
    view().navRow(pane)->click();
    QCoreApplication::processEvents();
    auto* out = qobject_cast<Pane*>(view().surface());
    EXPECT_NE(out, nullptr);
    return *out;
  }
  // Answers the open doctor refresh with these checks, and the audit log
  // when given.
  void answerDoctor(const QList<DoctorCheck>& checks, const std::optional<QString>& auditLog = std::nullopt) {
    const qsizetype i = next("vaultDoctor");
    ASSERT_GE(i, 0);
    DoctorPayload payload;
    payload.checks = checks;
    payload.auditLog = auditLog;
    fake().answer(i, FakeModelCLI::envelope(payload));
    QCoreApplication::processEvents();
  }
  // Answers the model's start (the window's showing began it) with
  // `version`, the identity and the counts.
  void started(const QString& version) { answerStart(version, u"Home"_s); }
  QString pref(const QString& key) const { return prefs_.text(key).value_or(u"<absent>"_s); }

  FakePlatformServices services_;
  std::unique_ptr<SettingsWindow> window_;
};

}  // namespace tavro::app::test
