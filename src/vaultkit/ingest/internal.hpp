// The inner steps of the ingest analysis and filing, declared for the tests.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/ingest/ingest.hpp"

namespace tavro::ingest {

// ---------------------------------------------------------------------------
// Owner, year and identifier inference (infer.cpp)

// Owner matching reads no further into a document's text than this.
inline constexpr size_t kOwnerTextLimit = 262144;

struct InferredOwners {
  std::vector<std::string> Owners;  // canonical names, configuration order
  std::vector<Reason> Why;          // never empty
};

InferredOwners inferOwners(const config::Config& cfg, std::string_view path, std::string_view text);
// Person tag -> given name, for given names that belong to one person only.
std::map<std::string, std::string> uniqueGivenNames(const config::Config& cfg);
// The fiscal year (named by the calendar year it starts in, in a vault whose
// fiscal year starts in `startMonth`) of the first date field with a year
// from 1970 to the year after `now`'s (a day some calendar has, a period's
// end not before its start), else of the first such date `text` states
// (statedDates), else of the file's modification date.
std::pair<int64_t, Reason> inferYear(const std::map<std::string, std::string>& fields, std::string_view text,
                                     clock::TimePoint modTime, int startMonth, clock::TimePoint now);
// The first year 1900-2199 standing as a word of its own.
std::optional<int64_t> yearIn(std::string_view text);
// The month of the date whose year starts at `yearAt` in `text`: `Month`
// 1-12, or 0 when no month can be read; `Other` is the month of the other
// reading when day and month could be swapped (both 12 or under), else 0.
struct MonthReading {
  int Month = 0;
  int Other = 0;
};
MonthReading monthOfDate(std::string_view text, size_t yearAt);
std::map<std::string, std::string> rankableFields(const std::map<std::string, std::string>& fields);
// 'Account Number:' -> 'account_number'.
std::string normalizeFieldName(std::string_view name);
std::pair<std::string, Reason> inferIdentifier(const std::map<std::string, std::string>& fields,
                                               std::string_view path, std::string_view doctype,
                                               const std::vector<std::string>& owners);
// Empty after normalising, or a placeholder such as 'N/A'.
bool refuseIdentifier(std::string_view value);
// 'Acme Bank Statement' for 'bank-statement' -> 'Acme'.
std::string trimTrailingDoctype(std::string_view value, std::string_view doctype);
std::string cleanStem(std::string_view stem, std::string_view doctype,
                      const std::vector<std::string>& owners);
bool isDateish(std::string_view word);
std::string upperFirst(std::string_view word);
// Lower-cased, accents folded, every run of other characters one space:
// 'Café_Crème  (Paris)' -> 'cafe creme paris'.
std::string normalizeForMatch(std::string_view text);
// Whether `words` stand as whole words in `haystack` (both normalised).
bool containsWord(std::string_view haystack, std::string_view words);
// What normalizeForMatch folds an accented letter to ("é" -> "e"); empty
// for any other character.
std::string_view accentFold(char32_t r);
// At most `limit` bytes, never ending inside a character.
std::string_view clip(std::string_view text, size_t limit);
// The last path element without its extension ('.env' has an empty stem).
std::string fileStem(std::string_view path);

// ---------------------------------------------------------------------------
// The date a paper states (stated.cpp; its words in languages/, one file per
// language, made into the rows of DateWords at build time)

// What a row of the date words is.
enum class DateWordKind {
  month,        // a month's name or abbreviation (`Month` says which)
  weekday,      // a weekday's name, passed over before a date
  issued,       // a label of the day the paper was written or issued
  service,      // a label of the day a service was given, or of the period covered
  taxYear,      // a label of the year the income or the tax is of
  event,        // a label of the day what the paper records begins or takes place
  paper,        // a paper's own name ("Rechnung", "facture")
  connector,    // what joins a paper, and the words after its name, to its date ("vom", "z dnia")
  periodStart,  // what may open a period before its first day ("du")
  periodJoin,   // what joins a period's days ("bis", "au")
  dateJoin,     // what may stand between a day, its month and its year ("de", "of")
  ordinal,      // what may follow a day's number ("st", "er", "º")
  yearSuffix,   // what may follow a date's year ("r.", as Polish writes "2021 r.")
  closingLead,  // what may come before the place on a letter's closing line ("Fait à")
  closingJoin,  // what joins that place to the date (", den", ", le")
  never,        // a word that makes a date another's: a birth, an expiry, a due date
  another,      // a word that makes a date that of another event (an activation, a hiring) or one cited (a law)
};
// Where a label, or a paper's name, may stand on its line; for a never or
// another word, whether it also counts inside a longer word.
enum class Stands {
  apart,     // at a line's or a column's start, or after a figure or a stop
  anywhere,  // after any text
};
struct DateWord {
  std::string_view Lang;  // ISO 639-1 code
  DateWordKind Kind;
  std::string_view Words;  // as papers print them
  Stands Where = Stands::apart;
  bool Compound = false;  // also the end of a longer word ("Abrechnungszeitraum")
  int Month = 0;          // 1-12 for a month
};
// Every row, in each language tavro reads.
std::span<const DateWord> DateWords();
// A language whose dates tavro reads: a file of languages/.
struct DateLanguage {
  std::string_view Code;  // ISO 639-1 code, the file's name
  std::string_view Name;  // its English name
};
// Those languages, by code.
std::span<const DateLanguage> DateLanguages();

// What a paper states: the day it was dated, the period it covers, or the
// tax year it is of.
enum class Stated { date, period, taxYear };
struct StatedDate {
  std::string Line;   // the line as the reason quotes it, blanks folded
  std::string Value;  // the date, the period from its start to its end, or the year
  Stated Kind = Stated::date;
  // The date of something the paper names (an activation, a hiring, a law
  // it cites), not the paper's own.
  bool Another = false;
};
// The dates `text` states, best first: a labelled issue date (beside its
// label or beneath it in a row of labels), a paper's own name with its date
// (also on the line beneath the name), a service date or period, a tax year,
// the day of what it records; then, first those of the first page, a dated
// heading (a date alone on its line), a letter's closing line, a receipt's
// day with its time, a date that opens a row of columns and a year quoted in
// running text; then a paper's name with its date on a later page; last the
// dates of other things the paper names. Each rank in the text's order.
// Never a date that is a birth's, an expiry's or a payment's due.
std::vector<StatedDate> statedDates(std::string_view text);
// The month a word names ("Feb", "février", "Marz"), else 0.
int monthNamed(std::string_view word);
// The months the words of `text` name, in the text's order.
std::vector<int> monthsNamed(std::string_view text);

// ---------------------------------------------------------------------------
// Folders resolved once a run (folders.cpp)

// The real paths (links followed) of the folders one analysis asks about,
// each resolved the first time it is asked for and remembered for the run:
// a batch of ten thousand files asks about a few dozen folders. Safe to ask
// from several workers. It only judges what to propose: every write goes
// through a folder opened from the vault root without following a link,
// whatever a folder resolved to here.
class RealFolders {
 public:
  RealFolders() = default;
  RealFolders(const RealFolders&) = delete;
  RealFolders& operator=(const RealFolders&) = delete;

