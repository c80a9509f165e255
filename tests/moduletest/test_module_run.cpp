// Whole module test runs on the simulated module, in virtual time: what the
// operator sees in the log, the verdict and the item states, and the
// module's configuration in the chip's flash afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ModuleRig.h"

namespace {

using sim::ChipFamily;
using testing::Contains;
using testing::Not;

// Fixture for the tests that take no parameter; plugging, running, the log sink, flash snapshots
// and the chip handle all come from ModuleRig.
class ModuleRunTest : public ModuleRig {};

// The same good-module expectations run once per chip family, so a family-specific path cannot
// pass on one family alone.
class GoodModuleTest : public ModuleRig, public testing::WithParamInterface<ChipFamily> {};

TEST_P(GoodModuleTest, IsOkAndKeepsItsConfiguration) {
  PlugNamed("good", GetParam());
  const RunResult result = Run(AllItems());
  // Printing every logged text on failure shows which item missed its pass line.
  EXPECT_TRUE(result.passed) << testing::PrintToString(sink_.Texts());
  EXPECT_TRUE(result.captured);
  // A 10 x 14 result is the good profile's panel; a different size would mean the run read or kept
  // the wrong format.
  EXPECT_EQ(10, result.measurements.rows);
  EXPECT_EQ(14, result.measurements.cols);
  EXPECT_TRUE(sink_.Has("最大值，最小值测试通过", LOG_OK));
  EXPECT_TRUE(sink_.Has("相邻偏差测试通过", LOG_OK));
  EXPECT_TRUE(sink_.Has("INT 测试通过", LOG_OK));
  EXPECT_TRUE(sink_.Has("SENSOR_ID 测试通过", LOG_OK));
  EXPECT_TRUE(sink_.Has("OK", LOG_PASS));
  // flashBefore_ is the rig's snapshot taken before the run, so equality means the run left the
  // module's configuration in flash as it found it.
  EXPECT_EQ(flashBefore_, Flash());
  // The max/min bar must be advanced exactly 16 times during the run.
  EXPECT_EQ(16, sink_.Steps(kBarMaxMin));
  // Whatever the run started streaming must be stopped by the time Run returns.
  EXPECT_FALSE(Chip().IsStreaming());
}

// Without a name generator gtest suffixes the two instances with their index, 0 for RU9 and 1 for
// DE7.
INSTANTIATE_TEST_SUITE_P(BothFamilies, GoodModuleTest,
                         testing::Values(ChipFamily::RU9, ChipFamily::DE7));

}  // namespace

