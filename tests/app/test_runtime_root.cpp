#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/start/RuntimeRoot.h"
#include "device/ChipGlobals.h"
#include "device/chip/ChipIdentify.h"
#include "moduletest/report/ResultIndex.h"
#include "platform/files/AppPaths.h"
#include "platform/files/SeedManifest.h"
#include "tests/platform/ScratchDir.h"

namespace {

using platform::testing_support::ReadBytes;
using platform::testing_support::ScratchDir;
using platform::testing_support::WriteBytes;
namespace fs = std::filesystem;

// Every regular file under folder with its bytes, by relative path.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path().lexically_relative(folder).string()] = ReadBytes(e.path());
  }
  return files;
}

std::vector<std::string> Lines(const SeedOutcome& outcome, LogLevel level) {
  std::vector<std::string> lines;
  for (const SeedLine& line : outcome.lines) {
    if (line.level == level) lines.push_back(line.text);
  }
  return lines;
}

std::string Updated(const fs::path& file) { return kSeedUpdatedText + file.string(); }
std::string Kept(const fs::path& file) {
  return kSeedKeptText + file.string() + kSeedDistText + file.string() + ".dist";
}

platform::SeedManifest Record(const fs::path& tree) {
  platform::SeedManifest record;
  std::string error;
  EXPECT_TRUE(platform::ParseSeedManifest(ReadBytes(tree / ".kestrana-seed"), &record, &error))
      << error;
  return record;
}

// A scratch machine: a staged tree (stage/bin + stage/System), an installed
// program (usr/bin + usr/share/kestrana), the site folder (etc/kestrana), a
// program in its build folder (build/app, nothing shipped beside it) and a
// user's data home.
class RuntimeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(disk_ / "stage" / "bin");
    fs::create_directories(disk_ / "stage" / "System");
    fs::create_directories(installed_);
    fs::create_directories(buildFolder_);
    fs::create_directories(site_);
    Ship("System/AppConfigInit.ini", "shipped");
    Ship("System/ChipIni/RO9110V.ini", "chip");
    Ship("doc/README.md", "doc");
  }

  void Ship(const fs::path& file, const std::string& bytes) { WriteBytes(shipped_ / file, bytes); }
  void Site(const fs::path& file, const std::string& bytes) { WriteBytes(site_ / file, bytes); }

  RuntimeRootInputs Inputs(const fs::path& programDir, bool simulated = false,
                           const std::string& over = "") const {
    return RuntimeRootInputs{over, programDir, home_, site_, simulated};
  }
  // A start of the installed program.
  SeedOutcome Start(bool simulated = false) {
    RuntimeRoot chosen;
    SeedOutcome outcome = PrepareRuntimeRoot(Inputs(installed_, simulated), &chosen);
    EXPECT_EQ(platform::AppPaths::BaseDir(), chosen.root);
    return outcome;
  }

  ScratchDir disk_;
  const fs::path installed_ = disk_ / "usr" / "bin";
  const fs::path shipped_ = disk_ / "usr" / "share" / "kestrana";
  const fs::path buildFolder_ = disk_ / "build" / "app";
  const fs::path site_ = disk_ / "etc" / "kestrana";
  const fs::path home_ = disk_ / "home" / ".local" / "share";
  const fs::path user_ = home_ / "kestrana";
  const fs::path simTree_ = home_ / "kestrana-sim";
};

