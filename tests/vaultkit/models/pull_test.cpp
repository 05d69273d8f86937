// The hub pull against a fake hub on 127.0.0.1: what is fetched, resumed,
// verified and refused, and what the store holds afterwards.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/fs.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "support/http/fake_http.hpp"
#include "support/env.hpp"
#include "support/support.hpp"
#include "vaultkit/models/internal.hpp"
#include "vaultkit/models/models.hpp"

namespace tavro::models {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::FakeHTTP;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kRepo = "org/m";
const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";

std::string Weights() {
  std::string w(1000, '\0');
  for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<char>('a' + (i * 7) % 26);
  return w;
}

// A file as a server that honours Range answers it (or ignores it, as a
// server may).
FakeHTTP::Reply Serve(const std::string& body, const FakeHTTP::Request& r, bool honourRange) {
  auto it = r.headers.find("range");
  if (!honourRange || it == r.headers.end()) return {200, body};
  const size_t from = std::stoul(it->second.substr(std::string("bytes=").size()));
  if (from >= body.size()) return {416, ""};
  const std::string range = fmt::format("bytes {}-{}/{}", from, body.size() - 1, body.size());
  return {206, body.substr(from), {{"Content-Range", range}}};
}

// The hub of one repository: its revision answer and its files.
class FakeHub {
 public:
  FakeHub() {
    Sibling("config.json", kConfig, false);
    Sibling("model.safetensors", Weights(), true);
    Sibling("README.md", "# readme", false);
    Sibling("sub/x.safetensors", "nested", true);
    Info(Listing());
  }

  json Listing() const { return json{{"sha", kCommit}, {"siblings", siblings_}}; }

  static constexpr const char* kConfig = R"({"model_type":"qwen2"})";

  void Sibling(const std::string& name, const std::string& body, bool lfs) {
    json s{{"rfilename", name}, {"size", body.size()}};
    if (lfs) s["lfs"] = {{"oid", hash::SHA256Hex(body)}, {"size", body.size()}};
    siblings_.push_back(s);
    Body(name, body);
  }
  // What the file's address answers from now on.
  void Body(const std::string& name, const std::string& body) {
    http.On("GET", FilePath(name), [this, body](const FakeHTTP::Request& r) { return Serve(body, r, honourRange); });
  }
  void Info(const json& answer, const std::string& revision = "main") {
    http.On("GET", "/api/models/" + kRepo + "/revision/" + revision, FakeHTTP::Reply{200, answer.dump()});
  }

  static std::string FilePath(const std::string& name) { return "/" + kRepo + "/resolve/" + kCommit + "/" + name; }
  std::string FileURL(const std::string& name) const { return http.URL() + FilePath(name); }

  // The file requests, in order, as "name" or "name range".
  std::vector<std::string> Fetched() const {
    std::vector<std::string> out;
    const std::string prefix = "/" + kRepo + "/resolve/" + kCommit + "/";
    for (const auto& r : http.Requests()) {
      if (!r.path.starts_with(prefix)) continue;
      std::string f = r.path.substr(prefix.size());
      if (auto it = r.headers.find("range"); it != r.headers.end()) f += " " + it->second;
      out.push_back(f);
    }
    return out;
  }

  FakeHTTP http;
  bool honourRange = true;

 private:
  json siblings_ = json::array();
};

class Pull : public ::testing::Test {
 protected:
  // The fake hub is reached directly, whatever proxy the machine names.
  test::ScopedEnv noProxy_[5] = {{"http_proxy", std::nullopt},
                                 {"https_proxy", std::nullopt},
                                 {"HTTPS_PROXY", std::nullopt},
                                 {"all_proxy", std::nullopt},
                                 {"ALL_PROXY", std::nullopt}};

  // A new hub and an empty store.
  void Reset() {
    hub_ = std::make_unique<FakeHub>();
    store_ = std::make_unique<test::TempDir>();
  }

  Client HubClient() const {
    Client c;
    c.Store.Root = store_->Path();
    c.endpoint = hub_->http.URL() + "/";
    // The fake hub is admitted; anything else meets the real rule.
    c.hostAllowed = [](const http::URL& u) { return u.Host() == "127.0.0.1" ? Status{} : HubHostAllowed(u); };
    return c;
  }

