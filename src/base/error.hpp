// Errors are values: a message, an optional wrapped cause, and an identity for
// the few sentinel errors callers compare against. Wrapping keeps identity, so
// `err.Is(ErrNoText)` holds however many layers of context were added.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tavro {

// A sentinel error's identity is the address of its Sentinel object; define
// each one once, as `inline const Sentinel ErrX{"text"};` in its package header.
struct Sentinel {
  const char* text;
};

// Extra typed data an error can carry (an exit code, a helper's failure
// record); found again through any number of wraps with `Error::As<T>()`.
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(const Sentinel& s) : message_(s.text), sentinel_(&s) {}  // NOLINT: implicit by design

  // A new error whose message is `message` and whose cause is `cause`; the
  // caller writes the cause's text into `message` where it belongs.
  static Error Wrap(std::string message, const Error& cause);
  // "context: cause" — the common wrapping form.
  Error Context(std::string_view context) const;
  // An error with a typed detail attached (the message is its text).
  static Error WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail,
                          const Error* cause = nullptr);
  // From an errno value, in the form "op path: no such file or directory"
  // (op and path may be empty). The errno is kept: see Errno().
  static Error FromErrno(int err, std::string_view op = {}, std::string_view path = {});

  const std::string& Message() const { return message_; }
  const Error* Cause() const { return cause_.get(); }
  bool Empty() const { return message_.empty() && !sentinel_ && !detail_ && !cause_; }

  // Whether this error or any error it wraps is the sentinel `s`.
  bool Is(const Sentinel& s) const;
  // The errno of the innermost error made by FromErrno, or 0.
  int Errno() const;
  // The first detail of type T in the chain, or nullptr.
  template <class T>
  const T* As() const {
    for (const Error* e = this; e; e = e->cause_.get()) {
      if (auto* d = dynamic_cast<const T*>(e->detail_.get())) return d;
    }
    return nullptr;
  }

 private:
  std::string message_;
  const Sentinel* sentinel_ = nullptr;
  int errno_ = 0;
  std::shared_ptr<const ErrorDetail> detail_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

// Fail with a formatted message (no cause).
template <class... Args>
std::unexpected<Error> Failf(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected<Error>(Error(fmt::format(f, std::forward<Args>(args)...)));
}

// Wrap `cause` with a formatted context: the result's text is
// "<formatted>: <cause text>" and it keeps the cause's identity.
template <class... Args>
Error Wrapf(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
  return cause.Context(fmt::format(f, std::forward<Args>(args)...));
}

// An error with a formatted message (no cause).
template <class... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace tavro

template <>
struct fmt::formatter<tavro::Error> : fmt::formatter<std::string_view> {
  auto format(const tavro::Error& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.Message(), ctx);
  }
};