TEST_F(RuntimeTree, RootInOrderOfPreference) {
  const fs::path staged = disk_ / "stage" / "bin";
  const fs::path mine = disk_ / "mine";
  struct Case {
    const char* what;
    fs::path program;
    bool simulated;
    std::string over;
    RuntimeRoot::Kind kind;
    fs::path root;
  };
  using Kind = RuntimeRoot::Kind;
  const Case cases[] = {
      {"the variable wins over a staged tree", staged, false, mine.string(), Kind::Override, mine},
      {"the variable, simulated", installed_, true, mine.string(), Kind::Override, mine},
      {"staged", staged, false, "", Kind::ProgramParent, disk_ / "stage"},
      {"staged, simulated", staged, true, "", Kind::ProgramParent, disk_ / "stage"},
      {"installed", installed_, false, "", Kind::PerUser, user_},
      {"installed, simulated", installed_, true, "", Kind::PerUser, simTree_},
      {"build folder", buildFolder_, false, "", Kind::PerUser, user_},
      {"build folder, simulated", buildFolder_, true, "", Kind::PerUser, simTree_},
  };
  for (const Case& c : cases) {
    const RuntimeRoot r = ChooseRuntimeRoot(Inputs(c.program, c.simulated, c.over));
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.root, c.root) << c.what;
    if (c.kind != Kind::PerUser) continue;
    EXPECT_EQ(r.seeds.site, site_) << c.what;
    EXPECT_EQ(r.seeds.shipped, c.program.parent_path() / "share" / "kestrana") << c.what;
  }
}

// A new account: every seed is copied, the site's file before the shipped
// one of the same path, and a site file nothing ships (the line's open/short
// program) as well. The seed folders are only read.
TEST_F(RuntimeTree, FirstSeedTakesTheSiteFileBeforeTheShippedOne) {
  Site("System/AppConfigInit.ini", "the line's settings");
  Site("System/ShortFw.bin", "open/short program");
  Site(".kestrana-seed", "a stray record in the site folder");
  const auto shippedBefore = Files(shipped_);
  const auto siteBefore = Files(site_);

  const SeedOutcome outcome = Start();
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(outcome.lines.empty()) << outcome.lines.front().text;
  EXPECT_EQ(platform::AppPaths::Resolve("..\\System\\AppConfigInit.ini"),
            user_ / "System" / "AppConfigInit.ini");
  EXPECT_EQ(ReadBytes(user_ / "System" / "AppConfigInit.ini"), "the line's settings");
  EXPECT_EQ(ReadBytes(user_ / "System" / "ShortFw.bin"), "open/short program");
  EXPECT_EQ(ReadBytes(user_ / "System" / "ChipIni" / "RO9110V.ini"), "chip");
  EXPECT_EQ(ReadBytes(user_ / "doc" / "README.md"), "doc");
  const platform::SeedManifest record = Record(user_);
  EXPECT_EQ(record.size(), 4u);
  for (const char* file : {"System/AppConfigInit.ini", "System/ShortFw.bin",
                           "System/ChipIni/RO9110V.ini", "doc/README.md"}) {
    ASSERT_EQ(record.count(file), 1u) << file;
    EXPECT_TRUE(platform::IsSeedDigest(record.at(file).seeded)) << file;
    EXPECT_TRUE(record.at(file).dist.empty()) << file;
  }
  EXPECT_EQ(Files(shipped_), shippedBefore);
  EXPECT_EQ(Files(site_), siteBefore);
}

