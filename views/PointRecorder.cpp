/*
 * Records touch contacts as CSV text into a regular file, one line per occupied slot for each
 * report. Open truncates the file and writes the header. Record formats its lines outside the
 * lock, then appends them under mutex_ through WriteAll. Close and the destructor release the
 * descriptor. whole_ counts the bytes of complete lines, so a failed or short write is cut back to
 * that length. Any failed write closes the recording, and later Record calls then return true
 * without writing.
 */
#include "views/PointRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/RegularFile.h"

namespace {

void SetError(std::string* error, const std::string& what, const std::filesystem::path& path,
              int err) {
  // A null error pointer drops the message; the caller still learns of the failure from the false
  // return.
  if (error) *error = what + " " + path.string() + ": " + std::strerror(err);
}

}  // namespace

PointRecorder::~PointRecorder() { Close(); }

bool PointRecorder::Open(const std::filesystem::path& path, std::string* error) {
  std::lock_guard lock(mutex_);
  // Any close error of the previous recording is discarded.
  CloseLocked(nullptr);
  // Never waited on: a FIFO at this place would hold the window's thread
  // until something reads it.
  const platform::OpenedFile opened =
      platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (opened.notRegular) {
    if (error) *error = "cannot record into " + path.string() + ": not a regular file";
    return false;
  }
  if (!opened.ok()) {
    SetError(error, "cannot create", path, opened.err);
    return false;
  }
  fd_ = opened.fd;
  path_ = path;
  // The truncated file is empty. The 17-byte header is counted only once WriteAll succeeds.
  whole_ = 0;
  return WriteAll(kHeader, error);
}

bool PointRecorder::IsOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

bool PointRecorder::Record(const SlotTable& chipPoints, std::string* error) {
  std::string lines;
  for (size_t slot = 0; slot < chipPoints.size(); ++slot) {
    const TouchSlot& p = chipPoints[slot];
    // A size of 0 marks an empty slot. For example, slot 2 with id 5 at (100,200) and size 3 gives
    // "2,5,100,200,3\n".
    if (p.size == 0) continue;
    lines += std::to_string(slot) + ',' + std::to_string(p.id) + ',' + std::to_string(p.x) + ',' +
             std::to_string(p.y) + ',' + std::to_string(p.size) + '\n';
  }
  // The text is built before locking, so the mutex is held only for the write itself.
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || lines.empty()) return true;
  return WriteAll(lines, error);
}

bool PointRecorder::Close(std::string* error) {
  std::lock_guard lock(mutex_);
  return CloseLocked(error);
}

bool PointRecorder::WriteAll(const std::string& bytes, std::string* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried from the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 bytes is reported as ENOSPC.
      SetError(error, "cannot write", path_, n < 0 ? errno : ENOSPC);
      // The part of these lines that did get written goes: the file ends
      // with the last whole line, as a reader cutting it into lines expects.
      if (::ftruncate(fd_, whole_) != 0 && error) *error += " (the part written stays)";
      CloseLocked(nullptr);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // whole_ advances only after every byte of the batch is written.
  whole_ += static_cast<off_t>(bytes.size());
  return true;
}

bool PointRecorder::CloseLocked(std::string* error) {
  if (fd_ < 0) return true;
  // fd_ is cleared before close, so a failing close is never tried twice.
  const int fd = fd_;
  fd_ = -1;
  // An interrupted close counts as success.
  if (::close(fd) != 0 && errno != EINTR) {
    SetError(error, "cannot close", path_, errno);
    return false;
  }
  return true;
}
