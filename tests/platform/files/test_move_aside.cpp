/*
 * Checks MoveToFreeName, which moves a file to the first name from a numbered-name callback that
 * is not already taken and reports where it went. One test shows that taken names, a dangling
 * symlink included, are skipped and never overwritten or followed. The other shows that a refused
 * move, a callback with no free name and a missing source all return false, name the source path
 * in the error and leave placed empty and every file where it was.
 */
#include "platform/files/MoveAside.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/platform/ScratchDir.h"
#include "tests/platform/WriteFault.h"

namespace platform {
namespace {

using testing_support::ReadBytes;
using testing_support::ScopedMoveAsideFault;
using testing_support::ScratchDir;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

fs::path Numbered(const fs::path& dir, int k) {
  // Try k=1 gives kept.cfg and k=3 gives kept_3.cfg. With kept.cfg and kept_2.cfg taken, the move
  // lands on kept_3.cfg.
  return dir / (k == 1 ? "kept.cfg" : "kept_" + std::to_string(k) + ".cfg");
}

TEST(MoveAside, TakesTheFirstFreeNameAndReplacesNothing) {
  ScratchDir dir;
  WriteBytes(dir / "backup.cfg", "mine");
  WriteBytes(dir / "kept.cfg", "first");
  // A link to nothing is a name taken too: neither replaced nor followed.
  fs::create_symlink(dir / "nowhere", dir / "kept_2.cfg");
  fs::path placed;
  std::string error;
  ASSERT_TRUE(MoveToFreeName(
      dir / "backup.cfg", [&](int k) { return Numbered(dir.path(), k); }, &placed, &error))
      << error;
  EXPECT_EQ(placed, dir / "kept_3.cfg");
  EXPECT_EQ(ReadBytes(placed), "mine");
  EXPECT_FALSE(fs::exists(dir / "backup.cfg"));
  EXPECT_EQ(ReadBytes(dir / "kept.cfg"), "first");
  EXPECT_TRUE(fs::is_symlink(dir / "kept_2.cfg"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(MoveAside, AFailedMoveLeavesTheFileWhereItWas) {
  ScratchDir dir;
  WriteBytes(dir / "backup.cfg", "mine");
  WriteBytes(dir / "kept.cfg", "first");
  struct Case {
    const char* name;
    fs::path from;
    int fault;
    platform::FreeNameFn names;
  } cases[] = {
      {"the folder refuses", dir / "backup.cfg", EROFS,
       [&](int k) { return Numbered(dir.path(), k); }},
      {"no name is free", dir / "backup.cfg", 0, [&](int) { return dir / "kept.cfg"; }},
      {"no such file", dir / "gone.cfg", 0, [&](int k) { return Numbered(dir.path(), k); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScopedMoveAsideFault> fault;
    // The fault lasts only while the unique_ptr holds it, so only this case's call sees the folder
    // refuse with EROFS.
    if (c.fault != 0) fault = std::make_unique<ScopedMoveAsideFault>(c.fault);
    fs::path placed;
    std::string error;
    EXPECT_FALSE(MoveToFreeName(c.from, c.names, &placed, &error));
    EXPECT_NE(error.find(c.from.string()), std::string::npos) << error;
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(ReadBytes(dir / "backup.cfg"), "mine");
    EXPECT_EQ(ReadBytes(dir / "kept.cfg"), "first");
    // kept_2.cfg never appears, so no failed case leaves a file half placed under a numbered name.
    EXPECT_FALSE(fs::exists(dir / "kept_2.cfg"));
  }
}

}  // namespace
}  // namespace platform
