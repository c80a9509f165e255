// The configuration block: settings it is laid out by, the checksum of both
// chip families, the length check, and the comparison with the chip.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/device/ConfigTestUtil.h"
#include "device/config/CfgPathChooser.h"
#include "device/config/CfgText.h"

namespace {

using sim::ChipFamily;
using testing::ElementsAre;

// Adds the bytes from `from` through `to`, both inclusive, and keeps the low eight bits; a
// checksum range is closed when this gives 0.
uint8_t SumOf(const CConfig& cfg, int from, int to) {
  uint32_t sum = 0;
  for (int i = from; i <= to; ++i) sum += cfg.Block()[i];
  return static_cast<uint8_t>(sum);
}

// Overwrites only the front of the block; bytes past the vector's length keep what the block held.
void Fill(CConfig& cfg, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), cfg.Block().begin());
}

class ConfigBlockTest : public ConfigTest {};

TEST_F(ConfigBlockTest, MissingKeysGiveTheDefaultLayout) {
  // With an empty chip ini every key falls back: base 0x8047, length 186, channel counts zero, the
  // drive map at block offset 142 and the sense map at 112.
  WriteChipIni("");
  CConfig cfg;
  EXPECT_EQ(0x8047, cfg.CfgAddr());
  EXPECT_EQ(186, cfg.CfgLength());
  EXPECT_EQ(0, cfg.DrvMaxNum());
  EXPECT_EQ(0, cfg.SenMaxNum());
  EXPECT_EQ(0, cfg.DrvHalfNumber());
  EXPECT_EQ(0, cfg.SenHalfNumber());
  EXPECT_EQ(std::optional<size_t>(142), cfg.DriveMapOffset());
  EXPECT_EQ(std::optional<size_t>(112), cfg.SenseMapOffset());
  for (uint8_t b : cfg.Block()) ASSERT_EQ(0, b);
}

// The drive map offset is DrvStartAddr minus the base, and the map's DrvMaxNum bytes must fit in
// the 1024-byte block. 0x843F - 0x8047 = 1016 and 1016 + 8 = 1024 fits, while 0x8440 gives 1017 +
// 8 = 1025. 0x8447 starts at 1024 itself, and 0x8000 lies below the base.
TEST_F(ConfigBlockTest, MapsOutsideTheBlockAreAbsent) {
  struct Case {
    const char* ini;
    std::optional<size_t> drive;
  } cases[] = {
      {"[BasicData]\r\nDrvStartAddr=0x8000\r\n", std::nullopt},  // below CFGAddr
      {"[BasicData]\r\nDrvStartAddr=0x8447\r\n", std::nullopt},  // past the block
      {"[BasicData]\r\nDrvStartAddr=0x8440\r\n[Channel]\r\nDrvMaxNum=8\r\n", std::nullopt},
      {"[BasicData]\r\nDrvStartAddr=0x843F\r\n[Channel]\r\nDrvMaxNum=8\r\n", 1016},
  };
  for (const Case& c : cases) {
    WriteChipIni(c.ini);
    CConfig cfg;
    EXPECT_EQ(c.drive, cfg.DriveMapOffset()) << c.ini;
  }
}

// Without an opened bridge the non-DE7 checksum applies at the default length 186. Byte 184 is set
// so that bytes 0..184 sum to 0 mod 256, and byte 185 becomes 1. The loop then proves no other
// byte moved.
TEST_F(ConfigBlockTest, ChecksumOfTheOtherFamilyClosesTheBlockAndSetsTheFreshFlag) {
  CConfig cfg;  // no bridge was ever opened: the non-DE7 layout
  Fill(cfg, PatternBlock(1024));
  const std::vector<uint8_t> before(cfg.Block().begin(), cfg.Block().end());
  cfg.ComputeChecksum();
  EXPECT_EQ(0, SumOf(cfg, 0, 184));
  EXPECT_EQ(1, cfg.Block()[185]);
  for (int i = 0; i < 1024; ++i) {
    if (i != 184 && i != 185) {
      ASSERT_EQ(before[i], cfg.Block()[i]) << i;
    }
  }
}

