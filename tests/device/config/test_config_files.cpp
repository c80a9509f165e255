// The configuration's files as CConfig reads and writes them: ".cfg" export,
// write and load, the backup of the chip's block and its restore, and the
// item descriptions taking their place in the configuration.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/device/ConfigTestUtil.h"
#include "device/config/CfgPathChooser.h"
#include "device/config/CfgText.h"
#include "device/config/ScFile.h"
#include "platform/files/IniFile.h"

namespace {

using platform::testing_support::ReadBytes;
using platform::testing_support::WriteBytes;
using sim::ChipFamily;
using testing::ElementsAre;

// Records the proposed name and filter it is given and returns a fixed answer; nullopt stands for
// the operator cancelling.
class ScriptedChooser : public ICfgPathChooser {
 public:
  explicit ScriptedChooser(std::optional<std::filesystem::path> answer)
      : answer_(std::move(answer)) {}
  std::optional<std::filesystem::path> ChooseSavePath(const std::string& proposedName,
                                                      const std::string& filter) override {
    proposed = proposedName;
    this->filter = filter;
    return answer_;
  }
  std::string proposed;
  std::string filter;

 private:
  std::optional<std::filesystem::path> answer_;
};

// A ".sc" description with one byte item at block byte 5 (address 0x804C).
std::string OneItemSc() {
  // The one item sits at block byte 5 (0x804C - 0x8047) and covers bits 0..7, so a .cfg whose
  // sixth value is 0x2a shows the item as 42.
  return EncodeScBytes(
      "addr,0x8047\nNO.1\naddr,0x804C\nname,Gain\ndataBitL,0\ndataBitH,7\nparaBitL,0\n"
      "paraBitH,7\npage,1\ngrp,g\nctrlType,0\ncomb\n");
}

class ConfigFilesTest : public ConfigTest {};

TEST_F(ConfigFilesTest, WrittenAndExportedFilesLoadBackTheSameBlock) {
  ConnectChip(ChipFamily::RU9, PatternBlock(186));
  CConfig cfg;
  cfg.ReadConfig();
  const std::filesystem::path written = Root() / "written.cfg";
  const std::filesystem::path exported = Root() / "exported.cfg";
  cfg.WriteCfgFile(written);
  ScriptedChooser chooser(exported);
  ASSERT_TRUE(cfg.ExportCfgFile(chooser));

  // The written file is 186 five-character tokens plus a zero byte, 931 bytes in all; the exported
  // file is the same 930 characters without the zero.
  EXPECT_EQ(931u, ReadBytes(written).size());
  EXPECT_EQ(ReadBytes(written).substr(0, 930), ReadBytes(exported));
  EXPECT_EQ('\0', ReadBytes(written).back());
  EXPECT_EQ("config Files(*.cfg)|*.cfg|All Files(*.*)|*.*||", chooser.filter);

  for (const auto& file : {written, exported}) {
    CConfig loaded;
    loaded.LoadCfgFile(file);
    EXPECT_TRUE(std::equal(cfg.Block().begin(), cfg.Block().begin() + 186, loaded.Block().begin()))
        << file;
    // Each load records the path it read and that file's time.
    EXPECT_EQ(file, loaded.LoadedFile());
    EXPECT_TRUE(loaded.LoadedFileTime().has_value());
  }
}

TEST_F(ConfigFilesTest, ExportProposesChipAndTimeAndKeepsCancelAndFailuresApart) {
  std::tm t{};
  t.tm_year = 121;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  // A value of -1 lets mktime decide whether daylight time applies, so the local fields come back
  // unchanged in the name.
  t.tm_isdst = -1;
  // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 give the name's year and month
  // digits; the name joins the chip name and the local time as year, month, day, hour, minute and
  // second.
  EXPECT_EQ("RO911_20210303140509.cfg", ProposedCfgFileName("RO911", std::mktime(&t)));

  ConnectChip(ChipFamily::RU9);
  CConfig cfg;
  cfg.ReadConfig();
  ScriptedChooser cancel(std::nullopt);
  // Cancelling returns false without an error, after a name beginning with the chip name was
  // proposed, and System/CfgItem stays empty.
  EXPECT_FALSE(cfg.ExportCfgFile(cancel));
  EXPECT_EQ(0u, cancel.proposed.find("RO911_"));
  EXPECT_TRUE(std::filesystem::is_empty(Root() / "System/CfgItem"));

  ScriptedChooser noFolder(Root() / "missing/dir/x.cfg");
  try {
    cfg.ExportCfgFile(noFolder);
    ADD_FAILURE() << "no error";
  } catch (const ConfigError& e) {
    // A path in a missing folder makes export throw the create-failed text, and WriteCfgFile
    // throws for the same path.
    EXPECT_EQ(std::string(kCfgCreateFailedText), e.what());
  }
  EXPECT_THROW(cfg.WriteCfgFile(Root() / "missing/dir/x.cfg"), ConfigError);

  ScriptedChooser noExtension(Root() / "plain");
  // A chosen path without an extension is saved with .cfg appended.
  EXPECT_TRUE(cfg.ExportCfgFile(noExtension));
  EXPECT_TRUE(std::filesystem::exists(Root() / "plain.cfg"));
}

TEST_F(ConfigFilesTest, LoadTakesThePathOrItsFirstMatchAndKeepsBytesItDoesNotCover) {
  WriteBytes(Root() / "RO911_b.cfg", "0x0b,");
  WriteBytes(Root() / "RO911_a.cfg", "0x0a,0x12,\r\n0x34,");
  CConfig cfg;
  cfg.Block()[3] = 0x77;
  // The wildcard loads RO911_a.cfg, not the file written first. The line break inside it joins the
  // next token, so three values are read.
  cfg.LoadCfgFile(Root() / "RO911_*.cfg");
  EXPECT_EQ(Root() / "RO911_a.cfg", cfg.LoadedFile());
  // The three values fill bytes 0..2, and byte 3, which the file does not reach, keeps 0x77.
  EXPECT_THAT(std::vector<uint8_t>(cfg.Block().begin(), cfg.Block().begin() + 4),
              ElementsAre(0x0a, 0x12, 0x34, 0x77));

  cfg.LoadCfgFile(Root() / "RO911_b.cfg");
  EXPECT_EQ(0x0b, cfg.Block()[0]);
}

TEST_F(ConfigFilesTest, LoadFailuresLeaveTheBlock) {
  // An absent file, a wildcard with no match, and a file one byte over kCfgFileMaxBytes all throw
  // the open-failed text. Each leaves byte 0 as it was and records no loaded file.
  WriteBytes(Root() / "huge.cfg", std::string(kCfgFileMaxBytes + 1, ','));
  for (const char* name : {"absent.cfg", "nothing_*.cfg", "huge.cfg"}) {
    CConfig cfg;
    cfg.Block()[0] = 0x42;
    try {
      cfg.LoadCfgFile(Root() / name);
      ADD_FAILURE() << name;
    } catch (const ConfigError& e) {
      EXPECT_EQ(std::string(kCfgOpenFailedText), e.what()) << name;
    }
    EXPECT_EQ(0x42, cfg.Block()[0]) << name;
    EXPECT_TRUE(cfg.LoadedFile().empty());
  }
}

TEST_F(ConfigFilesTest, LoadRefreshesTheItems) {
  WriteBytes(Root() / "System/CfgItem/RO911_x.sc", OneItemSc());
  // Bare decimal tokens are read too: byte 5 gets 0x2a, which the refreshed item shows as 42.
  WriteBytes(Root() / "c.cfg", "0,1,2,3,4,0x2a,");
  CConfig cfg;
  cfg.LoadScFile(Root() / "System/CfgItem/RO911_x.sc");
  cfg.LoadCfgFile(Root() / "c.cfg");
  ASSERT_FALSE(cfg.Items().empty());
  EXPECT_EQ("Gain", cfg.Items()[0].name);
  EXPECT_EQ("42", cfg.Items()[0].value);
}

TEST_F(ConfigFilesTest, ItemDescriptionsReplaceTheItemsAndSetTheBase) {
  WriteBytes(Root() / "a.sc", OneItemSc());
  WriteBytes(Root() / "b.ui", "BaseAddress,8050\r\n8052,Mode,0,8,EDIT\r\n");
  WriteBytes(Root() / "bad.ui", "no header\r\n");
  CConfig cfg;
  cfg.LoadScFile(Root() / "a.sc");
  EXPECT_EQ(0x8047, cfg.CfgAddr());
  // The .sc file's one item plus the appended checksum item makes two.
  EXPECT_EQ(2u, cfg.Items().size());  // with the appended checksum item
  // Loading an .sc file records its path in the chip ini under ConfigInfo.
  EXPECT_EQ((Root() / "a.sc").string(),
            platform::IniGetString("ConfigInfo", "UI File Name", "", GetChipIniPath()));

  // The .ui header "BaseAddress,8050" is read as hexadecimal and sets the base, and its items
  // replace the .sc ones.
  cfg.LoadUiFile(Root() / "b.ui");
  EXPECT_EQ(0x8050, cfg.CfgAddr());
  ASSERT_EQ(1u, cfg.Items().size());
  EXPECT_EQ("Mode", cfg.Items()[0].name);

  for (const char* missing : {"none.sc", "none.ui"}) {
    try {
      std::string(missing).ends_with(".sc") ? cfg.LoadScFile(Root() / missing)
                                            : cfg.LoadUiFile(Root() / missing);
      ADD_FAILURE() << missing;
    } catch (const ConfigError& e) {
      EXPECT_EQ(std::string(kItemFileOpenFailedText), e.what());
    }
    // A missing .sc or .ui file throws and keeps the items already loaded.
    EXPECT_EQ(1u, cfg.Items().size()) << missing;
  }

  try {
    cfg.LoadUiFile(Root() / "bad.ui");
    ADD_FAILURE() << "bad.ui accepted";
  } catch (const ConfigError& e) {
    EXPECT_EQ((Root() / "bad.ui").string() + "文件不是指定的ui文件", e.what());
  }
  // Unlike a missing file, a .ui file without its header clears the items; the refusal text starts
  // with the file's path.
  EXPECT_TRUE(cfg.Items().empty());
}

// A file that is burnt as it is must give the whole block: bytes it lacks
// would go out as whatever the block held.
TEST_F(ConfigFilesTest, AWholeBlockLoadTakesOnlyAFileOfTheBlocksLength) {
  std::vector<uint8_t> block = PatternBlock(186);
  // A last value ended by a line break instead of a comma reads as 0x00.
  block.back() = 0x00;
  const std::string text = FormatCfgText(block, CfgTextEnding::kComma);
  const std::string first100 =
      FormatCfgText(std::span<const uint8_t>(block.data(), 100), CfgTextEnding::kComma);
  // The block as an edited file may hold it: "format" per value, "between"
  // after every value but the last, "end" after the last.
  auto edited = [&](const char* format, const char* between, const char* end) {
    std::string out;
    for (size_t i = 0; i < block.size(); ++i) {
      char value[8];
      // format receives the byte as its only argument, and the eight-character buffer holds
      // "0X%02X" output with its terminator.
      std::snprintf(value, sizeof value, format, block[i]);
      out += value;
      out += i + 1 < block.size() ? between : end;
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string text;
    // refusedCount is the value count the refusal names: 100 for the short files, 187 for one
    // extra value, and 189 when two blank tokens are followed by a digit, since that digit makes
    // the blanks count as values.
    size_t refusedCount;  // 0: taken
  } cases[] = {
      {"exported", text, 0},
      {"written, with its zero byte", FormatCfgText(block, CfgTextEnding::kCommaAndZero), 0},
      {"line break after the last comma", text + "\r\n", 0},
      {"blank tokens after the block", text + " ,\r\n, ", 0},
      {"a value per line, upper case, no comma after the last", edited("0X%02X", ",\r\n", "\r\n"),
       0},
      {"bare digits after a comma and a blank", edited("%02x", ", ", ","), 0},
      {"100 values", first100, 100},
      {"100 values and a line break", first100 + "\r\n", 100},
      {"one value more", text + "0x00,", 187},
      {"a value after blank tokens", text + " , ,7", 189},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = Root() / "line.cfg";
    WriteBytes(file, c.text);
    CConfig cfg;
    try {
      // With kWholeBlock, a file whose value count differs from the block length is refused
      // instead of partly loaded.
      cfg.LoadCfgFile(file, CConfig::CfgFileFit::kWholeBlock);
      EXPECT_EQ(0u, c.refusedCount);
      EXPECT_TRUE(std::equal(block.begin(), block.end(), cfg.Block().begin()));
      EXPECT_TRUE(cfg.IsFilled());
    } catch (const ConfigError& e) {
      // A refusal names the file, its value count and the length 186. It leaves the block zero and
      // unfilled and records no loaded file.
      EXPECT_EQ(CfgFileLengthText(file, c.refusedCount, 186), e.what());
      EXPECT_NE(std::string(e.what()).find("line.cfg"), std::string::npos);
      EXPECT_EQ(0, cfg.Block()[0]);
      EXPECT_FALSE(cfg.IsFilled());
      EXPECT_TRUE(cfg.LoadedFile().empty());
    }
  }
}

TEST_F(ConfigFilesTest, BackupHoldsTheChipsBlockAndRestoreSendsItBack) {
  const std::vector<uint8_t> stored = WithValidSums(ChipFamily::RU9, PatternBlock(186));
  WriteBytes(Root() / "System/CfgItem/RO911_x.sc", OneItemSc());
  ConnectChip(ChipFamily::RU9, stored);

  CConfig backup;
  // Backup needs the chip's .sc file under System/CfgItem, writes the chip's block to
  // System/Temp/RO911_Back.cfg, and tells the operator nothing when it succeeds.
  ASSERT_TRUE(backup.InitAndBackup());
  EXPECT_TRUE(notifier_.Texts().empty());
  const std::filesystem::path file = Root() / "System/Temp/RO911_Back.cfg";
  CConfig fromFile;
  fromFile.LoadCfgFile(file);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end() - 1, fromFile.Block().begin()));

