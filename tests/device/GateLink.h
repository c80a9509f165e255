#pragma once
// A link between the request queue and the device that holds a chosen
// configuration send in the middle, so that a test can act while a run that
// sends is surely in progress, and that can refuse block writes.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "device/link/HidDevice.h"
#include "device/link/HidRequest.h"
#include "device/link/Link.h"
#include "device/link/RequestQueue.h"
#include "platform/sync/Event.h"

// Requests pass to the device; the n-th block write (at the configuration
// base) waits at a gate until the test opens it, and block writes fail while
// the test says so.
class GateLink : public ILink {
 public:
  explicit GateLink(CHidDevice& device) : device_(device) {}
  // A test body that ends, or fails, with a request still on this link
  // (a read of the view, a write held at the gate) must not leave the
  // dispatcher with a destroyed link.
  ~GateLink() override {
    open_.Set();
    GetRequestQueue().DeselectLink(this, std::chrono::seconds(10));
  }
  uint32_t ExecuteOnLink(CHidRequest& request) override {
    if (request.operation == HidOpWrite && request.Address() == 0x8047 && request.length > 8) {
      if (failBlockWrites_) return 0;
      std::function<void()> onReached;
      bool gated = false;
      {
        std::lock_guard lock(mutex_);
        gated = ++blockWrites_ == gateAt_;
        if (gated) onReached = std::move(onReached_);
      }
      if (gated) {
        // Run before the test hears of the gate: a GateNext it makes then
        // arms the next write, never this one.
        if (onReached) onReached();
        reached_.Set();
        open_.Wait(10000);
      }
    }
    return device_.ExecuteOnLink(request);
  }
  void GateAt(int n) {
    std::lock_guard lock(mutex_);
    gateAt_ = n;
  }
  // The next block write waits; onReached runs on the dispatcher as it does.
  void GateNext(std::function<void()> onReached) {
    std::lock_guard lock(mutex_);
    onReached_ = std::move(onReached);
    gateAt_ = blockWrites_ + 1;
  }
  void FailBlockWrites(bool fail) { failBlockWrites_ = fail; }
  platform::Event reached_{true, false};
  platform::Event open_{true, false};

 private:
  CHidDevice& device_;
  std::mutex mutex_;
  int blockWrites_ = 0;
  int gateAt_ = -1;
  std::function<void()> onReached_;
  std::atomic<bool> failBlockWrites_{false};
};
