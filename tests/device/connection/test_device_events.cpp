/*
 * Tests how DeviceEvents reacts to hotplug events for the bridge's command interface, its
 * digitizer, the programming device and other devices. Rig wires fake hooks that count each open,
 * close, refresh, arrival and caption, so table cases can check which hooks one event ran and in
 * what order relative to waking waiters. SimPluggingTest drives the same handler from a simulated
 * bridge's event source, then runs a ConnectionStatus check after each batch. DigitizerArrivalTest
 * uses a fake sysfs tree and a real CHidDevice, published through g_pBridgeDevice for the
 * fixture's lifetime, to check which input devices end up inhibited.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "device/connection/ConnectionStatus.h"
#include "device/connection/DeviceEvents.h"
#include "platform/files/AppPaths.h"
#include "platform/hid/HidrawBackend.h"
#include "sim/SimDeviceEventSource.h"
#include "tests/device/ConnectionTestUtil.h"
#include "tests/device/SimDevice.h"
#include "tests/platform/FakeSysfs.h"
#include "tests/platform/ScratchDir.h"

namespace {

using platform::HotplugAction;
using platform::HotplugEvent;
using platform::HotplugKind;

// Logs each restart and stop as text with the page number, so a test can compare the exact call
// sequence. BusyWith reports an update run only while busy is set.
class FakeStream : public IStreamControl {
 public:
  int CurrentPage() const override { return page; }
  BusyOwner BusyWith() const override { return busy ? BusyOwner::Update : BusyOwner::None; }
  void RestartPage(int p) override { calls.push_back("restart " + std::to_string(p)); }
  void MarkPageStopped(int p) override { calls.push_back("stopped " + std::to_string(p)); }
  bool StopPageStream(int) override { return false; }
  void RestartPageStream(int) override {}
  // In the tables below, PAGE_RAW shows up in recorded calls as 1, PAGE_OBSERVE as 3 and PAGE_DEMO
  // as 0.
  int page = PAGE_RAW;
  bool busy = false;
  std::vector<std::string> calls;
};

// The handler reads enabled to choose between auto update and a page restart, and starts counts
// each Start call.
class FakeAutoUpdate : public IAutoUpdate {
 public:
  bool IsEnabled() const override { return enabled; }
  void Start() override { ++starts; }
  bool enabled = false;
  int starts = 0;
};

// Only action and kind are set, and every other field keeps its default, since the handler under
// test branches only on these two.
HotplugEvent Ev(HotplugAction action, HotplugKind kind) {
  HotplugEvent e;
  e.action = action;
  e.kind = kind;
  return e;
}

// One event handled with scripted open/close results; what each hook saw.
struct Rig {
  FakeStream stream;
  FakeAutoUpdate autoUpdate;
  RecordingView view;
  // Both events start unset, which is why DigitizerEitherWayAndOthersIgnored can read IsSet as
  // proof that no waiter was woken.
  platform::Event bridgeArrived{true, false};
  platform::Event programmingArrived{true, false};
  std::atomic<bool> programmingPresent{false};
  // Scripted results of the open and close hooks: the tables use 1 for success and 0 for failure.
  uint32_t openResult = 1;
  uint32_t closeResult = 1;
  int opens = 0, closes = 0, refreshes = 0, digitizerRemovals = 0, arrivals = 0;
  // The bridge lamp's loader and bridge captions, and whether a waiter had
  // been woken already when each was shown.
  int loaderShows = 0, bridgeBacks = 0;
  // Latched: it becomes true if, when a caption hook ran, the matching arrival event was already
  // set.
  bool wokenBeforeLamp = false;

  // Passing false leaves autoUpdate null, so the handler sees no auto update at all, even when
  // autoUpdate.enabled is set.
  DeviceEvents Make(bool withAutoUpdate = true) {
    DeviceEventHooks h;
    h.stream = &stream;
    h.view = &view;
    h.autoUpdate = withAutoUpdate ? &autoUpdate : nullptr;
    h.bridgeArrived = &bridgeArrived;
    h.programmingArrived = &programmingArrived;
    h.programmingPresent = &programmingPresent;
    h.refreshChipInfo = [this] { ++refreshes; };
    h.deviceArrived = [this] { ++arrivals; };
    h.showLoader = [this] {
      ++loaderShows;
      wokenBeforeLamp = wokenBeforeLamp || programmingArrived.IsSet();
    };
    h.showBridgeBack = [this] {
      ++bridgeBacks;
      wokenBeforeLamp = wokenBeforeLamp || bridgeArrived.IsSet();
    };
    // The comma operator counts the call first and then returns the scripted result.
    h.openDevice = [this] { return ++opens, openResult; };
    h.closeDevice = [this] { return ++closes, closeResult; };
    h.removeDigitizer = [this] { ++digitizerRemovals; };
    return DeviceEvents(std::move(h));
  }
};

TEST(DeviceEvents, BridgeArrivalTable) {
  struct Case {
    const char* name;
    uint32_t openResult;
    bool busy, autoUpdate;
    int page;
    // The counts the handler is expected to produce. A working open gives opens 2 and refreshes 1,
    // while a failed open gives opens 1 and no refresh.
    int opens, refreshes, updateStarts;
    std::vector<std::string> calls;
  } cases[] = {
      {"restarts the page", 1, false, false, PAGE_RAW, 2, 1, 0, {"restart 1"}},
      {"every streaming page", 1, false, false, PAGE_OBSERVE, 2, 1, 0, {"restart 3"}},
      {"module test page is left alone", 1, false, false, PAGE_TEST, 2, 1, 0, {}},
      {"failed open: no page restart", 0, false, false, PAGE_RAW, 1, 0, 0, {}},
      {"busy: nothing restarts", 1, true, false, PAGE_RAW, 2, 1, 0, {}},
      {"auto update runs instead of the page", 1, false, true, PAGE_RAW, 2, 1, 1, {}},
      {"auto update waits for a busy run", 1, true, true, PAGE_RAW, 2, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh Rig and handler, so no count carries over from an earlier case.
    Rig rig;
    rig.openResult = c.openResult;
    rig.stream.busy = c.busy;
    rig.stream.page = c.page;
    rig.autoUpdate.enabled = c.autoUpdate;
    rig.Make().Handle(Ev(HotplugAction::Added, HotplugKind::BridgeCommand));
    EXPECT_EQ(c.opens, rig.opens);
    EXPECT_EQ(c.refreshes, rig.refreshes);
    EXPECT_EQ(c.updateStarts, rig.autoUpdate.starts);
    EXPECT_EQ(c.calls, rig.stream.calls);
    // Waiters are woken whether or not the open worked.
    EXPECT_TRUE(rig.bridgeArrived.IsSet());
    // The module test hears of every arrival and decides for itself.
    EXPECT_EQ(1, rig.arrivals);
    const ViewActions green = {ViewAction::Lamp(Indicator::Bridge, LampColour::Green)};
    // The green bridge lamp is the only view action, and it appears only when the open returned 1.
    EXPECT_EQ(c.openResult ? green : ViewActions{}, rig.view.Actions());
    // Only a bridge that opened gets its own caption back, and its
    // digitizer, which may have arrived before it, inhibited.
    EXPECT_EQ(c.openResult ? 1 : 0, rig.bridgeBacks);
    EXPECT_EQ(c.openResult ? 1 : 0, rig.digitizerRemovals);
    EXPECT_FALSE(rig.wokenBeforeLamp) << "a waiting run is woken after the lamp";
    EXPECT_EQ(0, rig.loaderShows);
  }
}

// Auto update is enabled but no hook is wired, so the page restarts just as it would with auto
// update off.
TEST(DeviceEvents, WithoutAutoUpdateWiredThePageRestarts) {
  Rig rig;
  rig.autoUpdate.enabled = true;
  rig.Make(false).Handle(Ev(HotplugAction::Added, HotplugKind::BridgeCommand));
  EXPECT_EQ(std::vector<std::string>{"restart 1"}, rig.stream.calls);
}

// A successful close is expected to call closeDevice twice and stop the streaming page, except the
// test page. A failed close calls it once and leaves the page running.
TEST(DeviceEvents, BridgeRemovalTable) {
  struct Case {
    uint32_t closeResult;
    int page;
    int closes;
    std::vector<std::string> calls;
  } cases[] = {
      {1, PAGE_RAW, 2, {"stopped 1"}},
      {1, PAGE_DEMO, 2, {"stopped 0"}},
      {1, PAGE_TEST, 2, {}},
      {0, PAGE_RAW, 1, {}},  // a failed close leaves the page running
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.closeResult = c.closeResult;
    rig.stream.page = c.page;
    rig.Make().Handle(Ev(HotplugAction::Removed, HotplugKind::BridgeCommand));
    EXPECT_EQ(c.closes, rig.closes);
    EXPECT_EQ(c.calls, rig.stream.calls);
    // Removal never touches the view, whatever the close result.
    EXPECT_TRUE(rig.view.Actions().empty()) << "the lamp is left to the status check";
  }
}

// Runs once idle and once busy. Only the idle run may start auto update, while refresh, the
// presence flag, the arrival flag and the loader caption happen in both.
TEST(DeviceEvents, ProgrammingDeviceComesAndGoes) {
  for (bool busy : {false, true}) {
    Rig rig;
    rig.autoUpdate.enabled = true;
    rig.stream.busy = busy;
    DeviceEvents events = rig.Make();
    events.Handle(Ev(HotplugAction::Added, HotplugKind::ProgrammingDevice));
    EXPECT_EQ(busy ? 0 : 1, rig.autoUpdate.starts);
    EXPECT_EQ(1, rig.refreshes);
    EXPECT_TRUE(rig.programmingPresent);
    EXPECT_TRUE(rig.programmingArrived.IsSet());
    EXPECT_EQ(1, rig.arrivals);
    EXPECT_EQ(0, rig.opens);
    // Busy or not: the loader is on the lamp before a waiting run goes on.
    EXPECT_EQ(1, rig.loaderShows);
    EXPECT_FALSE(rig.wokenBeforeLamp);
    events.Handle(Ev(HotplugAction::Removed, HotplugKind::ProgrammingDevice));
    EXPECT_FALSE(rig.programmingPresent);
    // Removal clears programmingPresent, and the start count stays where the arrival left it.
    EXPECT_EQ(busy ? 0 : 1, rig.autoUpdate.starts) << "leaving starts nothing";
  }
}

// Both digitizer events call removeDigitizer, so the count is 2. Events of kind Other reach no
// hook, and no bridge waiter is woken.
TEST(DeviceEvents, DigitizerEitherWayAndOthersIgnored) {
  Rig rig;
  DeviceEvents events = rig.Make();
  events.Handle(Ev(HotplugAction::Added, HotplugKind::Digitizer));
  events.Handle(Ev(HotplugAction::Removed, HotplugKind::Digitizer));
  events.Handle(Ev(HotplugAction::Added, HotplugKind::Other));
  events.Handle(Ev(HotplugAction::Removed, HotplugKind::Other));
  EXPECT_EQ(2, rig.digitizerRemovals);
  EXPECT_EQ(0, rig.opens + rig.closes + rig.refreshes);
  EXPECT_TRUE(rig.stream.calls.empty());
  EXPECT_FALSE(rig.bridgeArrived.IsSet());
}

// The simulated bridge's plugging, seen through its event source and handled
// with the real open and close on the simulated link.
class SimPluggingTest : public SimDeviceTest {
 protected:
  // The base directory is pointed at the scratch directory before Connect. The event source is
  // built on bridge 0 only after Connect has created the backend.
  void SetUp() override {
    SimDeviceTest::SetUp();
    root_ = std::make_unique<platform::testing_support::ScratchDir>();
    platform::AppPaths::SetBaseDir(root_->path());
    Connect(sim::ChipFamily::RU9);
    source_ = std::make_unique<sim::SimDeviceEventSource>(backend_->Bridge(0));
  }
  // Restores the chip name version and the executable's base directory before the base teardown,
  // so the next test starts from the defaults.
  void TearDown() override {
    SetChipNameVersion("");
    platform::AppPaths::SetBaseDir(platform::AppPaths::ExecutableBaseDir());
    SimDeviceTest::TearDown();
  }

  // Reads until ReadEvent returns nothing, returning in order every event queued since the
  // previous drain.
  std::vector<HotplugEvent> Drain() {
    std::vector<HotplugEvent> out;
    while (auto e = source_->ReadEvent()) out.push_back(*e);
    return out;
  }
  // What the window does on its thread: handle the events, then the status
  // check with a fresh probe.
  StatusDecision HandleAndCheck(DeviceEvents& events) {
    // All queued events are handled before the probe, so the status check sees the link state
    // those events left behind.
    for (const HotplugEvent& e : Drain()) events.Handle(e);
    StatusInputs in;
    in.probe = ProbeConnection();
    return status_.Check(in);
  }
  // Matches only Log actions whose text equals the line exactly.
  static bool Logged(const StatusDecision& d, const std::string& line) {
    for (const ViewAction& a : d.actions) {
      if (a.kind == ViewAction::Kind::Log && a.text == line) return true;
    }
    return false;
  }

  std::unique_ptr<platform::testing_support::ScratchDir> root_;
  std::unique_ptr<sim::SimDeviceEventSource> source_;
  ConnectionStatus status_;
};

TEST_F(SimPluggingTest, SourceReportsBothInterfacesAndTheLoader) {
  struct Expect {
    HotplugAction action;
    HotplugKind kind;
  };
  auto check = [](const std::vector<HotplugEvent>& got, const std::vector<Expect>& want) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(want[i].action, got[i].action) << i;
      EXPECT_EQ(want[i].kind, got[i].kind) << i;
    }
  };
  // Nothing is queued right after SetUp, so each later drain holds only the events of the step
  // before it.
  EXPECT_TRUE(Drain().empty());
  Bridge().Unplug();
  // On unplug and replug alike, the digitizer is reported before the command interface.
  check(Drain(), {{HotplugAction::Removed, HotplugKind::Digitizer},
                  {HotplugAction::Removed, HotplugKind::BridgeCommand}});
  Bridge().Replug();
  check(Drain(), {{HotplugAction::Added, HotplugKind::Digitizer},
                  {HotplugAction::Added, HotplugKind::BridgeCommand}});
  ASSERT_EQ(1u, OpenDevice());
  EnterBridgeUpgradeMode();  // the bridge leaves without answering
  // Entering upgrade mode drops both interfaces and then adds the programming device. The final
  // empty drain shows that nothing is reported twice.
  check(Drain(), {{HotplugAction::Removed, HotplugKind::Digitizer},
                  {HotplugAction::Removed, HotplugKind::BridgeCommand},
                  {HotplugAction::Added, HotplugKind::ProgrammingDevice}});
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SimPluggingTest, UnplugStopsTheRawViewAndReplugRestartsIt) {
  FakeStream stream;
  RecordingView view;
  platform::Event bridgeArrived{true, false};
  int refreshes = 0;
  DeviceEventHooks hooks;
  hooks.stream = &stream;
  hooks.view = &view;
  hooks.bridgeArrived = &bridgeArrived;
  hooks.refreshChipInfo = [&] { ++refreshes; };
  // Set to a no-op, so the simulated run touches no sysfs inhibit files.
  hooks.removeDigitizer = [] {};
  DeviceEvents events(std::move(hooks));

  // With the bridge connected from SetUp, the first check logs both links and returns 0.
  const StatusDecision first = HandleAndCheck(events);
  EXPECT_TRUE(Logged(first, "USB已连接"));
  EXPECT_TRUE(Logged(first, "IIC已连接"));
  EXPECT_EQ(0, first.result);

  Bridge().Unplug();
  const StatusDecision gone = HandleAndCheck(events);
  EXPECT_EQ((std::vector<std::string>{"stopped 1"}), stream.calls);
  EXPECT_FALSE(device_->IsConnected());
  // After the unplug, the check turns the bridge lamp red, logs the USB loss as an error and turns
  // the touch IC lamp red, returning 1. The handler itself only stopped the raw page.
  EXPECT_EQ((ViewActions{ViewAction::Lamp(Indicator::Bridge, LampColour::Red),
                         ViewAction::Log("USB已经断开", LOG_ERROR),
                         ViewAction::Lamp(Indicator::TouchIc, LampColour::Red)}),
            gone.actions);
  EXPECT_EQ(1, gone.result);

  Bridge().Replug();
  const StatusDecision back = HandleAndCheck(events);
  EXPECT_TRUE(device_->IsConnected());
  // The replug appends a restart after the earlier stop. It also refreshes chip info once, wakes
  // waiters and shows only the green bridge lamp on the handler's view.
  EXPECT_EQ((std::vector<std::string>{"stopped 1", "restart 1"}), stream.calls);
  EXPECT_EQ(1, refreshes);
  EXPECT_TRUE(bridgeArrived.IsSet());
  EXPECT_EQ((ViewActions{ViewAction::Lamp(Indicator::Bridge, LampColour::Green)}), view.Actions());
  EXPECT_TRUE(Logged(back, "USB已连接"));
  EXPECT_TRUE(Logged(back, "IIC已连接"));
  EXPECT_EQ(0, back.result);
}

// A port that opens and answers nothing: the arrivals below need the open
// alone.
class IdlePort : public platform::IHidPort {
 public:
  explicit IdlePort(platform::HidDeviceInfo info) : info_(std::move(info)) {}
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  const platform::HidDeviceInfo& Info() const override { return info_; }
  platform::HidIoResult Write(const uint8_t*, size_t, uint32_t) override {
    return platform::HidIoResult::Error;
  }
  platform::HidIoResult Read(uint8_t*, size_t, size_t*, uint32_t) override {
    return platform::HidIoResult::Error;
  }
  void DiscardInput() override {}

 private:
  platform::HidDeviceInfo info_;
  bool open_ = true;
};

// Enumerates a fake sysfs tree as on a real system; opens idle ports.
class FakeSysfsBackend : public platform::IHidBackend {
 public:
  explicit FakeSysfsBackend(const std::filesystem::path& root) : real_(root) {}
  std::vector<platform::HidDeviceInfo> Enumerate() override { return real_.Enumerate(); }
  std::unique_ptr<platform::IHidPort> Open(const platform::HidDeviceInfo& info) override {
    return std::make_unique<IdlePort>(info);
  }

 private:
  platform::HidrawBackend real_;
};

// The bridge of the fake tree (its command interface and digitizer at 1-3)
// with an engineer's pen tablet of vendor 0x056A beside it, handled with the
// real open, close and digitizer handling of the bridge device.
class DigitizerArrivalTest : public testing::Test {
 protected:
  void SetUp() override {
    SetBridgeModels({});
    device_ = std::make_unique<CHidDevice>(CHidDevice::kModeCommand,
                                           std::make_shared<FakeSysfsBackend>(fake_.Root()));
    g_pBridgeDevice = device_.get();
    // PlugUsbDevice returns paths for the tablet. The grandparent of the first one is kept as the
    // tablet's device directory, which Tablet() reads input40's inhibited flag under.
    tablet_ = std::filesystem::path(fake_.PlugUsbDevice("1-1", 0x056A, 0x0357, {{0, 3, {40}}})[0])
                  .parent_path()
                  .parent_path()
                  .string();
  }
  void TearDown() override {
    // The global pointer is cleared before the device is destroyed, so it never points at a freed
    // object.
    g_pBridgeDevice = nullptr;
    device_.reset();
  }

  // Only the open, close and digitizer hooks are set, and every other hook keeps its default.
  DeviceEvents Events() {
    DeviceEventHooks h;
    h.openDevice = [this] { return device_->Open(); };
    h.closeDevice = [this] { return device_->Close(); };
    h.removeDigitizer = [this] { RemoveDigitizerInterface(fake_.Root()); };
    return DeviceEvents(std::move(h));
  }
  // The bridge digitizer's HID device and its input devices (input20 and
  // input21), which the kernel creates once the interface is bound.
  static std::string BridgeDigitizer() {
    return std::string(platform::testing_support::FakeSysfs::kUsbBus) +
           "/1-3/1-3:1.0/0003:27C0:0818.0002";
  }
  std::filesystem::path BridgeInputs() const { return fake_.At(BridgeDigitizer()) / "input"; }
  // Creates input20 and input21 with inhibited set to "0", the state the tests treat as freshly
  // bound.
  void BridgeInputsAppear() const {
    for (int input : {20, 21}) {
      platform::testing_support::WriteBytes(
          BridgeInputs() / ("input" + std::to_string(input)) / "inhibited", "0\n");
    }
  }
  // Joins the two inhibited flags, so "00" means neither input is inhibited and "11" means both
  // are.
  std::string Bridge() const {
    return fake_.Inhibited(BridgeDigitizer(), 20) + fake_.Inhibited(BridgeDigitizer(), 21);
  }
  std::string Tablet() const { return fake_.Inhibited(tablet_, 40); }

  platform::testing_support::FakeSysfs fake_;
  std::unique_ptr<CHidDevice> device_;
  std::string tablet_;
};

TEST_F(DigitizerArrivalTest, TheBridgesDigitizerIsInhibitedInEitherArrivalOrder) {
  for (bool digitizerFirst : {true, false}) {
    SCOPED_TRACE(digitizerFirst ? "digitizer first" : "command interface first");
    // Each pass starts from a closed device with no bridge inputs, so the second order is not
    // affected by the first.
    device_->Close();
    std::filesystem::remove_all(BridgeInputs());
    DeviceEvents events = Events();
    auto digitizerArrives = [&] {
      BridgeInputsAppear();
      events.Handle(Ev(HotplugAction::Added, HotplugKind::Digitizer));
    };
    if (digitizerFirst) {
      digitizerArrives();
      EXPECT_EQ(Bridge(), "00") << "no bridge open yet: nothing is inhibited";
      events.Handle(Ev(HotplugAction::Added, HotplugKind::BridgeCommand));
    } else {
      events.Handle(Ev(HotplugAction::Added, HotplugKind::BridgeCommand));
      digitizerArrives();
    }
    ASSERT_TRUE(device_->IsConnected());
    // Whichever arrives first, both bridge inputs end up inhibited and the tablet's input40 stays
    // at "0".
    EXPECT_EQ(Bridge(), "11");
    EXPECT_EQ(Tablet(), "0");
  }
}

TEST_F(DigitizerArrivalTest, WithTheBridgeClosedADigitizerArrivalTouchesNothing) {
  DeviceEvents events = Events();
  events.Handle(Ev(HotplugAction::Added, HotplugKind::BridgeCommand));
  ASSERT_TRUE(device_->IsConnected());
  events.Handle(Ev(HotplugAction::Removed, HotplugKind::BridgeCommand));
  ASSERT_FALSE(device_->IsConnected());
  // The same bridge's input devices come back fresh.
  std::filesystem::remove_all(BridgeInputs());
  BridgeInputsAppear();
  events.Handle(Ev(HotplugAction::Added, HotplugKind::Digitizer));
  // With the bridge closed, the arrival inhibits nothing, neither the bridge's inputs nor the
  // tablet's.
  EXPECT_EQ(Bridge(), "00");
  EXPECT_EQ(Tablet(), "0");
}

}  // namespace
