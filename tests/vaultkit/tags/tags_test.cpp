#include "vaultkit/tags/tags.hpp"

#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/fs.hpp"
#include "base/process.hpp"
#include "base/sha256.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "support/support.hpp"

namespace tavro::tags {
namespace {

namespace stdfs = std::filesystem;
using Tags = std::vector<std::string>;

// Python's plistlib is the independent party: what it writes we must read,
// what we write it must read.
constexpr const char* kPyRead = R"(
import json, os, plistlib, sys
v = os.getxattr(sys.argv[1], sys.argv[2], follow_symlinks=False)
sys.stdout.write(json.dumps(plistlib.loads(v)))
)";
constexpr const char* kPyWrite = R"(
import json, os, plistlib, sys
fmt = plistlib.FMT_BINARY if sys.argv[3] == "bin" else plistlib.FMT_XML
os.setxattr(sys.argv[1], sys.argv[2], plistlib.dumps(json.loads(sys.argv[4]), fmt=fmt), follow_symlinks=False)
)";

class TagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavro-tags-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  std::string NewFile(const std::string& name) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << "doc";
    return p;
  }

  proc::Output Python(std::vector<std::string> args) {
    args.insert(args.begin(), test::Python());
    auto out = proc::Run(Context(), proc::Options{.argv = args});
    EXPECT_TRUE(out);
    if (!out) return {};
    EXPECT_TRUE(out->Success()) << out->err;
    return *out;
  }

  nlohmann::json PyRead(const std::string& path) {
    return nlohmann::json::parse(Python({"-c", kPyRead, path, kXattrName}).out);
  }
  void PyWrite(const std::string& path, const nlohmann::json& value, const std::string& form) {
    Python({"-c", kPyWrite, path, kXattrName, form, value.dump()});
  }

  bool HasAttr(const std::string& path) {
    return ::lgetxattr(path.c_str(), kXattrName, nullptr, 0) >= 0;
  }

  std::string dir_;
};

TEST(TagsNormalize, Table) {
  struct Case {
    Tags in;
    Tags want;
  };
  const Case cases[] = {
      {{}, {}},
      {{"Invoices\n6", "INVOICES", "  "}, {"invoices"}},
      {{"zeta", "Alpha", " alpha ", "\talpha\n2\n"}, {"alpha", "zeta"}},
      {{"ÉTÉ", "été", "Straße"}, {"straße", "été"}},
      {{"\n", "", "\nhidden"}, {}},
      {{"b", "B", "a b", "A-B"}, {"a b", "a-b", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalize(c.in), c.want);
  EXPECT_EQ(NormalizeOne("  Tax Return\n3"), "tax return");
}

TEST_F(TagsTest, WrittenTagsReadByPlistlib) {
  std::string f = NewFile("a.pdf");
  Tags many;
  for (int i = 0; i < 300; ++i) many.push_back(fmt::format("tag-{:03}", i));  // two-byte references
  const std::vector<Tags> cases = {
      {"Zeta", "alpha", "ALPHA"},
      {"a much longer tag than fifteen bytes", "é", "日本語", "emoji 😀", "x"},
      many,
  };
  for (const auto& tags : cases) {
    ASSERT_TRUE(Write(f, tags));
    auto norm = Normalize(tags);
    EXPECT_EQ(PyRead(f), nlohmann::json(norm));
    auto back = Read(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, norm);
  }
}

TEST_F(TagsTest, PlistlibTagsReadBack) {
  std::string f = NewFile("b.pdf");
  const nlohmann::json value = {"Invoices\n6", "INVOICES", "  ", "Ünïcode Tag", "😀 smile",
                                "a tag that is longer than fifteen", "fy2026"};
  const Tags want = {"a tag that is longer than fifteen", "fy2026", "invoices", "ünïcode tag", "😀 smile"};
  for (const char* form : {"bin", "xml"}) {
    PyWrite(f, value, form);
    auto got = Read(f);
    ASSERT_TRUE(got) << form << ": " << got.error().Message();
    EXPECT_EQ(*got, want) << form;
  }
  // An empty array and a long one with repeats (plistlib shares equal strings).
  nlohmann::json repeats = nlohmann::json::array();
  for (int i = 0; i < 40; ++i) repeats.push_back(i % 2 ? "Same" : "other");
  for (const char* form : {"bin", "xml"}) {
    PyWrite(f, nlohmann::json::array(), form);
    auto got = Read(f);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->empty());
    PyWrite(f, repeats, form);
    got = Read(f);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Tags{"other", "same"}));
  }
  // A property list that is not an array of strings does not decode.
  PyWrite(f, {{"k", "v"}}, "bin");
  auto bad = Read(f);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("decode Finder tags: ")) << bad.error().Message();
  PyWrite(f, {"ok", 5}, "xml");
  EXPECT_FALSE(Read(f));
}

