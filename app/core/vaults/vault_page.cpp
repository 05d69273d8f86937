/*
 * Turns tavro's answers and the vault.yaml draft into the words, tints and rows of a vault's page.
 * The functions keep no state beyond a few constant name lists: the caller passes in the lint,
 * doctor and catalog answers and gets plain values back. An answer that is not there comes in as
 * an empty optional and leads to a wording of its own or an empty result, not to an error. The
 * file part compares two documents line by line, and the editing part builds its report of outside
 * changes on that comparison.
 */
#include "core/vaults/vault_page.hpp"

#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include "core/classify/classification_tab.hpp"
#include "core/configedit/section_edits.hpp"
#include "core/vaults/vault_file_mistake.hpp"
#include "core/vaults/vault_page_texts.hpp"

namespace tavro::app {

namespace texts = vault_page_texts;

// --- Overview ---------------------------------------------------------------------

namespace vault_overview {

// Zero is a real count and prints as "0"; only a missing count gets the placeholder.
QString tileValue(std::optional<qint64> value) {
  return value ? QString::number(*value) : texts::kNoValue;
}

// Severities with a count of zero are left out: 2 errors, no warnings and 1 info give "2 error"
// and "1 info" with the separator between them. No lint at all and a lint that found nothing have
// different texts.
QString lintSplit(const std::optional<LintPayload>& lint) {
  if (!lint) return texts::kLintSource;
  // Split as the tile counts: this computer's unfinished changes are
  // warnings beside tavro's own.
  const std::pair<QString, qint64> split[] = {{QStringLiteral("error"), lint->errorCount()},
                                              {QStringLiteral("warning"), lint->warningsListed()},
                                              {QStringLiteral("info"), lint->infoCount()}};
  QStringList parts;
  for (const auto& [severity, count] : split) {
    if (count >= 1) parts.append(QString::number(count) + u' ' + severity);
  }
  return parts.isEmpty() ? texts::kNothingReported : parts.join(texts::kSplitSeparator);
}

// The worst severity present decides, and infos alone still give green. Without a lint there is no
// tint, so an unanswered question does not look like a good result.
std::optional<PageTint> lintTint(const std::optional<LintPayload>& lint) {
  if (!lint) return std::nullopt;
  if (lint->errorCount() >= 1) return PageTint::red;
  if (lint->warningsListed() >= 1) return PageTint::ochre;
  return PageTint::green;
}

const QStringList& vocabularyKeys() {
  static const QStringList keys{QStringLiteral("companies"), QStringLiteral("areas"),
                                QStringLiteral("fiscal_years"), QStringLiteral("lifecycle")};
  return keys;
}

// The sum starts only at the first list the draft holds. Three companies and an empty areas list
// give 3, a lone empty list gives 0, and a draft with none of the lists gives none, which
// tileValue() shows as its placeholder.
std::optional<qint64> vocabularyCount(const std::optional<ConfigDocument>& draft) {
  if (!draft) return std::nullopt;
  std::optional<qint64> sum;
  for (const QString& key : vocabularyKeys()) {
    if (const std::optional<QStringList> items = draft->listItems(vocabulary::kTagsKey, key)) {
      sum = sum.value_or(0) + items->size();
    }
  }
  return sum;
}

// A missing vault gets no number even if a draft is at hand.
std::optional<qint64> vocabularyTile(const std::optional<ConfigDocument>& draft, bool vaultMissing) {
  if (vaultMissing) return std::nullopt;
  return vocabularyCount(draft);
}

// The refusal decides: a mistake passed without one is ignored. With both, the headline is used
// because it can name the line to look at.
QString doctypesSource(const std::optional<QString>& refusal, const std::optional<VaultFileMistake>& mistake) {
  if (!refusal) return texts::kDoctypesSource;
  return mistake ? mistake->headline() : texts::kDoctypesRefused;
}

std::optional<InterruptedNote> interruptedNote(const std::optional<LintPayload>& lint) {
  // The qualified name reaches the function in the outer namespace; without it, this function
  // would be a candidate for the call as well.
  std::optional<InterruptedNote> note = tavro::app::interruptedNote(lint);
  // Another computer's alone is finished there: nothing here is offered.
  if (!note || unfinishedChanges(*lint).isEmpty()) return note;
  // The text is put together again from its parts, with the sentence on finishing placed ahead of
  // what is said about other computers.
  note->text = note->meaning + u' ' + texts::kInterruptedFinishes;
  if (!note->elsewhere.isEmpty()) note->text += u' ' + note->elsewhere;
  return note;
}

std::optional<FollowingNote> followingNote(TreeWatch::Gap gap) {
  QString why;
  // The cases that break only choose the reason and share the title and closing words below. There
  // is no default, so a Gap value added later needs its own case or it would reach the end with an
  // empty reason.
  switch (gap) {
    case TreeWatch::Gap::none: return std::nullopt;
    case TreeWatch::Gap::tooManyFolders:
      // A fixed English locale groups the digits the same way on each computer, to suit the
      // English sentence: 10000 would read "10,000".
      why = texts::kTooManyFolders.arg(QLocale(QLocale::English).toString(TreeWatch::kMostFolders));
      break;
    case TreeWatch::Gap::systemLimit: why = texts::kSystemFollowsNoMore; break;
    case TreeWatch::Gap::unreadable: why = texts::kFoldersUnfollowable; break;
    case TreeWatch::Gap::elsewhere: return FollowingNote{texts::kLookedFor, texts::kLookedForMeans};
  }
  return FollowingNote{texts::kNotWhollyFollowed, why + u' ' + texts::kNotWhollyFollowedMeans};
}

// Doctor checks that concern the vault and not the computer. splitChecks() puts a name that is not
// listed here under the computer, so a new check about the vault has to be added.
const QStringList& vaultScoped() {
  static const QStringList names{QStringLiteral("vault"),         QStringLiteral("vault-root"),
                                 QStringLiteral("doctypes"),      QStringLiteral("xattr"),
                                 QStringLiteral("pending-batch"), QStringLiteral("lock-note"),
                                 QStringLiteral("filing-record"), QStringLiteral("vault-copy")};
  return names;
}

const QStringList& macOnlyTools() {
  static const QStringList names{QStringLiteral("spotlight"), QStringLiteral("brctl")};
  return names;
}

// Both lists keep the order of the doctor's report, and both are empty without one. A macOS tool
// is left out only while its status is "unavailable"; with another status it is listed like the
// rest.
CheckSplit splitChecks(const std::optional<DoctorPayload>& doctor) {
  CheckSplit split;
  if (!doctor) return split;
  for (const DoctorCheck& check : doctor->checks) {
    // A macOS tool this computer cannot have leaves nothing to do here.
    if (macOnlyTools().contains(check.name) && check.status == u"unavailable") continue;
    (vaultScoped().contains(check.name) ? split.vault : split.computer).append(check);
  }
  return split;
}

PageTint checkTint(const QString& status) {
  if (status == u"fail") return PageTint::red;
  if (status == u"warn") return PageTint::ochre;
  if (status == u"ok") return PageTint::green;
  // "unavailable" and statuses unknown here end in the neutral tint, so they raise no alarm.
  return PageTint::ink3;
}

namespace {

// A check without a title of its own shows its raw name, so a newly added check still gets a
// readable row.
QString titleOf(const QString& check) {
  for (const texts::CheckTitle& t : texts::kCheckTitles) {
    if (t.check == check) return t.title.toString();
  }
  return check;
}

// What doctor found, for a row that is not a classifier's.
QString found(const DoctorCheck& check) {
  const QString& name = check.name;
  const QString reason = check.reason.value_or(QString());
  // Comes before the tests by name, so the branches below need not tell a tool this system cannot
  // have from one that is failing.
  if (check.status == u"unavailable") return texts::kOnlyOnAMacDetail;
  if (name == u"vault") {
    if (check.status == u"ok") return check.detail;  // the vault.yaml's path
    // The same line VaultFileMistake::of draws: a file that could not be opened has no mistake to
    // point at. The value is built only for its headline.
    if (check.problem && check.problem->code != u"unreadable") {
      return VaultFileMistake{.file = check.problem->file.value_or(QString()),
                              .line = check.problem->line ? std::optional(int(*check.problem->line)) : std::nullopt}
          .headline();
    }
    if (reason == u"not_found") return texts::kNoVaultFile;
    return texts::kNotAvailable;
  }
  if (name == u"vault-root") {
    if (check.status == u"ok") return check.detail;  // the folder's path
    if (reason == u"missing") return texts::kRootMissing;
    if (reason == u"not_a_folder") return texts::kRootNotAFolder;
    return texts::kRootUnreadable;
  }
  if (name == u"xattr") {
    // The reason is tested before the status, so lost tags are reported with their count whatever
    // the status says.
    if (reason == u"tags_lost") {
      const qint64 lost = check.documents.value_or(0);
      return lost == 1 ? texts::kTagsLostOne : texts::kTagsLostMany.arg(lost);
    }
    return check.status == u"ok" ? texts::kTagsWork : texts::kTagsFail;
  }
  if (name == u"doctypes") {
    if (check.status == u"ok") return texts::kDoctypesReady;
    if (check.problem && check.problem->line) return texts::kDoctypeMistakeAt.arg(*check.problem->line);
    return texts::kDoctypeMistake;
  }
  if (name == u"pending-batch") {
    if (reason == u"elsewhere") return texts::kChangeElsewhere.arg(check.host.value_or(texts::kAnotherComputer));
    return reason == u"finish_failed" ? texts::kChangeStuck : texts::kChangeUnfinished;
  }
  // Only the file name is shown here, as in "copy.yaml" for "/a/copy.yaml"; checkWords() puts the
  // full path in the help.
  if (name == u"vault-copy") return texts::kConfigCopy.arg(QFileInfo(check.path.value_or(check.detail)).fileName());
  if (name == u"lock-note") return texts::kNoteUnusable;
  if (name == u"filing-record") {
    return reason == u"unreadable_record" ? texts::kRecordUnreadable : texts::kRecordUnfinished;
  }
  if (name == u"audit-log") return texts::kLogHeld;
  if (name == u"tavro-nativa") {
    if (check.status == u"ok") return texts::kScansRead;
    return reason.startsWith(u"chosen_") ? texts::kScanReaderChosenMissing : texts::kScanReaderMissing;
  }
  // A working reader skips this block and the next, and gets its words from the general "ok"
  // branch below.
  if (name == u"ocr:ollama" && check.status != u"ok") {
    if (reason == u"not_enabled") return texts::kOllamaReaderOff;
    if (reason == u"model_not_configured") return texts::kOllamaReaderNoModel;
    if (reason == u"bad_endpoint") return texts::kOllamaReaderBadAddress;
    return texts::kOllamaReaderNoServer;
  }
  if (name == u"ocr:vision" && check.status != u"ok") {
    if (reason == u"languages_missing" || reason == u"no_language_data") return texts::kLanguagesMissing;
    return texts::kScanReaderMissing;
  }
  if (check.status == u"ok") {
    // A known path wins over the other wordings; the four readers named below are called built in
    // only when the check gives no path.
    if (check.path) return texts::kFoundAt.arg(*check.path);
    const bool builtIn = name == u"ocr:plaintext" || name == u"ocr:office" || name == u"ocr:textutil" ||
                         name == u"ocr:legacyoffice";
    return builtIn ? texts::kBuiltInReader : texts::kReady;
  }
  if (reason == u"not_installed") return name == u"ollama" ? texts::kOllamaNotInstalled : texts::kNotInstalled;
  return texts::kNotAvailable;
}

}  // namespace

// Gives a row its title, its short detail and its longer help. The plan tells which classifiers
// read this vault's documents; without one, the help makes no claim about who is used.
CheckWords checkWords(const DoctorCheck& check, const std::optional<DoctorPlan>& plan) {
  CheckWords out{titleOf(check.name), {}, {}};
  const bool pending = check.name == u"pending-batch" || check.name == u"lock-note" ||
                       check.name == u"filing-record";
  // Has to be tested before the prefix below, which this name also matches. The row describes the
  // plan carried by the check itself, not the one passed in.
  if (check.name == u"classify:chain") {
    out.detail = check.plan ? chainInWords(*check.plan) : texts::kNotAvailable;
    out.help = out.detail;
    return out;
  }
  if (check.name.startsWith(u"classify:")) {
    // 9 is the length of "classify:", so "classify:rules" leaves "rules". A name that matches no
    // known engine gets the plain wording that follows.
    const std::optional<ClassifyEngine> engine = ClassifyEngine::fromRawValue(check.name.sliced(9));
    if (!engine) {
      out.detail = check.status == u"ok" ? texts::kReady : texts::kNotAvailable;
      out.help = out.detail;
      return out;
    }
    const EngineStatus status(*engine, check);
    // The row names the engine: what it lacks is said without naming it again.
    out.detail = check.status == u"ok"            ? (*engine == ClassifyEngine::rules ? texts::kBuiltInReader
                                                                                      : texts::kReady)
                 : check.status == u"unavailable" ? texts::kOnlyOnAMacDetail
                                                  : status.why();
    // Who reads this vault's documents, and whether this tier is among them.
    const bool reads = plan && plan->order.contains(engine->rawValue());
    // The vault asks for this engine, yet the plan's order lacks it. This must come before the
    // next branch, which would match as well and say only that the engine is not used.
    if (plan && !reads && plan->engine == engine->rawValue()) {
      out.help = texts::kEngineCannotRunHere.arg(chainInWords(*plan));
    } else if (plan && !reads) {
      out.help = texts::kNotUsedByThisVault.arg(chainInWords(*plan));
    } else if (check.status == u"unavailable") {
      out.help = texts::kNeverUsedHere;
    } else {
      out.help = out.detail;
    }
    return out;
  }
  out.detail = found(check);
  out.help = pending ? out.detail + QStringLiteral(". ") + texts::kChangeFinishes : out.detail;
  // Runs after the general wording because it replaces both title and help: a change begun on
  // another computer is finished there, so the advice for this one would mislead. An unknown host
  // falls back to a general phrase, and the computer's tag is added only when known.
  if (check.reason == u"elsewhere") {
    out.title = texts::kElsewhereTitle;
    const QString tag = check.computer ? texts::kComputerTag.arg(*check.computer) : QString();
    out.help = texts::kChangeElsewhere.arg(check.host.value_or(texts::kAnotherComputer) + tag) +
               QStringLiteral(". ") + texts::kFinishedElsewhere;
  } else if (check.name == u"vault-copy") {
    out.help = out.detail + QStringLiteral(". ") + texts::kMergeTheCopy.arg(check.path.value_or(check.detail));
  }
  if (check.status == u"unavailable") out.help = texts::kNeverUsedHere;
  return out;
}

QString waitingLine(bool probing) { return probing ? texts::kAskingDoctor : texts::kDoctorNotAnswered; }

// The presence of the check is enough; its status does not matter.
bool showsVaultRootNote(const std::optional<DoctorPayload>& doctor) {
  if (!doctor) return false;
  return std::ranges::any_of(doctor->checks, [](const DoctorCheck& c) { return c.name == u"vault-root"; });
}

}  // namespace vault_overview

// --- File pane --------------------------------------------------------------------

namespace vault_file {

// A final newline ends the last line and does not start another: "a\nb\n" gives two lines, and an
// empty text gives none. split() returns at least one element, so last() is valid here.
QStringList lines(const std::optional<ConfigDocument>& draft) {
  if (!draft) return {};
  QStringList out = draft->text().split(u'\n');
  if (out.last().isEmpty()) out.removeLast();
  return out;
}

// Returns the zero-based indexes of draft lines that have no equal line left in the saved text.
// Each saved line can be claimed once: with a, b, b saved and b, a, b, b drafted, only index 3 is
// returned. A line that merely moved is therefore not reported, and a deleted one leaves no index.
QList<qsizetype> changed(const std::optional<ConfigDocument>& draft,
                         const std::optional<ConfigDocument>& saved) {
  if (!draft || !saved || draft->text() == saved->text()) return {};
  QHash<QString, qsizetype> unclaimed;
  for (const QString& line : saved->text().split(u'\n')) ++unclaimed[line];
  QList<qsizetype> out;
  const QStringList drafted = lines(draft);
  for (qsizetype i = 0; i < drafted.size(); ++i) {
    auto left = unclaimed.find(drafted[i]);
    if (left != unclaimed.end() && *left > 0) {
      --*left;
    } else {
      out.append(i);
    }
  }
  return out;
}

// Keeps the last two components: "/home/me/Papers/vault.yaml" becomes "Papers/vault.yaml". The
// root counts as a component, so "/vault.yaml" keeps its slash.
QString shortPath(const std::optional<ConfigDocument>& draft) {
  if (!draft) return texts::kVaultFile;
  const QString& path = draft->path();
  QStringList components = path.split(u'/', Qt::SkipEmptyParts);
  if (path.startsWith(u'/')) components.prepend(QStringLiteral("/"));
  if (components.size() > 2) components = components.mid(components.size() - 2);
  // "/" and a name read as the absolute path, not "//name".
  if (components.size() == 2 && components.first() == u"/") return u'/' + components.last();
  return components.join(u'/');
}

std::optional<QString> badge(qsizetype changedCount) {
  if (changedCount <= 0) return std::nullopt;
  if (changedCount == 1) return texts::kOneLineChanged;
  return QString::number(changedCount) + texts::kLinesChanged;
}

// The first character that is not a space or tab decides, so "  # note" is a comment while "key: 1
// # note" and a blank line are not.
bool isComment(const QString& line) {
  for (const QChar c : line) {
    if (c == u' ' || c == u'\t') continue;
    return c == u'#';
  }
  return false;
}

}  // namespace vault_file

// --- Doctypes tab -----------------------------------------------------------------

namespace vault_doctypes {

// A source the catalog gives no count for is left out and not shown as zero.
QString summary(const DoctypeCatalogPayload& catalog, qint64 total) {
  QStringList parts{QString::number(total) + texts::kResolved};
  if (const auto vault = catalog.count(QStringLiteral("vault"))) {
    parts.append(QString::number(*vault) + texts::kFromThisVault);
  }
  if (const auto builtIn = catalog.count(QStringLiteral("built_in"))) {
    parts.append(QString::number(*builtIn) + texts::kBuiltIn);
  }
  return parts.join(texts::kSplitSeparator);
}

SourceCell sourceCell(const std::optional<QString>& source) {
  if (source && *source == u"vault") return {texts::kSourceThisVault, PageTint::accent};
  return {source.value_or(QString()), PageTint::ink3};
}

// The refusal wins even while probing, since VaultFacts keeps the earlier one until a new load
// reaches the catalog.
QString emptyDetail(const std::optional<QString>& refusal, bool probing) {
  if (refusal) return *refusal;
  return probing ? texts::kAskingTavro : texts::kNotAskedYet;
}

bool showsTable(const std::optional<DoctypeCatalogPayload>& catalog) {
  return catalog && !catalog->doctypes.isEmpty();
}

// A draft without doctype records counts as an empty list, so the first record can be added the
// same way as later ones.
ConfigEditorState::RecordEdit newRecord(const ConfigDocument& draft) {
  return doctypes::adding(draft.records(doctypes::kKey).value_or(QList<ConfigDocument::Record>{}));
}

}  // namespace vault_doctypes

// --- Editing frame ----------------------------------------------------------------

namespace vault_editing {

// Compares in both directions: lines only on disk are listed first as added, then lines only in
// the text read before as removed, so an edited line appears once in each group. The result is
// empty when there is nothing to compare and no reason for a failed read.
QString outsideChanges(const ConfigEditorState::Conflict& conflict, const std::optional<ConfigDocument>& read) {
  if (!conflict.onDisk) {
    return conflict.unreadable.isEmpty() ? QString() : texts::kOutsideUnreadable.arg(conflict.unreadable);
  }
  if (!read) return {};
  const QStringList now = vault_file::lines(conflict.onDisk), before = vault_file::lines(read);
  QStringList listed;
  for (const qsizetype i : vault_file::changed(conflict.onDisk, read)) listed.append(texts::kOutsideAdded + now[i]);
  for (const qsizetype i : vault_file::changed(read, conflict.onDisk)) listed.append(texts::kOutsideRemoved + before[i]);
  // The texts can differ and still list nothing, for example when lines only changed places.
  if (listed.isEmpty()) return texts::kOutsideSameLines;
  // Beyond the limit one closing line counts the rest: with a limit of 10, 13 entries would show
  // 10 and then say 3 more.
  const qsizetype more = listed.size() - kOutsideLines;
  if (more > 0) {
    listed.resize(kOutsideLines);
    listed.append(texts::kOutsideMore.arg(more));
  }
  return texts::kOutsideChanges + u'\n' + listed.join(u'\n');
}

// An empty outside text drops its paragraph together with the blank line after it, so no double
// gap is left.
QString conflictMessage(const QString& message, const QString& outside) {
  const QString paragraphs = QStringLiteral("\n\n");
  return message + paragraphs + (outside.isEmpty() ? QString() : outside + paragraphs) + texts::kConflictExplained;
}

}  // namespace vault_editing

}  // namespace tavro::app
