// Text extraction: one document file in, plain text out. A fixed set of
// tiers, routed by extension or tried in a cascade (text layer, on-device OCR
// through the native helper, a local vision model, a weak text layer), and
// the availability rows the doctor shows. Also the native-helper contract
// (location, run, failure record) that the classifier backends share.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "base/pool.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/ollama/ollama.hpp"

namespace tavro::ocr {

// ---------------------------------------------------------------------------
// Shared records and sentinels

// Matched by content downstream, so every wrap keeps this text.
inline const Sentinel ErrNoText{"no text extracted"};
inline const Sentinel errHelperNotFound{"tavro-nativa not found"};
inline const Sentinel errPDFToTextNotFound{"pdftotext not found"};
inline const Sentinel ErrPDFPassword{
    "the PDF is password-protected, so its text cannot be read; save it without a password to have it read"};
inline const Sentinel ErrPDFDamaged{
    "the PDF is damaged, so its text cannot be read; if a PDF viewer still opens it, save it again (or print it to "
    "a new PDF) to have it read"};
// A file that stops before its own end: still being written, or a download
// or copy that was interrupted. Extract fails with it (its message saying
// what the bytes lack) before any tier reads the file.
inline const Sentinel ErrCutShort{"the file is cut short"};
// Matched by content downstream (the wrong-container guidance).
inline const Sentinel ErrNotOfficeArchive{"not a readable Office Open XML (ZIP) archive"};
inline const Sentinel ErrNotCompoundFile{"not a compound file (OLE2) container"};
inline const Sentinel ErrNotOpenDocumentArchive{"not a readable OpenDocument (ZIP) archive"};

// The outcome of one extraction. A default Result is the failure result
// (no text, engine "none", zeros).
struct Result {
  std::string Text;
  std::string Engine = "none";
  double Confidence = 0;
  int64_t Pages = 0;
  // What the reader could not read of a document it still read, for the
  // user to see beside the text.
  std::vector<std::string> Warnings;
  // OCR's lines read with confidence, its guesses left out; empty for a
  // reader that does not say how sure it is.
  std::string Confident;
  // What holds for every file read so rather than for this one (a
  // recognition language without its data): said once per run, through
  // TextExtractor::Notices.
  std::vector<std::string> Notices;
  // The OCR helper's record of each page it read (a JSON array: the
  // readings tried, what each was worth and cost, the turn kept); empty for
  // other readers.
  std::string OCRPages;
};
using Extraction = tavro::Result<Result>;

// One availability row of a tier; JSON keys "name", "available", "detail"
// (omitted when empty), in that order.
struct Status {
  std::string Name;
  bool Available = false;
  std::string Detail;

  void WriteJSON(json::Writer& w) const;
  std::string JSON() const;
};

// The one operation ingest needs of an extractor.
class TextExtractor {
 public:
  virtual ~TextExtractor() = default;
  virtual Extraction Extract(const Context& ctx, const std::string& path) const = 0;
  // The notices of the files extracted so far (Result::Notices), each once,
  // in the order first met.
  virtual std::vector<std::string> Notices() const { return {}; }
};

// ---------------------------------------------------------------------------
// Extension lists and the Office format table

inline constexpr std::array<std::string_view, 4> plainTextExts = {".txt", ".md", ".markdown",
                                                                  ".text"};
inline constexpr std::array<std::string_view, 3> officeExts = {".docx", ".xlsx", ".pptx"};
inline constexpr std::array<std::string_view, 5> TextUtilExts = {".doc", ".rtf", ".rtfd", ".odt",
                                                                 ".wordml"};
inline constexpr std::array<std::string_view, 2> legacyExts = {".xls", ".ppt"};
// ".doc" in front of legacyExts, so a change there carries over.
inline constexpr auto binaryOfficeExts = [] {
  std::array<std::string_view, legacyExts.size() + 1> a{};
  a[0] = ".doc";
  for (size_t i = 0; i < legacyExts.size(); ++i) a[i + 1] = legacyExts[i];
  return a;
}();

// What a vision model can be shown.
inline constexpr std::array<std::string_view, 11> imageAndPDFExts = {
    ".pdf", ".png", ".tif", ".gif", ".jpg", ".bmp", ".jpeg", ".tiff", ".webp", ".heic", ".heif",
};

struct officeFormat {
  std::string_view ext;
  std::string_view product;
  std::string_view noun;
  std::string_view modern;
};
// The row for a lower-cased extension, or nullptr.
const officeFormat* officeFormatFor(std::string_view ext);
// The row's product name, or the extension itself when there is no row.
std::string officeFormatName(std::string_view ext);
// The row's noun with its article ("an Excel 97-2003 workbook"), or the
// extension + " file" ("a .zip file").
std::string officeFormatNoun(std::string_view ext);

// ---------------------------------------------------------------------------
// Where programs are found

// The lookup environment. Every member left unset is read from the running
// process at the moment of a lookup, so a tool installed between two files
// is found for the second; tests set them to stay off the real machine.
struct Env {
  // Reads one environment variable (nullopt: unset). Null: the process's own.
  std::function<std::optional<std::string>(std::string_view)> Getenv;
  // The running program's path; nullopt: /proc/self/exe; "": unknown.
  std::optional<std::string> Executable;
  // Folders searched for a helper after PATH.
  std::vector<std::string> HelperDirs = DefaultHelperDirs();

