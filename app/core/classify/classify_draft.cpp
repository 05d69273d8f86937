/*
 * Reads and edits the classification and OCR keys of the editor's draft without keeping any text
 * of its own. Readers look at the draft as it stands, while setters build a Transform, a function
 * from a document to an edited document or nullopt, and hand it to the editor's mutate. The same
 * builders feed pendingDefaults, which tries an edit on the current draft and then stores it for
 * later, so an accepted default makes the same splice as a direct setter call. Stored writes run
 * against whatever draft the editor holds by then.
 */
#include "core/classify/classify_draft.hpp"

#include <algorithm>
#include <cmath>

#include <QPointer>

#include "core/classify/values.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
using Transform = ConfigEditorState::Transform;

namespace {

const QStringList kEnginePath{u"classify"_s, u"engine"_s};
const QStringList kModelPath{u"classify"_s, u"model"_s};
const QStringList kEndpointPath{u"classify"_s, u"endpoint"_s};
const QStringList kMinConfidencePath{u"classify"_s, u"min_confidence"_s};
const QStringList kOCRRunnerPath{u"ocr"_s, u"ollama"_s, u"enabled"_s};
const QStringList kOCRModelPath{u"ocr"_s, u"ollama"_s, u"model"_s};
constexpr QStringView kOCR = u"ocr";
constexpr QStringView kVisionLanguages = u"vision_languages";

// Looks at the whole document, not just the keys edited here, so one such line anywhere blocks the
// edits. Only the first character counts: a tab inside a value does not match.
bool hasTabIndentedLine(const ConfigDocument& document) {
  const QStringList lines = document.lines();
  return std::ranges::any_of(lines, [](const QString& line) { return line.startsWith(u'\t'); });
}

// The edit, refused on a draft with a tab-indented line: such a line's depth
// cannot be told, so no splice can be placed safely. The scalar edits refuse
// it themselves; the list and block edits would not.
Transform guarded(Transform edit) {
  // The check runs when the Transform is called, not when it is built, so a write stored in a
  // PendingDefault still tests the draft of that later moment. The return type is spelled out
  // because nullopt and the edit's result are different types and could not be deduced together.
  return [edit = std::move(edit)](const ConfigDocument& d) -> std::optional<ConfigDocument> {
    if (hasTabIndentedLine(d)) return std::nullopt;
    return edit(d);
  };
}

// The scalar set to the text trimmed and quoted as needed, or removed when
// nothing remains.
Transform settingText(const QStringList& path, QStringView text) {
  // Made into an owned string before the lambda captures it, since the caller's view may be gone
  // when a stored edit runs. " llama3 " becomes "llama3"; a text of blanks becomes empty and
  // selects the removal below.
  const QString value = trimSpacesAndTabs(text).toString();
  return guarded([path, value](const ConfigDocument& d) {
    return value.isEmpty() ? d.removingScalar(path)
                           : d.settingScalar(path, value, ConfigDocument::Literal::no);
  });
}

Transform settingEngine(ClassifyEngine engine) {
  const QString value = engine.rawValue();
  return guarded([value](const ConfigDocument& d) {
    return d.settingScalar(kEnginePath, value, ConfigDocument::Literal::no);
  });
}

// The minimum confidence as already formatted, written unquoted.
Transform settingConfidence(const QString& formatted) {
  return guarded([formatted](const ConfigDocument& d) {
    return d.settingScalar(kMinConfidencePath, formatted, ConfigDocument::Literal::yes);
  });
}

// Removal needs an edit of its own here: settingConfidence writes whatever text it is given and,
// unlike settingText, does not take an empty one as a request to remove.
Transform removingConfidence() {
  return guarded([](const ConfigDocument& d) { return d.removingScalar(kMinConfidencePath); });
}

Transform settingVisionLanguages(const QStringList& languages) {
  return guarded([languages](const ConfigDocument& d) -> std::optional<ConfigDocument> {
    // The key is tested before its block. A draft that has the key also has the ocr block, so the
    // other order would insert a second vision_languages instead of replacing the items of the
    // first.
    if (d.hasNested(kOCR, kVisionLanguages)) {
      return d.replacingNestedList(kOCR, kVisionLanguages, languages);
    }
    if (d.block(kOCR)) return d.insertingNestedList(kOCR, kVisionLanguages, languages);
    // These lines are appended as finished text, so indentation and quoting are done here, while
    // the two list edits above receive the plain items. With de and en, and no quotes needed, the
    // body is "  vision_languages:", "    - de", "    - en": two spaces place the key under ocr,
    // four place the items under the key.
    QStringList body{u"  vision_languages:"_s};
    for (const QString& language : languages) {
      body.append(u"    - "_s + ConfigDocument::quoteIfNeeded(language));
    }
    return d.appendingBlock(kOCR, body);
  });
}

// No draft and no readable scalar both give nullopt; a caller that must tell them apart has to
// look at document().
std::optional<QString> scalarAt(const std::optional<ConfigDocument>& draft,
                                const QStringList& path) {
  return draft ? draft->scalar(path) : std::nullopt;
}

// Whether the edit would change the draft's text.
bool changes(const std::optional<ConfigDocument>& draft, const Transform& edit) {
  if (!draft) return false;
  // A trial run: the edit reads the const draft and returns a separate document, so the editor is
  // untouched. A refused edit counts as no change, as does one that writes what is already there.
  const std::optional<ConfigDocument> edited = edit(*draft);
  return edited && edited->text() != draft->text();
}

}  // namespace

