// What Settings › Classification decides from the stored defaults and this
// computer's doctor rows: the engine rows and box, the runner and OCR model
// rows, the confidence steps and the reader checks.
#include <gtest/gtest.h>

#include <QMap>

#include "app/configfile/qstring_print.hpp"
#include "core/classify/classify_engine.hpp"
#include "core/classify/defaults_pane.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// Ids and names agree for the four engines but not for the first option, whose id is "unset" and
// whose name is "not set". That is why the loop compares the id only from index 1.
TEST(DefaultEngineOptions, NotSetThenTheFourEnginesEachStoringItsValue) {
  // The options' callbacks write into this list by reference, so it is declared before them and
  // outlives them.
  QStringList storedValues;
  const auto options = defaultEngineOptions(u"", [&](const QString& v) { storedValues.append(v); });
  // An assertion that ends the test, since the fixed indexes below would run past a shorter list.
  ASSERT_EQ(options.size(), 5);
  EXPECT_EQ(options[0].id, u"unset"_s);
  EXPECT_EQ(options[0].name, u"not set"_s);
  EXPECT_EQ(options[0].help,
            u"No engine is remembered, so nothing is written for this key and tavro's own default applies: "
              u"on this computer, the rules."_s);
  EXPECT_EQ(options[1].help, u"Apple \u2014 Apple's on-device model, then rules. "_s +
                                 ClassifyEngine(ClassifyEngine::apple).help());
  const QStringList names{u"not set"_s, u"apple"_s, u"mlx"_s, u"ollama"_s, u"rules"_s};
  for (qsizetype i = 0; i < options.size(); ++i) {
    EXPECT_EQ(options[i].name, names[i]);
    if (i > 0) {
      EXPECT_EQ(options[i].id, names[i]);
    }
    // Choosing runs the callback at once. The first option stores an empty string, not its id
    // "unset", and so returns the key to its unset state.
    options[i].choose();
  }
  EXPECT_EQ(storedValues, (QStringList{u""_s, u"apple"_s, u"mlx"_s, u"ollama"_s, u"rules"_s}));
}

// Only the empty text lights "unset". A stored text that names no engine exactly, such as "auto",
// "Apple" or " mlx" with its leading space, lights nothing at all.
TEST(DefaultEngineOptions, TheStoredTextLightsOnlyAnExactName) {
  const struct {
    QString stored;
    QString lit;  // "" for none
  } cases[] = {{u""_s, u"unset"_s},   {u"ollama"_s, u"ollama"_s}, {u"rules"_s, u"rules"_s},
               {u"auto"_s, u""_s},    {u"Apple"_s, u""_s},        {u" mlx"_s, u""_s}};
  for (const auto& c : cases) {
    // All lit ids are gathered, so a second lit option would fail the case as surely as a missing
    // one.
    QStringList lit;
    for (const auto& o : defaultEngineOptions(c.stored, [](const QString&) {})) {
      if (o.selected) lit.append(o.id);
    }
    EXPECT_EQ(lit, c.lit.isEmpty() ? QStringList{} : QStringList{c.lit}) << c.stored.toStdString();
  }
}

// The engine is looked at first: mlx keeps its own box even with a model stored. For engines other
// than mlx and ollama, a stored model or endpoint brings up the ollamaStored box. "Ollama" with a
// capital is not the engine's name, and with no value beside it gives none.
TEST(DefaultEngineBoxChoice, FollowsTheEngineThenAnyStoredOllamaValue) {
  const struct {
    ClassifyDefaults stored;
    DefaultEngineBox box;
  } cases[] = {
      {{}, DefaultEngineBox::none},
      {{.engine = u"mlx"_s}, DefaultEngineBox::mlx},
      {{.engine = u"mlx"_s, .model = u"llama3"_s}, DefaultEngineBox::mlx},
      {{.engine = u"ollama"_s}, DefaultEngineBox::ollamaChosen},
      {{.engine = u"apple"_s}, DefaultEngineBox::none},
      {{.engine = u"apple"_s, .endpoint = u"http://127.0.0.1:11434"_s}, DefaultEngineBox::ollamaStored},
      {{.model = u"llama3"_s}, DefaultEngineBox::ollamaStored},
      {{.engine = u"Ollama"_s}, DefaultEngineBox::none},
      {{.engine = u"auto"_s, .model = u"x"_s}, DefaultEngineBox::ollamaStored},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultEngineBox(c.stored), c.box) << c.stored.engine.toStdString();
}

TEST(DefaultOCRRows, TheRunnerChoiceAndTheOCRModelRow) {
  const QString off =
      u"The runner is off, so a vault created here would not use this model \u2014 but it is stored, and that "
      u"vault would still be given the key. Clear it to stop writing it."_s;
  const struct {
    QString runner, model;
    QString choice;
    bool shows;
    std::optional<QString> reason;
  } cases[] = {
      {u""_s, u""_s, u"false"_s, false, std::nullopt},
      {u"false"_s, u""_s, u"false"_s, false, std::nullopt},
      {u"auto"_s, u""_s, u"auto"_s, true, std::nullopt},
      {u"True"_s, u""_s, u"True"_s, true, std::nullopt},
      {u"false"_s, u"llava"_s, u"false"_s, true, off},
      {u""_s, u"llava"_s, u"false"_s, true, off},
      {u"true"_s, u"llava"_s, u"true"_s, true, std::nullopt},
  };
  // An empty runner reads as "false"; other texts are kept as stored, so "True" stays "True" and
  // counts as on. The model row shows when the runner is on or a model is stored, and the reason
  // appears only when the model is the sole cause.
  for (const auto& c : cases) {
    const ClassifyDefaults d{.ocrRunner = c.runner, .ocrModel = c.model};
    SCOPED_TRACE(c.runner.toStdString() + " / " + c.model.toStdString());
    EXPECT_EQ(runnerChoice(d), c.choice);
    EXPECT_EQ(showsOCRModel(d), c.shows);
    EXPECT_EQ(ocrModelStandingReason(d), c.reason);
  }
}

