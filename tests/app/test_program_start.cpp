// The program's start as main() makes it, on an installed layout: on the
// simulated bridge the window's title and the log's start lines say so and
// name the tree the run uses, which is never the user's real one; the lines
// of the seeding, which runs before the log exists, reach the log.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/KestranaApp.h"
#include "app/KestranaVersion.h"
#include "app/start/RuntimeSeed.h"
#include "tests/app/WindowRig.h"

namespace {

using namespace window_test;
using platform::testing_support::ReadBytes;

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(disk_ / "usr" / "bin");
    fs::create_directories(disk_ / "usr" / "share");
    fs::copy(kShippedRuntime, disk_ / "usr" / "share" / "kestrana", fs::copy_options::recursive);
  }
  void TearDown() override { g_shuttingDown = false; }

  // Starts the program and hands its title and log lines to check, then
  // closes it.
  void StartAndClose(bool simulated, QString* title, QStringList* lines) {
    ScratchDir lockDir;
    FakePrompts prompts;
    CKestranaApp app(prompts, QString::fromStdString(lockDir.path().string()));
    auto backend = std::make_shared<sim::SimHidBackend>();
    backend->AddBridge(sim::MakeDefaultBridge(sim::ChipFamily::RU9));
    const RuntimeRootInputs inputs{"", disk_ / "usr" / "bin", home_, disk_ / "etc" / "kestrana",
                                   simulated};
    ASSERT_EQ(app.Start(inputs, backend), std::nullopt);
    *title = app.Window()->windowTitle();
    *lines = LogLines(app.Window()->Log());
    app.Finish();
    g_shuttingDown = false;
  }

  ScratchDir disk_;
  const fs::path home_ = disk_ / "home" / ".local" / "share";
};

TEST_F(ProgramStart, SimulatedBridgeIsSaidInTheTitleAndTheLogAndRunsApart) {
  const fs::path simTree = home_ / "kestrana-sim";
  // Simulated runs had a tree before, with a chip file changed since.
  const fs::path chip = simTree / "System" / "ChipIni" / "RO9110V.ini";
  WriteBytes(chip, "changed by an earlier run");

  QString title;
  QStringList lines;
  StartAndClose(true, &title, &lines);
  const QString build = QString::fromStdString(KestranaNameAndVersion());
  EXPECT_EQ(title, build + QStringLiteral("（模拟 simulated）"));
  EXPECT_EQ(lines.value(0), build) << "which build runs comes first";
  const QString said = QString::fromUtf8(kSimulatedBridgeText) + QString::fromStdString(simTree.string());
  EXPECT_EQ(lines.count(said), 1) << lines.join('\n').toStdString();
  const QString kept = QString::fromStdString(kSeedKeptText + chip.string() + kSeedDistText +
                                              chip.string() + ".dist");
  EXPECT_EQ(lines.count(kept), 1) << lines.join('\n').toStdString();
  EXPECT_LT(lines.indexOf(said), lines.indexOf(kept)) << "the bridge and the tree first";
  EXPECT_EQ(ReadBytes(chip), "changed by an earlier run");
  EXPECT_FALSE(fs::exists(home_ / "kestrana")) << "the user's real tree is never made";

  StartAndClose(false, &title, &lines);
  EXPECT_EQ(title, build);
  EXPECT_FALSE(lines.join('\n').contains(QString::fromUtf8(kSimulatedBridgeText)));
  EXPECT_TRUE(fs::is_regular_file(home_ / "kestrana" / "System" / "AppConfigInit.ini"));
}

}  // namespace
