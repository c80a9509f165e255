#pragma once
// Opens a file or a folder with the desktop's own program (xdg-open) and
// tells when that failed. That the opener started says nothing: on a PC
// without a PDF viewer or a file manager xdg-open starts, finds nothing and
// exits with an error. So each open runs the opener as a child process
// (platform::ChildProcess) and awaits its end, up to kSettleBound, as an
// event of the owner's thread: the event loop watches the child's pidfd, so
// the loop is never blocked and no thread is started. An opener still
// running when the bound ends counts as opened; it is reaped when it ends.
//
// Destroying the opener kills and reaps every child still running (a viewer
// such a child started keeps running), within ChildProcess::kReapBound each,
// so closing a window leaves no process of ours behind and never waits long.

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>

class DesktopOpener : public QObject {
  Q_OBJECT

 public:
  // On a desktop xdg-open hands the file to the desktop's launcher and
  // returns within a second or two, a failure ("No applications found for
  // mimetype") just as fast. Without a desktop environment it runs the viewer
  // itself and returns only when the viewer closes: still running after ten
  // seconds means the viewer is up, and a slow start of the first case still
  // ends in time.
  static constexpr std::chrono::milliseconds kSettleBound{10000};

  explicit DesktopOpener(QObject* parent = nullptr);
  ~DesktopOpener() override;

  // The program started with the path as its only argument ("xdg-open"),
  // looked up in PATH unless it names a path.
  void SetProgram(const QString& program) { m_program = program; }
  void SetSettleBound(std::chrono::milliseconds bound) { m_settleBound = bound; }

  // Starts the opener on path and returns at once. onFailure runs on this
  // object's thread when the opener cannot be started (before Open returns),
  // crashes or exits with a status other than 0 before the bound ends; never
  // after this object is gone.
  void Open(const std::filesystem::path& path, std::function<void()> onFailure);

 signals:
  // The outcome of one Open is known; opened is false exactly when its
  // onFailure ran.
  void Settled(const QString& path, bool opened);

 private:
  QString m_program = QStringLiteral("xdg-open");
  std::chrono::milliseconds m_settleBound = kSettleBound;
};
