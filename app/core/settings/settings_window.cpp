/*
 * Turns what the app knows into the labels, hints and dot colours of the Settings window, keeping
 * no state between calls. The functions work from their arguments, except that paneHint loads the
 * stored classification defaults, appVersion asks QCoreApplication and revealedForLog looks at the
 * disk. The fixed wording comes from settings_texts; an absent value either gets fallback wording
 * or is passed on as none.
 */
#include "core/settings/settings_window.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/classify/classify_defaults.hpp"
#include "core/classify/classify_engine.hpp"
#include "core/configfile/config_document.hpp"
#include "core/settings/settings_texts.hpp"

namespace tavro::app {

namespace texts = settings_texts;

QString rawValue(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::appearance: return texts::kPaneAppearance.toString();
    case SettingsPane::classification: return texts::kPaneClassification.toString();
    case SettingsPane::privacy: return texts::kPanePrivacy.toString();
    // Leaves the switch for the return below it, which also gives a value outside the enum a
    // label. With no default case, a compiler that checks switches can point out a pane added
    // without one.
    case SettingsPane::general: break;
  }
  return texts::kPaneGeneral.toString();
}

std::optional<SettingsPane> settingsPaneFromRaw(const QString& text) {
  // Compares with rawValue itself, so the labels are written in one place. The match is exact,
  // case included, and a pane missing from kAllSettingsPanes is not found.
  for (SettingsPane pane : kAllSettingsPanes) {
    if (rawValue(pane) == text) return pane;
  }
  return std::nullopt;
}

std::optional<QString> paneHint(SettingsPane pane, const Preferences& prefs) {
  if (pane != SettingsPane::classification) return std::nullopt;
  const std::optional<ClassifyEngine> engine = ClassifyDefaults::load(prefs).resolvedEngine();
  return engine ? engine->rawValue() : texts::kHintUnset.toString();
}

PaneDot paneDot(SettingsPane pane, const VersionSkew& skew) {
  if (pane != SettingsPane::privacy) return PaneDot::accent;
  return skew.isWarning() ? PaneDot::ochre : PaneDot::ink3;
}

QString appVersion() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? texts::kFromSource.toString() : version;
}

QString appVersionLine() { return texts::kAppLine.toString() + appVersion(); }

QString cliVersionLine(const std::optional<QString>& cliVersion) {
  return cliVersion ? texts::kCliLine.toString() + *cliVersion : texts::kNoAnswerYet.toString();
}

QString modeNote(TavroAppearance appearance, bool schemeIsDark) {
  switch (appearance) {
    case TavroAppearance::light: return texts::kPinnedLight.toString();
    case TavroAppearance::dark: return texts::kPinnedDark.toString();
    case TavroAppearance::system: break;
  }
  return texts::kFollowing.toString().arg(schemeIsDark ? u"dark" : u"light");
}

QString localReadingBody(const std::optional<DoctorPayload>& machineReport) {
  using namespace settings_texts;
  QStringList engines;
  if (machineReport) {
    for (const ClassifyEngine engine : ClassifyEngine::allCases()) {
      if (!EngineStatus::fromReport(engine, &*machineReport).isSelectable()) continue;
      switch (engine) {
        case ClassifyEngine::apple:
          engines.append(kLocalApple.toString());
          break;
        case ClassifyEngine::mlx:
          engines.append(kLocalMlx.toString());
          break;
        case ClassifyEngine::ollama:
          engines.append(kLocalOllama.toString());
          break;
        case ClassifyEngine::rules:
          engines.append(kLocalRules.toString());
          break;
      }
    }
  }
  QString body = kLocalStart.toString();
  if (!engines.isEmpty()) {
    // The last engine is taken off before the rest are joined. With A, B and C, C comes off and
    // the text reads A, B, then kLocalOr, then C; with A alone the list is now empty and A stands
    // by itself.
    const QString last = engines.takeLast();
    body += kLocalWith.toString() + (engines.isEmpty() ? last : engines.join(u", ") + kLocalOr.toString() + last);
  }
  return body + kLocalEnd.toString();
}

QString foundViaLine(ResolvedBinary::Source source, const std::optional<QString>& cliVersion) {
  return texts::kFoundVia.toString() + ResolvedBinary::describedAs(source) + texts::kReportsVersion.toString() +
         cliVersion.value_or(texts::kNoVersion.toString());
}

std::optional<QString> auditLogPath(const std::optional<DoctorPayload>& report) {
  // An empty path counts as no log, so a caller gets either a path with text in it or none.
  if (!report || !report->auditLog || report->auditLog->isEmpty()) return std::nullopt;
  return report->auditLog;
}

QString revealedForLog(const QString& log) {
  // Climbs one folder at a time until something exists: for /a/b/c.log with only /a on disk it
  // tries /a/b, then stops at /a. The root ends the climb, and so does a path that is its own
  // parent, which would otherwise loop for ever.
  QFileInfo at(log);
  while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath()) at.setFile(at.absolutePath());
  return at.absoluteFilePath();
}

}  // namespace tavro::app