  Result<PullResult> Run(Options o = {}, Context ctx = Context()) {
    log_.clear();
    o.LogLine = [this](std::string_view l) { log_.emplace_back(l); };
    return HubClient().Pull(ctx, kRepo, o);
  }

  std::string Dir() const { return store_->Sub(kRepo); }
  Manifest OnDisk() const {
    auto m = DecodeManifest(test::ReadFile(Dir() + "/.tavro-model.json"));
    EXPECT_TRUE(m);
    return m ? *m : Manifest{};
  }
  bool Exists(const std::string& name) const { return ::access((Dir() + "/" + name).c_str(), F_OK) == 0; }

  std::unique_ptr<FakeHub> hub_ = std::make_unique<FakeHub>();
  std::unique_ptr<test::TempDir> store_ = std::make_unique<test::TempDir>();
  std::vector<std::string> log_;
};

TEST_F(Pull, FetchesOnlyWhatAModelNeedsAndThenNothing) {
  auto r = Run();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Repo, kRepo);
  EXPECT_EQ(r->Revision, kCommit);
  EXPECT_EQ(r->Dir, Dir());
  EXPECT_THAT(r->Downloaded, ElementsAre("config.json", "model.safetensors"));
  EXPECT_THAT(r->Reused, IsEmpty());
  EXPECT_FALSE(r->AlreadyReady);
  EXPECT_THAT(hub_->Fetched(), ElementsAre("config.json", "model.safetensors"));
  for (const auto& req : hub_->http.Requests()) {
    EXPECT_EQ(req.headers.at("user-agent"), "tavro-model-pull/1");
    EXPECT_EQ(req.headers.at("accept-encoding"), "identity");
  }
  EXPECT_THAT(log_, ElementsAre(LicenseNote(kRepo),
                                fmt::format("revision main resolves to commit {} (pass --revision {} to pin it)",
                                            kCommit, kCommit),
                                "downloading config.json (1/2)", "downloading model.safetensors (2/2)",
                                fmt::format("{} is ready at {} (revision {})", kRepo, Dir(), kCommit)));

  EXPECT_EQ(test::ReadFile(Dir() + "/config.json"), FakeHub::kConfig);
  EXPECT_EQ(test::ReadFile(Dir() + "/model.safetensors"), Weights());
  EXPECT_FALSE(Exists("model.safetensors.part"));
  EXPECT_FALSE(Exists("README.md"));
  EXPECT_FALSE(Exists("sub"));
  Manifest m = OnDisk();
  EXPECT_EQ(m.Status, "ready");
  EXPECT_EQ(m.Revision, kCommit);
  EXPECT_EQ(m.Endpoint, hub_->http.URL());
  ASSERT_EQ(m.Files.size(), 2u);
  // The config had no published digest: verified by size, its digest ours.
  EXPECT_EQ(m.Files[0].SHA256, hash::SHA256Hex(FakeHub::kConfig));
  EXPECT_TRUE(m.Files[0].Verified);
  EXPECT_FALSE(m.Files[0].SHA256Published);
  EXPECT_EQ(m.Files[1].SHA256, hash::SHA256Hex(Weights()));
  EXPECT_TRUE(m.Files[1].SHA256Published);
  EXPECT_EQ(m.Files[1].Size, 1000);

  // Ready: nothing is asked of the hub.
  const size_t before = hub_->http.Count();
  auto again = Run();
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_TRUE(again->AlreadyReady);
  EXPECT_EQ(again->Revision, kCommit);
  EXPECT_THAT(again->Downloaded, IsEmpty());
  EXPECT_EQ(hub_->http.Count(), before);
  EXPECT_THAT(log_, ElementsAre(LicenseNote(kRepo), fmt::format("{} is already downloaded and verified (revision "
                                                                "{}); nothing to do",
                                                                kRepo, kCommit)));

  // Forced: the revision is looked up again and every file read again.
  auto forced = Run(Options{.Force = true});
  ASSERT_TRUE(forced) << forced.error().Message();
  EXPECT_FALSE(forced->AlreadyReady);
  EXPECT_THAT(forced->Downloaded, ElementsAre("config.json", "model.safetensors"));
  EXPECT_EQ(hub_->http.Count(), before + 1);

  // A forced pull also mends a file that no longer checks out.
  test::WriteFile(Dir() + "/model.safetensors", std::string(1000, 'x'));
  forced = Run(Options{.Force = true});
  ASSERT_TRUE(forced) << forced.error().Message();
  EXPECT_THAT(hub_->Fetched(), ElementsAre("config.json", "model.safetensors", "model.safetensors"));
  EXPECT_EQ(test::ReadFile(Dir() + "/model.safetensors"), Weights());

