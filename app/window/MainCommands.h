#pragma once
// The main window's commands outside its pages: the keyboard accelerators,
// the axis buttons, the logo line and help.

#include <QObject>
#include <functional>
#include <string>

class ConnectionLinks;
class DesktopOpener;
class ILogSink;
class IPrompts;
class QWidget;

// The operator's guide, in the runtime root's doc folder.
inline constexpr const char* kHelpFileText = "..\\doc\\Zudazivir使用说明v1.20.pdf";
inline constexpr const char* kVersionLine = "V1.40.0D@2020-09-04";

enum class AxisSwap { X2X, Y2Y, X2Y };

// The button's caption: "X<->X", "Y<->Y" or "X<->Y".
std::string AxisCommandName(AxisSwap swap);
// The line of a command that found nothing to change:
// "[X<->Y]找不到配置项X2Y，未发送配置".
std::string AxisUnchangedLine(AxisSwap swap, const std::string& missing);

class MainCommands : public QObject {
  Q_OBJECT

 public:
  struct Host {
    QWidget* window = nullptr;
    IPrompts* prompts = nullptr;
    ILogSink* log = nullptr;
    ConnectionLinks* links = nullptr;
    std::function<bool()> isBusy;
    std::function<void()> openConfig;          // F5
    std::function<void()> demoFullScreen;      // F3
    std::function<void()> showNetLink;         // F9
  };

  explicit MainCommands(Host host, QObject* parent = nullptr);

  // F5, F3, F9 and F1 on the window (its pages included, not the separate
  // pop-up windows).
  void InstallShortcuts();
  // Reads the chip's configuration, swaps the axes and sends it back; a
  // failure is shown with its text and nothing is sent. A command that
  // changed nothing sends nothing and logs AxisUnchangedLine.
  void SwapAxes(AxisSwap swap);
  void OnLogo();
  // Opens the guide with the desktop's viewer; a missing guide, or one the
  // viewer could not open, gives a log line.
  void OnHelp();
  // What opens the guide (tests give it a program of their own).
  DesktopOpener& Opener() { return *opener_; }

 private:
  Host host_;
  DesktopOpener* opener_;
};
