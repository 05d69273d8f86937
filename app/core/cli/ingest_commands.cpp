// The two ingest runs: propose, then file what a person ticked.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QFile>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QTemporaryDir>

#include "core/cli/cli_texts.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {

namespace {

// An ingest answer on one stream that carries a filing's payload; none when
// the stream holds no such answer.
std::optional<Envelope<IngestPayload>> filingEnvelope(const QByteArray& stream, int exitCode) {
  if (stream.isEmpty()) return std::nullopt;
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(stream, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  if (!object.contains(QStringLiteral("proposals"))) return std::nullopt;
  FieldReader headerReader(object);
  EnvelopeHeader header = EnvelopeHeader::read(headerReader);
  if (headerReader.failed() || header.command != u"ingest") return std::nullopt;
  FieldReader payloadReader(object);
  IngestPayload payload = IngestPayload::read(payloadReader);
  if (payloadReader.failed()) return std::nullopt;
  return Envelope<IngestPayload>{std::move(header), std::move(payload), exitCode};
}

// A filing answers "error" (exit 1) with the batch's payload when some of
// its selected documents were not filed, and with a message beside it when
// the batch stopped part-way: to the app either is the batch's result, each
// document with its reason, as a failing doctor report is. Any other answer
// is decoded as usual.
CLIResult<Envelope<IngestPayload>> readFiling(const Run::Result& result) {
  if (!result) return std::unexpected(result.error());
  for (const QByteArray* stream : {&result->standardOutput, &result->standardError}) {
    std::optional<Envelope<IngestPayload>> answer = filingEnvelope(*stream, result->exitCode);
    if (answer && answer->status() == Status::error) return std::move(*answer);
  }
  return decode<IngestPayload>(*result);
}

QStringList ingestStart(const std::optional<HumanClassification>& applying) {
  QStringList out{QStringLiteral("ingest")};
  if (applying) out += applying->arguments();
  return out;
}

// The ticked source files, each once, and all of them selected: the program
// collects a path given twice once and numbers the k files it got 1…k.
struct Filing {
  QStringList sources;
  QList<qint64> selection;
};

Filing filingOf(const QStringList& sources) {
  Filing out;
  QSet<QString> seen;
  for (const QString& source : sources) {
    if (seen.contains(source)) continue;
    seen.insert(source);
    out.sources.append(source);
  }
  out.selection.resize(out.sources.size());
  std::iota(out.selection.begin(), out.selection.end(), 1);
  return out;
}

QStringList sourcesOf(const QList<Proposal>& proposals) {
  QStringList out;
  out.reserve(proposals.size());
  for (const Proposal& p : proposals) out.append(p.source);
  return out;
}

// Past this many documents the limit is the ceiling anyway.
const qsizetype kDocumentsThatCount =
    qsizetype(std::ceil(Timeout::ingestCeiling / Timeout::perDocument));
// A tree this large is counted as reaching the ceiling: the count must stay
// quick even in a folder of many empty sub-folders.
constexpr qsizetype kEntriesLooked = 20000;

// Counts the files under `dir` as tavro collects them: sub-folders walked,
// links to folders not followed, names beginning with "." left out.
class DocumentCount {
 public:
  bool full() const { return documents_ >= kDocumentsThatCount || entries_ >= kEntriesLooked; }
  qsizetype documents() const {
    return entries_ >= kEntriesLooked ? kDocumentsThatCount : documents_;
  }

  void add() { ++documents_; }

  void walk(const QByteArray& dir) {
    DIR* d = ::opendir(dir.constData());
    if (!d) return;
    QList<QByteArray> folders;
    while (const dirent* e = ::readdir(d)) {
      if (full()) break;
      const QByteArray name(e->d_name);
      if (name.startsWith('.')) continue;
      ++entries_;
      const QByteArray child = dir + '/' + name;
      bool folder = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st{};
        folder = ::lstat(child.constData(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (folder) {
        folders.append(child);
      } else {
        ++documents_;
      }
    }
    ::closedir(d);
    for (const QByteArray& folder : std::as_const(folders)) {
      if (full()) return;
      walk(folder);
    }
  }

 private:
  qsizetype documents_ = 0;
  qsizetype entries_ = 0;
};

}  // namespace

double TavroCLI::ingestTimeout(const QStringList& paths) {
  DocumentCount count;
  for (const QString& path : paths) {
    if (count.full()) break;
    const QByteArray local = QFile::encodeName(path);
    struct stat st{};
    if (::stat(local.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
      count.walk(local);
    } else {
      count.add();  // a file, or what tavro will report as unreadable
    }
  }
  return Timeout::ingest(count.documents());
}

QStringList TavroCLI::proposeIngestArguments(const QStringList& paths,
                                             const std::optional<HumanClassification>& applying) {
  QStringList out = ingestStart(applying);
  out << QStringLiteral("--propose-only") << paths;
  return out;
}

QStringList TavroCLI::executeIngestArguments(const QStringList& paths,
                                             const QList<qint64>& selecting,
                                             const std::optional<HumanClassification>& applying) {
  QList<qint64> sorted = selecting;
  std::sort(sorted.begin(), sorted.end());
  QStringList numbers;
  numbers.reserve(sorted.size());
  for (qint64 n : sorted) numbers.append(QString::number(n));
  QStringList out = ingestStart(applying);
  out << QStringLiteral("--select") << numbers.join(u',') << paths;
  return out;
}

QStringList TavroCLI::fileSourcesArguments(const QStringList& sources,
                                           const std::optional<HumanClassification>& applying) {
  const Filing filing = filingOf(sources);
  return executeIngestArguments(filing.sources, filing.selection, applying);
}

QStringList TavroCLI::fileProposalsArguments(const QList<Proposal>& ticked,
                                             const std::optional<HumanClassification>& applying) {
  const QStringList files = fileSourcesArguments(sourcesOf(ticked), applying);
  // Each file is filed only while it holds the bytes that were reviewed;
  // the flags go before "--select" so that the paths stay last.
  const QStringList digests = reviewedDigests(ticked);
  const qsizetype at = files.indexOf(QStringLiteral("--select"));
  QStringList out;
  out.reserve(files.size() + 2 * digests.size());
  out += files.first(at);
  for (const QString& digest : digests) out << QStringLiteral("--expect-sha256") << digest;
  out += files.sliced(at);
  return out;
}

QStringList TavroCLI::reviewedDigests(const QList<Proposal>& ticked) {
  QStringList out;
  QSet<QString> seen;
  for (const Proposal& p : ticked) {
    if (p.sourceSHA.isEmpty() || seen.contains(p.source)) continue;
    seen.insert(p.source);
    out << p.sourceSHA + u'=' + p.source;
  }
  return out;
}

bool TavroCLI::passesInlineBytes(const QStringList& arguments) {
  qsizetype bytes = 0;
  for (const QString& argument : arguments) {
    bytes += QFile::encodeName(argument).size() + 1;
    if (bytes > kMostInlineBytes) return true;
  }
  return false;
}

bool TavroCLI::filesInLists(const QList<Proposal>& ticked) {
  return passesInlineBytes(fileProposalsArguments(ticked));
}

QStringList TavroCLI::listedFilingArguments(const QList<Proposal>& ticked,
                                            const std::optional<HumanClassification>& applying) {
  const Filing filing = filingOf(sourcesOf(ticked));
  QStringList out = ingestStart(applying);
  out << QStringLiteral("--select") << QStringLiteral("1-%1").arg(filing.sources.size());
  return out;
}

QString TavroCLI::previewFiling(const QList<Proposal>& ticked,
                                const std::optional<HumanClassification>& applying) const {
  const qsizetype files = filingOf(sourcesOf(ticked)).sources.size();
  if (!filesInLists(ticked)) return previewCommand(fileProposalsArguments(ticked, applying), files);
  QString out = previewCommand(listedFilingArguments(ticked, applying), 0);
  if (const qsizetype digests = reviewedDigests(ticked).size(); digests > 0) {
    out += QStringLiteral(" --expect-sha256-from \u2039%1 digests\u203A").arg(digests);
  }
  return out + QStringLiteral(" --files-from \u2039%1 paths\u203A").arg(files);
}

EnvelopeReply<IngestPayload> TavroCLI::proposeIngest(
    const QStringList& paths, const std::optional<HumanClassification>& applying) {
  const double limit = ingestTimeout(paths);
  if (!passesInlineBytes(paths)) {
    return json<IngestPayload>(proposeIngestArguments(paths, applying), limit, CommandKind::query);
  }
  QStringList arguments = ingestStart(applying);
  arguments << QStringLiteral("--propose-only");
  return envelopeOf<IngestPayload>(
      runWithLists(std::move(arguments), {{QStringLiteral("--files-from"), paths}}, limit, CommandKind::query));
}

EnvelopeReply<IngestPayload> TavroCLI::executeIngest(
    const QStringList& paths, const QList<qint64>& selecting,
    const std::optional<HumanClassification>& applying) {
  // Without --select a --json run would only ask for confirmation.
  if (selecting.isEmpty()) {
    return refused<IngestPayload>(
        TavroCLIError::preconditionFailed(cli_texts::kNothingSelected.toString()),
        CommandKind::mutation);
  }
  return EnvelopeReply<IngestPayload>(run(withJsonFlag(executeIngestArguments(paths, selecting, applying)),
                                          ingestTimeout(paths), CommandKind::mutation, IncludeVault::yes,
                                          Detached::no),
                                      readFiling);
}

std::optional<Envelope<IngestPayload>> TavroCLI::filingAnswer(const TavroCLIError& error) {
  using Kind = TavroCLIError::Kind;
  if (error.kind != Kind::cancelled && error.kind != Kind::timedOut) return std::nullopt;
  return filingEnvelope(error.answered, 0);
}

namespace {

// Each entry ended by a NUL byte, as tavro reads its lists.
QByteArray listOf(const QStringList& entries) {
  QByteArray out;
  for (const QString& entry : entries) out += QFile::encodeName(entry) + '\0';
  return out;
}

bool writeList(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size() &&
         file.flush();
}

}  // namespace

std::shared_ptr<Run> TavroCLI::runWithLists(QStringList arguments, const QList<std::pair<QString, QStringList>>& lists,
                                            double timeoutSeconds, CommandKind kind) {
  // In a folder only this user can read, kept until tavro has ended.
  auto folder = std::make_shared<QTemporaryDir>();
  arguments = withJsonFlag(std::move(arguments));
  for (qsizetype i = 0; i < lists.size(); ++i) {
    const auto& [flag, entries] = lists[i];
    const QString file = folder->filePath(QStringLiteral("list-%1").arg(i));
    if (!folder->isValid() || !writeList(file, listOf(entries))) {
      return Run::failed(TavroCLIError::launchFailed(cli_texts::kListsNotWritten.arg(QDir::tempPath())), kind);
    }
    arguments << flag << file;
  }
  std::shared_ptr<Run> started = run(std::move(arguments), timeoutSeconds, kind, IncludeVault::yes, Detached::no);
  QObject::connect(started.get(), &Run::finished, started.get(), [folder] {}, Qt::SingleShotConnection);
  return started;
}

EnvelopeReply<IngestPayload> TavroCLI::fileProposals(
    const QList<Proposal>& ticked, const std::optional<HumanClassification>& applying) {
  const Filing filing = filingOf(sourcesOf(ticked));
  if (filing.selection.isEmpty()) return executeIngest({}, {}, applying);
  const double limit = Timeout::ingest(filing.sources.size());
  if (!filesInLists(ticked)) {
    return EnvelopeReply<IngestPayload>(run(withJsonFlag(fileProposalsArguments(ticked, applying)), limit,
                                            CommandKind::mutation, IncludeVault::yes, Detached::no),
                                        readFiling);
  }
  QList<std::pair<QString, QStringList>> lists;
  if (const QStringList digests = reviewedDigests(ticked); !digests.isEmpty()) {
    lists.append({QStringLiteral("--expect-sha256-from"), digests});
  }
  lists.append({QStringLiteral("--files-from"), filing.sources});
  return EnvelopeReply<IngestPayload>(
      runWithLists(listedFilingArguments(ticked, applying), lists, limit, CommandKind::mutation), readFiling);
}

}  // namespace tavro::app
