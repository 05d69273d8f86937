// A read-only reader of compound files (the container of .xls and .ppt).
// Every table and chain in it comes from the file, so every read is bounds
// checked, every chain walk remembers where it has been, and every size is
// bounded by the file's own length or the 64 MiB stream cap.
#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr::detail {

namespace {

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;  // above: reserved, DIFAT, FAT, end of chain, free
constexpr int64_t kMiniSectorSize = 64;
constexpr uint64_t kMaxDirectoryBytes = 8 * kMiB;
constexpr size_t kMaxEntries = 65536;
constexpr uint8_t kStorage = 1;
constexpr uint8_t kStream = 2;
constexpr uint8_t kRoot = 5;
constexpr const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool isSector(uint32_t n) { return n <= kMaxRegSect; }

uint64_t u64(std::string_view b, size_t off) {
  return static_cast<uint64_t>(u32(b, off)) | static_cast<uint64_t>(u32(b, off + 4)) << 32;
}

uint64_t clampSize(uint64_t size) { return std::min(size, kCFBMaxStream); }

}  // namespace

std::optional<std::string_view> cfbFile::sector(uint32_t n) const {
  if (n >= sectorCount_) return std::nullopt;
  if (n + 1 == sectorCount_ && !lastSector_.empty()) return std::string_view(lastSector_);
  return data_.substr(static_cast<size_t>(headerSize_ + static_cast<int64_t>(n) * sectorSize_),
                      static_cast<size_t>(sectorSize_));
}

namespace {

// What differs between the two chain walks: the table, where a sector's
// bytes come from, and the words of the messages.
struct chainKind {
  const std::vector<uint32_t>& table;
  uint64_t count;  // sectors that exist
  std::function<std::string_view(uint32_t)> bytes;
  const char* cyclic;    // "... cyclic at sector {}"
  const char* pastEnd;   // "... {} is past the end of ..."
  const char* noEntry;   // "... {} has no ... entry"
};

// Follows a chain from `first`, visiting no sector twice, up to `limit`
// bytes (0: no limit). A failure keeps the bytes gathered before it.
void walkChain(const chainKind& k, uint32_t first, uint64_t limit, std::string& out, std::optional<Error>& err) {
  if (!isSector(first)) return;
  std::vector<bool> visited(static_cast<size_t>(k.count));
  for (uint32_t cur = first; isSector(cur);) {
    if (cur < k.count && visited[cur]) {
      err = Error(fmt::format(fmt::runtime(k.cyclic), cur));
      return;
    }
    if (cur >= k.count) {
      err = Error(fmt::format(fmt::runtime(k.pastEnd), cur));
      return;
    }
    visited[cur] = true;
    out.append(k.bytes(cur));
    if (limit > 0 && out.size() >= limit) {
      out.resize(static_cast<size_t>(limit));
      return;
    }
    if (cur >= k.table.size()) {
      err = Error(fmt::format(fmt::runtime(k.noEntry), cur));
      return;
    }
    cur = k.table[cur];
  }
}

}  // namespace

cfbFile::chainRead cfbFile::readChain(uint32_t first, uint64_t limit) const {
  chainRead r;
  if (limit > 0) {
    r.bytes.reserve(static_cast<size_t>(
        std::min<uint64_t>(limit, static_cast<uint64_t>(sectorCount_) * static_cast<uint64_t>(sectorSize_))));
  }
  const chainKind k{fat_,
                    sectorCount_,
                    [this](uint32_t n) { return *sector(n); },
                    "compound file: the FAT chain is cyclic at sector {}",
                    "compound file: sector {} is past the end of the file",
                    "compound file: sector {} has no allocation-table entry"};
  walkChain(k, first, limit, r.bytes, r.err);
  return r;
}

cfbFile::chainRead cfbFile::readMiniChain(uint32_t first, uint64_t limit) const {
  chainRead r;
  if (miniStream_.empty()) return r;
  if (limit > 0) r.bytes.reserve(static_cast<size_t>(std::min<uint64_t>(limit, miniStream_.size())));
  const chainKind k{miniFAT_,
                    miniStream_.size() / kMiniSectorSize,
                    [this](uint32_t n) {
                      return std::string_view(miniStream_).substr(static_cast<size_t>(n) * kMiniSectorSize,
                                                                  kMiniSectorSize);
                    },
                    "compound file: the mini-FAT chain is cyclic at sector {}",
                    "compound file: mini sector {} is past the end of the mini stream",
                    "compound file: mini sector {} has no mini-FAT entry"};
  walkChain(k, first, limit, r.bytes, r.err);
  return r;
}

