// The configuration editor on a simulated chip: loading the chip's item
// file, in-place edits written back through the block, the many-values
// commands, read/save/load, and sends beside the waiting dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>
#include <thread>

#include "device/ChipGlobals.h"
#include "programming/widgets/ConfigDlg.h"
#include "programming/widgets/ConfigGridView.h"
#include "tests/device/ConfigTestUtil.h"
#include "tests/ui/FakePrompts.h"
#include "ui/ControlIds.h"
#include "ui/MyEditBrowseCtrl.h"
#include "ui/UiBridge.h"
#include "ui/WaittingDlg.h"

namespace {

namespace fs = std::filesystem;
using sim::ChipFamily;

// Two levels above the test data directory lies resources/runtime/System, the directory whose item
// files and chip profiles the program ships.
const fs::path kShippedSystem = fs::path(KESTRANA_TEST_DATA_DIR).parent_path().parent_path() /
                                "resources" / "runtime" / "System";

class ConfigDlgTest : public ConfigTest {
 protected:
  // Each test starts with the shutdown flag clear and with the shipped RO9110V item file and chip
  // profile copied under the test root. The chip name is set so the editor's own lookup finds
  // RO9110V_demo.sc.
  void SetUp() override {
    ConfigTest::SetUp();
    g_shuttingDown = false;
    // The program's own item file and chip profile of the RO9110V.
    fs::copy(kShippedSystem / "CfgItem" / "RO9110V_demo.sc", Root() / "System/CfgItem");
    fs::create_directories(Root() / "System/ChipIni");
    fs::copy(kShippedSystem / "ChipIni" / "RO9110V.ini", Root() / "System/ChipIni");
    SetChipIniPath(Root() / "System/ChipIni/RO9110V.ini");
    SetChipName("RO9110V");
  }
  // The QPointer gives null if the dialog is already gone, and deleting null does nothing. The
  // dialog is removed before the base teardown takes down the chip and bridge it uses.
  void TearDown() override {
    delete dlg_.data();
    ConfigTest::TearDown();
  }

  // The editor on a chip holding a valid stored block; beforeLoad runs once
  // the chip is there, before the editor loads its items and reads.
  CConfigDlg& Open(const std::function<void()>& beforeLoad = nullptr) {
    // The simulated chip holds a 186-byte pattern block with valid sums, the same length
    // EditorBlock copies.
    ConnectChip(ChipFamily::RU9, WithValidSums(ChipFamily::RU9, PatternBlock(186)));
    if (beforeLoad) beforeLoad();
    // readPanelGeometry is called during a send, so duringSend_ lets a test block or act at that
    // point. The exclusive-use hooks are recorded in calls_ in order.
    ConfigDlgHost host;
    host.readPanelGeometry = [this] {
      ++geometryReads_;
      if (duringSend_) duringSend_();
    };
    host.beginExclusive = [this] { calls_.push_back("begin"); };
    host.endExclusive = [this] { calls_.push_back("end"); };
    dlg_ = new CConfigDlg(prompts_, std::move(host));
    dlg_->resize(1280, 900);
    // Loading the item file also reads the block from the chip, as the first test checks.
    dlg_->LoadItemFileForChip();
    return *dlg_;
  }

