// Settings › Classification over the tavro built in this tree, through a
// wrapper that logs each run: the reader rows of a real demo vault and of the
// detached run, how often the machine doctor runs, and the pane in each look
// with no text cut off and no row over another (pictures at $TAVRO_SHOTS).
#include <QJsonArray>

#include "app/support/demo_vault.hpp"
#include "app/support/sight.hpp"
#include "app/ui/classify/defaults_pane_support.hpp"
#include "core/shell/model_cli.hpp"
#include "ui/classify/engine_box.hpp"
#include "ui/classify/machine_section.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app::test {
namespace {

using Key = ClassifyDefaults::Key;

class DefaultsPaneE2E : public DemoVaultTest, public DefaultsPaneHost {
 protected:
  DefaultsPaneE2E() : wrapper_(u"os.execv(%1, [%1] + sys.argv[1:])"_s.arg(u"'" TAVRO_BINARY "'"_s)) {}
  ~DefaultsPaneE2E() override {
    window_.reset();
    if (model_) {
      waitUntil([&] { return model_->runsInFlight() == 0; }, 60s);
      model_->cancel();
    }
  }

  // The app model over the wrapper, with the demo vault current or none.
  AppModel& makeModel(bool withVault) {
    if (withVault) set(u"vaultPath"_s, root());
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", wrapper_.program());
    auto cli = std::make_unique<TavroModelCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt});
    if (withVault) cli->setVault(root());
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
    return *model_;
  }
  void refreshVaultDoctor() {
    bool done = false;
    model_->refreshDoctor([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 120s));
    ASSERT_TRUE(model_->doctorReport()) << model_->doctorError().value_or(u""_s).toStdString();
  }
  void awaitMachine() {
    ASSERT_TRUE(waitUntil([&] { return model_->machineReport() || model_->machineError(); }, 120s));
    ASSERT_FALSE(model_->machineError()) << model_->machineError()->toStdString();
    settle();
  }
  QStringList machineNames() const {
    QStringList out;
    for (const auto& views : pane_->machineSection()->rowViews()) out.append(views.name->text());
    return out;
  }
  // The logged runs of `doctor` with no vault: their argument lists, and
  // whether any saw TAVRO_VAULT.
  QList<QStringList> detachedDoctors(bool* sawVault) const {
    QList<QStringList> out;
    for (const QJsonObject& run : wrapper_.runs()) {
      QStringList args;
      for (const QJsonValue& v : run.value("argv").toArray()) args.append(v.toString());
      if (args.contains(u"doctor"_s) && !args.contains(u"--vault"_s)) {
        out.append(args);
        if (!run.value("vault").isNull()) *sawVault = true;
      }
    }
    return out;
  }

  FakeTavro wrapper_;
  std::unique_ptr<AppModel> model_;
};

TEST_F(DefaultsPaneE2E, ADemoVaultsReadersThenTheDetachedRunsToolsAskedOnce) {
  makeModel(true);
  refreshVaultDoctor();
  // Planted after the vault doctor: the detached run must not see it.
  ScopedEnv planted("TAVRO_VAULT", root().toUtf8());
  build(*model_);
  awaitMachine();
  // Each row in a person's words, read from doctor's names, statuses and
  // codes: never tavro's sentences about file formats, nor its row names.
  EXPECT_EQ(machineNames(), (QStringList{u"Plain text files"_s, u"Word, Excel and PowerPoint files"_s,
                                         u"Older Word, Rich Text and OpenDocument files"_s,
                                         u"Older Excel and PowerPoint files"_s, u"PDFs that carry their text"_s,
                                         u"Scan reader"_s, u"Ollama"_s}));
  for (const auto& row : pane_->machineSection()->rowViews()) {
    for (const QString& said : {row.name->text(), row.detail->text(), row.row->toolTip()}) {
      SCOPED_TRACE(said.toStdString());
      EXPECT_FALSE(said.isEmpty());
      for (const QString& word : {u".rtfd"_s, u"compound file"_s, u"ZIP of XML"_s, u"on PATH"_s, u"ocr:"_s}) {
        EXPECT_FALSE(said.contains(word));
      }
    }
  }
  EXPECT_EQ(pane_->machineSection()->rowViews().last().detail->text(), u"not installed (it is optional)"_s);
  window_->hide();
  window_->show();
  QCoreApplication::processEvents();
  bool sawVault = false;
  const QList<QStringList> detached = detachedDoctors(&sawVault);
  EXPECT_EQ(detached, (QList<QStringList>{{u"doctor"_s, u"--json"_s}}));
  EXPECT_FALSE(sawVault);

  // The detached run has no classify: rows; the vault's report names the model.
  set(Key::engine, u"mlx"_s);
  EXPECT_EQ(pane_->mlxModelField()->value(), u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s);
}

TEST_F(DefaultsPaneE2E, WithoutAVaultReportOnlyTheToolsAndLeavingMidRunIsSilent) {
  makeModel(false);
  build(*model_);
  // Left while the run is under way, then shown again.
  window_->hide();
  window_->show();
  awaitMachine();
  EXPECT_EQ(machineNames(), (QStringList{u"PDF text reader"_s, u"Scan reader"_s, u"Ollama"_s}));
  EXPECT_FALSE(model_->machineError());
  EXPECT_FALSE(shown(pane_->machineSection()->messageView()));
  set(Key::engine, u"mlx"_s);
  EXPECT_EQ(pane_->mlxModelField()->value(), u"tavro doctor has not named it"_s);
}

TEST_F(DefaultsPaneE2E, Screenshots) {
  makeModel(true);
  refreshVaultDoctor();
  const auto states = std::initializer_list<std::pair<QString, std::function<void()>>>{
      {u"defaults-empty"_s, [] {}},
      {u"defaults-ollama"_s,
       [&] {
         set(Key::engine, u"ollama"_s);
         set(Key::model, u"llama3"_s);
         set(Key::endpoint, u"http://127.0.0.1:11434"_s);
         set(Key::minConfidence, u"0.85"_s);
         set(Key::ocrRunner, u"auto"_s);
         set(Key::ocrModel, u"llava"_s);
         set(Key::visionLanguages, u"de,en"_s);
       }},
      {u"defaults-mlx"_s,
       [&] {
         for (const QString& key : {Key::model, Key::endpoint, Key::ocrModel, Key::visionLanguages}) set(key, u""_s);
         set(Key::engine, u"mlx"_s);
         set(Key::ocrRunner, u"false"_s);
       }},
  };
  const struct {
    QString suffix;
    bool dark;
    TavroDensity density;
  } looks[] = {{u"light"_s, false, TavroDensity::standard},
               {u"dark"_s, true, TavroDensity::standard},
               {u"light-compact"_s, false, TavroDensity::compact},
               {u"dark-roomy"_s, true, TavroDensity::roomy}};
  for (const auto& [name, apply] : states) {
    apply();
    for (const auto& look : looks) {
      build(*model_, look.dark ? TavroPalette::dark(TavroAccent::indigo, look.density)
                               : TavroPalette::light(TavroAccent::indigo, look.density));
      awaitMachine();
      EXPECT_EQ(machineNames().size(), 7);
      SCOPED_TRACE((name + u"-"_s + look.suffix).toStdString());
      const QImage shot = shoot(window_.get(), name + u"-"_s + look.suffix);
      EXPECT_EQ(shot.width(), kPaneWidth);
      EXPECT_EQ(flaws(window_.get()), QStringList());
    }
  }
}

}  // namespace
}  // namespace tavro::app::test
