/*
 * Builds the configuration editor's widgets and connects its buttons and path edits to handlers
 * that drive the CConfig member and repaint the grid. Choosing an item file (".sc" or ".ui") loads
 * it into m_config, rebuilds the grid and then reads the chip's block. A ".cfg" path with a '/'
 * loads values and then shortens the edit to the bare file name. A send runs through
 * RunWithWaiting, and m_sending refuses a second send and the dialog's close until that call
 * returns.
 */
#include "programming/widgets/ConfigDlg.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "device/ChipGlobals.h"
#include "device/ConfigError.h"
#include "device/StreamControl.h"
#include "platform/files/AppPaths.h"
#include "programming/widgets/ConfigGridView.h"
#include "ui/ControlIds.h"
#include "ui/DialogFolder.h"
#include "ui/MyEditBrowseCtrl.h"
#include "ui/Prompts.h"
#include "ui/PromptsCfgPathChooser.h"
#include "ui/WaittingDlg.h"

const QString CConfigDlg::kTitle = QStringLiteral("Config Dialog");
const QString CConfigDlg::kScMissingText = QStringLiteral("缺少必要的sc文件");
const QString CConfigDlg::kBusyText = QStringLiteral("需等烧录或测试完成才能读写配置！");
const QString CConfigDlg::kUiFilter =
    QStringLiteral("SC Files(*.sc)|*.sc|UI Files(*.ui)|*.ui|All Files(*.*)|*.*||");
const QString CConfigDlg::kCfgFilter =
    QStringLiteral("Config Files(*.cfg)|*.cfg|All Files(*.*)|*.*||");

namespace {

// The chip whose first item file is its "Z" variant's and not its own.
constexpr char kSharedPrefixChip[] = "RO7387";
constexpr char kSharedPrefixVariant[] = "RO7387Z";
const QString kItemFolder = QStringLiteral("..\\System\\CfgItem");

// Lower-cased text after the last '.', at most three characters.
QString Extension(const QString& path) {
  // Only the text after the last '.' counts, cut to three characters and lower-cased: "Items.SC"
  // gives "sc", "a.uiX" gives "uix", and a path without a dot gives an empty string.
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  return path.mid(dot + 1, 3).toLower();
}

// Swaps the search button's artwork when it takes and loses focus.
class SearchFocusArt : public QObject {
 public:
  using QObject::QObject;
  // The cast holds because the constructor installs this filter only on m_search, a QToolButton.
  // Returning false lets the button still handle its own focus events.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = static_cast<QToolButton*>(watched);
    if (event->type() == QEvent::FocusIn) {
      button->setIcon(QIcon(QStringLiteral(":/skin/search_focus.svg")));
    } else if (event->type() == QEvent::FocusOut) {
      button->setIcon(QIcon(QStringLiteral(":/skin/search.svg")));
    }
    return false;
  }
};

}  // namespace

