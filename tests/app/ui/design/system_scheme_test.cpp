/*
 * Checks where the choice of dark or light comes from: a source's value maps to true for dark,
 * false for light and std::nullopt when it settles nothing, and an environment override goes ahead
 * of the platform's palette.
 */
#include "ui/design/system_scheme.hpp"

#include <gtest/gtest.h>

namespace tavro::app {
namespace {

TEST(SystemScheme, PortalValuesAndOverride) {
  EXPECT_EQ(SystemScheme::fromPortalValue(1), true);
  EXPECT_EQ(SystemScheme::fromPortalValue(2), false);
  EXPECT_EQ(SystemScheme::fromPortalValue(0), std::nullopt);
  EXPECT_EQ(SystemScheme::fromPortalValue(7), std::nullopt);
  EXPECT_EQ(SystemScheme::fromOverride("dark"), true);
  EXPECT_EQ(SystemScheme::fromOverride("light"), false);
  // The match is exact in case, so "Dark" counts as no override.
  EXPECT_EQ(SystemScheme::fromOverride("Dark"), std::nullopt);
  EXPECT_EQ(SystemScheme::fromOverride(""), std::nullopt);
}

TEST(SystemScheme, OverrideElsePlatformPalette) {
  const QByteArray saved = qgetenv("TAVRO_COLOR_SCHEME");
  qputenv("TAVRO_COLOR_SCHEME", "dark");
  // A new object each time, built under the variable as just set.
  EXPECT_TRUE(SystemScheme().isDark());
  qputenv("TAVRO_COLOR_SCHEME", "light");
  EXPECT_FALSE(SystemScheme().isDark());
  // No override and no session bus: the offscreen platform's light palette.
  qunsetenv("TAVRO_COLOR_SCHEME");
  EXPECT_FALSE(SystemScheme().isDark());
  qputenv("TAVRO_COLOR_SCHEME", saved);
}

}  // namespace
}  // namespace tavro::app
