/*
 * Keeps the window's IStreamControl in a process-wide atomic pointer. StreamControl() returns it,
 * or a static do-nothing implementation while none is set, so callers need no null test.
 */
#include "device/StreamControl.h"

#include <atomic>

namespace {

class NullStreamControl final : public IStreamControl {
 public:
  int CurrentPage() const override { return PAGE_DEMO; }
  BusyOwner BusyWith() const override { return BusyOwner::None; }
  void RestartPage(int) override {}
  void MarkPageStopped(int) override {}
  // Returns false because nothing streamed, so no caller owns a restart.
  bool StopPageStream(int) override { return false; }
  void RestartPageStream(int) override {}
};

NullStreamControl g_nullStreamControl;
std::atomic<IStreamControl*> g_streamControl{nullptr};

}  // namespace

void SetStreamControl(IStreamControl* control) { g_streamControl.store(control); }

IStreamControl& StreamControl() {
  IStreamControl* control = g_streamControl.load();
  return control != nullptr ? *control : g_nullStreamControl;
}
