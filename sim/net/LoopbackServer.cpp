/*
 * Runs one thread that waits on the listening socket and the stop descriptor together, accepts a
 * connection and hands it to the subclass's Serve, so connections are served one after another.
 * Connection reads wait on the stop descriptor too, which is how Stop ends a Serve blocked in a
 * read. Start and Stop are serialised by startMutex_, and Stop joins the thread before it closes
 * the listener.
 */
#include "sim/net/LoopbackServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace sim {

// The stop descriptor is checked first, so once Stop signals this returns false even when data is
// waiting. An error or hang-up on the socket returns true, so that the recv that follows reports
// it.
bool LoopbackServer::Connection::WaitReadable() {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int n = ::poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || p[1].revents != 0) return false;
    return true;
  }
}

bool LoopbackServer::Connection::ReadExact(uint8_t* out, size_t length) {
  size_t got = 0;
  while (got < length) {
    if (!WaitReadable()) return false;
    const ssize_t n = ::recv(fd_, out + got, length - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;
    }
  }
  return true;
}

bool LoopbackServer::Connection::Write(const uint8_t* data, size_t length, bool oneByteSegments) {
  if (!oneByteSegments) return platform::SendAll(fd_, data, length) == platform::SocketIo::Ok;
  // TCP_NODELAY, set when the connection is accepted, lets each one-byte send leave as its own
  // segment.
  for (size_t i = 0; i < length; ++i) {
    if (platform::SendAll(fd_, data + i, 1) != platform::SocketIo::Ok) return false;
  }
  return true;
}

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer() { Stop(); }

bool LoopbackServer::Start(uint16_t port) {
  std::lock_guard lock(startMutex_);
  // A thread that is still running, or a stop descriptor that could not be made, refuses the
  // start.
  if (thread_.joinable() || !stop_.IsValid()) return false;
  uint16_t bound = 0;
  listener_ = platform::ListenLoopback(port, &bound);
  if (!listener_.IsValid()) return false;
  port_.store(bound);
  listening_.store(true);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void LoopbackServer::Stop() {
  std::lock_guard lock(startMutex_);
  if (!thread_.joinable()) return;
  // stopping_ is set before the signal so that a Serve woken by it already sees Stopping(). The
  // join comes before the listener is closed so that the loop never polls a closed descriptor.
  stopping_.store(true);
  stop_.Signal();
  WakeServe();
  thread_.join();
  listener_.Reset();
}

void LoopbackServer::StopListening() {
  std::lock_guard lock(startMutex_);
  listening_.store(false);
  // A shut-down listener refuses connects at once and wakes the accept
  // loop; the descriptor stays until Stop, so its number is never reused
  // under the loop's poll.
  platform::ShutdownSocket(listener_.Get());
}

void LoopbackServer::Run() {
  for (;;) {
    // poll skips a negative descriptor: once not listening, only the stop counts.
    const int listener = listening_.load() ? listener_.Get() : -1;
    pollfd p[2] = {{listener, POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    const int n = ::poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || p[1].revents != 0) return;
    platform::SocketFd fd(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    // This is also reached after StopListening shuts the listener down: accept fails here, and the
    // next pass polls -1.
    if (!fd.IsValid()) continue;
    const int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connections_.fetch_add(1);
    Connection connection(fd.Get(), stop_.Get());
    Serve(connection);
    platform::ShutdownSocket(fd.Get());
  }
}

}  // namespace sim
