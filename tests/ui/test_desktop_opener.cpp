// The desktop opener on scripts that stand in for xdg-open: how each way of
// ending is reported, an opener that outlasts the bound, and one still
// running when the opener goes.
#include "ui/DesktopOpener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

#include "tests/platform/ScratchDir.h"
#include "tests/ui/OpenerScripts.h"
#include "tests/ui/QtTestUtil.h"

namespace {

namespace fs = std::filesystem;
using opener_test::OpenedPaths;
using opener_test::ScriptPid;
using opener_test::WriteOpenerScript;
using platform::testing_support::ScratchDir;
using platform::testing_support::WriteBytes;
using qttest::ProcessEventsUntil;

// Generous: only a guard against a hang, never what a test waits for.
constexpr int kGuardMs = 60000;

bool ProcessGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class DesktopOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The outcome must come from the script's end, however slow the machine.
    opener_->SetSettleBound(std::chrono::hours(1));
    QObject::connect(opener_.get(), &DesktopOpener::Settled,
                     [this](const QString& path, bool opened) {
                       settled_.push_back({path.toStdString(), opened});
                     });
  }
  void Open(const fs::path& program) {
    opener_->SetProgram(QString::fromStdString(program.string()));
    opener_->Open(target_, [this] { ++failures_; });
  }
  bool WaitSettled() {
    return ProcessEventsUntil([this] { return !settled_.empty(); }, kGuardMs);
  }

  ScratchDir dir_;
  const fs::path target_ = dir_ / "doc" / "guide 使用说明.pdf";
  std::unique_ptr<DesktopOpener> opener_ = std::make_unique<DesktopOpener>();
  std::vector<std::pair<std::string, bool>> settled_;
  int failures_ = 0;
};

// Only a clean exit with status 0 opened the file; every other end is a
// failure, reported once.
TEST_F(DesktopOpenerTest, EachWayOfEndingIsReported) {
  struct Case {
    const char* name;
    const char* end;  // nullptr: no script at all
    bool opened;
  } const cases[] = {
      {"opens", "exit 0", true},
      {"no-viewer", "exit 3", false},
      {"crashes", "kill -9 $$", false},
      {"absent", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settled_.clear();
    failures_ = 0;
    const fs::path program =
        c.end != nullptr ? WriteOpenerScript(dir_.path(), c.name, c.end) : dir_ / c.name;
    Open(program);
    ASSERT_TRUE(WaitSettled());
    ProcessEventsUntil([] { return false; }, 50);  // nothing more follows
    ASSERT_EQ(settled_.size(), 1u);
    EXPECT_EQ(settled_[0].first, target_.string());
    EXPECT_EQ(settled_[0].second, c.opened);
    EXPECT_EQ(failures_, c.opened ? 0 : 1);
  }
  // The scripts were given the path as their one argument.
  EXPECT_EQ(OpenedPaths(dir_.path()),
            (std::vector<std::string>{target_.string(), target_.string(), target_.string()}));
}

TEST_F(DesktopOpenerTest, AProgramThatCannotBeRunIsAFailure) {
  const fs::path notExecutable = dir_ / "not-executable";
  WriteBytes(notExecutable, "#!/bin/sh\nexit 0\n");
  Open(notExecutable);
  ASSERT_TRUE(WaitSettled());
  EXPECT_FALSE(settled_[0].second);
  EXPECT_EQ(failures_, 1);
}

// Without a desktop the opener runs the viewer and waits for it: once the
// bound has passed it counts as opened, and how it ends later is not held
// against it.
TEST_F(DesktopOpenerTest, AnOpenerStillRunningAtTheBoundCountsAsOpened) {
  opener_->SetSettleBound(std::chrono::milliseconds(0));
  const fs::path go = dir_ / "go";
  Open(WriteOpenerScript(dir_.path(), "viewer",
                         "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done; exit 5"));
  ASSERT_TRUE(WaitSettled());
  EXPECT_TRUE(settled_[0].second);
  ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptPid(dir_.path(), "viewer") != 0; }, kGuardMs));
  const int pid = ScriptPid(dir_.path(), "viewer");
  EXPECT_FALSE(ProcessGone(pid)) << "the script waits for its go";

  WriteBytes(go, "");
  ASSERT_TRUE(ProcessEventsUntil([&] { return ProcessGone(pid); }, kGuardMs)) << "reaped";
  ProcessEventsUntil([] { return false; }, 50);
  EXPECT_EQ(settled_.size(), 1u);
  EXPECT_EQ(failures_, 0);
}

// Closing the window that owns the opener ends its children there and then:
// no process is left behind, and nothing is reported to an owner that is
// going.
TEST_F(DesktopOpenerTest, DestroyingTheOpenerEndsWhatStillRuns) {
  Open(WriteOpenerScript(dir_.path(), "viewer", "exec sleep 600"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptPid(dir_.path(), "viewer") != 0; }, kGuardMs));
  const int pid = ScriptPid(dir_.path(), "viewer");
  ASSERT_FALSE(ProcessGone(pid));
  opener_.reset();
  EXPECT_TRUE(ProcessGone(pid));
  ProcessEventsUntil([] { return false; }, 50);
  EXPECT_TRUE(settled_.empty());
  EXPECT_EQ(failures_, 0);
}

}  // namespace