tavro::Status cfbFile::readFAT() {
  const uint64_t perSector = static_cast<uint64_t>(sectorSize_) / 4;
  const uint64_t need = std::max<uint64_t>(1, (sectorCount_ + perSector - 1) / perSector);
  std::vector<uint32_t> fatSectors;
  for (size_t i = 0; i < 109 && fatSectors.size() < need; ++i) {
    uint32_t n = u32(data_, 76 + 4 * i);
    if (isSector(n)) fatSectors.push_back(n);
  }
  std::vector<bool> seen(sectorCount_);
  for (uint32_t d = u32(data_, 68); fatSectors.size() < need && isSector(d);) {
    if (d < sectorCount_ && seen[d]) return Fail(Error("compound file: the DIFAT chain is cyclic"));
    auto sec = sector(d);
    if (!sec) return Failf("compound file: DIFAT sector {} is past the end of the file", d);
    seen[d] = true;
    for (uint64_t i = 0; i + 1 < perSector && fatSectors.size() < need; ++i) {
      uint32_t n = u32(*sec, static_cast<size_t>(4 * i));
      if (isSector(n)) fatSectors.push_back(n);
    }
    d = u32(*sec, static_cast<size_t>(sectorSize_ - 4));
  }
  const uint32_t declared = u32(data_, 44);
  if (declared != 0 && declared < fatSectors.size()) fatSectors.resize(declared);
  fat_.reserve(fatSectors.size() * perSector);
  for (uint32_t n : fatSectors) {
    auto sec = sector(n);
    if (!sec) break;
    for (uint64_t i = 0; i < perSector; ++i) fat_.push_back(u32(*sec, static_cast<size_t>(4 * i)));
  }
  if (fat_.empty()) return Fail(Error("compound file: the file allocation table is empty or unreadable"));
  return {};
}

void cfbFile::readMiniFAT() {
  chainRead r = readChain(u32(data_, 60), 0);
  if (r.err) return;  // small streams then fail when they are read
  miniFAT_.reserve(r.bytes.size() / 4);
  for (size_t i = 0; i + 4 <= r.bytes.size(); i += 4) miniFAT_.push_back(u32(r.bytes, i));
}

namespace {

constexpr uint32_t kNoStream = 0xFFFFFFFF;

struct dirNode {
  uint32_t left, right, child;
};

// Visits the entries directly under storage `parent` (entry 0 is the root):
// its child and that child's siblings, a tree walked without visiting any
// entry `seen` holds, each one visited then added to it. Walks that share
// `seen` together visit each entry once, however the trees overlap.
template <typename Visit>
void childrenOf(const std::vector<dirNode>& nodes, size_t parent, std::vector<bool>& seen, Visit visit) {
  if (parent >= nodes.size()) return;
  std::vector<uint32_t> todo = {nodes[parent].child};
  while (!todo.empty()) {
    const uint32_t i = todo.back();
    todo.pop_back();
    if (i == kNoStream || i == 0 || i == parent || i >= nodes.size() || seen[i]) continue;
    seen[i] = true;
    visit(i);
    todo.push_back(nodes[i].left);
    todo.push_back(nodes[i].right);
  }
}

}  // namespace

tavro::Status cfbFile::readDirectory() {
  chainRead r = readChain(u32(data_, 48), kMaxDirectoryBytes);
  if (r.err && r.bytes.empty()) return Fail(*r.err);
  const std::string_view dir = r.bytes;
  // Only a version 4 file's sizes are 64 bits; in older ones writers (Word's
  // fast save among them) leave junk in the upper half of the field.
  const bool narrowSizes = u16(data_, 26) != 4;
  std::vector<dirNode> nodes;
  std::vector<size_t> index;  // per entry kept: its place in the directory
  for (size_t off = 0; off + 128 <= dir.size() && nodes.size() < kMaxEntries; off += 128) {
    const std::string_view e = dir.substr(off, 128);
    nodes.push_back({u32(e, 68), u32(e, 72), u32(e, 76)});
    const uint8_t type = static_cast<uint8_t>(e[66]);
    const uint16_t nameLen = u16(e, 64);
    if (type == 0 || nameLen < 2 || nameLen > 64) continue;
    std::u16string units((nameLen - 2) / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(u16(e, 2 * i));
    cfbEntry entry;
    str::AppendUTF16(entry.Name, units);
    while (!entry.Name.empty() && entry.Name.back() == '\0') entry.Name.pop_back();
    entry.Type = type;
    entry.Start = u32(e, 116);
    entry.Size = narrowSizes ? u32(e, 120) : u64(e, 120);
    entries_.push_back(std::move(entry));
    index.push_back(nodes.size() - 1);
  }
  if (entries_.empty()) return Fail(Error("compound file: the directory is empty or unreadable"));
  // A stream inside a storage (an embedded object's) is never taken for the
  // document's own stream of the same name. A tree too broken to reach any
  // entry leaves every entry at the root, so its streams can still be read.
  std::vector<bool> at(nodes.size());
  bool any = false;
  {
    std::vector<bool> seen(nodes.size());
    childrenOf(nodes, 0, seen, [&](uint32_t i) { at[i] = any = true; });
  }
  for (size_t k = 0; k < entries_.size(); ++k) entries_[k].AtRoot = !any || at[index[k]];
  if (!any) return {};
  // The streams of each storage under the root, for formats that keep a
  // second copy of the document in one; an entry two storages claim is the
  // first one's. What the root holds is no storage's, so it is walked already.
  std::vector<size_t> entryOf(nodes.size(), SIZE_MAX);
  for (size_t k = 0; k < entries_.size(); ++k) entryOf[index[k]] = k;
  std::vector<bool> seen = at;
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (entries_[k].Type != kStorage || !entries_[k].AtRoot) continue;
    childrenOf(nodes, index[k], seen, [&](uint32_t i) {
      if (entryOf[i] != SIZE_MAX) entries_[entryOf[i]].Storage = entries_[k].Name;
    });
  }
  return {};
}