TEST_F(TagsTest, WriteEmptyRemovesAndMissingFiles) {
  std::string f = NewFile("c.pdf");
  ASSERT_TRUE(Write(f, {}));  // never had tags
  EXPECT_FALSE(HasAttr(f));
  ASSERT_TRUE(Write(f, {"x"}));
  EXPECT_TRUE(HasAttr(f));
  ASSERT_TRUE(Write(f, {" ", "\n3"}));  // normal form is empty
  EXPECT_FALSE(HasAttr(f));

  std::string gone = dir_ + "/missing.pdf";
  auto st = Write(gone, {"x"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Errno(), ENOENT);
  EXPECT_TRUE(Write(gone, {}));
  auto r = Read(gone);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST_F(TagsTest, AddApplyAndSortedStorage) {
  std::string f = NewFile("d.pdf");
  ASSERT_TRUE(Add(f, {"zeta"}));
  ASSERT_TRUE(Add(f, {"alpha"}));
  EXPECT_EQ(PyRead(f), nlohmann::json({"alpha", "zeta"}));

  ASSERT_TRUE(Apply(f, {"Tax"}, {"tax"}));
  EXPECT_EQ(*Read(f), (Tags{"alpha", "tax", "zeta"}));
  ASSERT_TRUE(Apply(f, {"Active"}, {"ZETA\n4", "absent"}));
  EXPECT_EQ(*Read(f), (Tags{"active", "alpha", "tax"}));
  ASSERT_TRUE(Apply(f, {}, {"active", "alpha", "tax"}));
  EXPECT_FALSE(HasAttr(f));
}

TEST_F(TagsTest, LinksAreNeverFollowed) {
  std::string target = NewFile("target.pdf");
  ASSERT_TRUE(Write(target, {"secret"}));
  std::string link = dir_ + "/link.pdf";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // Linux keeps no user attributes on links: the read finds none or refuses.
  auto r = Read(link);
  if (r) {
    EXPECT_TRUE(r->empty());
  } else {
    EXPECT_TRUE(r.error().Is(ErrXattrUnsupported));
  }
  EXPECT_FALSE(Write(link, {"other"}));
  EXPECT_EQ(*Read(target), Tags{"secret"});
}

// The system's calls, with a hook run before the first read.
class HookOnRead final : public Backend {
 public:
  explicit HookOnRead(std::function<void()> hook) : hook_(std::move(hook)) {}
  Result<std::string> Get(const std::string& p, const char* n) const override {
    if (hook_) std::exchange(hook_, nullptr)();
    return real_->Get(p, n);
  }
  Status Set(const std::string& p, const char* n, std::string_view v) const override { return real_->Set(p, n, v); }
  Status Remove(const std::string& p, const char* n) const override { return real_->Remove(p, n); }
  Status SetAt(int d, const std::string& e, const std::string& p, const char* n, std::string_view v) const override {
    return real_->SetAt(d, e, p, n, v);
  }
  Status RemoveAt(int d, const std::string& e, const std::string& p, const char* n) const override {
    return real_->RemoveAt(d, e, p, n);
  }

 private:
  mutable std::function<void()> hook_;
  std::shared_ptr<const Backend> real_ = SystemBackend();
};

TEST_F(TagsTest, BeneathARootFoldersAreReachedFromIt) {
  const std::string vault = dir_ + "/vault";
  stdfs::create_directories(vault + "/d");
  stdfs::create_directories(dir_ + "/outside");
  NewFile("vault/d/x.pdf");
  const std::string outside = NewFile("outside/x.pdf");
  // Between reading the tags and writing them, the document's folder becomes
  // a link to a folder outside holding a file of the same name.
  Store swapped(std::make_shared<HookOnRead>([&] {
    stdfs::rename(vault + "/d", vault + "/d.real");
    stdfs::create_directory_symlink(dir_ + "/outside", vault + "/d");
  }));
  auto s = swapped.Beneath(vault).Apply(vault + "/d/x.pdf", {"secret"}, {});
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Is(fs::ErrLinkOnPath)) << s.error().Message();
  EXPECT_FALSE(HasAttr(outside));
  // Removing tags goes the same way.
  ASSERT_TRUE(Write(outside, {"theirs"}));
  EXPECT_FALSE(Store().Beneath(vault).Write(vault + "/d/x.pdf", {}));
  EXPECT_EQ(*Read(outside), Tags{"theirs"});

  // Undisturbed, writes land; a link in the document's place is not followed.
  EXPECT_TRUE(Store().Beneath(vault).Add(vault + "/d.real/x.pdf", {"a"}));
  EXPECT_EQ(*Read(vault + "/d.real/x.pdf"), Tags{"a"});
  ASSERT_EQ(::symlink(outside.c_str(), (vault + "/d.real/link.pdf").c_str()), 0);
  auto viaLink = Store().Beneath(vault).Write(vault + "/d.real/link.pdf", {"b"});
  ASSERT_FALSE(viaLink);
  EXPECT_TRUE(viaLink.error().Is(ErrXattrUnsupported));
  EXPECT_EQ(*Read(outside), Tags{"theirs"});
}

// Unsupported for paths under `prefix`, the real calls elsewhere; counts writes.
class PartlySupported final : public Backend {
 public:
  explicit PartlySupported(std::string prefix, int failErrno = ENOTSUP)
      : prefix_(std::move(prefix)), errno_(failErrno) {}
  Result<std::string> Get(const std::string& p, const char* n) const override {
    if (Off(p)) return Fail(Error::FromErrno(errno_, "lgetxattr", p));
    return real_->Get(p, n);
  }
  Status Set(const std::string& p, const char* n, std::string_view v) const override {
    ++*writes_;
    if (Off(p)) return Fail(Error::FromErrno(errno_, "lsetxattr", p));
    return real_->Set(p, n, v);
  }
  Status Remove(const std::string& p, const char* n) const override {
    ++*writes_;
    if (Off(p)) return Fail(Error::FromErrno(errno_, "lremovexattr", p));
    return real_->Remove(p, n);
  }
  int Writes() const { return *writes_; }

 private:
  bool Off(const std::string& p) const { return p.starts_with(prefix_); }
  std::string prefix_;
  int errno_;
  std::shared_ptr<const Backend> real_ = SystemBackend();
  std::shared_ptr<int> writes_ = std::make_shared<int>(0);
};

TEST_F(TagsTest, UnsupportedFileSystem) {
  std::string f = NewFile("e.pdf");
  for (int err : {ENOTSUP, EOPNOTSUPP, EPERM, EINVAL}) {
    Store s(std::make_shared<PartlySupported>(dir_, err));
    auto r = s.Read(f);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(ErrXattrUnsupported));
    EXPECT_EQ(r.error().Message(), "extended attributes are not supported on this filesystem");
    for (const Tags& t : {Tags{"x"}, Tags{}}) {
      auto w = s.Write(f, t);
      ASSERT_FALSE(w);
      EXPECT_EQ(w.error().Message(), "extended attributes are not supported on this filesystem");
    }
    // Add and Apply count the refused read as no tags; their write still refuses.
    EXPECT_TRUE(s.Add(f, {"x"}).error().Is(ErrXattrUnsupported));
    EXPECT_TRUE(s.Apply(f, {"x"}, {"y"}).error().Is(ErrXattrUnsupported));
  }
  EXPECT_TRUE(Store(UnsupportedBackend()).Read(f).error().Is(ErrXattrUnsupported));
  EXPECT_TRUE(Store(UnsupportedBackend()).Copy(f, f));
}

