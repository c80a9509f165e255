/*
 * Checks the one-instance lock: a guard over a lock file in a chosen folder refuses a second
 * holder until the first is destroyed, takes over a lock left by an ended process, and fails on a
 * missing folder. The app tests then show that CKestranaApp::Start ends with kExitRefused and no
 * window, whether another holder has the lock or the lock cannot be made at all. Each app test
 * clears g_shuttingDown before it ends, so whatever the refused start left there does not reach
 * the next test.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSysInfo>
#include <memory>
#include <string>

#include "app/KestranaApp.h"
#include "app/start/SingleInstanceGuard.h"
#include "ui/UiBridge.h"
#include "sim/SimHidBackend.h"
#include "tests/ui/FakePrompts.h"
#include "tests/platform/ScratchDir.h"

namespace {

using platform::testing_support::ScratchDir;
using platform::testing_support::WriteBytes;

QString Dir(const ScratchDir& dir) { return QString::fromStdString(dir.path().string()); }

// The id of a process that has certainly ended.
pid_t DeadProcessId() {
  // The child exits at once, and waitpid reaps it, so the returned id no longer names a live
  // process.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(SingleInstanceGuard, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  ScratchDir dir;
  auto first = std::make_unique<SingleInstanceGuard>(Dir(dir));
  // The lock file's name is fixed: it is the given folder plus "/Kestrana.lock".
  EXPECT_EQ(first->LockFilePath(), Dir(dir) + "/Kestrana.lock");
  ASSERT_TRUE(first->TryAcquire());
  // TryAcquire on a guard that already holds the lock returns true instead of refusing itself.
  EXPECT_TRUE(first->TryAcquire()) << "holding already counts";

  SingleInstanceGuard second(Dir(dir));
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_FALSE(second.IsHeld());
  // LockFailedError marks the lock as held by someone else, which the app's start tells apart from
  // a lock that cannot be made.
  EXPECT_EQ(second.Error(), QLockFile::LockFailedError);

  // Destroying the first guard releases the lock, so the waiting guard can take it.
  first.reset();
  EXPECT_TRUE(second.TryAcquire());
}

TEST(SingleInstanceGuard, LockOfADeadProcessIsTakenOver) {
  ScratchDir dir;
  // What a crashed instance leaves behind: its id, name and host.
  WriteBytes(dir / "Kestrana.lock", std::to_string(DeadProcessId()) + "\nkestrana\n" +
                                        QSysInfo::machineHostName().toStdString() + "\n");
  SingleInstanceGuard guard(Dir(dir));
  EXPECT_TRUE(guard.TryAcquire());
}

TEST(SingleInstanceGuard, UnusableFolderIsAFailureNotAPass) {
  ScratchDir dir;
  // The folder does not exist, so the lock file cannot be created.
  SingleInstanceGuard guard(Dir(dir) + "/missing/folder");
  EXPECT_FALSE(guard.TryAcquire());
}

TEST(SecondInstance, IsToldAndEndsWithStatusOneWithoutTouchingTheDevice) {
  ScratchDir lockDir;
  ScratchDir root;
  SingleInstanceGuard firstInstance(Dir(lockDir));
  ASSERT_TRUE(firstInstance.TryAcquire());

  FakePrompts prompts;
  auto backend = std::make_shared<sim::SimHidBackend>();
  auto bridge = backend->AddBridge(sim::MakeDefaultBridge(sim::ChipFamily::RU9));
  {
    CKestranaApp second(prompts, Dir(lockDir));
    RuntimeRootInputs inputs;
    inputs.rootOverride = root.path().string();
    EXPECT_EQ(second.Start(inputs, backend), std::optional<int>(CKestranaApp::kExitRefused));
    EXPECT_EQ(second.Window(), nullptr);
  }
  EXPECT_EQ(prompts.infos, QStringList{QStringLiteral("应用程序已经运行!")});
  // An empty trace means no request ever reached the simulated bridge.
  EXPECT_TRUE(bridge->Trace().Entries().empty());
  EXPECT_TRUE(firstInstance.IsHeld()) << "the first instance keeps running";
  EXPECT_FALSE(std::filesystem::exists(root / "System")) << "nothing created for the refused start";
  g_shuttingDown = false;
}

// A lock that cannot be made at all is not a running instance: the user is
// warned with the lock file's path instead.
TEST(UnusableLockFolder, IsReportedWithThePathAndEndsWithStatusOne) {
  ScratchDir lockDir;
  ScratchDir root;
  const QString missing = Dir(lockDir) + "/missing";
  FakePrompts prompts;
  {
    CKestranaApp app(prompts, missing);
    RuntimeRootInputs inputs;
    inputs.rootOverride = root.path().string();
    EXPECT_EQ(app.Start(inputs, std::make_shared<sim::SimHidBackend>()),
              std::optional<int>(CKestranaApp::kExitRefused));
    EXPECT_EQ(app.Window(), nullptr);
  }
  // This run shows a warning and no info box, so the user is not told that another copy is already
  // running.
  EXPECT_TRUE(prompts.infos.isEmpty()) << "not the second-instance message";
  ASSERT_EQ(prompts.warnings.size(), 1);
  EXPECT_TRUE(prompts.warnings[0].contains(missing + "/Kestrana.lock"))
      << prompts.warnings[0].toStdString();
  g_shuttingDown = false;
}

}  // namespace
