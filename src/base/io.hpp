// Byte streams: somewhere bytes go and somewhere they come from. The program
// hands its commands writers over its own descriptors; in-process callers (the
// MCP server and the tools it runs) hand them string buffers, so nothing ever
// reaches the process's real streams behind the caller's back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/context.hpp"
#include "base/error.hpp"

namespace tavro::io {

// The reader of an output stream has gone (a pipe into `head` that closed).
inline const Sentinel ErrOutputClosed{"write: broken pipe"};

// Somewhere bytes go.
class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of `data`, or fails with what the destination reported.
  virtual Status Write(std::string_view data) = 0;
};

// Writes to a descriptor it does not own (retrying short writes and EINTR).
// A pipe whose reader has gone fails with ErrOutputClosed.
class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  Status Write(std::string_view data) override;
  // Whether a write found the reader gone.
  bool Closed() const { return closed_; }

 private:
  int fd_;
  bool closed_ = false;
};

// Collects everything written, in memory.
class StringWriter final : public Writer {
 public:
  Status Write(std::string_view data) override {
    buf_.append(data);
    return {};
  }
  const std::string& str() const { return buf_; }
  std::string Take() { return std::move(buf_); }

 private:
  std::string buf_;
};

// Passes text on to `inner` with its control characters and stray bytes
// escaped (str::EscapeControls), so that a file name or a document's text
// can never steer the terminal; while `raw` is true (machine-readable
// output, escaped by its own rules) everything passes unchanged.
class EscapingWriter final : public Writer {
 public:
  EscapingWriter(Writer& inner, const bool& raw) : inner_(inner), raw_(raw) {}
  Status Write(std::string_view data) override;

 private:
  Writer& inner_;
  const bool& raw_;
};

// Somewhere bytes come from.
class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at most `n` bytes into `buf`; 0 means end of input.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  // The descriptor behind this reader, or -1 when there is none. Only a
  // descriptor can be a terminal.
  virtual int Fd() const { return -1; }
};

// Reads from a descriptor it does not own. A read interrupted by a signal is
// retried unless `ctx` is done by then: that is how Ctrl-C ends a prompt.
class FdReader final : public Reader {
 public:
  explicit FdReader(int fd, Context ctx = Context()) : fd_(fd), ctx_(std::move(ctx)) {}
  Result<size_t> Read(char* buf, size_t n) override;
  int Fd() const override { return fd_; }

 private:
  int fd_;
  Context ctx_;
};

// Reads from a fixed text; the default is an empty input.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string data = {}) : data_(std::move(data)) {}
  Result<size_t> Read(char* buf, size_t n) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

// fmt::format written to `w`.
template <class... Args>
Status Fprintf(Writer& w, fmt::format_string<Args...> f, Args&&... args) {
  return w.Write(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace tavro::io
