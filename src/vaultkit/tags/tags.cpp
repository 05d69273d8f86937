/*
 * Reads and writes a file's tag list, kept in one extended attribute as a property list, and
 * reconciles it with the copy recorded in the document's sidecar. Decode picks one of three
 * parsers (binary, XML, old-style text) by the first bytes, and Encode writes the binary form.
 * Both the lists read and the lists written go through Normalize, and the binary searches and set
 * differences further down depend on the sorted, duplicate-free order it gives. Store adds the
 * policy: which system errors mean "no tags", which mean "not supported here", and whether a write
 * goes by path or through a directory opened beneath a root. The document calls first read both
 * copies, then write the attribute, and touch the sidecar last.
 */
#include "vaultkit/tags/tags.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <optional>

#include <expat.h>

#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::tags {

namespace {

// --- extended attributes -------------------------------------------------

class SystemXattrs final : public Backend {
 public:
  Result<std::string> Get(const std::string& path, const char* name) const override {
    // Tag lists are small: a stack buffer serves nearly every file, and only
    // a larger value (ERANGE) takes the 64 KiB buffer that Linux's cap
    // guarantees to fit.
    char small[4096];
    // The l-prefixed calls act on a symbolic link itself, so tags are not read from or written to
    // the file it points at.
    ssize_t n = ::lgetxattr(path.c_str(), name, small, sizeof small);
    if (n >= 0) return std::string(small, static_cast<size_t>(n));
    if (errno != ERANGE) return Fail(Error::FromErrno(errno, "lgetxattr", path));
    std::string buf(64 * 1024, '\0');
    // The value can change between the two calls, so the size used is the one this call returns,
    // not anything learned from the first.
    n = ::lgetxattr(path.c_str(), name, buf.data(), buf.size());
    if (n < 0) return Fail(Error::FromErrno(errno, "lgetxattr", path));
    buf.resize(static_cast<size_t>(n));
    return buf;
  }
  Status Set(const std::string& path, const char* name, std::string_view value) const override {
    if (::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
      return Fail(Error::FromErrno(errno, "lsetxattr", path));
    }
    return {};
  }
  Status Remove(const std::string& path, const char* name) const override {
    if (::lremovexattr(path.c_str(), name) != 0) {
      return Fail(Error::FromErrno(errno, "lremovexattr", path));
    }
    return {};
  }
  Status SetAt(int dir, const std::string& entry, const std::string& path, const char* name,
               std::string_view value) const override {
    // The entry is opened relative to the directory descriptor, so the directories leading to it
    // are not looked up again by name. The full path serves only for error messages.
    auto fd = openEntry(dir, entry, path);
    if (!fd) return Fail(fd.error());
    if (::fsetxattr(fd->get(), name, value.data(), value.size(), 0) != 0) {
      return Fail(Error::FromErrno(errno, "fsetxattr", path));
    }
    return {};
  }
  Status RemoveAt(int dir, const std::string& entry, const std::string& path, const char* name) const override {
    auto fd = openEntry(dir, entry, path);
    if (!fd) return Fail(fd.error());
    if (::fremovexattr(fd->get(), name) != 0) return Fail(Error::FromErrno(errno, "fremovexattr", path));
    return {};
  }

 private:
  // The entry itself, never a link's target; a FIFO opens without waiting.
  // Read access is all an attribute call needs of the descriptor, but a
  // file the owner may only write is opened for writing instead.
  static Result<fs::Fd> openEntry(int dir, const std::string& entry, const std::string& path) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fs::Fd fd(::openat(dir, entry.c_str(), O_RDONLY | kFlags));
    if (!fd.valid() && errno == EACCES) fd = fs::Fd(::openat(dir, entry.c_str(), O_WRONLY | kFlags));
    if (fd.valid()) return fd;
    // A link carries no tags of its own here, as with lsetxattr.
    if (errno == ELOOP) return Fail(Error::FromErrno(EPERM, "open", path));
    return Fail(Error::FromErrno(errno, "open", path));
  }
};

// A backend for which each operation fails with ENOTSUP. SetAt and RemoveAt are not overridden:
// the defaults in Backend forward to Set and Remove here, so they fail alike, and Store turns the
// error into ErrXattrUnsupported.
class NoXattrs final : public Backend {
 public:
  Result<std::string> Get(const std::string& path, const char*) const override {
    return Fail(Error::FromErrno(ENOTSUP, "lgetxattr", path));
  }
  Status Set(const std::string& path, const char*, std::string_view) const override {
    return Fail(Error::FromErrno(ENOTSUP, "lsetxattr", path));
  }
  Status Remove(const std::string& path, const char*) const override {
    return Fail(Error::FromErrno(ENOTSUP, "lremovexattr", path));
  }
};

// ENODATA is Linux's ENOATTR.
bool IsMissing(const Error& e) {
  // A file that does not exist counts the same as a file without the attribute: Store::Read gives
  // an empty list for both.
  int n = e.Errno();
  return n == ENODATA || n == ENOENT;
}

