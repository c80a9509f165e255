/*
 * Describes hidraw nodes from a sysfs tree found below sysfsRoot, never opening a device.
 * ListHidrawSysPaths turns the links in class/hidraw into system paths, ReadHidrawNodes runs
 * ReadHidrawNode on each and sorts the results, and ReadHidrawNode reads the node's own uevent,
 * then climbs its parent folders for the HID device, USB interface and USB device above it.
 * HidDevicesOnUsbInterface goes the other way, down from a USB device. Every system path reaches
 * the disk through SysfsLocation, so a fake root in tests behaves like "/".
 */
#include "platform/hid/SysfsHid.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/files/AtomicFile.h"
#include "platform/hid/UeventText.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Steps from a node up to the USB device; real trees need about ten.
constexpr int kMaxAncestorSteps = 32;

// Whole small file (sysfs attributes are at most a page); nullopt when it
// cannot be read or is larger than any uevent text we look at.
std::optional<std::string> ReadSmallFile(const fs::path& path) {
  std::string text;
  if (!ReadFileBytes(path, &text, kMaxUeventBytes)) return std::nullopt;
  return text;
}

UeventProperties ReadUevent(const fs::path& dir) {
  const auto text = ReadSmallFile(dir / "uevent");
  // A missing or unreadable uevent yields empty properties, so every lookup finds nothing and the
  // callers fall back to attributes or folder names.
  return text ? ParseUevent(*text) : UeventProperties{};
}

std::optional<uint32_t> ReadHexAttribute(const fs::path& dir, const char* name, uint32_t maxValue) {
  const auto text = ReadSmallFile(dir / name);
  return text ? ParseHexNumber(*text, maxValue) : std::nullopt;
}

std::optional<unsigned> MinorOf(const UeventProperties& props, const std::string& name) {
  // MINOR from the uevent wins; otherwise the number after "hidraw" in the folder name, e.g.
  // "hidraw3" gives 3, while a bare "hidraw" gives nullopt. Either way the value is capped at
  // 0xFFFFF.
  if (const auto minor = ParseDecimalNumber(UeventValue(props, "MINOR"), 0xFFFFF)) return *minor;
  constexpr std::string_view kPrefix = "hidraw";
  if (name.size() > kPrefix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0) {
    return ParseDecimalNumber(std::string_view(name).substr(kPrefix.size()), 0xFFFFF);
  }
  return std::nullopt;
}

// The interface number of a USB interface folder: its bInterfaceNumber, else
// the number in its name.
int InterfaceNumberOf(const fs::path& dir) {
  // bInterfaceNumber holds hexadecimal text, so "0a" gives 10; any value above 0xFF is refused and
  // the folder name is used instead.
  if (const auto number = ReadHexAttribute(dir, "bInterfaceNumber", 0xFF)) {
    return static_cast<int>(*number);
  }
  return InterfaceFromUsbInterfaceName(dir.filename().string());
}

// The folders right below dir that hold a device whose uevent passes keep.
// Links (driver, subsystem, port) lead elsewhere in the tree and are passed.
template <typename Keep>
std::vector<fs::path> ChildDevices(const fs::path& dir, Keep keep) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // An entry whose type cannot be read counts as neither link nor folder and is skipped.
    if (it->is_symlink(typeEc) || !it->is_directory(typeEc)) continue;
    if (keep(it->path(), ReadUevent(it->path()))) found.push_back(it->path());
  }
  // Sorting makes the result independent of the order the directory is listed in.
  std::sort(found.begin(), found.end());
  return found;
}

std::string DevNodeOf(const UeventProperties& props, const std::string& name) {
  // DEVNAME from the uevent first, then the folder name; an empty string when neither gives a
  // node.
  if (auto node = DevNodeFromName(UeventValue(props, "DEVNAME"))) return *std::move(node);
  return DevNodeFromName(name).value_or(std::string());
}

}  // namespace

