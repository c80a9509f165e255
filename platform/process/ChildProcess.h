#pragma once
// A program started as a child of this process, watched until it ends: what
// the desktop opener runs xdg-open with.
//
// posix_spawn starts it: nothing of ours runs between the fork and the exec,
// which keeps it safe beside our threads and the sanitizers, and a program
// that cannot be run is known at once. The child reads nothing (stdin is
// /dev/null), writes where this process writes, and inherits no other
// descriptor (no device or socket of ours stays open in a viewer). Its end is
// watched through a pidfd, readable once it has ended, that a poll() or an
// event loop can wait on. The child is always reaped: by TryReap() once it
// has ended, else by the destructor, which kills it first.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  // How a child ended.
  struct End {
    bool exited = false;  // by exit(); otherwise by a signal
    int status = 0;       // the exit status, or the signal's number
    bool Succeeded() const { return exited && status == 0; }
  };

  // A killed child is gone within milliseconds; the bound only keeps one
  // stuck in the kernel from holding up its owner's close.
  static constexpr std::chrono::milliseconds kReapBound{1000};

  // Starts program (looked up in PATH unless it names a path) with args.
  // nullptr when it could not be started, with the reason in *error.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             std::string* error);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int Pid() const { return pid_; }
  // Readable once the child has ended.
  int EndFd() const { return pidfd_; }
  // Reaps the child when it has ended: nullopt while it still runs (or once
  // it was reaped before).
  std::optional<End> TryReap();

 private:
  ChildProcess(int pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

  int pid_;
  int pidfd_;
  bool reaped_ = false;
};

}  // namespace platform
