#include "base/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace tavro {
namespace {

inline const Sentinel ErrTest{"test sentinel"};
inline const Sentinel ErrOther{"test sentinel"};  // same text, different identity

struct CodeDetail : ErrorDetail {
  explicit CodeDetail(int c) : code(c) {}
  int code;
};

TEST(Error, SentinelIdentitySurvivesWrapping) {
  Error base = ErrTest;
  Error wrapped = Wrapf(Wrapf(base, "reading {}", "a.pdf"), "ingest");
  EXPECT_EQ(wrapped.Message(), "ingest: reading a.pdf: test sentinel");
  EXPECT_TRUE(wrapped.Is(ErrTest));
  EXPECT_FALSE(wrapped.Is(ErrOther));  // identity, not text
  EXPECT_FALSE(Error("test sentinel").Is(ErrTest));
}

TEST(Error, WrapWithOwnMessageKeepsCause) {
  Error e = Error::Wrap("no vault here (no vault.yaml found)", Error(ErrTest));
  EXPECT_TRUE(e.Is(ErrTest));
  ASSERT_NE(e.Cause(), nullptr);
  EXPECT_EQ(e.Cause()->Message(), "test sentinel");
}

TEST(Error, DetailFoundThroughWraps) {
  Error e = Error::WithDetail("exit status 3", std::make_shared<CodeDetail>(3));
  Error outer = e.Context("move");
  ASSERT_NE(outer.As<CodeDetail>(), nullptr);
  EXPECT_EQ(outer.As<CodeDetail>()->code, 3);
  EXPECT_EQ(Error("plain").As<CodeDetail>(), nullptr);
}

TEST(Error, FromErrnoReadsLikeAnOperatingSystemError) {
  Error e = Error::FromErrno(ENOENT, "open", "/x/y");
  EXPECT_EQ(e.Message(), "open /x/y: no such file or directory");
  EXPECT_EQ(e.Context("load").Errno(), ENOENT);
  EXPECT_EQ(Error::FromErrno(EACCES).Message(), "permission denied");
}

TEST(Error, ResultCarriesEitherSide) {
  auto ok = []() -> Result<int> { return 7; };
  auto bad = []() -> Result<int> { return Failf("bad {}", 1); };
  EXPECT_EQ(*ok(), 7);
  ASSERT_FALSE(bad().has_value());
  EXPECT_EQ(bad().error().Message(), "bad 1");
}

}  // namespace
}  // namespace tavro
