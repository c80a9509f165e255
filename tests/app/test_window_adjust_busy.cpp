// The noise view's auto-adjust on the main window and the simulated bridge:
// held in the middle of its sweep (one of its sends waits at a gate), the
// window is busy with it, so every other writer of the chip is refused with
// the adjust's own text and sends nothing; an arrival meanwhile is handled
// once it has ended, and closing the window stops it and restores the chip.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/devices/ConnectionLinks.h"
#include "app/window/MainCommands.h"
#include "app/window/PageSwitcher.h"
#include "app/window/SlidingPanels.h"
#include "app/window/UpdateRunner.h"
#include "device/StreamControl.h"
#include "device/config/Config.h"
#include "device/link/RequestQueue.h"
#include "moduletest/widgets/DlgTest.h"
#include "moduletest/widgets/samples/SampleDlg.h"
#include "platform/files/AtomicFile.h"
#include "programming/widgets/ConfigDlg.h"
#include "sim/noise/NoiseArea.h"
#include "tests/app/WindowRig.h"
#include "tests/device/GateLink.h"
#include "tests/ui/QtTestUtil.h"
#include "views/widgets/noise/NoiseDlg.h"

namespace {

using namespace window_test;

constexpr uint16_t kBlockBase = 0x8047;
constexpr size_t kBlockLength = 186;

class WindowDuringAdjust : public WindowRig {
 protected:
  std::shared_ptr<sim::SimBridge> MakeBridge() override {
    auto bridge = sim::MakeDefaultBridge(sim::ChipFamily::RU9);
    noise_ = &sim::AddNoiseArea(bridge->Chip(), sim::NoiseAreaConfig::For(sim::ChipFamily::RU9));
    return bridge;
  }
  void TearDown() override {
    // Whatever a failed check left waiting behind the gate may go on, so
    // that the window can close.
    if (gate_) gate_->open_.Set();
    window_.reset();
    gate_.reset();
    GetRequestQueue().SelectLink(nullptr);
    WindowRig::TearDown();
  }

  std::vector<uint8_t> ChipBlock() { return bridge_->Chip().PeekRange(kBlockBase, kBlockLength); }
  CNoiseDlg& Noise() { return *window_->NoiseDlg(); }

  // Opens the noise view and starts an auto-adjust whose send number
  // `heldSend` (from 1) waits at the gate: the run is then surely under way.
  void StartHeldAdjust(int heldSend = 1) {
    original_ = ChipBlock();
    gate_ = std::make_unique<GateLink>(*g_pBridgeDevice.load());
    gate_->GateAt(heldSend);
    GetRequestQueue().SelectLink(gate_.get());
    Control<QPushButton>(CONTROL_NAME(IDC_NOISE))->click();
    Noise().OnBnClickedPanelToggle();
    Noise().OnBnClickedAutoAdjust();
    ASSERT_EQ(Noise().AdjustStateNow(), AdjustState::Running);
    ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return gate_->reached_.IsSet(); }));
  }
  bool AdjustOver() {
    return qttest::ProcessEventsUntil([&] { return Noise().AdjustStateNow() == AdjustState::Idle; },
                                      120000);
  }
  // Nothing but the held send is on its way to the chip.
  void ExpectNothingQueued() {
    QCoreApplication::processEvents();
    EXPECT_EQ(GetRequestQueue().Count(), 0u);
  }
  int LinesWith(const QString& text) {
    return static_cast<int>(LogLines(window_->Log()).count(text));
  }

  sim::NoiseArea* noise_ = nullptr;
  std::unique_ptr<GateLink> gate_;
  std::vector<uint8_t> original_;
};

