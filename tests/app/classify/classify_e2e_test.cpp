// The defaults written into a new vault by the tavro built in this tree: the
// checked save keeps them, and tavro's own doctor reads them back.
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "app/configfile/qstring_print.hpp"
#include "app/support/core_support.hpp"
#include "core/classify/classify_draft.hpp"

namespace tavro::app::test {
namespace {

using namespace Qt::StringLiterals;
using Kind = ConfigEditorState::Status::Kind;

TEST(ClassifyE2E, DefaultsGivenToANewVaultAreWhatTavroReads) {
  PrivateHome home;
  ScopedEnv noVault("TAVRO_VAULT", std::nullopt);
  QTemporaryDir temp;
  ScopedEnv tmpdir("TMPDIR", temp.path().toUtf8());
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", TAVRO_BINARY);
  TavroCLI cli(BinaryResolver{env, defaultIsExecutable, std::nullopt});
  const QString root = home.path() + u"/New"_s;
  const auto init = cli.initVault(root, u"New"_s, std::nullopt, false);
  ASSERT_TRUE(waitForFinished(init.run(), 120s));
  ASSERT_TRUE(init.result().has_value()) << init.result().error().description().toStdString();
  cli.setVault(root);

  ConfigEditorState editor;
  editor.setCheckDelay(20ms);
  editor.load(cli);
  ASSERT_TRUE(waitUntil([&] { return editor.draft() || editor.loadError(); }, 120s));
  ASSERT_TRUE(editor.draft());

  // Nothing listens on port 9 of this machine, so the Ollama probe fails at once.
  const ClassifyDefaults defaults{.engine = u"ollama"_s,
                                  .model = u"llama3"_s,
                                  .endpoint = u"http://127.0.0.1:9"_s,
                                  .minConfidence = u"0.7"_s,
                                  .ocrRunner = u"true"_s,
                                  .ocrModel = u"llava"_s,
                                  .visionLanguages = u"de, no"_s};
  ClassifyDraft draft(editor);
  EXPECT_EQ(draft.apply(draft.pendingDefaults(defaults)).size(), 7);
  bool saved = false;
  editor.save([&](const std::function<void()>& finished) {
    saved = true;
    finished();
  });
  ASSERT_TRUE(waitUntil([&] { return !editor.isWorking(); }, 120s));
  ASSERT_TRUE(saved) << editor.status().text.toStdString();
  EXPECT_EQ(editor.status().kind, Kind::saved);

  // The preview's classify block stands in the file as it was shown.
  const QString preview = defaults.yamlPreview();
  EXPECT_TRUE(editor.saved()->text().contains(preview.section(u"\nocr:"_s, 0, 0) + u'\n'))
      << editor.saved()->text().toStdString();
  EXPECT_EQ(draft.visionLanguages(), (QStringList{u"de"_s, u"no"_s}));
  EXPECT_EQ(draft.ocrRunner(), u"true"_s);

  const auto report = cli.doctor();
  ASSERT_TRUE(waitForFinished(report.run(), 120s));
  ASSERT_TRUE(report.result().has_value()) << report.result().error().description().toStdString();
  const DoctorPayload& payload = report.result()->payload;
  const EngineStatus ollama = EngineStatus::fromReport(ClassifyEngine::ollama, &payload);
  ASSERT_FALSE(ollama.isUnknown());
  EXPECT_EQ(ollama.check()->model, u"llama3"_s);
  EXPECT_TRUE(ollama.check()->detail.contains(u"http://127.0.0.1:9"_s))
      << ollama.check()->detail.toStdString();
  EXPECT_FALSE(ollama.isSelectable());
  // The engine the draft names stays choosable; another broken one is refused.
  EXPECT_TRUE(ollama.isChoosable(draft.engine()));
  const EngineStatus apple = EngineStatus::fromReport(ClassifyEngine::apple, &payload);
  if (!apple.isSelectable()) {
    EXPECT_EQ(apple.refusalReason(draft.engine()), apple.why());
    EXPECT_EQ(apple.why(), u"Apple's on-device model runs only on a Mac"_s);
  }
  // The quoted "true" reads as enabled: the image reader is no longer off.
  for (const DoctorCheck& row : payload.checks) {
    if (row.name == u"ocr:ollama") {
      EXPECT_NE(row.reason, u"not_enabled"_s) << row.detail.toStdString();
    }
  }
  const EngineStatus rules = EngineStatus::fromReport(ClassifyEngine::rules, &payload);
  EXPECT_EQ(rules.badge(), u"always available"_s);
}

}  // namespace
}  // namespace tavro::app::test