// Store turns these errors into ErrXattrUnsupported, which callers such as Copy and ReadDocument
// tolerate. EPERM belongs here because setting a user attribute on a symbolic link gives it, and
// openEntry reports a link with the same code.
bool IsUnsupported(const Error& e) {
  int n = e.Errno();
  return n == ENOTSUP || n == EOPNOTSUPP || n == EPERM || n == EINVAL;
}

// --- binary property list ------------------------------------------------

// More text than any attribute can legitimately hold.
constexpr size_t kMaxDecoded = 1 << 20;

// A bounds-checked reader of the parts of a binary property list that an
// array of strings uses. Every offset and length comes from the input, so
// each is checked before use and nothing is allocated from a count alone.
class BinaryPlist {
 public:
  // Holds a view, not a copy: the bytes must outlive this object.
  explicit BinaryPlist(std::string_view d) : d_(d) {}

  Result<std::vector<std::string>> Strings() {
    constexpr size_t kTrailer = 32;
    // The smallest input holds the 8-byte header and the 32-byte trailer. Checking this first
    // keeps the subtraction below from wrapping and puts all trailer reads inside the data.
    if (d_.size() < 8 + kTrailer) return Failf("truncated binary property list");
    const size_t tr = d_.size() - kTrailer;
    offSize_ = static_cast<uint8_t>(d_[tr + 6]);
    refSize_ = static_cast<uint8_t>(d_[tr + 7]);
    uint64_t numObjects = Uint(tr + 8, 8);
    uint64_t top = Uint(tr + 16, 8);
    tableOff_ = Uint(tr + 24, 8);
    // The sizes are checked before the next test divides by offSize_. The limit of 8 also matches
    // the 64-bit result of Uint, which would silently drop the high bytes of anything wider.
    if (offSize_ < 1 || offSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
      return Failf("invalid binary property list trailer");
    }
    // The offset table must lie between the header and the trailer and have room for every entry.
    // Dividing the room by the entry size, rather than multiplying the count, keeps a huge count
    // from overflowing. The order matters: tableOff_ > tr is ruled out before tr - tableOff_ is
    // computed.
    if (numObjects == 0 || top >= numObjects || tableOff_ < 8 || tableOff_ > tr ||
        numObjects > (tr - tableOff_) / offSize_) {
      return Failf("invalid binary property list trailer");
    }
    numObjects_ = numObjects;

    auto at = ObjectOffset(top);
    if (!at) return Fail(at.error());
    size_t pos = *at;
    uint8_t marker = static_cast<uint8_t>(d_[pos++]);
    if ((marker >> 4) != 0xA) return Failf("property list is not an array");
    auto count = Length(marker, pos);
    if (!count) return Fail(count.error());
    // Each element takes refSize_ bytes, so this bounds the loop by the real input size and keeps
    // i * refSize_ from overflowing. pos is at most tableOff_ here, since ObjectOffset returned
    // something below it and Length never moves past it.
    if (*count > (tableOff_ - pos) / refSize_) return Failf("array runs past the object table");
    std::vector<std::string> out;
    // Many references to one long string would multiply a small input.
    size_t total = 0;
    for (uint64_t i = 0; i < *count; ++i) {
      uint64_t ref = Uint(pos + i * refSize_, refSize_);
      if (ref >= numObjects_) return Failf("object reference out of range");
      auto s = String(ref);
      if (!s) return Fail(s.error());
      // The extra 1 makes empty strings count too, so a long run of references to one empty string
      // also reaches the limit. With a 1000-byte string each reference adds 1001, and the 1048th
      // takes the total to 1,049,048, past 1,048,576.
      total += s->size() + 1;
      if (total > kMaxDecoded) return Failf("property list holds too much text");
      out.push_back(std::move(*s));
    }
    return out;
  }

 private:
  // A big-endian unsigned integer of `n` bytes at `pos`; callers checked the range.
  uint64_t Uint(size_t pos, size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(d_[pos + i]);
    return v;
  }

  // Looks up where object `ref` starts. The caller must have checked ref against numObjects_; the
  // trailer check then guarantees that the table entry lies inside the data.
  Result<size_t> ObjectOffset(uint64_t ref) const {
    uint64_t off = Uint(static_cast<size_t>(tableOff_ + ref * offSize_), offSize_);
    // Objects live between the header and the offset table, so an accepted offset leaves at least
    // the marker byte to read.
    if (off < 8 || off >= tableOff_) return Failf("object offset out of range");
    return static_cast<size_t>(off);
  }

