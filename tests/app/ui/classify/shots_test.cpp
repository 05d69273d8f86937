// Screenshots of the classification controls and sheets, light and dark,
// written to $TAVRO_SHOTS for a person to look at (never compared).
#include <QEnterEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/fake_model_cli.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/classify/apply_defaults_sheet.hpp"
#include "ui/classify/confidence_track.hpp"
#include "ui/classify/engine_box.hpp"
#include "ui/classify/engine_strip.hpp"
#include "ui/classify/language_chips.hpp"
#include "ui/classify/readiness_sheets.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// Controls picks the mlx cell by its index 1, so the order of these entries matters. It is the one
// option that carries a text on why it cannot be used, and apple is the one marked true.
QList<EngineStrip::Option> engines() {
  return {{u"apple"_s, u"apple"_s, true, std::nullopt, u"Apple \u2014 Apple's on-device model, then rules."_s, {}},
          {u"mlx"_s, u"mlx"_s, false, u"tavro-nativa-mlx not found (set $TAVRO_NATIVA_MLX for a local build)"_s,
           u"MLX"_s, {}},
          {u"ollama"_s, u"ollama"_s, false, std::nullopt, u"Ollama"_s, {}},
          {u"rules"_s, u"rules"_s, false, std::nullopt, u"Rules only"_s, {}}};
}

// The builder runs once for each appearance and has to create new widgets every time, since each
// page owns what is added to it. It ignores the flag because the colours come from the page.
TEST(ClassifyShots, Controls) {
  test::shootBoth(u"classify-controls"_s, 620, [](QVBoxLayout* column, bool) {
    auto* strip = new EngineStrip(engines());
    column->addWidget(strip);
    // The pointer over the refused cell.
    QWidget* mlx = strip->cells()[1];
    // No real pointer is moved. sendEvent delivers the event before it returns, so the cell has
    // reacted by the time the picture is taken, and the event may live on the stack.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(mlx, &enter);

    auto* mlxBox = new EngineBox(u"MLX"_s, u"weights on disk, not a server \u2014 no endpoint"_s);
    auto* pinned = new EngineFieldGrid;
    // The one field built with false; the two Ollama fields below are built with true, so both
    // looks end up in the picture.
    pinned->addRow(u"Model"_s, new EngineValueField(u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s, false, {},
                                                    u"Fixed by tavro, which names it in its checks."_s));
    mlxBox->addWidget(pinned);
    column->addWidget(mlxBox);

    auto* ollamaBox = new EngineBox(u"Ollama"_s, u"the daemon's own two keys"_s);
    auto* fields = new EngineFieldGrid;
    fields->addRow(u"Model"_s, new EngineValueField(u"qwen2.5:3b"_s, true,
                                                    u"unset \u2014 tavro uses its pinned default"_s));
    // This field has no value, unlike the model above it, so the picture also shows how the text
    // for an unset key looks.
    fields->addRow(u"Endpoint"_s, new EngineValueField({}, true, u"unset \u2014 http://127.0.0.1:11434"_s));
    ollamaBox->addWidget(fields);
    ollamaBox->addWidget(new LoopbackNotice);
    column->addWidget(ollamaBox);

    column->addWidget(new LanguageChips({u"de"_s, u"en"_s, u"fr"_s}));
    column->addWidget(new ConfidenceTrack(0.55));
  });
}