void cfbFile::readMiniStream() {
  for (const cfbEntry& e : entries_) {
    if (e.Type != kRoot) continue;
    const uint64_t limit = e.Size == 0 ? 0 : clampSize(e.Size);
    // A broken chain keeps what it gave: the streams it holds may still be whole.
    chainRead r = readChain(e.Start, limit);
    miniStream_ = std::move(r.bytes);
    return;
  }
}

const cfbEntry* cfbFile::find(std::string_view storage, std::string_view name) const {
  const std::string folded = str::FoldCase(name);
  const std::string folder = str::FoldCase(storage);
  for (const cfbEntry& e : entries_) {
    if (e.Type != kStream || str::FoldCase(e.Name) != folded) continue;
    if (storage.empty() ? e.AtRoot : !e.AtRoot && str::FoldCase(e.Storage) == folder) return &e;
  }
  return nullptr;
}

bool cfbFile::hasStream(std::string_view name) const { return find("", name) != nullptr; }

bool cfbFile::hasStream(std::string_view storage, std::string_view name) const {
  return find(storage, name) != nullptr;
}

bool cfbFile::encryptedPackage() const { return hasStream("EncryptionInfo") && hasStream("EncryptedPackage"); }

tavro::Result<std::string> cfbFile::stream(std::string_view name) const { return stream("", name); }

tavro::Result<std::string> cfbFile::stream(std::string_view storage, std::string_view name) const {
  const cfbEntry* e = find(storage, name);
  if (!e && storage.empty()) return Failf("compound file: no {} stream", str::Quote(name));
  if (!e) return Failf("compound file: no {} stream in the {} storage", str::Quote(name), str::Quote(storage));
  if (e->Size == 0) return Failf("compound file: the {} stream is empty", str::Quote(name));
  const uint64_t limit = clampSize(e->Size);
  chainRead r = e->Size < miniCutoff_ ? readMiniChain(e->Start, limit) : readChain(e->Start, limit);
  if (r.err) return Fail(*r.err);
  if (r.bytes.empty()) return Failf("compound file: the {} stream could not be read", str::Quote(name));
  if (r.bytes.size() > limit) r.bytes.resize(static_cast<size_t>(limit));
  return std::move(r.bytes);
}

Error encryptedPackageError() {
  return Error(
      "the file is an encrypted Office Open XML document (saved with a password), so its text cannot be read; "
      "save it without a password to have it read");
}

tavro::Result<cfbFile> openCFB(std::string_view data) {
  if (data.size() < 512) {
    return Fail(Error::Wrap(fmt::format("{} (the file is {} bytes, shorter than the 512-byte header)",
                                        ErrNotCompoundFile.text, data.size()),
                            ErrNotCompoundFile));
  }
  if (!std::equal(std::begin(kSignature), std::end(kSignature), data.begin(),
                  [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
    return Fail(ErrNotCompoundFile);
  }
  const uint16_t shift = u16(data, 30);
  const uint16_t miniShift = u16(data, 32);
  if (shift < 7 || shift > 20) return Failf("compound file: sector shift {} is out of range", shift);
  if (miniShift < 2 || miniShift >= shift) {
    return Failf("compound file: mini sector shift {} is out of range", miniShift);
  }
  cfbFile f;
  f.data_ = data;
  f.sectorSize_ = int64_t{1} << shift;
  f.miniCutoff_ = u32(data, 56);
  if (f.miniCutoff_ == 0 || f.miniCutoff_ > kMiB) f.miniCutoff_ = 4096;
  f.headerSize_ = std::max<int64_t>(512, f.sectorSize_);
  const int64_t after = static_cast<int64_t>(data.size()) - f.headerSize_;
  // A short last sector (writers that do not pad the file) reads as if padded with zeros.
  f.sectorCount_ = after > 0 ? static_cast<uint32_t>((after + f.sectorSize_ - 1) / f.sectorSize_) : 0;
  if (const int64_t part = after > 0 ? after % f.sectorSize_ : 0; part != 0) {
    f.lastSector_ = std::string(data.substr(data.size() - static_cast<size_t>(part)));
    f.lastSector_.resize(static_cast<size_t>(f.sectorSize_), '\0');
  }
  if (f.sectorCount_ == 0) {
    return Fail(Error::Wrap(
        fmt::format("{} (the file is truncated: no sectors follow the header)", ErrNotCompoundFile.text),
        ErrNotCompoundFile));
  }
  if (auto s = f.readFAT(); !s) return Fail(s.error());
  f.readMiniFAT();
  if (auto s = f.readDirectory(); !s) return Fail(s.error());
  f.readMiniStream();
  return f;
}

}  // namespace tavro::ocr::detail
