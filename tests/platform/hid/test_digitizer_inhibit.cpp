// Inhibiting the open bridge's digitizer, on a writable copy of the fake
// sysfs tree with more devices plugged in beside the bridge.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/hid/DigitizerInhibit.h"
#include "tests/platform/FakeSysfs.h"

namespace platform {
namespace {

using testing_support::FakeHidInterface;
using testing_support::FakeSysfs;

const std::string kUsb = FakeSysfs::kUsbBus;
// The fixture's bridge at 1-3 (27C0): its command node and its digitizer.
const std::string kBridgeNode = kUsb + "/1-3/1-3:1.1/0003:27C0:0818.0003/hidraw/hidraw9";
const std::string kBridgeDigitizer = kUsb + "/1-3/1-3:1.0/0003:27C0:0818.0002";
const std::string kOtherKeyboard = kUsb + "/1-2/1-2:1.0/0003:1234:5678.0001";
const std::string kVirtualDigitizer = "/sys/devices/virtual/misc/uhid/0003:222A:0001.0005";

// The fixture's devices plus an engineer's pen tablet of vendor 0x056A
// (enumerated before the bridge), a second bridge, a bridge of the tablet's
// vendor and a bridge of a vendor whose interface 0 is no digitizer.
struct Bench {
  Bench() {
    tablet = fake.PlugUsbDevice("1-1", 0x056A, 0x0357, {{0, 3, {40, 41}}})[0];
    second = fake.PlugUsbDevice("1-4", 0x222A, 0x0001, {{0, 14, {50}}, {1, 15, {}}})[1];
    sameVendorAsTablet = fake.PlugUsbDevice("1-5", 0x056A, 0x0818, {{0, 16, {60}}, {1, 17, {}}})[1];
    noDigitizerVendor = fake.PlugUsbDevice("1-6", 0x256C, 0x0001, {{0, 18, {70}}, {1, 19, {}}})[1];
  }
  static std::string HidOf(const std::string& node) {
    return std::filesystem::path(node).parent_path().parent_path().string();
  }
  // Every input device with an "inhibited" attribute, by a short name.
  std::map<std::string, std::string> States() const {
    const std::string secondDigitizer = kUsb + "/1-4/1-4:1.0/0003:222A:0001.000E";
    const std::string sameVendorDigitizer = kUsb + "/1-5/1-5:1.0/0003:056A:0818.0010";
    const std::string noDigitizer = kUsb + "/1-6/1-6:1.0/0003:256C:0001.0012";
    return {{"bridge 20", fake.Inhibited(kBridgeDigitizer, 20)},
            {"bridge 21", fake.Inhibited(kBridgeDigitizer, 21)},
            {"tablet 40", fake.Inhibited(HidOf(tablet), 40)},
            {"tablet 41", fake.Inhibited(HidOf(tablet), 41)},
            {"second 50", fake.Inhibited(secondDigitizer, 50)},
            {"056A bridge 60", fake.Inhibited(sameVendorDigitizer, 60)},
            {"256C bridge 70", fake.Inhibited(noDigitizer, 70)},
            {"virtual 30", fake.Inhibited(kVirtualDigitizer, 30)},
            {"keyboard 5", fake.Inhibited(kOtherKeyboard, 5)}};
  }
  // States() with the named devices inhibited and every other one not.
  std::map<std::string, std::string> Expect(std::initializer_list<const char*> inhibited) const {
    auto states = States();
    for (auto& [name, value] : states) value = "0";
    for (const char* name : inhibited) states[name] = "1";
    return states;
  }

  FakeSysfs fake;
  std::string tablet, second, sameVendorAsTablet, noDigitizerVendor;
};

TEST(DigitizerInhibitTest, OnlyTheOpenBridgesOwnDigitizer) {
  struct Case {
    const char* name;
    std::string Bench::*node;  // null: the fixture's bridge
    bool noBridge;
    int count;
    std::initializer_list<const char*> inhibited;
  } cases[] = {
      {"the bridge at 1-3", nullptr, false, 2, {"bridge 20", "bridge 21"}},
      {"the second bridge", &Bench::second, false, 1, {"second 50"}},
      {"a bridge of the tablet's vendor", &Bench::sameVendorAsTablet, false, 1, {"056A bridge 60"}},
      {"a vendor without a digitizer", &Bench::noDigitizerVendor, false, 0, {}},
      {"no bridge open", nullptr, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    const std::string node = c.noBridge ? "" : c.node ? bench.*c.node : kBridgeNode;
    EXPECT_EQ(InhibitDigitizerInputs(bench.fake.Root(), node), c.count);
    EXPECT_EQ(bench.States(), bench.Expect(c.inhibited));
  }
  // An input device without the attribute (older kernel) is skipped, and the
  // attribute is not made up for it.
  Bench bench;
  InhibitDigitizerInputs(bench.fake.Root(), kBridgeNode);
  EXPECT_EQ(bench.fake.Inhibited(kBridgeDigitizer, 22), "<none>");
}

// The program still holds the node of a bridge that was unplugged: nothing
// else is taken for its digitizer, not even another bridge's.
TEST(DigitizerInhibitTest, NothingWhenTheBridgeIsGone) {
  Bench bench;
  bench.fake.Unplug("1-3");
  EXPECT_EQ(InhibitDigitizerInputs(bench.fake.Root(), kBridgeNode), 0);
  auto states = bench.States();
  states.erase("bridge 20");
  states.erase("bridge 21");
  auto expected = bench.Expect({});
  expected.erase("bridge 20");
  expected.erase("bridge 21");
  EXPECT_EQ(states, expected);
}

TEST(DigitizerInhibitTest, NothingToDoIsNotAnError) {
  Bench bench;
  EXPECT_EQ(InhibitDigitizerInputs(bench.fake.Root() / "nowhere", kBridgeNode), 0);
  EXPECT_EQ(InhibitDigitizerInputs(bench.fake.Root(), "relative/hidraw9"), 0);
  EXPECT_EQ(bench.States(), bench.Expect({}));
}

}  // namespace
}  // namespace platform