// The sheets over a themed window, as the Classification tab opens them.
class SheetShots : public testing::Test {
 protected:
  // model_ is built from prefs_, which in turn needs dir_. The initialiser list is only right
  // while the members are declared in that order.
  SheetShots() : model_(prefs_, std::make_unique<test::FakeModelCLI>()) {}
  // The body runs before the members are destroyed, so deletions still pending from the sheets are
  // carried out while model_ exists. They are sent by hand because processEvents() leaves them in
  // the queue here.
  ~SheetShots() override {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Calls `make` once for each appearance with the window to open over, so it must give an equal
  // sheet both times and not move from what it captured. The file name gets the appearance added:
  // sheet-pull-result becomes sheet-pull-result-light and sheet-pull-result-dark.
  template <class Make>
  void shootBoth(const QString& name, Make make) {
    for (bool dark : {false, true}) {
      // Declared before the sheet, so at the end of each round the sheet is destroyed first and
      // its window after it.
      auto window = test::page(dark, 700, [](QVBoxLayout*) {});
      std::unique_ptr<ClassifySheet> sheet = make(window.get());
      sheet->present();
      test::shoot(sheet.get(), name + (dark ? u"-dark"_s : u"-light"_s));
    }
  }

  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  AppModel model_;
};

// The fullest form of this sheet: the row has detail, impact, fix and reason, and apple is the
// current engine, so the keep button names it. The Ollama model is passed along although the mlx
// command does not use it.
TEST_F(SheetShots, PreconditionMlx) {
  const DoctorCheck row{.name = u"classify:mlx"_s,
                        .status = u"warn"_s,
                        .detail = u"the weights of mlx-community/Qwen2.5-3B-Instruct-4bit are not downloaded"_s,
                        .impact = u"ingest refuses to run while classify.engine is mlx"_s,
                        .fix = u"tavro model pull --engine mlx"_s,
                        .reason = u"weights_missing"_s};
  shootBoth(u"sheet-precondition-mlx"_s, [&](QWidget* window) {
    return std::make_unique<EnginePreconditionSheet>(
        model_, PendingEngine{QUuid::createUuid(), ClassifyEngine::mlx, EngineStatus(ClassifyEngine::mlx, row)},
        ClassifyEngine::apple, u"qwen2.5:3b"_s, [] {}, [] {}, window);
  });
}

TEST_F(SheetShots, PreconditionOllama) {
  // Impact and fix are left out, so the problem block is pictured with little more than its
  // detail.
  const DoctorCheck row{.name = u"classify:ollama"_s,
                        .status = u"fail"_s,
                        .detail = u"no Ollama daemon answers at http://127.0.0.1:11434"_s,
                        .reason = u"daemon_unreachable"_s};
  shootBoth(u"sheet-precondition-ollama"_s, [&](QWidget* window) {
    // With neither a current engine nor a model, the picture shows the general keep button and the
    // pull command with its fallback model.
    return std::make_unique<EnginePreconditionSheet>(
        model_,
        PendingEngine{QUuid::createUuid(), ClassifyEngine::ollama, EngineStatus(ClassifyEngine::ollama, row)},
        std::nullopt, std::nullopt, [] {}, [] {}, window);
  });
}

// Fills in what the payload of the sheet tests leaves unset: a revision, a directory and
// downloaded files next to a reused one. The licence has a line break to show how the note handles
// several lines.
TEST_F(SheetShots, PullResult) {
  ModelPullPayload payload;
  payload.engine = u"mlx"_s;
  payload.repo = u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s;
  payload.revision = u"8b5c6d1e0f3a"_s;
  payload.dir = u"/home/ada/.cache/tavro/models/mlx-community--Qwen2.5-3B-Instruct-4bit"_s;
  payload.downloaded = {u"config.json"_s, u"model.safetensors"_s, u"tokenizer.json"_s};
  payload.reused = {u"README.md"_s};
  payload.license = u"Qwen RESEARCH LICENSE AGREEMENT\nThe model is made available under the Qwen Research "
                    u"Licence; see the model card for the terms."_s;
  // The payload is captured by reference and passed on without a move, so the dark sheet receives
  // the same data as the light one.
  shootBoth(u"sheet-pull-result"_s, [&](QWidget* window) {
    return std::make_unique<ModelPullResultSheet>(payload, [] {}, window);
  });
}

// Four kinds of row in one picture: a plain replacement, a key that was not set, a number, and a
// list long enough to wrap in its column.
TEST_F(SheetShots, ApplyDefaults) {
  const QList<ClassifyDraft::PendingDefault> pending = {
      {u"classify.engine"_s, u"apple"_s, u"ollama"_s, {}},
      {u"classify.model"_s, std::nullopt, u"qwen2.5:3b"_s, {}},
      {u"classify.min_confidence"_s, u"0.70"_s, u"0.55"_s, {}},
      {u"ocr.vision_languages"_s, u"de"_s,
       u"de, en, fr, it, es, pt, nl, sv, da, nb, fi, pl, cs, sk, hu, ro, bg, el, tr, uk"_s, {}},
  };
  shootBoth(u"sheet-apply-defaults"_s, [&](QWidget* window) {
    return std::make_unique<ApplyDefaultsSheet>(pending, [] {}, [] {}, window);
  });
}

}  // namespace
}  // namespace tavro::app
