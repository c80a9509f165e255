/*
 * Runs a module test and two partial runs over state kept between calls. PreparationSteps calls
 * PrepareTest, which stops a non-test page's stream, records that page and sets each item from the
 * settings. It then runs the optional update rounds, backs up the chip's configuration, downloads
 * the test configuration and records in rawFollowsPanel_ whether the data format matches the
 * panel. RunModuleTest uses that flag to choose its data tests, then restores the configuration,
 * runs the short test and restarts the page held in pageBefore_.
 */
#include "moduletest/engine/ModuleTestEngine.h"

#include <string>

#include "device/ChipGlobals.h"
#include "device/link/HidDevice.h"
#include "device/chip/PanelGeometry.h"
#include "device/link/RegisterOps.h"
#include "moduletest/engine/ChipAccess.h"
#include "moduletest/engine/DataStep.h"
#include "moduletest/engine/FrameCapture.h"
#include "moduletest/engine/IntSensorTests.h"
#include "moduletest/engine/ShortTestA.h"
#include "moduletest/engine/ShortTestB.h"
#include "moduletest/engine/Verdict.h"
#include "views/DataFormatStore.h"

namespace {

// Waits of the run: the chip settles after a configuration change, and
// after the data stream stops.
constexpr uint32_t kAfterConfigMs = 40;
constexpr uint32_t kAfterDataMs = 25;

bool IsDe7Bridge() {
  CHidDevice* device = BridgeDevice();
  return device != nullptr && device->IsDe7Family();
}

TestItemState OnIf(bool ticked) { return ticked ? TEST_ON : TEST_OFF; }

}  // namespace

ModuleTestEngine::ModuleTestEngine(ITestSink& sink, IRunClock& clock)
    : sink_(sink), clock_(clock), configs_(clock), firmware_(sink, clock) {}

void ModuleTestEngine::PrepareTest(RunContext& ctx, bool withBars) {
  sink_.ClearLog();
  IStreamControl& pages = StreamControl();
  pageBefore_ = pages.CurrentPage();
  if (pageBefore_ != PAGE_TEST) {
    pages.MarkPageStopped(pageBefore_);
    StopDataStream();
  }
  // Family 1 means a DE7 bridge and 0 means any other. A negative family_ means no family has been
  // seen yet, so the first run resets nothing. A change clears the held files, so the LoadFiles
  // below reads them again.
  const int family = IsDe7Bridge() ? 1 : 0;
  if (family != family_) {
    if (family_ >= 0) configs_.ResetFiles();
    family_ = family;
  }

  const RunSettings& s = ctx.settings;
  // Jitter and offset are always off. The update item is on for either a version check or a forced
  // update.
  ctx.SetItem(kItemMaxMin, OnIf(s.maxMinTest));
  ctx.SetItem(kItemJitter, TEST_OFF);
  ctx.SetItem(kItemAdjacent, OnIf(s.adjacentTest));
  ctx.SetItem(kItemOffset, TEST_OFF);
  ctx.SetItem(kItemOpenShort, OnIf(s.openShortTest));
  ctx.SetItem(kItemUpdate, OnIf(s.versionCheck || s.forceUpdate));
  ctx.SetItem(kItemInt, OnIf(s.intTest));
  ctx.SetItem(kItemSensorId, OnIf(s.sensorIdTest));

  if (withBars) {
    for (TestBar bar : kAllTestBars) {
      sink_.BarColours(bar, kBarWhite, kBarBlue);
      sink_.BarPosition(bar, 0);
    }
  }
  bridge_.LoadFile(ctx);
  firmware_.UseFamily(FwFamilyOfConnectedChip());
  firmware_.LoadFile(ctx);
  configs_.LoadFiles(ctx);
}

// Runs a bridge step, then a firmware step, then a configuration step. The member pointers choose
// the burn or the check variant, and bars sets the update bar's position before each step, for
// example 10, 30 and 40.
void ModuleTestEngine::UpdateSteps(RunContext& ctx, bool withBars, const UpdateBars& bars,
                                   void (BridgeFirmwareStep::*bridgeStep)(RunContext&),
                                   void (TouchFirmwareStep::*firmwareStep)(RunContext&),
                                   void (TestConfigSession::*configStep)(RunContext&)) {
  if (withBars) ctx.Bar(kBarUpdate, bars.bridge);
  (bridge_.*bridgeStep)(ctx);
  if (withBars) ctx.Bar(kBarUpdate, bars.touch);
  (firmware_.*firmwareStep)(ctx);
  if (withBars) ctx.Bar(kBarUpdate, bars.config);
  (configs_.*configStep)(ctx);
}

