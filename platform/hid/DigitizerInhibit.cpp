#include "platform/hid/DigitizerInhibit.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "platform/hid/BridgeVendors.h"
#include "platform/hid/SysfsHid.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr int kDigitizerInterface = 0;

// An existing attribute only: a missing one must not be created (on a real
// sysfs that fails anyway; on anything else it would leave a stray file).
bool WriteOne(const fs::path& attribute) {
  const int fd = ::open(attribute.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, "1", 1) == 1;
  return ::close(fd) == 0 && ok;
}

int InhibitInputsOf(const fs::path& hidDevice) {
  int inhibited = 0;
  std::error_code ec;
  fs::directory_iterator it(hidDevice / "input", ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("input", 0) != 0) continue;
    if (WriteOne(it->path() / "inhibited")) ++inhibited;
  }
  return inhibited;
}

}  // namespace

int InhibitDigitizerInputs(const fs::path& sysfsRoot, std::string_view bridgeNodeSysPath) {
  if (bridgeNodeSysPath.empty()) return 0;
  const auto bridge = ReadHidrawNode(sysfsRoot, bridgeNodeSysPath);
  if (!bridge || bridge->usbDeviceSysPath.empty() || !IsDigitizerVendor(bridge->info.vendorId)) {
    return 0;
  }
  int inhibited = 0;
  for (const std::string& hid :
       HidDevicesOnUsbInterface(sysfsRoot, bridge->usbDeviceSysPath, kDigitizerInterface)) {
    inhibited += InhibitInputsOf(SysfsLocation(sysfsRoot, hid));
  }
  return inhibited;
}

}  // namespace platform