  // Returns the item's position by linear search. If the name is missing, it records a failure and
  // returns 0, so the test goes on against item 0 instead of crashing.
  size_t Index(const std::string& name) {
    const std::vector<CfgItem>& items = dlg_->Config().Items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].name == name) return i;
    }
    ADD_FAILURE() << "no item " << name;
    return 0;
  }
  CfgItem& ItemNamed(const std::string& name) { return dlg_->Config().Items()[Index(name)]; }

  // Clicks the item's value cell, on its page.
  void ClickValue(const std::string& name, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Looks for the page whose groups list the item and clicks that page's tab centre if another
    // page is current. It then clicks the centre of the item's value rectangle, mapped through
    // ToViewport.
    ConfigGridView& grid = dlg_->Grid();
    const size_t index = Index(name);
    const auto& pages = grid.Model().Pages();
    for (size_t p = 0; p < pages.size(); ++p) {
      for (const auto& group : pages[p].groups) {
        if (std::find(group.items.begin(), group.items.end(), index) == group.items.end()) continue;
        if (grid.Model().CurrentPageIndex() != p) {
          const CfgRect& tab = pages[p].tab;
          QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                            QPoint(static_cast<int>(tab.x + tab.width / 2),
                                   static_cast<int>(tab.y + tab.height / 2)));
        }
      }
    }
    const CfgRect& r = dlg_->Config().Items()[index].valueRect;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, mods,
                      grid.ToViewport(r.x + r.width / 2, r.y + r.height / 2));
  }
  // A click into the grid's empty background.
  void ClickElsewhere() {
    // (3, 40) is a point of the viewport with no cell under it in these layouts.
    QTest::mouseClick(dlg_->Grid().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 40));
  }
  QPushButton* Button(const QString& name) { return dlg_->findChild<QPushButton*>(name); }
  // The first 186 bytes, the length of the block the chip was given.
  std::vector<uint8_t> EditorBlock() {
    return {dlg_->Config().Block().begin(), dlg_->Config().Block().begin() + 186};
  }
  uint8_t Byte(int offset) { return dlg_->Config().Block()[static_cast<size_t>(offset)]; }

  // prompts_ records every warning and serves queued save-file answers, and an empty queue leaves
  // saveCalls as the only trace.
  FakePrompts prompts_;
  QPointer<CConfigDlg> dlg_;
  int geometryReads_ = 0;
  std::function<void()> duringSend_;
  std::vector<std::string> calls_;
};

TEST_F(ConfigDlgTest, OpensOnTheChipsItemFileAndReadsTheBlockAtOnce) {
  CConfigDlg& dlg = Open();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(CConfigDlg::kTitle, dlg.windowTitle());
  EXPECT_TRUE(dlg.findChild<CMyEditBrowseCtrl*>(CONTROL_NAME(IDC_CFG_UI_FILE))
                  ->text()
                  .endsWith(QStringLiteral("RO9110V_demo.sc")));
  // The items show the chip's block.
  CConfig fresh;
  fresh.LoadScFile(Root() / "System/CfgItem/RO9110V_demo.sc");
  fresh.ReadConfig();
  ASSERT_EQ(fresh.Items().size(), dlg.Config().Items().size());
  for (size_t i = 0; i < fresh.Items().size(); ++i) {
    EXPECT_EQ(fresh.Items()[i].value, dlg.Config().Items()[i].value) << fresh.Items()[i].name;
  }
  // Its pages: "基本参数", "Noise", "Channel", "CheckSum".
  ASSERT_EQ(4u, dlg.Grid().Model().Pages().size());
  EXPECT_EQ("Noise", dlg.Grid().Model().Pages()[1].name);
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join('|').toStdString();
}

// With no item file for the chip, the editor warns once but still opens, with no pages.
TEST_F(ConfigDlgTest, WithoutAnItemFileForTheChipItSaysSoAndOpensEmpty) {
  SetChipName("RO5555");
  CConfigDlg& dlg = Open();
  EXPECT_EQ(QStringList{CConfigDlg::kScMissingText}, prompts_.warnings);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.Grid().Model().Pages().empty());
}