  // Unforced, verified files of the same commit are kept unread, and only
  // the one whose size changed is fetched again.
  test::WriteFile(Dir() + "/model.safetensors", "short");
  auto mended = Run();
  ASSERT_TRUE(mended) << mended.error().Message();
  EXPECT_THAT(mended->Reused, ElementsAre("config.json"));
  EXPECT_THAT(mended->Downloaded, ElementsAre("model.safetensors"));
  EXPECT_EQ(test::ReadFile(Dir() + "/model.safetensors"), Weights());
}

TEST_F(Pull, AManifestOfAnotherContractIsReplaced) {
  test::WriteFile(Dir() + "/.tavro-model.json", R"({"contract":2,"status":"ready","files":{}})");
  ASSERT_FALSE(Store{store_->Path()}.Ready(kRepo));
  auto r = Run();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(OnDisk().Contract, 1);
  EXPECT_EQ(OnDisk().Status, "ready");
}

TEST_F(Pull, PartFilesAreResumedOnlyWhenTheyCanBeTrusted) {
  const std::string w = Weights();
  const std::string tampered = std::string(100, 'z') + w.substr(100);
  const std::string discarded = " (the partial download was discarded; re-run the pull)";
  struct Case {
    std::string name;
    std::string file, part;
    bool honourRange;
    std::string request;  // as Fetched() shows it
    std::string error;    // empty: the pull succeeds
  };
  for (const Case& c : std::vector<Case>{
           {"resumed", "model.safetensors", w.substr(0, 100), true, "model.safetensors bytes=100-", ""},
           {"range ignored: started over", "model.safetensors", w.substr(0, 100), false,
            "model.safetensors bytes=100-", ""},
           {"already whole: 416", "model.safetensors", w, true, "model.safetensors bytes=1000-", ""},
           {"longer than the file", "model.safetensors", w + "extra", true, "model.safetensors", ""},
           {"no published digest: never resumed", "config.json", "{\"mod", true, "config.json", ""},
           {"tampered", "model.safetensors", tampered.substr(0, 100), true, "model.safetensors bytes=100-",
            fmt::format("models: model.safetensors: sha256 {} does not match the published {}; refusing the file",
                        hash::SHA256Hex(tampered).substr(0, 12), hash::SHA256Hex(w).substr(0, 12)) +
                discarded},
           {"whole but tampered", "model.safetensors", tampered, true, "model.safetensors bytes=1000-",
            fmt::format("models: model.safetensors: sha256 {} does not match the published {}; refusing the file",
                        hash::SHA256Hex(tampered).substr(0, 12), hash::SHA256Hex(w).substr(0, 12)) +
                discarded},
       }) {
    SCOPED_TRACE(c.name);
    Reset();
    hub_->honourRange = c.honourRange;
    test::WriteFile(Dir() + "/" + c.file + ".part", c.part);

    auto r = Run();
    auto fetched = hub_->Fetched();
    EXPECT_THAT(fetched, ::testing::Contains(c.request));
    EXPECT_FALSE(Exists(c.file + ".part"));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(OnDisk().Status, "ready");
      EXPECT_EQ(test::ReadFile(Dir() + "/model.safetensors"), w);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.error);
    EXPECT_FALSE(Exists(c.file));
    Manifest m = OnDisk();
    EXPECT_EQ(m.Status, "downloading");
    EXPECT_TRUE(m.Files[0].Verified);
    EXPECT_FALSE(m.Files[1].Verified);
    const auto* partial = r.error().As<PartialPull>();
    ASSERT_NE(partial, nullptr);
    EXPECT_THAT(partial->Result.Downloaded, ElementsAre("config.json"));
    EXPECT_FALSE(partial->Result.Manifest);
  }
}

