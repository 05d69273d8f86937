#include "vaultkit/sidecar/sidecar.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <iterator>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "base/yaml.hpp"
#include "vaultkit/sidecar/internal.hpp"

namespace tavro::sidecar {

namespace {

constexpr std::string_view kPrefix = ".";
constexpr std::string_view kSuffix = ".meta.yaml";
constexpr std::string_view kIndent = "    ";

// Whether `s` can be written as a literal block and read back unchanged:
// more than one line, only printable characters, tabs and line feeds, no
// leading white space (that would need an indentation indicator) and no
// white space before a line end (readers disagree about keeping it).
bool LiteralAllowed(std::string_view s) {
  if (s.find('\n') == std::string_view::npos) return false;
  if (s.front() == ' ' || s.front() == '\t' || s.front() == '\n') return false;
  // Extracted text is mostly ASCII: one pass settles it, and any other byte
  // sends the whole text through the full check below.
  unsigned char last = 0;
  bool ascii = true;
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) {
      ascii = false;
      break;
    }
    if (b == '\n') {
      if (last == ' ' || last == '\t') return false;
    } else if (b != '\t' && (b < 0x20 || b == 0x7F)) {
      return false;
    }
    last = b;
  }
  if (ascii) return last != ' ' && last != '\t';
  if (!str::ValidUTF8(s)) return false;
  size_t pos = 0;
  char32_t prev = 0;
  while (pos < s.size()) {
    // Extracted text is mostly ASCII: decode only what is not.
    auto b = static_cast<unsigned char>(s[pos]);
    char32_t r = b;
    if (b < 0x80) {
      ++pos;
    } else {
      r = str::DecodeRune(s, pos);
    }
    if (r == '\n' && (prev == ' ' || prev == '\t')) return false;
    if (r == '\t' || r == '\n') {
      prev = r;
      continue;
    }
    if (r < 0x20 || r == 0x7F || r == 0xFEFF) return false;
    if (r >= 0x80 && !str::IsPrint(r)) return false;
    prev = r;
  }
  return prev != ' ' && prev != '\t';
}

// "key: value\n" for a string, as a literal block when it spans lines.
void WriteString(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ':';
  if (!LiteralAllowed(value)) {
    out += ' ';
    out += yaml::QuoteScalar(value);
    out += '\n';
    return;
  }
  size_t trailing = 0;
  while (trailing < value.size() && value[value.size() - 1 - trailing] == '\n') ++trailing;
  out += trailing == 0 ? " |-\n" : trailing == 1 ? " |\n" : " |+\n";
  std::string_view body = value.substr(0, value.size() - trailing);
  for (;;) {
    size_t nl = body.find('\n');
    std::string_view line = body.substr(0, nl);
    if (!line.empty()) {
      out += kIndent;
      out += line;
    }
    out += '\n';
    if (nl == std::string_view::npos) break;
    body.remove_prefix(nl + 1);
  }
  // Kept line feeds beyond the first are empty lines of the block.
  for (size_t i = 1; i < trailing; ++i) out += '\n';
}

// A block list of strings, one "    - item" line each; nothing when empty.
void WriteList(std::string& out, std::string_view key, const std::vector<std::string>& items) {
  if (items.empty()) return;
  out += key;
  out += ":\n";
  for (const auto& item : items) {
    out += kIndent;
    out += "- ";
    out += yaml::QuoteScalar(item);
    out += '\n';
  }
}

std::string FormatNumber(double v) {
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
  return str::FormatFloat(v);
}

// A file holding nothing but blank and comment lines is an empty record.
bool OnlyComments(std::string_view text) {
  for (const auto& line : str::Split(text, "\n")) {
    auto t = str::TrimSpace(line);
    if (!t.empty() && t.front() != '#') return false;
  }
  return true;
}