// Each kind of cell writes its value back in its own way. An edit field commits on a click
// elsewhere, a check box flips on the click, and a combo commits its chosen option on leaving.
TEST_F(ConfigDlgTest, InPlaceEditsOfEachKindReachTheBlock) {
  Open();
  const int touch = 5;   // Touch_Number: bits 0-3 of block byte 5
  const int module = 6;  // INT_Trigger bits 0-1, X2Y bit 3 of byte 6

  // Edit field: typed, then committed by a click elsewhere.
  ClickValue("Touch_Number");
  QLineEdit* edit = dlg_->Grid().Editor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(ConfigGridView::kEditMaxLength, edit->maxLength());
  EXPECT_EQ(QString::fromStdString(ItemNamed("Touch_Number").value), edit->text());
  QTest::keyClicks(edit, QStringLiteral("9"));
  ClickElsewhere();
  EXPECT_EQ(nullptr, dlg_->Grid().Editor());
  EXPECT_EQ("9", ItemNamed("Touch_Number").value);

  // Check box: toggled by the click.
  const std::string x2y = ItemNamed("X2Y").value;
  ClickValue("X2Y");
  EXPECT_EQ(x2y == "0" ? "1" : "0", ItemNamed("X2Y").value);

  // Drop-down list: the chosen option.
  ClickValue("INT_Trigger");
  QComboBox* combo = dlg_->Grid().Combo();
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(combo->findText(QStringLiteral("High")));
  ClickElsewhere();
  EXPECT_EQ("High", ItemNamed("INT_Trigger").value);

  // Packing the values puts 9 in bits 0-3 of byte 5 and "High" as 3 in bits 0-1 of byte 6. X2Y
  // becomes bit 3 of byte 6, so the byte is 8 when it was switched on.
  dlg_->Config().ApplyItemValues();
  EXPECT_EQ(9, Byte(touch) & 0x0F);
  EXPECT_EQ(3, Byte(module) & 0x03);
  EXPECT_EQ(x2y == "0" ? 8 : 0, Byte(module) & 0x08);
  // Changed names are drawn red.
  EXPECT_TRUE(configeditor::IsChanged(ItemNamed("Touch_Number")));
}

// Ctrl-click adds only edit cells, so the check box X2Y and the combo INT_Trigger are skipped and
// two items are selected. Increment keeps the first selected value and counts up from it:
// Touch_Number stays 3, and Shake_Count becomes 4.
TEST_F(ConfigDlgTest, CtrlClickSelectsEditCellsOnlyAndTheMenuStepsThem) {
  Open();
  ClickValue("Touch_Number", Qt::ControlModifier);
  ClickValue("X2Y", Qt::ControlModifier);
  ClickValue("INT_Trigger", Qt::ControlModifier);
  ClickValue("Shake_Count", Qt::ControlModifier);
  EXPECT_EQ(2u, dlg_->Grid().Model().Selection().size());
  ItemNamed("Touch_Number").value = "3";
  dlg_->Grid().RunCommand(ID_CFG_INCREMENT);
  EXPECT_EQ("3", ItemNamed("Touch_Number").value);
  EXPECT_EQ("4", ItemNamed("Shake_Count").value);
  // A plain click clears the selection.
  ClickElsewhere();
  EXPECT_TRUE(dlg_->Grid().Model().Selection().empty());
}

// Touch_Number at 15 makes the increment give Shake_Count 16, past the 4-bit maximum of 15. The
// send checks values before writing, so it warns once with "16" and changes neither the editor's
// block nor the chip.
TEST_F(ConfigDlgTest, AStepPastTheFieldIsRefusedAtTheSendAndNothingReachesTheChip) {
  Open();
  ClickValue("Touch_Number", Qt::ControlModifier);
  ClickValue("Shake_Count", Qt::ControlModifier);
  ItemNamed("Touch_Number").value = "15";  // 4-bit fields
  dlg_->Grid().RunCommand(ID_CFG_INCREMENT);
  const std::vector<uint8_t> before = EditorBlock();
  const std::vector<uint8_t> chipBefore = ChipBlock();
  Button(CONTROL_NAME(IDC_CFG_SEND))->click();
  ASSERT_EQ(1, prompts_.warnings.size());
  EXPECT_TRUE(prompts_.warnings[0].contains(QStringLiteral("\"16\"超出范围")))
      << prompts_.warnings[0].toStdString();
  EXPECT_EQ(before, EditorBlock());
  EXPECT_EQ(chipBefore, ChipBlock());
  EXPECT_EQ(0u, Personality().TakenCount());
}

