// The Settings window over the tavro built in this tree and a demo vault:
// the Privacy & audit pane names the audit log tavro writes for the vault.
#include <QFile>
#include <QFileInfo>

#include "app/support/demo_vault.hpp"
#include "app/support/fake_platform_services.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_cli.hpp"
#include "ui/design/button.hpp"
#include "ui/design/system_scheme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/settings/privacy_pane.hpp"
#include "ui/settings/settings_window_view.hpp"

namespace tavro::app::test {
namespace {

using namespace Qt::StringLiterals;

// Drives the window with a tavro that runs for real and a vault on disk, so the test follows one
// value from vault.yaml through tavro's doctor report to the pane's text and its button. The model
// is built on the preferences and the window on the model, and teardown goes the other way.
class SettingsE2E : public DemoVaultTest {
 protected:
  // The window goes before the model it uses. Runs still in flight get up to 60 s to end by
  // themselves before the rest are cancelled.
  ~SettingsE2E() override {
    window_.reset();
    if (model_) {
      waitUntil([&] { return model_->runsInFlight() == 0; }, 60s);
      model_->cancelAll();
    }
    QCoreApplication::processEvents();
    // processEvents() does not deliver deleteLater() deletions, so they are sent here, while the
    // members below still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Declared before prefs_, whose file lies in it: members are destroyed in reverse order, so the
  // folder outlasts the preferences.
  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  SystemScheme scheme_;
  FakePlatformServices services_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<SettingsWindow> window_;
};

TEST_F(SettingsE2E, TheAuditLineNamesTheDemoVaultsLog) {
  ASSERT_TRUE(prefs_.setText(u"vaultPath"_s, root()));
  // Starts empty, so the resolver sees TAVRO_BIN and nothing of the PATH of whoever runs the test.
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", TAVRO_BINARY);
  model_ = std::make_unique<AppModel>(
      prefs_, std::make_unique<TavroModelCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt}));
  window_ = std::make_unique<SettingsWindow>(*model_, prefs_, scheme_, services_);
  window_->show();
  ASSERT_TRUE(waitUntil([&] {
    return model_->startsRunning() == 0 && !model_->doctorRunning() && model_->vaultConfigPath() &&
           model_->configEditor().draft();
  }, 120s));
  const std::optional<DoctorCheck> vaultRoot = model_->doctorCheck(u"vault-root"_s);
  ASSERT_TRUE(vaultRoot);
  ASSERT_EQ(vaultRoot->status, "ok");
  EXPECT_EQ(QFileInfo(vaultRoot->detail).canonicalFilePath(), QFileInfo(root()).canonicalFilePath());

  window_->view()->navRow(SettingsPane::privacy)->click();
  QCoreApplication::processEvents();
  auto* privacy = qobject_cast<PrivacyPane*>(window_->view()->surface());
  ASSERT_NE(privacy, nullptr);

  // The log is where tavro writes it, however vault.yaml names it; one not
  // written yet is shown by the nearest folder that is there.
  const QString real = vaultRoot->detail;
  ASSERT_TRUE(QFile::link(real, home_.path() + "/linked"));
  const QByteArray made = [&] {
    QFile f(vaultFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // Without this exact line the replace() in the loop would change nothing and each case would
  // test the file as made.
  ASSERT_TRUE(made.contains("  audit_log: vault.log\n"));
  const struct {
    const char* what;
    QByteArray line;
    QString shown;
    QString revealed;
  } cases[] = {
      {"as made", "  audit_log: vault.log\n", real + u"/vault.log"_s, real},
      {"tavro's own default", "", real + u"/vault.log"_s, real},
      {"absolute, through a link to the root", "  audit_log: " + QFile::encodeName(home_.path()) + "/linked/a.log\n",
       real + u"/a.log"_s, real},
      {"in folders not made yet", "  audit_log: logs/2026/vault.log\n", real + u"/logs/2026/vault.log"_s, real},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built from the original bytes each time, so no case inherits the last one's line; the empty
    // line drops the key.
    ASSERT_TRUE(write(vaultFile(), QByteArray(made).replace("  audit_log: vault.log\n", c.line)));
    model_->refreshDoctor();
    ASSERT_TRUE(waitUntil([&] { return !model_->doctorRunning(); }, 120s));
    QCoreApplication::processEvents();
    EXPECT_EQ(privacy->auditFact()->monoView()->text(), c.shown);
    ASSERT_TRUE(privacy->revealButton()->isEnabled());
    services_.revealed.clear();
    privacy->revealButton()->click();
    // The disk decides which is expected: for logs/2026/vault.log with neither folder made, the
    // root itself is revealed.
    EXPECT_EQ(services_.revealed, QStringList({QFileInfo::exists(c.shown) ? c.shown : c.revealed}));
  }
}

}  // namespace
}  // namespace tavro::app::test
