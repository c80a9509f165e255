#pragma once
// A writable copy of the fake sysfs tree (tests/data/sysfs, see its README)
// for one test, into which more USB HID devices can be plugged and from
// which devices can be unplugged. Each added interface gets a HID device
// with a hidraw node and input devices that carry an "inhibited" attribute
// ("0"), laid out as on a real system.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/ScratchDir.h"

namespace platform::testing_support {

struct FakeHidInterface {
  int number = 0;           // bInterfaceNumber
  unsigned minor = 0;       // of its hidraw node; also names its HID device
  std::vector<int> inputs;  // inputN folders of its HID device
};

class FakeSysfs {
 public:
  // The USB devices of the copied tree.
  static constexpr const char* kUsbBus = "/sys/devices/pci0000:00/0000:00:14.0/usb1";

  FakeSysfs() {
    std::filesystem::copy(
        std::filesystem::path(KESTRANA_TEST_DATA_DIR) / "sysfs", dir_.path(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  }

  const std::filesystem::path& Root() const { return dir_.path(); }
  // Where a system path ("/sys/...") lies in the copy.
  std::filesystem::path At(const std::string& sysPath) const {
    return dir_.path() / std::filesystem::path(sysPath).relative_path();
  }

  // Plugs USB device `port` ("1-4") of vid:pid with the given interfaces.
  // Returns the system path of each interface's hidraw node, in order.
  std::vector<std::string> PlugUsbDevice(const std::string& port, uint16_t vid, uint16_t pid,
                                         const std::vector<FakeHidInterface>& interfaces) {
    const std::string device = std::string(kUsbBus) + "/" + port;
    WriteBytes(At(device) / "idVendor", Hex4(vid) + "\n");
    WriteBytes(At(device) / "idProduct", Hex4(pid) + "\n");
    WriteBytes(At(device) / "bcdDevice", "0100\n");
    WriteBytes(At(device) / "uevent",
               "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=" + Hex(vid) + "/" + Hex(pid) + "/100\n");
    std::vector<std::string> nodes;
    for (const FakeHidInterface& i : interfaces) {
      const std::string usbInterface = device + "/" + port + ":1." + std::to_string(i.number);
      WriteBytes(At(usbInterface) / "bInterfaceNumber", Hex2(i.number) + "\n");
      WriteBytes(At(usbInterface) / "uevent", "DEVTYPE=usb_interface\nDRIVER=usbhid\n");
      char hidName[32];
      std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", vid, pid, i.minor);
      const std::string hid = usbInterface + "/" + hidName;
      char hidId[40];
      std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", vid, pid);
      WriteBytes(At(hid) / "uevent", std::string("DRIVER=hid-generic\nHID_ID=") + hidId +
                                         "\nHID_PHYS=usb-0000:00:14.0-" + port + "/input" +
                                         std::to_string(i.number) + "\n");
      const std::string name = "hidraw" + std::to_string(i.minor);
      const std::string node = hid + "/hidraw/" + name;
      WriteBytes(At(node) / "uevent",
                 "MAJOR=240\nMINOR=" + std::to_string(i.minor) + "\nDEVNAME=" + name + "\n");
      for (int input : i.inputs) {
        const std::filesystem::path folder = At(hid) / "input" / ("input" + std::to_string(input));
        WriteBytes(folder / "inhibited", "0\n");
        WriteBytes(folder / "uevent", "NAME=\"Touch\"\n");
      }
      std::filesystem::create_directory_symlink("../.." + node.substr(4),
                                                dir_.path() / "sys/class/hidraw" / name);
      nodes.push_back(node);
    }
    return nodes;
  }

  // The device leaves: its folder and the class links to its nodes go.
  void Unplug(const std::string& port) {
    const std::filesystem::path device = At(std::string(kUsbBus) + "/" + port);
    for (const auto& link : std::filesystem::directory_iterator(dir_.path() / "sys/class/hidraw")) {
      const std::string target = std::filesystem::read_symlink(link.path()).string();
      if (target.find("/usb1/" + port + "/") != std::string::npos) {
        std::filesystem::remove(link.path());
      }
    }
    std::filesystem::remove_all(device);
  }

  // The "inhibited" attribute of input device `input` of the HID device at
  // hidSysPath ("<none>" without the attribute).
  std::string Inhibited(const std::string& hidSysPath, int input) const {
    const auto file = At(hidSysPath) / "input" / ("input" + std::to_string(input)) / "inhibited";
    if (!std::filesystem::exists(file)) return "<none>";
    std::string value = ReadBytes(file);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

 private:
  static std::string Hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }
  static std::string Hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", v);
    return text;
  }
  static std::string Hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", v);
    return text;
  }

  ScratchDir dir_;
};

}  // namespace platform::testing_support