  std::optional<std::string> Get(std::string_view name) const;
  std::string ExecutablePath() const;
  static std::vector<std::string> DefaultHelperDirs();
};

// The first executable file named `name` on PATH (relative entries are never
// searched), or nullopt.
std::optional<std::string> toolPath(std::string_view name, const Env& env);
// Exists (links followed), is a regular file and has an execute bit.
bool isExecutableFile(const std::string& path);

// A helper program: `envVar` alone decides when set and not empty; else the
// folder of the running program, then PATH, then Env::HelperDirs.
std::optional<std::string> FindHelper(std::string_view name, std::string_view envVar,
                                      const Env& env = {});
// tavro-nativa (OCR and the Apple classifier), $TAVRO_NATIVA.
std::optional<std::string> HelperPath(const Env& env = {});
// tavro-nativa-mlx, $TAVRO_NATIVA_MLX.
std::optional<std::string> MLXHelperPath(const Env& env = {});

// ---------------------------------------------------------------------------
// The native-helper contract, version 1

inline constexpr int kHelperContract = 1;
inline constexpr std::string_view kHelperName = "tavro-nativa";
// The memory (MiB) the OCR helper's runs may take together, and what one run
// may take: the helper is handed its share (--memory) and keeps to it,
// whatever the pages hold. A PDF, a TIFF (a scanner's may hold many pages,
// read as a PDF's are) or a picture whose header does not say its size takes
// kHelperPDFMiB; a picture what reading it takes, kHelperImageMiB and
// kHelperPixelBytes for each of its pixels, at most kHelperPDFMiB. Those
// hold an engine of one language in each engine the helper runs (one for a
// picture, kHelperEngines for a file of pages); every other language the
// vault reads in takes kHelperLanguageMiB more in each.
inline constexpr size_t kHelperMemoryMiB = 1024;
inline constexpr size_t kHelperPDFMiB = 256;
inline constexpr size_t kHelperImageMiB = 56;
inline constexpr size_t kHelperPixelBytes = 12;
inline constexpr size_t kHelperLanguageMiB = 12;
inline constexpr size_t kHelperEngines = 2;
// The share of kHelperMemoryMiB one helper run takes, chosen by what the file
// holds (`head` is its first bytes, kHelperHeadBytes at most), whatever its
// name, and the recognition languages it is read in (at least one). The
// helper keeps an image's or a TIFF's `fileBytes` while it reads them, so
// they are counted too; a PDF's it lets go before rendering.
inline constexpr size_t kHelperHeadBytes = 64 << 10;
size_t helperShareMiB(std::string_view head, uint64_t fileBytes, size_t languages = 1);
// The languages the helper reads in for the vault's language tags: each tag
// once, whatever its case; English alone when there is none.
size_t helperLanguages(const std::vector<std::string>& tags);
// helperShareMiB of the file at `path` read in `tags`; an image's least
// share for one that cannot be read (the helper refuses it).
size_t helperShareOf(const std::string& path, const std::vector<std::string>& tags = {});
inline constexpr std::string_view kMLXHelperName = "tavro-nativa-mlx";

// What a file named as a picture or a PDF is not, when its first bytes
// (`head`) show it is another kind of file tavro tells: "scan.jpg is not a
// JPEG picture but a PDF document, ..." with how to rename it; nullopt when
// its name and its bytes agree, or when the bytes show nothing tavro tells.
std::optional<std::string> misnamed(std::string_view name, std::string_view head);

// What the bytes of the file at `path` lack of its end, when its kind
// (magic::Of of its first KiB) is one whose end can be told: a PDF, a ZIP
// (Office and OpenDocument files are ZIPs), a PNG or a JPEG picture. nullopt
// when it is whole, of another kind, or not a regular file that can be read.
std::optional<std::string> cutShort(const std::string& path);

// The record of a failed helper run; find it on an error with
// `err.As<HelperFailure>()`. The error's cause is `Err`, so a test for a
// context deadline sees through it.
struct HelperFailure : ErrorDetail {
  std::string Binary;  // empty means "tavro-nativa"
  std::string Code;
  std::string Message;
  std::string Stdout;
  std::optional<Error> Err;

