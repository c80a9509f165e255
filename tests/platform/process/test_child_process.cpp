// A child started with ChildProcess: how each end is told, what it inherits,
// and that its owner's end leaves no process behind.
#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "tests/platform/ScratchDir.h"

namespace {

using platform::ChildProcess;
using platform::testing_support::ScratchDir;
using platform::testing_support::WriteBytes;

// Generous: only a guard against a hang.
constexpr int kGuardMs = 60000;

std::unique_ptr<ChildProcess> Shell(const std::string& script) {
  std::string error;
  auto child = ChildProcess::Start("sh", {"-c", script}, &error);
  EXPECT_NE(child, nullptr) << error;
  return child;
}

// Waits on the end descriptor, as an event loop would, then reaps.
std::optional<ChildProcess::End> AwaitEnd(ChildProcess& child) {
  pollfd ended{child.EndFd(), POLLIN, 0};
  if (::poll(&ended, 1, kGuardMs) != 1) return std::nullopt;
  return child.TryReap();
}

bool ProcessGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ChildProcess, EachEndIsToldApart) {
  struct Case {
    const char* script;
    bool exited;
    int status;
  } const cases[] = {
      {"exit 0", true, 0},
      {"exit 3", true, 3},
      {"kill -9 $$", false, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = Shell(c.script);
    ASSERT_NE(child, nullptr);
    const auto end = AwaitEnd(*child);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exited, c.exited);
    EXPECT_EQ(end->status, c.status);
    EXPECT_EQ(end->Succeeded(), c.exited && c.status == 0);
    EXPECT_FALSE(child->TryReap().has_value()) << "reaped once";
    EXPECT_TRUE(ProcessGone(child->Pid()));
  }
}

TEST(ChildProcess, AProgramThatCannotBeRunIsToldAtOnce) {
  ScratchDir dir;
  WriteBytes(dir / "not-executable", "#!/bin/sh\nexit 0\n");
  for (const std::string& program :
       {(dir / "absent").string(), (dir / "not-executable").string(),
        std::string("kestrana-no-such-program")}) {
    std::string error;
    EXPECT_EQ(ChildProcess::Start(program, {}, &error), nullptr) << program;
    EXPECT_NE(error.find(program), std::string::npos) << error;
  }
}

// The child reads nothing and holds no descriptor of ours beyond the three
// standard ones (no device or socket stays open in a viewer).
TEST(ChildProcess, InheritsNothingButItsOutput) {
  const int ours = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC
  ASSERT_GE(ours, 0);
  const int high = ::dup2(ours, 57);
  ASSERT_EQ(high, 57);
  auto child = Shell("[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || exit 4; "
                     "[ -e /proc/$$/fd/57 ] && exit 5; "
                     "[ -e /proc/$$/fd/" + std::to_string(ours) + " ] && exit 6; exit 0");
  ::close(high);
  ::close(ours);
  ASSERT_NE(child, nullptr);
  const auto end = AwaitEnd(*child);
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->Succeeded()) << "exit " << end->status;
}

TEST(ChildProcess, ItsOwnersEndKillsAndReapsAChildStillRunning) {
  auto child = Shell("exec sleep 600");
  ASSERT_NE(child, nullptr);
  const int pid = child->Pid();
  EXPECT_FALSE(child->TryReap().has_value()) << "still running";
  ASSERT_FALSE(ProcessGone(pid));
  child.reset();
  EXPECT_TRUE(ProcessGone(pid));
}

}  // namespace
