// The decisions behind the classification controls and sheets: the track's
// value for a point, the strip's footnote, the chips' add and remove rule, and
// what the readiness, pull-result and apply-defaults sheets show.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/classify/classify_support.hpp"
#include "app/configfile/qstring_print.hpp"
#include "core/classify/classify_controls.hpp"
#include "core/classify/classify_sheets.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

TEST(TrackValue, HundredthsBetweenOneAndNinetyNine) {
  const struct {
    double x, value;
  } cases[] = {
      {0, 0.01},    {0.9, 0.01},  {27.5, 0.13}, {110, 0.5},   {220, 0.99}, {300, 0.99},
      {-4, 0.01},   {2.2, 0.01},  {3.3, 0.02},  {121, 0.55},  {217.8, 0.99},
      {std::numeric_limits<double>::quiet_NaN(), 0.01}, {-std::numeric_limits<double>::infinity(), 0.01},
      {std::numeric_limits<double>::infinity(), 0.99},
  };
  // The NaN row needs a rule of its own: comparisons with NaN are false, so a plain clamp would
  // let it through. It must end at 0.01, as negative infinity does.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(trackValue(c.x), c.value) << "x = " << c.x;
  }
}

// The id doubles as the label, so expected texts that begin with "mlx" hold for both. An absent
// refusal means the engine can be chosen, while an empty string is still a refusal, which is why
// the parameter is optional.
EngineStripOption option(const QString& id, std::optional<QString> refusal = {}, std::optional<QString> hint = {}) {
  return EngineStripOption{.id = id, .label = id, .refusal = std::move(refusal), .hint = std::move(hint)};
}

TEST(StripFootnote, FollowsTheHoveredCell) {
  // Expected when some option is refused but neither the hovered cell nor the lit one is. The flag
  // beside a footnote is true only when the text is the hovered cell's own refusal.
  const QString general =
      u"A greyed engine is one tavro doctor reports as not ready and cannot be chosen. Point at it to see "
      u"what is missing."_s;
  const QList<EngineStripOption> refusedMlx = {option(u"apple"_s), option(u"mlx"_s, u"weights missing"_s),
                                               option(u"ollama"_s, {}, u"Ollama — a daemon"_s)};
  const QList<EngineStripOption> noneRefused = {option(u"apple"_s), option(u"mlx"_s)};
  QList<EngineStripOption> litRefused = {option(u"apple"_s, u"tavro's default; runs only on a Mac"_s),
                                         option(u"mlx"_s, u"weights missing"_s)};
  // The helper leaves the selection alone, so it is set here. Both options are refused, which lets
  // the cases below tell whose refusal is shown: the lit apple's with no pointer, the hovered
  // mlx's otherwise.
  litRefused[0].selected = true;
  const struct {
    const char* what;
    QList<EngineStripOption> options;
    std::optional<QString> hovered;
    std::optional<StripFootnote> footnote;
  } cases[] = {
      {"over the refused cell", refusedMlx, u"mlx"_s, StripFootnote{u"mlx \u2014 weights missing"_s, true}},
      {"over another cell", refusedMlx, u"apple"_s, StripFootnote{general, false}},
      {"over nothing", refusedMlx, std::nullopt, StripFootnote{general, false}},
      {"over an id no option has", refusedMlx, u"gone"_s, StripFootnote{general, false}},
      {"no refusals, hovered", noneRefused, u"mlx"_s, std::nullopt},
      {"no refusals", noneRefused, std::nullopt, std::nullopt},
      {"an empty refusal still refuses", {option(u"a"_s, u""_s)}, u"a"_s, StripFootnote{u"a \u2014 "_s, true}},
      // The lit engine that cannot be chosen says why without a pointer.
      {"a lit engine refused", litRefused, std::nullopt,
       StripFootnote{u"apple \u2014 tavro's default; runs only on a Mac"_s, false}},
      {"a lit engine refused, another hovered", litRefused, u"mlx"_s, StripFootnote{u"mlx \u2014 weights missing"_s,
                                                                                   true}},
  };
  // The order the cases fix is the hovered refusal, then the lit engine's refusal, then the
  // general text; with no refusal in the strip there is no footnote at all, hovered or not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stripFootnote(c.options, c.hovered), c.footnote);
  }

  // The tooltip: the refusal wins over the hint, the hint over the label.
  EXPECT_EQ(option(u"mlx"_s, u"no"_s, u"hint"_s).tooltip(), u"no"_s);
  EXPECT_EQ(option(u"mlx"_s, {}, u"hint"_s).tooltip(), u"hint"_s);
  // With neither refusal nor hint the label is left, so a tooltip is not empty for a bare option.
  EXPECT_EQ(option(u"mlx"_s).tooltip(), u"mlx"_s);

  // Leaving a cell clears only the cell it names: the next cell's enter may
  // come first.
  EXPECT_EQ(hoveredAfterLeave(u"mlx"_s, u"mlx"), std::nullopt);
  // The pointer has already entered ollama when the leave of mlx arrives; clearing without
  // comparing ids would lose the cell now under the pointer.
  EXPECT_EQ(hoveredAfterLeave(u"ollama"_s, u"mlx"), u"ollama"_s);
  EXPECT_EQ(hoveredAfterLeave(std::nullopt, u"mlx"), std::nullopt);
}