// Saving sets the fresh flag in the last byte, so only that byte may differ from the block as
// read. Loading the file as a whole block must reproduce the saved bytes exactly. The block is
// then zeroed, and setting the path in the ConfigFile edit loads the file back. The edit keeps
// only the file name, while LoadedFile holds the full path.
TEST_F(ConfigDlgTest, ReadThenSaveThenLoadGivesTheSameBlock) {
  Open();
  const std::vector<uint8_t> read = EditorBlock();
  const fs::path file = Root() / "saved.cfg";
  prompts_.saveResults.push_back(QString::fromStdString(file.string()));
  Button(CONTROL_NAME(IDC_CFG_SAVE))->click();
  ASSERT_TRUE(fs::exists(file)) << prompts_.warnings.join('|').toStdString();
  const std::vector<uint8_t> saved = EditorBlock();
  // Only the fresh flag, set for the chip, differs from the block as read.
  EXPECT_TRUE(std::equal(read.begin(), read.end() - 1, saved.begin()));
  // The update and the module test burn it as it is: it gives the whole block.
  CConfig burnt;
  burnt.LoadCfgFile(file, CConfig::CfgFileFit::kWholeBlock);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), burnt.Block().begin()));

  // Another block, then the saved file through the ConfigFile edit.
  for (size_t i = 0; i < 186; ++i) dlg_->Config().Block()[i] = 0;
  auto* configFile = dlg_->findChild<CMyEditBrowseCtrl*>(CONTROL_NAME(IDC_CFG_CONFIG_FILE));
  configFile->setText(QString::fromStdString(file.string()));
  EXPECT_EQ(saved, EditorBlock());
  EXPECT_EQ(QStringLiteral("saved.cfg"), configFile->text());
  EXPECT_EQ(file, dlg_->Config().LoadedFile());
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join('|').toStdString();
}

// The read-failure text is converted with its explicit size, so it need not be null-terminated.
const QString kReadFailed = QString::fromUtf8(kCfgReadFailedText.data(),
                                               static_cast<qsizetype>(kCfgReadFailedText.size()));

// "Read Cfg" on a loose cable: the message, and the block behind the grid is
// the one read before, so a save and a send once the cable is back carry the
// chip's bytes with the edit, never the failed read's fill.
TEST_F(ConfigDlgTest, AFailedReadLeavesTheBlockThatSaveAndSendUse) {
  // The failed read leaves both the grid values and the block from the earlier read. After
  // reconnecting, the save and the send add no warnings. Both carry the chip's bytes with byte 12
  // set to 77, apart from the last two bytes (checksum and fresh flag), which the save writes
  // anew.
  Open();
  const std::vector<uint8_t> chip = ChipBlock();
  ItemNamed("Screen_Touch_Level").value = "77";  // block byte 12
  Bridge().SetSilent(true);
  Button(CONTROL_NAME(IDC_CFG_READ))->click();
  EXPECT_EQ(QStringList{kReadFailed}, prompts_.warnings);
  EXPECT_EQ("77", ItemNamed("Screen_Touch_Level").value) << "the grid keeps its values";
  Bridge().SetSilent(false);

  const fs::path file = Root() / "saved.cfg";
  prompts_.saveResults.push_back(QString::fromStdString(file.string()));
  Button(CONTROL_NAME(IDC_CFG_SAVE))->click();
  Button(CONTROL_NAME(IDC_CFG_SEND))->click();
  EXPECT_EQ(QStringList{kReadFailed}, prompts_.warnings);

  std::vector<uint8_t> wanted = chip;
  wanted[12] = 77;
  CConfig saved;
  saved.LoadCfgFile(file);
  // All but the checksum and the fresh flag, which the save sets anew.
  EXPECT_TRUE(std::equal(wanted.begin(), wanted.end() - 2, saved.Block().begin()));
  EXPECT_EQ(1u, Personality().TakenCount());
  EXPECT_TRUE(std::equal(wanted.begin(), wanted.end() - 2, ChipBlock().begin()));
}

