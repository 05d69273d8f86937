// What filing has left to do after its moves (each document's sidecar and
// tags, the run's audit line), recorded before the first move, and the finish
// of a filing whose process was killed from that record.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ingest/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::ingest {

namespace {

// Beside the vault's lock, which says whether a batch was cut short.
constexpr std::string_view kRecordName = ".tavro.filing";
// The record holds each document's sidecar (its text kept only a little past
// sidecar::kMaxText) and tags: well under a megabyte a document, escapes
// included. It is read only up to 4 MiB for each move of its batch, plus
// 64 KiB, so a runaway file falls to the road of a record that cannot be read
// at once instead of holding the vault's lock while it is parsed.
constexpr uint64_t kRecordBytesPerMove = 4ull << 20;
constexpr uint64_t kRecordBytesBase = 64ull << 10;
// The record nests four deep (it, its documents, one document, its tags).
constexpr size_t kRecordDepth = 8;

using Json = nlohmann::json;

// The staging folder, opened from the vault root without following a link.
tavro::Result<fs::Fd> openStaging(const config::Config& cfg, fs::Create create) {
  return fs::OpenDirBeneath(path::Clean(cfg.VaultRoot), path::Clean(cfg.StagingDir()), create);
}

struct Recorded {
  std::string Source, SHA256;
  sidecar::Meta Meta;
  std::vector<std::string> TagsBefore, TagsAfter;
};

std::vector<std::string> strings(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& s : v) {
    if (s.is_string()) out.push_back(s.get<std::string>());
  }
  return out;
}