// Text that does not read as a number, " 0.8" with its space included, starts from 0.5. The range
// is applied after the step: 7 less 0.05 is 6.95, written 0.99, where holding it first would give
// 0.94. The half in 0.115 + 0.05 = 0.165 goes up to 0.17.
TEST(SteppedConfidence, HundredthsHalvesAwayFromZeroHeldToTheRange) {
  const struct {
    QString stored;
    double change;
    QString written;
  } cases[] = {
      {u"0.115"_s, +0.05, u"0.17"_s}, {u"0.50"_s, +0.05, u"0.55"_s}, {u"0.99"_s, +0.05, u"0.99"_s},
      {u"0.01"_s, -0.05, u"0.01"_s},  {u""_s, -0.05, u"0.45"_s},     {u""_s, +0.05, u"0.55"_s},
      {u"high"_s, +0.05, u"0.55"_s},  {u" 0.8"_s, +0.05, u"0.55"_s}, {u"0.8"_s, +0.05, u"0.85"_s},
      {u"7"_s, -0.05, u"0.99"_s},     {u"-3"_s, +0.05, u"0.01"_s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(steppedConfidence(c.stored, c.change), c.written) << c.stored.toStdString() << " " << c.change;
  }
}

DoctorCheck okRow(const QString& name, const QString& detail = u"d"_s) {
  return {.name = name, .status = u"ok"_s, .detail = detail};
}

// A lookup over these rows by exact name.
MachineLookup lookupOf(const QList<DoctorCheck>& rows) {
  // The rows are captured by value because callers pass temporary lists, which are gone by the
  // time the lookup is called.
  return [rows](const QString& name) -> std::optional<DoctorCheck> {
    for (const DoctorCheck& r : rows) {
      if (r.name == name) return r;
    }
    return std::nullopt;
  };
}

// Keeps the order of the rows, so comparing the names also checks the sequence of the checks.
QStringList names(const QList<DoctorCheck>& rows) {
  QStringList out;
  for (const DoctorCheck& r : rows) out.append(r.name);
  return out;
}

TEST(MachineChecks, ReadersInOrderThenPdftotextOnlyWithoutItsReaderThenTheTools) {
  const struct {
    QList<DoctorCheck> report;
    QStringList listed;
  } cases[] = {
      {{}, {}},
      {{okRow(u"ocr:office"_s)}, {u"ocr:office"_s}},
      // The report's order does not matter; "pdftotext" gives way to its reader.
      {{okRow(u"ollama"_s), okRow(u"pdftotext"_s), okRow(u"ocr:pdftotext"_s), okRow(u"tavro-nativa"_s),
        okRow(u"ocr:textutil"_s), okRow(u"ocr:plaintext"_s), okRow(u"classify:mlx"_s), okRow(u"ocr:legacyoffice"_s),
        okRow(u"ocr:office"_s)},
       {u"ocr:plaintext"_s, u"ocr:office"_s, u"ocr:textutil"_s, u"ocr:legacyoffice"_s, u"ocr:pdftotext"_s,
        u"tavro-nativa"_s, u"ollama"_s}},
      {{okRow(u"ollama"_s), okRow(u"tavro-nativa"_s), okRow(u"pdftotext"_s), okRow(u"ocr:plaintext"_s)},
       {u"ocr:plaintext"_s, u"pdftotext"_s, u"tavro-nativa"_s, u"ollama"_s}},
      {{okRow(u"ocr:ollama"_s), okRow(u"Ollama"_s)}, {}},
  };
  // The listing follows a fixed order and leaves out rows it does not ask for, such as
  // classify:mlx and ocr:ollama. Names must match by letter case too, so a row called "Ollama" is
  // not taken for the tool "ollama".
  for (const auto& c : cases) EXPECT_EQ(names(machineChecks(lookupOf(c.report))), c.listed);
}

// A missing row and a row without a model both give an empty string, so a caller cannot tell the
// two apart from this value.
TEST(MachineChecks, ThePinnedMlxModelComesFromItsRowsModel) {
  DoctorCheck mlx = okRow(u"classify:mlx"_s);
  EXPECT_EQ(machinePinnedMlxModel(lookupOf({})), u""_s);
  EXPECT_EQ(machinePinnedMlxModel(lookupOf({mlx})), u""_s);
  mlx.model = u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s;
  // A new lookup is built after the model is set, since each lookup holds its own copy of the
  // rows.
  EXPECT_EQ(machinePinnedMlxModel(lookupOf({mlx})), u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s);
}

}  // namespace
}  // namespace tavro::app