  std::string Text() const;
  Error ToError() const;
};

// The HelperFailure of a failed run: the helper's own failure payload on
// standard output when it carries an `error` code, else the first line of
// standard error.
Error helperFailure(std::string_view binary, const Error& runErr, std::string stdoutText,
                    std::string_view stderrText);

// Bounds of one helper run. Output beyond a cap is read and dropped, so a
// chatty helper is never blocked on a full pipe.
struct HelperLimits {
  std::chrono::milliseconds Timeout = std::chrono::minutes(5);
  uint64_t MaxStdout = 64ull << 20;
  uint64_t MaxStderr = 1ull << 20;
  std::optional<std::string> Stdin;  // nullopt: /dev/null
};

// What one helper run gave back.
struct HelperRun {
  std::string Stdout;
  std::string Stderr;
  bool StdoutTruncated = false;
  // Absent on exit status 0; else the start failure, "exit status N",
  // "signal: ...", or the context's error when the caller's context or the
  // run's time limit ended it.
  std::optional<Error> Err;
  bool ContextEnded = false;
};

// Runs a located helper, killing its whole process group at the limit.
HelperRun ExecHelper(const Context& ctx, const std::string& path,
                     const std::vector<std::string>& args, const HelperLimits& limits);

// Runs tavro-nativa with `args`: the run when it exited with status 0 (check
// StdoutTruncated), else errHelperNotFound or a HelperFailure.
tavro::Result<HelperRun> RunHelper(const Context& ctx, const std::vector<std::string>& args,
                                   const Env& env = {}, const HelperLimits& limits = {});

// ---------------------------------------------------------------------------
// Shared helpers of the tiers

// The lower-cased extension of the last path element, dot included ("" when none).
std::string lowerExt(std::string_view path);
// Whether the path's lower-cased extension is exactly a member of `list`.
bool extIn(std::string_view path, std::span<const std::string_view> list);
// A path as a tool argument: a relative path beginning with "-" gets "./" in
// front, so no file name is ever read as an option.
std::string argPath(const std::string& path);
// The error of a finished run that did not succeed: the context's error when
// it ended the run, else "exit status N" / "signal: ...".
Error runError(const Context& ctx, bool contextEnded, std::string_view describe);
// Everything before the first line feed.
std::string_view firstLine(std::string_view s);
// "tool: <run error>[: <first line of trimmed stderr>]", keeping the run error.
Error wrapExitErr(std::string_view tool, const Error& runErr, std::string_view stderrText);
// Drops an incomplete UTF-8 sequence from the end of a text cut at a byte limit.
std::string_view trimPartialTailRune(std::string_view s);
// Whether a PDF's text layer is good enough to skip OCR. White space does
// not count as characters; figures and dot leaders count as content, not
// against the letters.
bool HasUsableTextLayer(std::string_view text, int64_t pages);
// Whether a quarter or more of the text's letters are in scripts that OCR in
// `languages` (BCP-47 tags or Tesseract names; none means English) cannot
// read. False when a language is unknown.
bool beyondOCRScripts(std::string_view text, std::span<const std::string> languages);
// How much of a text reads as real words and figures: its digits, plus the
// letters of words that could be spelt so (one script; lower case, capitals
// or a capital first; Latin, Cyrillic and Greek words of 3 letters or more
// hold a vowel, short capitals excepted) less the letters of words that could
// not. Lone letters of those alphabets, short words with capitals inside
// (GmbH) and runs of a few letters over and over (OCR's reading of dot
// leaders: "eee", "cece") count for nothing.
int64_t textScore(std::string_view text);
// What is kept of a weak text layer over OCR's reading of the same pages,
// nullopt when OCR's reading replaces it. OCR is judged by the lines it read
// as words and figures, never by what it makes of line art. A layer whose
// figures, letters beyond ASCII or words OCR does not give back is kept,
// followed by the lines OCR reads beyond it when OCR reads far more than the
// layer holds (lines most of whose words the layer lacks, OCR's misreadings
// of the layer's words counting as the layer's); otherwise the one that
// spells better (textScore, a tie keeping the layer).
std::optional<std::string> layerOverOCR(std::string_view layer, std::string_view ocr);

// A capped text buffer: keeps at most `limit` bytes, cut on a character
// boundary, and silently drops the rest so a producer is never stopped.
class textSink {
 public:
  explicit textSink(int64_t limit = 1 << 20, const Context* ctx = nullptr)
      : limit_(limit), ctx_(ctx) {}
  void write(std::string_view s);
  // Byte-stream form: always reports everything as written.
  size_t Write(std::string_view bytes);
  void line(std::string_view s);
  // Truncated, or (checked every 512th call) the context has ended.
  bool full();
  int64_t remaining() const;
  tavro::Status err() const;
  const std::string& String() const { return b_; }
  bool truncated() const { return truncated_; }

