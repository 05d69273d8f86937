// The app-wide defaults: their preferences, the language list, the preview of
// what a new vault receives, and the numbers they hold.
#include <cmath>

#include <gtest/gtest.h>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "app/configfile/qstring_print.hpp"
#include "core/classify/classify_defaults.hpp"
#include "core/classify/values.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// Every test gets its own temporary directory, deleted with the fixture, so app.conf does not
// exist when a test begins. Stores opened on path() within one test share that single file, which
// is what lets a second store check what the first one wrote.
class DefaultsPrefsTest : public testing::Test {
 protected:
  QString path() const { return dir_.filePath(u"app.conf"_s); }
  QTemporaryDir dir_;
};

TEST_F(DefaultsPrefsTest, NothingStoredIsEmpty) {
  const Preferences prefs(path());
  const ClassifyDefaults d = ClassifyDefaults::load(prefs);
  EXPECT_EQ(d, ClassifyDefaults{});
  EXPECT_TRUE(d.isEmpty());
  EXPECT_EQ(d.yamlPreview(), u""_s);
}

TEST_F(DefaultsPrefsTest, SaveStoresEveryFieldAsTextAndLoadGivesItBack) {
  ClassifyDefaults d{.engine = u"ollama"_s,
                     .model = u""_s,
                     .endpoint = u"http://localhost:11434"_s,
                     .minConfidence = u"0.7"_s,
                     .ocrRunner = u"auto"_s,
                     .ocrModel = u"llava"_s,
                     .visionLanguages = u"de, en"_s};
  {
    // The store lives in its own block so that it is destroyed before `again` is built from the
    // path. The final comparison therefore rests on what reached the file, not on the state of
    // this object.
    Preferences prefs(path());
    QStringList changed;
    QObject::connect(&prefs, &Preferences::changed, [&](const QString& key) { changed << key; });
    ASSERT_TRUE(d.save(prefs));
    EXPECT_EQ(prefs.text(u"defaultClassifyModel"_s), u""_s);  // stored, not removed
    // One signal is expected per key, in the order the fields are declared. The empty model is
    // announced too, so storing an empty text counts as a change from having no value at all.
    EXPECT_EQ(changed, (QStringList{u"defaultClassifyEngine"_s, u"defaultClassifyModel"_s,
                                    u"defaultClassifyEndpoint"_s, u"defaultClassifyMinConfidence"_s,
                                    u"defaultOCROllamaEnabled"_s, u"defaultOCROllamaModel"_s,
                                    u"defaultOCRVisionLanguages"_s}));
  }
  // A fresh store reads the file.
  const Preferences again(path());
  EXPECT_EQ(ClassifyDefaults::load(again), d);
}

TEST_F(DefaultsPrefsTest, AStoredValueThatIsNotTextReadsAsEmptyAndSaveReplacesIt) {
  {
    // Plain QSettings is used here to plant values of other types beside one proper text. Its
    // destructor writes pending values out, so the block must end before Preferences opens the
    // same file.
    QSettings raw(path(), QSettings::IniFormat);
    raw.setValue(ClassifyDefaults::Key::visionLanguages, QStringList{u"de"_s, u"en"_s});
    raw.setValue(ClassifyDefaults::Key::model, QByteArray("llama3"));
    raw.setValue(ClassifyDefaults::Key::endpoint, u"http://h:1"_s);
  }
  Preferences prefs(path());
  ClassifyDefaults d = ClassifyDefaults::load(prefs);
  // The list is not joined into "de, en" and the byte array is not decoded: both read as empty.
  // The endpoint beside them still loads, so one value of a wrong type does not spoil the rest.
  EXPECT_EQ(d.visionLanguages, u""_s);
  EXPECT_EQ(d.model, u""_s);
  EXPECT_EQ(d.endpoint, u"http://h:1"_s);

  ASSERT_TRUE(d.save(prefs));
  QSettings raw(path(), QSettings::IniFormat);
  // The two fields were empty after loading, and save writes empty fields as well, so the old list
  // and byte array must have been replaced by strings.
  EXPECT_EQ(raw.value(ClassifyDefaults::Key::visionLanguages).typeId(), QMetaType::QString);
  EXPECT_EQ(raw.value(ClassifyDefaults::Key::model).typeId(), QMetaType::QString);
}

TEST(ClassifyDefaults, LanguageListTrimsSpacesAndTabsOnly) {
  // The text is cut at commas, each piece is trimmed, and empty pieces are dropped: " de ,en,,fr "
  // becomes " de ", "en", "", "fr " and ends as de, en, fr. Duplicates survive, as the case with
  // de twice shows.
  const struct {
    QString text;
    QStringList tags;
  } cases[] = {
      {u" de ,en,,fr "_s, {u"de"_s, u"en"_s, u"fr"_s}},
      {u", ,"_s, {}},
      {u""_s, {}},
      {u"\tde\t, de"_s, {u"de"_s, u"de"_s}},
      // A line break or a no-break space is not trimmed away.
      {u"de\n,\u00a0en"_s, {u"de\n"_s, u"\u00a0en"_s}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyDefaults::languageList(c.text), c.tags) << c.text.toStdString();
  }
}