// A later package or a changed site folder: a file that still holds what it
// was seeded with follows the new seed; one changed since stays, with the
// new seed beside it as .dist, said once; the user's own files are never
// looked at.
TEST_F(RuntimeTree, NewSeedReachesUntouchedFilesAndIsPutBesideChangedOnes) {
  Ship("System/ChipIni/RO7387Z.ini", "7387 shipped");
  Ship("System/CfgItem/RO9110V_demo.sc", "items");
  Ship("System/CfgItem/RO7387Z_demo.sc", "7387 items");
  Ship("doc/guide.pdf", "guide v1");
  Site("System/AppConfigInit.ini", "line v1");
  Site("System/ChipIni/RO7387Z.ini", "7387 of the line");
  ASSERT_TRUE(Start().ok);

  // What the program and the user did since.
  WriteBytes(user_ / "System" / "AppConfigInit.ini", "line v1 with the address list");
  WriteBytes(user_ / "doc" / "guide.pdf", "guide v1 with my notes");
  WriteBytes(user_ / "System" / "CfgItem" / "RO9110V_demo.sc", "items edited");
  WriteBytes(user_ / "test" / "test_file" / "mine.cfg", "the user's own");
  fs::remove(user_ / "System" / "CfgItem" / "RO7387Z_demo.sc");
  const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(user_ / "doc" / "README.md", dayAgo);

  // The next package and the line's next settings; the line's own 7387 file
  // is withdrawn, so the shipped one is its seed again.
  Ship("System/ChipIni/RO9110V.ini", "chip v2");
  Ship("doc/guide.pdf", "guide v2");
  Site("System/AppConfigInit.ini", "line v2");
  fs::remove(site_ / "System" / "ChipIni" / "RO7387Z.ini");

  SeedOutcome outcome = Start();
  EXPECT_TRUE(outcome.ok);
  const struct {
    const char* file;
    const char* bytes;
    const char* dist;  // null: no .dist beside it
  } expected[] = {
      {"System/ChipIni/RO9110V.ini", "chip v2", nullptr},
      {"System/ChipIni/RO7387Z.ini", "7387 shipped", nullptr},
      {"System/AppConfigInit.ini", "line v1 with the address list", "line v2"},
      {"doc/guide.pdf", "guide v1 with my notes", "guide v2"},
      {"System/CfgItem/RO9110V_demo.sc", "items edited", nullptr},
      {"System/CfgItem/RO7387Z_demo.sc", "7387 items", nullptr},
      {"doc/README.md", "doc", nullptr},
      {"test/test_file/mine.cfg", "the user's own", nullptr},
  };
  for (const auto& e : expected) {
    const fs::path file = user_ / e.file;
    EXPECT_EQ(ReadBytes(file), e.bytes) << e.file;
    EXPECT_EQ(fs::exists(file.string() + ".dist"), e.dist != nullptr) << e.file;
    if (e.dist != nullptr) {
      EXPECT_EQ(ReadBytes(file.string() + ".dist"), e.dist) << e.file;
    }
  }
  EXPECT_EQ(fs::last_write_time(user_ / "doc" / "README.md"), dayAgo) << "not rewritten";
  EXPECT_EQ(Lines(outcome, LOG_INFO),
            (std::vector<std::string>{Kept(user_ / "System" / "AppConfigInit.ini"),
                                      Updated(user_ / "System" / "ChipIni" / "RO7387Z.ini"),
                                      Updated(user_ / "System" / "ChipIni" / "RO9110V.ini"),
                                      Kept(user_ / "doc" / "guide.pdf")}));
  EXPECT_TRUE(Lines(outcome, LOG_ERROR).empty());

  // The user read the new settings and threw the copy away: the same seed
  // brings it back neither at the next start nor later.
  fs::remove(user_ / "System" / "AppConfigInit.ini.dist");
  const auto before = Files(user_);
  outcome = Start();
  EXPECT_TRUE(outcome.lines.empty()) << outcome.lines.front().text;
  EXPECT_EQ(Files(user_), before);

  // The line's settings change once more: a new copy, said once.
  Site("System/AppConfigInit.ini", "line v3");
  outcome = Start();
  EXPECT_EQ(Lines(outcome, LOG_INFO),
            std::vector<std::string>{Kept(user_ / "System" / "AppConfigInit.ini")});
  EXPECT_EQ(ReadBytes(user_ / "System" / "AppConfigInit.ini.dist"), "line v3");
  EXPECT_EQ(ReadBytes(user_ / "System" / "AppConfigInit.ini"), "line v1 with the address list");
}