// With CfgLength 250 on a DE7 chip three checksum bytes are written: byte 2 closes 0..2, byte 212
// closes 0..212, and byte 249 closes 213..249.
TEST_F(ConfigBlockTest, De7ChecksumClosesItsThreeRanges) {
  WriteChipIni("[Cfg]\r\nCfgLength=250\r\n");
  ConnectChip(ChipFamily::DE7);
  CConfig cfg;
  Fill(cfg, PatternBlock(1024));
  const std::vector<uint8_t> before(cfg.Block().begin(), cfg.Block().end());
  cfg.ComputeChecksum();
  EXPECT_EQ(0, SumOf(cfg, 0, 2));
  EXPECT_EQ(0, SumOf(cfg, 0, 212));
  EXPECT_EQ(0, SumOf(cfg, 213, 249));
  for (int i = 0; i < 1024; ++i) {
    if (i != 2 && i != 212 && i != 249) {
      ASSERT_EQ(before[i], cfg.Block()[i]) << i;
    }
  }

  // The bridge goes away: a block edited offline keeps the DE7 layout.
  g_pBridgeDevice = nullptr;
  // After the bridge and device are gone, a new CConfig still closes 213..249. It also leaves byte
  // 248 as filled, the byte the other family's checksum would write at length 250.
  device_.reset();
  CConfig offline;
  Fill(offline, PatternBlock(1024, 99));
  offline.ComputeChecksum();
  EXPECT_EQ(0, SumOf(offline, 213, 249));
  EXPECT_EQ(PatternBlock(1024, 99)[248], offline.Block()[248]);
}

// A chooser that counts its calls and always cancels, so a test can see whether an operation got
// as far as asking for a path.
class CancelChooser : public ICfgPathChooser {
 public:
  std::optional<std::filesystem::path> ChooseSavePath(const std::string&,
                                                      const std::string&) override {
    ++asked;
    return std::nullopt;
  }
  int asked = 0;
};

// The operation throws exactly this operator text.
void ExpectRefused(const std::function<void()>& op, std::string_view text) {
  // Passes only if op throws ConfigError with exactly this text; returning normally is recorded as
  // a failure, and an exception of another type leaves the test.
  try {
    op();
    ADD_FAILURE() << "not refused";
  } catch (const ConfigError& e) {
    EXPECT_EQ(text, e.what());
  }
}

// Operations refused because the block holds no read configuration all use the read failure's
// text.
void ExpectReadFailure(const std::function<void()>& op) { ExpectRefused(op, kCfgReadFailedText); }

