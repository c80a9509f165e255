/*
 * Serve reads framed requests from one connection, records every frame, answers read headers from
 * the chip and applies the fault the test chose. The counters, the held answers and the connection
 * being served are shared with the test thread under mutex_, and each change notifies changed_ for
 * the Wait calls. Held answers leave only through ReleaseHeldReplies; the Ended guard drops them
 * when Serve returns. Delivery is confirmed by polling the send queue until the host's kernel has
 * acknowledged it.
 */
#include "sim/netdevice/SimTcpDevice.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "platform/ByteOrder.h"
#include "sim/SimChip.h"

namespace sim {

namespace {

constexpr uint32_t kMagic = 0x5A6B7C8D;
constexpr size_t kHeaderSize = 8;
constexpr size_t kReplySkip = 8;
constexpr uint8_t kCmdFrameRead = 13;
constexpr uint8_t kCmdAsyncWrite = 10;

}  // namespace

SimTcpDevice::SimTcpDevice(SimChip& chip) : chip_(chip) {}

SimTcpDevice::~SimTcpDevice() { Stop(); }

void SimTcpDevice::SetFault(TcpDeviceFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

void SimTcpDevice::DropReads(size_t count) {
  std::lock_guard lock(mutex_);
  dropping_ = count;
}

// Ending the hold lets later answers go out directly once held_ is empty. A failed write stops the
// loop, and the answers left are dropped by the clear.
void SimTcpDevice::ReleaseHeldReplies() {
  std::lock_guard lock(mutex_);
  if (fault_ == TcpDeviceFault::HoldReplies || fault_ == TcpDeviceFault::HoldRest) {
    fault_ = TcpDeviceFault::None;
  }
  // Under the lock: Serve holds every later answer until this is done, so
  // the order of answers stays the order of requests.
  for (const std::vector<uint8_t>& reply : held_) {
    if (serving_ == nullptr || !serving_->Write(reply.data(), reply.size())) break;
    ++replies_;
  }
  // In the host's socket before the test goes on: a request it makes next
  // finds them there.
  if (!held_.empty() && serving_ != nullptr) WaitAcknowledged(*serving_);
  held_.clear();
  changed_.notify_all();
}

std::vector<std::vector<uint8_t>> SimTcpDevice::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<std::vector<uint8_t>> SimTcpDevice::WritePayloads() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

size_t SimTcpDevice::RepliesSent() const {
  std::lock_guard lock(mutex_);
  return replies_;
}

bool SimTcpDevice::WaitRepliesSent(size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return replies_ >= count; });
}

bool SimTcpDevice::WaitFrames(size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return frames_.size() >= count; });
}

bool SimTcpDevice::WaitStrayDelivered(int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return strayDelivered_; });
}

bool SimTcpDevice::WaitHungUp(int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return hungUp_; });
}

