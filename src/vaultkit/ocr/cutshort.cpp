// Whether a file stops before its own end, as the reader its name sends it
// to tells: a plain-text or compound-file reader has no end to miss; the
// Office and OpenDocument readers read a ZIP; every other file is read as
// what its first bytes give (magic::Of):
//   PDF  the last "%%EOF" of the file, with nothing after it that begins
//        a revision (an object "N G obj", "xref" or "trailer"): a file cut
//        while a revision was appended stops inside one, while bytes put
//        behind a whole file (a mail gateway's, a download's) begin none;
//   ZIP  an end of central directory record ("PK\5\6") whose directory
//        lies before it and begins with a directory entry ("PK\1\2"),
//        anywhere in the file: readers look for it near the end, and the
//        archive is read as ending there;
//   PNG  chunks (length, type, data, CRC) from byte 8 on, the first IHDR,
//        up to IEND;
//   JPEG segments from SOI on (a length after each marker but the
//        standalone ones; after a scan header, entropy-coded data up to the
//        next marker), up to EOI.
// Each file is read once, a block at a time: forward only as far as its end
// marker (what stands after a picture, as a phone's trailer, is not read),
// backward from its end only as far as its last marker.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "base/fs.hpp"
#include "base/magic.hpp"
#include "vaultkit/ocr/internal.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr {

namespace {

constexpr size_t kBlock = 64 << 10;
constexpr std::string_view kEOF = "%%EOF";
constexpr std::string_view kEOCD{"PK\x05\x06", 4};
constexpr size_t kEOCDSize = 22;

// The bytes of the file open at `fd` from `at`, a block at a time.
class forward {
 public:
  forward(int fd, uint64_t size, uint64_t at) : fd_(fd), size_(size), at_(at) {}

  bool more() const { return at_ < size_; }
  void skip(uint64_t n) { at_ = n > size_ - std::min(at_, size_) ? size_ : at_ + n; }

  // The next byte, or -1 at the end (or when the file cannot be read).
  int next() {
    if (at_ >= size_) return -1;
    if (at_ < from_ || at_ >= from_ + buf_.size()) {
      buf_.resize(static_cast<size_t>(std::min<uint64_t>(kBlock, size_ - at_)));
      ssize_t n;
      do {
        n = ::pread(fd_, buf_.data(), buf_.size(), static_cast<off_t>(at_));
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        buf_.clear();
        at_ = size_;
        return -1;
      }
      buf_.resize(static_cast<size_t>(n));
      from_ = at_;
    }
    return static_cast<unsigned char>(buf_[static_cast<size_t>(at_++ - from_)]);
  }

