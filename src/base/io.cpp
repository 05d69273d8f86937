#include "base/io.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fs.hpp"
#include "base/strings.hpp"

namespace tavro::io {

Status FdWriter::Write(std::string_view data) {
  auto s = fs::WriteAll(fd_, data);
  if (!s && s.error().Errno() == EPIPE) {
    closed_ = true;
    return Fail(Error::Wrap(s.error().Message(), ErrOutputClosed));
  }
  return s;
}

Result<size_t> FdReader::Read(char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return Fail(Error::FromErrno(errno, "read", "standard input"));
    if (auto s = ctx_.Err(); !s) return Fail(s.error());
  }
}

Result<size_t> StringReader::Read(char* buf, size_t n) {
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

Status EscapingWriter::Write(std::string_view data) {
  if (raw_) return inner_.Write(data);
  return inner_.Write(str::EscapeControls(data));
}

}  // namespace tavro::io