// An addition yields the whole new list with the entry at its end, or nullopt when nothing is to
// be added. Entries are compared by exact text, so "De" joins a list that already holds "de".
TEST(LanguageRule, AddAndRemove) {
  const QStringList en = {u"en"_s};
  const struct {
    const char* what;
    QStringList values;
    QString entry;
    std::optional<QStringList> added;
  } cases[] = {
      {"trimmed of spaces and tabs", en, u" de\t"_s, QStringList{u"en"_s, u"de"_s}},
      {"any space separator", en, u"\u00a0de\u3000"_s, QStringList{u"en"_s, u"de"_s}},
      {"only the ends", en, u"pt BR"_s, QStringList{u"en"_s, u"pt BR"_s}},
      {"a line break is not trimmed", en, u"de\n"_s, QStringList{u"en"_s, u"de\n"_s}},
      {"already listed", QStringList{u"en"_s, u"de"_s}, u"de"_s, std::nullopt},
      {"another letter case", QStringList{u"de"_s}, u"De"_s, QStringList{u"de"_s, u"De"_s}},
      {"empty", en, u""_s, std::nullopt},
      {"blank", en, u" \t "_s, std::nullopt},
      {"no splitting on commas", {}, u"de,en"_s, QStringList{u"de,en"_s}},
  };
  // The trimming is narrower than QString::trimmed, which would also strip the line feed of
  // "de\n". Here tabs and space separators go, among them the no-break space U+00A0 and the
  // ideographic space U+3000, and only at the ends.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(addingLanguage(c.values, c.entry), c.added);
  }

  // "de" stands here twice, so the checks can tell removing all equal entries from removing the
  // first one.
  const QStringList three = {u"de"_s, u"en"_s, u"de"_s};
  EXPECT_EQ(removingLanguage(three, u"de"), QStringList{u"en"_s});
  EXPECT_EQ(removingLanguage(three, u"DE"), three);
  // Duplicates of other values survive a removal. The extra parentheses keep the preprocessor from
  // splitting the macro's arguments at the commas inside the braces.
  EXPECT_EQ(removingLanguage(three, u"en"), (QStringList{u"de"_s, u"de"_s}));
}