  // The element count of an object whose marker is `marker`: the low nibble,
  // or, when that is 15, an integer object that follows at `pos`.
  Result<uint64_t> Length(uint8_t marker, size_t& pos) const {
    uint64_t n = marker & 0x0F;
    // On return pos stands at the first byte of the object's content, whichever form the length
    // had. The bytes 5F 10 14 mean a string of 20: nibble 15, then a one-byte integer 0x14.
    if (n != 0x0F) return n;
    if (pos >= tableOff_) return Failf("length runs past the object table");
    uint8_t im = static_cast<uint8_t>(d_[pos++]);
    // The low nibble of the integer marker is a power of two: 0 to 3 give widths of 1, 2, 4 and 8
    // bytes. Anything larger would not fit the 64-bit count.
    if ((im >> 4) != 0x1 || (im & 0x0F) > 3) return Failf("invalid length");
    size_t width = size_t{1} << (im & 0x0F);
    if (width > tableOff_ - pos) return Failf("length runs past the object table");
    n = Uint(pos, width);
    pos += width;
    return n;
  }

  Result<std::string> String(uint64_t ref) const {
    auto at = ObjectOffset(ref);
    if (!at) return Fail(at.error());
    size_t pos = *at;
    uint8_t marker = static_cast<uint8_t>(d_[pos++]);
    auto len = Length(marker, pos);
    if (!len) return Fail(len.error());
    // Content must end before the offset table, so the table's start, not the end of the data, is
    // the limit.
    const uint64_t room = tableOff_ - pos;
    switch (marker >> 4) {
      case 0x5: {  // ASCII
        if (*len > room) return Failf("string runs past the object table");
        std::string_view s = d_.substr(pos, static_cast<size_t>(*len));
        // A byte with the high bit set is refused rather than passed on, since the ASCII type says
        // nothing about which encoding it would be in.
        for (char c : s) {
          if (static_cast<unsigned char>(c) >= 0x80) return Failf("invalid ASCII string");
        }
        return std::string(s);
      }
      case 0x6: {  // UTF-16, big-endian, length in code units
        // The length counts two-byte units. Halving the room avoids the overflow that doubling an
        // untrusted length could cause, and the check comes before the string is allocated.
        if (*len > room / 2) return Failf("string runs past the object table");
        std::u16string units(static_cast<size_t>(*len), u'\0');
        for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(Uint(pos + 2 * i, 2));
        std::string out;
        str::AppendUTF16(out, units);
        return out;
      }
      default:
        return Failf("property list array holds a value that is not a string");
    }
  }

  // The fields below stay zero until Strings() has read and checked the trailer. ObjectOffset,
  // Length and String rely on them, so they may run only after that.
  std::string_view d_;
  uint8_t offSize_ = 0;
  uint8_t refSize_ = 0;
  uint64_t numObjects_ = 0;
  uint64_t tableOff_ = 0;
};

// Writes the low n bytes of v, most significant first, the mirror of BinaryPlist::Uint. Higher
// bytes are dropped, so the caller picks n with WidthFor or knows the range.
void PutUint(std::string& out, uint64_t v, size_t n) {
  for (size_t i = n; i > 0; --i) out += static_cast<char>((v >> (8 * (i - 1))) & 0xFF);
}

// The result is always 1, 2, 4 or 8, because PutMarker has to express it as a power of two.
size_t WidthFor(uint64_t v) {
  if (v < (1ull << 8)) return 1;
  if (v < (1ull << 16)) return 2;
  if (v < (1ull << 32)) return 4;
  return 8;
}

// An object marker with its length: in the low nibble, or as a following integer.
void PutMarker(std::string& out, uint8_t type, uint64_t len) {
  // A length of 15 cannot go in the nibble, since that value announces a following integer. For
  // type 5, length 3 gives the single byte 53, and length 300 gives 5F 11 01 2C.
  if (len < 15) {
    out += static_cast<char>((type << 4) | len);
    return;
  }
  out += static_cast<char>((type << 4) | 0x0F);
  size_t w = WidthFor(len);
  uint8_t exp = w == 1 ? 0 : w == 2 ? 1 : w == 4 ? 2 : 3;
  out += static_cast<char>(0x10 | exp);
  PutUint(out, len, w);
}

// --- XML property list ---------------------------------------------------

// Collects <plist><array><string>...</string>...</array></plist>. No DTD
// content is honoured: an entity declaration stops the parse.
struct XmlPlist {
  // Owned by DecodeXml, which creates and frees it. Stop needs it to halt the parse from inside a
  // callback.
  XML_Parser parser = nullptr;
  std::vector<std::string> path;  // open elements
  std::vector<std::string> strings;
  std::string text;
  // Stays true once an array has opened, so it both refuses a second array and tells DecodeXml
  // whether there was one at all.
  bool sawArray = false;
  std::optional<std::string> failure;

  void Stop(std::string why) {
    // The first reason is kept. Expat may still deliver a few callbacks after being stopped, and a
    // later complaint would only hide the cause.
    if (!failure) failure = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }

  static void OnStart(void* ud, const XML_Char* name, const XML_Char**) {
    auto* x = static_cast<XmlPlist*>(ud);
    std::string_view n = name;
    const size_t depth = x->path.size();
    bool ok = false;
    // The open-element path decides what may come next: a plist or a bare array at the root, one
    // array inside plist, and string elements inside array. Nothing may open inside a string,
    // because no branch sets ok there.
    if (depth == 0) {
      ok = n == "plist" || n == "array";
    } else if (x->path.back() == "plist") {
      ok = n == "array" && depth == 1 && !x->sawArray;
    } else if (x->path.back() == "array") {
      ok = n == "string";
    }
    // A refused element is not pushed on the path. The parse is lost at this point, so the path no
    // longer needs to match the input.
    if (!ok) return x->Stop("property list is not an array of strings");
    if (n == "array") x->sawArray = true;
    if (n == "string") x->text.clear();
    x->path.emplace_back(n);
  }

  static void OnEnd(void* ud, const XML_Char*) {
    auto* x = static_cast<XmlPlist*>(ud);
    // Expat can still report the end of an empty element whose start stopped the parse. For a
    // refused root such as <x/>, nothing was pushed and there is nothing to pop.
    if (x->path.empty()) return;
    if (x->path.back() == "string") x->strings.push_back(std::move(x->text));
    x->path.pop_back();
  }

  static void OnText(void* ud, const XML_Char* s, int len) {
    auto* x = static_cast<XmlPlist*>(ud);
    // Expat may hand over one run of text in several pieces, so they are appended until the
    // element ends. White space between elements falls outside a string and is ignored.
    if (!x->path.empty() && x->path.back() == "string") x->text.append(s, static_cast<size_t>(len));
  }

  static void OnEntityDecl(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                           const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<XmlPlist*>(ud)->Stop("property list declares entities");
  }

  static void OnXmlDecl(void* ud, const XML_Char*, const XML_Char* encoding, int) {
    // The encoding is null when the declaration names none, which is accepted. The parser is
    // created with UTF-8, which overrides the declaration, so a document claiming another encoding
    // is refused instead of being misread.
    if (encoding && !str::EqualFold(encoding, "UTF-8")) {
      static_cast<XmlPlist*>(ud)->Stop("property list is not UTF-8");
    }
  }
};