 private:
  std::string b_;
  int64_t limit_;
  bool truncated_ = false;
  const Context* ctx_;
  int64_t ticks_ = 0;
  bool cancelled_ = false;
};

// ---------------------------------------------------------------------------
// Tiers

class PlainText {
 public:
  std::string Name() const { return "plaintext"; }
  bool Available() const { return true; }
  bool Handles(std::string_view path) const { return extIn(path, plainTextExts); }
  Extraction Extract(const Context& ctx, const std::string& path) const;
  std::string detail() const;

  static constexpr int64_t kMaxBytes = 1 << 20;
};

class PDFToText {
 public:
  Env env;
  // pdftotext output beyond this is not read (the text is cut on a
  // character boundary, and the tool stopped): as much as a plain-text file
  // gives, so a text layer costs the same bounded memory whatever it holds.
  uint64_t MaxOutput = 1ull << 20;
  // A malformed PDF must not stall a whole batch: pdftotext and pdfinfo are
  // stopped after this long.
  std::chrono::milliseconds TimeLimit{std::chrono::minutes(5)};

  std::string Name() const { return "pdftotext"; }
  bool Available() const { return toolPath("pdftotext", env).has_value(); }
  Extraction Extract(const Context& ctx, const std::string& path) const;
  std::string detail() const;
};
// The page count pdfinfo reports, or 0.
int64_t pdfPageCount(const Context& ctx, const std::string& path, const Env& env);
int64_t parsePDFInfoPages(std::string_view output);
int64_t pageCountFromFormFeeds(std::string_view output);

// Word-processing documents, read in process: the tier keeps the name of the
// macOS tool it stands in for, which the doctor's row and the app look up.
class TextUtil {
 public:
  std::chrono::milliseconds Timeout = std::chrono::minutes(5);
  static constexpr int64_t kMaxOutput = 1 << 20;

  std::string Name() const { return "textutil"; }
  bool Available() const { return true; }
  bool Handles(std::string_view path) const { return extIn(path, TextUtilExts); }
  Extraction Extract(const Context& ctx, const std::string& path) const;
  std::string detail() const;
};

// A recognition language the OCR helper does not read with: its data is not
// installed (`Package` is the Debian package that brings it), or the helper
// knows no language for the tag (`Package` is empty).
struct MissingLanguage {
  std::string Tag;
  std::string Package;
  bool operator==(const MissingLanguage&) const = default;
};

// What the languages asked for lack, said to a person: `What` the missing
// ones ("no recognition data for de-DE (Debian package tesseract-ocr-deu)"),
// `Impact` what scans are read in instead, `Fix` how to mend it.
struct LanguageGap {
  std::string What, Impact, Fix;
};
LanguageGap languageGap(std::span<const std::string> asked, const std::vector<MissingLanguage>& missing);

class Vision {
 public:
  std::vector<std::string> Languages;
  Env env;
  HelperLimits Limits;

  std::string Name() const { return "vision"; }
  bool Available() const { return HelperPath(env).has_value(); }
  // A file read without some of the languages carries the notice that says
  // which and how to add them.
  Extraction Extract(const Context& ctx, const std::string& path) const;
  std::string detail() const;
  // The languages the helper would not read with, asked of it before any
  // file is read (`tavro-nativa languages`); an error when it cannot say,
  // or has no data to read with at all.
  tavro::Result<std::vector<MissingLanguage>> MissingLanguages(const Context& ctx) const;
};
// The seconds the OCR helper may read a file for (`--time-limit`) within the
// deadline of `ctx`, leaving it time to hand back what it read; nullopt
// without a deadline.
std::optional<int64_t> helperSeconds(const Context& ctx);
// Decodes an `ocr --json` reply into a Result; its missing languages as
// `missing`, when given.
Extraction parseVisionOutput(std::string_view out, std::vector<MissingLanguage>* missing = nullptr);
// Decodes a `languages --json` reply.
tavro::Result<std::vector<MissingLanguage>> parseLanguagesOutput(std::string_view out);

// A vision model served by a local Ollama daemon, when the vault opts in.
// Only images and PDFs of at most kMaxFile bytes are sent.
class Ollama {
 public:
  std::string Endpoint;
  std::string Model;
  std::string Enabled;  // "auto" or "true" opt in; anything else leaves it off
  ollama::Now now;      // the probe cache's clock; null: the steady clock