// An editor whose first read failed holds no block: its send and save are
// refused with the read failure's text, and neither the chip nor a file is
// written.
TEST_F(ConfigDlgTest, AFreshEditorWhoseFirstReadFailedRefusesSendAndSave) {
  // The bridge is silenced before the editor's first read, so the editor never gets a block. The
  // send and the save each add one more read-failure warning, three in all. No file name is asked
  // for, and neither the chip nor the disk changes.
  Open([this] { Bridge().SetSilent(true); });
  EXPECT_EQ(QStringList{kReadFailed}, prompts_.warnings);
  Bridge().SetSilent(false);
  const std::vector<uint8_t> chip = ChipBlock();

  const fs::path file = Root() / "saved.cfg";
  prompts_.saveResults.push_back(QString::fromStdString(file.string()));
  Button(CONTROL_NAME(IDC_CFG_SEND))->click();
  Button(CONTROL_NAME(IDC_CFG_SAVE))->click();
  EXPECT_EQ((QStringList{kReadFailed, kReadFailed, kReadFailed}), prompts_.warnings);
  EXPECT_TRUE(prompts_.saveCalls.empty()) << "no file is asked for";
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(0u, Personality().TakenCount());
  EXPECT_EQ(chip, ChipBlock());
}

// The zero-delay timer runs on the UI thread while the send is in progress and records whether the
// waiting dialog is the active modal. duringSend_ holds the send at its geometry read until that
// look has happened, up to 10 s, so the look cannot come after the dialog has closed.
TEST_F(ConfigDlgTest, SendIsTakenByTheChipWhileTheWaitingDialogStands) {
  Open();
  ItemNamed("Screen_Touch_Level").value = "77";
  bool waitingShown = false;
  platform::Event looked(true, false);
  // The send's last step waits until the UI thread has looked at the screen.
  QTimer::singleShot(0, [&] {
    auto* modal = qobject_cast<CWaittingDlg*>(QApplication::activeModalWidget());
    waitingShown = modal != nullptr && modal->isVisible();
    looked.Set();
  });
  duringSend_ = [&] { EXPECT_TRUE(looked.Wait(10000)); };
  Button(CONTROL_NAME(IDC_CFG_SEND))->click();

  EXPECT_TRUE(waitingShown);
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join('|').toStdString();
  EXPECT_EQ(1u, Personality().TakenCount());
  EXPECT_EQ(77, ChipBlock()[12]);
  // The editor's block now matches the chip's, the geometry was read exactly once, and exclusive
  // use was begun and ended once.
  EXPECT_TRUE(dlg_->Config().CompareChipConfig(false));
  EXPECT_EQ(1, geometryReads_);
  EXPECT_EQ((std::vector<std::string>{"begin", "end"}), calls_);
  // A changed value stays red after the send.
  EXPECT_TRUE(configeditor::IsChanged(ItemNamed("Screen_Touch_Level")));
}

// A chip that never takes the block gives the send-failed warning, but the geometry read and the
// end of exclusive use still happen. No modal is left and the editor is not stuck in Sending.
// After the fault is cleared, a second send succeeds without adding a warning.
TEST_F(ConfigDlgTest, ARefusedSendShowsTheMessageAndTheEditorStaysUsable) {
  Open();
  Personality().SetFault(sim::ConfigFault::NeverTakes);
  ItemNamed("Screen_Touch_Level").value = "77";
  Button(CONTROL_NAME(IDC_CFG_SEND))->click();
  EXPECT_EQ(QStringList{QString::fromUtf8(kCfgSendFailedText.data(),
                                          static_cast<qsizetype>(kCfgSendFailedText.size()))},
            prompts_.warnings);
  // The geometry is read and the exclusive use ends all the same.
  EXPECT_EQ(1, geometryReads_);
  EXPECT_EQ((std::vector<std::string>{"begin", "end"}), calls_);
  EXPECT_FALSE(dlg_->Sending());
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
  EXPECT_EQ("77", ItemNamed("Screen_Touch_Level").value);
  ClickValue("Touch_Number");
  EXPECT_NE(nullptr, dlg_->Grid().Editor());
  Personality().SetFault(sim::ConfigFault::None);
  Button(CONTROL_NAME(IDC_CFG_SEND))->click();
  EXPECT_EQ(1, prompts_.warnings.size());
  EXPECT_EQ(1u, Personality().TakenCount());
}