fs::path SysfsLocation(const fs::path& sysfsRoot, std::string_view sysPath) {
  const fs::path path(sysPath);
  // relative_path below drops the leading "/", because appending an absolute path to sysfsRoot
  // would replace the root instead of going below it.
  if (!path.is_absolute()) return {};
  for (const auto& part : path) {
    // Any ".." step is refused, e.g. "/sys/../etc" gives an empty path; "." steps are kept.
    if (part == "..") return {};
  }
  return sysfsRoot / path.relative_path();
}

std::optional<SysfsHidrawNode> ReadHidrawNode(const fs::path& sysfsRoot, std::string_view sysPath) {
  while (sysPath.size() > 1 && sysPath.back() == '/') sysPath.remove_suffix(1);
  const fs::path nodeDir = SysfsLocation(sysfsRoot, sysPath);
  std::error_code ec;
  if (nodeDir.empty() || !fs::is_directory(nodeDir, ec)) return std::nullopt;

  // The trailing '/' was trimmed above because a path ending in '/' has an empty filename; a lone
  // "/" still ends here as nullopt.
  const std::string name = nodeDir.filename().string();
  if (name.empty()) return std::nullopt;
  const UeventProperties nodeProps = ReadUevent(nodeDir);
  const auto minor = MinorOf(nodeProps, name);
  // A folder with no minor number is not a device node, so the whole read fails.
  if (!minor) return std::nullopt;

  SysfsHidrawNode node;
  node.info.minor = *minor;
  node.info.devNode = DevNodeOf(nodeProps, name);
  node.info.sysPath = std::string(sysPath);

  // Climb towards the USB device, taking the first HID device, USB interface
  // and USB device on the way. The hidraw/ folder between the node and its
  // HID device has no uevent and is simply passed.
  const fs::path stop = sysfsRoot / "sys" / "devices";
  fs::path sysCur = fs::path(sysPath).parent_path();
  std::optional<HidIds> hidIds;
  std::string hidPhys;
  bool interfaceSeen = false;
  for (int step = 0; step < kMaxAncestorSteps; ++step) {
    const fs::path dir = sysfsRoot / sysCur.relative_path();
    // Reaching the tree's root, /sys or /sys/devices means no USB device lies above the node;
    // usbDeviceSysPath then stays empty.
    if (sysCur == sysCur.root_path() || dir == stop || dir == sysfsRoot / "sys") break;
    const UeventProperties props = ReadUevent(dir);
    const std::string_view devType = UeventValue(props, "DEVTYPE");
    // Only the first folder with HID_ID counts. Its ids come from HID_ID, else from the folder's
    // name.
    if (node.hidSysPath.empty() && props.count("HID_ID")) {
      node.hidSysPath = sysCur.string();
      hidIds = ParseHidId(UeventValue(props, "HID_ID"));
      if (!hidIds) hidIds = ParseHidDeviceName(sysCur.filename().string());
      hidPhys = std::string(UeventValue(props, "HID_PHYS"));
    } else if (!interfaceSeen && devType == "usb_interface") {
      interfaceSeen = true;
      node.info.interfaceNumber = InterfaceNumberOf(dir);
    } else if (devType == "usb_device") {
      node.usbDeviceSysPath = sysCur.string();
      const auto vendor = ReadHexAttribute(dir, "idVendor", 0xFFFF);
      const auto product = ReadHexAttribute(dir, "idProduct", 0xFFFF);
      const auto bcd = ReadHexAttribute(dir, "bcdDevice", 0xFFFF);
      const auto fromEvent = ParseUsbProduct(UeventValue(props, "PRODUCT"));
      // Ids found at the HID device take precedence; the USB device's idVendor and idProduct come
      // next, then its PRODUCT uevent value.
      if (!hidIds && vendor && product) {
        hidIds = HidIds{0x0003, static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*product)};
      }
      if (!hidIds && fromEvent) hidIds = HidIds{0x0003, fromEvent->vendor, fromEvent->product};
      // The release number comes from bcdDevice, else from PRODUCT; with neither, the default in
      // HidDeviceInfo stays.
      if (bcd) {
        node.info.version = static_cast<uint16_t>(*bcd);
      } else if (fromEvent) {
        node.info.version = fromEvent->bcdDevice;
      }
      // The climb ends at the first USB device.
      break;
    }
    sysCur = sysCur.parent_path();
  }

  // When no interface folder was passed, the number comes from HID_PHYS, which is empty if no HID
  // device was found either.
  if (node.info.interfaceNumber < 0) node.info.interfaceNumber = InterfaceFromHidPhys(hidPhys);
  if (hidIds) {
    node.info.vendorId = hidIds->vendor;
    node.info.productId = hidIds->product;
    node.idsKnown = true;
  }
  // A node is returned even when the climb found nothing; hidSysPath, usbDeviceSysPath and
  // idsKnown then tell what is missing.
  return node;
}