  // The next `n` bytes (at most 8) as a big-endian number; false at the end.
  bool number(int n, uint64_t& out) {
    out = 0;
    for (int i = 0; i < n; ++i) {
      const int b = next();
      if (b < 0) return false;
      out = out << 8 | static_cast<uint64_t>(b);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
  uint64_t at_;
  uint64_t from_ = 0;
  std::string buf_;
};

// The bytes of the file open at `fd` at `at`, `n` at most.
std::string bytesAt(int fd, uint64_t at, size_t n) {
  std::string out(n, '\0');
  ssize_t got;
  do {
    got = ::pread(fd, out.data(), out.size(), static_cast<off_t>(at));
  } while (got < 0 && errno == EINTR);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

// Where the last `marker` of the file open at `fd` starts, read backward a
// block at a time; none when it has none.
std::optional<uint64_t> lastOf(int fd, uint64_t size, std::string_view marker) {
  for (uint64_t end = size; end >= marker.size();) {
    const uint64_t from = end > kBlock ? end - kBlock : 0;
    const std::string block = bytesAt(fd, from, static_cast<size_t>(end - from));
    if (block.size() != end - from) return std::nullopt;
    if (const size_t at = block.rfind(marker); at != std::string::npos) return from + at;
    if (from == 0) break;
    // A marker across the edge is found in the next block.
    end = from + marker.size() - 1;
  }
  return std::nullopt;
}

bool pdfSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool pdfDelimiter(char c) { return pdfSpace(c) || std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` holds what begins a PDF revision: an object ("12 0 obj"),
// a cross-reference section or stream ("xref", "startxref") or a trailer,
// each a keyword of its own.
bool beginsRevision(std::string_view text) {
  const auto word = [&](size_t at, size_t n) {
    return (at == 0 || pdfDelimiter(text[at - 1])) && (at + n == text.size() || pdfDelimiter(text[at + n]));
  };
  for (std::string_view kw : {"xref", "startxref", "trailer"}) {
    for (size_t at = text.find(kw); at != std::string_view::npos; at = text.find(kw, at + 1)) {
      if (word(at, kw.size())) return true;
    }
  }
  for (size_t at = text.find("obj"); at != std::string_view::npos; at = text.find("obj", at + 1)) {
    if (!word(at, 3)) continue;
    // Two numbers before it, each after blanks.
    size_t i = at;
    bool ok = true;
    for (int n = 0; n < 2 && ok; ++n) {
      const size_t blanks = i;
      while (i > 0 && pdfSpace(text[i - 1])) --i;
      const size_t digits = i;
      while (i > 0 && digit(text[i - 1])) --i;
      ok = blanks > digits && digits > i;
    }
    if (ok) return true;
  }
  return false;
}

std::optional<std::string> pdfCut(int fd, uint64_t size) {
  const auto eof = lastOf(fd, size, kEOF);
  if (!eof) return "the PDF stops before its end-of-file marker (%%EOF)";
  // What follows the marker, a block at a time (the blocks overlap so a
  // keyword across an edge is seen whole).
  constexpr size_t kOverlap = 64;
  for (uint64_t at = *eof + kEOF.size(); at < size; at += kBlock - kOverlap) {
    const std::string block = bytesAt(fd, at, static_cast<size_t>(std::min<uint64_t>(kBlock, size - at)));
    if (beginsRevision(block)) return "the PDF stops inside a revision added after its end-of-file marker (%%EOF)";
    if (block.size() < kBlock) break;
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<uint64_t> zipEnd(uint64_t size, const std::function<std::string(uint64_t, size_t)>& read) {
  constexpr size_t kOverlap = kEOCD.size() - 1;
  for (uint64_t end = size; end >= kEOCDSize;) {
    const uint64_t from = end > kBlock ? end - kBlock : 0;
    const std::string block = read(from, static_cast<size_t>(end - from));
    if (block.size() != end - from) return std::nullopt;
    for (size_t at = block.rfind(kEOCD); at != std::string::npos;
         at = at == 0 ? std::string::npos : block.rfind(kEOCD, at - 1)) {
      const uint64_t pos = from + at;
      if (pos + kEOCDSize > size) continue;
      const std::string record =
          at + kEOCDSize <= block.size() ? block.substr(at, kEOCDSize) : read(pos, kEOCDSize);
      if (record.size() != kEOCDSize) continue;
      const uint64_t entries = u16(record, 10);
      const uint64_t cdSize = u32(record, 12);
      const uint64_t cdOffset = u32(record, 16);
      const uint64_t stop = std::min<uint64_t>(size, pos + kEOCDSize + u16(record, 20));
      // A ZIP64 archive says where its directory lies in a record of its own.
      if (cdOffset == 0xFFFFFFFF || cdSize == 0xFFFFFFFF || entries == 0xFFFF) {
        if (pos >= 20 && read(pos - 20, 4) == std::string_view("PK\x06\x07", 4)) return stop;
        continue;
      }
      if (entries == 0 && cdSize == 0) return stop;
      if (cdSize > pos) continue;
      // The directory where the record says, or right before the record
      // (an archive with bytes in front of it).
      for (uint64_t dir : {cdOffset, pos - cdSize}) {
        if (dir + cdSize <= pos && read(dir, 4) == std::string_view("PK\x01\x02", 4)) return stop;
      }
    }
    if (from == 0) break;
    end = from + kOverlap;
  }
  return std::nullopt;
}

}  // namespace detail

namespace {

bool pngWhole(forward& in) {
  // The first chunk is the 13-byte header, or what follows the signature is
  // no PNG at all: damaged, not cut short.
  uint64_t length = 0, type = 0;
  if (!in.number(4, length) || !in.number(4, type)) return false;
  if (length != 13 || type != 0x49484452) return true;  // IHDR
  in.skip(length + 4);
  for (;;) {
    if (!in.number(4, length) || !in.number(4, type)) return false;
    if (type == 0x49454E44) return true;  // IEND
    // A length past 2^31 - 1 is no chunk: a damaged file, not one cut short.
    if (length > 0x7FFFFFFF) return true;
    in.skip(length + 4);
    if (!in.more()) return false;
  }
}

bool jpegWhole(forward& in) {
  for (;;) {
    int b = in.next();
    if (b < 0) return false;
    // Between segments, and inside a scan, anything but a marker is passed
    // over, as decoders do.
    if (b != 0xFF) continue;
    do {
      b = in.next();
    } while (b == 0xFF);
    if (b < 0) return false;
    if (b == 0xD9) return true;  // EOI
    // A stuffed zero, a restart marker or a standalone marker has no length.
    if (b == 0x00 || (b >= 0xD0 && b <= 0xD8) || b == 0x01) continue;
    uint64_t length = 0;
    if (!in.number(2, length)) return false;
    if (length < 2) return true;  // no segment: damaged, not cut short
    in.skip(length - 2);
    if (!in.more()) return false;
  }
}

}  // namespace

std::optional<std::string> cutShort(const std::string& path) {
  // Readers with no end to miss: a plain text, a compound file, a Rich Text
  // file. What else the bytes look like does not matter to them.
  const bool zipReader = extIn(path, officeExts) || lowerExt(path) == ".odt";
  if (!zipReader && (extIn(path, plainTextExts) || extIn(path, binaryOfficeExts) || extIn(path, TextUtilExts))) {
    return std::nullopt;
  }
  fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<uint64_t>(st.st_size);
  const magic::Kind kind = magic::Of(bytesAt(fd.get(), 0, static_cast<size_t>(std::min<uint64_t>(1024, size))));
  // The Office readers read nothing but a ZIP: any other file fails them
  // as no archive, not as one cut short.
  if (zipReader && kind != magic::Kind::zip) return std::nullopt;
  switch (kind) {
    case magic::Kind::pdf:
      return pdfCut(fd.get(), size);
    case magic::Kind::zip:
      if (!detail::zipEnd(size, [&](uint64_t at, size_t n) { return bytesAt(fd.get(), at, n); })) {
        return "the ZIP archive (which an Office or OpenDocument file is) stops before its central directory";
      }
      return std::nullopt;
    case magic::Kind::png: {
      forward in(fd.get(), size, 8);
      if (!pngWhole(in)) return "the PNG picture stops before its end chunk (IEND)";
      return std::nullopt;
    }
    case magic::Kind::jpeg: {
      forward in(fd.get(), size, 2);
      if (!jpegWhole(in)) return "the JPEG picture stops before its end-of-image marker";
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tavro::ocr