  static constexpr uint64_t kMaxFile = 32ull << 20;
  static constexpr uint64_t kMaxAnswer = 32ull << 20;
  static constexpr std::chrono::minutes kTimeLimit{5};

  std::string Name() const { return "ollama"; }
  bool Handles(std::string_view path) const { return extIn(path, imageAndPDFExts); }
  // Opted in, a model, a good endpoint, and the daemon answering (asked at
  // most once per 5 s).
  bool Available() const;
  // Does not test the opt-in itself.
  Extraction Extract(const Context& ctx, const std::string& path) const;
  std::string detail() const;
  // Why it is not available, as a code: "not_enabled", "model_not_configured",
  // "bad_endpoint" or "daemon_unreachable"; empty when it is.
  std::string_view reason() const;

 private:
  bool optedIn() const { return Enabled == "auto" || Enabled == "true"; }
  mutable ollama::ProbeCache probe_;
};
// The prompt table's key: the name without namespace and tag, lower-cased.
std::string normalizeModelName(std::string_view name);
std::string PromptForModel(std::string_view name);

// .docx, .xlsx, .pptx, read in process.
class Office {
 public:
  std::string Name() const { return "office"; }
  bool Available() const { return true; }
  bool Handles(std::string_view path) const { return extIn(path, officeExts); }
  Extraction Extract(const Context& ctx, const std::string& path) const;
  std::string detail() const;
};

// .xls and .ppt (compound files), read in process.
class LegacyOffice {
 public:
  std::string Name() const { return "legacyoffice"; }
  bool Available() const { return true; }
  bool Handles(std::string_view path) const { return extIn(path, legacyExts); }
  Extraction Extract(const Context& ctx, const std::string& path) const;
  std::string detail() const;
};

// ---------------------------------------------------------------------------
// The front

// What reading one file through the cascade may take in all: its text
// layer, OCR and a vision model. The text layer may take at most
// 1/kTextLayerShare of it, so that OCR has time left.
inline constexpr std::chrono::minutes kFileTime{5};
inline constexpr int kTextLayerShare = 2;

class Extractor final : public TextExtractor {
 public:
  ocr::PlainText Text;
  ocr::Office Office;
  ocr::TextUtil TextUtil;
  ocr::LegacyOffice Legacy;
  ocr::PDFToText PDF;
  ocr::Vision Vision;
  ocr::Ollama Ollama;

  // What the cascade may take for one file (kFileTime; tests shorten it).
  std::chrono::milliseconds FileTime = kFileTime;

  // May be called from several threads at once; the Ollama vision model
  // reads one document at a time, the OCR helper several. A file whose name
  // says it is a picture or a PDF and whose bytes say otherwise is named
  // as such (misnamed), beside its text or in its failure.
  Extraction Extract(const Context& ctx, const std::string& path) const override;
  std::vector<std::string> Notices() const override;
  // Seven rows: plaintext, office, textutil, legacyoffice, pdftotext, vision, ollama.
  std::vector<Status> Describe() const;

 private:
  Extraction cascade(const Context& ctx, const std::string& path) const;
  // A model reads one document at a time: documents sent together would
  // spend their time budgets queued behind one another in the daemon.
  pool::Serial models_;
  // OCR helper runs at once, by the memory each may take (MiB).
  pool::Budget helpers_{kHelperMemoryMiB};
  // What OCR said of every file, each once; a copied front starts afresh.
  class onceList {
   public:
    onceList() = default;
    onceList(const onceList&) {}
    onceList& operator=(const onceList&) = delete;
    void add(const std::vector<std::string>& texts) const;
    std::vector<std::string> all() const;

   private:
    mutable std::mutex mu_;
    mutable std::vector<std::string> said_;
  };
  onceList notices_;
};

// The front for a vault's configuration; `env` is shared by every tier.
Extractor NewExtractor(const config::Config& cfg, const Env& env = {});

}  // namespace tavro::ocr
