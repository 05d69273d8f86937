#include "base/fs.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace tavro::fs {
namespace {

using test::TempDir;

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

unsigned ModeOf(const std::string& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WriteFileAtomic, CreatesAndReplacesWithTheModeUnderTheMask) {
  TempDir t;
  const std::string p = t.Sub("notes.md");
  ASSERT_TRUE(WriteFileAtomic(p, "first"));
  EXPECT_EQ(test::ReadFile(p), "first");
  EXPECT_EQ(ModeOf(p), 0644u);

  // A private umask keeps a new file private, as it would for open(2).
  mode_t old = ::umask(077);
  EXPECT_EQ(CurrentUmask(), 077u);
  auto st = WriteFileAtomic(p, "second", 0664, Sync::yes);
  ::umask(old);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(test::ReadFile(p), "second");
  EXPECT_EQ(ModeOf(p), 0600u);
  EXPECT_EQ(Entries(t.Path()), std::set<std::string>{"notes.md"});  // no temporary left
}

TEST(WriteFileAtomic, ReplacesAPlantedLinkInsteadOfFollowingIt) {
  TempDir t;
  const std::string victim = t.Sub("victim.txt");
  const std::string p = t.Sub("INDEX.md");
  test::WriteFile(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), p.c_str()), 0);

  ASSERT_TRUE(WriteFileAtomic(p, "index"));
  EXPECT_EQ(test::ReadFile(victim), "precious");
  EXPECT_EQ(LstatKind(p), Kind::regular);
  EXPECT_EQ(test::ReadFile(p), "index");
}

TEST(WriteFileAtomic, FailureLeavesNothingBehind) {
  TempDir t;
  // The target is a folder: the rename fails after the temporary was written.
  ASSERT_TRUE(MkdirAll(t.Sub("taken/inner")));
  auto st = WriteFileAtomic(t.Sub("taken"), "x");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message().rfind("rename " + t.Sub("taken") + ": ", 0), 0u)
      << st.error().Message();
  EXPECT_EQ(Entries(t.Path()), std::set<std::string>{"taken"});

  auto missing = WriteFileAtomic(t.Sub("nope/file"), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Errno(), ENOENT);
}

TEST(ReadRegularFile, ReadsRegularFilesAndLinksToThem) {
  TempDir t;
  test::WriteFile(t.Sub("a.txt"), "abcd");
  ASSERT_EQ(::symlink("a.txt", t.Sub("link").c_str()), 0);
  EXPECT_EQ(ReadRegularFile(t.Sub("a.txt"), 4).value(), "abcd");  // exactly the cap
  EXPECT_EQ(ReadRegularFile(t.Sub("link"), 100).value(), "abcd");
  EXPECT_EQ(ReadRegularFile(t.Sub("a.txt"), 3).error().Message(),
            t.Sub("a.txt") + ": file is larger than 3 bytes");
  EXPECT_EQ(ReadRegularFile(t.Sub("none"), 3).error().Message(),
            "open " + t.Sub("none") + ": no such file or directory");
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir t;
  ASSERT_EQ(::mkfifo(t.Sub("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", t.Sub("zero").c_str()), 0);
  ASSERT_TRUE(MkdirAll(t.Sub("dir")));
  for (const char* name : {"fifo", "zero", "dir"}) {
    auto r = ReadRegularFile(t.Sub(name), 1 << 20);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().Message(), t.Sub(name) + ": not a regular file");
  }
}