Result<std::vector<std::string>> DecodeXml(std::string_view data) {
  // XML_Parse takes its length as an int, so the size must fit before the cast.
  if (data.size() > static_cast<size_t>(INT32_MAX)) return Failf("property list too large");
  XmlPlist x;
  x.parser = XML_ParserCreate("UTF-8");
  if (!x.parser) return Failf("out of memory");
  // The callbacks write to x through this pointer, so x has to stay in place until the parse is
  // over.
  XML_SetUserData(x.parser, &x);
  XML_SetElementHandler(x.parser, XmlPlist::OnStart, XmlPlist::OnEnd);
  XML_SetCharacterDataHandler(x.parser, XmlPlist::OnText);
  XML_SetEntityDeclHandler(x.parser, XmlPlist::OnEntityDecl);
  XML_SetXmlDeclHandler(x.parser, XmlPlist::OnXmlDecl);
  XML_SetParamEntityParsing(x.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_Status st = XML_Parse(x.parser, data.data(), static_cast<int>(data.size()), XML_TRUE);
  std::string err;
  // Stopping the parser also makes XML_Parse report an error, so our own reason is looked at
  // first; otherwise the message would only say that parsing was aborted.
  if (x.failure) {
    err = *x.failure;
  } else if (st != XML_STATUS_OK) {
    err = fmt::format("invalid XML property list: {}", XML_ErrorString(XML_GetErrorCode(x.parser)));
  } else if (!x.sawArray) {
    err = "property list is not an array of strings";
  }
  // The error text was copied above and the strings belong to x, so the parser can go before
  // either is returned.
  XML_ParserFree(x.parser);
  if (!err.empty()) return Fail(Error(err));
  return std::move(x.strings);
}

// --- old-style text property list ----------------------------------------

// The OpenStep form ("Tax", active): an array in parentheses of quoted or
// bare strings, with C-style comments and escapes. Anything but an array of
// strings (a dictionary, data, a nested array) is refused.
class TextPlist {
 public:
  explicit TextPlist(std::string_view d) : d_(d) {}

  Result<std::vector<std::string>> Strings() {
    skipSpace();
    if (pos_ >= d_.size() || d_[pos_] != '(') return Failf("property list is not an array of strings");
    ++pos_;
    std::vector<std::string> out;
    size_t total = 0;
    for (;;) {
      skipSpace();
      if (pos_ >= d_.size()) return Failf("unterminated text property list");
      if (d_[pos_] == ')') {
        ++pos_;
        break;
      }
      auto v = string();
      if (!v) return Fail(v.error());
      total += v->size() + 1;
      if (total > kMaxDecoded) return Failf("property list holds too much text");
      out.push_back(std::move(*v));
      skipSpace();
      // A comma may be followed directly by the closing parenthesis, so ("a",) is accepted. Two
      // strings without a comma between them, as in ("a" "b"), are refused here.
      if (pos_ < d_.size() && d_[pos_] == ',') {
        ++pos_;
      } else if (pos_ >= d_.size() || d_[pos_] != ')') {
        return Failf("invalid text property list: expected \",\" or \")\" at offset {}", pos_);
      }
    }
    skipSpace();
    if (pos_ != d_.size()) return Failf("invalid text property list: text after the array at offset {}", pos_);
    return out;
  }

 private:
  static bool bare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_$+/:.-").find(c) != std::string_view::npos;
  }

  void skipSpace() {
    while (pos_ < d_.size()) {
      const char c = d_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (d_.substr(pos_, 2) == "//") {
        const size_t nl = d_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? d_.size() : nl + 1;
      } else if (d_.substr(pos_, 2) == "/*") {
        const size_t end = d_.find("*/", pos_ + 2);
        // An unclosed comment swallows the rest of the input. Inside the array, the caller then
        // finds no closing parenthesis and reports the list as unterminated.
        pos_ = end == std::string_view::npos ? d_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  Result<std::string> string() {
    // The caller has checked that pos_ is inside the data.
    const char c = d_[pos_];
    if (c != '"' && c != '\'') {
      const size_t start = pos_;
      while (pos_ < d_.size() && bare(d_[pos_])) ++pos_;
      // No progress means that the character starts something other than a string, such as '{',
      // '<' or a nested '('.
      if (pos_ == start) return Failf("property list is not an array of strings");
      return std::string(d_.substr(start, pos_ - start));
    }
    const char quote = c;
    ++pos_;
    std::string out;
    while (pos_ < d_.size()) {
      const char ch = d_[pos_++];
      if (ch == quote) return out;
      if (ch != '\\') {
        out += ch;
        continue;
      }
      // A backslash as the last byte leaves the loop, and the string is reported as unterminated.
      if (pos_ >= d_.size()) break;
      const char e = d_[pos_++];
      switch (e) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'U': {
          char32_t u = 0;
          int n = 0;
          // Takes at most four hex digits, so in \U00e9a the escape gives é and the "a" is
          // ordinary text. The cast matters because isxdigit is undefined for negative char
          // values.
          while (n < 4 && pos_ < d_.size() && std::isxdigit(static_cast<unsigned char>(d_[pos_]))) {
            u = u * 16 + static_cast<char32_t>(str::HexDigit(d_[pos_++]));
            ++n;
          }
          // Characters above U+FFFF are written as two escapes, a high and a low surrogate. For
          // \Ud83d\Ude00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (u >= 0xD800 && u <= 0xDBFF && d_.substr(pos_, 2) == "\\U") {
            size_t at = pos_ + 2;
            char32_t lo = 0;
            int m = 0;
            while (m < 4 && at < d_.size() && std::isxdigit(static_cast<unsigned char>(d_[at]))) {
              lo = lo * 16 + static_cast<char32_t>(str::HexDigit(d_[at++]));
              ++m;
            }
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
              u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
              // The second escape is consumed only when it completes the pair. Otherwise pos_
              // stays before it, and the main loop reads it as an escape of its own.
              pos_ = at;
            }
          }
          str::AppendRune(out, u);  // a lone surrogate becomes U+FFFD
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            // Up to three octal digits: one byte of the old 8-bit encoding,
            // read here as Latin-1.
            unsigned v = static_cast<unsigned>(e - '0');
            // The first digit is already in v, so this takes at most two more. \351 gives 3*64 +
            // 5*8 + 1 = 233, which is é. Three digits can reach 511, hence the mask below.
            for (int n = 1; n < 3 && pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '7'; ++n) {
              v = v * 8 + static_cast<unsigned>(d_[pos_++] - '0');
            }
            str::AppendRune(out, static_cast<char32_t>(v & 0xFF));
          } else {
            out += e;  // \" \' \\ and any other character stand for themselves
          }
      }
    }
    return Failf("unterminated string in text property list");
  }

  std::string_view d_;
  size_t pos_ = 0;
};

// Whether the bytes, past white space, begin like XML rather than like the
// old text form.
bool LooksLikeXml(std::string_view data) {
  // The byte order mark is skipped only for this test; DecodeXml still gets the whole input.
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  const size_t at = data.find_first_not_of(" \t\r\n");
  return at != std::string_view::npos && data[at] == '<';
}

}  // namespace

std::shared_ptr<const Backend> SystemBackend() { return std::make_shared<SystemXattrs>(); }
std::shared_ptr<const Backend> UnsupportedBackend() { return std::make_shared<NoXattrs>(); }

// Cuts the tag at its first newline, then trims and lowercases what is left: " Tax\n6" becomes
// "tax". The result may be empty, and Normalize drops such tags.
std::string NormalizeOne(std::string_view tag) {
  auto nl = tag.find('\n');
  if (nl != std::string_view::npos) tag = tag.substr(0, nl);
  return str::ToLower(str::TrimSpace(tag));
}