// A tree seeded before the record existed: a file that holds the seed's bytes
// counts as seeded (a later seed replaces it), any other as changed.
TEST_F(RuntimeTree, TreeWithoutARecordKeepsEveryFileThatDiffersFromTheSeed) {
  WriteBytes(user_ / "System" / "AppConfigInit.ini", "the user's settings");
  WriteBytes(user_ / "System" / "ChipIni" / "RO9110V.ini", "chip");
  WriteBytes(user_ / "test" / "test_result" / "TestReport.ini", "the line's counters");

  SeedOutcome outcome = Start();
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(Lines(outcome, LOG_INFO),
            std::vector<std::string>{Kept(user_ / "System" / "AppConfigInit.ini")});
  EXPECT_EQ(ReadBytes(user_ / "System" / "AppConfigInit.ini"), "the user's settings");
  EXPECT_EQ(ReadBytes(user_ / "System" / "AppConfigInit.ini.dist"), "shipped");
  EXPECT_EQ(ReadBytes(user_ / "doc" / "README.md"), "doc") << "a missing file is still completed";

  Ship("System/ChipIni/RO9110V.ini", "chip v2");
  outcome = Start();
  EXPECT_EQ(Lines(outcome, LOG_INFO),
            std::vector<std::string>{Updated(user_ / "System" / "ChipIni" / "RO9110V.ini")});
  EXPECT_EQ(ReadBytes(user_ / "System" / "ChipIni" / "RO9110V.ini"), "chip v2");
  EXPECT_EQ(ReadBytes(user_ / "test" / "test_result" / "TestReport.ini"), "the line's counters");
}

// A record that cannot be read says nothing about any file: every file counts
// as changed (one that holds the seed's bytes is entered as seeded, nothing is
// overwritten), the record is set aside for the user with one line, and a new
// one is written.
TEST_F(RuntimeTree, DamagedRecordMeansChangedAndIsSetAsideOnce) {
  const std::string digest(64, 'a');
  const std::string header = "kestrana-seed 1\n";
  const struct {
    const char* what;
    std::string text;  // ignored when folder
    bool folder;
  } cases[] = {
      {"not a record", "garbage\n", false},
      {"empty", "", false},
      {"last line cut", header + digest + " - doc/README.md", false},
      {"bad digest", header + "abc - doc/README.md\n", false},
      {"upper-case digest", header + std::string(64, 'A') + " - doc/README.md\n", false},
      {"absolute path", header + digest + " - /etc/passwd\n", false},
      {"parent step", header + digest + " - ../kestrana/x\n", false},
      {"path twice", header + digest + " - doc/README.md\n" + digest + " - doc/README.md\n", false},
      {"a folder", "", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path home = disk_ / ("home" + std::to_string(n++));
    const fs::path tree = home / "kestrana";
    RuntimeRootInputs inputs = Inputs(installed_);
    inputs.userDataHome = home;
    Ship("System/ChipIni/RO9110V.ini", "chip");
    ASSERT_TRUE(PrepareRuntimeRoot(inputs).ok);
    const fs::path record = tree / ".kestrana-seed";
    fs::remove(record);
    if (c.folder) {
      fs::create_directories(record / "inside");
    } else {
      WriteBytes(record, c.text);
    }

    // The chip file is untouched, but only the record could say so.
    Ship("System/ChipIni/RO9110V.ini", "chip v2");
    SeedOutcome outcome = PrepareRuntimeRoot(inputs);
    EXPECT_EQ(ReadBytes(tree / "System" / "ChipIni" / "RO9110V.ini"), "chip");
    EXPECT_EQ(ReadBytes(tree / "System" / "ChipIni" / "RO9110V.ini.dist"), "chip v2");
    const std::vector<std::string> errors = Lines(outcome, LOG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(kSeedRecordDamagedText, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(record.string()), std::string::npos) << errors[0];
    const fs::path aside = tree / ".kestrana-seed.damaged";
    EXPECT_NE(errors[0].find(aside.string()), std::string::npos) << errors[0];
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(aside / "inside"));
    } else {
      EXPECT_EQ(ReadBytes(aside), c.text);
    }
    const platform::SeedManifest rebuilt = Record(tree);
    EXPECT_EQ(rebuilt.at("doc/README.md").seeded.size(), 64u) << "holds the seed's bytes";
    EXPECT_TRUE(rebuilt.at("System/ChipIni/RO9110V.ini").seeded.empty());

    outcome = PrepareRuntimeRoot(inputs);
    EXPECT_TRUE(outcome.lines.empty()) << outcome.lines.front().text;
  }
}

