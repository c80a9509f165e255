#pragma once
// A descriptor that turns readable once Signal is called: another thread can
// end a wait on a socket with it (ConnectTcp4's cancelFd, a poll beside the
// socket).

#include "platform/net/Socket.h"

namespace platform {

class CancelFd {
 public:
  CancelFd();
  bool IsValid() const { return fd_.IsValid(); }
  int Get() const { return fd_.Get(); }
  // Readable from now on, until Clear.
  void Signal();
  // Not readable any more: the next wait runs its course.
  void Clear();

 private:
  SocketFd fd_;
};

}  // namespace platform
