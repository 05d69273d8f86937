// The informational notes shown before a pull. They gate nothing: whoever
// publishes weights sets their terms, and reading them is the user's part.

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/models/internal.hpp"

namespace tavro::models {

namespace {

constexpr std::string_view kOllamaLibrary = "https://ollama.com/library/";

// The library page of a model of the Ollama library itself; none for a name
// from another registry or namespace.
std::optional<std::string> ollamaLibraryPage(std::string_view model) {
  std::string_view bare = str::TrimSpace(model);
  bare = bare.substr(0, bare.find(':'));
  if (bare.empty() || str::Contains(bare, "/")) return std::nullopt;
  return fmt::format("{}{}", kOllamaLibrary, bare);
}

}  // namespace

std::string LicenseNote(std::string_view repo) {
  return fmt::format(
      "Model: {}\n"
      "License: the terms of these weights are set by whoever published them, not by Tavro.\n"
      "  Tavro ships and redistributes no model weights; it downloads these on your\n"
      "  behalf, and you receive them as a downstream user.\n"
      "  Read the terms at {}\n"
      "This note is informational. It does not gate the download: Tavro neither checks\n"
      "nor enforces model licenses. Reading and honouring them is yours to do, exactly as\n"
      "if you had installed the model any other way.",
      repo, ModelPage(repo));
}

std::string OllamaLicenseNote(std::string_view model) {
  auto page = ollamaLibraryPage(model);
  return fmt::format(
      "Model: {} (pulled by your local Ollama daemon, not by Tavro)\n"
      "License: the terms of these weights are set by whoever published them, not by Tavro,\n"
      "  which ships and redistributes no model weights.\n"
      "  {}\n"
      "This note is informational. It does not gate the pull: Tavro neither checks nor\n"
      "enforces model licenses. Reading and honouring them is yours to do, exactly as if\n"
      "you had run `ollama pull` yourself.",
      model, page ? "Read the terms at " + *page : "consult the model's publisher for its license terms");
}

}  // namespace tavro::models
