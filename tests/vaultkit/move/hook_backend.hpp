// A tag backend for the engine tests: the system's, with a hook run the
// first time a file's tags are read, which is while the first move of a
// batch is under way.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "vaultkit/tags/tags.hpp"

namespace tavro::move::testing {

class HookBackend : public tags::Backend {
 public:
  explicit HookBackend(std::function<void()> hook) : hook_(std::move(hook)) {}
  tavro::Result<std::string> Get(const std::string& p, const char* n) const override {
    if (hook_) std::exchange(hook_, nullptr)();
    return tags::SystemBackend()->Get(p, n);
  }
  Status Set(const std::string& p, const char* n, std::string_view v) const override {
    return tags::SystemBackend()->Set(p, n, v);
  }
  Status Remove(const std::string& p, const char* n) const override {
    return tags::SystemBackend()->Remove(p, n);
  }

 private:
  mutable std::function<void()> hook_;
};

}  // namespace tavro::move::testing
