/*
 * Picks out of a failed run the case where tavro names a mistake in a config file, and words it
 * for people with or without its line number.
 */
#include "core/vaults/vault_file_mistake.hpp"

#include "core/vaults/vaults_texts.hpp"

namespace tavro::app {

namespace texts = vaults_texts;

std::optional<VaultFileMistake> VaultFileMistake::of(const TavroCLIError& error) {
  if (error.kind != TavroCLIError::Kind::commandFailed || !error.problem) return std::nullopt;
  const ConfigProblem& problem = *error.problem;
  // A file that could not be read holds no mistake to put right.
  if (problem.code == u"unreadable" || !problem.file || problem.file->isEmpty()) return std::nullopt;
  VaultFileMistake mistake;
  mistake.file = *problem.file;
  // A line outside 1 to 999999999 is dropped before the narrowing to int. For 0 the mistake itself
  // stays, and headline() and remedy() use their wording without a line.
  if (problem.line && *problem.line >= 1 && *problem.line <= 999999999) mistake.line = int(*problem.line);
  mistake.detail = error.message;
  return mistake;
}

QString VaultFileMistake::headline() const {
  return line ? texts::kMistakeAtLine.toString().arg(*line) : texts::kMistake.toString();
}

QString VaultFileMistake::remedy() const {
  return texts::kMistakeRemedy.toString().arg(line ? texts::kMistakeLine.toString().arg(*line)
                                                   : texts::kMistakeIt.toString());
}

}  // namespace tavro::app