Status DecodeMeta(const YAML::Node& root, Meta& m) {
  // Keys this version does not know are skipped, so sidecars written by
  // older and newer versions still read.
  return yaml::DecodeEntries(root, "", [&m](const std::string& key, const YAML::Node& v,
                                            const std::string& p) -> Status {
    if (key == "extracted_at") return yaml::Decode(v, p, m.ExtractedAt);
    if (key == "ocr_engine") return yaml::Decode(v, p, m.OCREngine);
    if (key == "classifier") return yaml::Decode(v, p, m.Classifier);
    if (key == "doctype") return yaml::Decode(v, p, m.DocType);
    if (key == "category") return yaml::Decode(v, p, m.Category);
    if (key == "confidence") return yaml::Decode(v, p, m.Confidence);
    if (key == "owners") return yaml::Decode(v, p, m.Owners);
    if (key == "identifier") return yaml::Decode(v, p, m.Identifier);
    if (key == "year") return yaml::Decode(v, p, m.Year);
    if (key == "fields") {
      std::vector<std::pair<std::string, std::string>> entries;
      if (auto st = yaml::Decode(v, p, entries); !st) return st;
      m.Fields.clear();
      for (auto& [k, val] : entries) m.Fields[k] = std::move(val);
      return {};
    }
    if (key == "tags") return yaml::Decode(v, p, m.Tags.emplace());
    if (key == "source_sha256") return yaml::Decode(v, p, m.SourceSHA);
    if (key == "text_truncated") return yaml::Decode(v, p, m.TextTrunc);
    if (key == "text") return yaml::Decode(v, p, m.Text);
    return {};
  });
}

}  // namespace

bool Meta::Stale(std::string_view sha) const {
  return !SourceSHA.empty() && !sha.empty() && SourceSHA != sha;
}

std::optional<std::string> Meta::Field(std::string_view name) const {
  auto it = Fields.find(std::string(name));
  if (it == Fields.end()) return std::nullopt;
  return it->second;
}

bool Stale(const std::optional<Meta>& m, std::string_view sha) { return m && m->Stale(sha); }

std::optional<std::string> Field(const std::optional<Meta>& m, std::string_view name) {
  if (!m) return std::nullopt;
  return m->Field(name);
}

std::string Path(std::string_view document) {
  std::string name(kPrefix);
  name += path::Base(document);
  name += kSuffix;
  return path::Join(path::Dir(document), name);
}

bool IsSidecar(std::string_view p) {
  // A scan asks this of every name: the last element is looked at in place
  // unless a trailing slash needs the full rules of Base.
  std::string_view base = p;
  std::string held;
  if (!p.empty() && p.back() != '/') {
    base = p.substr(p.rfind('/') + 1);
  } else {
    held = path::Base(p);
    base = held;
  }
  return str::HasPrefix(base, kPrefix) && str::HasSuffix(base, kSuffix);
}

std::string_view DocumentName(std::string_view sidecarName) {
  std::string_view base = sidecarName;
  if (str::HasPrefix(base, kPrefix)) base.remove_prefix(kPrefix.size());
  if (str::HasSuffix(base, kSuffix)) base.remove_suffix(kSuffix.size());
  return base;
}

std::string DocumentFor(std::string_view sidecarPath) {
  return path::Join(path::Dir(sidecarPath), DocumentName(path::Base(sidecarPath)));
}

Result<std::optional<Meta>> Read(std::string_view document) { return ReadFile(Path(document)); }

Result<std::optional<Meta>> ReadFile(const std::string& path) {
  Scratch scratch;
  return ReadFile(path, scratch);
}

Result<std::optional<Meta>> ReadFile(const std::string& path, Scratch& scratch) {
  // Only a regular file is read, and only up to the cap: a FIFO or a link to
  // a device planted as a sidecar must not hang a scan or exhaust memory.
  if (auto s = fs::ReadRegularFileInto(path, kMaxSidecarBytes, scratch.data); !s) {
    if (s.error().Errno() == ENOENT) return std::optional<Meta>();
    return Fail(s.error());
  }
  auto m = internal::Decode(scratch.data, scratch.encoded);
  if (!m) return Fail(Wrapf(m.error(), "{}", path));
  return std::optional<Meta>(std::move(*m));
}

namespace internal {

Result<Meta> DecodeFull(std::string_view data) {
  Meta m;
  if (OnlyComments(data)) return m;
  auto root = yaml::Load(data);
  if (!root) return Fail(root.error());
  if (auto st = DecodeMeta(*root, m); !st) return Fail(st.error());
  return m;
}

Result<Meta> Decode(std::string_view data) {
  std::string encoded;
  return Decode(data, encoded);
}

Result<Meta> Decode(std::string_view data, std::string& encoded) {
  // The YAML parser dominates a vault scan; the sidecars we wrote ourselves
  // are read directly, and anything else takes the general road.
  if (auto m = DecodeFast(data, encoded)) return std::move(*m);
  return DecodeFull(data);
}

}  // namespace internal