namespace {

// One faulty-module case: the simulator profile to plug, the family to plug it as, and the log
// lines with their levels that the run must produce.
struct FaultCase {
  const char* profile;
  ChipFamily family;
  // The list is a minimum: other lines may appear besides these.
  std::vector<LogLine> lines;  // each must appear
};

class FaultyModuleTest : public ModuleRig, public testing::WithParamInterface<FaultCase> {};

// Every faulty profile must end NG, log its own lines, never show the text OK at any level, and
// leave flash unchanged.
TEST_P(FaultyModuleTest, IsNgWithItsLines) {
  const FaultCase& c = GetParam();
  PlugNamed(c.profile, c.family);
  const RunResult result = Run(AllItems());
  EXPECT_FALSE(result.passed);
  for (const LogLine& line : c.lines) {
    EXPECT_TRUE(sink_.Has(line.text, line.level))
        << line.text << " in " << testing::PrintToString(sink_.Texts());
  }
  EXPECT_TRUE(sink_.Has("NG", LOG_FAIL));
  // HasText ignores the level, so an OK logged at any level fails the case.
  EXPECT_FALSE(sink_.HasText("OK"));
  EXPECT_EQ(flashBefore_, Flash());
}

// Shared expectations for the two data items failing, reused by most profiles below.
const LogLine kMaxMinFail{"最大值，最小值测试失败", LOG_ERROR};
const LogLine kAdjacentFail{"相邻偏差测试失败", LOG_ERROR};

INSTANTIATE_TEST_SUITE_P(
    Profiles, FaultyModuleTest,
    testing::Values(
        FaultCase{"dead-node", ChipFamily::RU9, {kMaxMinFail, kAdjacentFail}},
        FaultCase{"dead-node", ChipFamily::DE7, {kMaxMinFail, kAdjacentFail}},
        FaultCase{"stuck-node", ChipFamily::RU9, {kMaxMinFail}},
        FaultCase{
            "weak-node", ChipFamily::RU9, {{"最大值，最小值测试通过", LOG_OK}, kAdjacentFail}},
        FaultCase{"intermittent-node", ChipFamily::RU9, {kMaxMinFail, kAdjacentFail}},
        FaultCase{"open-channel", ChipFamily::RU9, {kMaxMinFail, kAdjacentFail}},
        FaultCase{"shorted-rows", ChipFamily::RU9, {kMaxMinFail}},
        FaultCase{"starvation", ChipFamily::RU9, {{"获取原始值超时", LOG_ERROR}}},
        FaultCase{"int-open", ChipFamily::RU9, {{"INT 测试失败", LOG_ERROR}}},
        FaultCase{"int-open", ChipFamily::DE7, {{"INT 测试失败", LOG_ERROR}}},
        FaultCase{"wrong-sensor-id", ChipFamily::RU9, {{"SENSOR_ID 测试失败", LOG_ERROR}}},
        FaultCase{"wrong-sensor-id", ChipFamily::DE7, {{"SENSOR_ID 测试失败", LOG_ERROR}}},
        FaultCase{"tx-short", ChipFamily::RU9, {{"Tx3与Tx4短路，阻值为：100K欧", LOG_ERROR}}},
        FaultCase{"avdd-short", ChipFamily::RU9, {{"TX5与AVDD短路，阻值为：100K欧", LOG_ERROR}}},
        FaultCase{"avdd-short",
                  ChipFamily::DE7,
                  {{" Rx#3与GND之间的阻值为:10千欧", LOG_ERROR},
                   {"[Short Test]短路测试失败", LOG_ERROR}}},
        FaultCase{"tx-short", ChipFamily::DE7, {{" Tx#3与Tx#4之间的阻值为:100千欧", LOG_ERROR}}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      // Test names are the profile plus family, so "dead-node" on DE7 becomes "dead_node_DE7";
      // gtest accepts only letters, digits and underscores, and each profile/family pair appears
      // once here, which keeps the names unique.
      std::string name = std::string(info.param.profile) +
                         (info.param.family == ChipFamily::DE7 ? "_DE7" : "_RU9");
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

TEST_F(ModuleRunTest, StarvationFailsOnlyTheSelectedDataItemsAndStopsTheStream) {
  PlugNamed("starvation");
  RunSettings settings = AllItems();
  // With adjacent deselected, the adjacent item must stay TEST_OFF rather than FAIL: a timeout
  // fails only the data items that were chosen.
  settings.adjacentTest = false;
  const RunResult result = Run(settings);
  EXPECT_EQ(TEST_FAIL, result.items[kItemMaxMin]);
  EXPECT_EQ(TEST_OFF, result.items[kItemAdjacent]);
  EXPECT_EQ(TEST_OFF, result.items[kItemJitter]);
  EXPECT_EQ(TEST_OFF, result.items[kItemOffset]);
  // captured stays false because no full set of frames arrived.
  EXPECT_FALSE(result.captured);
  const auto texts = sink_.Texts();
  // The timeout line appears exactly once, so the capture gives up as a whole instead of reporting
  // each missing frame.
  EXPECT_EQ(1, std::count(texts.begin(), texts.end(), std::string("获取原始值超时")));
  EXPECT_FALSE(Chip().IsStreaming());
  // The limit is the capture's 10 s, not a wait per frame.
  EXPECT_LT(NowMs(), 60000);
}

TEST_F(ModuleRunTest, UndecidedShareCountsAsPassed) {
  sim::ModuleProfile profile;
  // The fault makes a node read out of range in some frames; with intermittentFrames = 2 that is 2
  // of the 16 readings.
  profile.faults.intermittentNode = 25;
  profile.faults.intermittentFrames = 2;  // 2 of 16 readings out of range: 12 %
  PlugModule(profile);
  const RunResult result = Run(AllItems());
  // An undecided item logs neither its pass nor its fail line, yet the verdict stays OK.
  EXPECT_EQ(TEST_UNDECIDED, result.items[kItemMaxMin]);
  EXPECT_EQ(TEST_UNDECIDED, result.items[kItemAdjacent]);
  EXPECT_TRUE(result.passed);
  EXPECT_TRUE(sink_.Has("OK", LOG_PASS));
  EXPECT_FALSE(sink_.HasText("最大值，最小值测试通过"));
  EXPECT_FALSE(sink_.HasText("最大值，最小值测试失败"));
  // Undecided bars stay at 80 until the verdict colours them.
  EXPECT_THAT(sink_.Bars(), Contains(std::pair<int, int>(kBarMaxMin, 80)));
  // The max/min bar never reaches 99, the value it would show on a decided pass.
  EXPECT_THAT(sink_.Bars(), Not(Contains(std::pair<int, int>(kBarMaxMin, 99))));
}

// The dead-node module fails again on a second run, so the limits loaded for the first run are
// still in force.
TEST_F(ModuleRunTest, SecondRunKeepsTheLimits) {
  PlugNamed("dead-node");
  EXPECT_FALSE(Run(AllItems()).passed);
  const RunResult second = Run(AllItems());
  EXPECT_FALSE(second.passed);
  EXPECT_EQ(TEST_FAIL, second.items[kItemMaxMin]);
  EXPECT_TRUE(sink_.Has("最大值，最小值测试失败", LOG_ERROR));
}

// Limits lost between runs would fail every node of the next good module.
TEST_F(ModuleRunTest, SecondGoodModulePassesWithTheSameLimits) {
  PlugNamed("good");
  EXPECT_TRUE(Run(AllItems()).passed);
  const RunResult second = Run(AllItems());
  EXPECT_TRUE(second.passed) << testing::PrintToString(sink_.Texts());
  EXPECT_EQ(TEST_PASS, second.items[kItemMaxMin]);
  EXPECT_EQ(TEST_PASS, second.items[kItemAdjacent]);
  // The node arrays are shared with the run's code, so they are read under NodeArraysMutex; after
  // two runs the first node's limits must still equal the configured constants.
  std::lock_guard lock(NodeArraysMutex());
  EXPECT_EQ(kLimitMax, GetNodeArrays().NodeMaxLimit[0]);
  EXPECT_EQ(kLimitMin, GetNodeArrays().NodeMinLimit[0]);
  EXPECT_EQ(kLimitAdjacent, GetNodeArrays().NodeAdjDevLimit[0]);
}

TEST_F(ModuleRunTest, NothingSelectedReadsTheBackupAndSaysOk) {
  PlugNamed("good");
  RunSettings settings;
  // Every item is switched off, so the run has nothing to judge and must still say OK.
  settings.maxMinTest = settings.adjacentTest = settings.openShortTest = false;
  settings.intTest = settings.sensorIdTest = false;
  Chip().ClearAccessLog();
  const RunResult result = Run(settings);
  EXPECT_TRUE(result.passed);
  // The whole log must be this single line: no item logged anything.
  EXPECT_EQ((std::vector<LogLine>{{"OK", LOG_PASS}}), sink_.Lines());
  // Only the reset of the bars to blue: no item coloured them.
  const auto colours = sink_.Colours();
  EXPECT_TRUE(std::all_of(colours.begin(), colours.end(),
                          [](const auto& c) { return c.second == kBarBlue; }));
  // No Personality entries may be taken when no item runs.
  EXPECT_EQ(0u, Personality().TakenCount());
}

// A panel whose frames the frame slots cannot hold is never judged on the
// format of the module before it: 32-bit values on a 72 x 44 panel.
TEST_F(ModuleRunTest, PanelTooLargeForTheFrameSlotsFailsTheDataItems) {
  PlugPanelTooLargeForTheFrameSlots();
  const RunResult result = Run(AllItems());
  EXPECT_FALSE(result.passed);
  EXPECT_FALSE(result.captured);
  EXPECT_EQ(TEST_FAIL, result.items[kItemMaxMin]);
  EXPECT_EQ(TEST_FAIL, result.items[kItemAdjacent]);
  const auto lines = sink_.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogLine& l) {
    // The refusal must be an error line naming the frame-slot limit of 7040.
    return l.level == LOG_ERROR && l.text.find("超过 7040") != std::string::npos;
  })) << testing::PrintToString(sink_.Texts());
  // The 16-frame capture line never appears, so no frames were requested on the too-large panel.
  EXPECT_FALSE(sink_.HasText("获取16帧原始值"));
  EXPECT_TRUE(sink_.Has("NG", LOG_FAIL));
  EXPECT_EQ(flashBefore_, Flash());
}

// Fails every read of the RU9 panel's channel counts.
class NoChannelCountsLink : public ILink {
 public:
  // The link wraps the real device and passes every request through except the one it refuses; the
  // device must outlive the link.
  explicit NoChannelCountsLink(CHidDevice& device) : device_(device) {}
  uint32_t ExecuteOnLink(CHidRequest& request) override {
    // The address is header bytes 2 and 3 read big-endian, so 0x80 and 0x62 give 0x8062.
    const auto address = static_cast<uint16_t>(request.header[2] << 8 | request.header[3]);
    // Only a 4-byte read at 0x8062 is refused with 0; every other request reaches the device
    // unchanged.
    if (request.operation == HidOpRead && address == 0x8062 && request.length == 4) return 0;
    return device_.ExecuteOnLink(request);
  }