TEST_F(ConfigBlockTest, InvalidLengthIsRefusedBeforeAnyTraffic) {
  // Each row gives the CfgLength as written and the number the refusal text shows; "abc" shows as
  // 0. DE7 also refuses 213 and 186, lengths the RU9 layout would accept.
  struct Case {
    ChipFamily family;
    const char* length;
    int shown;
  } cases[] = {
      {ChipFamily::RU9, "0", 0},     {ChipFamily::RU9, "1", 1},   {ChipFamily::RU9, "1025", 1025},
      {ChipFamily::RU9, "-3", -3},   {ChipFamily::RU9, "abc", 0}, {ChipFamily::DE7, "213", 213},
      {ChipFamily::DE7, "186", 186},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // TearDown then SetUp gives each case a fresh fixture, so one case's ini, chip or traffic
    // cannot leak into the next.
    TearDown();
    SetUp();
    WriteChipIni(std::string("[Cfg]\r\nCfgLength=") + c.length + "\r\n");
    ConnectChip(c.family);
    const std::string text = InvalidCfgLengthText(c.shown);
    const std::filesystem::path file = Root() / "out.cfg";
    platform::testing_support::WriteBytes(Root() / "in.cfg", "0x11,0x22,");

    CConfig cfg;
    auto expectRefused = [&](const std::function<void()>& op) { ExpectRefused(op, text); };
    expectRefused([&] { cfg.ComputeChecksum(); });
    expectRefused([&] { cfg.ReadConfig(); });
    expectRefused([&] { cfg.SendConfig(); });
    expectRefused([&] { cfg.WriteCfgFile(file); });
    CancelChooser chooser;
    expectRefused([&] { cfg.ExportCfgFile(chooser); });
    expectRefused([&] { cfg.LoadCfgFile(Root() / "in.cfg"); });
    // Every operation was refused before acting: no path was asked for, no file was written, the
    // load left byte 0 at zero, and nothing was sent.
    EXPECT_EQ(0, chooser.asked);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(0, cfg.Block()[0]);
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(ConfigBlockTest, ReadConfigFillsTheBlockAndTheChannelLists) {
  const std::vector<uint8_t> stored = WithValidSums(ChipFamily::RU9, PatternBlock(186));
  // The listed order is kept, and the blank after a comma in DrvMap does not matter.
  WriteChipIni(std::string(kRu9ChipIni) + "[Channel]\r\nDrvMap=3, 1,2\r\nSenMap=7\r\n");
  ConnectChip(ChipFamily::RU9, stored);
  CConfig cfg;
  cfg.ReadConfig();
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), cfg.Block().begin()));
  EXPECT_THAT(cfg.DriveChannels(), ElementsAre(3, 1, 2));
  EXPECT_THAT(cfg.SenseChannels(), ElementsAre(7));

  // MapDisable keeps the lists the caller has.
  WriteChipIni(std::string(kRu9ChipIni) + "[Channel]\r\nMapDisable=1\r\nDrvMap=9\r\n");
  // The caller sets this list before the second read; with MapDisable=1 the read leaves it alone
  // and ignores DrvMap=9.
  cfg.DriveChannels() = {5};
  cfg.ReadConfig();
  EXPECT_THAT(cfg.DriveChannels(), ElementsAre(5));
}

// A failed read leaves the block with the address, length and channel lists
// of the last good one: the bridge's fill bytes never reach a file or the
// chip.
TEST_F(ConfigBlockTest, AFailedReadChangesNothingThatIsSavedOrSentLater) {
  const std::vector<uint8_t> stored = WithValidSums(ChipFamily::RU9, PatternBlock(186));
  WriteChipIni(std::string(kRu9ChipIni) + "[Channel]\r\nDrvMap=3,1\r\n");
  ConnectChip(ChipFamily::RU9, stored);
  CConfig cfg;
  cfg.ReadConfig();

  // The settings now name another layout, and the cable is loose.
  WriteChipIni("[Cfg]\r\nCFGAddr=0x8050\r\nCfgLength=200\r\n[Channel]\r\nDrvMap=9\r\n");
  // A silent bridge makes the read fail, so the new base 0x8050 and length 200 must not take hold,
  // as the checks below show.
  Bridge().SetSilent(true);
  ExpectReadFailure([&] { cfg.ReadConfig(); });
  EXPECT_EQ(0x8047, cfg.CfgAddr());
  EXPECT_EQ(186, cfg.CfgLength());
  EXPECT_THAT(cfg.DriveChannels(), ElementsAre(3, 1));
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), cfg.Block().begin()));

  Bridge().SetSilent(false);
  const std::filesystem::path file = Root() / "saved.cfg";
  cfg.WriteCfgFile(file);
  WriteChipIni(kRu9ChipIni);
  CConfig saved;
  saved.LoadCfgFile(file);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end() - 1, saved.Block().begin()));
  // The send after the failed read still burns the block from the good read, so the chip's stored
  // configuration is unchanged.
  cfg.SendConfig();
  EXPECT_EQ(stored, Personality().StoredConfig());
}