std::vector<std::string> HidDevicesOnUsbInterface(const fs::path& sysfsRoot,
                                                  std::string_view usbDeviceSysPath,
                                                  int interfaceNumber) {
  std::vector<std::string> hidDevices;
  const fs::path usbDevice = SysfsLocation(sysfsRoot, usbDeviceSysPath);
  if (usbDevice.empty()) return hidDevices;
  const auto interfaces =
      ChildDevices(usbDevice, [&](const fs::path& dir, const UeventProperties& p) {
        return UeventValue(p, "DEVTYPE") == "usb_interface" &&
               InterfaceNumberOf(dir) == interfaceNumber;
      });
  // Results are built from the given system path and the folder names, not from the paths below
  // sysfsRoot, so each is again a system path that SysfsLocation can place:
  // "<usbDeviceSysPath>/<interface folder>/<HID folder>".
  const fs::path systemDevice(usbDeviceSysPath);
  for (const fs::path& usbInterface : interfaces) {
    const auto hids = ChildDevices(usbInterface, [](const fs::path&, const UeventProperties& p) {
      return p.count("HID_ID") != 0;
    });
    for (const fs::path& hid : hids) {
      hidDevices.push_back((systemDevice / usbInterface.filename() / hid.filename()).string());
    }
  }
  return hidDevices;
}

std::vector<std::string> ListHidrawSysPaths(const fs::path& sysfsRoot) {
  std::vector<std::string> paths;
  std::error_code ec;
  // The root is made canonical so that the canonical paths of the entries below can be compared
  // with it.
  const fs::path rootCanon = fs::canonical(sysfsRoot, ec);
  if (ec) return paths;
  fs::directory_iterator it(sysfsRoot / "sys" / "class" / "hidraw", ec);
  if (ec) return paths;
  // An error while moving to the next entry ends the listing with what was collected so far.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code entryEc;
    const fs::path real = fs::canonical(it->path(), entryEc);
    if (entryEc) continue;  // dangling: the device went away while we looked
    const fs::path rel = real.lexically_relative(rootCanon);
    // An entry resolving outside the root (its relative path starts with "..") is skipped; for
    // root /tmp/fake, /tmp/fake/sys/devices/a/hidraw/hidraw3 becomes
    // "/sys/devices/a/hidraw/hidraw3".
    if (rel.empty() || *rel.begin() == "..") continue;
    paths.push_back("/" + rel.generic_string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<SysfsHidrawNode> ReadHidrawNodes(const fs::path& sysfsRoot,
                                             const std::vector<std::string>& sysPaths) {
  std::vector<SysfsHidrawNode> nodes;
  for (const auto& path : sysPaths) {
    if (auto node = ReadHidrawNode(sysfsRoot, path)) nodes.push_back(std::move(*node));
  }
  // The paths arrive in text order, which puts "hidraw10" before "hidraw2"; sorting by minor fixes
  // that, and the path breaks ties.
  std::sort(nodes.begin(), nodes.end(), [](const SysfsHidrawNode& a, const SysfsHidrawNode& b) {
    if (a.info.minor != b.info.minor) return a.info.minor < b.info.minor;
    return a.info.sysPath < b.info.sysPath;
  });
  return nodes;
}

}  // namespace platform
