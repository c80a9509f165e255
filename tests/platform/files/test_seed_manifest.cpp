/*
 * Checks the seed manifest text format. A manifest of paths, each with two optional 64-character
 * values, must format and parse back to equal entries and identical text. IsSeedRecordPath takes
 * only relative, normalized, single-line paths, and IsSeedDistName takes only names with a stem
 * before ".dist".
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files/SeedManifest.h"

namespace {

using platform::SeedManifest;

// Paths with spaces and Chinese names, a record without a known seeding and
// one without a copy read back as they were written.
TEST(SeedManifest, WhatIsWrittenReadsBack) {
  const std::string a(64, 'a');
  const std::string b(64, '0');
  const SeedManifest written = {
      {"doc/Zudazivir使用说明v1.20.pdf", {a, {}}},
      {"System/AppConfigInit.ini", {{}, b}},
      {"test/test_file/line 2 settings.ini", {a, b}},
  };
  const std::string text = platform::FormatSeedManifest(written);
  SeedManifest read;
  std::string error;
  ASSERT_TRUE(platform::ParseSeedManifest(text, &read, &error)) << error;
  EXPECT_EQ(read, written);
  // Formatting the parsed result again must give the same text, so the format is stable as well as
  // lossless.
  EXPECT_EQ(platform::FormatSeedManifest(read), text);
}

TEST(SeedManifest, OnlyPathsARecordCanHoldAreTaken) {
  for (const char* path : {"System/AppConfigInit.ini", "a", "doc/x y.pdf", ".hidden/a"}) {
    EXPECT_TRUE(platform::IsSeedRecordPath(path)) << path;
  }
  // Rejected: empty, absolute, doubled or trailing slash, "." or ".." parts, and tab or line
  // breaks.
  for (const char* path : {"", "/etc/passwd", "a//b", "a/", "./a", "a/../b", "..", "a\nb", "a\tb"}) {
    EXPECT_FALSE(platform::IsSeedRecordPath(path)) << path;
  }
}

TEST(SeedManifest, DistNamesAreTheSeedsCopies) {
  EXPECT_TRUE(platform::IsSeedDistName("RO9110V_1.ini.dist"));
  EXPECT_TRUE(platform::IsSeedDistName("test.ini.dist"));
  EXPECT_FALSE(platform::IsSeedDistName(".dist"));
  EXPECT_FALSE(platform::IsSeedDistName("test.ini"));
  // It contains "dist" but does not end in ".dist".
  EXPECT_FALSE(platform::IsSeedDistName("distance.ini"));
}

}  // namespace
