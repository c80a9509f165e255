#pragma once
// Failures injected into the atomic writer for one test: a write that fails
// just before its rename leaves what a full disk or a failing rename leaves;
// failing every write from some point on leaves what a program stopped at
// that point leaves behind; a folder flush that fails after the rename
// leaves the file in place but not yet safe from a power cut. Also a move
// aside that fails, as in a folder that takes no new names.

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/MoveAside.h"

namespace platform::testing_support {

class ScopedWriteFault {
 public:
  explicit ScopedWriteFault(AtomicWriteFault fault) {
    SetAtomicWriteFaultForTesting(std::move(fault));
  }
  ~ScopedWriteFault() { SetAtomicWriteFaultForTesting({}); }
  ScopedWriteFault(const ScopedWriteFault&) = delete;
  ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

// Every flush of `folder` fails with EIO for one test.
class ScopedFlushFault {
 public:
  explicit ScopedFlushFault(std::filesystem::path folder) {
    SetFolderFlushFaultForTesting([folder = std::move(folder)](const std::filesystem::path& f) {
      return f == folder ? EIO : 0;
    });
  }
  ~ScopedFlushFault() { SetFolderFlushFaultForTesting({}); }
  ScopedFlushFault(const ScopedFlushFault&) = delete;
  ScopedFlushFault& operator=(const ScopedFlushFault&) = delete;
};

// Keeps the lines the writer reports about files it put in place but could
// not flush, for one test.
class UnflushedLines {
 public:
  UnflushedLines() {
    SetUnflushedWriteReporter(
        [lines = lines_](const std::string& line) { lines->push_back(line); });
  }
  ~UnflushedLines() { SetUnflushedWriteReporter({}); }
  UnflushedLines(const UnflushedLines&) = delete;
  UnflushedLines& operator=(const UnflushedLines&) = delete;
  const std::vector<std::string>& Lines() const { return *lines_; }

 private:
  std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
};

// Every move aside fails with `err` while this lives.
class ScopedMoveAsideFault {
 public:
  explicit ScopedMoveAsideFault(int err) {
    SetMoveAsideFaultForTesting([err](const std::filesystem::path&) { return err; });
  }
  ~ScopedMoveAsideFault() { SetMoveAsideFaultForTesting({}); }
  ScopedMoveAsideFault(const ScopedMoveAsideFault&) = delete;
  ScopedMoveAsideFault& operator=(const ScopedMoveAsideFault&) = delete;
};

// Lets `allowed` writes through and fails every later one with ENOSPC.
inline AtomicWriteFault StopAfterWrites(int allowed) {
  auto count = std::make_shared<int>(0);
  return [count, allowed](const std::filesystem::path&) { return ++*count > allowed ? ENOSPC : 0; };
}

// Fails the writes whose target lies in folder (directly).
inline AtomicWriteFault FailWritesIn(const std::filesystem::path& folder) {
  return [folder](const std::filesystem::path& target) {
    return target.parent_path() == folder ? ENOSPC : 0;
  };
}

}  // namespace platform::testing_support