// A record damaged a second time is set aside beside the first one, never
// over it.
TEST_F(RuntimeTree, ADamagedRecordNeverReplacesOneSetAsideEarlier) {
  ASSERT_TRUE(Start().ok);
  const fs::path record = user_ / ".kestrana-seed";
  for (const char* damage : {"first damage\n", "second damage\n"}) {
    WriteBytes(record, damage);
    ASSERT_EQ(Lines(Start(), LOG_ERROR).size(), 1u);
  }
  EXPECT_EQ(ReadBytes(user_ / ".kestrana-seed.damaged"), "first damage\n");
  EXPECT_EQ(ReadBytes(user_ / ".kestrana-seed.damaged.2"), "second damage\n");
}

// Where a .dist cannot be written the start says so, keeps the file, and
// tries again at the next start.
TEST_F(RuntimeTree, ADistThatCannotBeWrittenIsSaidAndTriedAgain) {
  WriteBytes(user_ / "System" / "AppConfigInit.ini", "the user's settings");
  fs::create_directories(user_ / "System" / "AppConfigInit.ini.dist");
  SeedOutcome outcome = Start();
  EXPECT_FALSE(outcome.ok);
  ASSERT_EQ(Lines(outcome, LOG_ERROR).size(), 1u);
  EXPECT_NE(Lines(outcome, LOG_ERROR)[0].find("AppConfigInit.ini.dist"), std::string::npos);
  EXPECT_EQ(ReadBytes(user_ / "System" / "AppConfigInit.ini"), "the user's settings");

  fs::remove(user_ / "System" / "AppConfigInit.ini.dist");
  outcome = Start();
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(ReadBytes(user_ / "System" / "AppConfigInit.ini.dist"), "shipped");
}

// On the simulated bridge the program never runs on the tree that holds the
// line's settings, counters and reports: installed, or from a build folder
// with nothing shipped beside it, it takes a tree of its own, seeded the same
// way.
TEST_F(RuntimeTree, SimulatedBridgeRunsOnATreeOfItsOwn) {
  Site("System/ShortFw.bin", "open/short program");
  ASSERT_TRUE(Start().ok);
  WriteBytes(user_ / "test" / "test_result" / "TestReport.ini", "the line's counters");
  WriteBytes(user_ / "System" / "AppConfigInit.ini", "the line's settings");
  const auto lineTree = Files(user_);

  ASSERT_TRUE(Start(true).ok);
  EXPECT_EQ(platform::AppPaths::BaseDir(), simTree_);
  EXPECT_EQ(ReadBytes(simTree_ / "System" / "AppConfigInit.ini"), "shipped");
  EXPECT_EQ(ReadBytes(simTree_ / "System" / "ShortFw.bin"), "open/short program");
  EXPECT_EQ(ReadBytes(simTree_ / "doc" / "README.md"), "doc");
  EXPECT_EQ(Record(simTree_).size(), 4u);

  ASSERT_TRUE(PrepareRuntimeRoot(Inputs(buildFolder_, true)).ok);
  EXPECT_EQ(platform::AppPaths::BaseDir(), simTree_);
  EXPECT_EQ(Files(user_), lineTree) << "the line's tree is not touched";
}

// A program run from its build folder on the real bridge has no shipped
// files: it runs on the user's tree, completed from the site folder only.
TEST_F(RuntimeTree, BuildFolderProgramTakesTheUsersTreeAndTheSiteFiles) {
  Site("System/ShortFw.bin", "open/short program");
  RuntimeRoot chosen;
  ASSERT_TRUE(PrepareRuntimeRoot(Inputs(buildFolder_), &chosen).ok);
  EXPECT_EQ(chosen.root, user_);
  EXPECT_EQ(Files(user_), (std::map<std::string, std::string>{
                              {".kestrana-seed", ReadBytes(user_ / ".kestrana-seed")},
                              {"System/ShortFw.bin", "open/short program"}}));
  EXPECT_FALSE(fs::exists(simTree_));
}