// After these two lines both host folders are non-null, which OnBnClickedSaveCfg relies on when it
// dereferences saveFolder.
CConfigDlg::CConfigDlg(IPrompts& prompts, ConfigDlgHost host, QWidget* parent)
    : CMyDialog(parent), m_prompts(prompts), m_host(std::move(host)) {
  setObjectName(CONTROL_NAME(IDD_CONFIG_DLG));
  setWindowTitle(kTitle);
  // Qt deletes the dialog once a close is accepted, so closeEvent must refuse while a send's
  // worker still uses it.
  setAttribute(Qt::WA_DeleteOnClose);
  if (!m_host.configFileFolder) m_host.configFileFolder = std::make_shared<DialogFolder>();
  if (!m_host.saveFolder) m_host.saveFolder = std::make_shared<DialogFolder>();

  auto* root = new QVBoxLayout(this);
  m_grid = new ConfigGridView(m_config.Items(), this);
  root->addWidget(m_grid, 1);

  auto* bar = new QHBoxLayout;
  auto addBrowse = [&](const QString& label, const QString& name) {
    auto* edit = new CMyEditBrowseCtrl(m_prompts, this);
    edit->setObjectName(name);
    bar->addWidget(new QLabel(label, this));
    bar->addWidget(edit, 1);
    return edit;
  };
  m_configFile = addBrowse(QStringLiteral("ConfigFile"), CONTROL_NAME(IDC_CFG_CONFIG_FILE));
  m_configFile->SetFilter(m_host.configFileFolder, kCfgFilter);
  m_uiFile = addBrowse(QStringLiteral("UIFile"), CONTROL_NAME(IDC_CFG_UI_FILE));
  m_uiFile->SetFilter(kItemFolder, kUiFilter);

  auto addButton = [&](const QString& text, const QString& name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    bar->addWidget(button);
    return button;
  };
  m_read = addButton(QStringLiteral("Read Cfg"), CONTROL_NAME(IDC_CFG_READ));
  m_send = addButton(QStringLiteral("Send Cfg"), CONTROL_NAME(IDC_CFG_SEND));
  m_save = addButton(QStringLiteral("Save Cfg"), CONTROL_NAME(IDC_CFG_SAVE));

  m_searchText = new QLineEdit(this);
  m_searchText->setObjectName(CONTROL_NAME(IDC_CFG_SEARCH_TEXT));
  m_searchText->setMaximumWidth(140);
  bar->addWidget(m_searchText);
  m_search = new QToolButton(this);
  m_search->setObjectName(CONTROL_NAME(IDC_CFG_SEARCH));
  m_search->setIcon(QIcon(QStringLiteral(":/skin/search.svg")));
  m_search->setFocusPolicy(Qt::StrongFocus);
  // The filter's parent is the button, so Qt deletes it together with the button.
  m_search->installEventFilter(new SearchFocusArt(m_search));
  bar->addWidget(m_search);
  root->addLayout(bar);

  connect(m_read, &QPushButton::clicked, this, &CConfigDlg::OnBnClickedReadCfg);
  connect(m_send, &QPushButton::clicked, this, &CConfigDlg::OnBnClickedSendCfg);
  connect(m_save, &QPushButton::clicked, this, &CConfigDlg::OnBnClickedSaveCfg);
  connect(m_search, &QToolButton::clicked, this, &CConfigDlg::OnBnClickedSearch);
  connect(m_searchText, &QLineEdit::returnPressed, this, &CConfigDlg::OnBnClickedSearch);
  FollowPath(m_uiFile, &CConfigDlg::OnUiFileChanged);
  FollowPath(m_configFile, &CConfigDlg::OnConfigFileChanged);
  resize(980, 700);
}

CConfigDlg::~CConfigDlg() = default;

void CConfigDlg::FollowPath(QLineEdit* edit, void (CConfigDlg::*changed)(const QString&)) {
  // A path put in by the browse button (or by the program) counts at once; a
  // typed one once the typing ends, not at every keystroke.
  connect(edit, &QLineEdit::textChanged, this, [this, edit, changed](const QString& text) {
    // setText leaves the modified flag false, so text put in by the program loads at once.
    // Keystrokes set the flag, so typed text waits for editingFinished.
    if (!edit->isModified()) (this->*changed)(text);
  });
  connect(edit, &QLineEdit::editingFinished, this, [this, edit, changed] {
    if (!edit->isModified()) return;
    // Clearing the flag makes a second editingFinished for the same text (Return, then focus loss)
    // stop at the check above instead of loading again.
    edit->setModified(false);
    (this->*changed)(edit->text());
  });
}

void CConfigDlg::ShowError(const std::exception& error) {
  m_prompts.warn(QString::fromUtf8(error.what()));
}

void CConfigDlg::LoadItemFileForChip() {
  const std::string chip = GetChipName();
  const std::vector<std::filesystem::path> found =
      platform::AppPaths::FindFiles("..\\System\\CfgItem\\" + chip + "_*.sc");
  // With no matching item file, the grid is rebuilt from whatever items m_config holds, the user
  // is warned, and the editor is still shown.
  if (found.empty()) {
    m_grid->RebuildLayout();
    m_prompts.warn(kScMissingText);
    show();
    return;
  }
  std::filesystem::path chosen = found.front();
  // For this chip only: if the first match's path contains the variant's name and another match
  // exists, the second match is taken instead.
  if (chip == kSharedPrefixChip &&
      chosen.string().find(kSharedPrefixVariant) != std::string::npos && found.size() > 1) {
    chosen = found[1];
  }
  // The editor is shown before setText, whose textChanged runs OnUiFileChanged. The load, the read
  // and any error prompt therefore happen with the editor visible.
  show();
  m_uiFile->setText(QString::fromStdString(chosen.string()));
}

