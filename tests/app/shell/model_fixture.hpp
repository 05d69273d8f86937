// An app model over the in-process runner, with its own preferences file.
#pragma once

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_model_cli.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"

namespace tavro::app::test {

class ModelTest : public testing::Test {
 protected:
  ModelTest() {
    auto cli = std::make_unique<FakeModelCLI>();
    fake_ = cli.get();
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
  }

  ~ModelTest() override {
    model_.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  FakeModelCLI& fake() { return *fake_; }
  AppModel& model() { return *model_; }

  // Until the first open call of `method` exists; its index (-1 on time-out,
  // a minute: a busy machine may take seconds to get there).
  qsizetype next(const QString& method) {
    waitUntil([&] { return fake_->open(method) >= 0; }, 60s);
    return fake_->open(method);
  }
  // Answers the open identity call with `name` for a vault.yaml holding `yaml`.
  void answerIdentity(const std::optional<QString>& name, const QByteArray& yaml = "name: x\n") {
    const QString file = dir_.filePath(QStringLiteral("vault-%1.yaml").arg(++files_));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(yaml);
    f.close();
    const qsizetype i = next("vaultIdentity");
    ASSERT_GE(i, 0);
    fake_->answer(i, VaultIdentity{file, name});
  }
  // Answers the open reads of one dashboard refresh: identity, both counts, lint.
  void answerDashboard(const std::optional<QString>& name, qint64 toAction, qint64 active) {
    answerIdentity(name);
    qsizetype i = next("find");
    ASSERT_GE(i, 0);
    fake_->answer(i, FakeModelCLI::counted(toAction));
    i = next("find");
    ASSERT_GE(i, 0);
    fake_->answer(i, FakeModelCLI::counted(active));
    i = next("lint");
    ASSERT_GE(i, 0);
    fake_->answer(i, FakeModelCLI::envelope(LintPayload{}));
  }
  // Runs the event loop for `turns` rounds of posted events.
  static void turns(int n = 1) {
    for (int i = 0; i < n; ++i) QCoreApplication::processEvents();
  }

  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  FakeModelCLI* fake_;
  std::unique_ptr<AppModel> model_;
  int files_ = 0;
};

}  // namespace tavro::app::test