TEST_F(WindowDuringAdjust, EveryOtherWriterOfTheChipIsRefusedWithTheAdjustsText) {
  CKestranaDlg& w = *window_;
  const QString adjustText = QString::fromUtf8(kAdjustBusyText);
  // An update that would burn the configuration, the editor open and the
  // test page shown, as an operator leaves them.
  ChooseUpdateSteps(w, UpdateFiles{{}, {}, WriteUpdateFiles(root_.path() / "files").config});
  w.Panels().Toggle(0);
  Control<QPushButton>(CONTROL_NAME(IDC_CONFIG))->click();
  ASSERT_NE(w.ConfigDlg(), nullptr);
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_PAGE))->click();
  CDlgTest& page = w.TestPage();
  StartHeldAdjust();
  ASSERT_TRUE(w.IsBusy());
  EXPECT_EQ(w.BusyWith(), BusyOwner::AutoAdjust);
  EXPECT_EQ(w.Pages().BusyWith(), BusyOwner::AutoAdjust);

  auto* update = Control<QPushButton>(CONTROL_NAME(IDC_UPDATE));
  auto* autoUpdate = Control<QPushButton>(CONTROL_NAME(IDC_AUTO_UPDATE));
  EXPECT_FALSE(update->isEnabled());
  QTest::mouseClick(update, Qt::LeftButton);
  EXPECT_FALSE(w.Updates().TryStart());
  // Pressed with the mouse, as every press on the window while it is busy.
  const QString autoText = autoUpdate->text();
  QTest::mouseClick(autoUpdate, Qt::LeftButton);
  EXPECT_FALSE(w.Updates().IsEnabled());
  EXPECT_EQ(autoUpdate->text(), autoText);
  EXPECT_FALSE(w.Updates().Running());

  auto* moduleTest = Control<QPushButton>(CONTROL_NAME(IDC_MODULE_TEST));
  EXPECT_FALSE(moduleTest->isEnabled());
  QTest::mouseClick(moduleTest, Qt::LeftButton);
  EXPECT_FALSE(page.IsRunning());

  // The page's own starts (the keyboard reaches them) and a scanned Test ID
  // are refused with the adjust's line.
  page.OnBnClickedStartTest();
  page.OnBnClickedRetest();
  auto* testId = Control<QLineEdit>(CONTROL_NAME(IDC_TEST_ID));
  QTest::keyClicks(testId, QStringLiteral("12345678901"));
  EXPECT_FALSE(page.IsRunning());
  EXPECT_EQ(LinesWith(adjustText), 3);
  EXPECT_TRUE(testId->text().isEmpty());
  EXPECT_TRUE(testId->isEnabled());
  page.OnBnClickedNodeThreshold();
  EXPECT_EQ(w.findChild<CSampleDlg*>(), nullptr);
  EXPECT_EQ(LinesWith(adjustText), 4);
  page.OnBnClickedResetStatistics();
  EXPECT_EQ(LinesWith(QStringLiteral("自动调频进行中，不能重置统计信息，请先停止或等待其完成！")),
            1);

  w.ConfigDlg()->OnBnClickedReadCfg();
  w.ConfigDlg()->OnBnClickedSendCfg();
  EXPECT_EQ(prompts_.warnings, QStringList(2, adjustText));

  for (const char* name :
       {"IDC_READ", "IDC_WRITE", "IDC_AXIS_X2X", "IDC_AXIS_Y2Y", "IDC_AXIS_X2Y"}) {
    auto* button = Control<QPushButton>(QString::fromLatin1(name));
    EXPECT_FALSE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  w.Commands().SwapAxes(AxisSwap::X2X);
  EXPECT_FALSE(LogLines(w.Log()).join('\n').contains(QStringLiteral("[Read]")));
  // Not a burn or a test named anywhere.
  for (const QString& line : LogLines(w.Log()) + prompts_.warnings + prompts_.infos) {
    EXPECT_FALSE(line.contains(QStringLiteral("测试进行中")) ||
                 line.contains(QStringLiteral("烧录")))
        << line.toStdString();
  }
  ExpectNothingQueued();

  // The run goes on to its end; the chip saw its sends and its restore only.
  gate_->open_.Set();
  ASSERT_TRUE(AdjustOver());
  EXPECT_FALSE(w.IsBusy());
  EXPECT_EQ(ChipBlock(), original_);
  EXPECT_EQ(noise_->RawFrameIndices().size(), 51u);
  EXPECT_FALSE(w.Updates().Running());
  EXPECT_FALSE(page.IsRunning());
  EXPECT_TRUE(update->isEnabled());
}

// The sampling dialog is open when the run starts (the test starts it past
// the dialog's modality): its start and its closing restore are refused with
// the adjust's text, and its closing sends the chip nothing.
TEST_F(WindowDuringAdjust, TheSamplingDialogsJobsAreRefused) {
  CKestranaDlg& w = *window_;
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_PAGE))->click();
  bool checked = false;
  QTimer::singleShot(0, &w, [&] {
    auto* dlg = w.findChild<CSampleDlg*>();
    ASSERT_NE(dlg, nullptr);
    StartHeldAdjust();
    if (!w.IsBusy()) {
      ADD_FAILURE() << "the window is not busy with the run";
      gate_->open_.Set();
      dlg->reject();
      return;
    }
    dlg->OnBnClickedStartSample();
    ExpectNothingQueued();
    dlg->reject();
    checked = true;
  });
  Control<QPushButton>(CONTROL_NAME(IDC_TEST_NODE_THRESHOLD))->click();
  ASSERT_TRUE(checked);
  EXPECT_EQ(
      LinesWith(QStringLiteral("自动调频进行中，无法为采样准备芯片配置，请先停止或等待其完成！")),
      1);
  EXPECT_EQ(LinesWith(QStringLiteral("自动调频进行中，无法恢复芯片配置，请先停止或等待其完成！")),
            1);
  EXPECT_FALSE(LogLines(w.Log()).join('\n').contains(QStringLiteral("模组测试进行中")));
  ExpectNothingQueued();
  gate_->open_.Set();
  ASSERT_TRUE(AdjustOver());
  EXPECT_EQ(ChipBlock(), original_);
}

