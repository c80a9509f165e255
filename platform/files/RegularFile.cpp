/*
 * Opens a path without blocking, checks with fstat that it is a regular file, and only then
 * truncates it and restores blocking mode, so a FIFO, device or folder comes back as notRegular
 * and is never emptied or waited on.
 */
#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

OpenedFile OpenRegularFile(const std::filesystem::path& path, int flags, unsigned mode) {
  OpenedFile result;
  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd =
      ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    // A FIFO opened for writing without a reader: no file either.
    if (errno == ENXIO) {
      result.notRegular = true;
    } else {
      result.err = errno;
    }
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.err = errno;
    ::close(fd);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.notRegular = true;
    ::close(fd);
    return result;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    result.err = errno;
    ::close(fd);
    return result;
  }
  const int status = ::fcntl(fd, F_GETFL);
  // Switches the descriptor back to blocking for the caller's reads and writes; if F_GETFL fails,
  // it stays non-blocking.
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  result.fd = fd;
  return result;
}

}  // namespace platform