 private:
  CHidDevice& device_;
};

// A run whose panel read fails keeps the rows and columns in force: the
// panel an earlier read found (another module's) is not taken instead.
TEST_F(ModuleRunTest, AFailedPanelReadKeepsTheFormatInForce) {
  PlugNamed("good");
  // The format store is set to the good module's 10 x 14 so that keeping it can be told apart from
  // taking the stale geometry below.
  DataFormatSet formats = GetDataFormatStore().Snapshot().set;
  formats.Of(DataKind::Raw).rows = 10;
  formats.Of(DataKind::Raw).cols = 14;
  ASSERT_TRUE(GetDataFormatStore().Replace(formats));
  SetPanelGeometry({20, 10, 20, 10, 20});  // read from the module before

  NoChannelCountsLink link(*device_);
  // Every request of the run now goes through the failing link; it is switched back to the device
  // before the checks so later calls do not use it.
  GetRequestQueue().SelectLink(&link);
  const RunResult result = Run(AllItems());
  GetRequestQueue().SelectLink(nullptr);
  const DataFormat raw = GetDataFormatStore().Format(DataKind::Raw);
  // The raw format stays 10 x 14 after the failed read and the run still passes.
  EXPECT_EQ(10, raw.rows);
  EXPECT_EQ(14, raw.cols);
  EXPECT_TRUE(result.passed) << testing::PrintToString(sink_.Texts());
}

TEST_F(ModuleRunTest, SensorIdTextMustBeADecimalByte) {
  PlugNamed("good");
  // Each text fails for a different reason: not a number, empty, above 255, negative, and a
  // trailing space.
  for (const char* text : {"x", "", "256", "-1", "2 "}) {
    RunSettings settings;
    settings.maxMinTest = settings.adjacentTest = settings.openShortTest = false;
    settings.intTest = false;
    // Only the sensor-id item runs, so its FAIL comes from the expected-value check alone.
    settings.sensorIdTest = true;
    settings.sensorIdText = text;
    const RunResult result = Run(settings);
    EXPECT_EQ(TEST_FAIL, result.items[kItemSensorId]) << text;
    EXPECT_TRUE(sink_.Has("SENSOR_ID 期望值无效", LOG_ERROR)) << text;
  }
}

}  // namespace

