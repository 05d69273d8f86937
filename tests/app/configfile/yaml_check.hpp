// Every edit result of the key-path, list and record tests goes through
// `checked`: an edit of a file that yaml-cpp (what the CLI reads vault.yaml
// with) reads must give a file that it still reads.
#pragma once

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <optional>
#include <source_location>
#include <string>

#include "core/configfile/config_document.hpp"

namespace tavro::app {

inline bool readsAsYaml(const QString& text) {
  try {
    YAML::Load(text.toUtf8().toStdString());
    return true;
  } catch (const YAML::Exception&) {
    return false;
  }
}

inline std::optional<ConfigDocument> checked(
    const ConfigDocument& input, std::optional<ConfigDocument> result,
    std::source_location at = std::source_location::current()) {
  if (result && readsAsYaml(input.fileText()) && !readsAsYaml(result->fileText())) {
    ADD_FAILURE_AT(at.file_name(), int(at.line())) << "valid YAML became invalid:\n--- before\n"
                                                   << input.text().toStdString() << "--- after\n"
                                                   << result->text().toStdString();
  }
  return result;
}

inline std::optional<ConfigDocument> checked(
    const ConfigDocument& input, const ConfigDocument& result,
    std::source_location at = std::source_location::current()) {
  return checked(input, std::optional<ConfigDocument>(result), at);
}

// The edited text, or none when the edit refused.
inline std::optional<QString> textOf(const std::optional<ConfigDocument>& document) {
  return document ? std::optional<QString>(document->text()) : std::nullopt;
}

}  // namespace tavro::app