// A block no read or file has filled holds no configuration: its send or
// save is refused with the read failure's text, not burnt as zeros.
TEST_F(ConfigBlockTest, ABlockNeverFilledIsNeitherSentNorSaved) {
  const std::vector<uint8_t> stored = WithValidSums(ChipFamily::RU9, PatternBlock(186));
  ConnectChip(ChipFamily::RU9, stored);
  Bridge().SetSilent(true);
  CConfig cfg;
  ExpectReadFailure([&] { cfg.ReadConfig(); });
  // A block whose only read failed counts as unfilled.
  EXPECT_FALSE(cfg.IsFilled());
  Bridge().SetSilent(false);
  // Clearing the trace drops the failed read's traffic, so the later check of what was sent sees
  // only what happens from here on.
  Bridge().Trace().Clear();

  const std::filesystem::path file = Root() / "out.cfg";
  CancelChooser chooser;
  ExpectReadFailure([&] { cfg.SendConfig(); });
  ExpectReadFailure([&] { cfg.SendWithChecksum(); });
  ExpectReadFailure([&] { cfg.WriteCfgFile(file); });
  ExpectReadFailure([&] { cfg.ExportCfgFile(chooser); });
  EXPECT_EQ(0, chooser.asked);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(Sent().empty());

  // A short file leaves bytes nobody read: still nothing to send.
  platform::testing_support::WriteBytes(Root() / "short.cfg", "0x01,0x02,");
  // Two values cover only bytes 0 and 1 of 186, so the block stays unfilled.
  cfg.LoadCfgFile(Root() / "short.cfg");
  EXPECT_FALSE(cfg.IsFilled());
  ExpectReadFailure([&] { cfg.SendConfig(); });
  EXPECT_TRUE(Sent().empty());
  // A whole block from a file is one.
  platform::testing_support::WriteBytes(Root() / "whole.cfg",
                                        FormatCfgText(stored, CfgTextEnding::kComma));
  cfg.LoadCfgFile(Root() / "whole.cfg");
  EXPECT_TRUE(cfg.IsFilled());
  cfg.SendConfig();
  EXPECT_EQ(1u, Personality().TakenCount());
  // And a short file over a filled block keeps it filled.
  cfg.LoadCfgFile(Root() / "short.cfg");
  // The short file changes bytes 0 and 1, but the block was already whole, so it stays filled.
  EXPECT_TRUE(cfg.IsFilled());
}

// A block is filled only for the address and length it was filled for: bytes
// nobody read or loaded for the layout now in force are never sent.
TEST_F(ConfigBlockTest, AFilledBlockCountsOnlyForTheLayoutItWasFilledFor) {
  const std::vector<uint8_t> stored = WithValidSums(ChipFamily::RU9, PatternBlock(186));
  ConnectChip(ChipFamily::RU9, stored);
  const std::filesystem::path whole = Root() / "whole.cfg";
  const std::filesystem::path first100 = Root() / "first100.cfg";
  platform::testing_support::WriteBytes(whole, FormatCfgText(stored, CfgTextEnding::kComma));
  platform::testing_support::WriteBytes(
      first100, FormatCfgText(std::span<const uint8_t>(stored.data(), 100), CfgTextEnding::kComma));
  struct Case {
    const char* name;
    // What happens to the block read under the chip's own layout.
    std::function<void(CConfig&)> after;
  } cases[] = {
      {"a file of the read's length once the length has grown",
       [&](CConfig& cfg) {
         WriteChipIni("[Cfg]\r\nCFGAddr=0x8047\r\nCfgLength=200\r\n");
         cfg.LoadCfgFile(whole);
       }},
      {"a short file for another base",
       [&](CConfig& cfg) {
         // The base moves to 0x8050, and a 100-value file covers only the first 100 bytes under
         // it.
         WriteChipIni("[Cfg]\r\nCFGAddr=0x8050\r\nCfgLength=186\r\n");
         cfg.LoadCfgFile(first100);
       }},
      {"an item description that moves the base, and the read after it fails",
       [&](CConfig& cfg) {
         platform::testing_support::WriteBytes(Root() / "b.ui",
                                               "BaseAddress,8050\r\n8052,Mode,0,8,EDIT\r\n");
         // The item description moves the base to 0x8050, and the failed read that follows leaves
         // nothing filled for that base.
         cfg.LoadUiFile(Root() / "b.ui");
         Bridge().SetSilent(true);
         ExpectReadFailure([&] { cfg.ReadConfig(); });
         Bridge().SetSilent(false);
       }},
  };
  // Each case starts from a good read under kRu9ChipIni and then changes the layout without
  // filling it. Both send and write are then refused, and the chip takes no configuration in any
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteChipIni(kRu9ChipIni);
    CConfig cfg;
    cfg.ReadConfig();
    c.after(cfg);
    Bridge().Trace().Clear();
    EXPECT_FALSE(cfg.IsFilled());
    ExpectReadFailure([&] { cfg.SendConfig(); });
    ExpectReadFailure([&] { cfg.WriteCfgFile(Root() / "out.cfg"); });
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(std::filesystem::exists(Root() / "out.cfg"));
  }
  EXPECT_EQ(0u, Personality().TakenCount());
}