TEST(ClassifyDefaults, EmptinessAndTheResolvedEngine) {
  // Languages are judged by the parsed list, so " , ," holds no tag and counts as unset. The
  // endpoint is judged by its raw text, so a single space already counts as set.
  EXPECT_TRUE((ClassifyDefaults{.visionLanguages = u" , ,"_s}).isEmpty());
  EXPECT_FALSE((ClassifyDefaults{.endpoint = u" "_s}).isEmpty());

  const ClassifyDefaults rules{.engine = u"rules"_s};
  EXPECT_EQ(rules.resolvedEngine(), ClassifyEngine::rules);
  EXPECT_EQ(rules.yamlPreview(), u"classify:\n  engine: rules"_s);

  // Not an engine: set, but never resolved nor written.
  const ClassifyDefaults capital{.engine = u"Rules"_s};
  EXPECT_FALSE(capital.isEmpty());
  EXPECT_EQ(capital.resolvedEngine(), std::nullopt);
  EXPECT_EQ(capital.yamlPreview(), u""_s);
}

TEST(ClassifyDefaults, PreviewIsWhatANewVaultReceives) {
  // A heading appears only when a key below it is written, and the text ends without a line break.
  // Values are trimmed, blank ones are left out, and 0.7 is written as 0.70. Texts that YAML could
  // read as something else, such as no, true or a:b, get quotes. In the last case every field is
  // set but none is usable, since " 0.7" with its leading space does not read as a number.
  const struct {
    const char* what;
    ClassifyDefaults defaults;
    QString preview;
  } cases[] = {
      {"the ten lines",
       {.engine = u"ollama"_s,
        .model = u"llama3"_s,
        .minConfidence = u"0.70"_s,
        .ocrRunner = u"true"_s,
        .visionLanguages = u"de, no"_s},
       u"classify:\n"
       u"  engine: ollama\n"
       u"  model: llama3\n"
       u"  min_confidence: 0.70\n"
       u"ocr:\n"
       u"  vision_languages:\n"
       u"    - de\n"
       u"    - \"no\"\n"
       u"  ollama:\n"
       u"    enabled: \"true\""_s},
      {"only the image model", {.ocrModel = u"llava"_s}, u"ocr:\n  ollama:\n    model: llava"_s},
      {"values as the draft writes them",
       {.model = u" a:b\t"_s,
        .endpoint = u"http://localhost:11434"_s,
        .minConfidence = u"0.7"_s,
        .ocrModel = u"  "_s,
        .visionLanguages = u"en-US"_s},
       u"classify:\n"
       u"  model: \"a:b\"\n"
       u"  endpoint: \"http://localhost:11434\"\n"
       u"  min_confidence: 0.70\n"
       u"ocr:\n"
       u"  vision_languages:\n"
       u"    - en-US"_s},
      {"nothing that would be written",
       {.engine = u"gpt"_s, .model = u" \t"_s, .minConfidence = u" 0.7"_s},
       u""_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.defaults.yamlPreview(), c.preview);
  }
}

TEST(ClassifyValues, NumbersReadStrictlyAndWriteWithAPoint) {
  // The accepted forms are an optional sign, digits with a point at either end, and an exponent.
  // Spaces, a comma, hexadecimal, an unfinished exponent, overflow and digits outside ASCII give
  // no value. Doubles are compared exactly, so 7e-1 has to yield the same double as the literal
  // 0.7.
  const struct {
    QString text;
    std::optional<double> value;
  } reads[] = {
      {u"0.7"_s, 0.7},    {u"+1"_s, 1.0},    {u"-.5"_s, -0.5}, {u"1."_s, 1.0},   {u"7e-1"_s, 0.7},
      {u"1E+2"_s, 100.0}, {u""_s, {}},       {u" 0.7"_s, {}},  {u"0.7 "_s, {}},  {u"0,7"_s, {}},
      {u"."_s, {}},       {u"inf"_s, {}},    {u"nan"_s, {}},   {u"0x1p3"_s, {}}, {u"1e"_s, {}},
      {u"1e999"_s, {}},   {u"\u0661"_s, {}},  // an Arabic-Indic digit
  };
  for (const auto& r : reads) {
    EXPECT_EQ(readDecimal(r.text), r.value) << r.text.toStdString();
  }

  // The default locale belongs to the whole process, so it is kept here and put back at the end.
  // German writes a decimal comma; output that followed the locale would read 0,70.
  const QLocale before;
  QLocale::setDefault(QLocale::German);
  EXPECT_EQ(formatConfidence(0.7), u"0.70"_s);
  EXPECT_EQ(formatConfidence(1), u"1.00"_s);
  EXPECT_EQ(formatConfidence(0.005), u"0.01"_s);  // 0.005000000000000000104
  // 12.25 has an exact binary form, so the tie goes to the even digit 2, whereas 0.005 above is
  // stored slightly too large and rounds up.
  EXPECT_EQ(formatDecimal(12.25, 1), u"12.2"_s);  // an exact tie, as printf rounds it
  QLocale::setDefault(before);
}

}  // namespace
}  // namespace tavro::app
