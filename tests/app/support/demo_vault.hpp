// A fixture for end-to-end app tests: a demo vault named "Demo", made by the
// tavro built in this tree, in a private home, with a runner set to it.
#pragma once

#include <QFile>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"

namespace tavro::app::test {

class DemoVaultTest : public testing::Test {
 protected:
  void SetUp() override {
    cli_ = realCli();
    auto init = cli_->run({"init", "--demo", "--name", "Demo", "--root", root()}, Timeout::mutation,
                          CommandKind::mutation, IncludeVault::no, Detached::yes);
    ASSERT_TRUE(waitForFinished(*init, 120s));
    ASSERT_TRUE(init->result().has_value());
    ASSERT_EQ(init->result()->exitCode, 0) << init->result()->standardErrorText().toStdString();
    cli_->setVault(vaultFile());
  }

  // A runner of the tree's tavro, with no vault.
  static std::unique_ptr<TavroCLI> realCli() {
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", TAVRO_BINARY);
    return std::make_unique<TavroCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt});
  }

  QString root() const { return home_.path() + "/vault"; }
  QString vaultFile() const { return root() + "/vault.yaml"; }

  static bool write(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
  }

  // The reply's result, once finished; a copy, as the reply given is often a
  // temporary.
  template <class R>
  static R finished(const Reply<R>& reply) {
    EXPECT_TRUE(waitForFinished(reply.run(), 120s));
    return reply.result();
  }

  PrivateHome home_;
  ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  std::unique_ptr<TavroCLI> cli_;
};

// The demo vault with an app model that runs the tree's tavro on it, its
// preferences in the private home.
class DemoModelTest : public DemoVaultTest {
 protected:
  void SetUp() override {
    DemoVaultTest::SetUp();
    ASSERT_TRUE(prefs_.setText("vaultPath", root()));
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", TAVRO_BINARY);
    model_ = std::make_unique<AppModel>(
        prefs_, std::make_unique<TavroModelCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt}));
    model_->cli().setVault(root());
  }
  AppModel& model() { return *model_; }
  // The model's action and runs ended (within two minutes).
  bool idle() { return waitUntil([&] { return !model_->isBusy() && model_->runsInFlight() == 0; }, 120s); }

 private:
  Preferences prefs_{home_.path() + "/app.conf"};
  std::unique_ptr<AppModel> model_;
};

}  // namespace tavro::app::test

#define ASSERT_OK(result) \
  ASSERT_TRUE((result).has_value()) << (result).error().description().toStdString()
