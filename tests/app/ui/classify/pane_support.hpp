// A Classification tab over an in-process app model and a bare editor whose
// draft the test sets, shown in a themed window.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/classify/classification_pane.hpp"
#include "ui/classify/classify_sheet.hpp"

namespace tavro::app::test {

using namespace Qt::StringLiterals;

inline DoctorCheck doctorRow(const QString& name, const QString& status, const QString& detail,
                             std::optional<QString> reason = {}) {
  return DoctorCheck{.name = name, .status = status, .detail = detail, .reason = std::move(reason)};
}

// Rows a Linux computer gives a vault without a `classify:` block.
inline DoctorPayload linuxReport() {
  DoctorPayload report;
  DoctorCheck apple = doctorRow(u"classify:apple"_s, u"warn"_s,
                                u"tavro-nativa not found (macOS only; set $TAVRO_NATIVA for a local build)"_s,
                                u"helper_missing"_s);
  apple.timeouts = DoctorTimeouts{20000, std::nullopt, 90000};
  DoctorCheck mlx = doctorRow(u"classify:mlx"_s, u"warn"_s,
                              u"tavro-nativa-mlx not found (set $TAVRO_NATIVA_MLX for a local build)"_s,
                              u"helper_missing"_s);
  mlx.model = u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s;
  DoctorCheck ocr = doctorRow(u"ocr:ollama"_s, u"warn"_s,
                              u"not enabled: ocr.ollama.enabled is false, which is also the default; set it to "
                              u"auto or true to send documents to a local vision model"_s);
  ocr.impact = u"this extraction tier is skipped"_s;
  report.checks = {doctorRow(u"classify:chain"_s, u"ok"_s, u"apple: rules (skipped, unavailable: apple)"_s),
                   doctorRow(u"classify:rules"_s, u"ok"_s, u"built in"_s), apple, mlx,
                   doctorRow(u"classify:ollama"_s, u"warn"_s, u"no model configured (classify.model)"_s,
                             u"model_not_configured"_s),
                   ocr};
  return report;
}

class PaneTest : public testing::Test {
 protected:
  PaneTest() {
    auto cli = std::make_unique<FakeModelCLI>();
    fake_ = cli.get();
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
  }
  ~PaneTest() override {
    ClassifySheet::setNextAnswer(std::nullopt);
    window_.reset();
    model_->cancel();
    model_.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The editor holding `text` as saved and as draft (no runner: no check runs).
  void hold(const QString& text, const QString& path = u"/home/ada/Vault/vault.yaml"_s) {
    editor_.setSaved(ConfigDocument(text, path));
    editor_.setDraft(ConfigDocument(text, path));
  }
  // The tab in a shown window `width` wide.
  ClassificationPane& build(std::optional<DoctorPayload> report, ClassificationPane::Recheck recheck = {},
                            int width = 760, bool dark = false) {
    window_ = page(dark, width, [&](QVBoxLayout* column) {
      pane_ = new ClassificationPane(*model_, editor_, std::move(report), std::move(recheck));
      column->addWidget(pane_);
    });
    settle();
    return *pane_;
  }
  // Lays the window out again for its content and lets pending events run.
  void settle() {
    QCoreApplication::processEvents();
    if (window_) window_->resize(window_->width(), window_->layout()->totalHeightForWidth(window_->width()));
    QCoreApplication::processEvents();
  }
  QString text() const { return editor_.draft()->text(); }

  // One successful model pull of `repo` through the app model, its doctor
  // refresh answered with `report`.
  void pull(const QString& repo, const DoctorPayload& report = {}) {
    model_->pullModel(std::nullopt, u"mlx"_s);
    ASSERT_TRUE(waitUntil([&] { return fake_->open(u"pullModel"_s) >= 0; }, 60s));
    ModelPullPayload payload;
    payload.engine = u"mlx"_s;
    payload.repo = repo;
    fake_->answer(fake_->open(u"pullModel"_s), FakeModelCLI::envelope(payload));
    ASSERT_TRUE(waitUntil([&] { return fake_->open(u"vaultDoctor"_s) >= 0; }, 60s));
    fake_->answer(fake_->open(u"vaultDoctor"_s), FakeModelCLI::envelope(report));
    ASSERT_TRUE(waitUntil([&] { return !model_->activity(); }, 60s));
  }

  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  FakeModelCLI* fake_;
  std::unique_ptr<AppModel> model_;
  ConfigEditorState editor_;
  std::unique_ptr<QWidget> window_;
  ClassificationPane* pane_ = nullptr;
};

}  // namespace tavro::app::test