  // fs::ResolveExisting of the folder `dir`.
  std::string Of(std::string_view dir);
  // fs::ResolvesInside of `p` and `root`, with their folders resolved here.
  bool Inside(std::string_view root, std::string_view p);

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::string> real_;
};

// ---------------------------------------------------------------------------
// Destination and tags (ingest.cpp)

struct ProposedTags {
  std::vector<std::string> Tags;  // sorted
  std::vector<DroppedTag> Dropped;
};

// The destination of `doc` and the note on a shared name, or the error.
// `folders`, when given, resolves the folders it is judged by.
tavro::Result<std::pair<std::string, std::string>> destination(const Pipeline& p,
                                                               const conventions::Doc& doc,
                                                               RealFolders* folders = nullptr);
ProposedTags proposeTags(const Pipeline& p, const Proposal& prop);

// The highest modifier tried for a free name (as the move engine's "_999").
inline constexpr int kMaxModifier = 999;
// A destination an earlier proposal of the batch will file to.
struct Claim {
  std::string Name;  // that proposal's file name
  std::string SHA;   // its bytes' digest
};
// When another document holds `p`'s destination (in the vault or among
// `claimed`), gives `p` the first name with a modifier that is free, with
// the reason; the same bytes keep their name. Then claims `p`'s destination.
void keepOffTakenName(const Pipeline& pl, Proposal& p, std::map<std::string, Claim>& claimed,
                      RealFolders* folders = nullptr);
// Whether `file` is named as a download's or a file manager's copy of
// another: "bill (2).pdf", "bill - Copy.pdf", "bill copy 2.pdf".
bool downloadCopyName(std::string_view file);
// What reading a sidecar for its digest cost: the bytes read from it, and
// the bytes looked through for the digest line.
struct DigestReadCost {
  size_t Read = 0;
  size_t Searched = 0;
};
// How much of a sidecar is read at a time for its digest: tavro writes the
// digest line first, so one read finds it.
inline constexpr size_t kDigestChunk = 16 << 10;
// The digest the sidecar `file` records on its source_sha256 line, in lower
// case; "" when it records none among its leading keys. Reading stops at
// that line, at the first line that cannot come before it (the text, or a
// line no record holds), or at sidecar::kMaxSidecarBytes, and looks at each
// byte once. `cost`, when given, is added to.
std::string recordedSHA(const std::string& file, DigestReadCost* cost = nullptr);
// Names a batch's proposals in path order with keepOffTakenName; of files
// with the same bytes one is named (the first whose name is not a copy's)
// and the others are skipped as its copies.
void nameBatch(const Pipeline& pl, std::vector<Proposal>& ps, RealFolders* folders = nullptr);
std::vector<std::string> readSourceTags(const Pipeline& p, const std::string& path);
// The fiscal-year tag of `year` under the vault's calendar; "" for no year.
std::string fiscalYearTag(const Pipeline& p, int64_t year);
// The tags a document filed as `year` carries: the source's tags the
// vocabulary knows, less those of another fiscal year, and the proposed ones.
ProposedTags resultingTags(const Pipeline& p, const std::vector<std::string>& before,
                           const std::vector<std::string>& proposed,
                           std::vector<DroppedTag> dropped, int64_t year);
// Whether `path` lies strictly inside `root`, judged on the real path of the
// nearest folder of `path` that exists; the failure names both.
Status insideVault(std::string_view path, std::string_view root, RealFolders* folders = nullptr);

// ---------------------------------------------------------------------------
// Filing (execute.cpp)

Status checkDest(const Pipeline& p, std::string_view dest);
// Writes `after` as the Finder tags of `dest` through its folder opened from
// `root`; nothing when both lists are empty.
Status writeTags(const tags::Store& store, const std::string& root, const std::string& dest,
                 const std::vector<std::string>& before, const std::vector<std::string>& after);

// ---------------------------------------------------------------------------
// The work left after the moves (finish.cpp)

// Records in the staging folder, flushed, what filing writes after moving
// `planned` (each source, its digest and destination, its sidecar and tags)
// and how many proposals the batch was given, for the next holder of the vault's lock should this process be
// killed. A record that cannot be written is left out.
void recordFiling(const Pipeline& pl, const std::vector<Proposal>& planned, size_t proposals);
// Removes that record once the filing is finished.
void dropFilingRecord(const config::Config& cfg, std::optional<std::string_view> tag = std::nullopt);

}  // namespace tavro::ingest
