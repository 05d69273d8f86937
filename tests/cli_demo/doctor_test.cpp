/*
 * Tests the health checks behind the doctor command and the text report made from them. Each check
 * turns one condition into a Check row holding a status, a detail, an impact and sometimes a fix,
 * and the tests call these checks directly. The Doctor fixture writes and loads a vault.yaml in a
 * temporary folder, and tests then alter the loaded config or the tag backend to provoke each
 * outcome. The last test builds its rows by hand, so the rendering is checked without running any
 * probe.
 */
#include "cli/doctor.hpp"

#include <dirent.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/init.hpp"
#include "support/support.hpp"

namespace tavro::cli {
namespace {

using Strings = std::vector<std::string>;

// Expected when a tag write is accepted but the tag cannot be read back. Tags are then kept
// nowhere, unlike in the unsupported case below.
constexpr std::string_view kTagImpact =
    "documents get no Finder tags, and tags are stored nowhere else: tavro find --tag never matches and lint "
    "cannot check the tag vocabulary, and mdfind and Finder smart folders will not find documents by tag; "
    "filenames, folders and sidecar text still work";
// Expected when the filesystem has no extended attributes at all: the sidecar takes over, so
// tavro's own tag commands keep working.
constexpr std::string_view kSidecarTagImpact =
    "tags are recorded in each document's sidecar instead: tavro tag, find --tag, lint and resolve use them there; "
    "file managers and desktop search do not see them";

// Writes tags to a map in memory; reads fail with one errno.
class UnreadableBackend final : public tags::Backend {
 public:
  Result<std::string> Get(const std::string& p, const char*) const override {
    return Fail(Error::FromErrno(EIO, "getxattr", p));
  }
  // Reports success without keeping anything, so the probe gets past its write and the trouble
  // shows up at the read.
  Status Set(const std::string&, const char*, std::string_view) const override { return {}; }
  Status Remove(const std::string&, const char*) const override { return {}; }
};

// Reads back an empty list whatever was written.
class ForgetfulBackend final : public tags::Backend {
 public:
  Result<std::string> Get(const std::string& p, const char*) const override {
    // ENODATA is what Linux returns for an attribute that is not there. It counts as an empty tag
    // list rather than a failed read, which leads to "did not read back" instead of "could not be
    // read back".
    return Fail(Error::FromErrno(ENODATA, "getxattr", p));
  }
  Status Set(const std::string&, const char*, std::string_view) const override { return {}; }
  Status Remove(const std::string&, const char*) const override { return {}; }
};

class Doctor : public ::testing::Test {
 protected:
  // The extra text is appended to the generated YAML as it stands, so it must start on a new line
  // and hold top-level blocks. Each call overwrites the same vault.yaml.
  config::Config Vault(const std::string& extra = "") {
    const std::string file = dir_.Sub("vault.yaml");
    test::WriteFile(file, vaultYAML("", 1, false) + extra);
    auto cfg = config::LoadFile(file);
    EXPECT_TRUE(cfg) << cfg.error().Message();
    return cfg ? *cfg : config::Config{};
  }
  // The entries of the vault root, hidden ones included.
  Strings Entries() const {
    Strings out;
    DIR* d = ::opendir(dir_.Path().c_str());
    // Hidden names are kept so that a leftover probe file would be noticed even if its name began
    // with a dot.
    while (struct dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }
  test::TempDir dir_;
};

TEST_F(Doctor, XattrProbeRowsAndTheProbeIsAlwaysRemoved) {
  const config::Config cfg = Vault();
  const Strings before = Entries();
  // The first row uses the real backend, so it passes only where the temporary folder's filesystem
  // supports extended attributes.
  struct Case {
    std::shared_ptr<const tags::Backend> backend;
    std::string status, detail, impact;
  } cases[] = {
      {tags::SystemBackend(), "ok", "extended attributes work on this filesystem", ""},
      {tags::UnsupportedBackend(), "warn", "extended attributes are not supported on this filesystem",
       std::string(kSidecarTagImpact)},
      {std::make_shared<UnreadableBackend>(), "warn", "a tag was written but could not be read back: ",
       std::string(kTagImpact)},
      {std::make_shared<ForgetfulBackend>(), "warn", "a tag was written but did not read back",
       std::string(kTagImpact)},
  };
  for (const auto& c : cases) {
    const Check got = checkXattr(cfg, tags::Store(c.backend));
    EXPECT_EQ(got.Name, "xattr");
    EXPECT_EQ(got.Status, c.status);
    // Only the start is compared, because the read failure adds the system's error text after the
    // colon.
    EXPECT_TRUE(got.Detail.starts_with(c.detail)) << got.Detail;
    EXPECT_EQ(got.Impact, c.impact);
    EXPECT_EQ(got.Fix, "");
    // The listing must match the one taken before the probe after every outcome, including the
    // failed ones.
    EXPECT_EQ(Entries(), before) << c.detail;
  }

  config::Config missing = cfg;
  // With the root gone, the probe file cannot be created. That is a warning that tags went
  // untested, not a verdict on the filesystem.
  missing.VaultRoot = dir_.Sub("gone");
  const Check got = checkXattr(missing);
  EXPECT_EQ(got.Status, "warn");
  EXPECT_TRUE(got.Detail.starts_with("could not write a probe file: ")) << got.Detail;
  EXPECT_EQ(got.Impact, "Finder tags could not be tested");
}

TEST_F(Doctor, VaultRootRows) {
  config::Config cfg = Vault();
  EXPECT_EQ(checkVaultRoot(cfg).Status, "ok");
  EXPECT_EQ(checkVaultRoot(cfg).Detail, cfg.VaultRoot);

  // A regular file in place of the root fails without a suggested fix, whereas the missing folder
  // further down gets one.
  cfg.VaultRoot = dir_.Sub("vault.yaml");
  Check file = checkVaultRoot(cfg);
  EXPECT_EQ(file.Status, "fail");
  EXPECT_EQ(file.Detail, cfg.VaultRoot + " is not a directory");
  EXPECT_EQ(file.Impact, "there is nothing to search, lint or file into");
  EXPECT_EQ(file.Fix, "");

  cfg.VaultRoot = dir_.Sub("gone");
  Check gone = checkVaultRoot(cfg);
  EXPECT_EQ(gone.Status, "fail");
  EXPECT_EQ(gone.Detail, "stat " + cfg.VaultRoot + ": no such file or directory");
  EXPECT_EQ(gone.Fix, "create " + cfg.VaultRoot + ", or correct vault_root in vault.yaml");
}

TEST_F(Doctor, CatalogThatDoesNotResolveFails) {
  // The pattern has an unclosed parenthesis and cannot compile. checkCatalog takes the result of
  // Resolve, error included, and turns it into a row whose detail starts with the doctype at
  // fault.
  const Check c = checkCatalog(doctypes::Resolve(Vault(
      "\ndoctypes:\n  - name: broken\n    category: personal\n    match:\n      patterns:\n        - '(unclosed'\n")));
  EXPECT_EQ(c.Status, "fail");
  EXPECT_TRUE(c.Detail.starts_with("doctypes.broken: ")) << c.Detail;
  EXPECT_EQ(c.Fix, "correct the doctypes: block in vault.yaml");
  EXPECT_EQ(checkCatalog(doctypes::Resolve(Vault())).Status, "ok");
}

TEST_F(Doctor, EngineThatCannotRunFailsTheChain) {
  const config::Config cfg = Vault("\nclassify:\n  engine: mlx\n");
  // The config demands mlx, which cannot run on Linux, so this test expects to be run there.
  const std::vector<Check> rows = checkClassifiers(classify::New(&cfg, nullptr));
  Strings names;
  for (const auto& r : rows) names.push_back(r.Name);
  // The order matters as well as the names, since the checks below pick rows by index: 0 is the
  // chain, 1 rules, 2 apple, 3 mlx.
  EXPECT_EQ(names, (Strings{"classify:chain", "classify:rules", "classify:apple", "classify:mlx", "classify:ollama"}));
  // The chain fails even though the rules engine is ok, because a demanded engine is not replaced
  // by another.
  EXPECT_EQ(rows[0].Status, "fail");
  EXPECT_FALSE(rows[0].Detail.empty());
  EXPECT_EQ(rows[0].Impact, "every classification fails until this engine is installed or classify.engine is changed");
  EXPECT_EQ(rows[1].Status, "ok");
  EXPECT_FALSE(rows[1].Timeouts.has_value());
  EXPECT_EQ(rows[3].Status, "unavailable");
  EXPECT_EQ(rows[3].Detail, "not available on Linux: MLX models run on macOS only");
  // A demanded engine has no fallback, and the row says so.
  EXPECT_EQ(rows[3].Impact,
            "ingest and watch fail (exit 1) until the MLX helper tavro-nativa-mlx is installed, or another "
            "classify.engine is chosen; documents do not fall back to the rules tier");
  ASSERT_TRUE(rows[3].Timeouts.has_value());
  EXPECT_EQ(rows[3].Timeouts->ProbeTimeoutMs, 20000);
  // apple is unusable too, but it was not the chosen engine, so its impact describes a limit
  // rather than a failure.
  EXPECT_EQ(rows[2].Impact,
            "this tier is not usable; classify.engine is mlx, so it is only used if you set classify.engine: apple");
}

TEST(DoctorRender, HumanText) {
  DoctorPayload p;
  p.OK = false;
  p.Platform = "linux/amd64";
  p.Version = "1.2.3";
  Check fail;
  fail.Name = "vault";
  fail.Status = "fail";
  fail.Detail = "no vault";
  fail.Impact = "nothing works";
  fail.Fix = "run init";
  Check ok;
  ok.Name = "pdftotext";
  ok.Status = "ok";
  ok.Detail = "/usr/bin/pdftotext";
  p.Checks = {fail, ok};
  // The counts are set by hand to agree with the two rows; the summary lines at the end of the
  // report show them.
  p.Fail = 1;
  p.OKCount = 1;
  StringWriter w;
  ASSERT_TRUE(humanDoctor(w, &p));
  // The status is padded to six columns, and the impact and fix lines are indented by the same
  // six. The ok row has neither text, so it takes a single line.
  EXPECT_EQ(w.str(),
            "tavro 1.2.3 on linux/amd64\n"
            "\n"
            "FAIL  vault                  no vault\n"
            "      nothing works\n"
            "      fix: run init\n"
            "ok    pdftotext              /usr/bin/pdftotext\n"
            "\n"
            "1 ok, 0 warning(s), 1 failure(s)\n"
            "core function is NOT available: fix the 1 FAIL row(s) above\n");
  auto bad = humanDoctor(w, nullptr);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "doctor: unexpected payload <nil>");
}

}  // namespace
}  // namespace tavro::cli
