/*
 * Drives the main window of the touch-chip tool end to end on a simulated HID backend, checking
 * its lamps, log lines, settings, page switching, busy state, close and teardown. Before each test
 * the MainWindow fixture resets the chip globals, points the application paths at a scratch root
 * and copies the shipped runtime tree into it. Tests add simulated bridges with AddBridge and then
 * call Start, which builds and initializes the window on the shared backend and fake prompts.
 * Control finds widgets by control name, while LogLines and LastLineColour read back the log. The
 * Screenshot fixture reuses this setup on a real clock and skips unless KESTRANA_SCREENSHOT_DIR is
 * set, saving grabbed images there.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "app/devices/ConnectionLinks.h"
#include "app/start/DeviceBackend.h"
#include "ui/ControlIds.h"
#include "app/window/PageSwitcher.h"
#include "app/window/SlidingPanels.h"
#include "app/window/UpdateRunner.h"
#include "app/KestranaDlg.h"
#include "app/KestranaVersion.h"
#include "app/devices/NetConnectDlg.h"
#include "moduletest/engine/ShortFirmware.h"
#include "moduletest/widgets/DlgTest.h"
#include "moduletest/samples/SampleStore.h"
#include "moduletest/widgets/samples/SampleDlg.h"
#include "ui/LogWindow.h"
#include "ui/MyButton.h"
#include "ui/MyEditBrowseCtrl.h"
#include "ui/UiBridge.h"
#include "ui/WaittingDlg.h"
#include "views/DataFormatStore.h"
#include "programming/widgets/ConfigDlg.h"
#include "programming/widgets/ConfigGridView.h"
#include "views/widgets/Demo.h"
#include "views/widgets/OptionDlg.h"
#include "views/widgets/RawDataLayout.h"
#include "views/widgets/noise/NoiseDlg.h"
#include "device/ChipGlobals.h"
#include "device/link/HidDevice.h"
#include "device/chip/PanelGeometry.h"
#include "device/link/RegisterOps.h"
#include "device/link/RequestQueue.h"
#include "device/StreamControl.h"
#include "device/net/LinkSwitch.h"
#include "device/net/TcpLink.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "sim/DataPlane.h"
#include "sim/SimChip.h"
#include "sim/noise/NoiseArea.h"
#include "sim/SimHidBackend.h"
#include "sim/netdevice/SimTcpDevice.h"
#include "tests/ui/FakePrompts.h"
#include "tests/ui/QtTestUtil.h"
#include "tests/platform/ScratchDir.h"
#include "tests/platform/WriteFault.h"
#include "tests/app/WindowRig.h"

namespace {

using platform::testing_support::ReadBytes;
using platform::testing_support::ScratchDir;
using platform::testing_support::WriteBytes;
namespace fs = std::filesystem;

// Goes two levels above the test data folder and then into resources/runtime: a data folder
// X/tests/data gives X/resources/runtime.
const fs::path kShippedRuntime =
    fs::path(KESTRANA_TEST_DATA_DIR).parent_path().parent_path() / "resources" / "runtime";

// Walks every block of the log document and keeps only the non-empty ones, so blank blocks never
// shift the indexes that tests pass to mid() and first().
QStringList LogLines(CMyRichEditCtrl& log) {
  QStringList lines;
  for (QTextBlock b = log.document()->begin(); b.isValid(); b = b.next()) {
    if (!b.text().isEmpty()) lines << b.text();
  }
  return lines;
}

// Steps back over trailing empty blocks and reads the foreground colour of the first fragment of
// the last line with text, so a line in mixed colours reports only the colour it starts with.
QColor LastLineColour(CMyRichEditCtrl& log) {
  QTextBlock block = log.document()->lastBlock();
  while (block.isValid() && block.text().isEmpty()) block = block.previous();
  return block.begin().fragment().charFormat().foreground().color();
}

// A temporary runtime root holding the shipped settings file, and the window
// on a simulated bridge.
class MainWindow : public ::testing::Test {
 protected:
  // The chip globals live for the whole test process, so they are cleared here: a resolution left
  // by an earlier test would change the expected resolution line. The base folder is set before
  // the copy and before any window reads a path.
  void SetUp() override {
    g_shuttingDown = false;
    g_nResolutionX = 0;
    g_nResolutionY = 0;
    SetChipName("");
    platform::AppPaths::SetBaseDir(root_.path());
    // The runtime tree the program ships: settings, chip profiles, item files.
    fs::copy(kShippedRuntime, root_.path(), fs::copy_options::recursive);
  }
  // The window is destroyed before the shutdown flag is cleared, so the next test starts with the
  // flag clear whatever the window's close did to it.
  void TearDown() override {
    window_.reset();
    g_shuttingDown = false;
  }

  // Wraps a default simulated bridge of the family and registers it on the shared backend; a null
  // clock is passed through to MakeDefaultBridge unchanged. Tests call it before Start so the
  // bridge is there when the window initializes.
  std::shared_ptr<sim::SimBridge> AddBridge(sim::ChipFamily family,
                                            std::shared_ptr<sim::SimClock> clock = nullptr) {
    return backend_->AddBridge(sim::MakeDefaultBridge(family, std::move(clock)));
  }

  // monitorWait: the connection monitor's waits; by default it sits idle
  // until the window closes, so the log holds only the window's own lines.
  CKestranaDlg& Start(ConnectionMonitor::WaitFn monitorWait = MonitorIdle) {
    // Replaces any earlier window. The monitor's wait function is set before Initialize runs, and
    // a failed Initialize is reported without stopping the test.
    window_ = std::make_unique<CKestranaDlg>(prompts_, backend_);
    window_->SetMonitorWait(std::move(monitorWait));
    EXPECT_TRUE(window_->Initialize());
    return *window_;
  }

  // Blocks on the first event in the list and returns 0, the position of the event that woke it,
  // in the same way a WaitAny result would report it.
  static int MonitorIdle(const std::vector<platform::Event*>& events, uint32_t) {
    events[0]->Wait();  // the stop event
    return 0;
  }

  // Looks the widget up by object name. A missing widget is reported without stopping the test and
  // comes back as null, so callers that dereference it check it with ASSERT_NE first.
  template <typename T>
  T* Control(const QString& name) {
    T* widget = window_->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
  }

  // Holds the runtime root for the test; SetUp sets it as the application base folder.
  ScratchDir root_;
  // Records the information boxes and warnings the window raises, and supplies queued answers to
  // its questions.
  FakePrompts prompts_;
  // Shared with the window; bridges added here after Start reach the window as plug events.
  std::shared_ptr<sim::SimHidBackend> backend_ = std::make_shared<sim::SimHidBackend>();
  // Declared after prompts_ and backend_, so it is destroyed before them even if TearDown did not
  // reset it.
  std::unique_ptr<CKestranaDlg> window_;
};

// One chip family to start on: the name becomes the test's suffix, the register is where the
// family's sensor id is read, and nameVersion is the text expected on the TouchIC lamp.
struct FamilyCase {
  const char* name;
  sim::ChipFamily family;
  uint16_t sensorIdRegister;
  const char* nameVersion;
};

// Runs the start test once for each FamilyCase listed in the instantiation below.
class StartOnBridge : public MainWindow, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(StartOnBridge, LampsAndLogLinesInOrder) {
  auto bridge = AddBridge(GetParam().family);
  // 0x2A is 42, which the log shows in decimal on the sensor id line.
  bridge->Chip().Poke(GetParam().sensorIdRegister, 0x2A);
  CKestranaDlg& w = Start();

  // The start runs the TouchIC lamp's handler: the chip is identified and
  // shown, then the resolution and the sensor id are logged.
  auto* touchIc = Control<CMyButton>(CONTROL_NAME(IDC_TOUCHIC_LAMP));
  // Both lamps are green and the chip list shows the identified chip's name. Both device globals
  // are set, and the register panel exists.
  EXPECT_EQ(Control<CMyButton>(CONTROL_NAME(IDC_BRIDGE_LAMP))->State(), LAMP_GREEN);
  EXPECT_EQ(touchIc->State(), LAMP_GREEN);
  EXPECT_EQ(touchIc->text(), QString::fromStdString(GetParam().nameVersion));
  EXPECT_EQ(Control<QComboBox>(CONTROL_NAME(IDC_CHIP_TYPE))->currentText(),
            QString::fromStdString(GetChipName()));
  EXPECT_NE(g_pBridgeDevice.load(), nullptr);
  EXPECT_NE(g_pTouchHidDevice.load(), nullptr);
  EXPECT_NE(w.findChild<QWidget*>(CONTROL_NAME(IDC_READ)), nullptr) << "register panel in place";

  // Each lamp's click runs its handler again. The bridge lamp adds the bridge's name line, and the
  // TouchIC lamp repeats the resolution and sensor id lines, giving the five lines after the two
  // written at start.
  Control<CMyButton>(CONTROL_NAME(IDC_BRIDGE_LAMP))->click();
  touchIc->click();
  // Built from the globals the identification filled in, so the expected line follows each
  // family's panel size without hard-coding it.
  const QString resolution = QStringLiteral("分辨率：%1*%2").arg(g_nResolutionX.load()).arg(g_nResolutionY.load());
  // mid(1) skips the build-name line that TheTitleAndTheLogsFirstLineNameTheBuild checks.
  EXPECT_EQ(LogLines(w.Log()).mid(1),  // after the build's name
            (QStringList{resolution, QStringLiteral("SensorID：42"),
                         QStringLiteral("Kestrana SimBridge V1.10"), resolution,
                         QStringLiteral("SensorID：42")}));

  // After the close completes, both device globals are cleared and the request queue has no
  // dispatcher.
  w.close();
  EXPECT_TRUE(w.TeardownFinished());
  EXPECT_EQ(g_pBridgeDevice.load(), nullptr);
  EXPECT_EQ(g_pTouchHidDevice.load(), nullptr);
  EXPECT_FALSE(GetRequestQueue().HasDispatcher());
}

// The DE7 bridge is told apart by the product id listed in the shipped
// settings' bridge models.
INSTANTIATE_TEST_SUITE_P(Families, StartOnBridge,
                         ::testing::Values(
                             FamilyCase{"RU9", sim::ChipFamily::RU9, 0x814A, "RO9110V_1060"},
                             FamilyCase{"DE7", sim::ChipFamily::DE7, 0x824A, "RO7387Z_01.0A"}),
                         [](const auto& info) { return info.param.name; });

// Twenty PCs of a line can be told apart: the title and the log's first
// line name the build, the project's version with the commit it came from.
TEST_F(MainWindow, TheTitleAndTheLogsFirstLineNameTheBuild) {
  // Accepts a bare version such as 3.1.0, or one followed by "+git", eight digits, a dot and at
  // least seven lower-case hex digits.
  const std::string version = KestranaVersion();
  EXPECT_TRUE(std::regex_match(
      version, std::regex(R"(^[0-9]+\.[0-9]+\.[0-9]+(\+git[0-9]{8}\.[0-9a-f]{7,})?$)")))
      << version;
  CKestranaDlg& w = Start();
  const QString named = QString::fromStdString("Kestrana " + version);
  EXPECT_EQ(w.windowTitle(), named);
  // Asserted before first(), which is undefined on an empty list.
  ASSERT_FALSE(LogLines(w.Log()).isEmpty());
  EXPECT_EQ(LogLines(w.Log()).first(), named);
}

TEST_F(MainWindow, StartWithoutBridgeLeavesTheLampRedAndSaysTheReadFailed) {
  CKestranaDlg& w = Start();
  // With no bridge the lamp stays red. The resolution stays at the 0*0 that SetUp set, and the
  // sensor id line reports the failed read.
  EXPECT_EQ(Control<CMyButton>(CONTROL_NAME(IDC_BRIDGE_LAMP))->State(), LAMP_RED);
  EXPECT_EQ(LogLines(w.Log()).mid(1),
            (QStringList{QStringLiteral("分辨率：0*0"), QStringLiteral("SensorID：读取失败")}));
  // The failed-read line is the last line and is written in pure red.
  EXPECT_EQ(LastLineColour(w.Log()), QColor(255, 0, 0));
  w.close();
  EXPECT_TRUE(w.TeardownFinished());
}

// The connection monitor's start report and first status check on a live
// bridge: its waits are scripted so that both happen at once.
TEST_F(MainWindow, ConnectionMonitorReportsBothLinks) {
  // The start delay is created before Start so the scripted wait can block on it.
  AddBridge(sim::ChipFamily::RU9);
  // The start delay ends only once the window is up, so the monitor's lines
  // follow the window's own.
  auto startDelay = std::make_shared<platform::Event>(true, false);
  // The lambda is copied into the monitor and can run until the window is destroyed in TearDown,
  // after this body's locals are gone, so its state is held through shared_ptr values it owns.
  auto calls = std::make_shared<std::atomic<int>>(0);
  CKestranaDlg& w = Start([calls, startDelay](const std::vector<platform::Event*>& events, uint32_t) {
    // The first call blocks until the window is up and then reports a time-out, which ends the
    // start delay. The second call polls the real events without waiting. Every later call sleeps
    // on the stop event until the close.
    const int call = (*calls)++;
    if (call == 0) {
      startDelay->Wait();
      return platform::kWaitTimeout;
    }
    if (call == 1) return platform::Event::WaitAny(events, 0);
    events[0]->Wait();
    return 0;
  });
  // Set only after Start returns, so the monitor's lines land after the window's own three.
  startDelay->Set();
  // Six lines: the build name, the resolution and the sensor id from the start, then three from
  // the monitor.
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return LogLines(w.Log()).size() >= 6; }));
  const QStringList lines = LogLines(w.Log());
  // The start report gives two link lines and the first status check one more.
  EXPECT_EQ(lines.mid(3), (QStringList{QStringLiteral("IIC已连接"), QStringLiteral("USB已连接"),
                                       QStringLiteral("IIC已连接")}));
  // The lamp text is updated through the event loop, so the test waits for the bridge's name
  // version instead of reading it at once.
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] {
    return Control<CMyButton>(CONTROL_NAME(IDC_BRIDGE_LAMP))->text() == QStringLiteral("K101_0110");
  }));
  EXPECT_EQ(Control<CMyButton>(CONTROL_NAME(IDC_TOUCHIC_LAMP))->text(),
            QStringLiteral("RO9110V_1060"));
  w.close();
  EXPECT_TRUE(w.TeardownFinished());
}

// Unplugging the simulated bridge reaches the window like a udev removal;
// plugging it back reopens it.
TEST_F(MainWindow, FollowsTheSimulatedBridgeBeingUnpluggedAndReplugged) {
  auto bridge = AddBridge(sim::ChipFamily::RU9);
  CKestranaDlg& w = Start();
  auto* bridgeLamp = Control<CMyButton>(CONTROL_NAME(IDC_BRIDGE_LAMP));
  ASSERT_EQ(bridgeLamp->State(), LAMP_GREEN);

  // The removal is delivered through the event loop, so the test waits until the bridge device
  // reports itself disconnected.
  bridge->Unplug();
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return !g_pBridgeDevice.load()->IsConnected(); }));
  // The running demo page is stopped while the bridge is gone.
  EXPECT_TRUE(w.Pages().IsPageStopped(PAGE_DEMO));

  // Replugging brings the lamp back to green and restarts the demo. It also sets the
  // bridge-arrived event, and register reads answer again.
  bridge->Replug();
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return g_pBridgeDevice.load()->IsConnected(); }));
  EXPECT_EQ(bridgeLamp->State(), LAMP_GREEN);
  EXPECT_FALSE(w.Pages().IsPageStopped(PAGE_DEMO));
  EXPECT_TRUE(w.Links().BridgeArrived().IsSet());
  // kFailedReadByte is what a read that did not reach the chip returns.
  EXPECT_NE(ReadChipReg8(0x8140), kFailedReadByte);
  w.close();
  EXPECT_TRUE(w.TeardownFinished());
}

TEST_F(MainWindow, BusyDisablesWhatWouldSendRequests) {
  AddBridge(sim::ChipFamily::RU9);
  CKestranaDlg& w = Start();
  auto* read = Control<QPushButton>(CONTROL_NAME(IDC_READ));
  auto* raw = Control<QPushButton>(CONTROL_NAME(IDC_RAW_DATA));
  // Marking the window busy for an update disables the buttons that would queue requests, and the
  // page switcher sees the busy state too.
  w.SetBusy(BusyOwner::Update);
  EXPECT_FALSE(read->isEnabled());
  EXPECT_FALSE(raw->isEnabled());
  EXPECT_TRUE(w.Pages().IsBusy());
  // The refused close raises exactly one information box, no warning, and starts no teardown.
  EXPECT_FALSE(w.close()) << "a busy window refuses to close";
  EXPECT_EQ(prompts_.infos, QStringList{QStringLiteral("需等烧录或测试完成才能关闭！")});
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << "an information box, not a warning";
  EXPECT_FALSE(w.TeardownFinished());
  // Clearing the busy owner enables the buttons again and lets the close go through.
  w.SetBusy(BusyOwner::None);
  EXPECT_TRUE(read->isEnabled());
  EXPECT_TRUE(raw->isEnabled());
  EXPECT_FALSE(w.Pages().IsBusy());
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(w.TeardownFinished());
}

TEST_F(MainWindow, SettingsFillTheControls) {
  // Puts a file at root/fw/touch.bin, the place the duviv entry's relative path names when read
  // from the System folder that holds the settings file.
  WriteBytes(root_ / "fw" / "touch.bin", "x");
  // The file is gone, its folder is there (a folder that is gone opens the
  // runtime root instead).
  const fs::path missingCfg = root_ / "cfgs" / "gone.cfg";
  fs::create_directories(missingCfg.parent_path());
  // A non-numeric port, a quoted enable value with a trailing space, and a relative firmware path
  // with backslashes.
  WriteBytes(root_ / "System" / "AppConfigInit.ini",
             "[NET INTERFACE]\r\nIP=10.0.0.7\r\nPort=abc\r\n"
             "[UPDATE]\r\nconfig path=" +
                 missingCfg.string() + "\r\nconfig enable=\"1 \"\r\n" +
                 "duviv path=..\\fw\\touch.bin\r\nduviv enable=1\r\n");
  Start();

  auto* chips = Control<QComboBox>(CONTROL_NAME(IDC_CHIP_TYPE));
  QStringList items;
  for (int i = 0; i < chips->count(); ++i) items << chips->itemText(i);
  // The chip list is filled from the shipped runtime tree even though no chip has been identified
  // yet.
  EXPECT_EQ(items, (QStringList{"RO7385", "RO9110R", "RO9110V"}));
  EXPECT_EQ(Control<QLineEdit>(CONTROL_NAME(IDC_IP_ADDRESS))->text(), "10.0.0.7");
  // The port text "abc" is not a number and shows as 0.
  EXPECT_EQ(Control<QLineEdit>(CONTROL_NAME(IDC_PORT))->text(), "0");

  auto* config = Control<CMyEditBrowseCtrl>(CONTROL_NAME(IDC_CONFIG_PATH));
  // A configuration file that does not exist leaves the path empty; the browse control opens in
  // its folder instead.
  EXPECT_EQ(config->text(), "");
  EXPECT_EQ(config->InitialFolder(), QString::fromStdString((root_ / "cfgs").string()));
  EXPECT_EQ(config->Filter(), "Config Files(*.cfg)|*.cfg|All Files(*.*)|*.*||");
  // The quoted value with a space does not count as enabled, so the box is clear and the path
  // control is disabled.
  EXPECT_FALSE(Control<QCheckBox>(CONTROL_NAME(IDC_CONFIG_ENABLE))->isChecked());
  EXPECT_FALSE(config->isEnabled());

  auto* duviv = Control<CMyEditBrowseCtrl>(CONTROL_NAME(IDC_DUVIV_PATH));
  // The path is shown exactly as stored, with its backslashes and relative prefix, and the cursor
  // stays at the end of the text.
  EXPECT_EQ(duviv->text(), "..\\fw\\touch.bin");
  EXPECT_EQ(duviv->cursorPosition(), duviv->text().size());
  EXPECT_EQ(duviv->Filter(), "Firmwave(*.bin)|*.bin|All Files (*.*)|*.*||");
  EXPECT_TRUE(Control<QCheckBox>(CONTROL_NAME(IDC_DUVIV_ENABLE))->isChecked());
  EXPECT_TRUE(duviv->isEnabled());

  auto* v64er = Control<CMyEditBrowseCtrl>(CONTROL_NAME(IDC_V64ER_PATH));
  // This control accepts both .bin and .hex files; the file sets no enable key for it, and it
  // stays disabled.
  EXPECT_EQ(v64er->Filter(), "Firmwave(*.bin,*.hex)|*.bin;*.hex|All Files (*.*)|*.*||");
  EXPECT_FALSE(v64er->isEnabled());
}

// A setting that went in place is stored, even when the folder could not be
// flushed afterwards: the log says so in one line and reports no failed write.
TEST_F(MainWindow, ASettingWhoseFolderFlushFailsIsStoredAndSaidOnce) {
  AddBridge(sim::ChipFamily::RU9);
  CKestranaDlg& w = Start();
  const QStringList before = LogLines(w.Log());
  // Writes inside the System folder still land, but flushing that folder fails for as long as this
  // object lives.
  platform::testing_support::ScopedFlushFault flush(root_ / "System");
  // The click rewrites the settings file, which triggers the failing flush.
  Control<QCheckBox>(CONTROL_NAME(IDC_CONFIG_ENABLE))->click();
  const QStringList added = LogLines(w.Log()).mid(before.size());
  // Exactly one new line: the stored-but-not-flushed notice, naming the settings file, with no
  // separate write-failure line.
  ASSERT_EQ(added.size(), 1) << added.join('\n').toStdString();
  EXPECT_TRUE(added[0].startsWith(QStringLiteral("文件已写入，但未能刷新到磁盘，断电后可能丢失：")))
      << added[0].toStdString();
  EXPECT_TRUE(added[0].contains(QStringLiteral("AppConfigInit.ini"))) << added[0].toStdString();
  // The value is in the file despite the failed flush.
  EXPECT_EQ(
      platform::IniGetString("UPDATE", "config enable", "", root_ / "System" / "AppConfigInit.ini"),
      "1");
}

TEST_F(MainWindow, PageButtonsAreInPlace) {
  AddBridge(sim::ChipFamily::RU9);
  Start();
  // Each page button's control name with the label it must show.
  const std::pair<QString, QString> buttons[] = {
      {CONTROL_NAME(IDC_DEMO), "触控演示"},    {CONTROL_NAME(IDC_RAW_DATA), "原始值"},
      {CONTROL_NAME(IDC_DIFF_DATA), "差值"},   {CONTROL_NAME(IDC_OBSERVE_DATA), "其它数据"},
      {CONTROL_NAME(IDC_OPTIONS), "数据选项"}, {CONTROL_NAME(IDC_CONFIG), "触控配置"},
      {CONTROL_NAME(IDC_NOISE), "噪声检测"},   {CONTROL_NAME(IDC_TEST_PAGE), "测试选项"}};
  for (const auto& [name, text] : buttons) {
    auto* button = Control<CMyButton>(name);
    // Stops at the first missing button, since Control only reports it and returns null.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), text);
    EXPECT_EQ(button->FaceStyle(), CMyButton::FACE_PAGE);
  }
}

// The toggling page buttons: which page shows, which one streams, and what
// the chip is told.
TEST_F(MainWindow, PageButtonsToggleTheirPages) {
  auto bridge = AddBridge(sim::ChipFamily::RU9);
  CKestranaDlg& w = Start();
  auto* area = Control<QStackedWidget>(CONTROL_NAME(IDC_PAGE_AREA));
  PageSwitcher& pages = w.Pages();
  // Returns which of the four data pages the stacked area shows, or -1 when it shows another page
  // such as the test page.
  auto shownPage = [&] {
    const QWidget* current = area->currentWidget();
    for (int page : {PAGE_DEMO, PAGE_RAW, PAGE_DIFF, PAGE_OBSERVE}) {
      if (current == area->widget(page)) return page;
    }
    return -1;
  };
  // Lists the data pages that are not stopped, always in the same fixed order, so the list can be
  // compared with each step's expected vector.
  auto running = [&] {
    std::vector<int> list;
    for (int page : {PAGE_DEMO, PAGE_RAW, PAGE_DIFF, PAGE_OBSERVE}) {
      if (!pages.IsPageStopped(page)) list.push_back(page);
    }
    return list;
  };
  // At start the demo shows and runs.
  EXPECT_EQ(shownPage(), PAGE_DEMO);
  EXPECT_EQ(running(), std::vector<int>{PAGE_DEMO});
  // Only a running page's own button stops the chip's stream: leaving a page
  // for another sends no stop command.
  auto stopCommands = [&] {
    int n = 0;
    for (const sim::ChipAccess& a : bridge->Chip().AccessLog()) {
      n += a.op == sim::AccessOp::Write && a.cmd == BridgeCmdStreamStop;
    }
    return n;
  };

  // current is the switcher's page, shown is the stacked widget's page, running is the pages left
  // unstopped, and the last two are the chip's state and the stop writes caused by this click.
  struct Step {
    QString button;
    int current;
    int shown;
    std::vector<int> running;
    bool chipStreaming;
    int stopCommands;
  } steps[] = {
      {CONTROL_NAME(IDC_RAW_DATA), PAGE_RAW, PAGE_RAW, {PAGE_RAW}, true, 0},  // from the demo
      {CONTROL_NAME(IDC_RAW_DATA), PAGE_RAW, PAGE_RAW, {}, false, 1},  // second press stops, page stays
      {CONTROL_NAME(IDC_RAW_DATA), PAGE_RAW, PAGE_RAW, {PAGE_RAW}, true, 0},
      {CONTROL_NAME(IDC_DIFF_DATA), PAGE_DIFF, PAGE_DIFF, {PAGE_DIFF}, true, 0},
      {CONTROL_NAME(IDC_OBSERVE_DATA), PAGE_OBSERVE, PAGE_OBSERVE, {PAGE_OBSERVE}, true, 0},
      // Touch reporting, no frames.
      {CONTROL_NAME(IDC_DEMO), PAGE_DEMO, PAGE_DEMO, {PAGE_DEMO}, false, 0},
      {CONTROL_NAME(IDC_OBSERVE_DATA), PAGE_OBSERVE, PAGE_OBSERVE, {PAGE_OBSERVE}, true, 0},
  };
  // The access log is cleared before each click, so stopCommands counts only that click's writes.
  // Switching RAW to DIFF sends 0 stops and the chip keeps streaming, while a second RAW press
  // sends 1 and leaves the page shown but stopped.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.button.toStdString());
    bridge->Chip().ClearAccessLog();
    Control<QPushButton>(step.button)->click();
    EXPECT_EQ(stopCommands(), step.stopCommands);
    EXPECT_EQ(pages.CurrentPage(), step.current);
    EXPECT_EQ(shownPage(), step.shown);
    EXPECT_EQ(running(), step.running);
    EXPECT_EQ(bridge->Chip().IsStreaming(), step.chipStreaming);
  }
  w.close();
  EXPECT_TRUE(w.TeardownFinished());
}

// A request stuck in the bridge (silent chip, ten-minute time-out) and a
// worker that keeps logging must not hold the close: the window gives the
// device link its budget and goes; the teardown ends once the request does.
TEST_F(MainWindow, CloseIsBoundedWithARequestStuckInTheBridge) {
  // A real clock makes the request's time-out count real time, so the read really sits in the
  // bridge.
  auto bridge = AddBridge(sim::ChipFamily::RU9, sim::SimClock::MakeReal());
  CKestranaDlg& w = Start();
  ASSERT_NE(g_pBridgeDevice.load(), nullptr);

  bridge->SetSilent(true);
  // 99 marks a read that has not returned. The read asks for four bytes with a 600000 ms time-out,
  // ten minutes.
  std::atomic<uint32_t> stuckResult{99};
  std::thread stuck([&] {
    uint8_t buffer[4] = {};
    stuckResult = ReadChipRegs(g_pBridgeDevice.load(), 0x8140, buffer, sizeof buffer, 600000);
  });
  std::atomic<bool> stopLogging{false};
  // Fills the log from a non-GUI thread for the whole close.
  std::thread logger([&] {
    while (!stopLogging) w.Log().AddLog(std::string("busy worker"), LOG_INFO);
  });
  // Waits until the stuck read is queued, so the close meets a busy request queue.
  ASSERT_TRUE(qttest::ProcessEventsUntil([] { return !GetRequestQueue().IsIdle(); }));

  // The close gives the device link 200 ms. It must return with the teardown still pending and the
  // read still holding 99.
  w.SetShutdownBudget(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  w.close();
  const auto took = std::chrono::steady_clock::now() - start;
  // Far below the request's ten minutes: only a hang could come near it.
  EXPECT_LT(took, std::chrono::seconds(60));
  EXPECT_FALSE(w.TeardownFinished());
  EXPECT_EQ(stuckResult.load(), 99u) << "the request is still stuck";

  // The logger is stopped and joined first. The unplug then ends the stuck read with 0, and the
  // teardown can finish within 30 seconds.
  stopLogging = true;
  logger.join();
  bridge->Unplug();  // the stuck read ends; the teardown finishes
  EXPECT_TRUE(w.WaitForTeardown(std::chrono::seconds(30)));
  stuck.join();
  EXPECT_EQ(stuckResult.load(), 0u);
  EXPECT_EQ(g_pBridgeDevice.load(), nullptr);
  EXPECT_FALSE(GetRequestQueue().HasDispatcher());
}

// --- The chip type in force ---

int ChipTypeIndex(QComboBox& chips, const QString& name) {
  // findText returns -1 for a name not in the list; that is reported, and setCurrentIndex(-1) then
  // clears the selection.
  const int index = chips.findText(name);
  EXPECT_GE(index, 0) << name.toStdString();
  return index;
}

// The options dialog the window shows: its "Aplly" writes the chip INI it
// loaded.
COptionDlg* ShownOptionDlg() {
  // Returns the first visible options dialog among the top-level widgets, or null when none is
  // shown.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dlg = qobject_cast<COptionDlg*>(widget); dlg != nullptr && dlg->isVisible()) {
      return dlg;
    }
  }
  return nullptr;
}

TEST_F(MainWindow, TheChipTypeListShowsNoChipBeforeOneIsIdentified) {
  Start();
  auto* chips = Control<QComboBox>(CONTROL_NAME(IDC_CHIP_TYPE));
  // The list is filled, yet no entry is selected and the text stays empty until a chip is
  // identified or chosen.
  ASSERT_GT(chips->count(), 0);
  EXPECT_EQ(chips->currentIndex(), -1);
  EXPECT_EQ(chips->currentText(), QString());
  window_->close();
}

// With no bridge, the user picks the chip: its profile is the one in force.
TEST_F(MainWindow, AChosenChipTypeBringsItsProfileAndOptionsFile) {
  const fs::path chipIni = root_ / "System" / "ChipIni";
  // Both shipped chip files are read before the window can touch them, so any change made later
  // can be detected.
  const std::string shippedRu9Ini = ReadBytes(chipIni / "RO9110V.ini");
  const std::string shippedDe7Ini = ReadBytes(chipIni / "RO7387Z.ini");
  CKestranaDlg& w = Start();
  // Before any choice, the sync flag address is 0x814E.
  ASSERT_EQ(g_wSyncFlagAddr.load(), 0x814E);
  auto* chips = Control<QComboBox>(CONTROL_NAME(IDC_CHIP_TYPE));
  // setCurrentIndex does not emit activated, which Qt raises only for a user's choice, so the
  // signal is emitted by hand to run the window's handler.
  chips->setCurrentIndex(ChipTypeIndex(*chips, "RO7387Z"));
  emit chips->activated(chips->currentIndex());

  EXPECT_EQ(GetChipName(), "RO7387Z");
  EXPECT_EQ(GetChipIniPath().filename(), "RO7387Z.ini");
  // The chosen chip moves the flag to 0x824E.
  EXPECT_EQ(g_wSyncFlagAddr.load(), 0x824E) << "the chip's ready flag";
  EXPECT_EQ(GetDataFormatStore().Format(DataKind::Diff).unit, 1) << "the chip's 2-byte diff values";

  // Apply must report Saved and change only the chosen chip's file, leaving the other chip's file
  // byte for byte as shipped.
  Control<CMyButton>(CONTROL_NAME(IDC_OPTIONS))->click();
  COptionDlg* options = ShownOptionDlg();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->OnBnClickedApply(), COptionDlg::ApplyResult::Saved);
  options->hide();
  EXPECT_NE(ReadBytes(chipIni / "RO7387Z.ini"), shippedDe7Ini);
  EXPECT_EQ(ReadBytes(chipIni / "RO9110V.ini"), shippedRu9Ini);
  w.close();
}

// A refresh whose geometry read fails keeps the rows and columns the chip
// INI just gave; the panel last read (perhaps another chip's) is not applied.
TEST_F(MainWindow, OnlyAGeometryReadThatSucceededIsAdopted) {
  auto bridge = AddBridge(sim::ChipFamily::RU9);
  CKestranaDlg& w = Start();
  // The geometry read from the live chip differs from the 7 by 9 written below, so the test can
  // tell which one was applied.
  const DataFormat read = GetDataFormatStore().Format(DataKind::Raw);
  ASSERT_NE(read.rows, 7);
  ASSERT_NE(read.cols, 9);

  const fs::path chipIni = root_ / "System" / "ChipIni" / "RO9110V.ini";
  ASSERT_TRUE(platform::IniWriteString("Option", "RawDataRows", "7", chipIni));
  ASSERT_TRUE(platform::IniWriteString("Option", "RawDataCols", "9", chipIni));
  // With the bridge gone, the TouchIC lamp's refresh cannot read the geometry; the chip name
  // stays, and the rows and columns come from the chip file.
  bridge->Unplug();
  Control<CMyButton>(CONTROL_NAME(IDC_TOUCHIC_LAMP))->click();
  EXPECT_EQ(GetChipName(), "RO9110V");
  EXPECT_EQ(GetDataFormatStore().Format(DataKind::Raw).rows, 7);
  EXPECT_EQ(GetDataFormatStore().Format(DataKind::Raw).cols, 9);
  w.close();
}

// A networked device that never answers holds a request without limit; the
// close goes back to the bridge, cuts that wait short and finishes.
TEST_F(MainWindow, CloseEndsARequestWaitingOnASilentNetworkedDevice) {
  AddBridge(sim::ChipFamily::RU9);
  CKestranaDlg& w = Start();
  // A networked device backed by its own simulated chip, set to receive frames and never answer.
  sim::SimChip chip;
  sim::SimTcpDevice device(chip);
  ASSERT_TRUE(device.Start());
  device.SetFault(sim::TcpDeviceFault::Silent);
  // Returns 1 once the bridge is linked to the local device's port.
  ASSERT_EQ(1u, ConnectNetworkDevice(*w.TcpLink(), g_pBridgeDevice.load(), "127.0.0.1",
                                     device.Port()));
  std::atomic<uint32_t> stuckResult{99};
  std::thread stuck([&] {
    uint8_t buffer[4] = {};
    // The read has no time-out, so only the close can end it.
    stuckResult = ReadChipRegs(g_pBridgeDevice.load(), 0x8140, buffer, sizeof buffer,
                               platform::kInfinite);
  });
  // The pages' own reads go there too: wait for this one to be on the wire.
  const std::vector<uint8_t> ours = {0x8D, 0x7C, 0x6B, 0x5A, 0x06, 0x00, 0x00, 0x00,
                                     0x00, 0x0F, 0x81, 0x40, 0x00, 0x04};
  // Compares each received frame byte for byte with this read's frame.
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] {
    const auto frames = device.Frames();
    return std::find(frames.begin(), frames.end(), ours) != frames.end();
  }));

  // The close must cut the endless wait short. The read then returns 0, and the dispatcher is
  // gone.
  w.close();
  EXPECT_TRUE(w.WaitForTeardown(std::chrono::seconds(30)));
  stuck.join();
  EXPECT_EQ(stuckResult.load(), 0u);
  EXPECT_FALSE(GetRequestQueue().HasDispatcher());
}

TEST_F(MainWindow, AReceivedImageNameFillsTheBridgeFirmwarePath) {
  CKestranaDlg& w = Start();
  // The network dialog exists from the start but stays hidden.
  ASSERT_NE(w.NetConnect(), nullptr);
  EXPECT_FALSE(w.NetConnect()->isVisible());
  // The received image name goes into the V64ER path as it stands.
  emit w.NetConnect()->imageReceived(QStringLiteral("bridge_v3.hex"));
  EXPECT_EQ(Control<QLineEdit>(CONTROL_NAME(IDC_V64ER_PATH))->text(),
            QStringLiteral("bridge_v3.hex"));
}

// "测试选项" stops the chip's stream and shows the module test page; a run of
// the page holds the window busy; Ctrl+F7 locks and unlocks its settings.
TEST_F(MainWindow, TestPageButtonShowsThePageAndARunHoldsTheWindow) {
  struct Runner : IModuleTestRunner {
    // Keeps the run's event sink so the test can end the run, and records the busy state seen as
    // the run starts.
    bool StartRun(const TestRunRequest&, ITestRunEvents& events) override {
      sink = &events;
      // The engine refuses a run while the window is busy.
      busyAtStart = StreamControl().IsBusy();
      return true;
    }
    ITestRunEvents* sink = nullptr;
    // Starts true, so the check fails unless StartRun ran and saw the window not busy.
    bool busyAtStart = true;
  } runner;
  auto bridge = AddBridge(sim::ChipFamily::RU9);
  CKestranaDlg& w = Start();
  auto* area = Control<QStackedWidget>(CONTROL_NAME(IDC_PAGE_AREA));
  // The raw page is set streaming first, so the test page's stop of the stream can be observed.
  Control<QPushButton>(CONTROL_NAME(IDC_RAW_DATA))->click();
  ASSERT_TRUE(bridge->Chip().IsStreaming());
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_PAGE))->click();
  EXPECT_EQ(area->currentWidget(), &w.TestPage());
  EXPECT_EQ(w.Pages().CurrentPage(), PAGE_TEST);
  EXPECT_TRUE(w.Pages().IsPageStopped(PAGE_RAW));
  EXPECT_FALSE(bridge->Chip().IsStreaming());
  // Showing the test page creates its settings file under test/test_file.
  EXPECT_TRUE(fs::exists(root_ / "test" / "test_file" / "test.ini"));

  w.TestPage().SetRunner(&runner);
  // The start button calls the runner. While the run is going the window is busy, the data buttons
  // are disabled, and the close is refused.
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_START))->click();
  ASSERT_NE(runner.sink, nullptr);
  EXPECT_FALSE(runner.busyAtStart);
  EXPECT_TRUE(w.IsBusy());
  EXPECT_FALSE(Control<QPushButton>(CONTROL_NAME(IDC_RAW_DATA))->isEnabled());
  EXPECT_FALSE(w.close()) << "a running test holds the window";
  prompts_.warnings.clear();
  TestRunOutcome outcome;
  outcome.passed = true;
  // A passed outcome ends the run, clears the busy state and writes an OK result file under
  // test/test_result.
  runner.sink->OnRunDone(outcome);
  EXPECT_FALSE(w.IsBusy());
  EXPECT_TRUE(fs::exists(root_ / "test" / "test_result" / "Result_OK_0.csv"));

  QShortcut* lockKey = nullptr;
  // Finds the window's Ctrl+F7 shortcut; if several match, the last one found is kept.
  for (QShortcut* s : w.findChildren<QShortcut*>()) {
    if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_F7)) lockKey = s;
  }
  ASSERT_NE(lockKey, nullptr);
  // Each activation flips the test page lock: locked by key first, then unlocked again.
  emit lockKey->activated();
  EXPECT_EQ(w.TestPage().Lock(), LockState::LockedByKey);
  emit lockKey->activated();
  EXPECT_EQ(w.TestPage().Lock(), LockState::Unlocked);
  w.close();
  EXPECT_TRUE(w.TeardownFinished());
}

// Not checks: with KESTRANA_SCREENSHOT_DIR=<folder> these save the pictures
// of docs/images (the window as the program runs on the simulated bridge).
TEST_F(MainWindow, ConfigButtonOpensTheEditorOnTheChipsItemsAndSendsThroughIt) {
  auto bridge = AddBridge(sim::ChipFamily::RU9);
  CKestranaDlg& w = Start();
  // The button opens an editor that already holds the chip's items and a grid with pages.
  Control<QPushButton>(CONTROL_NAME(IDC_CONFIG))->click();
  CConfigDlg* editor = w.ConfigDlg();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(editor->Config().Items().empty());
  EXPECT_FALSE(editor->Grid().Model().Pages().empty());

  // A send from the editor raises no warning and leaves the connection links out of exclusive mode
  // when it returns.
  editor->findChild<QPushButton*>(CONTROL_NAME(IDC_CFG_SEND))->click();
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join('|').toStdString();
  EXPECT_FALSE(w.Links().Exclusive());
  // Every press opens another editor; a closed one deletes itself.
  editor->close();
  // The editor's removal happens through the event loop, so the test waits until the window no
  // longer reports one.
  EXPECT_TRUE(qttest::ProcessEventsUntil([&] { return w.ConfigDlg() == nullptr; }));
  w.close();
}

// Notes, as the waiting dialog comes up, whether the connection links stand
// aside (the send starts on its worker right after).
class WaitingDialogWatch : public QObject {
 public:
  // The links are held by reference, so the watch must not outlive the window's connection links.
  explicit WaitingDialogWatch(ConnectionLinks& links) : links_(links) {}
  std::vector<bool> exclusiveAtShow;

 protected:
  // Records Exclusive() at each show of a waiting dialog and returns false, so every event still
  // reaches its target.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<CWaittingDlg*>(watched) != nullptr) {
      exclusiveAtShow.push_back(links_.Exclusive());
    }
    return false;
  }

 private:
  ConnectionLinks& links_;
};

TEST_F(MainWindow, TheNoiseViewsSendsHoldTheDeviceEventsBackWhileTheyRun) {
  auto bridge = AddBridge(sim::ChipFamily::RU9);
  // A noise area on the chip gives the noise dialog data to send.
  sim::AddNoiseArea(bridge->Chip(), sim::NoiseAreaConfig::For(sim::ChipFamily::RU9));
  CKestranaDlg& w = Start();
  Control<QPushButton>(CONTROL_NAME(IDC_NOISE))->click();
  CNoiseDlg* noise = w.NoiseDlg();
  ASSERT_NE(noise, nullptr);
  ASSERT_TRUE(noise->isVisible());
  WaitingDialogWatch watch(w.Links());
  // Installed on the application, so the filter sees show events of dialogs anywhere in the
  // program.
  qApp->installEventFilter(&watch);
  noise->OnBnClickedSendConfig();  // a send
  noise->close();                  // the restore, a second one
  qApp->removeEventFilter(&watch);
  // Two waiting dialogs, one for the send and one for the restore on close, each shown while the
  // links were exclusive. The links end up released, with one saved notice and no warnings.
  EXPECT_EQ(watch.exclusiveAtShow, (std::vector<bool>{true, true}));
  EXPECT_FALSE(w.Links().Exclusive());
  EXPECT_EQ(prompts_.infos, QStringList{QString::fromUtf8(kNoiseSavedText)});
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join('|').toStdString();
  w.close();
}

TEST_F(MainWindow, DeviceEventsWaitWhileASendOwnsTheDevice) {
  CKestranaDlg& w = Start();
  platform::HotplugEvent arrival;
  arrival.action = platform::HotplugAction::Added;
  arrival.kind = platform::HotplugKind::ProgrammingDevice;
  // While the links are exclusive, the arrival is held back; it takes effect at EndExclusive.
  w.Links().BeginExclusive();
  w.Links().HandleDeviceEvent(arrival);
  EXPECT_FALSE(w.Links().ProgrammingPresent());
  w.Links().EndExclusive();
  EXPECT_TRUE(w.Links().ProgrammingPresent());
  w.close();
}

TEST_F(MainWindow, TheNodeThresholdButtonOpensTheSamplingDialog) {
  CKestranaDlg& w = Start();
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_PAGE))->click();
  bool opened = false;
  // The button's dialog runs its own event loop inside the click, so this zero-delay timer fires
  // there, checks the dialog and rejects it. Without that loop the timer would not fire before the
  // check below.
  QTimer::singleShot(0, &w, [&] {
    auto* dlg = w.findChild<CSampleDlg*>();
    opened = dlg != nullptr && dlg->isVisible() && dlg->windowTitle() == QStringLiteral("调参采样");
    if (dlg != nullptr) dlg->reject();
  });
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_NODE_THRESHOLD))->click();
  EXPECT_TRUE(opened);
  // After the reject, no sampling dialog is left under the window.
  EXPECT_EQ(w.findChild<CSampleDlg*>(), nullptr);
  w.close();
}

// Stands in for the test engine: counts the runs and keeps the last one's
// events so that a test can end it.
struct CountingRunner : IModuleTestRunner {
  // Each call counts one start and replaces the kept sink with that run's events.
  bool StartRun(const TestRunRequest&, ITestRunEvents& events) override {
    sink = &events;
    ++starts;
    return true;
  }
  ITestRunEvents* sink = nullptr;
  int starts = 0;
};

TEST_F(MainWindow, TheModuleTestButtonStartsTheTestPagesRun) {
  CountingRunner runner;
  CKestranaDlg& w = Start();
  w.TestPage().SetRunner(&runner);
  auto* button = Control<QPushButton>(CONTROL_NAME(IDC_MODULE_TEST));
  EXPECT_EQ(button->text(), QStringLiteral("模组测试"));
  button->click();
  // One click starts exactly one run and disables the button until the run ends.
  ASSERT_EQ(runner.starts, 1);
  EXPECT_TRUE(w.IsBusy());
  EXPECT_FALSE(button->isEnabled()) << "no second run while one is going";
  runner.sink->OnRunDone(TestRunOutcome{});
  // Busy clears through the event loop after the run ends, which enables the button again.
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return !w.IsBusy(); }));
  EXPECT_TRUE(button->isEnabled());
  w.close();
  EXPECT_TRUE(w.TeardownFinished());
}

// An arrival reaches the test page, which starts its automatic test; while
// the window is busy the arrival is dropped.
TEST_F(MainWindow, AnArrivalStartsTheAutomaticTest) {
  CountingRunner runner;
  CKestranaDlg& w = Start();
  w.TestPage().SetRunner(&runner);
  // The check box turns on the automatic test that an arrival starts.
  Control<QCheckBox>(CONTROL_NAME(IDC_TEST_AUTO_TEST))->click();
  platform::HotplugEvent arrival;
  arrival.action = platform::HotplugAction::Added;
  arrival.kind = platform::HotplugKind::ProgrammingDevice;
  // While the window is busy the arrival is dropped: after one pass of events, no run has started.
  w.SetBusy(BusyOwner::Update);
  w.Links().HandleDeviceEvent(arrival);
  QCoreApplication::processEvents();
  EXPECT_EQ(runner.starts, 0);
  w.SetBusy(BusyOwner::None);
  // Once idle, the same arrival starts one run, which holds the window busy until it ends.
  w.Links().HandleDeviceEvent(arrival);
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return runner.starts == 1; }));
  EXPECT_TRUE(w.IsBusy());
  runner.sink->OnRunDone(TestRunOutcome{});
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return !w.IsBusy(); }));
  w.close();
  EXPECT_TRUE(w.TeardownFinished());
}

class Screenshot : public MainWindow {
 protected:
  // The window on a real clock, shown and connected. module: the fault
  // profile of a whole simulated module (as KESTRANA_SIM_MODULE names it);
  // null for a panel only.
  CKestranaDlg* Open(const char* module = nullptr) {
    // Returns null when the variable is unset; each screenshot test then skips.
    const char* dir = std::getenv("KESTRANA_SCREENSHOT_DIR");
    if (dir == nullptr) return nullptr;
    dir_ = fs::path(dir);
    // A named module comes from MakeSimulatedBridge; otherwise an RU9 bridge gets a data plane and
    // a noise area fed from that plane, so the views have moving data.
    if (module != nullptr) {
      backend_->AddBridge(MakeSimulatedBridge(module, sim::SimClock::MakeReal()));
    } else {
      auto bridge = AddBridge(sim::ChipFamily::RU9, sim::SimClock::MakeReal());
      const sim::DataPlane& panel =
          sim::AddDataPlane(bridge->Chip(), sim::DataPlaneConfig::For(sim::ChipFamily::RU9));
      sim::AddNoiseArea(bridge->Chip(), sim::NoiseAreaConfig::For(sim::ChipFamily::RU9), &panel);
    }
    // Uses the real WaitAny, so the connection monitor runs as it does in the program.
    CKestranaDlg& w = Start(&platform::Event::WaitAny);
    w.resize(1280, 760);
    w.show();
    // Waits for the window to show and for the USB link line, so pictures are taken on a connected
    // window.
    EXPECT_TRUE(qttest::ProcessEventsUntil([&] {
      return w.isVisible() && LogLines(w.Log()).contains(QStringLiteral("USB已连接"));
    }));
    return &w;
  }
  // Pumps events until more than ms milliseconds have passed, then runs one more pass so the last
  // updates are drawn.
  static void Run(int ms) {
    QElapsedTimer timer;
    timer.start();
    qttest::ProcessEventsUntil([&] { return timer.elapsed() > ms; });
    QCoreApplication::processEvents();
  }
  // Saves the window's grab under dir_ and closes the window.
  void Save(CKestranaDlg& w, const char* name) {
    EXPECT_TRUE(w.grab().save(QString::fromStdString((dir_ / name).string())));
    w.close();
  }
  fs::path dir_;
};

TEST_F(Screenshot, MainWindowWithTheRawView) {
  CKestranaDlg* w = Open();
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  // Reads register 8140 so the register panel shows a value in the picture.
  Control<QComboBox>(CONTROL_NAME(IDC_ADDRESS))->setCurrentText(QStringLiteral("8140"));
  Control<QPushButton>(CONTROL_NAME(IDC_READ))->click();
  Control<QPushButton>(CONTROL_NAME(IDC_RAW_DATA))->click();
  Run(1500);
  Save(*w, "main-window.png");
}

TEST_F(Screenshot, RawViewColourScaleWithStatistics) {
  CKestranaDlg* w = Open();
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  Control<QPushButton>(CONTROL_NAME(IDC_RAW_DATA))->click();
  CRawDataLayout* raw = w->findChild<CRawDataLayout*>();
  ASSERT_NE(raw, nullptr);
  // Switches the raw view to its colour scale with statistics before the 2 s of frames.
  raw->RunCommand(CRawDataLayout::kCmdRawColourScale);
  Run(2000);
  Save(*w, "raw-view.png");
}

TEST_F(Screenshot, ConfigEditorWithTheRO9110VItems) {
  CKestranaDlg* w = Open();
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  // The editor is grabbed on its own, then closed before the window.
  Control<QPushButton>(CONTROL_NAME(IDC_CONFIG))->click();
  CConfigDlg* editor = w->ConfigDlg();
  ASSERT_NE(editor, nullptr);
  editor->resize(1100, 620);
  // A changed value shows its name in red.
  editor->Config().Items()[3].value = "9";
  Run(500);
  EXPECT_TRUE(editor->grab().save(QString::fromStdString((dir_ / "config-editor.png").string())));
  editor->close();
  w->close();
}

TEST_F(Screenshot, DemoWithTrails) {
  CKestranaDlg* w = Open();
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  CDemo* demo = w->findChild<CDemo*>();
  ASSERT_NE(demo, nullptr);
  // Points joined by lines, with auto clear off, so trails build up over the 6 s run.
  demo->SetMode(DemoDrawMode::PointsAndLines);
  demo->SetAutoClear(false);
  // The demo is the start page and streams from the start.
  Run(6000);
  Save(*w, "demo-trails.png");
}

TEST_F(Screenshot, NoiseViewWithItsSidePanel) {
  CKestranaDlg* w = Open();
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  Control<QPushButton>(CONTROL_NAME(IDC_NOISE))->click();
  CNoiseDlg* noise = w->NoiseDlg();
  ASSERT_NE(noise, nullptr);
  ASSERT_TRUE(noise->isVisible());
  // Turns on averaging and opens the side panel before 3 s of frames.
  noise->findChild<QCheckBox*>(CONTROL_NAME(IDC_NOISE_AVG))->setChecked(true);
  noise->OnBnClickedPanelToggle();
  Run(3000);
  EXPECT_TRUE(noise->grab().save(QString::fromStdString((dir_ / "noise-view.png").string())));
  noise->close();
  w->close();
}

TEST_F(Screenshot, SamplingDialogWithTheMaximumLimits) {
  CKestranaDlg* w = Open();
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_PAGE))->click();
  // The dialog is built directly on a sample store under test/test_sample, with the window as
  // parent.
  SampleStore samples(root_.path() / "test" / "test_sample");
  CSampleDlg dlg(GetDataFormatStore(), nullptr, prompts_, samples, GetTestIniPath(), w);
  dlg.resize(1500, 800);
  dlg.show();
  // The same handler is called before and after 1.5 s of frames.
  dlg.OnBnClickedStartSample();
  Run(1500);
  dlg.OnBnClickedStartSample();
  // Answers the ratio question with default ratios, so the parameter calculation runs without a
  // dialog.
  dlg.SetRatioAsker([] { return std::optional<AdjustRatios>(AdjustRatios{}); });
  dlg.OnBnClickedCalcParams();
  Control<QComboBox>(CONTROL_NAME(IDC_SAMPLE_PARAM_TYPE))->setCurrentIndex(CSampleDlg::kTypeMax);
  dlg.OnCbnSelchangeParamType(CSampleDlg::kTypeMax);
  Run(500);
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString((dir_ / "sampling-dialog.png").string())));
  // Queues a false answer for any question the reject asks.
  prompts_.answers = {false};
  dlg.reject();
  w->close();
}

TEST_F(Screenshot, TestPageWithItsSettings) {
  // A line's setup: version check with two files, counters of a shift.
  WriteBytes(root_.path() / "test" / "test_file" / "RO9110V_v1.2.bin", "firmware");
  WriteBytes(root_.path() / "test" / "test_file" / "RO9110V_line.cfg", "config");
  WriteBytes(root_.path() / "test" / "test_file" / "test.ini",
             "[Test Enable]\r\nSensorTest=0\r\nVersionCheck=1\r\nVAzezu.cfg=1\r\n"
             "VAzezu.bin=1\r\nSensor ID Test=1\r\n"
             "[Test File]\r\nVAzezu_CONFIG=..\\test\\test_file\\RO9110V_line.cfg\r\n"
             "VAzezu_BIN=..\\test\\test_file\\RO9110V_v1.2.bin\r\n"
             "[Test Threhold]\r\nMax=3200\r\nMin=1200\r\nSensor ID=3\r\n");
  WriteBytes(root_.path() / "test" / "test_result" / "TestReport.ini",
             "[Test Report]\r\nUniformityTestFaileCnt=2\r\nOpenShortTestFailedCnt=1\r\n"
             "TotalTestCnt=150\r\nTotalFailedCnt=3\r\n");
  CKestranaDlg* w = Open();
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_PAGE))->click();
  Run(500);
  Save(*w, "test-page.png");
}

TEST_F(Screenshot, TestPageAfterAnNgRunWithItsShortLines) {
  // The placeholder the program's run script stages for the simulator.
  WriteBytes(root_.path() / "System" / "ShortFw.bin", std::string(kShortFirmwareBytes, '\0'));
  CKestranaDlg* w = Open("tx-short");
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_PAGE))->click();
  Run(500);
  CDlgTest& page = w->TestPage();
  // Starts the test on the short module and waits until the run ends; its log must show NG.
  page.OnBnClickedStartTest();
  ASSERT_TRUE(page.IsRunning());
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return !page.IsRunning(); }));
  EXPECT_TRUE(LogLines(w->Log()).contains(QStringLiteral("NG")));
  Run(500);
  Save(*w, "test-page-ng.png");
}

TEST_F(Screenshot, UpdatePanelAfterASuccessfulUpdate) {
  // The program's own simulated bridge: bridge, firmware and configuration
  // from the demonstration files the run script stages for it.
  CKestranaDlg* w = Open("good");
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  // Writes the update files under sim-demo and selects the update steps before the update panel
  // opens.
  window_test::ChooseUpdateSteps(*w, window_test::WriteUpdateFiles(root_.path() / "sim-demo"));
  w->Panels().Toggle(0);
  // Counts Finished signals; the first argument of the only one must be true, and the log is
  // printed if it is not.
  QSignalSpy finished(&w->Updates(), &UpdateRunner::Finished);
  Control<QPushButton>(CONTROL_NAME(IDC_UPDATE))->click();
  // Waits up to 30000 ms for the update to finish.
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return finished.count() == 1; }, 30000));
  EXPECT_TRUE(finished.at(0).at(0).toBool()) << LogLines(w->Log()).join('\n').toStdString();
  Run(500);
  Save(*w, "update-panel.png");
}

TEST_F(Screenshot, NetworkPanelOnTheLoopbackAddress) {
  // Only the loopback address is ever shown; nothing connects.
  ASSERT_TRUE(platform::IniWriteString("NET INTERFACE", "IP", "127.0.0.1",
                                       root_.path() / "System/AppConfigInit.ini"));
  // The loopback address written before Open is what the network panel shows.
  CKestranaDlg* w = Open();
  if (w == nullptr) GTEST_SKIP() << "KESTRANA_SCREENSHOT_DIR not set";
  EXPECT_EQ(Control<QLineEdit>(CONTROL_NAME(IDC_IP_ADDRESS))->text(), QStringLiteral("127.0.0.1"));
  w->Panels().Toggle(1);
  Run(500);
  Save(*w, "network-panel.png");
}

}  // namespace
