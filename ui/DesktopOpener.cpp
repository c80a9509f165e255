#include "ui/DesktopOpener.h"

#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/process/ChildProcess.h"

namespace {

// One open whose child has not been reaped yet; a child object of the
// opener, so that the opener's end ends it too.
class PendingOpen : public QObject {
 public:
  PendingOpen(std::unique_ptr<platform::ChildProcess> child, QObject* parent)
      : QObject(parent),
        child_(std::move(child)),
        ended_(new QSocketNotifier(child_->EndFd(), QSocketNotifier::Read, this)),
        bound_(new QTimer(this)) {
    bound_->setSingleShot(true);
  }
  // The notifier goes before the descriptor it watches; a child still
  // running is killed and reaped.
  ~PendingOpen() override {
    delete ended_;
    child_.reset();
  }

  platform::ChildProcess& Child() { return *child_; }
  QSocketNotifier* Ended() const { return ended_; }
  QTimer* Bound() const { return bound_; }

  QString path;
  std::function<void()> onFailure;
  bool settled = false;

 private:
  std::unique_ptr<platform::ChildProcess> child_;
  QSocketNotifier* ended_;
  QTimer* bound_;
};

}  // namespace

DesktopOpener::DesktopOpener(QObject* parent) : QObject(parent) {}

DesktopOpener::~DesktopOpener() {
  // While this object is whole, and without reporting anything: the owner
  // may be half gone.
  qDeleteAll(findChildren<PendingOpen*>(Qt::FindDirectChildrenOnly));
}

void DesktopOpener::Open(const std::filesystem::path& path, std::function<void()> onFailure) {
  const QString shown = QString::fromStdString(path.string());
  std::string error;
  auto child = platform::ChildProcess::Start(m_program.toStdString(), {path.string()}, &error);
  if (!child) {
    if (onFailure) onFailure();
    emit Settled(shown, false);
    return;
  }
  auto* pending = new PendingOpen(std::move(child), this);
  pending->path = shown;
  pending->onFailure = std::move(onFailure);

  auto settle = [this, pending](bool opened) {
    if (pending->settled) return;
    pending->settled = true;
    if (!opened && pending->onFailure) pending->onFailure();
    emit Settled(pending->path, opened);
  };
  connect(pending->Bound(), &QTimer::timeout, this, [settle] { settle(true); });
  connect(pending->Ended(), &QSocketNotifier::activated, this, [pending, settle] {
    const std::optional<platform::ChildProcess::End> end = pending->Child().TryReap();
    if (!end) return;
    pending->Ended()->setEnabled(false);
    settle(end->Succeeded());
    pending->deleteLater();
  });
  pending->Bound()->start(m_settleBound);
}