TEST_F(TagsTest, OtherFailuresPassThroughAndStopWrites) {
  std::string f = NewFile("f.pdf");
  auto b = std::make_shared<PartlySupported>(dir_, EIO);
  Store s(b);
  auto r = s.Read(f);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Errno(), EIO);
  EXPECT_FALSE(r.error().Is(ErrXattrUnsupported));
  EXPECT_EQ(s.Add(f, {"x"}).error().Errno(), EIO);
  EXPECT_EQ(s.Apply(f, {"x"}, {}).error().Errno(), EIO);
  EXPECT_EQ(s.Copy(f, NewFile("g.pdf")).error().Errno(), EIO);
  EXPECT_EQ(b->Writes(), 0);
}

TEST_F(TagsTest, Copy) {
  std::string src = NewFile("src.pdf");
  std::string dst = NewFile("dst.pdf");
  ASSERT_TRUE(Write(dst, {"keep"}));
  ASSERT_TRUE(Copy(src, dst));  // source without tags: destination untouched
  EXPECT_EQ(*Read(dst), Tags{"keep"});
  ASSERT_TRUE(Write(src, {"B", "a"}));
  ASSERT_TRUE(Copy(src, dst));
  EXPECT_EQ(*Read(dst), (Tags{"a", "b"}));

  // Either side without extended attributes: nothing happens, no error.
  stdfs::create_directory(dir_ + "/nofs");
  std::string off = dir_ + "/nofs/x.pdf";
  std::ofstream(off) << "x";
  Store s(std::make_shared<PartlySupported>(dir_ + "/nofs"));
  EXPECT_TRUE(s.Copy(src, off));
  EXPECT_TRUE(s.Copy(off, dst));
  EXPECT_EQ(*Read(dst), (Tags{"a", "b"}));
}

