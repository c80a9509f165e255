/*
 * Tests for test packages: a package is a run of records, each a 4-byte little-endian name length,
 * a UTF-16LE name, an 8-byte little-endian data length and the data, which RawRecord builds by
 * hand. PackFolder writes a folder's top-level files as sorted records, and UnpackTestPackage
 * checks the package, swaps its files into the test file folder and keeps a copy in the package
 * folder, refusing a bad package with nothing changed. RecoverPackageSwap repairs a swap cut
 * short, IsFolderChangedFromPackage compares folder and package, and ExportTestPackage gathers the
 * files the test INI selects. Each test starts from a scratch base holding a test INI and one
 * firmware file.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "moduletest/TestPaths.h"
#include "moduletest/package/PackageCodec.h"
#include "moduletest/package/PackageExport.h"
#include "moduletest/package/TestPackage.h"
#include "moduletest/settings/TestSettings.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "tests/platform/ScratchDir.h"
#include "tests/platform/WriteFault.h"

namespace {

using platform::testing_support::ReadBytes;
using platform::testing_support::ScratchDir;
using platform::testing_support::WriteBytes;
namespace fs = std::filesystem;

// Bytes of one record, name given as UTF-16LE bytes.
std::string RawRecord(const std::string& name16, uint64_t declaredLength, const std::string& data) {
  // Lengths go out low byte first; a 10-byte name gives 0A 00 00 00. declaredLength may differ
  // from data's size, so tests can build records that are cut short or claim impossible lengths.
  std::string out;
  const uint32_t n = static_cast<uint32_t>(name16.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  out += name16;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((declaredLength >> (8 * i)) & 0xFF);
  out += data;
  return out;
}

// Gives valid UTF-16LE only for ASCII input: each byte is followed by a zero byte, so "ab" becomes
// 'a', 0, 'b', 0.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// A well-formed record whose declared length matches its data.
std::string Record(const std::string& name, const std::string& data) {
  return RawRecord(Utf16(name), data.size(), data);
}

// Lists only the folder's direct entries, keyed by file name, so comparisons ignore listing order.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    files[e.path().filename().string()] = ReadBytes(e.path());
  }
  return files;
}

class TestPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Application paths are pointed at the scratch root so that no test touches a real
    // installation.
    platform::AppPaths::SetBaseDir(root_.path());
    paths_ = TestPaths::ForBase(root_.path());
    ASSERT_TRUE(CreateTestFolders(paths_, nullptr));
    // This INI and the firmware file make up the starting setup that unpacking must keep when a
    // package lacks them.
    WriteBytes(paths_.testIni, "[Test Enable]\r\nSensorTest=1\r\n");
    WriteBytes(paths_.testFileDir / "RO911.bin", "old firmware");
  }
  ScratchDir root_;
  TestPaths paths_;
};

TEST_F(TestPackages, RoundTripIsSortedAndRestoresTheFolder) {
  ScratchDir src;
  WriteBytes(src / "b.cfg", "config");
  WriteBytes(src / "A.bin", std::string("\0\1\2", 3));
  WriteBytes(src / "test.ini", "[Test ID]\r\nMin id=5\r\n");
  fs::create_directories(src / "sub");  // subfolders are not packed
  ASSERT_TRUE(PackFolder(root_ / "p.tp", src.path(), nullptr));
  // The packed bytes must list A.bin, b.cfg, test.ini in that order, whatever order the folder was
  // written in.
  EXPECT_EQ(ReadBytes(root_ / "p.tp"), Record("A.bin", std::string("\0\1\2", 3)) +
                                           Record("b.cfg", "config") +
                                           Record("test.ini", "[Test ID]\r\nMin id=5\r\n"));
  // Unpacking adds the package's files to the test file folder, keeps a byte-equal copy in the
  // package folder and leaves no .bak or .staging folder behind.
  ASSERT_TRUE(UnpackTestPackage(root_ / "p.tp", paths_, nullptr));
  auto files = FolderFiles(paths_.testFileDir);
  EXPECT_EQ(files["A.bin"], std::string("\0\1\2", 3));
  EXPECT_EQ(files["b.cfg"], "config");
  EXPECT_EQ(files["test.ini"], "[Test ID]\r\nMin id=5\r\n");
  EXPECT_EQ(files["RO911.bin"], "old firmware");  // files the package lacks stay
  EXPECT_EQ(ReadBytes(paths_.packageDir / "p.tp"), ReadBytes(root_ / "p.tp"));
  EXPECT_FALSE(fs::exists(paths_.testDir / "test_file.bak"));
  EXPECT_FALSE(fs::exists(paths_.testDir / "test_file.staging"));
}

// An empty package is valid: no file in the setup changes, but its copy is still stored.
TEST_F(TestPackages, EmptyPackageWritesNothingAndIsCopied) {
  WriteBytes(root_ / "empty.tp", "");
  const auto before = FolderFiles(paths_.testFileDir);
  ASSERT_TRUE(UnpackTestPackage(root_ / "empty.tp", paths_, nullptr));
  EXPECT_EQ(FolderFiles(paths_.testFileDir), before);
  EXPECT_TRUE(fs::exists(paths_.packageDir / "empty.tp"));
}

// Importing a package that already sits in the package folder must leave its bytes as they were.
TEST_F(TestPackages, APackageInThePackageFolderIsNotCopiedOntoItself) {
  const std::string bytes = Record("x.bin", "x");
  WriteBytes(paths_.packageDir / "line.tp", bytes);
  ASSERT_TRUE(UnpackTestPackage(paths_.packageDir / "line.tp", paths_, nullptr));
  EXPECT_EQ(ReadBytes(paths_.packageDir / "line.tp"), bytes);
}

// config.INI ends in ini regardless of case and is stored as test.ini; Mini_v0102.bin only
// contains "ini" and keeps its name.
TEST_F(TestPackages, OnlyANameEndingInIniBecomesTestIni) {
  WriteBytes(root_ / "p.tp", Record("config.INI", "ini text") + Record("Mini_v0102.bin", "fw"));
  ASSERT_TRUE(UnpackTestPackage(root_ / "p.tp", paths_, nullptr));
  auto files = FolderFiles(paths_.testFileDir);
  EXPECT_EQ(files["test.ini"], "ini text");
  EXPECT_EQ(files["Mini_v0102.bin"], "fw");
  EXPECT_EQ(files.count("config.INI"), 0u);
}

TEST_F(TestPackages, HostilePackagesAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"name length 600", RawRecord(std::string(600, 'a'), 1, "x")},
      {"odd name length", RawRecord(std::string(3, 'a'), 1, "x")},
      {"empty name", RawRecord("", 1, "x")},
      {"parent folder", Record("..\\..\\System\\AppConfigInit.ini", "x")},
      {"dot dot", Record("..", "x")},
      {"slash", Record("a/b", "x")},
      {"drive", Record("C:x", "x")},
      {"absolute", Record("/etc/passwd", "x")},
      {"NUL in name", RawRecord(std::string("a\0\0\0", 4), 1, "x")},
      {"control character", Record("a\tb", "x")},
      {"lone surrogate", RawRecord(std::string("\x00\xD8", 2), 1, "x")},
      {"data beyond the end", Record("good.bin", "ok") + RawRecord(Utf16("cut.bin"), 100, "short")},
      {"huge length", Record("good.bin", "ok") + RawRecord(Utf16("big.bin"), ~0ull, "")},
      {"header cut at 2 bytes", Record("good.bin", "ok") + std::string("\x08\x00", 2)},
      {"name cut", Record("good.bin", "ok") + RawRecord(Utf16("abc"), 0, "").substr(0, 7)},
      {"duplicate names", Record("a.bin", "1") + Record("A.BIN", "2")},
      {"two ini files", Record("test.ini", "1") + Record("other.ini", "2")},
  };
  // One snapshot serves every case, so each refusal must leave the setup exactly as it began.
  const auto before = FolderFiles(paths_.testFileDir);
  for (const Case& c : cases) {
    WriteBytes(root_ / "bad.tp", c.bytes);
    std::string error;
    EXPECT_FALSE(UnpackTestPackage(root_ / "bad.tp", paths_, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(FolderFiles(paths_.testFileDir), before) << c.name;
    EXPECT_FALSE(fs::exists(paths_.packageDir / "bad.tp")) << c.name;
    // No System folder may appear at the scratch root, the place the parent-folder name points to.
    EXPECT_FALSE(fs::exists(root_ / "System")) << c.name;
  }
  // A package file that does not exist is refused as well.
  EXPECT_FALSE(UnpackTestPackage(root_ / "missing.tp", paths_, nullptr));
}

// An import refused on the way (a full disk here) leaves the known-good copy
// of that package name in the package folder as it was; so does a copy that
// cannot be put in place at the end, which undoes the swap.
TEST_F(TestPackages, ARefusedImportKeepsTheKnownGoodCopyAndTheSetup) {
  using platform::testing_support::FailWritesIn;
  using platform::testing_support::ScopedWriteFault;
  const std::string knownGood = Record("a.bin", "good");
  WriteBytes(paths_.packageDir / "line1.tp", knownGood);
  WriteBytes(root_ / "usb" / "line1.tp", Record("a.bin", "other") + Record("b.cfg", "cfg"));
  const auto setup = FolderFiles(paths_.testFileDir);
  const fs::path staging = paths_.testDir / "test_file.staging";
  // The disk-full fault is tried first on the staging folder and then on the package folder, so
  // both the unpack and the final copy are refused.
  for (const fs::path& failing : {staging, paths_.packageDir}) {
    SCOPED_TRACE(failing.filename().string());
    // The write fault lasts only for this iteration.
    ScopedWriteFault fault(FailWritesIn(failing));
    std::string error;
    EXPECT_FALSE(UnpackTestPackage(root_ / "usb" / "line1.tp", paths_, &error));
    // The error text must carry the system's disk-full message.
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(paths_.packageDir / "line1.tp"), knownGood);
    // A single file in the package folder means no temporary copy was left beside the known-good
    // one.
    EXPECT_EQ(FolderFiles(paths_.packageDir).size(), 1u) << "no temporary copy left";
    EXPECT_EQ(FolderFiles(paths_.testFileDir), setup);
    EXPECT_FALSE(fs::exists(paths_.testDir / "test_file.bak"));
    EXPECT_FALSE(fs::exists(staging));
  }
  // An empty package changes no file, but is copied all the same.
  WriteBytes(root_ / "usb" / "line1.tp", "");
  // With the fault gone, even an empty package replaces the stored copy.
  ASSERT_TRUE(UnpackTestPackage(root_ / "usb" / "line1.tp", paths_, nullptr));
  EXPECT_EQ(ReadBytes(paths_.packageDir / "line1.tp"), "");
  EXPECT_EQ(FolderFiles(paths_.testFileDir), setup);
}

// A copy that went in place is placed, even when its folder could not be
// flushed afterwards: the import stands whole (the setup swapped, the new
// package's copy kept), for an empty package too, and the flush is said once
// per copy.
TEST_F(TestPackages, ACopyPlacedButNotFlushedKeepsTheImport) {
  using platform::testing_support::ScopedFlushFault;
  using platform::testing_support::UnflushedLines;
  WriteBytes(paths_.packageDir / "line1.tp", Record("a.bin", "good"));
  const std::string fresh = Record("a.bin", "other") + Record("b.cfg", "cfg");
  WriteBytes(root_ / "usb" / "line1.tp", fresh);
  // The expected setup keeps the starting INI and firmware and gains a.bin and b.cfg from the
  // package.
  auto imported = FolderFiles(paths_.testFileDir);
  imported["a.bin"] = "other";
  imported["b.cfg"] = "cfg";
  // Flushing the package folder fails from here on, yet the import must still succeed.
  ScopedFlushFault flush(paths_.packageDir);
  UnflushedLines reported;
  std::string error;
  EXPECT_TRUE(UnpackTestPackage(root_ / "usb" / "line1.tp", paths_, &error)) << error;
  EXPECT_EQ(ReadBytes(paths_.packageDir / "line1.tp"), fresh);
  EXPECT_EQ(FolderFiles(paths_.testFileDir), imported);
  EXPECT_FALSE(fs::exists(paths_.testDir / "test_file.bak"));
  EXPECT_FALSE(fs::exists(paths_.testDir / "test_file.staging"));
  // One reported line for one unflushed copy; the empty import below makes it two.
  EXPECT_EQ(reported.Lines().size(), 1u);

  WriteBytes(root_ / "usb" / "line1.tp", "");
  EXPECT_TRUE(UnpackTestPackage(root_ / "usb" / "line1.tp", paths_, &error)) << error;
  EXPECT_EQ(ReadBytes(paths_.packageDir / "line1.tp"), "");
  EXPECT_EQ(reported.Lines().size(), 2u);
}

// A file whose name fills a folder entry (255 bytes) is packed, imported and
// exported like any other.
TEST_F(TestPackages, TheLongestFileNameTravels) {
  std::string name;
  // Each character is 3 UTF-8 bytes, so 83 of them give 249 bytes and "ab.bin" brings the name to
  // 255.
  for (int i = 0; i < 83; ++i) name += "固";
  name += "ab.bin";
  ASSERT_EQ(name.size(), 255u);
  ScratchDir src;
  WriteBytes(src / name, "firmware");
  std::string error;
  ASSERT_TRUE(PackFolder(root_ / "long.tp", src.path(), &error)) << error;
  ASSERT_TRUE(UnpackTestPackage(root_ / "long.tp", paths_, &error)) << error;
  EXPECT_EQ(ReadBytes(paths_.testFileDir / name), "firmware");
  // Packing the imported folder and unpacking it under a second base carries the long name through
  // a second round.
  ASSERT_TRUE(PackFolder(root_ / "again.tp", paths_.testFileDir, &error)) << error;
  ScratchDir other;
  TestPaths otherPaths = TestPaths::ForBase(other.path());
  ASSERT_TRUE(CreateTestFolders(otherPaths, nullptr));
  ASSERT_TRUE(UnpackTestPackage(root_ / "again.tp", otherPaths, &error)) << error;
  EXPECT_EQ(ReadBytes(otherPaths.testFileDir / name), "firmware");
}

TEST_F(TestPackages, ChangeCheckIgnoresOrderAndSeesEdits) {
  WriteBytes(paths_.testFileDir / "a.cfg", "cfg");
  // Another order than the sorted one, and the test INI under another name.
  WriteBytes(root_ / "p.tp", Record("a.cfg", "cfg") + Record("RO911.bin", "old firmware") +
                                 Record("line.ini", "[Test Enable]\r\nSensorTest=1\r\n"));
  // The package lists its records unsorted and names its INI line.ini, yet it still matches the
  // folder, so the check compares content and not order or the INI's name.
  EXPECT_FALSE(IsFolderChangedFromPackage(root_ / "p.tp", paths_.testFileDir));
  WriteBytes(paths_.testIni, "[Test Enable]\r\nSensorTest=0\r\n");
  EXPECT_TRUE(IsFolderChangedFromPackage(root_ / "p.tp", paths_.testFileDir));
  // A package that does not exist is reported as no change.
  EXPECT_FALSE(IsFolderChangedFromPackage(root_ / "missing.tp", paths_.testFileDir));
  WriteBytes(paths_.testFileDir / "extra.bin", "new");
  // A file the package lacks also counts as a change.
  EXPECT_TRUE(IsFolderChangedFromPackage(root_ / "p.tp", paths_.testFileDir));
}

// A new default the start placed beside a changed test INI is no part of
// the line's setup: it is neither packed nor a change from the package.
TEST_F(TestPackages, ANewDefaultsCopyBesideAChangedFileIsNoPartOfTheSetup) {
  // The .dist file beside test.ini must be left out of the package and ignored by the change
  // check.
  WriteBytes(paths_.testFileDir / "test.ini.dist", "[Test Enable]\r\nSensorTest=0\r\n");
  ASSERT_TRUE(PackFolder(root_ / "p.tp", paths_.testFileDir, nullptr));
  EXPECT_EQ(ReadBytes(root_ / "p.tp"), Record("RO911.bin", "old firmware") +
                                           Record("test.ini", "[Test Enable]\r\nSensorTest=1\r\n"));
  EXPECT_FALSE(IsFolderChangedFromPackage(root_ / "p.tp", paths_.testFileDir));
}

TEST_F(TestPackages, InterruptedSwapIsRecoveredAtStart) {
  // Cut between the renames: the old folder waits as .bak, test_file is gone.
  fs::rename(paths_.testFileDir, paths_.testDir / "test_file.bak");
  fs::create_directories(paths_.testDir / "test_file.staging");
  WriteBytes(paths_.testDir / "test_file.staging" / "half.bin", "half");
  // Recovery returns a non-empty message when it had to restore the old folder.
  EXPECT_FALSE(RecoverPackageSwap(paths_).empty());
  EXPECT_EQ(ReadBytes(paths_.testFileDir / "RO911.bin"), "old firmware");
  EXPECT_FALSE(fs::exists(paths_.testDir / "test_file.bak"));
  EXPECT_FALSE(fs::exists(paths_.testDir / "test_file.staging"));
  // Cut after the swap: the new folder stays, the old copy goes.
  fs::create_directories(paths_.testDir / "test_file.bak");
  EXPECT_TRUE(RecoverPackageSwap(paths_).empty());
  EXPECT_EQ(ReadBytes(paths_.testFileDir / "RO911.bin"), "old firmware");
  EXPECT_FALSE(fs::exists(paths_.testDir / "test_file.bak"));
  // A write a crash cut short leaves its temporary file, anywhere below the
  // test folder; they go too, and only they.
  const fs::path sampleSub = paths_.testDir / "test_sample" / "line2";
  const std::string leftover = ".kst00001a2b0000000300c0ffee.tmp";
  // The leftover name must be one that IsAtomicTempName recognises, otherwise recovery would
  // rightly keep it.
  ASSERT_TRUE(platform::IsAtomicTempName(leftover));
  for (const fs::path& dir : {paths_.resultDir, paths_.packageDir, sampleSub}) {
    WriteBytes(dir / leftover, "half");
  }
  // A second temporary-name form in the result folder must be removed as well.
  WriteBytes(paths_.resultDir / ".1_OK.csv.tmp-12-3-4096", "half");
  WriteBytes(sampleSub / "sample_3.sd", "frames");
  // This file ends in .tmp but is not an atomic temporary name, so recovery must keep it.
  WriteBytes(sampleSub / ".hidden.tmp", "the operator's");
  RecoverPackageSwap(paths_);
  EXPECT_TRUE(FolderFiles(paths_.resultDir).empty());
  EXPECT_TRUE(FolderFiles(paths_.packageDir).empty());
  EXPECT_EQ(FolderFiles(sampleSub),
            (std::map<std::string, std::string>{{".hidden.tmp", "the operator's"},
                                                {"sample_3.sd", "frames"}}));
}

class PackageExportTest : public TestPackages {
 protected:
  void Select(int kind, const std::string& stored) {
    // Selecting a kind writes both its enable key and its file key into the test INI, looked up in
    // kTestFileKeys.
    ASSERT_TRUE(platform::IniWriteString("Test Enable", kTestFileKeys[kind].enableKey, "1",
                                         paths_.testIni));
    ASSERT_TRUE(
        platform::IniWriteString("Test File", kTestFileKeys[kind].fileKey, stored, paths_.testIni));
  }
};

TEST_F(PackageExportTest, SelectedFilesAreGatheredAndTheirPathsRewritten) {
  // The production config sits outside the test folders, so exporting has to fetch it and rewrite
  // its stored path.
  WriteBytes(root_ / "elsewhere" / "RO911.cfg", "production");
  Select(kProductionConfigFile, (root_ / "elsewhere" / "RO911.cfg").string());
  Select(kTouchFirmwareFile, "..\\test\\test_file\\RO911.bin");
  Select(kTestConfigFile, "");
  // A stale file in the temporary folder must not end up in the package.
  WriteBytes(paths_.tempFileDir / "stale.bin", "left over");
  const ExportResult r = ExportTestPackage(paths_, root_ / "out.tp");
  ASSERT_TRUE(r.ok) << r.messageBox << r.reason;
  EXPECT_EQ(r.logLine, "导出测试配置成功");
  ScratchDir unpacked;
  TestPaths other = TestPaths::ForBase(unpacked.path());
  ASSERT_TRUE(CreateTestFolders(other, nullptr));
  ASSERT_TRUE(UnpackTestPackage(root_ / "out.tp", other, nullptr));
  auto files = FolderFiles(other.testFileDir);
  // Exactly three files: the two selected ones and test.ini.
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files["RO911.cfg"], "production");
  EXPECT_EQ(files["RO911.bin"], "old firmware");
  const fs::path ini = other.testIni;
  // Each selected path is rewritten to point into the unpacked test file folder, and an empty
  // selection stays empty.
  EXPECT_EQ(platform::IniGetString("Test File", "VAzezu_CONFIG", "?", ini),
            "..\\test\\test_file\\RO911.cfg");
  EXPECT_EQ(platform::IniGetString("Test File", "VAzezu_BIN", "?", ini),
            "..\\test\\test_file\\RO911.bin");
  EXPECT_EQ(platform::IniGetString("Test File", "VAzezu_TEST_CONFIG", "?", ini), "");
}

TEST_F(PackageExportTest, RefusalsNameTheFile) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> selected;
    std::string message;
  } cases[] = {
      {"missing file",
       {{kTouchFirmwareFile, "..\\test\\test_file\\gone.bin"}},
       "..\\test\\test_file\\gone.bin文件不存在"},
      {"ini in a name",
       {{kTouchFirmwareFile, "..\\test\\test_file\\Mini.bin"}},
       "..\\test\\test_file\\Mini.bin：文件名不能含有ini，无法导出"},
      {"same name twice",
       {{kProductionConfigFile, "..\\a\\RO911.cfg"}, {kTestConfigFile, "..\\b\\RO911.cfg"}},
       "..\\a\\RO911.cfg与..\\b\\RO911.cfg文件名相同，无法一起导出"},
  };
  // Mini.bin exists, so its refusal comes from "ini" in its name and not from a missing file.
  WriteBytes(paths_.testFileDir / "Mini.bin", "fw");
  WriteBytes(root_ / "a" / "RO911.cfg", "a");
  WriteBytes(root_ / "b" / "RO911.cfg", "b");
  for (const Case& c : cases) {
    // The INI is emptied between cases so that selections from the previous case do not carry
    // over.
    WriteBytes(paths_.testIni, "");
    for (const auto& [kind, path] : c.selected) Select(kind, path);
    const ExportResult r = ExportTestPackage(paths_, root_ / "out.tp");
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.messageBox, c.message) << c.name;
    // A refused export must not leave an out.tp file behind.
    EXPECT_FALSE(fs::exists(root_ / "out.tp")) << c.name;
  }
}

TEST(PackageCodec, EncodeRefusesNamesADecoderWouldRefuse) {
  std::string out;
  // A backslash and a 300-character name are refused already when encoding.
  EXPECT_FALSE(EncodePackage({{"a\\b", "x"}}, &out, nullptr));
  EXPECT_FALSE(EncodePackage({{std::string(300, 'n'), "x"}}, &out, nullptr));
  // A non-ASCII name must survive encoding and decoding unchanged.
  ASSERT_TRUE(EncodePackage({{"固件.bin", "x"}}, &out, nullptr));
  std::vector<PackageRecord> back;
  ASSERT_TRUE(DecodePackage(out, &back, nullptr));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, "固件.bin");
}

}  // namespace