TEST_F(Pull, RedirectsAreFollowedAFewHopsAndOnlyToTheHub) {
  // The weights' address redirects `hops` times within the fake hub, then
  // to `last` when one is given.
  auto chain = [this](int hops, const std::string& last) {
    hub_->http.On("GET", FakeHub::FilePath("model.safetensors"),
                 FakeHTTP::Reply{302, "", {{"Location", hops > 1 ? "/cdn/1" : last.empty() ? "/cdn/end" : last}}});
    for (int i = 1; i < hops; ++i) {
      const std::string next = i + 1 < hops ? fmt::format("/cdn/{}", i + 1) : last.empty() ? "/cdn/end" : last;
      hub_->http.On("GET", fmt::format("/cdn/{}", i), FakeHTTP::Reply{302, "", {{"Location", next}}});
    }
    hub_->http.On("GET", "/cdn/end", [](const FakeHTTP::Request& r) { return Serve(Weights(), r, true); });
  };
  const std::string url = hub_->FileURL("model.safetensors");
  struct Case {
    std::string name;
    int hops;
    std::string last;
    std::string error;
  };
  const int port = hub_->http.Port();
  for (const Case& c : std::vector<Case>{
           {"four hops", 4, "", ""},
           {"a fifth hop", 5, "", "models: fetching " + url + ": models: stopped after 5 redirects"},
           {"another host", 1, "https://evil.example/w",
            "models: fetching " + url +
                ": models: refusing to fetch from \"evil.example\": the only host Tavro downloads from is "
                "huggingface.co"},
           {"a look-alike host", 2, "https://evilhuggingface.co/w",
            "models: fetching " + url +
                ": models: refusing to fetch from \"evilhuggingface.co\": the only host Tavro downloads from is "
                "huggingface.co"},
           {"plain http", 1, fmt::format("http://localhost:{}/cdn/end", port),
            "models: fetching " + url + fmt::format(": models: refusing http://localhost:{}: model downloads must use "
                                                    "https",
                                                    port)},
       }) {
    SCOPED_TRACE(c.name);
    chain(c.hops, c.last);
    ::unlink((Dir() + "/model.safetensors").c_str());
    auto r = Run(Options{.Force = true});
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(test::ReadFile(Dir() + "/model.safetensors"), Weights());
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.error);
    EXPECT_FALSE(Exists("model.safetensors"));
    EXPECT_FALSE(Exists("model.safetensors.part"));
  }
}

TEST_F(Pull, ListingsThatCannotBeVerifiedAreRefusedBeforeAnythingIsWritten) {
  auto sib = [](const std::string& name, int64_t size, const std::string& oid = "") {
    json s{{"rfilename", name}, {"size", size}};
    if (!oid.empty()) s["lfs"] = {{"oid", oid}, {"size", size}};
    return s;
  };
  const std::string sha(64, 'a');
  const std::string meta = hub_->http.URL() + "/api/models/" + kRepo + "/revision/main?blobs=true";
  struct Case {
    std::string name;
    FakeHTTP::Reply answer;
    std::string error;
  };
  auto listing = [](const std::vector<json>& siblings, const std::string& commit = kCommit) {
    return FakeHTTP::Reply{200, json{{"sha", commit}, {"siblings", siblings}}.dump()};
  };
  for (const Case& c : std::vector<Case>{
           {"a file above the cap",
            listing({sib("config.json", 10), sib("model.safetensors", 40LL << 30, sha)}),
            "models: org/m: model.safetensors is 42949672960 bytes, above the 34359738368 byte limit"},
           {"nothing to verify",
            listing({sib("config.json", 10), sib("model.safetensors", 5, sha), sib("tokenizer.json", 0)}),
            "models: org/m: the hub published neither a size nor a sha256 for tokenizer.json, so the download could "
            "not be verified; refusing the pull"},
           {"no config.json", listing({sib("model.safetensors", 5, sha)}),
            "models: org/m does not look like an MLX model: it has no top-level config.json and/or no top-level "
            ".safetensors weights"},
           {"weights only in a sub-folder", listing({sib("config.json", 10), sib("a/model.safetensors", 5, sha)}),
            "models: org/m does not look like an MLX model: it has no top-level config.json and/or no top-level "
            ".safetensors weights"},
           {"a name with a backslash",
            listing({sib("config.json", 10), sib("..\\model.safetensors", 5, sha)}),
            R"(models: org/m: refusing file with an invalid name "..\\model.safetensors")"},
           {"no commit", listing({sib("config.json", 10)}, " "),
            R"(models: org/m: the hub did not report a commit for revision "main")"},
           {"gated", FakeHTTP::Reply{401, "{}"},
            "models: " + meta + ": 401 Unauthorized -- gated or private repositories are not supported"},
           {"missing", FakeHTTP::Reply{404, "{}"}, "models: " + meta + ": not found (404)"},
           {"broken", FakeHTTP::Reply{500, "oops"}, "models: " + meta + ": 500 Internal Server Error"},
           {"unreadable", FakeHTTP::Reply{200, R"({"sha": 5})"},
            R"(models: org/m: unreadable repo metadata: field "sha" is not a string)"},
       }) {
    SCOPED_TRACE(c.name);
    hub_->http.On("GET", "/api/models/" + kRepo + "/revision/main", c.answer);
    auto r = Run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.error);
    EXPECT_EQ(r.error().As<PartialPull>(), nullptr);
    EXPECT_FALSE(Exists(""));
  }
  EXPECT_THAT(hub_->Fetched(), IsEmpty());

  const size_t before = hub_->http.Count();
  auto bad = Run(Options{.Revision = "v1/../main"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), R"(models: "v1/../main" is not a valid revision)");
  EXPECT_EQ(hub_->http.Count(), before);
}

