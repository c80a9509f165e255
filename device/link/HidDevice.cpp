/*
 * Talks to the bridge over HID. Open takes the first allowed command-interface port, and
 * ExecuteOnLink sends each queued request to a read, write, open or close. Transfers are split
 * into fixed-size reports: a report id, a six-byte header, then data. owed_ counts answer bytes
 * that may still come after an error; they are read and dropped before the next request, and
 * checked after each full answer. infoMutex_ guards the identity fields that other threads read
 * through the getters.
 */
#include "device/link/HidDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/link/BridgeModels.h"
#include "device/ChipGlobals.h"
#include "device/link/HidRequest.h"
#include "device/link/RequestQueue.h"
#include "platform/hid/BridgeVendors.h"

using platform::HidIoResult;
using platform::kHidReportSize;

namespace {

// Report id placed in byte 0 of every report; ReadReports skips that byte in answers.
constexpr uint8_t kReportId = 3;
constexpr int kCommandInterface = 1;
constexpr uint16_t kStatusFlagAddr = 0x824E;
constexpr uint8_t kStatusReady = 0x80;

using Report = std::array<uint8_t, kHidReportSize>;

// 03, op, cmd, address, length as in the header; the rest zero.
Report MakeReport(const std::array<uint8_t, 6>& header) {
  // Layout: [0] id, [1] op, [2] command, [3..4] address, [5..6] length, then data from [7].
  Report report{};
  report[0] = kReportId;
  std::copy(header.begin(), header.end(), report.begin() + 1);
  return report;
}

// High byte first: 0x824E gives at[0] = 0x82 and at[1] = 0x4E.
void PutBigEndian16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

}  // namespace

bool IsOpenableBridgeVendor(uint16_t vendorId) {
  return platform::IsBridgeVendor(vendorId) || vendorId == platform::kProgrammerVendorId;
}

CHidDevice::CHidDevice(uint32_t mode, std::shared_ptr<platform::IHidBackend> backend)
    : mode_(mode), backend_(std::move(backend)), connectionKind_(mode) {
  // Only command mode starts the queue's dispatcher. ownsDispatcher_ remembers whether this device
  // did, so the destructor stops only its own.
  if (mode_ == kModeCommand) ownsDispatcher_ = GetRequestQueue().StartDispatcher(this);
}

CHidDevice::~CHidDevice() {
  if (ownsDispatcher_) GetRequestQueue().StopDispatcher(this);
  if (port_) port_->Close();
}

uint32_t CHidDevice::ExecuteOnLink(CHidRequest& request) {
  if (!request.IsTransferable()) return 0;
  switch (request.operation) {
    case HidOpRead:
      if (request.bridgeCmd == BridgeCmdFrameRead) return ReadFrame(request);
      return ReadReports(request.header, request.buffer, request.length, request.timeout, true);
    case HidOpWrite:
      return WriteReports(request.header, request.buffer, request.length);
    case HidOpOpen:
      return Open();
    case HidOpClose:
      return Close();
    default:
      return 0;
  }
}

// Closes first, so a reopen drops the old port and any owed answers. Returns 0 outside command
// mode, or when no listed device opens. modelCode_ goes back to 0, so ModelKey uses the PID until
// SetModelCode is called.
uint32_t CHidDevice::Open() {
  Close();
  if (mode_ != kModeCommand || !backend_) return 0;
  const BridgeModelTable models = GetBridgeModels();
  for (const platform::HidDeviceInfo& info : backend_->Enumerate()) {
    if (!IsOpenableBridgeVendor(info.vendorId) || info.interfaceNumber != kCommandInterface ||
        !models.IsAllowedPid(info.productId)) {
      continue;
    }
    std::unique_ptr<platform::IHidPort> port = backend_->Open(info);
    if (!port || !port->IsOpen()) continue;
    // snprintf cuts the text to 63 characters if needed.
    char text[64];
    std::snprintf(text, sizeof text, "VID:0x%04x, PID:0x%04x, Rev:%4X", info.vendorId,
                  info.productId, info.version);
    {
      std::lock_guard lock(infoMutex_);
      attributes_ = {info.vendorId, info.productId, info.version};
      description_ = text;
      nodeSysPath_ = info.sysPath;
      modelCode_ = 0;
    }
    port_ = std::move(port);
    owed_.Clear();
    unplugged_ = false;
    connected_ = true;
    return 1;
  }
  return 0;
}

