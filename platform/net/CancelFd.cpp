#include "platform/net/CancelFd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

CancelFd::CancelFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CancelFd::Signal() {
  const uint64_t one = 1;
  if (fd_.IsValid()) (void)!::write(fd_.Get(), &one, sizeof one);
}

void CancelFd::Clear() {
  // One read takes the whole count (no EFD_SEMAPHORE).
  uint64_t count = 0;
  if (fd_.IsValid()) (void)!::read(fd_.Get(), &count, sizeof count);
}

}  // namespace platform
