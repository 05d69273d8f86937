/*
 * Checks that hashing bytes in memory and hashing a file by its path give the same lower-case hex
 * digest, and that a path to anything but a regular file yields an error.
 */
#include "base/sha256.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace tavro::hash {
namespace {

TEST(SHA256, KnownValues) {
  EXPECT_EQ(SHA256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(SHA256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SHA256, FileMatchesMemoryAcrossBufferBoundaries) {
  test::TempDir t;
  std::string data;
  // No power of two is a multiple of 26, so blocks of such a size begin at differing letters and a
  // swapped pair would show in the digest.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>('a' + i % 26);  // > 3 buffers
  test::WriteFile(t.Sub("doc.pdf"), data);
  test::WriteFile(t.Sub("empty"), "");
  EXPECT_EQ(SHA256File(t.Sub("doc.pdf")).value(), SHA256Hex(data));
  EXPECT_EQ(SHA256File(t.Sub("empty")).value(), SHA256Hex(""));
}

TEST(SHA256, OnlyRegularFiles) {
  test::TempDir t;
  ASSERT_EQ(::mkfifo(t.Sub("fifo").c_str(), 0644), 0);
  // Opening a FIFO to read waits for a writer and /dev/zero never ends, so reading without first
  // checking the kind of file would hang here.
  for (std::string p : {t.Sub("fifo"), t.Path(), std::string("/dev/zero")}) {
    auto r = SHA256File(p);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().Message(), p + ": not a regular file");
  }
  EXPECT_EQ(SHA256File(t.Sub("missing")).error().Message(),
            "open " + t.Sub("missing") + ": no such file or directory");
}

}  // namespace
}  // namespace tavro::hash