std::optional<ClassifyEngine> ClassifyDraft::engine() const {
  const std::optional<QString> raw = scalarAt(document(), kEnginePath);
  // A word such as "Ollama" is read but matches no raw value, so this gives none while
  // namesEngine() still says true.
  return raw ? ClassifyEngine::fromRawValue(*raw) : std::nullopt;
}

bool ClassifyDraft::namesEngine() const { return scalarAt(document(), kEnginePath).has_value(); }

std::optional<QString> ClassifyDraft::model() const { return scalarAt(document(), kModelPath); }

std::optional<QString> ClassifyDraft::endpoint() const {
  return scalarAt(document(), kEndpointPath);
}

std::optional<QString> ClassifyDraft::minConfidence() const {
  return scalarAt(document(), kMinConfidencePath);
}

std::optional<QString> ClassifyDraft::ocrRunner() const {
  return scalarAt(document(), kOCRRunnerPath);
}

std::optional<QString> ClassifyDraft::ocrModel() const {
  return scalarAt(document(), kOCRModelPath);
}

std::optional<QStringList> ClassifyDraft::visionLanguages() const {
  return document() ? document()->listItems(kOCR, kVisionLanguages) : std::nullopt;
}

bool ClassifyDraft::visionLanguagesEditable() const {
  if (!document()) return false;
  // The one shape refused is a key that is present but whose items do not read as a plain list. An
  // absent key passes on the first half, because the list can then be added.
  return !document()->hasNested(kOCR, kVisionLanguages) || visionLanguages().has_value();
}

void ClassifyDraft::setEngine(ClassifyEngine engine) { state_->mutate(settingEngine(engine)); }

void ClassifyDraft::setModel(QStringView model) { state_->mutate(settingText(kModelPath, model)); }

void ClassifyDraft::setEndpoint(QStringView endpoint) {
  state_->mutate(settingText(kEndpointPath, endpoint));
}

void ClassifyDraft::setOCRRunner(QStringView runner) {
  state_->mutate(settingText(kOCRRunnerPath, runner));
}

void ClassifyDraft::setOCRModel(QStringView model) {
  state_->mutate(settingText(kOCRModelPath, model));
}

void ClassifyDraft::setMinConfidence(std::optional<double> value) {
  // NaN and the infinities match neither branch, so the value already in the draft stays instead
  // of being removed.
  if (!value) {
    state_->mutate(removingConfidence());
  } else if (std::isfinite(*value)) {
    state_->mutate(settingConfidence(formatConfidence(*value)));
  }
}

void ClassifyDraft::setVisionLanguages(const QStringList& languages) {
  state_->mutate(settingVisionLanguages(languages));
}