std::vector<std::string> Normalize(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  out.reserve(tags.size());
  for (const auto& t : tags) {
    std::string n = NormalizeOne(t);
    if (!n.empty()) out.push_back(std::move(n));
  }
  // Sorted, equal tags are neighbours: no set is needed to drop repeats.
  std::sort(out.begin(), out.end());
  // Runs after lowercasing, so "Tax" and "tax" end up as one tag.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Result<std::vector<std::string>> Decode(std::string_view data) {
  // No bytes means no tags. Without this the text parser would get the input and refuse it for
  // lacking a parenthesis.
  if (data.empty()) return std::vector<std::string>{};
  Result<std::vector<std::string>> got = str::HasPrefix(data, "bplist00") ? BinaryPlist(data).Strings()
                                         : LooksLikeXml(data)              ? DecodeXml(data)
                                                                           : TextPlist(data).Strings();
  if (!got) return Fail(got.error());
  return Normalize(*got);
}

// For {"tax"} the header takes bytes 0 to 7, the array A1 01 bytes 8 and 9, and the string 53
// "tax" bytes 10 to 13. The offset table 08 0A starts at 14 and the 32-byte trailer follows, 48
// bytes in all.
std::string Encode(const std::vector<std::string>& tags) {
  // Object 0 is the array, objects 1..n its strings.
  const uint64_t numObjects = tags.size() + 1;
  // The largest reference written is numObjects - 1, so its width serves for all of them.
  const size_t refSize = WidthFor(numObjects - 1);
  std::string out = "bplist00";
  std::vector<uint64_t> offsets;
  offsets.push_back(out.size());
  PutMarker(out, 0xA, tags.size());
  for (uint64_t i = 1; i < numObjects; ++i) PutUint(out, i, refSize);
  for (const auto& t : tags) {
    offsets.push_back(out.size());
    if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      PutMarker(out, 0x5, t.size());
      out += t;
      continue;
    }
    std::string units;
    size_t pos = 0;
    while (pos < t.size()) {
      char32_t r = str::DecodeRune(t, pos);
      // Splits a character above U+FFFF into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
      // giving D83D and DE00.
      if (r >= 0x10000) {
        r -= 0x10000;
        PutUint(units, 0xD800 + (r >> 10), 2);
        PutUint(units, 0xDC00 + (r & 0x3FF), 2);
      } else {
        PutUint(units, r, 2);
      }
    }
    // The length is in two-byte units, not bytes, which is why the text is built apart before its
    // marker is written.
    PutMarker(out, 0x6, units.size() / 2);
    out += units;
  }
  const uint64_t tableOff = out.size();
  // Every object starts before the table, so a width that holds the table's own offset holds all
  // the entries.
  const size_t offSize = WidthFor(tableOff);
  for (uint64_t off : offsets) PutUint(out, off, offSize);
  // The trailer must add up to 32 bytes in the order BinaryPlist::Strings reads it: 6 zero bytes,
  // the two widths, the object count, the top object (0, the array) and the table offset.
  out.append(6, '\0');
  out += static_cast<char>(offSize);
  out += static_cast<char>(refSize);
  PutUint(out, numObjects, 8);
  PutUint(out, 0, 8);
  PutUint(out, tableOff, 8);
  return out;
}

// The default ignores the directory and goes by path. A backend that can work through a descriptor
// overrides it, as SystemXattrs does.
Status Backend::SetAt(int, const std::string&, const std::string& path, const char* name,
                      std::string_view value) const {
  return Set(path, name, value);
}

Status Backend::RemoveAt(int, const std::string&, const std::string& path, const char* name) const {
  return Remove(path, name);
}

// Returns a new Store that shares this one's backend; the original keeps its own root. The root
// governs how Put, Drop and Record reach a file, while Read goes by path.
Store Store::Beneath(std::string root) const {
  Store s(backend_);
  s.root_ = path::Clean(root);
  return s;
}

Status Store::Put(const std::string& p, std::string_view value) const {
  // Without a root, or for a path outside it, the backend works by path. Otherwise the parent
  // directory is opened beneath the root first and the change is made through that descriptor.
  if (root_.empty() || !path::Within(root_, path::Clean(p))) return backend_->Set(p, kXattrName, value);
  auto dir = fs::OpenDirBeneath(root_, path::Dir(path::Clean(p)));
  if (!dir) return Fail(dir.error());
  return backend_->SetAt(dir->get(), path::Base(p), p, kXattrName, value);
}

Status Store::Drop(const std::string& p) const {
  if (root_.empty() || !path::Within(root_, path::Clean(p))) return backend_->Remove(p, kXattrName);
  auto dir = fs::OpenDirBeneath(root_, path::Dir(path::Clean(p)));
  if (!dir) return Fail(dir.error());
  return backend_->RemoveAt(dir->get(), path::Base(p), p, kXattrName);
}