// The file's attribute and the sidecar's record as one: the record wins when
// there is one; the gate's question is answered by either.
TEST(TagsHeld, CombineTable) {
  struct Case {
    const char* what;
    Tags onFile;
    std::optional<Tags> recorded;
    Tags tags, lost, unrecorded;
    bool confidential;
  } cases[] = {
      {"no record: the file's", {"Active"}, std::nullopt, {"active"}, {}, {}, false},
      {"the attribute lost", {}, Tags{"confidential", "active"}, {"active", "confidential"},
       {"active", "confidential"}, {}, true},
      {"taken off elsewhere", {"active", "confidential"}, Tags{"active"}, {"active"}, {}, {"confidential"}, true},
      {"recorded as none", {"x"}, Tags{}, {}, {}, {"x"}, false},
      {"both", {"a", "b"}, Tags{"b", "c"}, {"b", "c"}, {"c"}, {"a"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Held h = Combine(c.onFile, c.recorded);
    EXPECT_EQ(h.Tags, c.tags);
    EXPECT_EQ(h.Lost(), c.lost);
    EXPECT_EQ(h.Unrecorded(), c.unrecorded);
    EXPECT_EQ(h.Either("confidential"), c.confidential);
  }
  // A file system without the attribute lost nothing.
  EXPECT_EQ(Combine({}, Tags{"a"}, true).Lost(), Tags{});
}

// Setting a document's tags writes its attribute and records them in its
// sidecar; the rest of the sidecar stays, and a record already right is not
// written again (nothing for a sync tool to carry).
TEST_F(TagsTest, DocumentTagsAreRecordedInTheSidecar) {
  std::string f = NewFile("doc.pdf");
  const std::string sc = sidecar::Path(f);
  // No sidecar yet: one is made, holding the document's digest and its tags.
  std::optional<Error> unrecorded;
  ASSERT_TRUE(Store().ApplyDocument(f, {"Confidential"}, {}, unrecorded));
  EXPECT_FALSE(unrecorded);
  EXPECT_EQ(*Read(f), Tags{"confidential"});
  auto m = sidecar::Read(f);
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->Tags, Tags{"confidential"});
  EXPECT_EQ((*m)->SourceSHA, hash::SHA256Hex("doc"));

  // The file lost its tags: they are the record's. A change changes only
  // what it was asked to, in each place: the file does not get back the tag
  // it lost (lint --fix restores that), and the record keeps it.
  ASSERT_TRUE(Write(f, {}));
  auto held = Store().ReadDocument(f);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Tags, Tags{"confidential"});
  EXPECT_EQ(held->Lost(), Tags{"confidential"});
  ASSERT_TRUE(Store().ApplyDocument(f, {"active"}, {}, unrecorded));
  EXPECT_EQ(*Read(f), Tags{"active"});
  EXPECT_EQ(sidecar::Read(f).value()->Tags, (Tags{"active", "confidential"}));

  // A tag on the file that the record lacks stays on the file, and out of
  // the record; a record already right is not written again.
  ASSERT_TRUE(Write(f, {"active", "confidential", "stray"}));
  struct stat before{};
  ASSERT_EQ(::stat(sc.c_str(), &before), 0);
  ASSERT_TRUE(Store().ApplyDocument(f, {"confidential"}, {}, unrecorded));
  EXPECT_EQ(*Read(f), (Tags{"active", "confidential", "stray"}));
  struct stat after{};
  ASSERT_EQ(::stat(sc.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a record already right is not rewritten";
  ASSERT_TRUE(Store().ApplyDocument(f, {}, {"active"}, unrecorded));
  EXPECT_EQ(*Read(f), (Tags{"confidential", "stray"}));
  EXPECT_EQ(sidecar::Read(f).value()->Tags, Tags{"confidential"});

  // A sidecar made from other bytes (another computer's) proves no tag,
  // takes none away, and is not written.
  const std::string foreign = "source_sha256: " + hash::SHA256Hex("another doc") + "\ntags:\n    - active\n";
  test::WriteFile(sc, foreign);
  held = Store().ReadDocument(f);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->Unproven);
  EXPECT_EQ(held->Tags, (Tags{"confidential", "stray"}));
  unrecorded.reset();
  ASSERT_TRUE(Store().ApplyDocument(f, {"tax"}, {}, unrecorded));
  EXPECT_EQ(*Read(f), (Tags{"confidential", "stray", "tax"}));
  ASSERT_TRUE(unrecorded);
  EXPECT_EQ(test::ReadFile(sc), foreign);

  // A sidecar that does not read is left alone; the file's tags are still set.
  std::ofstream(sc) << "year: [1\n";
  unrecorded.reset();
  ASSERT_TRUE(Store().ApplyDocument(f, {}, {"tax"}, unrecorded));
  ASSERT_TRUE(unrecorded);
  EXPECT_EQ(*Read(f), (Tags{"confidential", "stray"}));
  EXPECT_EQ(test::ReadFile(sc), "year: [1\n");
  EXPECT_EQ(NotRecorded(*unrecorded).rfind("tags set, but not recorded in its sidecar", 0), 0u);
}

TEST(TagsCodec, EncodeDecodeRoundTrip) {
  std::string big(70000, 'x');  // a length needing a four-byte integer
  const std::vector<Tags> cases = {{}, {"a"}, {"日本", "😀", big}, {std::string(15, 'y'), std::string(255, 'z')}};
  for (const auto& t : cases) {
    std::string enc = Encode(t);
    EXPECT_TRUE(enc.starts_with("bplist00"));
    auto dec = Decode(enc);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, Normalize(t));
  }
  EXPECT_EQ(*Decode(""), Tags{});
}