QList<ClassifyDraft::PendingDefault> ClassifyDraft::pendingDefaults(
    const ClassifyDefaults& defaults) const {
  QList<PendingDefault> out;
  // A reference, not a copy. It holds throughout because nothing below mutates the editor; the
  // stored writes must not capture it, since the draft may have been replaced when they run.
  const std::optional<ConfigDocument>& draft = document();
  if (!draft) return out;

  // The write goes through the editor's mutation rule when it runs, on the
  // draft of that moment.
  const QPointer<ConfigEditorState> editor(state_);
  const auto add = [&](const QString& key, std::optional<QString> current, QString proposed,
                       Transform edit) {
    // An entry whose write would change nothing (a default that differs only
    // by surrounding spaces, a list the draft holds in a shape that cannot be
    // rewritten) would stay offered for ever.
    if (!changes(draft, edit)) return;
    // The write owns its copies of the editor pointer and the edit, because it runs after this
    // function and its locals are gone. The edit may be moved only now, after changes() has used
    // it.
    out.append(PendingDefault{key, std::move(current), std::move(proposed),
                              [editor, edit = std::move(edit)] {
                                // QPointer becomes null when the editor is destroyed, which turns
                                // a late write into nothing rather than a call through a dangling
                                // pointer.
                                if (editor) editor->mutate(edit);
                              }});
  };
  // A default text is proposed when it is set and the draft's value is absent
  // or differs.
  const auto addText = [&](const QString& key, const QString& proposed,
                           const std::optional<QString>& current, const QStringList& path) {
    // The default is compared untrimmed. " llama3 " against a held llama3 passes this test, and
    // add then drops it because the trimmed write changes nothing.
    if (proposed.isEmpty() || current == proposed) return;
    add(key, current, proposed, settingText(path, proposed));
  };

  // An unknown word in the draft reads as none, so it counts as different and is offered with no
  // current value. The this-> is needed because the local engine hides the method.
  if (const auto engine = defaults.resolvedEngine(); engine && this->engine() != *engine) {
    const auto current = this->engine();
    add(u"classify.engine"_s, current ? std::optional(current->rawValue()) : std::nullopt,
        engine->rawValue(), settingEngine(*engine));
  }
  addText(u"classify.model"_s, defaults.model, model(), kModelPath);
  addText(u"classify.endpoint"_s, defaults.endpoint, endpoint(), kEndpointPath);
  if (const auto n = readDecimal(defaults.minConfidence)) {
    const QString formatted = formatConfidence(*n);
    // Only the default is formatted. A draft holding 0.8 differs from the text "0.80" and is
    // offered the rewrite; one holding 0.80 is not.
    if (minConfidence() != formatted) {
      add(u"classify.min_confidence"_s, minConfidence(), formatted, settingConfidence(formatted));
    }
  }
  addText(u"ocr.ollama.enabled"_s, defaults.ocrRunner, ocrRunner(), kOCRRunnerPath);
  addText(u"ocr.ollama.model"_s, defaults.ocrModel, ocrModel(), kOCRModelPath);
  const QStringList languages = defaults.visionLanguageList();
  const std::optional<QStringList> held = visionLanguages();
  // An absent or unreadable list counts as empty, so any default list differs from it. Order
  // matters too: de, en is not en, de.
  if (!languages.isEmpty() && languages != held.value_or(QStringList())) {
    add(u"ocr.vision_languages"_s, held ? std::optional(held->join(u", ")) : std::nullopt,
        languages.join(u", "), settingVisionLanguages(languages));
  }
  return out;
}

QStringList ClassifyDraft::apply(const QList<PendingDefault>& pending) const {
  QStringList keys;
  for (const PendingDefault& entry : pending) {
    // Each write starts from the draft the previous one left. The test avoids the exception that
    // calling an empty std::function throws.
    if (entry.write) entry.write();
    // The key is added whether or not the write changed the draft, so the result lists what was
    // processed.
    keys.append(entry.key);
  }
  return keys;
}

}  // namespace tavro::app