// --- Comparison with the chip ---

TEST_F(ConfigBlockTest, CompareLooksAtBytesOneToLengthMinusTwo) {
  const std::vector<uint8_t> stored = WithValidSums(ChipFamily::RU9, PatternBlock(186));
  struct Case {
    const char* name;
    int changedByte;  // -1: none
    bool equal;
  } cases[] = {
      {"same", -1, true},       {"first byte", 0, true},   {"fresh flag", 185, true},
      {"checksum", 184, false}, {"second byte", 1, false}, {"middle", 90, false},
  };
  ConnectChip(ChipFamily::RU9, stored);
  for (const Case& c : cases) {
    CConfig cfg;
    Fill(cfg, stored);
    // Flips bit 6 of the chosen byte. Bytes 0 and 185 lie outside the compared range 1..184, while
    // the checksum at 184 lies inside it.
    if (c.changedByte >= 0) cfg.Block()[c.changedByte] ^= 0x40;
    EXPECT_EQ(c.equal, cfg.CompareChipConfig(false)) << c.name;
  }
}

TEST_F(ConfigBlockTest, CompareOfATwoByteBlockIsAlwaysEqualAndAFailedReadIsNot) {
  WriteChipIni("[Cfg]\r\nCfgLength=2\r\n");
  ConnectChip(ChipFamily::RU9, {0x12, 0x34});
  CConfig cfg;
  // With length 2 the compared range 1..0 is empty, so any bytes compare equal; a silent bridge
  // still makes the compare false because nothing was read.
  cfg.Block()[0] = 0x99;
  cfg.Block()[1] = 0x99;
  EXPECT_TRUE(cfg.CompareChipConfig(false));

  Bridge().SetSilent(true);
  EXPECT_FALSE(cfg.CompareChipConfig(false));
}

TEST_F(ConfigBlockTest, CompareAfterResetSeesTheChipsStoredConfiguration) {
  const std::vector<uint8_t> stored = WithValidSums(ChipFamily::RU9, PatternBlock(186));
  ConnectChip(ChipFamily::RU9, stored);
  // With NeverTakes, the block is written but never taken into the stored configuration, so
  // SendWithChecksum throws.
  Personality().SetFault(sim::ConfigFault::NeverTakes);

  CConfig cfg;
  cfg.ReadConfig();
  cfg.Block()[40] ^= 0xFF;
  EXPECT_THROW(cfg.SendWithChecksum(), ConfigError);

  std::vector<uint32_t> waits;
  // Recording instead of sleeping shows the waits: a compare without reset makes none, and a
  // compare with reset waits 1000 then 600 ms.
  cfg.SetSleep([&](uint32_t ms) { waits.push_back(ms); });
  // Written but never taken: the registers hold it until the chip resets.
  EXPECT_TRUE(cfg.CompareChipConfig(false));
  EXPECT_TRUE(waits.empty());
  // After the reset the chip holds its stored bytes again, which differ from the edited block at
  // byte 40.
  EXPECT_FALSE(cfg.CompareChipConfig(true));
  EXPECT_THAT(waits, ElementsAre(1000u, 600u));
  EXPECT_EQ(stored, ChipBlock());
}

}  // namespace