bool SimTcpDevice::WaitAcknowledged(Connection& connection) const {
  // No event tells when the peer acknowledged; ask until nothing is left
  // unacknowledged (the peer's kernel has queued the bytes, or the end of
  // the stream, for reading).
  for (;;) {
    int unacknowledged = 0;
    // SIOCOUTQ gives the bytes in the send queue that the peer has not yet acknowledged.
    if (::ioctl(connection.Fd(), SIOCOUTQ, &unacknowledged) != 0) return false;
    if (unacknowledged == 0) return true;
    if (Stopping()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

bool SimTcpDevice::SendStray(Connection& connection) {
  if (!connection.Write(kStrayBytes, sizeof kStrayBytes) || !WaitAcknowledged(connection)) {
    return false;
  }
  // The flag is set only after the acknowledgement, so when WaitStrayDelivered returns true the
  // bytes already wait in the host's socket.
  std::lock_guard lock(mutex_);
  strayDelivered_ = true;
  changed_.notify_all();
  return true;
}

bool SimTcpDevice::HangUp(Connection& connection) {
  // The end of the stream counts as one byte still to be acknowledged.
  if (::shutdown(connection.Fd(), SHUT_WR) != 0 || !WaitAcknowledged(connection)) return false;
  std::lock_guard lock(mutex_);
  hungUp_ = true;
  changed_.notify_all();
  return true;
}

std::vector<uint8_t> SimTcpDevice::Answer(uint8_t cmd, uint16_t address, uint16_t length) {
  // Each poll is a counted chip read, so with flagReadsUntilReady 2 the second poll sees the flag
  // and ends the loop. A flag that never rises costs 40 polls, and the frame is read anyway.
  if (cmd == kCmdFrameRead) {
    const uint16_t flag = chip_.SyncFlagAddress();
    for (int i = 0; i < kFlagPolls; ++i) {
      if (chip_.Read(flag, 1, cmd).at(0) != 0) break;
    }
  }
  // The reply is 8 zero bytes followed by the register bytes, so a read of 4 bytes gives 12.
  std::vector<uint8_t> reply(kReplySkip, 0);
  const std::vector<uint8_t> data = chip_.Read(address, length, cmd);
  reply.insert(reply.end(), data.begin(), data.end());
  if (cmd == kCmdFrameRead) {
    const uint8_t zero = 0;
    // The clear goes through the chip's host path with the write command, so write hooks and the
    // access log see it like a host write.
    chip_.Write(chip_.SyncFlagAddress(), &zero, 1, kCmdAsyncWrite);
  }
  return reply;
}

void SimTcpDevice::Serve(Connection& connection) {
  TcpDeviceFault fault;
  {
    std::lock_guard lock(mutex_);
    serving_ = &connection;
    strayDelivered_ = false;
    hungUp_ = false;
    // This snapshot decides only the stray send; each frame takes the fault anew below.
    fault = fault_;
  }
  // Held answers belong to this connection alone.
  struct Ended {
    SimTcpDevice& device;
    ~Ended() {
      std::lock_guard lock(device.mutex_);
      device.serving_ = nullptr;
      device.held_.clear();
    }
  } ended{*this};
  if (fault == TcpDeviceFault::StrayOnConnect && !SendStray(connection)) return;

  for (;;) {
    std::vector<uint8_t> frame(kHeaderSize);
    if (!connection.ReadExact(frame.data(), kHeaderSize) ||
        platform::ReadLe32(frame.data()) != kMagic)
      return;
    const size_t n = platform::ReadLe16(frame.data() + 4);
    frame.resize(kHeaderSize + n);
    // An empty payload is not a read header, so it is recorded as an empty write.
    if (n != 0 && !connection.ReadExact(frame.data() + kHeaderSize, n)) return;
    const uint8_t* payload = frame.data() + kHeaderSize;
    // A 6-byte payload starting with 1, or a read header of any other length, counts as write
    // data.
    const bool isRead = n == 6 && payload[0] == 0;
    bool dropped = false;
    {
      std::lock_guard lock(mutex_);
      // Frames are recorded before a read is dropped, so dropped reads still appear in Frames().
      frames_.push_back(frame);
      if (!isRead) {
        writes_.emplace_back(payload, payload + n);
      } else if (dropping_ > 0) {
        --dropping_;
        dropped = true;
      }
      fault = fault_;
      changed_.notify_all();
    }
    // Writes are never answered, and under Silent reads are recorded but get nothing.
    if (dropped || !isRead || fault == TcpDeviceFault::Silent) continue;

    // Address and length are big-endian: the bytes 0x81 0x4E give 0x814E.
    const auto address = static_cast<uint16_t>(payload[2] << 8 | payload[3]);
    const auto length = static_cast<uint16_t>(payload[4] << 8 | payload[5]);
    std::vector<uint8_t> reply = Answer(payload[1], address, length);
    if (fault == TcpDeviceFault::LongAnswers) reply.insert(reply.end(), kExtraBytes, 0xA5);
    if (fault == TcpDeviceFault::CloseDuringReply) {
      // Half is rounded down: a 5-byte read gives a 13-byte reply, of which 6 bytes go out before
      // the return closes the connection.
      connection.Write(reply.data(), reply.size() / 2);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      // This reads the live fault and not the snapshot, so a release in between is seen. Only the
      // first answer is split while nothing is held, and the answers after it queue behind its
      // second half.
      if (fault_ == TcpDeviceFault::HoldRest && held_.empty()) {
        const size_t half = reply.size() / 2;
        if (!connection.Write(reply.data(), half)) return;
        held_.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(half), reply.end());
        continue;
      }
      // Once anything is held, later answers queue even after the hold ends, which keeps answers
      // in request order until the release empties held_.
      if (fault_ == TcpDeviceFault::HoldReplies || fault_ == TcpDeviceFault::HoldRest ||
          !held_.empty()) {
        held_.push_back(std::move(reply));
        continue;
      }
    }
    if (!connection.Write(reply.data(), reply.size(), fault == TcpDeviceFault::OneByteSegments)) {
      return;
    }
    {
      std::lock_guard lock(mutex_);
      ++replies_;
      changed_.notify_all();
    }
    if (fault == TcpDeviceFault::HangUpAfterReply) {
      HangUp(connection);
      return;
    }
  }
}

}  // namespace sim
