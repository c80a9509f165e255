#include "ui/DesktopOpener.h"

#include <QProcess>
#include <QTimer>
#include <memory>
#include <utility>

namespace {

// One open until its outcome is known.
struct PendingOpen {
  QString path;
  std::function<void()> onFailure;
  bool settled = false;
};

}  // namespace

DesktopOpener::DesktopOpener(QObject* parent) : QObject(parent) {}

DesktopOpener::~DesktopOpener() {
  for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
    // Nothing is reported any more: the owner may be half gone.
    process->disconnect();
    if (process->state() == QProcess::NotRunning) continue;
    process->kill();
    process->waitForFinished(static_cast<int>(kReapBound.count()));
  }
}

void DesktopOpener::Open(const std::filesystem::path& path, std::function<void()> onFailure) {
  auto pending = std::make_shared<PendingOpen>();
  pending->path = QString::fromStdString(path.string());
  pending->onFailure = std::move(onFailure);

  auto* process = new QProcess(this);
  process->setProgram(m_program);
  process->setArguments({pending->path});
  // The opener's own words on a failure go where the program's go; it reads
  // nothing.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());

  auto settle = [this, pending](bool opened) {
    if (pending->settled) return;
    pending->settled = true;
    if (!opened && pending->onFailure) pending->onFailure();
    emit Settled(pending->path, opened);
  };
  auto* bound = new QTimer(process);
  bound->setSingleShot(true);
  connect(bound, &QTimer::timeout, this, [settle] { settle(true); });
  connect(process, &QProcess::errorOccurred, this, [settle, process](QProcess::ProcessError error) {
    // A crash also ends in finished(); a start that failed never does.
    if (error != QProcess::FailedToStart) return;
    settle(false);
    process->deleteLater();
  });
  connect(process, &QProcess::finished, this,
          [settle, process](int exitCode, QProcess::ExitStatus status) {
            settle(status == QProcess::NormalExit && exitCode == 0);
            process->deleteLater();
          });
  bound->start(m_settleBound);
  process->start();
}