Result<std::vector<std::string>> Store::Read(const std::string& path) const {
  auto raw = backend_->Get(path, kXattrName);
  if (!raw) {
    if (IsMissing(raw.error())) return std::vector<std::string>{};
    if (IsUnsupported(raw.error())) return Fail(ErrXattrUnsupported);
    return Fail(raw.error());
  }
  auto got = Decode(*raw);
  // Bytes that cannot be decoded are an error, not an empty list. Add and Apply therefore stop
  // before they would overwrite a value they could not read.
  if (!got) return Fail(Wrapf(got.error(), "decode Finder tags"));
  return got;
}

Status Store::Write(const std::string& path, const std::vector<std::string>& tags) const {
  auto norm = Normalize(tags);
  // An empty list removes the attribute instead of storing an empty array. Having nothing to
  // remove is already the wanted result, so it counts as success.
  if (norm.empty()) {
    auto st = Drop(path);
    if (st || IsMissing(st.error())) return {};
    if (IsUnsupported(st.error())) return Fail(ErrXattrUnsupported);
    return st;
  }
  auto st = Put(path, Encode(norm));
  if (!st && IsUnsupported(st.error())) return Fail(ErrXattrUnsupported);
  return st;
}

// Lets Add and Apply compute the new list where attributes are unsupported; the Write that follows
// still reports ErrXattrUnsupported.
Result<std::vector<std::string>> Store::ReadOrNone(const std::string& path) const {
  auto cur = Read(path);
  if (!cur && cur.error().Is(ErrXattrUnsupported)) return std::vector<std::string>{};
  return cur;
}

Status Store::Add(const std::string& path, const std::vector<std::string>& tags) const {
  auto cur = ReadOrNone(path);
  if (!cur) return Fail(cur.error());
  cur->insert(cur->end(), tags.begin(), tags.end());
  return Write(path, *cur);
}

Status Store::Apply(const std::string& path, const std::vector<std::string>& add,
                    const std::vector<std::string>& remove) const {
  auto cur = ReadOrNone(path);
  if (!cur) return Fail(cur.error());
  const auto drop = Normalize(remove);
  std::vector<std::string> next;
  for (auto& t : *cur) {
    // Both sides are normalized, so the comparison ignores case, and the search has the sorted
    // order it needs.
    if (!std::binary_search(drop.begin(), drop.end(), t)) next.push_back(std::move(t));
  }
  // Additions come after the removals, so a tag named in both lists ends up present.
  next.insert(next.end(), add.begin(), add.end());
  return Write(path, next);
}

Status Store::Copy(const std::string& src, const std::string& dst) const {
  auto got = Read(src);
  if (!got) {
    if (got.error().Is(ErrXattrUnsupported)) return {};
    return Fail(got.error());
  }
  // An untagged source leaves the tags of dst as they are. A tagged one replaces them; nothing is
  // merged.
  if (got->empty()) return {};
  auto st = Write(dst, *got);
  if (!st && st.error().Is(ErrXattrUnsupported)) return {};
  return st;
}