TEST_F(RuntimeTree, StagedAndOverrideRootsAreUsedAsTheyAre) {
  for (const bool simulated : {false, true}) {
    SeedOutcome outcome = PrepareRuntimeRoot(Inputs(disk_ / "stage" / "bin", simulated));
    EXPECT_TRUE(outcome.ok && outcome.lines.empty());
    EXPECT_EQ(platform::AppPaths::BaseDir(), disk_ / "stage");

    outcome = PrepareRuntimeRoot(Inputs(installed_, simulated, (disk_ / "mine").string()));
    EXPECT_TRUE(outcome.ok && outcome.lines.empty());
    EXPECT_EQ(platform::AppPaths::BaseDir(), disk_ / "mine");
  }
  EXPECT_FALSE(fs::exists(disk_ / "mine")) << "the override is not seeded";
  EXPECT_FALSE(fs::exists(disk_ / "home")) << "no per-user copy for a staged tree or an override";
  EXPECT_FALSE(fs::exists(disk_ / "stage" / ".kestrana-seed"));
}

TEST_F(RuntimeTree, PerUserRootThatCannotBeMadeIsReported) {
  WriteBytes(disk_ / "blocked", "a file where the data home should be");
  RuntimeRootInputs inputs = Inputs(installed_);
  inputs.userDataHome = disk_ / "blocked";
  const SeedOutcome outcome = PrepareRuntimeRoot(inputs);
  EXPECT_FALSE(outcome.ok);
  ASSERT_EQ(Lines(outcome, LOG_ERROR).size(), 1u);
  EXPECT_NE(Lines(outcome, LOG_ERROR)[0].find("blocked"), std::string::npos);
}

// Neither XDG_DATA_HOME nor HOME: the temporary folder, and /tmp when TMPDIR
// names no folder (the start must not throw).
TEST_F(RuntimeTree, PerUserRootWithoutADataHomeFallsBackToTmp) {
  const char* saved = std::getenv("TMPDIR");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", (disk_ / "no-such-folder").c_str(), 1);
  RuntimeRoot r;
  RuntimeRootInputs inputs = Inputs(installed_);
  inputs.userDataHome.clear();
  EXPECT_NO_THROW(r = ChooseRuntimeRoot(inputs));
  if (saved != nullptr) {
    ::setenv("TMPDIR", before.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(r.kind, RuntimeRoot::Kind::PerUser);
  EXPECT_EQ(r.root, fs::path("/tmp/kestrana"));
}

TEST_F(RuntimeTree, NothingToSeedLeavesAnEmptyRoot) {
  const SeedOutcome outcome = SeedRuntimeRoot({disk_ / "nowhere", disk_ / "nothing"}, disk_ / "fresh");
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(fs::is_directory(disk_ / "fresh"));
  EXPECT_TRUE(Files(disk_ / "fresh").empty());
}

// A new default's copy never becomes one of the files the program finds by
// pattern: chip files, item files, report numbers.
TEST_F(RuntimeTree, DistCopiesAreNoFilesOfTheProgramsPatterns) {
  platform::AppPaths::SetBaseDir(user_);
  WriteBytes(user_ / "System" / "ChipIni" / "RO9110V_1.ini.dist", "chip");
  WriteBytes(user_ / "System" / "CfgItem" / "RO9110V_demo.sc.dist", "items");
  WriteBytes(user_ / "test" / "test_result" / "Result_OK_7.csv.dist", "report");

  SetChipName("RO9110V");
  FindChipIni();
  EXPECT_EQ(GetChipIniPath(), user_ / "System" / "ChipIni" / "RO9110V.ini");
  EXPECT_EQ(FindScFileFor("RO9110V"), std::nullopt);
  EXPECT_EQ(NextResultIndex(user_ / "test" / "test_result", nullptr), 0);
  SetChipName("");
}

}  // namespace
