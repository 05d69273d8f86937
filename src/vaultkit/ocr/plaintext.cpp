#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr {

namespace {

Error noText(std::string_view base, std::string_view why) {
  return Error::Wrap(fmt::format("plaintext: {}: {}{}", base, ErrNoText.text, why), ErrNoText);
}

}  // namespace

Extraction PlainText::Extract(const Context&, const std::string& p) const {
  const std::string base = path::Base(p);
  // Non-blocking, so a FIFO named like a text file cannot hang the open.
  fs::Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return Fail(Wrapf(Error::FromErrno(errno, "open", p), "plaintext"));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) {
    return Fail(Wrapf(Error::FromErrno(errno, "stat", p), "plaintext: {}", base));
  }
  if (!S_ISREG(st.st_mode)) {
    return Failf("plaintext: {}: read {}: not a regular file", base, p);
  }
  // Room for what the file holds and a byte more, up to the cap: a note of
  // a few hundred bytes costs that, not the cap's megabyte, and one that
  // grew meanwhile is still read to the cap.
  const auto cap = static_cast<size_t>(kMaxBytes);
  std::string buf(std::min(cap, st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : size_t{4096}), '\0');
  size_t got = 0;
  for (;;) {
    if (got == buf.size()) {
      if (got == cap) break;
      buf.resize(std::min(cap, 2 * got));
    }
    ssize_t n = ::read(fd.get(), buf.data() + got, buf.size() - got);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail(Wrapf(Error::FromErrno(errno, "read", p), "plaintext: {}", base));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  buf.resize(got);

  if (buf.find('\0') != std::string::npos) {
    return Fail(noText(base, " (the file is binary, despite its extension)"));
  }
  std::string_view text = buf;
  if (got == static_cast<size_t>(kMaxBytes)) text = trimPartialTailRune(text);
  if (!str::ValidUTF8(text)) return Fail(noText(base, " (not valid UTF-8)"));
  if (str::TrimSpace(text).empty()) return Fail(noText(base, ""));

  Result res;
  buf.resize(text.size());
  res.Text = std::move(buf);
  res.Engine = "plaintext";
  res.Confidence = 1;
  res.Pages = 1;
  return res;
}

}  // namespace tavro::ocr