// Another program may have written the old text form; it is an array of
// strings like any other.
TEST(TagsCodec, OldStyleTextPropertyList) {
  struct Case {
    const char* data;
    Tags want;
  };
  const Case good[] = {
      {"(\"Tax\", \"active\")", {"active", "tax"}},
      {"  (Tax, active,)\n", {"active", "tax"}},
      {"()", {}},
      {"// the tags\n( /* first */ \"Red\\n6\", 'it\\'s', fy2026-27 )", {"fy2026-27", "it's", "red"}},
      {"(\"say \\\"hi\\\"\", \"caf\\U00e9\", \"\\351t\\351\", \"\\Ud83d\\Ude00\")",
       {"café", "say \"hi\"", "été", "😀"}},
  };
  for (const auto& c : good) {
    auto got = Decode(c.data);
    ASSERT_TRUE(got) << c.data << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.data;
  }
  for (const char* bad : {"{tags = (a);}", "((\"x\"))", "(<0fbd>)", "(\"x\"", "(\"x", "(a b)", "(a) (b)", "tax"}) {
    EXPECT_FALSE(Decode(bad)) << bad;
  }
}

TEST(TagsCodec, HostileInputsFailCleanly) {
  const std::string good = Encode({"alpha", "beta", "日本"});
  // Every truncation and every single-byte change of a valid list.
  for (size_t n = 0; n < good.size(); ++n) (void)Decode(std::string_view(good).substr(0, n));
  for (size_t i = 0; i < good.size(); ++i) {
    for (int v : {0x00, 0x0F, 0x5F, 0x6F, 0xAF, 0x13, 0x7F, 0xFF}) {
      std::string m = good;
      m[i] = static_cast<char>(v);
      (void)Decode(m);
    }
  }
  // Random trailers glued to random bodies.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string m = "bplist00";
    size_t len = rng() % 80;
    for (size_t j = 0; j < len; ++j) m += static_cast<char>(rng() % 256);
    (void)Decode(m);
  }

  auto trailer = [](uint8_t off, uint8_t ref, uint64_t n, uint64_t top, uint64_t table) {
    std::string t(6, '\0');
    t += static_cast<char>(off);
    t += static_cast<char>(ref);
    for (uint64_t v : {n, top, table}) {
      for (int s = 56; s >= 0; s -= 8) t += static_cast<char>((v >> s) & 0xFF);
    }
    return t;
  };
  struct Case {
    const char* name;
    std::string data;
  };
  std::string amplify = "bplist00";
  // One 60 000-byte string referenced 60 000 times would be 3.6 GB of text.
  amplify += "\xAF\x11\xEA\x60";
  for (int i = 0; i < 60000; ++i) amplify += std::string("\x00\x01", 2);
  const size_t strAt = amplify.size();
  amplify += "\x5F\x11\xEA\x60" + std::string(60000, 's');
  const size_t table = amplify.size();
  amplify += std::string("\x00\x00\x00\x08", 4);
  amplify += static_cast<char>(strAt >> 24);
  amplify += static_cast<char>(strAt >> 16);
  amplify += static_cast<char>(strAt >> 8);
  amplify += static_cast<char>(strAt);
  amplify += trailer(4, 2, 2, 0, table);
  const Case cases[] = {
      {"huge object count", "bplist00\xA1\x01" + trailer(1, 1, UINT64_MAX, 0, 10)},
      {"top out of range", "bplist00\xA0" + std::string("\x08", 1) + trailer(1, 1, 1, 1, 9)},
      {"table past the end", "bplist00\xA0" + std::string("\x08", 1) + trailer(1, 1, 1, 0, 1u << 30)},
      {"zero sizes", "bplist00\xA0" + std::string("\x08", 1) + trailer(0, 0, 1, 0, 9)},
      {"array length past end", "bplist00\xAF\x13\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF" + std::string("\x08", 1) +
                                    trailer(1, 1, 1, 0, 18)},
      {"self-referencing array", "bplist00\xA1\x00" + std::string("\x08", 1) + trailer(1, 1, 1, 0, 10)},
      {"integer element", "bplist00\xA1\x01\x10\x05" + std::string("\x08\x0A", 2) + trailer(1, 1, 2, 0, 12)},
      {"non-ASCII in ASCII string", "bplist00\xA1\x01\x51\xE9" + std::string("\x08\x0A", 2) + trailer(1, 1, 2, 0, 12)},
      {"top not an array", "bplist00\x51x" + std::string("\x08", 1) + trailer(1, 1, 1, 0, 10)},
      {"amplification", amplify},
      {"xml entity bomb",
       "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<plist><array><string>&b;</string></array></plist>"},
      {"xml latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><array><string>x</string></array></plist>"},
      {"xml nested array", "<plist><array><array><string>x</string></array></array></plist>"},
      {"xml dict", "<plist><dict><key>a</key><string>b</string></dict></plist>"},
      {"xml broken", "<plist><array><string>x</array>"},
      {"garbage", "\x01\x02 not a plist"},
  };
  for (const auto& c : cases) {
    auto got = Decode(c.data);
    EXPECT_FALSE(got) << c.name;
  }
  EXPECT_EQ(Decode(amplify).error().Message(), "property list holds too much text");
  // A lone surrogate decodes to U+FFFD rather than to invalid UTF-8.
  std::string lone = std::string("bplist00\xA1\x01\x61\xD8\x00", 13) + std::string("\x08\x0A", 2) + trailer(1, 1, 2, 0, 13);
  auto got = Decode(lone);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, Tags{"\uFFFD"});
}

}  // namespace
}  // namespace tavro::tags