namespace {

// Counts the run's requests and unplugs the bridge just before request `at`.
class UnplugLink : public ILink {
 public:
  UnplugLink(CHidDevice& device, sim::SimBridge& bridge, int at)
      : device_(device), bridge_(bridge), at_(at) {}
  uint32_t ExecuteOnLink(CHidRequest& request) override {
    // Pre-increment makes the first request number 1, so at = 0 never matches; the unplug happens
    // before forwarding, so request `at` itself meets an unplugged bridge.
    if (++count_ == at_) bridge_.Unplug();
    return device_.ExecuteOnLink(request);
  }
  // count_ is atomic, so the count can be read alongside the increments made by ExecuteOnLink.
  int Count() const { return count_.load(); }

 private:
  CHidDevice& device_;
  sim::SimBridge& bridge_;
  const int at_;
  std::atomic<int> count_{0};
};

class UnplugTest : public ModuleRig, public testing::WithParamInterface<ChipFamily> {
 protected:
  // The widest run: every item, testOnly off and the version check on.
  static RunSettings Everything() {
    RunSettings s = AllItems();
    s.testOnly = false;
    s.versionCheck = true;
    return s;
  }
  // Requests of a whole good run (at = 0: never unplugs).
  int RunWithUnplugAt(int at) {
    UnplugLink link(*device_, Bridge(), at);
    GetRequestQueue().SelectLink(&link);
    const RunResult result = Run(Everything());
    GetRequestQueue().SelectLink(nullptr);
    // Only a run that did unplug must fail; the baseline run with at = 0 is merely counted.
    if (at > 0) {
      EXPECT_FALSE(result.passed) << "unplugged before request " << at;
      EXPECT_TRUE(sink_.Has("NG", LOG_FAIL));
    }
    // The count includes requests sent after the unplug.
    return link.Count();
  }
};

TEST_P(UnplugTest, AtAnyRequestOfARunIsNeverOk) {
  PlugNamed("good", GetParam());
  const int total = RunWithUnplugAt(0);
  // More than 50 requests are needed for the 40-step spread below to be meaningful.
  ASSERT_GT(total, 50);
  // About 40 places spread over the run, the first and the last request too.
  for (int at = 1; at <= total; at += std::max(1, total / 40)) {
    // TearDown and SetUp rebuild the rig, so each unplug starts from a freshly plugged good module
    // and not from one left unplugged.
    TearDown();
    SetUp();
    PlugNamed("good", GetParam());
    RunWithUnplugAt(at);
  }
  TearDown();
  SetUp();
  PlugNamed("good", GetParam());
  // The last request is tried on its own because the stride can step past it.
  RunWithUnplugAt(total);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, UnplugTest,
                         testing::Values(ChipFamily::RU9, ChipFamily::DE7));

}  // namespace