void CConfigDlg::OnUiFileChanged(const QString& path) {
  const QString extension = Extension(path);
  try {
    // Any other extension loads nothing, yet the grid is still rebuilt and the chip read. A failed
    // load is shown and the read still follows.
    if (extension == QLatin1String("sc")) {
      m_config.LoadScFile(path.toStdString());
    } else if (extension == QLatin1String("ui")) {
      m_config.LoadUiFile(path.toStdString());
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
  m_grid->RebuildLayout();
  OnBnClickedReadCfg();
}

void CConfigDlg::OnConfigFileChanged(const QString& text) {
  // Setting the file name below fires textChanged again, and the flag stops that second call. Text
  // without '/' is also ignored, e.g. a bare name or a path with only backslashes. For
  // "D:/cfg/panel.cfg" the file loads and the edit then shows "panel.cfg".
  if (m_replacingConfigText || !text.contains(QLatin1Char('/'))) return;
  m_grid->CommitEditor();
  try {
    m_config.LoadCfgFile(text.toStdString());
  } catch (const std::exception& e) {
    ShowError(e);
  }
  // Item values are refreshed and redrawn even after a failed load.
  m_config.RefreshItemValues();
  m_grid->RedrawAllCells();
  m_replacingConfigText = true;
  m_configFile->setText(text.mid(text.lastIndexOf(QLatin1Char('/')) + 1));
  m_replacingConfigText = false;
}

bool CConfigDlg::RefusedWhileBusy() {
  if (!StreamControl().IsBusy()) return false;
  // The warning text depends on AdjustBusy(): the adjust message when it is true, otherwise
  // kBusyText.
  m_prompts.warn(AdjustBusy() ? QString::fromUtf8(kAdjustBusyText) : kBusyText);
  return true;
}

void CConfigDlg::OnBnClickedReadCfg() {
  m_grid->CommitEditor();
  if (RefusedWhileBusy()) return;
  try {
    m_config.ReadConfig();
  } catch (const std::exception& e) {
    ShowError(e);
  }
  m_grid->RedrawAllCells();
}

void CConfigDlg::OnBnClickedSendCfg() {
  // The flag refuses a second click while the send is still running.
  if (m_sending) return;
  m_grid->CommitEditor();
  if (RefusedWhileBusy()) return;
  m_sending = true;
  // beginExclusive and endExclusive always run as a pair: exceptions from the send and from
  // RunWithWaiting are both caught before endExclusive.
  if (m_host.beginExclusive) m_host.beginExclusive();
  QString failure;
  // The grid is not repainted from the items while the worker sends them.
  m_grid->setUpdatesEnabled(false);
  try {
    // The worker lambda writes failure by reference. The send's own error text wins over an
    // exception thrown by RunWithWaiting itself.
    RunWithWaiting(this, [&] {
      try {
        m_config.SendConfig();
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
      }
      // Also after a failed send: the block may have reached the chip.
      if (m_host.readPanelGeometry) m_host.readPanelGeometry();
    });
  } catch (const std::exception& e) {
    if (failure.isEmpty()) failure = QString::fromUtf8(e.what());
  }
  m_grid->setUpdatesEnabled(true);
  if (m_host.endExclusive) m_host.endExclusive();
  m_sending = false;
  m_grid->RedrawAllCells();
  // The warning comes only after updates are back on, the host is released and m_sending is
  // cleared.
  if (!failure.isEmpty()) m_prompts.warn(failure);
}

void CConfigDlg::OnBnClickedSaveCfg() {
  m_grid->CommitEditor();
  try {
    // If applying item values throws, no export takes place.
    m_config.ApplyItemValues();
    PromptsCfgPathChooser chooser(m_prompts, *m_host.saveFolder);
    m_config.ExportCfgFile(chooser);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  m_grid->RedrawAllCells();
}

void CConfigDlg::OnBnClickedSearch() { m_grid->Search(m_searchText->text()); }

void CConfigDlg::closeEvent(QCloseEvent* event) {
  // The send's worker uses this object until it ends.
  if (m_sending) {
    event->ignore();
    return;
  }
  // A close that is allowed first commits the open cell editor's value.
  m_grid->CommitEditor();
  event->accept();
}
