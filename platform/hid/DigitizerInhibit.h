#pragma once
// Keeps the bridge's own touch digitizer from moving the desktop pointer while
// the tool talks to the panel: the input devices of the digitizer interface
// get inhibited (kernel 5.11 and later). Best effort: without the attribute
// or the permission nothing happens, and nothing is thrown.

#include <filesystem>
#include <string_view>

namespace platform {

// Writes "1" to the "inhibited" attribute of every input device on
// interface 0 of the USB device that the open bridge's command interface
// (its hidraw node, bridgeNodeSysPath, as HidDeviceInfo::sysPath names it)
// belongs to, when that device is of a digitizer vendor. Nothing else is
// touched: not another bridge, not another device of the same vendor.
// Returns how many input devices were inhibited; 0 when no bridge is named,
// its node is gone, or every write failed.
int InhibitDigitizerInputs(const std::filesystem::path& sysfsRoot,
                           std::string_view bridgeNodeSysPath);

}  // namespace platform
