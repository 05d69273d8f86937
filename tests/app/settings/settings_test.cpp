/*
 * Pins the exact wording and colours that the settings panes, footer, appearance note and privacy
 * facts show. The functions under test mostly take all they need as arguments and return a value,
 * so the tests compare results directly, often over a table of cases. Three tests lean on outside
 * state: the classification hint reads a Preferences file in a temporary directory, the app
 * version line reads the version QCoreApplication holds for the whole process, and the log reveal
 * depends on which files and folders exist on disk.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/classify/classify_defaults.hpp"
#include "core/preferences/preferences.hpp"
#include "core/settings/settings_window.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

TEST(SettingsPanes, LabelsInSidebarOrderAndBack) {
  QStringList labels;
  // The label is also the raw value, so each one must turn back into its own pane. Rewording a
  // label therefore changes what settingsPaneFromRaw accepts.
  for (SettingsPane pane : kAllSettingsPanes) {
    labels.append(rawValue(pane));
    EXPECT_EQ(settingsPaneFromRaw(rawValue(pane)), pane);
  }
  EXPECT_EQ(labels, QStringList({"General", "Appearance", "Classification", "Privacy & audit"}));
  // Matching is exact: "general" fails on its case, and "Privacy" fails because it is only the
  // start of "Privacy & audit".
  EXPECT_EQ(settingsPaneFromRaw("general"), std::nullopt);
  EXPECT_EQ(settingsPaneFromRaw("Privacy"), std::nullopt);
}

TEST(SettingsPanes, ClassificationHintIsTheStoredEngineElseUnset) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("app.conf"));
  EXPECT_EQ(paneHint(SettingsPane::classification, prefs), "unset");
  // The stored text is matched as it stands, neither trimmed nor lower-cased: " mlx" and "MLX"
  // both count as unset, while "mlx" is shown.
  const struct {
    QString stored;
    QString hint;
  } cases[] = {{"", "unset"},           {"bogus", "unset"},    {"MLX", "unset"},   {" mlx", "unset"},
               {"apple", "apple"},      {"mlx", "mlx"},        {"ollama", "ollama"}, {"rules", "rules"}};
  for (const auto& c : cases) {
    // The same prefs object serves every case, so a failed write has to stop the test; otherwise
    // the hint would be compared against the previous case's engine.
    ASSERT_TRUE(prefs.setText(ClassifyDefaults::Key::engine, c.stored));
    EXPECT_EQ(paneHint(SettingsPane::classification, prefs), c.hint) << c.stored.toStdString();
  }
  // "rules" is still stored from the last case, which shows that these panes ignore the engine and
  // give no hint at all rather than "unset".
  for (SettingsPane pane : {SettingsPane::general, SettingsPane::appearance, SettingsPane::privacy}) {
    EXPECT_EQ(paneHint(pane, prefs), std::nullopt);
  }
}

TEST(SettingsPanes, OnlyThePrivacyDotTellsOfAVersionSkew) {
  const VersionSkew skews[] = {VersionSkew::cliTooOld("0.0.1", "0.1.0"), VersionSkew::cliTooNew("1.0.0", 0),
                               VersionSkew::unknown("dev")};
  // Each kind of skew turns the privacy dot ochre, and the general dot keeps the accent colour it
  // has without one.
  for (const VersionSkew& skew : skews) {
    EXPECT_EQ(paneDot(SettingsPane::privacy, skew), PaneDot::ochre);
    EXPECT_EQ(paneDot(SettingsPane::general, skew), PaneDot::accent);
  }
  EXPECT_EQ(paneDot(SettingsPane::privacy, VersionSkew::compatible()), PaneDot::ink3);
  EXPECT_EQ(paneDot(SettingsPane::classification, VersionSkew::compatible()), PaneDot::accent);
}

TEST(SettingsFooter, VersionLines) {
  // The version belongs to the whole process, so it is put back below for later tests. The checks
  // in between are EXPECTs, which carry on after a failure and so still reach that line.
  const QString kept = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QString());
  EXPECT_EQ(appVersionLine(), "tavro-app from source");
  QCoreApplication::setApplicationVersion("0.3.1");
  EXPECT_EQ(appVersionLine(), "tavro-app 0.3.1");
  QCoreApplication::setApplicationVersion(kept);
  EXPECT_EQ(cliVersionLine(std::nullopt), u"tavro \u2014 no answer yet"_s);
  EXPECT_EQ(cliVersionLine(u"0.2.0"_s), "tavro 0.2.0");
}

TEST(AppearanceNote, PinnedModesNeverMentionTheSystemsScheme) {
  // Both values of the system's scheme must give the same sentence for a pinned mode; only the
  // system mode reads the flag.
  for (bool dark : {false, true}) {
    EXPECT_EQ(modeNote(TavroAppearance::light, dark), "Pinned to light, whatever the system is set to.");
    EXPECT_EQ(modeNote(TavroAppearance::dark, dark), "Pinned to dark, whatever the system is set to.");
  }
  EXPECT_EQ(modeNote(TavroAppearance::system, true),
            u"Following the system \u2014 currently dark. It changes with the system's colour scheme."_s);
  EXPECT_EQ(modeNote(TavroAppearance::system, false),
            u"Following the system \u2014 currently light. It changes with the system's colour scheme."_s);
}

TEST(PrivacyFacts, FoundViaNamesThePlaceAndTheReportedVersion) {
  using Source = ResolvedBinary::Source;
  EXPECT_EQ(foundViaLine(Source::environment, u"0.2.0"_s), u"found via your TAVRO_BIN variable \u00B7 reports version 0.2.0"_s);
  // With no version reported the line keeps its shape and ends in a dash.
  EXPECT_EQ(foundViaLine(Source::bundled, std::nullopt),
            u"found via the copy beside the app \u00B7 reports version \u2014"_s);
  EXPECT_EQ(foundViaLine(Source::standard, u"0.2.0"_s),
            u"found via a standard location \u00B7 reports version 0.2.0"_s);
  EXPECT_EQ(foundViaLine(Source::path, u"0.2.0"_s), u"found via your PATH \u00B7 reports version 0.2.0"_s);
}

// Only the engines this computer's doctor reports ready are named; before
// a report, none.
TEST(PrivacyFacts, LocalReadingNamesOnlyTheEnginesThisComputerHas) {
  // Fills in only the name and status of each check, which is all the sentence is built from.
  const auto report = [](const QList<std::pair<QString, QString>>& rows) {
    DoctorPayload p;
    for (const auto& [name, status] : rows) p.checks.append(DoctorCheck{.name = name, .status = status, .detail = {}});
    return p;
  };
  const QString start = u"OCR, extraction and classification all run locally"_s;
  const QString end = u". This app only asks tavro and shows you its answers; it opens no network connection of its own."_s;
  // Only "ok" counts as ready: in the second case ollama's "warn" leaves it out just as "fail"
  // leaves out the other two. Names are joined with commas and a final "or", and with no ready
  // engine the middle part vanishes.
  const struct {
    const char* what;
    std::optional<DoctorPayload> machine;
    QString middle;
  } cases[] = {
      {"no report yet", std::nullopt, u""_s},
      {"this computer: rules alone",
       report({{"classify:apple", "fail"}, {"classify:mlx", "fail"}, {"classify:ollama", "warn"}, {"classify:rules", "ok"}}),
       u" \u2014 here with tavro's own rules"_s},
      {"rules and a daemon", report({{"classify:ollama", "ok"}, {"classify:rules", "ok"}}),
       u" \u2014 here with an Ollama daemon on loopback or tavro's own rules"_s},
      {"three ready", report({{"classify:mlx", "ok"}, {"classify:ollama", "ok"}, {"classify:rules", "ok"}}),
       u" \u2014 here with MLX weights, an Ollama daemon on loopback or tavro's own rules"_s},
      {"no engine rows", report({{"pdftotext", "ok"}}), u""_s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localReadingBody(c.machine), start + c.middle + end) << c.what;
  }
}

// The log is where tavro's report says it writes it, its default among
// them; "Show in Folder" shows the log once written, else the nearest
// folder that is there.
TEST(PrivacyFacts, AuditLogFromTheDoctorReport) {
  DoctorPayload report;
  EXPECT_EQ(auditLogPath(std::nullopt), std::nullopt);
  EXPECT_EQ(auditLogPath(report), std::nullopt) << "no vault loaded";
  report.auditLog = u"/v/vault.log"_s;
  EXPECT_EQ(auditLogPath(report), u"/v/vault.log"_s);

  QTemporaryDir dir;
  const QString root = dir.path();
  // Only root/logs is made. The missing logs/2026 below therefore makes the search climb two
  // levels from the file, while a missing file in logs itself climbs one.
  ASSERT_TRUE(QDir().mkpath(root + "/logs"));
  QFile written(root + "/logs/kept.log");
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  written.close();
  EXPECT_EQ(revealedForLog(root + "/logs/kept.log"), root + "/logs/kept.log");
  EXPECT_EQ(revealedForLog(root + "/logs/vault.log"), root + "/logs");
  EXPECT_EQ(revealedForLog(root + "/logs/2026/vault.log"), root + "/logs");
}

}  // namespace
}  // namespace tavro::app