// While the window's stream is busy, both Read and Send are refused before any chip access or
// exclusive-use call.
TEST_F(ConfigDlgTest, ReadAndSendAreRefusedWhileTheWindowIsBusy) {
  Open();
  stream_.busy = true;
  Chip().ClearAccessLog();
  Button(CONTROL_NAME(IDC_CFG_READ))->click();
  Button(CONTROL_NAME(IDC_CFG_SEND))->click();
  EXPECT_EQ((QStringList{CConfigDlg::kBusyText, CConfigDlg::kBusyText}), prompts_.warnings);
  EXPECT_TRUE(Chip().AccessLog().empty());
  EXPECT_TRUE(calls_.empty());
}

// A send elsewhere holds the lock and waits for the UI thread (its page
// stream is stopped through the window) while the editor's send waits for
// the lock: the UI thread keeps serving, so both end.
class UiWaitingStream : public FakeStreamControl {
 public:
  // Only the first call blocks, because exchange(false) lets later calls pass straight through.
  // That call signals inside, waits for go, and then makes a blocking call onto the UI thread.
  bool StopPageStream(int page) override {
    if (!first.exchange(false)) return FakeStreamControl::StopPageStream(page);
    inside.Set();
    go.Wait();
    UiBridge::call([] {});
    return FakeStreamControl::StopPageStream(page);
  }
  std::atomic<bool> first{true};
  platform::Event inside{true, false};
  platform::Event go{true, false};
};

// Another CConfig sends on a worker thread and blocks inside the first page-stream stop. The
// zero-delay timer fires only when the UI thread runs events while the editor's send waits, and it
// releases the worker. Both sends must reach the chip, so it takes two. The fixture's stream is
// restored before the local one is destroyed.
TEST_F(ConfigDlgTest, ASendThatWaitsForTheUiThreadDoesNotDeadlockTheEditorsSend) {
  Open();
  UiWaitingStream stream;
  stream.page = PAGE_RAW;
  SetStreamControl(&stream);
  CConfig other;
  other.ReadConfig();
  std::jthread elsewhere([&] { other.SendConfig(); });
  ASSERT_TRUE(stream.inside.Wait(10000));
  // Let it go once the editor's send waits for the lock.
  QTimer::singleShot(0, [&] { stream.go.Set(); });
  Button(CONTROL_NAME(IDC_CFG_SEND))->click();
  elsewhere.join();
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join('|').toStdString();
  EXPECT_EQ(2u, Personality().TakenCount());
  SetStreamControl(&stream_);
}

