#pragma once
// Opening a file the program reads or records into, when the path may name
// something else: a FIFO opened the usual way waits for its other end (a
// reader of it hangs until something writes, a writer until something
// reads), and a device or folder is no file of ours either. The path is
// opened without waiting and looked at before anything else happens.

#include <filesystem>

namespace platform {

struct OpenedFile {
  int fd = -1;              // the caller's to close; -1 when not opened
  int err = 0;              // errno of a failed open (0 when it opened or was refused by type)
  bool notRegular = false;  // something is there, but no regular file
  bool ok() const { return fd >= 0; }
};

// open(2) of path with flags (and mode for O_CREAT), kept only when it is a
// regular file (after links). O_TRUNC is done only after that check, so a
// refused path is never emptied. The descriptor comes back blocking, with
// O_CLOEXEC.
OpenedFile OpenRegularFile(const std::filesystem::path& path, int flags, unsigned mode = 0666);

}  // namespace platform