Result<Meta> Decode(std::string_view data) { return internal::Decode(data); }

std::string Encode(const Meta& m) {
  std::string out;
  internal::EncodeTo(out, m);
  return out;
}

void internal::EncodeTo(std::string& out, const Meta& m, Layout layout) {
  out += kHeader;
  out += '\n';
  // The digest first: a reader looking for it alone stops at the second
  // line, however long the fields that follow.
  if (layout == Layout::digestFirst) WriteString(out, "source_sha256", m.SourceSHA);
  WriteString(out, "extracted_at", m.ExtractedAt);
  WriteString(out, "ocr_engine", m.OCREngine);
  WriteString(out, "classifier", m.Classifier);
  WriteString(out, "doctype", m.DocType);
  if (!m.Category.empty()) WriteString(out, "category", m.Category);
  if (m.Confidence != 0) {
    out += "confidence: ";
    out += FormatNumber(m.Confidence);
    out += '\n';
  }
  WriteList(out, "owners", m.Owners);
  if (!m.Identifier.empty()) WriteString(out, "identifier", m.Identifier);
  if (m.Year != 0) fmt::format_to(std::back_inserter(out), "year: {}\n", m.Year);
  if (!m.Fields.empty()) {
    out += "fields:\n";
    for (const auto& [k, v] : m.Fields) {
      out += kIndent;
      out += yaml::QuoteScalar(k);
      out += ": ";
      out += yaml::QuoteScalar(v);
      out += '\n';
    }
  }
  if (m.Tags) {
    if (m.Tags->empty()) {
      out += "tags: []\n";
    } else {
      WriteList(out, "tags", *m.Tags);
    }
  }
  if (layout == Layout::digestAfterFields) WriteString(out, "source_sha256", m.SourceSHA);
  if (m.TextTrunc) out += "text_truncated: true\n";
  if (!m.Text.empty()) WriteString(out, "text", m.Text);
}

namespace {

// Completes `m` as every write does.
void complete(Meta& m, const clock::Now& now) {
  if (m.ExtractedAt.empty()) m.ExtractedAt = clock::LocalDate(now ? now() : clock::SystemNow());
  // YAML cannot hold invalid UTF-8; replace it first so the cap applies to
  // what is stored and the caller's record matches the file.
  if (!str::ValidUTF8(m.Text)) m.Text = str::ToValidUTF8(m.Text);
  if (m.Text.size() > kMaxText) {
    // Cut on a character boundary so the stored text stays valid UTF-8.
    m.Text = std::string(str::CutUTF8(m.Text, kMaxText));
    m.TextTrunc = true;
  }
}

}  // namespace

Status Write(std::string_view document, Meta& m, clock::Now now) {
  complete(m, now);
  // A temporary file and a rename: a link planted at the sidecar's path is
  // replaced, never written through.
  return fs::WriteFileAtomic(Path(document), Encode(m), 0644);
}

Status WriteIn(int dir, std::string_view document, Meta& m, clock::Now now) {
  complete(m, now);
  const std::string p = Path(document);
  return fs::WriteFileAtomicAt(dir, path::Dir(p), path::Base(p), Encode(m), 0644);
}

Status RecordTagsIn(int dir, std::string_view document, const std::vector<std::string>& tags, clock::Now now) {
  const std::string p = Path(document);
  const std::string dirPath = path::Dir(p);
  Meta m;
  auto data = fs::ReadRegularFileAt(dir, dirPath, path::Base(p), kMaxSidecarBytes);
  if (data) {
    auto decoded = internal::Decode(*data);
    if (!decoded) return Fail(Wrapf(decoded.error(), "{}", p));
    m = std::move(*decoded);
    if (m.Tags == tags) return {};
  } else if (data.error().Errno() != ENOENT) {
    return Fail(data.error());
  } else {
    // The digest ties the new sidecar to these bytes, as every sidecar is.
    const std::string name = path::Base(document);
    fs::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", std::string(document)));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", std::string(document)));
    if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", document);
    auto sha = hash::SHA256Fd(fd.get(), std::string(document));
    if (!sha) return Fail(sha.error());
    m.SourceSHA = std::move(*sha);
  }
  m.Tags = tags;
  return WriteIn(dir, document, m, std::move(now));
}

}  // namespace tavro::sidecar