// "Auto Update" armed: a bridge arrival during the run waits for its end
// and then starts the update, as an arrival after a send does.
TEST_F(WindowDuringAdjust, AnArrivalDuringTheRunIsHandledOnceItHasEnded) {
  CKestranaDlg& w = *window_;
  w.Panels().Toggle(0);
  QSignalSpy finished(&w.Updates(), &UpdateRunner::Finished);
  // Armed, it runs once at once (nothing ticked: a short run).
  ChooseUpdateSteps(w, UpdateFiles{});
  Control<QPushButton>(CONTROL_NAME(IDC_AUTO_UPDATE))->click();
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return finished.count() == 1; }));
  StartHeldAdjust();
  platform::HotplugEvent arrival;
  arrival.action = platform::HotplugAction::Added;
  arrival.kind = platform::HotplugKind::ProgrammingDevice;
  w.Links().HandleDeviceEvent(arrival);
  EXPECT_FALSE(w.Links().ProgrammingPresent()) << "held while the run owns the device";
  EXPECT_FALSE(w.Updates().Running());
  gate_->open_.Set();
  ASSERT_TRUE(AdjustOver());
  EXPECT_TRUE(w.Links().ProgrammingPresent());
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return finished.count() == 2; }));
  EXPECT_EQ(ChipBlock(), original_);
  Control<QPushButton>(CONTROL_NAME(IDC_AUTO_UPDATE))->click();
}

// Closing the window is not refused: the run is stopped and restores the
// chip before the devices go.
TEST_F(WindowDuringAdjust, ClosingTheWindowStopsTheRunAndRestoresTheChip) {
  CKestranaDlg& w = *window_;
  StartHeldAdjust(3);
  ASSERT_NE(ChipBlock(), original_) << "the run's first sends are in the chip";
  // The held send goes on once the run has been asked to stop.
  QTimer opener;
  QObject::connect(&opener, &QTimer::timeout, [&] {
    if (w.NoiseDlg() == nullptr || Noise().AdjustStateNow() == AdjustState::Stopping) {
      gate_->open_.Set();
    }
  });
  opener.start(1);
  EXPECT_TRUE(w.close());
  opener.stop();
  EXPECT_TRUE(w.TeardownFinished());
  EXPECT_TRUE(prompts_.infos.isEmpty()) << prompts_.infos.join('|').toStdString();
  EXPECT_EQ(ChipBlock(), original_);
  EXPECT_LT(noise_->RawFrameIndices().size(), 51u);
}

// The chip takes no block from the run's third send on: the run's restore
// and the view's closing restore both fail. Opened again, the view moves
// the only copy of the block from before the run aside, says where it is in
// one box, and backs up what the chip holds now.
TEST_F(WindowDuringAdjust, TheBackupAFailedRestoreLeftIsMovedAsideNotOverwritten) {
  const fs::path backup = CfgBackupPath("RO9110V");
  StartHeldAdjust(3);
  const std::vector<uint8_t> changed = ChipBlock();
  ASSERT_NE(changed, original_);
  std::string before;
  ASSERT_TRUE(platform::ReadFileBytes(backup, &before, 1 << 16));
  gate_->FailBlockWrites(true);
  Noise().OnBnClickedAutoAdjust();  // stop
  gate_->open_.Set();
  ASSERT_TRUE(AdjustOver());
  Noise().close();
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return !Noise().Sending(); }));
  // A failed restore is told through a posted hand-over, which may still be
  // on its way when the close has returned.
  const QString restoreFailed = QStringLiteral("还原配置失败，请手动还原配置");
  qttest::ProcessEventsUntil([&] { return prompts_.warnings.count(restoreFailed) >= 2; });
  EXPECT_EQ(prompts_.warnings.count(restoreFailed), 2)
      << prompts_.warnings.join('|').toStdString();
  const std::vector<uint8_t> left = ChipBlock();
  ASSERT_NE(left, original_);

  gate_->FailBlockWrites(false);
  prompts_.warnings.clear();
  Control<QPushButton>(CONTROL_NAME(IDC_NOISE))->click();
  const fs::path aside = backup.parent_path() / "RO9110V_Back_unrestored.cfg";
  ASSERT_EQ(prompts_.warnings.size(), 1) << prompts_.warnings.join('|').toStdString();
  EXPECT_TRUE(prompts_.warnings[0].contains(QString::fromStdString(aside.string())));
  EXPECT_TRUE(prompts_.warnings[0].contains(QStringLiteral("ConfigFile")));
  std::string moved;
  ASSERT_TRUE(platform::ReadFileBytes(aside, &moved, 1 << 16));
  EXPECT_EQ(moved, before);
  // The new backup is of the block the chip holds now.
  CConfig fromFile;
  fromFile.LoadCfgFile(backup);
  // (The file's last byte is the block's fresh flag, which a write sets.)
  EXPECT_EQ(
      std::vector<uint8_t>(fromFile.Block().begin(), fromFile.Block().begin() + kBlockLength - 1),
      std::vector<uint8_t>(left.begin(), left.end() - 1));
  Noise().close();
  ASSERT_TRUE(qttest::ProcessEventsUntil([&] { return !Noise().Sending(); }));
  EXPECT_EQ(prompts_.warnings.size(), 1);
}

}  // namespace
