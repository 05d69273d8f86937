// The Settings window over the tavro built in this tree and a demo vault:
// the Privacy & audit pane names the audit log the vault's file configures.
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

class SettingsE2E : public DemoVaultTest {
 protected:
  ~SettingsE2E() override {
    window_.reset();
    if (model_) {
      waitUntil([&] { return model_->runsInFlight() == 0; }, 60s);
      model_->cancelAll();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  SystemScheme scheme_;
  FakePlatformServices services_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<SettingsWindow> window_;
};

TEST_F(SettingsE2E, TheAuditLineNamesTheDemoVaultsLog) {
  ASSERT_TRUE(prefs_.setText(u"vaultPath"_s, root()));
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
  EXPECT_EQ(privacy->auditFact()->monoView()->text(), vaultRoot->detail + u"/vault.log"_s);
  privacy->revealButton()->click();
  EXPECT_EQ(services_.revealed, QStringList({vaultRoot->detail + u"/vault.log"_s}));
}

}  // namespace
}  // namespace tavro::app::test