// Returns whether the raw format's rows and columns equal the panel's, where a panel count of 0
// matches any format. For example, 20 panel rows against 20 format rows passes, but a refused
// format that still holds 18 rows fails. The int64 cast means a negative format count never
// matches.
bool ModuleTestEngine::AdoptGeometry(RunContext& ctx) {
  // A failed read says nothing of this module: the geometry held is an
  // earlier read's (perhaps another module's), and the formats stay.
  if (!ReadPanelGeometry()) return true;
  const PanelGeometry panel = GetPanelGeometry();
  std::string error;
  if (!GetDataFormatStore().AdoptPanelGeometry(panel, &error)) {
    ctx.Log(error, LOG_ERROR);
  }
  // A refused format keeps the previous panel's rows and columns.
  const DataFormat raw = GetDataFormatStore().Format(DataKind::Raw);
  const auto follows = [](uint32_t panelCount, int32_t formatCount) {
    return panelCount == 0 || static_cast<int64_t>(panelCount) == formatCount;
  };
  return follows(panel.rawRows, raw.rows) && follows(panel.rawColumns, raw.cols);
}

void ModuleTestEngine::PreparationSteps(RunContext& ctx, bool withBars) {
  PrepareTest(ctx, withBars);
  const RunSettings& s = ctx.settings;
  if (!s.testOnly && s.forceUpdate) {
    UpdateSteps(ctx, withBars, {10, 30, 40}, &BridgeFirmwareStep::BurnV64erFirmware,
                &TouchFirmwareStep::UpgradeTouchFirmware, &TestConfigSession::UpgradeTouchConfig);
  }
  // With forceUpdate the item is on as well, so this check round also runs after the forced round.
  // It runs even if that round set the item to TEST_FAIL.
  if (!s.testOnly && ctx.Item(kItemUpdate) != TEST_OFF) {
    UpdateSteps(ctx, withBars, {55, 70, 80}, &BridgeFirmwareStep::CheckV64erVersion,
                &TouchFirmwareStep::CheckTouchFwVersion, &TestConfigSession::CheckTouchConfig);
  }
  // The backup is read even in test-only mode; only the download is skipped there.
  configs_.Backup(ctx);
  if (!s.testOnly) configs_.DownloadTestConfig(ctx);
  ctx.Sleep(kAfterConfigMs);
  rawFollowsPanel_ = AdoptGeometry(ctx);
}

// Restores when an update round ran or a test configuration is still active. Only the first case
// moves the bar.
void ModuleTestEngine::RestoreStep(RunContext& ctx, bool withBar) {
  const bool partRestore = ctx.Item(kItemUpdate) != TEST_OFF && !ctx.settings.testOnly;
  if (!partRestore && !configs_.TestConfigActive()) return;
  if (partRestore && withBar) ctx.Bar(kBarUpdate, 95);
  configs_.Restore(ctx);
}

RunResult ModuleTestEngine::RunModuleTest(const RunSettings& settings) {
  RunResult result;
  result.testOnly = settings.testOnly;
  RunContext ctx{settings, sink_, clock_, result.items};
  ClearCaptureArrays();

  PreparationSteps(ctx, true);

  // Data tests run only for items that are still TEST_ON. A geometry mismatch fails them instead
  // of measuring.
  if (ctx.Item(kItemMaxMin) == TEST_ON || ctx.Item(kItemAdjacent) == TEST_ON) {
    // Frames of another panel's size are no measurement of this module.
    if (rawFollowsPanel_) {
      RunDataTests(ctx, GetDataFormatStore().Format(DataKind::Raw), result);
    } else {
      FailDataTests(ctx);
    }
  }
  ctx.Sleep(kAfterDataMs);

  if (IsDue(ctx.Item(kItemInt))) TestInt(ctx);
  if (IsDue(ctx.Item(kItemSensorId))) TestSensorId(ctx);

  // The restore comes before the short test, which gets ReadBackup: the chip's own block, even
  // when that block is a failed restore's leftover.
  RestoreStep(ctx, true);

  if (ctx.Item(kItemOpenShort) != TEST_OFF) {
    ctx.Log("[ShorTest]短路测试", LOG_BUSY);
    if (IsDe7Bridge()) {
      StopDataStream();
      RunShortTestB(ctx, configs_.ReadBackup());
    } else {
      RunShortTest(ctx, configs_.ReadBackup());
    }
  }

  result.passed = TestIntAndSensorId(ctx);
  result.chipConfig = configs_.ReportBlock(settings);
  // Before the page restarts: its frames go into the same shared arrays.
  TakeMeasurements(result);
  sink_.RefreshChipInfo();
  if (pageBefore_ != PAGE_TEST) StreamControl().RestartPage(pageBefore_);
  return result;
}

// Runs the preparation without bars. No restore step follows, so a test configuration it downloads
// stays active until a later RestoreStep.
void ModuleTestEngine::UpdateFirmwareWithBackup(const RunSettings& settings) {
  TestItemStates items{};
  RunContext ctx{settings, sink_, clock_, items};
  PreparationSteps(ctx, false);
}

// Only the update item can be on here, so RestoreStep acts only when that item is on or a test
// configuration is still active.
void ModuleTestEngine::CheckConfigMatch(const RunSettings& settings) {
  TestItemStates items{};
  items.fill(TEST_OFF);
  items[kItemUpdate] = OnIf(settings.versionCheck || settings.forceUpdate);
  RunContext ctx{settings, sink_, clock_, items};
  RestoreStep(ctx, false);
}
