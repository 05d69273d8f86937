// What people read on the Lint screen (its decided texts are in
// core/lint/lint_texts.hpp).
#pragma once

#include <QString>

namespace tavro::app::vaults_texts {

inline const QString kLintTitle = QStringLiteral("Lint");
inline const QString kRerun = QStringLiteral("Re-run");
inline const QString kNotRunPrompt = QStringLiteral("Check the vault against its own conventions");
inline const QString kRunLint = QStringLiteral("Run lint");
// The findings list, for screen readers.
inline const QString kFindingsName = QStringLiteral("Lint findings");

}  // namespace tavro::app::vaults_texts
