// An app model over the in-process runner, with its own preferences, for the
// shell's views; and a themed page that holds a view at the tray panel's width.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/support/shots.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/system_scheme.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app::test {

using namespace std::chrono_literals;

// Waits until nothing runs: no action, no start-up, no card being asked about.
inline bool waitUntilIdle(AppModel& model) {
  return waitUntil(
      [&] {
        for (const VaultFacts* facts : model.vaults().cards()) {
          if (facts->probing()) return false;
        }
        return model.startsRunning() == 0 && model.runsInFlight() == 0 && !model.isBusy();
      },
      120s);
}

class ShellTest : public testing::Test {
 protected:
  ShellTest() {
    auto cli = std::make_unique<FakeModelCLI>();
    fake_ = cli.get();
    fake_->found = ResolvedBinary{QStringLiteral("/opt/tavro/bin/tavro"), ResolvedBinary::Source::environment};
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
  }
  ~ShellTest() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    model_->cancelAll();
    model_.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  AppModel& model() { return *model_; }
  FakeModelCLI& fake() { return *fake_; }

  // The first open call of `method` (-1 when none came within `limit`: long
  // enough for a busy machine, as a call that comes ends the wait at once).
  qsizetype next(const QString& method, std::chrono::milliseconds limit = 60s) {
    waitUntil([&] { return fake_->open(method) >= 0; }, limit);
    return fake_->open(method);
  }
  // Answers a start-up: the version, then the dashboard's identity (named
  // `name`), counts and lint, and any other lint asked for meanwhile.
  void answerStart(const QString& version, const std::optional<QString>& name,
                   const LintPayload& lint = {}) {
    qsizetype i = next("version");
    ASSERT_GE(i, 0);
    fake_->answer(i, version);
    // The identity is asked unless a read since the last change stands; it
    // is asked before the counts.
    ASSERT_TRUE(waitUntil([&] { return fake_->open("vaultIdentity") >= 0 || fake_->open("find") >= 0; }));
    if ((i = fake_->open("vaultIdentity")) >= 0) {
      fake_->answer(i, VaultIdentity{QStringLiteral("/v/vault.yaml"), name});
    }
    for (int n = 0; n < 2; ++n) {
      i = next("find");
      ASSERT_GE(i, 0);
      fake_->answer(i, FakeModelCLI::counted(0));
    }
    ASSERT_GE(next("lint"), 0);
    // The Lint screen asks for a lint of its own when it is on show.
    ASSERT_TRUE(waitUntil([&] {
      for (qsizetype open; (open = fake_->open("lint")) >= 0;) fake_->answer(open, FakeModelCLI::envelope(lint));
      return model_->startsRunning() == 0 && !model_->refreshing();
    }));
  }
  // Proposes /in and answers with `count` proposals, the last `declined` of
  // them declined.
  void makeBatch(int count, int declined = 0) {
    model_->propose({QStringLiteral("/in")});
    IngestPayload payload;
    for (int n = 1; n <= count; ++n) {
      Proposal p;
      p.index = n;
      p.source = QStringLiteral("/in/scan-%1.pdf").arg(n);
      p.skip = n > count - declined;
      p.doctype = p.skip ? QStringLiteral("unclassified") : QStringLiteral("invoice");
      payload.proposals.append(p);
    }
    const qsizetype i = next("proposeIngest");
    ASSERT_GE(i, 0);
    fake_->answer(i, FakeModelCLI::envelope(payload));
    ASSERT_TRUE(waitUntil([&] { return model_->batch().has_value() && !model_->isBusy(); }));
  }
  static LintPayload lintWith(int warnings, int errors) {
    LintPayload payload;
    for (int n = 0; n < warnings + errors; ++n) {
      payload.findings.append(LintFinding{.rule = "naming",
                                          .severity = n < errors ? "error" : "warning",
                                          .path = QStringLiteral("a%1.pdf").arg(n),
                                          .message = "m"});
    }
    if (errors) payload.counts.insert("error", errors);
    if (warnings) payload.counts.insert("warning", warnings);
    return payload;
  }

  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  SystemScheme scheme_;
  FakeModelCLI* fake_;
  std::unique_ptr<AppModel> model_;
};

// A light page `width` wide holding `view` padded as the tray panel pads
// its body, for a picture of a panel view.
class PanelPage : public QWidget {
 public:
  PanelPage(QWidget* view, int width = 352, bool dark = false) {
    Theme::apply(this, dark ? TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard)
                            : TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 14, 14, 14);
    box->addWidget(view);
    setFixedWidth(width);
  }
  // Laid out at its width, as tall as its content.
  void fit() {
    show();
    QCoreApplication::processEvents();
    resize(width(), layout()->heightForWidth(width()) > 0 ? layout()->heightForWidth(width())
                                                          : sizeHint().height());
    QCoreApplication::processEvents();
  }
};

}  // namespace tavro::app::test