  // The chip's block is changed behind the backup's back, then restored.
  std::vector<uint8_t> other = WithValidSums(ChipFamily::RU9, PatternBlock(186, 3));
  // The chip gets other power-on bytes at the base, so the stored configuration after the restore
  // shows that the backup's block went back.
  Chip().SetPowerOnBytes(0x8047, other);
  CConfig restore;
  ASSERT_TRUE(restore.RestoreBackup());
  std::vector<uint8_t> expected = stored;
  EXPECT_EQ(expected, Personality().StoredConfig());

  Personality().SetFault(sim::ConfigFault::NeverTakes);
  // When the chip never takes the block, restore returns false and tells the operator the restore
  // failed.
  EXPECT_FALSE(restore.RestoreBackup());
  EXPECT_THAT(notifier_.Texts(), ElementsAre(std::string(kCfgRestoreFailedText)));
}

TEST_F(ConfigFilesTest, BackupWithoutAnScFileTellsTheOperatorAndWritesNothing) {
  ConnectChip(ChipFamily::RU9);
  CConfig cfg;
  // Without an .sc file, backup tells the operator two texts in this order, writes no backup and
  // sends nothing.
  EXPECT_FALSE(cfg.InitAndBackup());
  EXPECT_THAT(notifier_.Texts(),
              ElementsAre(std::string(kCfgScMissingText), std::string(kItemFileOpenFailedText)));
  EXPECT_FALSE(std::filesystem::exists(Root() / "System/Temp/RO911_Back.cfg"));
  EXPECT_TRUE(Sent().empty());

  CConfig restore;
  // With no backup file, restore tells the operator of the open failure.
  EXPECT_FALSE(restore.RestoreBackup());
  EXPECT_EQ(std::string(kCfgOpenFailedText), notifier_.Texts().back());
}

TEST_F(ConfigFilesTest, BackupOfAnUnreadableChipTellsTheReadFailure) {
  WriteBytes(Root() / "System/CfgItem/RO911_x.sc", OneItemSc());
  ConnectChip(ChipFamily::RU9);
  Bridge().SetSilent(true);
  CConfig cfg;
  // The read failure's text is the only one told, and System/Temp is not even created.
  EXPECT_FALSE(cfg.InitAndBackup());
  EXPECT_THAT(notifier_.Texts(), ElementsAre(std::string(kCfgReadFailedText)));
  EXPECT_FALSE(std::filesystem::exists(Root() / "System/Temp"));
}

}  // namespace
