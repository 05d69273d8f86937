// `tavro doctor`: what works on this machine for the selected vault, one row
// per check, and what to do about the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "cli/output.hpp"
#include "cli/runtime.hpp"
#include "vaultkit/classify/classify.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::cli {

// The status of a row for what this platform does not have (macOS tools and
// engines): neither a warning nor a failure.
inline constexpr std::string_view kUnavailable = "unavailable";

// One row of the report.
struct Check {
  std::string Name;
  // "ok", "warn" or "fail"; kUnavailable for what this platform lacks by design
  std::string Status;
  std::string Detail;
  std::string Impact;  // left out when empty
  std::string Fix;     // left out when empty
  // Why the row reads as it does, as a code (a classifier tier's, a tool's
  // "not_installed", docs/json.md lists them); left out when empty.
  std::string Reason;
  std::string Model;   // a classifier tier's model; left out when empty
  std::optional<classify::Timeouts> Timeouts;  // classifier tiers only
  std::string Path;    // where a tool or helper was found; left out when empty
  // What is wrong with vault.yaml, for the rows that fail on it ("vault",
  // "doctypes"); left out when absent.
  std::optional<tavro::Problem> Problem;
  // The chain row's plan: the engine vault.yaml asks for (its default when it
  // names none), the tiers in the order they are tried, and those skipped as
  // not available here. Only "classify:chain" carries it.
  std::optional<classify::Plan> Chain;
  // How many documents the row is about ("xattr" with "tags_lost": those
  // whose file lacks tags their sidecar records); left out when absent.
  std::optional<int64_t> Documents;
  // "pending-batch" with "elsewhere": the other computer's host name and
  // tag; left out when empty.
  std::string Host;
  std::string Computer;

  void WriteJSON(json::Writer& w) const;
};

struct DoctorPayload final : Payload {
  bool OK = true;
  std::vector<Check> Checks;
  int64_t Fail = 0, OKCount = 0, Warn = 0, Unavailable = 0;  // counts
  std::string Platform;
  std::string Version;
  std::optional<std::string> VaultName;  // absent when the vault did not load
  std::optional<std::string> AuditLog;   // where tavro writes the vault's log; absent likewise

  void WriteJSON(json::Writer& w) const override;
  std::string TypeName() const override { return "cli.DoctorPayload"; }
};

// The machine the checks look at; tests replace the tag store.
struct DoctorEnv {
  tags::Store Tags;
};

DoctorPayload runDoctor(Runtime& rt, const DoctorEnv& env = {});

Check checkVaultRoot(const config::Config& cfg);
// Tags a probe file in the vault root and reads the tag back; the probe is
// always removed.
Check checkXattr(const config::Config& cfg, const tags::Store& store = {});
// The xattr row once its probe passed: a warning when documents of the vault
// lack tags their sidecars record (a copy dropped the attributes).
Check checkLostTags(const Context& ctx, const config::Config& cfg, const tags::Store& store, Check probed);
// The vault's catalog as doctypes::Resolve made it.
Check checkCatalog(const Result<doctypes::Catalog>& catalog);
// One row per conflict copy a sync tool left of the vault's vault.yaml.
std::vector<Check> checkConfigCopies(const config::Config& cfg);
Check checkTool(std::string_view name, std::string_view program, std::string_view impact, std::string_view fix);
// A tool of the platform the program was designed on: missing here, it is a
// row of kUnavailable status, not a warning.
Check checkPlatformTool(std::string_view name, std::string_view program, std::string_view impact,
                        std::string_view absent);
// `apple` asks the helper whether its model is there (one probe per object).
Check checkHelper(const classify::Apple& apple);
// The rows of `chain`, as classify::New made it for the vault.
std::vector<Check> checkClassifiers(const classify::Chain& chain);
// One row per text extraction tier; the OCR helper is asked which of the
// vault's languages it lacks.
std::vector<Check> checkExtractors(const Context& ctx, const config::Config& cfg);
// `cfg` is null when the vault did not load.
Check checkOllama(const config::Config* cfg);
// The places searched for the native helper, joined by ", ".
std::string helperHint();

extern const Renderer humanDoctor;

}  // namespace tavro::cli