// Always returns 1. attributes_ is left as it was, so GetAttributes still gives the last device
// that was opened.
uint32_t CHidDevice::Close() {
  if (port_) {
    port_->Close();
    port_.reset();
  }
  owed_.Clear();
  {
    std::lock_guard lock(infoMutex_);
    description_.clear();
    nodeSysPath_.clear();
    modelCode_ = 0;
  }
  connected_ = false;
  return 1;
}

bool CHidDevice::PortUsable() const { return port_ && port_->IsOpen(); }

HidIoResult CHidDevice::Track(HidIoResult result) {
  // unplugged_ is set here and cleared only by Open.
  if (result == HidIoResult::Removed) unplugged_ = true;
  return result;
}

// The do-while sends at least one report, so length 0 still writes one header with chunk 0. With
// chunk size C and length 2C+1, three reports go to addresses A, A+C and A+2C with lengths C, C
// and 1. The address wraps at 16 bits.
uint32_t CHidDevice::WriteReports(const std::array<uint8_t, 6>& header, const uint8_t* data,
                                  uint32_t length) {
  if (!PortUsable() || length > kMaxRequestLength || (length > 0 && data == nullptr)) return 0;
  uint32_t address = static_cast<uint32_t>(header[2] << 8 | header[3]);
  uint32_t sent = 0;
  do {
    const uint32_t chunk = std::min(kWriteChunk, length - sent);
    Report report = MakeReport(header);
    PutBigEndian16(&report[3], address & 0xFFFF);
    PutBigEndian16(&report[5], chunk);
    if (chunk > 0) std::memcpy(&report[7], data + sent, chunk);
    if (Track(port_->Write(report.data(), report.size(), kWriteTimeoutMs)) != HidIoResult::Ok) {
      return 0;
    }
    sent += chunk;
    address += chunk;
  } while (sent < length);
  return 1;
}

// Settles owed answers first. When drain is set, it also drops waiting input before sending the
// request. If an error comes partway through, the bytes not yet received are recorded as owed.
uint32_t CHidDevice::ReadReports(const std::array<uint8_t, 6>& header, uint8_t* out,
                                 uint32_t length, uint32_t timeout, bool drain) {
  if (!PortUsable() || length > kMaxRequestLength || (length > 0 && out == nullptr)) return 0;
  if (!SettleOwedAnswers()) return 0;
  if (drain) port_->DiscardInput();
  const Report request = MakeReport(header);
  if (const HidIoResult r = Track(port_->Write(request.data(), request.size(), timeout));
      r != HidIoResult::Ok) {
    // A write that ran out of time may still have reached the bridge.
    if (r == HidIoResult::Timeout) owed_.MayCome(length);
    return 0;
  }

  uint32_t received = 0;
  int emptyInARow = 0;
  Report input{};
  while (received < length) {
    size_t transferred = 0;
    const HidIoResult r = Track(port_->Read(input.data(), input.size(), &transferred, timeout));
    if (r == HidIoResult::Removed) return 0;
    if (r != HidIoResult::Ok || transferred > input.size()) {
      owed_.Owe(length - received, timeout);
      return 0;
    }
    if (transferred <= 1) {
      // A report without data bytes adds nothing; a device that only babbles
      // such reports must not keep the read alive.
      if (++emptyInARow >= kMaxEmptyReports) {
        owed_.Owe(length - received, timeout);
        return 0;
      }
      continue;
    }
    emptyInARow = 0;
    // When a report carries more bytes than are still needed, only the needed ones are copied and
    // the rest are dropped.
    const uint32_t take =
        std::min<uint32_t>(static_cast<uint32_t>(transferred - 1), length - received);
    std::memcpy(out + received, &input[1], take);
    received += take;
  }
  // If an earlier doubtful answer came first, the bytes just read belonged to it, so this read
  // fails.
  if (owed_.AnyDoubtful() && AnswerWasShifted(timeout)) return 0;
  return 1;
}

// Returns false only when the device is removed. A read error, or too many empty reports in a row,
// gives up on the owed bytes but still lets the read go ahead.
bool CHidDevice::SettleOwedAnswers() {
  int emptyInARow = 0;
  Report input{};
  while (owed_.Owing()) {
    size_t transferred = 0;
    const HidIoResult r =
        Track(port_->Read(input.data(), input.size(), &transferred, owed_.WaitMs()));
    if (r == HidIoResult::Removed) {
      owed_.Clear();
      return false;
    }
    if (r != HidIoResult::Ok || transferred > input.size() ||
        (transferred <= 1 && ++emptyInARow >= kMaxEmptyReports)) {
      owed_.GiveUp();
      break;
    }
    if (transferred > 1) {
      emptyInARow = 0;
      owed_.Paid(static_cast<uint32_t>(transferred - 1));
    }
  }
  return true;
}