TEST(Fs, KindsAndExecutables) {
  TempDir t;
  test::WriteFile(t.Sub("plain"), "");
  test::WriteFile(t.Sub("tool"), "#!/bin/sh\n");
  ASSERT_EQ(::chmod(t.Sub("tool").c_str(), 0700), 0);
  ASSERT_TRUE(MkdirAll(t.Sub("dir")));
  ::chmod(t.Sub("dir").c_str(), 0755);
  ASSERT_EQ(::symlink("tool", t.Sub("toollink").c_str()), 0);
  ASSERT_EQ(::symlink("gone", t.Sub("dangling").c_str()), 0);

  struct Case {
    const char* name;
    Kind lstat, stat;
    bool exec;
  } cases[] = {
      {"missing", Kind::missing, Kind::missing, false},
      {"plain", Kind::regular, Kind::regular, false},
      {"tool", Kind::regular, Kind::regular, true},
      {"dir", Kind::directory, Kind::directory, false},
      {"toollink", Kind::symlink, Kind::regular, true},
      {"dangling", Kind::symlink, Kind::missing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LstatKind(t.Sub(c.name)), c.lstat);
    EXPECT_EQ(StatKind(t.Sub(c.name)), c.stat);
    EXPECT_EQ(Exists(t.Sub(c.name)), c.stat != Kind::missing);
    EXPECT_EQ(IsExecutableFile(t.Sub(c.name)), c.exec);
  }
  EXPECT_EQ(LstatKind("/dev/null"), Kind::other);
}

TEST(Fs, MkdirAll) {
  TempDir t;
  ASSERT_TRUE(MkdirAll(t.Sub("a/b//c/")));
  EXPECT_EQ(StatKind(t.Sub("a/b/c")), Kind::directory);
  EXPECT_EQ(ModeOf(t.Sub("a/b")) & 0700, 0700u);
  EXPECT_TRUE(MkdirAll(t.Sub("a/b")));  // already there

  test::WriteFile(t.Sub("file"), "");
  auto st = MkdirAll(t.Sub("file/sub"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "mkdir " + t.Sub("file") + ": not a directory");
}

TEST(Fs, TempFileIsRemovedUnlessCommitted) {
  TempDir t;
  std::string kept;
  {
    auto a = TempFile::Create(t.Path(), ".x-");
    ASSERT_TRUE(a);
    auto b = TempFile::Create(t.Path(), ".x-");
    ASSERT_TRUE(b);
    EXPECT_NE(a->Path(), b->Path());
    EXPECT_EQ(a->Path().rfind(t.Path() + "/.x-", 0), 0u);
    EXPECT_EQ(ModeOf(a->Path()), 0600u);
    ASSERT_TRUE(WriteAll(a->fd(), "data"));
    TempFile moved(std::move(*b));  // the moved-from one must not remove it
    moved.Commit();
    kept = moved.Path();
  }
  EXPECT_EQ(Entries(t.Path()), std::set<std::string>{kept.substr(t.Path().size() + 1)});
}

TEST(Fs, RandomSuffix) {
  std::string a = RandomSuffix(), b = RandomSuffix(), long_ = RandomSuffix(200);
  EXPECT_EQ(a.size(), 10u);
  EXPECT_EQ(long_.size(), 200u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::all_of(long_.begin(), long_.end(), [](char c) { return std::isalnum(c); }));
}

}  // namespace
}  // namespace tavro::fs

namespace tavro::fs {
namespace {

TEST(ResolvesInside, JudgesTheRealFoldersOnTheWay) {
  TempDir t, outside;
  const std::string root = t.Sub("vault");
  ASSERT_TRUE(MkdirAll(root + "/Identity"));
  ASSERT_EQ(::symlink(outside.Path().c_str(), (root + "/Identity/Out").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/Identity").c_str(), (root + "/Alias").c_str()), 0);
  struct Case {
    std::string p;
    bool want;
  } cases[] = {
      {root + "/Identity/a.pdf", true},
      {root + "/Identity/New/Deeper/a.pdf", true},  // folders not made yet
      {root + "/Alias/a.pdf", true},                 // a link that stays inside
      {root + "/Identity/Out/a.pdf", false},         // a link that leads out
      {root + "/Identity/Out/New/a.pdf", false},
      {root + "/../escape.pdf", false},
      {root, false},
      {t.Sub("vault2/a.pdf"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvesInside(root, c.p), c.want) << c.p;
}

}  // namespace
}  // namespace tavro::fs