std::string textOf(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Record {
  size_t Proposals = 0;
  std::vector<Recorded> Documents;
};

// Whether the JSON text `data` nests at most `limit` deep: its brackets
// outside strings counted before anything is built from it.
bool shallow(std::string_view data, size_t limit) {
  size_t depth = 0;
  bool inString = false, escaped = false;
  for (char c : data) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

tavro::Result<Record> decodeRecord(std::string_view data, const std::string& where) {
  if (!shallow(data, kRecordDepth)) {
    return Failf("{}: nested deeper than {} levels, not a record of a filing", where, kRecordDepth);
  }
  Json j = Json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return Failf("{}: not a record of a filing", where);
  Record r;
  if (auto n = j.find("proposals"); n != j.end() && n->is_number_unsigned()) r.Proposals = n->get<size_t>();
  auto docs = j.find("documents");
  if (docs == j.end() || !docs->is_array()) return Failf("{}: not a record of a filing", where);
  for (const auto& d : *docs) {
    if (!d.is_object()) continue;
    Recorded one;
    one.Source = textOf(d, "source");
    one.SHA256 = textOf(d, "sha256");
    if (auto m = d.find("sidecar"); m != d.end() && m->is_string()) {
      auto meta = sidecar::Decode(m->get<std::string>());
      if (!meta) return Failf("{}: not a record of a filing", where);
      one.Meta = *std::move(meta);
    }
    if (auto t = d.find("tags_before"); t != d.end()) one.TagsBefore = strings(*t);
    if (auto t = d.find("tags_after"); t != d.end()) one.TagsAfter = strings(*t);
    r.Documents.push_back(std::move(one));
  }
  return r;
}

// Whether `log` already holds the `op` line of the batch of `manifest`:
// a kill after it was written must not write it twice.
bool logged(const audit::Log& log, std::string_view op, const std::string& manifest) {
  auto lines = log.Tail(0);
  if (!lines) return false;
  return std::any_of(lines->begin(), lines->end(),
                     [&](const audit::Entry& e) { return e.Op == op && e.Manifest == manifest; });
}

// The filing operation `op`, read from a manifest's name, belongs to ("ingest",
// or "ingest_2" for the second manifest of the same second; "move" for a
// document moved into the vault), or "" for any other.
std::string_view filingOp(std::string_view op) {
  for (std::string_view name : {"ingest", "move"}) {
    if (op == name || (str::HasPrefix(op, name) && str::HasPrefix(op.substr(name.size()), "_"))) return name;
  }
  return {};
}

}  // namespace

void recordFiling(const Pipeline& pl, const std::vector<Proposal>& planned, size_t proposals) {
  auto dir = openStaging(*pl.Cfg, fs::Create::yes);
  if (!dir) return;
  const std::string today = clock::LocalDate(pl.now());
  json::Writer w;
  w.BeginObject();
  w.Key("proposals").Uint(proposals);
  w.Key("documents").BeginArray();
  for (const auto& p : planned) {
    sidecar::Meta m = SidecarFor(p);
    m.ExtractedAt = today;
    w.BeginObject();
    w.Key("source").String(p.Source);
    w.Key("sha256").String(p.SourceSHA);
    w.Key("sidecar").String(sidecar::Encode(m));
    w.Key("tags_before").Strings(p.TagsBefore);
    w.Key("tags_after").Strings(p.TagsAfter);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  const std::string name(kRecordName);
  // A record that cannot be kept only means a kill would go unfinished; an
  // older one must not stand in for it.
  if (!fs::WriteFileAtomicAt(dir->get(), pl.Cfg->StagingDir(), name, w.str(), 0600, fs::Sync::yes)) {
    ::unlinkat(dir->get(), name.c_str(), 0);
  }
}

void dropFilingRecord(const config::Config& cfg) {
  auto dir = openStaging(cfg, fs::Create::no);
  if (!dir) return;
  if (::unlinkat(dir->get(), std::string(kRecordName).c_str(), 0) == 0) (void)::fsync(dir->get());
}

std::vector<std::string> FinishKilledFiling(const config::Config& cfg, const move::Recovered& r,
                                            const audit::Log* log, const tags::Store& store) {
  const move::Manifest& m = r.Manifest;
  std::vector<std::string> warnings;
  const std::string_view op = filingOp(m.Op);
  if (op.empty()) return warnings;
  auto dir = openStaging(cfg, fs::Create::no);
  if (!dir) return warnings;
  const uint64_t bound = kRecordBytesBase + kRecordBytesPerMove * std::max<uint64_t>(r.Planned, 1);
  auto data = fs::ReadRegularFileAt(dir->get(), cfg.StagingDir(), kRecordName, bound);
  // No record: the filing had finished, or kept none.
  if (!data && data.error().Errno() == ENOENT) return warnings;
  auto say = [&](std::string text) {
    warnings.push_back(fmt::format("finishing an interrupted {} ({}): {}", op, m.Path, text));
  };
  tavro::Result<Record> record = [&]() -> tavro::Result<Record> {
    if (!data) return Fail(data.error());
    return decodeRecord(*data, path::Join(cfg.StagingDir(), kRecordName));
  }();

  std::vector<std::string> filed;
  for (const move::Row& row : m.Rows) {
    const std::string name = path::Base(row.CurrentPath);
    if (!record) {
      // The move is proven by the manifest; what was to be written after it is lost.
      filed.push_back(row.CurrentPath);
      say(fmt::format("{}: filed, but the record of its sidecar and tags cannot be read ({}); "
                      "`tavro ingest --reindex {}` writes its sidecar",
                      name, record.error(), str::ShellQuote(row.CurrentPath)));
      continue;
    }
    auto it = std::find_if(record->Documents.begin(), record->Documents.end(), [&](const Recorded& d) {
      return d.Source == row.OriginalPath && d.SHA256 == row.SHA256;
    });
    if (it == record->Documents.end()) continue;
    filed.push_back(row.CurrentPath);
    if (auto s = WriteSidecar(cfg, row.CurrentPath, it->Meta); !s) {
      say(fmt::format("{}: sidecar not written: {}", name, s.error()));
    }
    if (auto s = writeTags(store, cfg.VaultRoot, row.CurrentPath, it->TagsBefore, it->TagsAfter); !s) {
      say(fmt::format("{}: tags not applied: {}", name, s.error()));
    }
  }

  if (log && !filed.empty() && !logged(*log, op, m.Path)) {
    audit::Entry e;
    e.Op = std::string(op);
    e.Paths = filed;
    e.Manifest = m.Path;
    if (op == "move") {
      e.Detail["from"] = m.Rows.front().OriginalPath;
    } else {
      e.Detail["documents"] = std::to_string(filed.size());
      if (record) {
        e.Detail["skipped"] = std::to_string(record->Proposals - std::min(record->Proposals, filed.size()));
      }
    }
    if (auto s = log->Append(std::move(e)); !s) say(fmt::format("audit line not written: {}", s.error()));
  }
  dropFilingRecord(cfg);
  return warnings;
}

}  // namespace tavro::ingest