bool CHidDevice::AnswerWasShifted(uint32_t timeout) {
  // The bridge answers in order: a doubtful answer that did come arrived
  // ahead of this one, so as many reports of this answer still follow.
  bool shifted = false;
  int emptyInARow = 0;
  Report input{};
  while (owed_.AnyDoubtful()) {
    size_t transferred = 0;
    if (Track(port_->Read(input.data(), input.size(), &transferred, timeout)) != HidIoResult::Ok ||
        transferred > input.size() || (transferred <= 1 && ++emptyInARow >= kMaxEmptyReports)) {
      break;
    }
    if (transferred > 1) {
      emptyInARow = 0;
      shifted = true;
      owed_.DoubtfulCame(static_cast<uint32_t>(transferred - 1));
    }
  }
  // Whatever did not come now never will: the answer just taken was last.
  owed_.ForgetDoubtful();
  return shifted;
}

// Polls the flag, up to kFlagPollCycles times, until it reads non-zero or fails. A read of
// kStatusFlagAddr that finds kStatusReady is answered from the poll. Any other request gets its
// own read, without draining input.
uint32_t CHidDevice::ReadFrame(CHidRequest& request) {
  if (!PortUsable() || !request.IsTransferable()) return 0;
  const std::array<uint8_t, 6> poll = {HidOpRead,
                                       BridgeCmdRegister,
                                       static_cast<uint8_t>(request.flagAddress >> 8),
                                       static_cast<uint8_t>(request.flagAddress),
                                       0,
                                       1};
  // The flag read in the last cycle, or -1 when no fresh value exists: a
  // value left over from before a time-out says nothing about the chip now.
  // Each poll is a read of its own, so an answer owed by an earlier request
  // is thrown away before the poll goes out and never read as the flag.
  int flag = -1;
  for (int cycle = 0; cycle < kFlagPollCycles; ++cycle) {
    uint8_t value = 0;
    if (ReadReports(poll, &value, 1, kFlagPollTimeoutMs, false) != 1) {
      // Unplugging ends the frame read. Any other poll failure still goes on to the real read
      // below.
      if (unplugged_.load()) return 0;
      flag = -1;
      break;
    }
    flag = value;
    if (flag != 0) break;
  }
  if (request.Address() == kStatusFlagAddr && flag == kStatusReady) {
    if (request.length > 0) request.buffer[0] = kStatusReady;
    return 1;
  }
  return ReadReports(request.header, request.buffer, request.length, request.timeout, false);
}

// Uses the model code once one has been set, otherwise the product ID.
uint16_t CHidDevice::ModelKey() const {
  std::lock_guard lock(infoMutex_);
  return modelCode_ != 0 ? modelCode_ : attributes_.productId;
}

bool CHidDevice::IsDe7Family() const {
  const uint16_t id = ModelKey();
  const BridgeModelTable models = GetBridgeModels();
  if (models.IsDe7Pid(id)) return true;
  // For a shared PID, the chip name decides: it belongs to the family if it contains "XXX" or
  // "RO7".
  if (models.IsSharedPid(id)) {
    const std::string chip = GetChipName();
    return chip.find("XXX") != std::string::npos || chip.find("RO7") != std::string::npos;
  }
  return false;
}

bool CHidDevice::IsGone() const {
  // A TCP connection never counts as gone. Otherwise the device is gone when it is not connected,
  // or when it was seen unplugged.
  return connectionKind_.load() != kConnectionTcp && (!connected_.load() || unplugged_.load());
}

std::string CHidDevice::Description() const {
  std::lock_guard lock(infoMutex_);
  return description_;
}

CHidDevice::Attributes CHidDevice::GetAttributes() const {
  std::lock_guard lock(infoMutex_);
  return attributes_;
}

std::string CHidDevice::NodeSysPath() const {
  std::lock_guard lock(infoMutex_);
  return nodeSysPath_;
}

uint16_t CHidDevice::ModelCode() const {
  std::lock_guard lock(infoMutex_);
  return modelCode_;
}

void CHidDevice::SetModelCode(uint16_t code) {
  std::lock_guard lock(infoMutex_);
  modelCode_ = code;
}
