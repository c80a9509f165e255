/*
 * Thin wrappers over POSIX TCP sockets that report failures by return value. PollFor is the single
 * wait used by both the connect and the receive: it restarts after signals and can be cut short by
 * a second, cancel descriptor. ConnectTcp4 follows a fixed order (non-blocking connect, wait,
 * SO_ERROR, blocking again) so that the time limit applies only to the connect. SocketFd owns each
 * descriptor the functions create and closes it on every early return.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// RecvExact's "wait without limit" value.
constexpr uint32_t kNoLimit = 0xFFFFFFFF;

int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline gives 0, not a negative count, which poll would take as waiting for ever.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd; 1 ready, 0 time-out, -1 error, -2 cancelFd became
// readable. EINTR restarts the wait with the time that is left.
int PollFor(int fd, short events, int timeoutMs, int cancelFd = -1) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    // With no cancel descriptor only the first entry is passed, so the -1 in the second is never
    // polled.
    const int n = ::poll(p, cancelFd >= 0 ? 2 : 1, timeoutMs < 0 ? -1 : timeoutMs);
    // When both are ready, cancelling wins: any event on cancelFd, error flags included, gives -2.
    if (n > 0) return p[1].revents != 0 && cancelFd >= 0 ? -2 : 1;
    if (n == 0) return 0;
    // errno is left as poll set it; ConnectTcp4 reads it after a -1.
    if (errno != EINTR) return -1;
    // After a signal the wait resumes with what is left: 5000 ms asked, interrupted after 1200,
    // resumes with about 3800.
    if (timeoutMs >= 0) timeoutMs = MsLeft(deadline);
  }
}

bool SetBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  // Only O_NONBLOCK changes; the other status flags are kept.
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace

SocketFd& SocketFd::operator=(SocketFd&& other) noexcept {
  // Without this check a self-move would close the descriptor in Reset, then Release would store
  // -1.
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int SocketFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void SocketFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool IsValidPort(int port) { return port >= 1 && port <= 65535; }

SocketFd ConnectTcp4(std::string_view ip, int port, int timeoutMs, int* error, int cancelFd) {
  int unused = 0;
  int& err = error != nullptr ? *error : unused;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  const std::string text(ip);
  if (!IsValidPort(port) || ::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) {
    err = EINVAL;
    return {};
  }
  address.sin_port = htons(static_cast<uint16_t>(port));

  SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Non-blocking, so connect returns EINPROGRESS instead of waiting for the kernel's own connect
  // time-out.
  if (!fd.IsValid() || !SetBlocking(fd.Get(), false)) {
    err = errno;
    return {};
  }
  // A connect that finishes at once returns 0; the poll below then finds the socket writable
  // straight away.
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    err = errno;
    return {};
  }
  const int ready = PollFor(fd.Get(), POLLOUT, timeoutMs, cancelFd);
  if (ready <= 0) {
    // 0 is the time limit, -2 the cancel descriptor, -1 a poll failure, which leaves poll's errno.
    err = ready == 0 ? ETIMEDOUT : ready == -2 ? ECANCELED : errno;
    return {};
  }
  // Writable also means "failed": only SO_ERROR tells.
  int soError = 0;
  socklen_t size = sizeof soError;
  if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &size) != 0) {
    err = errno;
    return {};
  }
  if (soError != 0) {
    err = soError;
    return {};
  }
  // Back to blocking mode for SendAll and the other users of the descriptor.
  if (!SetBlocking(fd.Get(), true)) {
    err = errno;
    return {};
  }
  // Requests are small and answered one at a time: no batching delay.
  const int one = 1;
  ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A failed TCP_NODELAY is ignored; the connection still works.
  err = 0;
  return fd;
}

bool SetSendTimeout(int fd, int ms) {
  timeval tv{};
  // 2500 ms becomes 2 s and 500000 µs. 0 means no limit for SO_SNDTIMEO.
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

SocketIo SendAll(int fd, const uint8_t* data, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    const ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    // A send that hits SO_SNDTIMEO fails with EAGAIN and ends here as Error; the count already
    // sent is not reported.
    if (n < 0 && errno == EINTR) continue;
    return SocketIo::Error;
  }
  return SocketIo::Ok;
}

SocketIo RecvExact(int fd, uint8_t* out, size_t length, uint32_t timeoutMs, size_t* received) {
  size_t got = 0;
  SocketIo status = SocketIo::Ok;
  const int waitMs =
      timeoutMs == kNoLimit ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
  while (got < length) {
    // The limit restarts before every chunk, so a peer sending a byte now and then keeps the call
    // going past timeoutMs in total.
    const int ready = PollFor(fd, POLLIN, waitMs);
    if (ready == 0) {
      status = SocketIo::Timeout;
      break;
    }
    if (ready < 0) {
      status = SocketIo::Error;
      break;
    }
    const ssize_t n = ::recv(fd, out + got, length - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      status = SocketIo::Closed;
      break;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      status = SocketIo::Error;
      break;
    }
  }
  // On every outcome the count of bytes already stored in out is reported; a length of 0 returns
  // Ok with 0.
  if (received != nullptr) *received = got;
  return status;
}

SocketIo DrainSocket(int fd, size_t* dropped) {
  *dropped = 0;
  uint8_t scrap[4096];
  for (;;) {
    // MSG_DONTWAIT makes each receive non-blocking even on a blocking socket.
    const ssize_t n = ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT);
    if (n > 0) {
      *dropped += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return SocketIo::Closed;
    if (errno == EINTR) continue;
    // EAGAIN means nothing more is readable now: the stream is still good.
    return errno == EAGAIN || errno == EWOULDBLOCK ? SocketIo::Ok : SocketIo::Error;
  }
}

void ShutdownSocket(int fd) {
  // A negative descriptor is ignored.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

SocketFd ListenLoopback(uint16_t port, uint16_t* boundPort, int backlog) {
  SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.IsValid()) return {};
  const int one = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), backlog) != 0) {
    // Returning an empty SocketFd lets fd's destructor close the failed socket.
    return {};
  }
  socklen_t size = sizeof address;
  // With port 0 the kernel chose the port; getsockname reads it back.
  if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  if (boundPort != nullptr) *boundPort = ntohs(address.sin_port);
  return fd;
}

}  // namespace platform
