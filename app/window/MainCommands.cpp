/*
 * Carries out the main window's non-page commands through the Host's pointers and callbacks. Each
 * one is skipped when null or empty. Shortcuts and the axis swap both check isBusy first, so
 * neither a key nor a button starts work while the window is busy.
 */
#include "app/window/MainCommands.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/devices/ConnectionLinks.h"
#include "device/config/Config.h"
#include "device/LogSink.h"
#include "platform/files/AppPaths.h"
#include "ui/DesktopOpener.h"
#include "ui/Prompts.h"
#include "ui/WaittingDlg.h"

MainCommands::MainCommands(Host host, QObject* parent)
    : QObject(parent), host_(std::move(host)), opener_(new DesktopOpener(this)) {}

void MainCommands::InstallShortcuts() {
  // Each shortcut is a child of the window, and the window context lets it fire wherever focus
  // sits inside that window.
  auto bind = [this](const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, host_.window);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
      // The keyboard must not start what a click could not while busy.
      if (host_.isBusy && host_.isBusy()) return;
      if (action) action();
    });
  };
  bind(QKeySequence(Qt::Key_F5), host_.openConfig);
  bind(QKeySequence(Qt::Key_F3), host_.demoFullScreen);
  bind(QKeySequence(Qt::Key_F9), host_.showNetLink);
  bind(QKeySequence(Qt::Key_F1), [this] { OnHelp(); });
}

std::string AxisCommandName(AxisSwap swap) {
  switch (swap) {
    case AxisSwap::X2X: return "X<->X";
    case AxisSwap::Y2Y: return "Y<->Y";
    case AxisSwap::X2Y: return "X<->Y";
  }
  // An enum value outside the three cases gives an empty caption.
  return {};
}

std::string AxisUnchangedLine(AxisSwap swap, const std::string& missing) {
  return "[" + AxisCommandName(swap) + "]" + missing + "，未发送配置";
}

void MainCommands::SwapAxes(AxisSwap swap) {
  if (host_.isBusy && host_.isBusy()) return;
  QString failure;
  std::string missing;
  // BeginExclusive is paired with EndExclusive below. The outer catch covers exceptions thrown by
  // RunWithWaiting itself, so EndExclusive still runs on that path.
  if (host_.links != nullptr) host_.links->BeginExclusive();
  try {
    RunWithWaiting(host_.window, [&] {
      try {
        CConfig config(CConfig::WithItems{});
        config.ReadConfig();
        switch (swap) {
          case AxisSwap::X2X: missing = config.ApplyX2X(); break;
          case AxisSwap::Y2Y: missing = config.ApplyY2Y(); break;
          case AxisSwap::X2Y: missing = config.ApplyX2Y(); break;
        }
        // An unchanged block is not written again.
        if (missing.empty()) config.SendConfig();
      } catch (const std::exception& e) {
        // The inner catch records the configuration error. The outer catch only fills failure when
        // this one did not, so the first error's text is the one shown.
        failure = QString::fromUtf8(e.what());
      }
    });
  } catch (const std::exception& e) {
    if (failure.isEmpty()) failure = QString::fromUtf8(e.what());
  }
  if (host_.links != nullptr) host_.links->EndExclusive();
  // The log line and the warning box come only after EndExclusive, once the exclusive section is
  // over.
  if (!missing.empty() && host_.log != nullptr) {
    host_.log->AddLog(AxisUnchangedLine(swap, missing), LOG_ERROR);
  }
  if (!failure.isEmpty() && host_.prompts != nullptr) host_.prompts->warn(failure);
}

void MainCommands::OnLogo() {
  if (host_.log != nullptr) host_.log->AddLog(kVersionLine, LOG_INFO);
}

void MainCommands::OnHelp() {
  const std::filesystem::path path = platform::AppPaths::Resolve(kHelpFileText);
  std::error_code ec;
  // A path that cannot be examined counts as missing, and no open is attempted.
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (host_.log != nullptr) host_.log->AddLog("找不到使用说明文件：" + path.string(), LOG_ERROR);
    return;
  }
  // The failure callback holds its own copies of the log pointer and the path, so it does not
  // depend on this call's locals.
  opener_->Open(path, [log = host_.log, path] {
    if (log != nullptr) log->AddLog("无法打开使用说明文件：" + path.string(), LOG_ERROR);
  });
}
