// The classification keys of a vault's draft: readers, line splices that keep
// every other byte, the editor's mutation rule, and the pending defaults.
#include <gtest/gtest.h>
#include <QLocale>

#include "app/classify/classify_support.hpp"
#include "app/configedit/editor_fixture.hpp"
#include "core/classify/classify_draft.hpp"

namespace tavro::app {

namespace test {
namespace {

using Pending = ClassifyDraft::PendingDefault;

// Comments, an unknown key and a flow value that no edit may disturb.
const QString kDraft =
    u"# Tavro vault configuration.\n"
    u"version: 1\n"
    u"\n"
    u"classify:\n"
    u"  # Which engine reads documents.\n"
    u"  engine: apple\n"
    u"  model: old  # pinned by hand\n"
    u"  min_confidence: 0.55\n"
    u"  future_key: [kept, as, is]\n"
    u"\n"
    u"lint:\n"
    u"  require_lifecycle_tag: false\n"
    u"# the end\n"_s;

// This is built from kDraft during static initialisation, which runs in order of definition within
// a file, so it has to stay below it. The ocr block comes last and lacks vision_languages, which
// lets one case check that a list is added at the end of an existing block.
const QString kWithOCR = kDraft +
                         u"\n"
                         u"ocr:\n"
                         u"  # Image reading.\n"
                         u"  ollama:\n"
                         u"    enabled: false   # off for now\n"
                         u"    model: llava\n"_s;

// A bare editor holding `text` as its draft (no runner, so no check runs).
struct Held {
  // The document is set in the constructor body, after `draft` has already been built on the still
  // empty editor. The tests therefore also depend on ClassifyDraft asking the editor for its
  // current text instead of keeping what it saw at construction.
  explicit Held(const QString& text) { editor.setDraft(ConfigDocument(text, u"/v/vault.yaml"_s)); }
  QString text() const { return editor.draft()->text(); }
  // The editor must be declared before `draft`: members are initialised in declaration order, and
  // `draft` is constructed from the editor. Destruction runs the other way, so `draft` goes first.
  ConfigEditorState editor;
  ClassifyDraft draft{editor};
};

TEST(ClassifyDraft, ReadersFollowTheDraft) {
  Held none(kDraft);
  // Taking the draft away makes the readers answer "no value" instead of an empty text or list,
  // and the language list stops being editable.
  none.editor.setDraft(std::nullopt);
  EXPECT_EQ(none.draft.document(), std::nullopt);
  EXPECT_EQ(none.draft.engine(), std::nullopt);
  EXPECT_EQ(none.draft.model(), std::nullopt);
  EXPECT_EQ(none.draft.visionLanguages(), std::nullopt);
  EXPECT_FALSE(none.draft.visionLanguagesEditable());

  Held held(kWithOCR);
  const ClassifyDraft& d = held.draft;
  EXPECT_EQ(d.engine(), ClassifyEngine::apple);
  EXPECT_EQ(d.model(), u"old"_s);
  EXPECT_EQ(d.endpoint(), std::nullopt);
  EXPECT_EQ(d.minConfidence(), u"0.55"_s);
  // The file holds the plain word false with a comment behind it; the reader returns the text
  // "false", without the comment and not as a boolean.
  EXPECT_EQ(d.ocrRunner(), u"false"_s);
  EXPECT_EQ(d.ocrModel(), u"llava"_s);
  EXPECT_EQ(d.visionLanguages(), std::nullopt);
  // A missing list is still editable, because setting languages can create it. A value of nullopt
  // alone therefore does not tell whether the list may be changed; the table below has lists where
  // both the value and the permission are absent.
  EXPECT_TRUE(d.visionLanguagesEditable());

  // An inline [] and a key with nothing after it both read as an empty list that may be edited. A
  // flow list with entries, or a block list whose items hold keys, reads as no value and may not
  // be edited, since a setter would not be able to rewrite it line by line.
  const struct {
    QString ocr;
    std::optional<QStringList> languages;
    bool editable;
  } lists[] = {
      {u"ocr:\n  vision_languages:\n    - de\n    - \"no\"\n"_s, QStringList{u"de"_s, u"no"_s},
       true},
      {u"ocr:\n  vision_languages: []\n"_s, QStringList{}, true},
      {u"ocr:\n  vision_languages:\n"_s, QStringList{}, true},
      {u"ocr:\n  vision_languages: [de, en]\n"_s, std::nullopt, false},
      {u"ocr:\n  vision_languages:\n    - name: de\n"_s, std::nullopt, false},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.ocr.toStdString());
    // Each case also carries the engine "Apple", whose capital letter keeps it from naming an
    // engine. An engine that cannot be read must not affect how the languages are read.
    Held h(u"classify:\n  engine: Apple\n\n"_s + l.ocr);
    EXPECT_EQ(h.draft.engine(), std::nullopt);
    EXPECT_EQ(h.draft.visionLanguages(), l.languages);
    EXPECT_EQ(h.draft.visionLanguagesEditable(), l.editable);
  }
}

TEST(ClassifyDraft, SettersSpliceOneLineAndKeepEveryOtherByte) {
  // German is in force for the whole table so that the confidence case proves 0.7 is written as
  // 0.70 and not with a comma. The outer `before` is this locale, restored after the loop; the
  // table's member of the same name is the text of a draft.
  const QLocale before;
  QLocale::setDefault(QLocale::German);
  // Rewriting a value replaces its line up to the end, so "model: old  # pinned by hand" becomes
  // "model: llama3" and the trailing comment goes. Blank text removes the line. A new key follows
  // the last key of its block, ahead of the blank line, and a missing block is appended after a
  // blank line at the end of the file. Removing the only key of a block removes the block's
  // heading as well. A value whose shape cannot be rewritten leaves the draft untouched.
  const struct {
    const char* what;
    QString before;
    std::function<void(ClassifyDraft&)> call;
    QString after;
  } cases[] = {
      {"runner true, no ocr block", kDraft, [](ClassifyDraft& d) { d.setOCRRunner(u"true"); },
       kDraft + u"\nocr:\n  ollama:\n    enabled: \"true\"\n"_s},
      {"runner auto, in place", kWithOCR, [](ClassifyDraft& d) { d.setOCRRunner(u"auto"); },
       QString(kWithOCR).replace(u"enabled: false   # off for now"_s, u"enabled: auto"_s)},
      {"image model removed", kWithOCR, [](ClassifyDraft& d) { d.setOCRModel(u" \t"); },
       QString(kWithOCR).remove(u"    model: llava\n"_s)},
      {"model trimmed", kDraft, [](ClassifyDraft& d) { d.setModel(u"  llama3 "); },
       QString(kDraft).replace(u"model: old  # pinned by hand"_s, u"model: llama3"_s)},
      {"model quoted", kDraft, [](ClassifyDraft& d) { d.setModel(u"a:b"); },
       QString(kDraft).replace(u"model: old  # pinned by hand"_s, u"model: \"a:b\""_s)},
      {"model removed", kDraft, [](ClassifyDraft& d) { d.setModel(u"   "); },
       QString(kDraft).remove(u"  model: old  # pinned by hand\n"_s)},
      {"endpoint added after the last key", kDraft,
       [](ClassifyDraft& d) { d.setEndpoint(u"http://localhost:11434"); },
       QString(kDraft).replace(u"[kept, as, is]\n"_s,
                               u"[kept, as, is]\n  endpoint: \"http://localhost:11434\"\n"_s)},
      {"engine", kDraft, [](ClassifyDraft& d) { d.setEngine(ClassifyEngine::rules); },
       QString(kDraft).replace(u"engine: apple"_s, u"engine: rules"_s)},
      {"confidence with a German locale", kDraft, [](ClassifyDraft& d) { d.setMinConfidence(0.7); },
       QString(kDraft).replace(u"0.55"_s, u"0.70"_s)},
      {"confidence removed with its emptied parent",
       u"version: 1\n\nclassify:\n  min_confidence: 0.5\n\nlint:\n  x: 1\n"_s,
       [](ClassifyDraft& d) { d.setMinConfidence(std::nullopt); },
       u"version: 1\n\nlint:\n  x: 1\n"_s},
      {"languages, no ocr block", kDraft,
       [](ClassifyDraft& d) {
         // The bare word no is a boolean in YAML 1.1, so it has to be written in quotes to remain
         // a language tag, while de stays plain.
         d.setVisionLanguages({u"de"_s, u"no"_s});
       },
       kDraft + u"\nocr:\n  vision_languages:\n    - de\n    - \"no\"\n"_s},
      {"languages into the ocr block", kWithOCR,
       [](ClassifyDraft& d) { d.setVisionLanguages({u"en-US"_s}); },
       kWithOCR + u"  vision_languages:\n    - en-US\n"_s},
      {"languages replaced", u"ocr:\n  vision_languages:\n    - fr\n    - it\n  x: 1\n"_s,
       [](ClassifyDraft& d) { d.setVisionLanguages({u"de"_s}); },
       u"ocr:\n  vision_languages:\n    - de\n  x: 1\n"_s},
      {"an inline empty list becomes a block", u"ocr:\n  vision_languages: []  # none yet\n"_s,
       [](ClassifyDraft& d) { d.setVisionLanguages({u"de"_s}); },
       u"ocr:\n  vision_languages: # none yet\n    - de\n"_s},
      {"a flow list is left alone", u"ocr:\n  vision_languages: [fr, it]\n"_s,
       [](ClassifyDraft& d) { d.setVisionLanguages({u"de"_s}); },
       u"ocr:\n  vision_languages: [fr, it]\n"_s},
      {"an engine key holding keys is left alone", u"classify:\n  engine:\n    name: x\n"_s,
       [](ClassifyDraft& d) { d.setEngine(ClassifyEngine::mlx); },
       u"classify:\n  engine:\n    name: x\n"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new editor per case keeps the status from carrying over: an earlier edit would leave it at
    // unsaved and hide a wrong result in the cases that expect idle.
    Held held(c.before);
    c.call(held.draft);
    EXPECT_EQ(held.text(), c.after);
    // The expected status follows from the texts: if the setter left the draft as it was, as with
    // the flow list, the editor must not claim unsaved changes.
    EXPECT_EQ(held.editor.status().kind,
              c.after == c.before ? Status::Kind::idle : Status::Kind::unsaved);
  }
  QLocale::setDefault(before);
}

// The test below runs its checks over this table, so a setter added to ClassifyDraft is covered
// there only once it has an entry here. Model and confidence appear twice because removing a key
// is a different edit from writing one.
const std::pair<const char*, std::function<void(ClassifyDraft&)>> kEverySetter[] = {
    {"engine", [](ClassifyDraft& d) { d.setEngine(ClassifyEngine::mlx); }},
    {"model", [](ClassifyDraft& d) { d.setModel(u"m"); }},
    {"model removed", [](ClassifyDraft& d) { d.setModel(u""); }},
    {"endpoint", [](ClassifyDraft& d) { d.setEndpoint(u"e"); }},
    {"confidence", [](ClassifyDraft& d) { d.setMinConfidence(0.9); }},
    {"confidence removed", [](ClassifyDraft& d) { d.setMinConfidence(std::nullopt); }},
    {"runner", [](ClassifyDraft& d) { d.setOCRRunner(u"auto"); }},
    {"image model", [](ClassifyDraft& d) { d.setOCRModel(u"llava"); }},
    {"languages", [](ClassifyDraft& d) { d.setVisionLanguages({u"de"_s}); }},
};

TEST(ClassifyDraft, EverySetterDoesNothingWithoutADraftOrOnATabIndentedLine) {
  // YAML forbids tabs as indentation. The tabbed line sits under people, far from the keys being
  // set, and still every setter must decline: one such line anywhere bars line edits to the whole
  // draft.
  const QString tabbed = kDraft + u"people:\n\t- Ann\n"_s;
  for (const auto& [what, call] : kEverySetter) {
    SCOPED_TRACE(what);
    Held none(kDraft);
    // The draft is dropped before the setter runs, so a setter that created a document of its own,
    // or touched the status, would show up in the two checks that follow.
    none.editor.setDraft(std::nullopt);
    call(none.draft);
    EXPECT_EQ(none.editor.draft(), std::nullopt);
    EXPECT_EQ(none.editor.status(), Status::idle());

    Held held(tabbed);
    call(held.draft);
    EXPECT_EQ(held.text(), tabbed);
    EXPECT_EQ(held.editor.status(), Status::idle());
  }
}

// --- The mutation rule, with the fake doctor counting checks -----------------

class ClassifyDraftEditorTest : public EditorTest {
 protected:
  // The text goes through the file, so the editor starts from a loaded and unchanged draft.
  // ASSERT_TRUE leaves only this helper when the write fails; the calling test carries on with
  // whatever the editor holds.
  void loadText(const QString& text) {
    ASSERT_TRUE(writeFile(text));
    load();
  }
  // This builds a new ClassifyDraft on each call, which works because the edited text lives in the
  // editor and not in the wrapper. It dereferences editor_, so it must not be called once that has
  // been reset.
  ClassifyDraft draft() { return ClassifyDraft(*editor_); }
};

TEST_F(ClassifyDraftEditorTest, SettingTheSameEngineChangesNothingUnlessTheLineIsRewritten) {
  loadText(u"version: 1\nclassify:\n  engine: mlx\n"_s);
  int draftSignals = 0;
  // The connection is tied to this object. Being declared after the counter, it is destroyed
  // first, which ends the connection before the counter the lambda refers to goes out of scope.
  QObject scope;
  QObject::connect(editor_.get(), &ConfigEditorState::draftChanged, &scope,
                   [&] { ++draftSignals; });
  // The line would come out exactly as it stands, so this counts as no edit. The wait that follows
  // gives a delayed check time to turn up before its absence is asserted.
  draft().setEngine(ClassifyEngine::mlx);
  idle(200ms);
  EXPECT_EQ(draftSignals, 0);
  EXPECT_TRUE(statuses_.isEmpty());
  EXPECT_TRUE(doctor_.calls().isEmpty());

  // The engine is the same again, but now rewriting the line drops "# note". What decides is
  // whether the text changes, not whether the value does, so this time the draft becomes unsaved
  // and is checked.
  loadText(u"version: 1\nclassify:\n  engine: mlx  # note\n"_s);
  draft().setEngine(ClassifyEngine::mlx);
  EXPECT_EQ(editor_->draft()->text(), u"version: 1\nclassify:\n  engine: mlx\n"_s);
  ASSERT_TRUE(waitForCalls(1));
  // waitForCalls returns once one check has arrived; this further wait is what would reveal a
  // second one.
  idle(200ms);
  EXPECT_EQ(doctor_.calls().size(), 1);
  EXPECT_EQ(editor_->status(), Status::unsaved());
}

TEST_F(ClassifyDraftEditorTest, PendingDefaultsCompareTextsAndLeaveOutWritesThatChangeNothing) {
  // All seven fields are set. The same object serves the case that lists everything in order and
  // the cases where nothing may be proposed despite a full set of defaults.
  const ClassifyDefaults full{.engine = u"ollama"_s,
                              .model = u"llama3"_s,
                              .endpoint = u"http://h:1"_s,
                              .minConfidence = u"0.7"_s,
                              .ocrRunner = u"true"_s,
                              .ocrModel = u"llava"_s,
                              .visionLanguages = u"de, en"_s};
  const QString vault = u"version: 1\n"_s;
  // An entry arises when the text that would be written differs from the text in the draft. A
  // draft holding 0.7 differs from the proposed 0.70 although the numbers are equal, while "
  // llama3 " trims to what is already there. Current is nullopt for a missing key and for an
  // engine word that is not known, but empty text for an empty list. Defaults that could not be
  // written, such as the engine "Ollama", give no entry.
  const struct Case {
    const char* what;
    QString text;
    ClassifyDefaults defaults;
    // key, current, proposed of every entry
    QList<std::tuple<QString, std::optional<QString>, QString>> entries;
  } cases[] = {
      {"confidence compared as text",
       u"classify:\n  min_confidence: 0.7\n"_s,
       {.minConfidence = u"0.7"_s},
       {{u"classify.min_confidence"_s, u"0.7"_s, u"0.70"_s}}},
      {"confidence already written",
       u"classify:\n  min_confidence: 0.70\n"_s,
       {.minConfidence = u"0.7"_s},
       {}},
      {"confidence that does not read", vault, {.minConfidence = u" 0.7"_s}, {}},
      {"an unknown draft engine",
       u"classify:\n  engine: gpt\n"_s,
       {.engine = u"ollama"_s},
       {{u"classify.engine"_s, std::nullopt, u"ollama"_s}}},
      {"an unknown default engine", vault, {.engine = u"Ollama"_s}, {}},
      {"order counts",
       u"ocr:\n  vision_languages:\n    - en\n    - de\n"_s,
       {.visionLanguages = u"de, en"_s},
       {{u"ocr.vision_languages"_s, u"en, de"_s, u"de, en"_s}}},
      {"an empty list",
       u"ocr:\n  vision_languages: []\n"_s,
       {.visionLanguages = u"de"_s},
       {{u"ocr.vision_languages"_s, u""_s, u"de"_s}}},
      {"a flow list cannot be rewritten",
       u"ocr:\n  vision_languages: [en]\n"_s,
       {.visionLanguages = u"de"_s},
       {}},
      {"a model differing by spaces only",
       u"classify:\n  model: llama3\n"_s,
       {.model = u" llama3 "_s},
       {}},
      {"a quoted runner reads as its text",
       u"ocr:\n  ollama:\n    enabled: \"true\"\n"_s,
       {.ocrRunner = u"true"_s},
       {}},
      {"everything, in table order",
       vault,
       full,
       {{u"classify.engine"_s, std::nullopt, u"ollama"_s},
        {u"classify.model"_s, std::nullopt, u"llama3"_s},
        {u"classify.endpoint"_s, std::nullopt, u"http://h:1"_s},
        {u"classify.min_confidence"_s, std::nullopt, u"0.70"_s},
        {u"ocr.ollama.enabled"_s, std::nullopt, u"true"_s},
        {u"ocr.ollama.model"_s, std::nullopt, u"llava"_s},
        {u"ocr.vision_languages"_s, std::nullopt, u"de, en"_s}}},
      {"nothing on a tab-indented draft", vault + u"x:\n\ty: 1\n"_s, full, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadText(c.text);
    QList<std::tuple<QString, std::optional<QString>, QString>> got;
    for (const Pending& p : draft().pendingDefaults(c.defaults)) {
      got.append({p.key, p.current, p.proposed});
      EXPECT_EQ(p.id(), p.key);
    }
    EXPECT_EQ(got, c.entries);
  }
  // Without a draft there is nothing to compare with, so even the full defaults propose nothing.
  editor_->setDraft(std::nullopt);
  EXPECT_TRUE(draft().pendingDefaults(full).isEmpty());
}

TEST_F(ClassifyDraftEditorTest, ApplyWritesInOrderAndOneCheckFollowsTheLastWrite) {
  loadText(u"version: 1\n\nclassify:\n  engine: apple  # default\n"_s);
  // The test measures the time between the last write and the check, so it sets the editor's
  // regular delay constant explicitly; the lower bound further down is meant for that delay.
  editor_->setCheckDelay(ConfigEditorState::kCheckDelay);
  const ClassifyDefaults defaults{
      .engine = u"ollama"_s, .minConfidence = u"0.7"_s, .visionLanguages = u"de, no"_s};
  // Three entries are expected: the engine differs, and the confidence and the languages are
  // missing from the draft. Fields the defaults leave empty propose nothing.
  const QList<Pending> pending = draft().pendingDefaults(defaults);
  ASSERT_EQ(pending.size(), 3);

  EXPECT_EQ(draft().apply(pending), (QStringList{u"classify.engine"_s, u"classify.min_confidence"_s,
                                                 u"ocr.vision_languages"_s}));
  // The time is taken directly after apply returns, so the distance to the check counts from the
  // last of the three writes. A check started by an earlier write would come too soon or add a
  // second call.
  const qint64 lastWrite = doctor_.nowMs();
  EXPECT_EQ(editor_->draft()->text(),
            u"version: 1\n\n"
            u"classify:\n"
            u"  engine: ollama\n"
            u"  min_confidence: 0.70\n"
            u"\n"
            u"ocr:\n"
            u"  vision_languages:\n"
            u"    - de\n"
            u"    - \"no\"\n"_s);
  // Comparing again after applying must find nothing. This holds because the proposed texts are
  // already in written form: 0.7 was proposed as 0.70, and 0.70 is what the draft now says.
  EXPECT_TRUE(draft().pendingDefaults(defaults).isEmpty());
  ASSERT_TRUE(waitForCalls(1));
  idle(300ms);
  ASSERT_EQ(doctor_.calls().size(), 1);
  // The coarse timer may fire up to 5 % early.
  EXPECT_GE(doctor_.calls()[0].atMs - lastWrite, 660);
  // The check has to see the edited text, so the copy handed to the doctor is searched for the new
  // engine line.
  EXPECT_TRUE(doctor_.calls()[0].copy.contains("  engine: ollama\n"));
  EXPECT_EQ(editor_->status(), Status::unsaved());
}

TEST_F(ClassifyDraftEditorTest, AWriteActsOnTheDraftOfItsMomentAndOutlivesNoEditor) {
  loadText(u"version: 1\n"_s);
  const QList<Pending> pending = draft().pendingDefaults({.model = u"llama3"_s});
  ASSERT_EQ(pending.size(), 1);
  // The entry was made while the draft had no classify block, and this edit creates one. Applying
  // the entry afterwards must add the model to that block; working from the text seen earlier
  // would lose the engine or write a second classify heading.
  draft().setEngine(ClassifyEngine::rules);
  draft().apply(pending);
  EXPECT_EQ(editor_->draft()->text(),
            u"version: 1\n\nclassify:\n  engine: rules\n  model: llama3\n"_s);

  // Entries are values that can be kept longer than the editor. The ClassifyDraft that produced
  // this one was a temporary, gone at the end of its statement, so write can depend neither on it
  // nor on the editor still being there.
  editor_.reset();
  pending.first().write();  // the editor is gone: nothing happens
}

}  // namespace
}  // namespace test
}  // namespace tavro::app
