/*
 * Builds error values and searches their cause chains. Each wrap copies the cause into a shared,
 * constant node, so copies of an error share one chain, and the searches walk it from the
 * outermost error inward.
 */
#include "base/error.hpp"
#include "base/problem.hpp"

#include <cctype>
#include <cstring>

namespace tavro {

Error Error::Wrap(std::string message, const Error& cause) {
  Error e(std::move(message));
  // The sentinel and errno stay on the cause and are not copied to the new error; Is and Errno
  // find them by walking the chain.
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

Error Error::Context(std::string_view context) const {
  std::string m(context);
  m += ": ";
  m += message_;
  return Wrap(std::move(m), *this);
}

Error Error::WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail,
                        const Error* cause) {
  Error e(std::move(message));
  e.detail_ = std::move(detail);
  // The cause is copied, so the caller's object need not outlive this call.
  if (cause) e.cause_ = std::make_shared<const Error>(*cause);
  return e;
}

Error Error::FromErrno(int err, std::string_view op, std::string_view path) {
  // Lower-case the first letter so texts read like the rest of our messages.
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  std::string m;
  if (!op.empty()) {
    m += op;
    m += ' ';
  }
  if (!path.empty()) {
    m += path;
  }
  if (!m.empty()) {
    // An op without a path leaves a trailing blank: "read " becomes "read: ".
    if (m.back() == ' ') m.pop_back();
    m += ": ";
  }
  m += text;
  Error e(std::move(m));
  e.errno_ = err;
  return e;
}

Error WithProblem(std::string message, Problem problem, const Error* cause) {
  return Error::WithDetail(std::move(message), std::make_shared<const Problem>(std::move(problem)), cause);
}

Error WithReason(std::string message, Reason reason, const Error* cause) {
  return Error::WithDetail(std::move(message), std::make_shared<const Reason>(std::move(reason)), cause);
}

bool Error::Is(const Sentinel& s) const {
  for (const Error* e = this; e; e = e->cause_.get()) {
    // Compares addresses, so two sentinels with the same text remain different.
    if (e->sentinel_ == &s) return true;
  }
  return false;
}

int Error::Errno() const {
  for (const Error* e = this; e; e = e->cause_.get()) {
    // The outermost errno that is set wins.
    if (e->errno_ != 0) return e->errno_;
  }
  return 0;
}

}  // namespace tavro
