// What a vault card shows for each state of its facts.
#include "core/vaults/vault_card.hpp"

#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"

namespace tavro::app {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand outside the
// unnamed namespace below, where that lookup would miss them. Tones come out as the enumerator's
// number, to be looked up in CardTone.
void PrintTo(const VaultCardPill& p, std::ostream* os) {
  PrintTo(p.text, os);
  *os << " in " << int(p.foreground) << " on " << int(p.background);
}
// Lists of stats are compared whole in StatsShowWhatTheCommandsReported, so a mismatch prints
// every entry through this: value, key, then tone.
void PrintTo(const VaultCardStat& s, std::ostream* os) {
  PrintTo(s.value, os);
  *os << ' ';
  PrintTo(s.key, os);
  *os << " in " << int(s.tone);
}

namespace {

using T = CardTone;

// The config path is fixed and only the name varies, so every probe built here points to the same
// vault.yaml.
VaultProbe found(const QString& name) { return VaultProbe::found({"/v/vault.yaml", name}); }

// Only the counts are filled. An empty map still makes a payload, which the card must tell apart
// from counts that are all zero; see FooterCountsDoctorsFindings.
DoctorPayload doctorWith(QMap<QString, qint64> counts) {
  DoctorPayload d;
  d.counts = std::move(counts);
  return d;
}

// Keeps findings and counts in step: {"warning", "error", "warning"} gives three findings and the
// counts warning 2, error 1. An empty list gives a report without findings, which is not the same
// as no report.
LintPayload lintOf(const QStringList& severities) {
  LintPayload lint;
  for (const QString& s : severities) {
    lint.findings.append(LintFinding{.rule = "r", .severity = s, .path = "a.pdf", .message = "m"});
    // QMap's operator[] inserts a zero for a severity not seen before, so the first finding of
    // each kind brings its count to 1.
    ++lint.counts[s];
  }
  return lint;
}

// The total is a key of its own and is not summed here, so a map without "total" stands for a
// catalog that reported none.
DoctypeCatalogPayload catalogWith(QMap<QString, qint64> counts) {
  DoctypeCatalogPayload catalog;
  catalog.counts = std::move(counts);
  return catalog;
}

// A found vault with every command answered.
VaultCardFacts settledVault() {
  // The tests copy this and change what they need. Its doctor reports two failures, so a case that
  // expects "ready" has to replace the doctor first, as `healthy` does below.
  return {.path = "/v",
          .probe = found("Family"),
          .doctor = doctorWith({{"ok", 7}, {"warn", 0}, {"fail", 2}}),
          .documents = 12345,
          .lint = lintOf({"info", "info", "info"}),
          .catalog = catalogWith({{"total", 14}, {"vault", 2}}),
          .settled = true};
}

// Each row gives the facts and the two flags handed to vaultCardLook, with the texts and tones
// expected. Tones that follow from `active` or from a missing vault alone are worked out in the
// loop instead of being repeated in the rows.
TEST(VaultCard, LooksThroughALoad) {
  struct Case {
    const char* name;
    VaultCardFacts facts;
    bool active;
    // For a found vault with a path this picks the pill, "named in vault.yaml" or "folder name".
    // The title stays "Family" either way, and the missing and empty-path rows show the same pill
    // for both values.
    bool nameIsAuthored;
    QString title;
    VaultCardPill pill;
    QString state;
    // The tone that goes with the state, apart from the tone of its text, which the loop checks as
    // stateTextTone: a card never asked has ink3 here and ink2 there.
    T stateTint;
    QString footer;
  };
  const VaultCardFacts never{.path = "/v"};
  VaultCardFacts probing = settledVault();
  probing.probing = true;
  // Unsettled with a found probe held is what gives "asking tavro…". `reloading` below is probing
  // too but stays settled, so it keeps its verdict.
  probing.settled = false;
  // Without this reset the footer would go on showing the held counts, as the `reloading` row
  // does, instead of "asking doctor…".
  probing.doctor.reset();
  VaultCardFacts reloading = settledVault();  // a forced reload from the vault page
  reloading.probing = true;
  // The earlier doctor report is left in place on purpose: a missing vault still shows the checks
  // it last had in the footer.
  VaultCardFacts missing = settledVault();
  missing.probe = VaultProbe::missing("no vault.yaml found at /v");
  // A vault.yaml with a mistake: the name it was found by, and the mistake
  // in a line rather than in the parser's words.
  VaultCardFacts mistaken = settledVault();
  // Copied before the probe is replaced by a missing one. From here to the end of the test the
  // name hides the helper found().
  const VaultIdentity found = mistaken.probe->identity;
  mistaken.probe = VaultProbe::missing(found.configPath + ": parse: yaml: line 21: while parsing a flow "
                                       "sequence: did not find expected ',' or ']'\nchoose the vault.yaml",
                                       VaultFileMistake{.file = found.configPath, .line = 21});
  // Puts the identity back on the new probe. The name "Family" is held nowhere else in these
  // facts, so the expected title depends on it.
  mistaken.probe->identity = found;
  // A held "missing" answer wins over loading: although this is probing and unsettled, the row
  // expects the reason and not "asking tavro…".
  VaultCardFacts missingAgain = missing;
  missingAgain.probing = true;
  missingAgain.settled = false;
  VaultCardFacts noPath{.path = ""};
  VaultCardFacts noPathFound = settledVault();
  // The probe still names the vault "Family", yet the title must stay "Let tavro decide", since
  // the empty path decides it.
  noPathFound.path = "";
  VaultCardFacts healthy = settledVault();
  // A warning does not make a vault unready: with fail at 0 the state is "ready", and the footer
  // reads "9 fine · 1 warning" with the zero left out.
  healthy.doctor = doctorWith({{"ok", 9}, {"warn", 1}, {"fail", 0}});
  VaultCardFacts noPathHealthy = healthy;
  noPathHealthy.path = "";

  // The two booleans in each row are `active`, then `nameIsAuthored`; the compiler will not notice
  // if they are swapped.
  const Case cases[] = {
      {"never asked", never, false, false, "not asked yet", {"\u2026", T::ink3, T::sunk}, "not asked yet",
       T::ink3, "doctor has not answered"},
      {"never asked, active", never, true, false, "not asked yet", {"\u2026", T::ink3, T::sunk},
       "not asked yet", T::accent, "doctor has not answered"},
      {"loading, found probe held", probing, false, true, "Family",
       {"named in vault.yaml", T::green, T::greenTint}, "asking tavro\u2026", T::green, "asking doctor\u2026"},
      {"loading, settled kept", reloading, true, false, "Family", {"folder name", T::ink3, T::sunk},
       "in use \u2014 doctor reports a failure", T::red, "Checks: 7 fine \u00B7 2 failed"},
      // Never "ready" above a doctor line with a failure.
      {"found, failing", settledVault(), false, false, "Family", {"folder name", T::ink3, T::sunk},
       "not ready \u2014 doctor reports a failure", T::red, "Checks: 7 fine \u00B7 2 failed"},
      {"found, failing, active", settledVault(), true, true, "Family",
       {"named in vault.yaml", T::green, T::greenTint}, "in use \u2014 doctor reports a failure", T::red,
       "Checks: 7 fine \u00B7 2 failed"},
      {"found, not active", healthy, false, false, "Family", {"folder name", T::ink3, T::sunk}, "ready",
       T::green, "Checks: 9 fine \u00B7 1 warning"},
      {"found, active", healthy, true, true, "Family", {"named in vault.yaml", T::green, T::greenTint},
       "in use \u2014 this window is showing it", T::accent, "Checks: 9 fine \u00B7 1 warning"},
      {"missing, active", missing, true, true, "Unavailable", {"unavailable", T::ochre, T::ochreTint},
       "no vault.yaml found at /v", T::red, "Checks: 7 fine \u00B7 2 failed"},
      {"mistake in its vault.yaml", mistaken, false, false, "Family", {"unavailable", T::ochre, T::ochreTint},
       "vault.yaml has a mistake at line 21", T::red, "Checks: 7 fine \u00B7 2 failed"},
      {"missing held while loading", missingAgain, false, false, "Unavailable",
       {"unavailable", T::ochre, T::ochreTint}, "no vault.yaml found at /v", T::red, "Checks: 7 fine \u00B7 2 failed"},
      {"empty path, never asked", noPath, true, false, "Let tavro decide", {"no path set", T::accent, T::accentTint},
       "not asked yet", T::accent, "doctor has not answered"},
      {"empty path, found, failing", noPathFound, false, true, "Let tavro decide",
       {"no path set", T::accent, T::accentTint}, "not ready \u2014 doctor reports a failure", T::red,
       "Checks: 7 fine \u00B7 2 failed"},
      {"empty path, found", noPathHealthy, false, true, "Let tavro decide", {"no path set", T::accent, T::accentTint},
       "ready", T::green, "Checks: 9 fine \u00B7 1 warning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VaultCardLook look = vaultCardLook(c.facts, c.active, c.nameIsAuthored);
    EXPECT_EQ(look.title, c.title);
    EXPECT_EQ(look.pill, c.pill);
    EXPECT_EQ(look.stateText, c.state);
    EXPECT_EQ(look.stateTint, c.stateTint);
    EXPECT_EQ(look.footerNote, c.footer);
    // The active card keeps its accent outline, wash and gear whatever it holds.
    EXPECT_EQ(look.border, c.active ? T::accent : T::rule);
    // An inactive card has no wash at all, which is nullopt and not some neutral tone.
    EXPECT_EQ(look.footerWash, c.active ? std::optional(T::accentTint) : std::nullopt);
    EXPECT_EQ(look.gearTint, c.active ? T::accent : T::ink2);
    // Unavailable needs an answer that found nothing. A vault not asked yet has no probe, so it
    // keeps the ordinary tones.
    const bool unavailable = c.facts.probe && !c.facts.probe->isFound();
    EXPECT_EQ(look.unavailable.has_value(), unavailable);
    EXPECT_EQ(look.stateTextTone, unavailable ? T::red : T::ink2);
    EXPECT_EQ(look.titleTone, unavailable ? T::ink3 : T::ink);
    // Here unavailable comes before active, while border and gear follow `active` alone. The
    // "missing, active" row therefore has an accent border around an ink3 mark.
    EXPECT_EQ(look.markTint, unavailable ? T::ink3 : c.active ? T::accent : T::ink2);
  }
}

TEST(VaultCard, TheEmptyPathNamesWhatTavroResolves) {
  const VaultCardLook look = vaultCardLook({.path = ""}, false, false);
  EXPECT_TRUE(look.stats.isEmpty());
  EXPECT_EQ(look.pathLine, "the vault tavro finds by itself");
  EXPECT_EQ(look.tooltip, "No path is set, so tavro finds the vault by itself, as it does in a "
            "terminal: the one set for this session, else one the app was started inside, else the one last "
            "chosen with tavro use.");

  const VaultCardLook other = vaultCardLook({.path = "/home/a/My Vault"}, false, false);
  EXPECT_EQ(other.pathLine, "/home/a/My Vault");
  EXPECT_EQ(other.tooltip, "/home/a/My Vault");
}

// The parts come in a fixed order, fine, warnings, failed, and zeros are dropped. Keys such as
// "skip" are not shown: fail 1, warn 3, ok 1, skip 4 gives "1 fine · 3 warnings · 1 failed".
TEST(VaultCard, FooterCountsDoctorsFindings) {
  struct Case {
    std::optional<DoctorPayload> doctor;
    bool probing;
    QString footer;
  };
  const Case cases[] = {
      {doctorWith({{"ok", 7}, {"warn", 0}, {"fail", 2}}), false, "Checks: 7 fine \u00B7 2 failed"},
      {doctorWith({{"fail", 1}, {"warn", 3}, {"ok", 1}, {"skip", 4}}), false, "Checks: 1 fine \u00B7 3 warnings \u00B7 1 failed"},
      {doctorWith({{"ok", 0}, {"warn", 0}, {"fail", 0}}), false, "Checks: nothing to report"},
      {doctorWith({{"skip", 2}}), false, "Checks: nothing to report"},
      // An empty map is no report.
      {doctorWith({}), false, "doctor has not answered"},
      {doctorWith({}), true, "asking doctor\u2026"},
      {std::nullopt, true, "asking doctor\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.footer.toStdString());
    VaultCardFacts facts = settledVault();
    facts.doctor = c.doctor;
    facts.probing = c.probing;
    EXPECT_EQ(vaultCardLook(facts, false, false).footerNote, c.footer);
  }
}

// The lint figure counts findings of every severity, while its tone follows the worst one: green
// for info or none, ochre for a warning, red for an error. So warning, error, warning shows a red
// 3.
TEST(VaultCard, StatsShowWhatTheCommandsReported) {
  struct Case {
    const char* name;
    std::function<void(VaultCardFacts&)> change;
    QList<VaultCardStat> stats;
  };
  const Case cases[] = {
      {"three info findings",
       [](VaultCardFacts&) {},
       {{"12345", "documents", T::ink}, {"14", "doctypes", T::ink}, {"3", "lint", T::green}}},
      {"a warning", [](VaultCardFacts& f) { f.lint = lintOf({"info", "warning"}); },
       {{"12345", "documents", T::ink}, {"14", "doctypes", T::ink}, {"2", "lint", T::ochre}}},
      {"an error among warnings", [](VaultCardFacts& f) { f.lint = lintOf({"warning", "error", "warning"}); },
       {{"12345", "documents", T::ink}, {"14", "doctypes", T::ink}, {"3", "lint", T::red}}},
      {"no findings", [](VaultCardFacts& f) { f.lint = lintOf({}); },
       {{"12345", "documents", T::ink}, {"14", "doctypes", T::ink}, {"0", "lint", T::green}}},
      {"nothing reported",
       [](VaultCardFacts& f) {
         // An answer that is absent shows a dash in ink3, never a zero; the "no findings" row
         // above is the one that shows 0.
         f.documents.reset();
         f.lint.reset();
         f.catalog.reset();
       },
       {{"\u2014", "documents", T::ink3}, {"\u2014", "doctypes", T::ink3}, {"\u2014", "lint", T::ink3}}},
      {"a catalog without a total", [](VaultCardFacts& f) { f.catalog = catalogWith({{"vault", 2}}); },
       {{"12345", "documents", T::ink}, {"\u2014", "doctypes", T::ink3}, {"3", "lint", T::green}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so that one row's change cannot carry over to the next.
    VaultCardFacts facts = settledVault();
    c.change(facts);
    EXPECT_EQ(vaultCardLook(facts, false, false).stats, c.stats);
  }
  VaultCardFacts bare = settledVault();
  bare.lint.reset();
  const VaultCardLook look = vaultCardLook(bare, false, false);
  // The separate lint fields are empty when there is no report, although the stats list shows a
  // dash for it; the doctype value is not affected.
  EXPECT_EQ(look.lintValue, std::nullopt);
  EXPECT_EQ(look.lintTint, std::nullopt);
  EXPECT_EQ(look.doctypeValue, "14");
}

// Only 1 takes the singular; 0 is plural like the rest.
TEST(VaultCard, CountedTitle) {
  EXPECT_EQ(countedTitle(0), "0 vaults on this computer");
  EXPECT_EQ(countedTitle(1), "1 vault on this computer");
  EXPECT_EQ(countedTitle(2), "2 vaults on this computer");
  EXPECT_EQ(countedTitle(12), "12 vaults on this computer");
}

// The heading counts the vaults the cards name, so "Let tavro decide" beside
// the card of the same vault adds none, and says which vault it is.
TEST(VaultCard, TheHeadingCountsVaultsAndWhereTavroDecidesNamesItsOwn) {
  // Sets only the path and the probe, so the counts and path lines expected below rest on those
  // two alone.
  const auto card = [](const QString& path, std::optional<VaultProbe> probe) {
    VaultCardFacts f;
    f.path = path;
    f.probe = std::move(probe);
    return f;
  };
  // The config path is what makes two cards one vault: "/h" and "/h/vault.yaml" both carry this
  // identity and count once.
  const VaultProbe household = VaultProbe::found({"/h/vault.yaml", "Household"});
  const VaultProbe other = VaultProbe::found({"/o/vault.yaml", "Other"});
  const struct {
    QList<VaultCardFacts> cards;
    qsizetype vaults;
  } cases[] = {
      {{card("", household), card("/h", household)}, 1},
      {{card("", other), card("/h", household)}, 2},
      // Two paths to one vault.yaml.
      {{card("", std::nullopt), card("/h", household), card("/h/vault.yaml", household)}, 1},
      // Not asked yet: counted by path; where tavro decides, not at all.
      {{card("", std::nullopt), card("/h", std::nullopt)}, 1},
      // A path that holds no vault is none; one whose vault.yaml has a mistake is one.
      {{card("", VaultProbe::missing("no vault")), card("/gone", VaultProbe::missing("no vault"))}, 0},
      {{card("/h", VaultProbe::missing("/h/vault.yaml: parse: yaml: line 3: unknown key \"vesrion\"",
                                       VaultFileMistake{.file = "/h/vault.yaml", .line = 3}))},
       1},
      {{card("", std::nullopt)}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vaultsNamed(c.cards), c.vaults);

  EXPECT_EQ(vaultCardLook(card("", household), false, false).pathLine,
            "the vault tavro finds by itself: Household");
  // A found vault without a name is shown by its config path instead. With no probe, as in the
  // next check, nothing is added after the phrase.
  EXPECT_EQ(vaultCardLook(card("", VaultProbe::found({"/n/vault.yaml", std::nullopt})), false, false).pathLine,
            "the vault tavro finds by itself: /n/vault.yaml");
  EXPECT_EQ(vaultCardLook(card("", std::nullopt), false, false).pathLine, "the vault tavro finds by itself");
}

}  // namespace
}  // namespace tavro::app
