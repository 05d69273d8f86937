/*
 * Moves the seven default texts between the preferences and a struct, and renders them as a YAML
 * fragment. Loading and saving both go through forEachField, so they share one pairing of keys and
 * fields. The texts are stored as typed; trimming, parsing and quoting happen only when they are
 * read for the preview or the language list.
 */
#include "core/classify/classify_defaults.hpp"

#include "core/classify/values.hpp"
#include "core/configfile/config_document.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;

namespace {

// Each field with its key, in field order.
template <class Defaults, class Visit>
void forEachField(Defaults& d, Visit visit) {
  using Key = ClassifyDefaults::Key;
  // A new field must be added to this list, or load and save will pass it over. The order also
  // decides which failure save returns when several keys fail.
  visit(Key::engine, d.engine);
  visit(Key::model, d.model);
  visit(Key::endpoint, d.endpoint);
  visit(Key::minConfidence, d.minConfidence);
  visit(Key::ocrRunner, d.ocrRunner);
  visit(Key::ocrModel, d.ocrModel);
  visit(Key::visionLanguages, d.visionLanguages);
}

// The line `prefix` and the value, trimmed and quoted as the draft's setters
// write it; no line when the trimmed value is empty (the setter would remove
// the key).
void appendText(QStringList& lines, QStringView prefix, QStringView value) {
  const QStringView trimmed = trimSpacesAndTabs(value);
  if (!trimmed.isEmpty()) lines.append(prefix.toString() + ConfigDocument::quoteIfNeeded(trimmed));
}

}  // namespace

ClassifyDefaults ClassifyDefaults::load(const Preferences& preferences) {
  ClassifyDefaults d;
  forEachField(d, [&](const QString& key, QString& field) {
    field = preferences.textOnly(key).value_or(QString());
  });
  return d;
}

std::expected<void, QString> ClassifyDefaults::save(Preferences& preferences) const {
  std::expected<void, QString> result;
  forEachField(*this, [&](const QString& key, const QString& field) {
    auto stored = preferences.setText(key, field);
    // Only the first failure is kept: once `result` holds an error, later ones are dropped, but
    // the remaining keys are still written.
    if (!stored && result) result = std::move(stored);
  });
  return result;
}

bool ClassifyDefaults::isEmpty() const {
  // The languages are judged by their parsed list, so a text such as " , " counts as empty, while
  // a single space in any of the other six counts as set.
  return engine.isEmpty() && model.isEmpty() && endpoint.isEmpty() && minConfidence.isEmpty() &&
         ocrRunner.isEmpty() && ocrModel.isEmpty() && visionLanguageList().isEmpty();
}

std::optional<ClassifyEngine> ClassifyDefaults::resolvedEngine() const {
  return ClassifyEngine::fromRawValue(engine);
}

QStringList ClassifyDefaults::visionLanguageList() const { return languageList(visionLanguages); }

QStringList ClassifyDefaults::languageList(QStringView text) {
  QStringList out;
  for (const QStringView piece : text.tokenize(u',')) {
    const QStringView tag = trimSpacesAndTabs(piece);
    // Dropping empty pieces makes stray commas harmless: "de, ,en," gives de and en.
    if (!tag.isEmpty()) out.append(tag.toString());
  }
  return out;
}

QString ClassifyDefaults::yamlPreview() const {
  QStringList classify;
  if (const auto e = resolvedEngine()) classify.append(u"  engine: "_s + e->rawValue());
  appendText(classify, u"  model: ", model);
  appendText(classify, u"  endpoint: ", endpoint);
  // A text that is not a number yields no line, so the preview never shows an unreadable
  // confidence.
  if (const auto n = readDecimal(minConfidence)) {
    classify.append(u"  min_confidence: "_s + formatConfidence(*n));
  }

  QStringList ocr;
  const QStringList languages = visionLanguageList();
  if (!languages.isEmpty()) {
    ocr.append(u"  vision_languages:"_s);
    for (const QString& language : languages) {
      ocr.append(u"    - "_s + ConfigDocument::quoteIfNeeded(language));
    }
  }
  // Collected apart from `ocr` so that the `ollama:` line is written only when something stands
  // under it.
  QStringList ollama;
  appendText(ollama, u"    enabled: ", ocrRunner);
  appendText(ollama, u"    model: ", ocrModel);
  // The nested block goes in as one entry with its own line breaks, so the join below adds a break
  // only before it.
  if (!ollama.isEmpty()) ocr.append(u"  ollama:"_s + u'\n' + ollama.join(u'\n'));

  QStringList blocks;
  // A block's heading is added only with lines beneath it, so with nothing to write `blocks` is
  // empty and the result is "".
  if (!classify.isEmpty()) blocks.append(u"classify:\n"_s + classify.join(u'\n'));
  if (!ocr.isEmpty()) blocks.append(u"ocr:\n"_s + ocr.join(u'\n'));
  return blocks.join(u'\n');
}

}  // namespace tavro::app