TEST_F(Pull, TheRevisionIsPinnedChosenOrResolved) {
  // A pinned repository is pulled at its pin; the commit is never re-logged.
  const std::string pinned = "mlx-community/Qwen2.5-3B-Instruct-4bit";
  const std::string pin = *PinnedRevision(pinned);
  EXPECT_EQ(pin, "4f83f8f146fdf28b512a06562b671d7af4fab457");
  EXPECT_EQ(PinnedRevision(kRepo), std::nullopt);
  hub_->http.On("GET", "/api/models/" + pinned + "/revision/" + pin, FakeHTTP::Reply{404, ""});
  auto r = HubClient().Pull(Context(), pinned, Options{});
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), ::testing::HasSubstr("/revision/" + pin + "?blobs=true: not found (404)"));

  // A tag resolves to a commit, which is logged.
  hub_->Info(hub_->Listing(), "v1.0");
  auto tagged = Run(Options{.Revision = "v1.0"});
  ASSERT_TRUE(tagged) << tagged.error().Message();
  EXPECT_THAT(log_, ::testing::Contains(fmt::format(
                        "revision v1.0 resolves to commit {} (pass --revision {} to pin it)", kCommit, kCommit)));

  // A pull of another commit discards the parts left by the last one.
  Manifest m = OnDisk();
  m.Revision = "oldcommit";
  m.Status = "downloading";
  ASSERT_TRUE(Store{store_->Path()}.WriteManifest(kRepo, m));
  test::WriteFile(Dir() + "/model.safetensors.part", Weights().substr(0, 100));
  ::unlink((Dir() + "/model.safetensors").c_str());
  auto next = Run();
  ASSERT_TRUE(next) << next.error().Message();
  EXPECT_THAT(log_, ::testing::Contains("previous pull was of revision oldcommit; discarding its partial downloads"));
  EXPECT_EQ(hub_->Fetched().back(), "model.safetensors");
}

TEST_F(Pull, AnInterruptedPullLeavesAPartThatTheNextOneResumes) {
  hub_->http.On("GET", FakeHub::FilePath("model.safetensors"),
               FakeHTTP::Reply{200, Weights(), {}, FakeHTTP::Hang::inBody});
  Context ctx = Context().WithCancel();
  std::vector<int64_t> seen;
  Options o;
  // The person presses Ctrl-C once the first bytes are on disk.
  o.Progress = [&](std::string_view name, int64_t done, int64_t total) {
    if (name != "model.safetensors") return;
    EXPECT_EQ(total, 1000);
    seen.push_back(done);
    ctx.Cancel();
  };
  auto r = Run(o, ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrCanceled)) << r.error().Message();
  EXPECT_THAT(r.error().Message(), ::testing::StartsWith("models: downloading model.safetensors: "));
  ASSERT_FALSE(seen.empty());
  const std::string part = test::ReadFile(Dir() + "/model.safetensors.part");
  ASSERT_GT(part.size(), 0u);
  EXPECT_EQ(part, Weights().substr(0, part.size()));
  EXPECT_EQ(OnDisk().Status, "downloading");

  hub_->Body("model.safetensors", Weights());
  auto resumed = Run();
  ASSERT_TRUE(resumed) << resumed.error().Message();
  EXPECT_THAT(resumed->Reused, ElementsAre("config.json"));
  EXPECT_EQ(hub_->Fetched().back(), fmt::format("model.safetensors bytes={}-", part.size()));
  EXPECT_EQ(test::ReadFile(Dir() + "/model.safetensors"), Weights());
  EXPECT_EQ(OnDisk().Status, "ready");
}

