// The desktop must not take the bridge's touch reports as pointer input while
// the tool drives the panel; the platform layer inhibits those input devices.

#include "device/ChipGlobals.h"
#include "device/link/HidDevice.h"
#include "platform/hid/DigitizerInhibit.h"

void RemoveDigitizerInterface(const std::filesystem::path& sysfsRoot) {
  // Only the open bridge's own digitizer: anything found by vendor alone may
  // be someone's pen tablet. A closed device names no node.
  const CHidDevice* bridge = g_pBridgeDevice.load();
  if (bridge == nullptr) return;
  // Best effort: without the attribute or the permission nothing changes, and
  // the tool still works.
  platform::InhibitDigitizerInputs(sysfsRoot, bridge->NodeSysPath());
}
