/*
 * Asks a helper program whether its backend can be used and turns the JSON reply into an answer
 * with a text and a reason code. availability() goes through the cache, which calls probe() while
 * it holds nothing; probe() finds and runs the helper and passes its output to
 * decodeProbeResponse(). A probe also says whether its answer may be kept: a missing helper or a
 * timeout is asked about again on the next call.
 */
#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/classify/classify.hpp"
#include "vaultkit/classify/internal.hpp"

namespace tavro::classify {

probeCache::Answer probeCache::result(const std::function<Probe()>& probe) {
  // Held while the probe runs, so callers arriving together wait for the one run and share its
  // answer if it can be kept.
  std::lock_guard lock(mu_);
  if (cached_) return answer_;
  Probe p = probe();
  answer_ = p.answer;
  cached_ = p.cacheable;
  return p.answer;
}

namespace {

std::string reasonCodeOr(std::string_view code) {
  std::string_view c = str::TrimSpace(code);
  return c.empty() ? std::string(kReasonUnknown) : std::string(c);
}

}  // namespace

probeCache::Answer decodeProbeResponse(std::string_view output) {
  auto reply = decodeHelperResponse(output);
  if (!reply) {
    return {false, "helper probe returned unreadable JSON", std::string(kReasonUnreadableProbe)};
  }
  // Judged before the contract, so a helper that reports an error is quoted even when its contract
  // number differs.
  if (!reply->error.empty()) {
    return {false, describeHelperError(reply->error, reply->message),
            reasonCodeOr(reply->reason_code)};
  }
  if (reply->contract != ocr::kHelperContract) {
    return {false,
            fmt::format("helper speaks contract {}, this build speaks {}", reply->contract,
                        ocr::kHelperContract),
            std::string(kReasonContractMismatch)};
  }
  // A reply without `available` counts as unavailable.
  if (reply->available.value_or(false)) return {true, "", ""};
  std::string why(str::TrimSpace(reply->reason));
  if (why.empty()) why = "helper reported the backend as unavailable";
  return {false, why, reasonCodeOr(reply->reason_code)};
}

probeCache::Probe helperBackend::probe() const {
  auto path = find();
  if (!path) return {{false, missingText(), std::string(kReasonHelperMissing)}, false};
  // A fresh context: a caller nearly out of time must not make the helper
  // look unavailable for the rest of the command.
  Context ctx = Context().WithTimeout(probeTimeout);
  std::vector<std::string> args = baseArgs();
  args.push_back("--probe");
  args.push_back("--json");
  auto out = (run ? run : helperRunner(execHelper))(ctx, *path, args, "");
  if (!out) {
    bool timeout = isTimeout(out.error());
    return {{false, out.error().Message(),
             std::string(timeout ? kReasonProbeTimeout : kReasonUnknown)},
            !timeout};
  }
  return {decodeProbeResponse(*out), true};
}

probeCache::Answer helperBackend::availability() const {
  return cache_.result([this] { return probe(); });
}

}  // namespace tavro::classify