// The arguments after the pending engine are the engine now set, which words the keep button, and
// the draft's model, which matters only to the Ollama instructions.
TEST(PreconditionContent, ByEngineAndRow) {
  DoctorCheck weights = doctorRow(u"classify:mlx"_s, u"warn"_s, u"weights are not downloaded"_s, u"weights_missing"_s);
  // The row's fix becomes the second line of the problem text, joined to its detail by a line
  // feed.
  weights.fix = u"run tavro model pull"_s;
  const PendingEngine mlx{QUuid::createUuid(), ClassifyEngine::mlx, EngineStatus(ClassifyEngine::mlx, weights)};

  // A model is passed although the engine is mlx, to show that it brings up no Ollama
  // instructions. With no engine set, the keep button speaks of the current setting instead of a
  // name.
  const auto shown = PreconditionContent::of(mlx, std::nullopt, u"qwen2.5:3b"_s);
  EXPECT_EQ(shown.title, u"mlx is not ready on this computer"_s);
  EXPECT_EQ(shown.problemLabel, u"tavro doctor \u00b7 classify:mlx"_s);
  EXPECT_EQ(shown.problemDetail, u"weights are not downloaded\nrun tavro model pull"_s);
  EXPECT_EQ(shown.needsLabel, u"What mlx needs"_s);
  EXPECT_EQ(shown.needs, ClassifyEngine(ClassifyEngine::mlx).preconditions());
  EXPECT_TRUE(shown.offersDownload);
  EXPECT_EQ(shown.ollamaHowTo, std::nullopt);
  EXPECT_EQ(shown.keepText, u"Keep the current setting"_s);
  EXPECT_EQ(PreconditionContent::of(mlx, ClassifyEngine::apple, std::nullopt).keepText, u"Keep apple"_s);

  // The line never carries the draft's model: that is the Ollama model.
  EXPECT_EQ(pullCommand(), u"tavro model pull --engine mlx --json"_s);

  // Ollama: the how-to, never the download; no row: no problem block.
  const PendingEngine ollama{QUuid::createUuid(), ClassifyEngine::ollama,
                             EngineStatus(ClassifyEngine::ollama, std::nullopt)};
  // The pending engine is also the one now set, and the button still names it. No model is given,
  // so the last line of the instructions falls back to qwen2.5:3b.
  const auto how = PreconditionContent::of(ollama, ClassifyEngine::ollama, std::nullopt);
  EXPECT_EQ(how.title, u"ollama is not ready on this computer"_s);
  EXPECT_EQ(how.problemLabel, std::nullopt);
  EXPECT_FALSE(how.offersDownload);
  EXPECT_EQ(how.ollamaHowTo,
            (QStringList{u"install Ollama from https://ollama.com/download (optional)"_s, u"ollama serve"_s,
                         u"ollama pull qwen2.5:3b"_s}));
  EXPECT_EQ(how.keepText, u"Keep ollama"_s);

  // The model is shown unchanged, quoted for a shell.
  const struct {
    std::optional<QString> model;
    QString line;
  } pulls[] = {{std::nullopt, u"ollama pull qwen2.5:3b"_s},
               {u""_s, u"ollama pull qwen2.5:3b"_s},
               {u"llama3:8b"_s, u"ollama pull llama3:8b"_s},
               {u"a;b"_s, u"ollama pull 'a;b'"_s},
               {u" x"_s, u"ollama pull ' x'"_s},
               {u"it's"_s, u"ollama pull 'it'\\''s'"_s}};
  // An absent and an empty model both give the default. Quotes appear only where the shell needs
  // them: the colon in llama3:8b passes bare, while a bare semicolon would end the command. For
  // it's, the quoted text is closed, an escaped quote is added and the quoting opens again:
  // 'it'\''s'.
  for (const auto& p : pulls) EXPECT_EQ(ollamaPullLine(p.model), p.line);

  // A row that says only "ok" with an empty detail gives no lines, so no block;
  // an MLX row missing its helper offers no download.
  const PendingEngine helper{
      QUuid::createUuid(), ClassifyEngine::mlx,
      EngineStatus(ClassifyEngine::mlx, doctorRow(u"classify:mlx"_s, u"fail"_s, u"no helper"_s, u"helper_missing"_s))};
  // The row's reason decides, not the engine alone: mlx with weights_missing offered the download
  // above, mlx with helper_missing does not.
  EXPECT_FALSE(PreconditionContent::of(helper, std::nullopt, std::nullopt).offersDownload);
  const PendingEngine silent{QUuid::createUuid(), ClassifyEngine::apple,
                             EngineStatus(ClassifyEngine::apple, doctorRow(u"classify:apple"_s, u"warn"_s, u""_s))};
  EXPECT_EQ(PreconditionContent::of(silent, std::nullopt, std::nullopt).problemLabel, std::nullopt);
}