// "touch" matches Touch_Number and Screen_Touch_Level but not X2Y. Clicking an item on the second
// page switches to it and opens the editor there. In a 220-pixel window the first page scrolls,
// and moving the scroll bar closes the open editor and keeps its "5A".
TEST_F(ConfigDlgTest, SearchAndPageTabs) {
  Open();
  ConfigGridView& grid = dlg_->Grid();
  auto* text = dlg_->findChild<QLineEdit*>(CONTROL_NAME(IDC_CFG_SEARCH_TEXT));
  text->setText(QStringLiteral("touch"));
  dlg_->OnBnClickedSearch();
  EXPECT_TRUE(grid.Model().IsSearchMatch(Index("Touch_Number")));
  EXPECT_TRUE(grid.Model().IsSearchMatch(Index("Screen_Touch_Level")));
  EXPECT_FALSE(grid.Model().IsSearchMatch(Index("X2Y")));
  ClickValue("Freq_A(H)");  // on the second page
  EXPECT_EQ(1u, grid.Model().CurrentPageIndex());
  EXPECT_NE(nullptr, grid.Editor());

  // Scrolling commits the editor: a short window on the first page.
  dlg_->resize(1280, 220);
  QApplication::processEvents();
  ClickValue("Config_Version(H)");
  ASSERT_EQ(0u, grid.Model().CurrentPageIndex());
  ASSERT_GT(grid.verticalScrollBar()->maximum(), 0);
  ASSERT_NE(nullptr, grid.Editor());
  grid.Editor()->setText(QStringLiteral("5A"));
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  EXPECT_EQ(nullptr, grid.Editor());
  EXPECT_EQ("5A", ItemNamed("Config_Version(H)").value);
}

// A Ctrl drag from just above and left of Touch_Number's value cell to just below and right of
// Shake_Count's selects exactly those two edit cells.
TEST_F(ConfigDlgTest, ACtrlDragBandSelectsTheEditCellsItMeets) {
  Open();
  ConfigGridView& grid = dlg_->Grid();
  const CfgRect touch = ItemNamed("Touch_Number").valueRect;
  const CfgRect shake = ItemNamed("Shake_Count").valueRect;
  const QPoint from = grid.ToViewport(touch.x - 2, touch.y - 2);
  const QPoint to = grid.ToViewport(shake.x + 2, shake.y + 2);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::ControlModifier);
    QApplication::sendEvent(grid.viewport(), &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, from, Qt::LeftButton);
  send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  EXPECT_EQ((std::vector<size_t>{Index("Touch_Number"), Index("Shake_Count")}),
            grid.Model().Selection());
}

// The zero-delay timer runs inside the menu's own event loop. It lists the active popup's actions,
// triggers the chosen one and closes the menu. With no selection no popup exists, so nothing is
// listed.
TEST_F(ConfigDlgTest, TheContextMenuOffersTheFourCommandsOnlyWithASelection) {
  Open();
  ConfigGridView& grid = dlg_->Grid();
  QStringList offered;
  auto openMenu = [&](const QString& choose) {
    offered.clear();
    QTimer::singleShot(0, [&, choose] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        offered << action->text();
        if (action->text() == choose) action->trigger();
      }
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 40),
                            grid.viewport()->mapToGlobal(QPoint(5, 40)));
    QApplication::sendEvent(grid.viewport(), &event);
    QApplication::processEvents();
  };
  openMenu(QStringLiteral("禁用"));
  EXPECT_TRUE(offered.isEmpty()) << "no menu without a selection";

  // Two 4-bit fields: "禁用" gives them their all-ones value.
  ClickValue("Touch_Number", Qt::ControlModifier);
  ClickValue("Shake_Count", Qt::ControlModifier);
  openMenu(QStringLiteral("禁用"));
  EXPECT_EQ((QStringList{QStringLiteral("递增"), QStringLiteral("递减"), QStringLiteral("反序"),
                         QStringLiteral("禁用")}),
            offered);
  // "禁用" sets every selected 4-bit field to 15, all four bits set.
  EXPECT_EQ("15", ItemNamed("Touch_Number").value);
  EXPECT_EQ("15", ItemNamed("Shake_Count").value);
}