namespace {

// The tags of sorted `a` that sorted `b` lacks.
std::vector<std::string> Without(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  // set_difference requires both ranges to be sorted the same way, which Normalize provides.
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

}  // namespace

std::string NotRecorded(const Error& err) {
  return "tags set, but not recorded in its sidecar, so a copy that drops extended attributes would lose them: " +
         err.Message();
}

Held Combine(std::vector<std::string> onFile, const std::optional<std::vector<std::string>>& recorded,
             bool unsupported) {
  Held h;
  h.OnFile = Normalize(onFile);
  if (recorded) h.Recorded = Normalize(*recorded);
  // The record wins when there is one. With "a" on the file and "a", "b" recorded, Tags is "a",
  // "b", Lost gives "b" and Unrecorded gives nothing.
  h.Tags = h.Recorded ? *h.Recorded : h.OnFile;
  h.Unsupported = unsupported;
  return h;
}

std::vector<std::string> Held::Lost() const {
  // Where attributes are unsupported, OnFile is empty for that reason alone, and every recorded
  // tag would wrongly look lost.
  if (!Recorded || Unsupported) return {};
  return Without(*Recorded, OnFile);
}

std::vector<std::string> Held::Unrecorded() const {
  if (!Recorded) return {};
  return Without(OnFile, *Recorded);
}

// The tag must already be normalized, since the lists hold only trimmed, lowercase tags.
bool Held::Either(std::string_view tag) const {
  auto has = [&](const std::vector<std::string>& list) { return std::binary_search(list.begin(), list.end(), tag); };
  return has(Tags) || has(OnFile);
}

// Works out both new lists without writing anything. `remove` must come normalized because it is
// binary-searched; `add` is normalized with the result.
Held::Change Held::Apply(const std::vector<std::string>& add, const std::vector<std::string>& remove) const {
  auto changed = [&](const std::vector<std::string>& from) {
    std::vector<std::string> next;
    for (const auto& t : from) {
      if (!std::binary_search(remove.begin(), remove.end(), t)) next.push_back(t);
    }
    next.insert(next.end(), add.begin(), add.end());
    return Normalize(next);
  };
  Change c;
  // The change is applied to each list separately, so existing differences survive. Adding "c" to
  // "a" on the file and "a", "b" in the record gives "a", "c" and "a", "b", "c".
  c.OnFile = changed(OnFile);
  // With no record yet, the new one starts from the file's tags. With an unproven sidecar,
  // Recorded stays empty, which tells ApplyDocument not to write there.
  if (!Unproven) c.Recorded = Recorded ? changed(*Recorded) : c.OnFile;
  return c;
}

Result<Held> Store::ReadDocument(const std::string& path) const {
  bool unsupported = false;
  auto onFile = Read(path);
  if (!onFile) {
    if (!onFile.error().Is(ErrXattrUnsupported)) return Fail(onFile.error());
    // A missing attribute facility is noted rather than returned as an error, because the sidecar
    // may still hold the tags.
    unsupported = true;
    onFile = std::vector<std::string>{};
  }
  std::optional<std::vector<std::string>> recorded;
  bool unproven = false;
  if (auto meta = sidecar::Read(path); meta && *meta) {
    // A sync tool may keep one computer's document with the other's sidecar:
    // only a record made from these very bytes speaks for them.
    bool proven = false;
    // A sidecar without a hash, or a file that cannot be hashed, leaves the record unproven. The
    // hash covers the whole file, so this step costs a full read of the document.
    if (!(*meta)->SourceSHA.empty()) {
      auto sha = hash::SHA256File(path);
      proven = sha && *sha == (*meta)->SourceSHA;
    }
    if (proven) {
      recorded = std::move((*meta)->Tags);
    } else {
      // The tags of an unproven record are not used at all: Combine gets no record, and Tags falls
      // back to what is on the file.
      unproven = true;
    }
  }
  Held h = Combine(std::move(*onFile), recorded, unsupported);
  h.Unproven = unproven;
  return h;
}

Status Store::Record(const std::string& p, const std::vector<std::string>& tags) const {
  const std::string clean = path::Clean(p);
  // The same choice as in Put: a path under the root has its directory opened beneath that root,
  // any other path directly.
  auto dir = !root_.empty() && path::Within(root_, clean) ? fs::OpenDirBeneath(root_, path::Dir(clean))
                                                         : fs::OpenDir(path::Dir(clean));
  if (!dir) return Fail(dir.error());
  return sidecar::RecordTagsIn(dir->get(), clean, Normalize(tags));
}

Status Store::ApplyDocument(const std::string& path, const std::vector<std::string>& add,
                            const std::vector<std::string>& remove, std::optional<Error>& unrecorded,
                            bool* sidecarOnly) const {
  auto held = ReadDocument(path);
  if (!held) return Fail(held.error());
  const Held::Change next = held->Apply(Normalize(add), Normalize(remove));
  Status written = Write(path, next.OnFile);
  // Any failure other than missing support ends here, before the sidecar is touched, so the record
  // does not claim tags that the file failed to take.
  if (!written && !written.error().Is(ErrXattrUnsupported)) return written;
  if (!next.Recorded) {
    // Without an attribute and with no record we may make, the tags would be kept nowhere.
    if (!written) return written;
    unrecorded = Errorf(
        "its sidecar was not made from this file's bytes (a sync tool kept the two from different computers, or "
        "the file changed since); `tavro ingest --reindex` writes its own");
    return {};
  }
  auto recorded = Record(path, *next.Recorded);
  // Once the attribute is written the call succeeds. A sidecar that could not be updated is
  // reported through `unrecorded`, which is left untouched when all went well.
  if (written) {
    if (!recorded) unrecorded = recorded.error();
    return {};
  }
  // The file system keeps no attribute: the sidecar's record is the
  // document's tags, and a record that cannot be kept leaves them nowhere.
  if (!recorded) return recorded;
  // Set only on this path and never reset to false, so the caller must initialize it.
  if (sidecarOnly) *sidecarOnly = true;
  return {};
}

Result<std::vector<std::string>> Read(const std::string& path) { return Store().Read(path); }
Status Write(const std::string& path, const std::vector<std::string>& tags) {
  return Store().Write(path, tags);
}
Status Add(const std::string& path, const std::vector<std::string>& tags) { return Store().Add(path, tags); }
Status Apply(const std::string& path, const std::vector<std::string>& add,
             const std::vector<std::string>& remove) {
  return Store().Apply(path, add, remove);
}
Status Copy(const std::string& src, const std::string& dst) { return Store().Copy(src, dst); }

}  // namespace tavro::tags