TEST(ProgressWriter, ReportsAtMostEveryFifthOfASecond) {
  test::TempDir dir;
  const std::string p = dir.Sub("f.part");
  test::WriteFile(p, "");
  fs::Fd fd(::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  std::vector<std::chrono::nanoseconds> ticks = {0ns, 100ms, 199999999ns, 200ms, 350ms, 400ms};
  size_t tick = 0;
  std::vector<std::string> reports;
  std::function<void(std::string_view, int64_t, int64_t)> fn = [&](std::string_view n, int64_t done, int64_t total) {
    reports.push_back(fmt::format("{} {}/{}", n, done, total));
  };
  progressWriter w;
  w.fd = fd.get();
  w.done = 100;
  w.total = 106;
  w.name = "f";
  w.fn = &fn;
  w.now = [&] { return std::chrono::steady_clock::time_point(ticks[tick++]); };
  for (size_t i = 0; i < ticks.size(); ++i) ASSERT_TRUE(w.Write("x"));
  EXPECT_THAT(reports, ElementsAre("f 101/106", "f 104/106", "f 106/106"));
  EXPECT_EQ(test::ReadFile(p), "xxxxxx");
}

TEST(HubHostAllowed, HttpsToTheHubAndItsSubDomainsOnly) {
  for (const char* ok : {"https://huggingface.co/x", "https://HuggingFace.CO:443/x", "https://hf.co/x",
                         "https://cdn-lfs.huggingface.co/x", "https://cas-bridge.xethub.hf.co/x"}) {
    auto u = http::URL::Parse(ok);
    ASSERT_TRUE(u);
    EXPECT_TRUE(HubHostAllowed(*u)) << ok;
  }
  const std::string only = ": the only host Tavro downloads from is huggingface.co";
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"http://huggingface.co/x", "models: refusing http://huggingface.co: model downloads must use https"},
           {"http://hf.co:80/x", "models: refusing http://hf.co:80: model downloads must use https"},
           {"ftp://huggingface.co/x", "models: refusing ftp://huggingface.co: model downloads must use https"},
           {"https://evilhuggingface.co/x", R"(models: refusing to fetch from "evilhuggingface.co")" + only},
           {"https://huggingface.co.evil.example/x",
            R"(models: refusing to fetch from "huggingface.co.evil.example")" + only},
           {"https://huggingface.co@evil.example/x", R"(models: refusing to fetch from "evil.example")" + only},
           {"https://evil.example/huggingface.co", R"(models: refusing to fetch from "evil.example")" + only},
       }) {
    auto u = http::URL::Parse(in);
    ASSERT_TRUE(u) << in;
    auto ok = HubHostAllowed(*u);
    ASSERT_FALSE(ok) << in;
    EXPECT_EQ(ok.error().Message(), want);
  }
}

TEST(Addresses, EachPartIsOnePathSegment) {
  EXPECT_EQ(revisionURL("https://h", "org/m", "refs/pr/1"),
            "https://h/api/models/org/m/revision/refs%2Fpr%2F1?blobs=true");
  EXPECT_EQ(fileURL("https://h", "org/m", "c0ffee", "model-00001-of-00002.safetensors"),
            "https://h/org/m/resolve/c0ffee/model-00001-of-00002.safetensors");
  EXPECT_EQ(fileURL("https://h", "org/m", "a b", "x?y#z.safetensors"),
            "https://h/org/m/resolve/a%20b/x%3Fy%23z.safetensors");
}

TEST(LicenseNote, EightLinesThatGateNothing) {
  const auto lines = str::Split(LicenseNote("org/m"), "\n");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Model: org/m");
  EXPECT_TRUE(lines[1].starts_with("License: "));
  for (int i : {2, 3, 4}) EXPECT_TRUE(lines[i].starts_with("  ") && lines[i][2] != ' ') << lines[i];
  EXPECT_EQ(lines[4], "  Read the terms at https://huggingface.co/org/m");
  EXPECT_TRUE(lines[5].starts_with("This note is informational."));
  EXPECT_EQ(ModelPage("org/m"), "https://huggingface.co/org/m");
}

}  // namespace
}  // namespace tavro::models
