#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/pool.hpp"
#include "base/sha256.hpp"
#include "vaultkit/search/search.hpp"

namespace tavro::search {

namespace {

constexpr std::string_view kTag = "confidential";

constexpr std::string_view kTaggedConfidential = "tagged confidential";
constexpr std::string_view kConfidentialOnDisk =
    "tagged confidential on this disk, though its sidecar no longer records it (taken off on another computer, "
    "or set by a program other than tavro: `tavro lint` names it)";
constexpr std::string_view kTagsUnreadable =
    "Finder tags are unreadable on this filesystem, so the confidential tag cannot be ruled out";

bool holds(const std::vector<std::string>& tags) {
  return std::any_of(tags.begin(), tags.end(), [](const std::string& t) { return tags::NormalizeOne(t) == kTag; });
}

bool records(const sidecar::Meta& m) { return m.Tags && holds(*m.Tags); }

// What follows "which is" or "whose" for the reason of another file.
std::string which(const std::string& reason) {
  if (reason == kTagsUnreadable) {
    return "whose Finder tags are unreadable on its filesystem, so the confidential tag cannot be ruled out";
  }
  return "which is " + reason;
}

// The file a path leads to, links followed; none when it leads nowhere.
std::optional<std::string> real(const std::string& p) {
  std::unique_ptr<char, decltype(&::free)> r(::realpath(p.c_str(), nullptr), &::free);
  if (!r) return std::nullopt;
  return std::string(r.get());
}

}  // namespace

// What one file's own records say: its attribute, its sidecar and the copies
// a sync tool made of that sidecar.
struct Gate::Records {
  std::string Path;                       // the file judged
  std::vector<std::string> Attribute;     // normal form
  bool Unsupported = false;               // no extended attributes here
  std::shared_ptr<const sidecar::Meta> Meta;
  std::vector<std::string> SidecarCopies;
};

Gate::Gate(const config::Config& cfg, std::function<Result<std::vector<std::string>>(const std::string&)> readTags)
    : cfg_(&cfg),
      readTags_(std::move(readTags)),
      required_(cfg.Confidence.ConfirmationRequired()),
      root_(path::Clean(cfg.VaultRoot)),
      realRoot_(fs::ResolveExisting(path::Clean(cfg.VaultRoot))) {}

std::string Gate::shown(const std::string& p) const {
  for (const std::string* root : {&root_, &realRoot_}) {
    if (!path::Within(*root, p)) continue;
    if (auto r = path::Rel(*root, p)) return *r;
  }
  return p;
}

std::optional<std::string> Gate::digest(const std::string& p, bool keep) const {
  if (keep) {
    std::lock_guard lock(digestMu_);
    if (auto it = digests_.find(p); it != digests_.end()) return it->second;
  }
  std::optional<std::string> d;
  if (fs::StatKind(p) == fs::Kind::regular) {
    if (auto h = hash::SHA256File(p)) d = std::move(*h);
  }
  if (keep) {
    std::lock_guard lock(digestMu_);
    digests_.emplace(p, d);
  }
  return d;
}

bool Gate::provenOrUnknown(std::string_view sha, const std::string& p) const {
  // A record that names no bytes, or of a file whose bytes are not here to
  // compare, cannot be ruled out.
  if (sha.empty()) return true;
  auto d = digest(p, true);
  return !d || *d == sha;
}

std::optional<Gate::Records> Gate::recordsAt(const std::string& p) const {
  auto target = real(p);
  if (!target) return std::nullopt;
  Records r;
  r.Path = *target;
  if (readTags_) {
    if (auto t = readTags_(r.Path)) {
      r.Attribute = tags::Normalize(*t);
    } else if (t.error().Is(tags::ErrXattrUnsupported)) {
      r.Unsupported = true;
    }
  }
  if (auto m = sidecar::ReadFile(sidecar::Path(r.Path)); m && *m) {
    r.Meta = std::make_shared<const sidecar::Meta>(std::move(**m));
  }
  r.SidecarCopies = conventions::ConflictCopiesOf(sidecar::Path(r.Path));
  return r;
}

Gate::Verdict Gate::judge(const Records& r) const {
  // The sidecar's record speaks for the file only when it was made from
  // these very bytes (or that cannot be checked); the file is read only
  // where the record could change the answer.
  std::optional<std::vector<std::string>> recorded;
  if (r.Meta && r.Meta->Tags && (records(*r.Meta) || holds(r.Attribute) || r.Unsupported) &&
      provenOrUnknown(r.Meta->SourceSHA, r.Path)) {
    recorded = r.Meta->Tags;
  }
  const tags::Held held = tags::Combine(r.Attribute, recorded, r.Unsupported);
  if (held.Either(kTag)) {
    // A tag the record took off on another computer still gates: the
    // reason says so.
    const bool borne = std::binary_search(held.Tags.begin(), held.Tags.end(), kTag);
    return {true, std::string(borne ? kTaggedConfidential : kConfidentialOnDisk)};
  }
  for (const std::string& copy : r.SidecarCopies) {
    auto m = sidecar::ReadFile(copy);
    if (!m || !*m || !records(**m) || !provenOrUnknown((*m)->SourceSHA, r.Path)) continue;
    return {true, fmt::format("tagged confidential in {}, a sync tool's conflict copy of its sidecar made from "
                              "these very bytes",
                              path::Base(copy))};
  }
  // Without extended attributes the sidecar's own record is the document's
  // tags; only where there is none can the tag not be ruled out.
  if (held.Unsupported && !recorded) return {true, std::string(kTagsUnreadable)};
  return {};
}

Gate::Verdict Gate::judgeFile(const Records& r) const {
  Verdict v = judge(r);
  if (v.Gated) return v;
  // A sync tool's copy is what it copies, however the two differ now.
  auto copy = conventions::ConflictOf(path::Base(r.Path));
  if (!copy) return v;
  const std::string original = path::Join(path::Dir(r.Path), copy->Original);
  if (fs::LstatKind(original) == fs::Kind::missing) return v;
  auto o = recordsAt(original);
  if (!o) return v;
  Verdict of = judge(*o);
  if (!of.Gated) return v;
  return {true, fmt::format("a sync tool's conflict copy of {}, {}", shown(original), which(of.Reason))};
}

Gate::Verdict Gate::Local(const Document& d) const {
  if (!required_) return {};
  if (!d.Regular && fs::LstatKind(d.Path) == fs::Kind::symlink) {
    // A link is sent as the file it leads to: that file's records decide.
    auto r = recordsAt(d.Path);
    if (!r) return {};
    Verdict v = judgeFile(*r);
    if (v.Gated) v.Reason = fmt::format("a link to {}, {}", shown(r->Path), which(v.Reason));
    return v;
  }
  Records r;
  r.Path = d.Path;
  r.Attribute = d.FileTags;
  r.Unsupported = d.TagsUnsupported;
  r.Meta = d.Meta;
  r.SidecarCopies = d.SidecarCopies;
  return judgeFile(r);
}

Gate::Verdict Gate::Bytes(const std::string& p) const {
  if (!required_) return {};
  std::string target = p;
  if (fs::LstatKind(p) == fs::Kind::symlink) {
    auto r = real(p);
    if (!r) return {};
    target = std::move(*r);
  }
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const auto size = static_cast<int64_t>(st.st_size);
  if (prepared_ && !anySize_ && !sizes_.contains(size)) return {};
  const bool taggedAlike = std::any_of(tagged_.begin(), tagged_.end(), [&](const Tagged& t) { return t.Size == size; });
  if (filed_.empty() && !taggedAlike) return {};
  auto d = digest(target, false);
  if (!d) return {};
  for (const Filed& f : filed_) {
    if (f.SHA == *d) return {true, fmt::format("the same bytes that {} records as confidential", f.Witness)};
  }
  for (const Tagged& t : tagged_) {
    if (t.Size != size || t.Path == target) continue;
    if (auto other = digest(t.Path, true); other && *other == *d) {
      return {true, fmt::format("the same bytes as {}, which is {}", shown(t.Path), kTaggedConfidential)};
    }
  }
  return {};
}

Gate::Verdict Gate::Decide(const Document& d) const {
  Verdict v = Local(d);
  if (v.Gated || !required_) return v;
  return Bytes(d.Path);
}

void Gate::noteRecord(const sidecar::Meta& m, std::string witness, std::string document) {
  if (!records(m) || m.SourceSHA.empty()) return;
  std::lock_guard lock(mu_);
  filed_.push_back({m.SourceSHA, std::move(witness), std::move(document)});
}

void Gate::Observe(const Document& d) {
  if (!required_) return;
  if (d.Meta) noteRecord(*d.Meta, shown(d.SidecarPath), d.Regular ? d.Path : std::string());
  if (d.Regular && holds(d.FileTags)) {
    std::lock_guard lock(mu_);
    tagged_.push_back({d.Path, d.Size});
  }
}

void Gate::ObserveTree(const Tree& t) {
  if (!required_) return;
  for (const SidecarCopy& c : t.SidecarCopies) {
    auto m = sidecar::ReadFile(path::Join(root_, c.RelPath));
    if (m && *m) noteRecord(**m, c.RelPath, c.Document);
  }
  for (const std::string& orphan : t.OrphanSidecars) {
    auto m = sidecar::ReadFile(path::Join(root_, orphan));
    if (m && *m) noteRecord(**m, orphan, "");
  }
}

void Gate::Prepare(const Context& ctx) {
  // A record's bytes are the size of its document when they are that
  // document's; of a record that belongs to no document, or to other bytes
  // than its document's, any document may hold them.
  std::vector<int64_t> sizeOf(filed_.size(), -1);
  pool::ForEach(filed_.size(), pool::DefaultWorkers(), [&](size_t, size_t i) {
    const Filed& f = filed_[i];
    if (ctx.Done() || f.Document.empty()) return;
    struct stat st{};
    if (::stat(f.Document.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (auto d = digest(f.Document, true); d && *d == f.SHA) sizeOf[i] = static_cast<int64_t>(st.st_size);
  });
  for (int64_t s : sizeOf) {
    if (s < 0) {
      anySize_ = true;
    } else {
      sizes_.insert(s);
    }
  }
  for (const Tagged& t : tagged_) sizes_.insert(t.Size);
  prepared_ = true;
}

}  // namespace tavro::search
