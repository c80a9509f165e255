#include "platform/files/MoveAside.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/files/AtomicFile.h"

namespace platform {
namespace {

std::mutex g_faultMutex;
MoveAsideFault g_fault;

int InjectedFault(const std::filesystem::path& from) {
  MoveAsideFault fault;
  {
    std::lock_guard lock(g_faultMutex);
    fault = g_fault;
  }
  return fault ? fault(from) : 0;
}

// One rename that never replaces `to`: 0, or the error number (EEXIST when
// the name is taken).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name that cannot replace
  // anything either, then the old name goes. Should the unlink fail, both
  // names hold the same bytes, and a later atomic write to the old name
  // replaces only that name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

bool MoveToFreeName(const std::filesystem::path& from, const FreeNameFn& nameFor,
                    std::filesystem::path* placed, std::string* error) {
  auto fail = [&](int err) {
    if (error) *error = "cannot move '" + from.string() + "' aside: " + std::strerror(err);
    return false;
  };
  if (const int err = InjectedFault(from); err != 0) return fail(err);
  for (int k = 1; k <= kMoveAsideNames; ++k) {
    const std::filesystem::path to = nameFor(k);
    const int err = RenameNoReplace(from, to);
    if (err == EEXIST) continue;
    if (err != 0) return fail(err);
    if (placed) *placed = to;
    const std::filesystem::path folder =
        to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path();
    std::string flush;
    if (!SyncFolder(folder, &flush) && error) *error = "file moved but " + flush;
    return true;
  }
  return fail(EEXIST);
}

void SetMoveAsideFaultForTesting(MoveAsideFault fault) {
  std::lock_guard lock(g_faultMutex);
  g_fault = std::move(fault);
}

}  // namespace platform
