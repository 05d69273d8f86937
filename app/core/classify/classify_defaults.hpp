// The app-wide classification defaults: seven texts kept in the app's
// preferences, given to every vault created in the app and offered to an
// existing vault through "Apply defaults…". The empty text means unset.
//
//   ClassifyDefaults defaults = ClassifyDefaults::load(preferences);
//   if (!defaults.isEmpty()) preview->setPlainText(defaults.yamlPreview());
//   defaults.model = u"llama3"_s;
//   defaults.save(preferences);  // all seven keys, empty ones as ""
//
// Comparing the defaults with a vault's draft and writing them into it is
// ClassifyDraft's work (classify_draft.hpp).
#pragma once

#include <expected>
#include <optional>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/classify/classify_engine.hpp"
#include "core/preferences/preferences.hpp"

namespace tavro::app {

struct ClassifyDefaults {
  // The preference key of each field; every reader and writer of these
  // preferences uses them.
  struct Key {
    static inline const QString engine = QStringLiteral("defaultClassifyEngine");
    static inline const QString model = QStringLiteral("defaultClassifyModel");
    static inline const QString endpoint = QStringLiteral("defaultClassifyEndpoint");
    static inline const QString minConfidence = QStringLiteral("defaultClassifyMinConfidence");
    static inline const QString ocrRunner = QStringLiteral("defaultOCROllamaEnabled");
    static inline const QString ocrModel = QStringLiteral("defaultOCROllamaModel");
    static inline const QString visionLanguages = QStringLiteral("defaultOCRVisionLanguages");
  };

  QString engine;           // classify.engine: an engine's raw value
  QString model;            // classify.model
  QString endpoint;         // classify.endpoint: the Ollama daemon's address
  QString minConfidence;    // classify.min_confidence: a decimal number as text
  QString ocrRunner;        // ocr.ollama.enabled
  QString ocrModel;         // ocr.ollama.model
  QString visionLanguages;  // ocr.vision_languages: tags separated by commas ("de, en")

  // The seven keys as stored; a key that is missing or holds something other
  // than text reads as "".
  static ClassifyDefaults load(const Preferences& preferences);
  // Stores all seven fields as texts, an empty one as "" (never removed).
  // Every key is tried; the first failure is returned.
  std::expected<void, QString> save(Preferences& preferences) const;

  // Nothing to give a vault: the six texts are "" exactly (spaces count as
  // set) and the language list is empty.
  bool isEmpty() const;
  // The engine `engine` names exactly; none for "" or any other text.
  std::optional<ClassifyEngine> resolvedEngine() const;
  // languageList(visionLanguages).
  QStringList visionLanguageList() const;
  // The comma-separated tags, each trimmed of spaces and tabs, empty ones
  // left out, in order (repeats kept).
  static QStringList languageList(QStringView text);

  // The vault.yaml fragment a new vault receives from these defaults, each
  // value as ClassifyDraft writes it: a `classify:` block (engine when it
  // names an engine; model and endpoint trimmed and quoted as needed;
  // min_confidence when it reads as a number, with two decimals), then an
  // `ocr:` block (vision_languages, then ollama's enabled and model, trimmed
  // and quoted as needed). Two-space indentation, no final line break; ""
  // when nothing would be written.
  QString yamlPreview() const;

  bool operator==(const ClassifyDefaults&) const = default;
};

}  // namespace tavro::app