TEST(PullResultContent, FactsAndLicence) {
  ModelPullPayload reused;
  reused.engine = u"mlx"_s;
  reused.repo = u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s;
  reused.alreadyReady = true;
  // Nine names, f0 to f8, of which the facts show only the count, "9 file(s)".
  for (int i = 0; i < 9; ++i) reused.reused.append(u"f%1"_s.arg(i));
  reused.license = u""_s;
  const auto ready = PullResultContent::of(reused);
  EXPECT_EQ(ready.title, u"Already downloaded"_s);
  EXPECT_EQ(ready.detail, u"Every file was already there and verified, so nothing was downloaded."_s);
  using Fact = PullResultContent::Fact;
  // Revision and cache folder were never set, so they get no rows, whereas the two counts are
  // shown even at zero. The engine is set but has no row either.
  EXPECT_EQ(ready.facts, (QList<Fact>{{u"repo"_s, reused.repo},
                                      {u"downloaded"_s, u"0 file(s)"_s},
                                      {u"reused"_s, u"9 file(s)"_s}}));
  // An empty licence counts as none, unlike an empty revision, which is kept as a row below.
  EXPECT_EQ(ready.licence, std::nullopt);

  // alreadyReady is left at its default here, which leads to the other title and detail.
  ModelPullPayload fetched;
  fetched.repo = u"r"_s;
  fetched.revision = u""_s;
  fetched.dir = u"/cache/r"_s;
  fetched.downloaded = {u"a"_s, u"b"_s};
  fetched.license = u"Apache-2.0\nsee LICENSE"_s;
  const auto fresh = PullResultContent::of(fetched);
  EXPECT_EQ(fresh.title, u"The weights are ready"_s);
  EXPECT_EQ(fresh.detail, u"tavro verified every file's SHA256 before marking the model ready."_s);
  // An empty revision still makes a row.
  EXPECT_EQ(fresh.facts, (QList<Fact>{{u"repo"_s, u"r"_s},
                                      {u"revision"_s, u""_s},
                                      {u"cache"_s, u"/cache/r"_s},
                                      {u"downloaded"_s, u"2 file(s)"_s},
                                      {u"reused"_s, u"0 file(s)"_s}}));
  // The licence text passes through whole, line break included.
  EXPECT_EQ(fresh.licence, u"Apache-2.0\nsee LICENSE"_s);
}

TEST(ApplyDefaultsContent, CountsAndAbsentValues) {
  // Only exactly one takes the singular; zero is worded like the larger counts.
  EXPECT_EQ(keysWouldChange(1), u"1 key would change"_s);
  EXPECT_EQ(keysWouldChange(3), u"3 keys would change"_s);
  EXPECT_EQ(keysWouldChange(0), u"0 keys would change"_s);
  EXPECT_EQ(CurrentValue::of(std::nullopt).text, u"not set"_s);
  EXPECT_FALSE(CurrentValue::of(std::nullopt).isSet);
  // An empty value is a value.
  EXPECT_EQ(CurrentValue::of(u""_s).text, u""_s);
  // isSet is checked apart from the text because the text alone cannot tell an absent value from a
  // stored "not set".
  EXPECT_TRUE(CurrentValue::of(u""_s).isSet);
}

}  // namespace
}  // namespace tavro::app