// A wheel delta of -1200 scrolls down far enough to reach the scroll bar's maximum and no further.
// Before scrolling it closes the editor and keeps "33".
TEST_F(ConfigDlgTest, TheWheelCommitsTheEditorAndScrollsWithinTheRange) {
  Open();
  dlg_->resize(1280, 220);
  QApplication::processEvents();
  ConfigGridView& grid = dlg_->Grid();
  ClickValue("Config_Version(H)");
  ASSERT_NE(nullptr, grid.Editor());
  grid.Editor()->setText(QStringLiteral("33"));
  QWheelEvent wheel(QPointF(50, 60), grid.viewport()->mapToGlobal(QPointF(50, 60)), QPoint(),
                    QPoint(0, -1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid.viewport(), &wheel);
  EXPECT_EQ(nullptr, grid.Editor());
  EXPECT_EQ("33", ItemNamed("Config_Version(H)").value);
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), grid.verticalScrollBar()->value());
}

// A stored value that is not among the options is shown as the combo's current text, and leaving
// the combo without a choice keeps "7".
TEST_F(ConfigDlgTest, AComboValueOutsideItsOptionsStaysChoosable) {
  Open();
  ItemNamed("INT_Trigger").value = "7";
  ClickValue("INT_Trigger");
  QComboBox* combo = dlg_->Grid().Combo();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(QStringLiteral("7"), combo->currentText());
  EXPECT_EQ(5, combo->count());
  ClickElsewhere();
  EXPECT_EQ("7", ItemNamed("INT_Trigger").value);
}

// A .ui item file gives all its items on one page in one group. A missing .sc warns that the UI
// file failed to open, yet the chip block is still read.
TEST_F(ConfigDlgTest, ItemFilesOfBothKindsLoadAndAFailedLoadStillReadsTheChip) {
  Open();
  auto* uiFile = dlg_->findChild<CMyEditBrowseCtrl*>(CONTROL_NAME(IDC_CFG_UI_FILE));
  const fs::path ui = fs::path(KESTRANA_TEST_DATA_DIR) / "config" / "RO9110V_demo.ui";
  uiFile->setText(QString::fromStdString(ui.string()));
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join('|').toStdString();
  // ".ui" items have no pages or groups: one page, one group.
  ASSERT_EQ(1u, dlg_->Grid().Model().Pages().size());
  EXPECT_FALSE(dlg_->Config().Items().empty());

  Chip().ClearAccessLog();
  uiFile->setText(QString::fromStdString((Root() / "missing.sc").string()));
  EXPECT_EQ(QStringList{QStringLiteral("打开UI文档失败")}, prompts_.warnings);
  EXPECT_FALSE(Chip().AccessLog().empty()) << "the block is read all the same";
}

// Typing the path key by key loads nothing, so the .sc pages stay. Return loads the .ui file,
// leaving one page.
TEST_F(ConfigDlgTest, ATypedItemFilePathLoadsOnceTheTypingEnds) {
  Open();
  auto* uiFile = dlg_->findChild<CMyEditBrowseCtrl*>(CONTROL_NAME(IDC_CFG_UI_FILE));
  const fs::path ui = fs::path(KESTRANA_TEST_DATA_DIR) / "config" / "RO9110V_demo.ui";
  uiFile->setFocus();
  uiFile->selectAll();
  QTest::keyClicks(uiFile, QString::fromStdString(ui.string()));
  EXPECT_GT(dlg_->Grid().Model().Pages().size(), 1u) << "nothing loaded while typing";
  QTest::keyClick(uiFile, Qt::Key_Return);
  EXPECT_EQ(1u, dlg_->Grid().Model().Pages().size());
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join('|').toStdString();
}

// A config file that does not exist gives one warning, and the edit shows only its file name.
TEST_F(ConfigDlgTest, AConfigFileThatCannotBeLoadedSaysSoAndKeepsOnlyItsName) {
  Open();
  auto* configFile = dlg_->findChild<CMyEditBrowseCtrl*>(CONTROL_NAME(IDC_CFG_CONFIG_FILE));
  configFile->setText(QString::fromStdString((Root() / "none.cfg").string()));
  EXPECT_EQ(QStringList{QStringLiteral("Open config file failed")}, prompts_.warnings);
  EXPECT_EQ(QStringLiteral("none.cfg"), configFile->text());
}

}  // namespace
