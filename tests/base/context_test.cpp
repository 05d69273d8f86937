#include "base/context.hpp"

#include <gtest/gtest.h>

namespace tavro {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelReachesChildrenButNotParents) {
  Context root;
  Context child = root.WithCancel();
  Context grandchild = child.WithTimeout(1h);
  EXPECT_FALSE(root.Done());
  EXPECT_TRUE(root.Err().has_value());

  grandchild.Cancel();
  EXPECT_TRUE(grandchild.Done());
  EXPECT_FALSE(child.Done());

  Context other = child.WithCancel();
  root.Cancel();
  for (const Context* c : {&root, &child, &other}) {
    auto err = c->Err();
    ASSERT_FALSE(err.has_value());
    EXPECT_TRUE(err.error().Is(ErrCanceled));
    EXPECT_EQ(err.error().Message(), "context canceled");
  }
  // A context made from a canceled one is done from the start.
  EXPECT_TRUE(root.WithCancel().Done());
}

TEST(Context, DeadlineOfAnyAncestorEndsTheChild) {
  Context root;
  Context expired = root.WithDeadline(Context::Clock::now() - 1s);
  Context child = expired.WithTimeout(1h);
  for (const Context* c : {&expired, &child}) {
    auto err = c->Err();
    ASSERT_FALSE(err.has_value());
    EXPECT_TRUE(err.error().Is(ErrDeadlineExceeded));
    EXPECT_EQ(err.error().Message(), "context deadline exceeded");
  }
  EXPECT_FALSE(root.Done());
  EXPECT_FALSE(root.Deadline().has_value());
}

TEST(Context, DeadlineIsTheNearestInTheChain) {
  auto t0 = Context::Clock::now() + 1h;
  Context parent = Context().WithDeadline(t0);
  EXPECT_EQ(parent.WithDeadline(t0 + 1h).Deadline(), t0);  // a later one does not extend it
  EXPECT_EQ(parent.WithDeadline(t0 - 1min).Deadline(), t0 - 1min);
  EXPECT_EQ(parent.WithCancel().Deadline(), t0);
}

TEST(Context, EarliestReasonWins) {
  // The deadline passed first; a cancel afterwards does not change the reason.
  Context expired = Context().WithDeadline(Context::Clock::now() - 1s);
  expired.Cancel();
  EXPECT_TRUE(expired.Err().error().Is(ErrDeadlineExceeded));

  // Canceled first; the child's deadline (already passed when asked) came later.
  Context parent;
  parent.Cancel();
  Context child = parent.WithDeadline(Context::Clock::now());
  EXPECT_TRUE(child.Err().error().Is(ErrCanceled));
}

}  // namespace
}  // namespace tavro
