/*
 * Keeps sample recordings (".sd" files) in one folder, both recording frames into them and playing
 * them back. One process-wide recursive mutex guards every method, so a locked method can call
 * another one. Recording runs BeginRecording, then AppendFrame per frame, then StopRecording,
 * which makes the finished file the only entry of the name list. Playback picks a file from that
 * list with OpenAt, OpenNext or OpenPrevious, then moves through it with ReadFrame and StepBack
 * using the last frame length. The single descriptor fd_ serves both uses, so opening one kind of
 * file closes the other.
 */
#include "moduletest/samples/SampleStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "device/LogSink.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/RegularFile.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Numbers beyond this are not followed: the next number must stay an int.
constexpr int64_t kLargestNumber = 0x7FFFFFFE;

// "*.sd" as the stored files' system matched it: without regard to case.
bool IsSampleFile(const std::filesystem::path& p) {
  const std::string ext = p.extension().string();
  return ext.size() == 3 && ext[0] == '.' && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'd';
}

std::string ErrnoText() { return std::strerror(errno); }

// Retries after EINTR and after short reads. It returns false on an error, or when end of file
// comes before length bytes.
bool ReadFully(int fd, uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(fd, buffer + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A write that returns 0 sets errno to EIO, so ErrnoText still gives the caller a reason.
bool WriteFully(int fd, const uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// A function-local static, shared by every instance. It is recursive because, for example,
// OpenNext calls IsLast and OpenAt while already holding it.
std::recursive_mutex& SampleStore::Lock() {
  static std::recursive_mutex lock;
  return lock;
}

SampleStore& SampleStore::GetInstance() {
  static SampleStore store(platform::AppPaths::Resolve("..\\test\\test_sample"));
  return store;
}

// Reads the digits right after the first underscore, or from the start when there is none, and
// stops at the first non-digit. "sample_12.sd" gives 12 and "abc.sd" gives 0. A value past
// kLargestNumber returns kLargestNumber + 1, which callers treat as out of range.
int64_t SampleStore::SampleNumberOf(const std::string& fileName) {
  const size_t underscore = fileName.find('_');
  const size_t start = underscore == std::string::npos ? 0 : underscore + 1;
  int64_t n = 0;
  for (size_t i = start; i < fileName.size() && fileName[i] >= '0' && fileName[i] <= '9'; ++i) {
    n = n * 10 + (fileName[i] - '0');
    if (n > kLargestNumber) return kLargestNumber + 1;
  }
  return n;
}

// Raises nextNumber_ to one past the highest number among the existing sample files. With
// sample_3.sd and sample_9.sd present, the next number is 10; numbers beyond the limit are
// ignored.
SampleStore::SampleStore(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (!IsSampleFile(p) || !it->is_regular_file(ec)) continue;
    const int64_t n = SampleNumberOf(p.filename().string());
    if (n <= kLargestNumber && n >= nextNumber_) nextNumber_ = static_cast<int32_t>(n + 1);
  }
}

SampleStore::~SampleStore() { CloseFile(); }

void SampleStore::SetLog(ILogSink* log) {
  Guard g(Lock());
  log_ = log;
}

int32_t SampleStore::NextNumber() const {
  Guard g(Lock());
  return nextNumber_;
}

// O_EXCL makes creation fail on an existing name instead of opening it, and on EEXIST the loop
// tries the next number. At kLargestNumber an existing file ends the loop with a failure.
// recordingPath_ and *path hold the last name tried, even when the call fails.
bool SampleStore::BeginRecording(std::filesystem::path* path, std::string* error) {
  Guard g(Lock());
  CloseFile();
  frameCounter_ = 0;
  recordedBytes_ = 0;
  // The folder may have been removed since the store was made.
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  for (;;) {
    const std::filesystem::path candidate =
        folder_ / ("sample_" + std::to_string(nextNumber_) + ".sd");
    recordingPath_ = candidate;
    if (path) *path = candidate;
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST && nextNumber_ < kLargestNumber) {
      ++nextNumber_;
      continue;
    }
    if (fd < 0) {
      if (error) *error = ErrnoText();
      return false;
    }
    ++nextNumber_;
    fd_ = fd;
    openPath_ = candidate;
    recording_ = true;
    return true;
  }
}

// recordedBytes_ counts only whole frames, so it is the length to cut back to. Once broken, every
// further append fails until CloseFile clears the flag at the next BeginRecording.
bool SampleStore::AppendFrame(const uint8_t* bytes, size_t length) {
  Guard g(Lock());
  if (!recording_ || recordingBroken_ || fd_ < 0) return false;
  if (!WriteFully(fd_, bytes, length)) {
    const std::string error = ErrnoText();
    recordingBroken_ = true;
    // Readers cut the file into frames from its start: the part of this
    // frame that did get written goes, the whole frames before it stay.
    // Should the cut fail too, the reader still skips a cut last frame.
    if (::ftruncate(fd_, static_cast<off_t>(recordedBytes_)) == 0) {
      ::lseek(fd_, static_cast<off_t>(recordedBytes_), SEEK_SET);
    }
    LogWriteFailure(error);
    return false;
  }
  recordedBytes_ += static_cast<int64_t>(length);
  ++frameCounter_;
  return true;
}

bool SampleStore::IsRecording() const {
  Guard g(Lock());
  return recording_;
}

// A break is reported only while the recording is still on.
bool SampleStore::RecordingBroken() const {
  Guard g(Lock());
  return recording_ && recordingBroken_;
}

void SampleStore::LogWriteFailure(const std::string& error) {
  if (log_) log_->AddLog("样本文件写入失败：" + recordingPath_.string() + "：" + error, LOG_ERROR);
}

// The descriptor is closed even when a flush fails. The name list then holds just this recording
// with index -1, so OpenNext opens it; when nothing was ever recorded, the list is empty.
bool SampleStore::StopRecording(std::string* error) {
  Guard g(Lock());
  bool ok = true;
  if (recording_ && fd_ >= 0) {
    std::string failure;
    if (::fsync(fd_) != 0) {
      failure = ErrnoText();
    } else {
      // The file's name is as new as the recording: flush the folder too.
      platform::SyncFolder(folder_, &failure);
    }
    if (!failure.empty()) {
      ok = false;
      LogWriteFailure(failure);
      if (error) *error = failure;
    }
  }
  CloseFile();
  names_.clear();
  if (!recordingPath_.empty()) names_.push_back(recordingPath_);
  index_ = -1;
  return ok;
}

std::filesystem::path SampleStore::RecordingPath() const {
  Guard g(Lock());
  return recordingPath_;
}

void SampleStore::SetNames(std::vector<std::filesystem::path> names) {
  Guard g(Lock());
  CloseFile();
  names_ = std::move(names);
  index_ = -1;
}

std::vector<std::filesystem::path> SampleStore::Names() const {
  Guard g(Lock());
  return names_;
}

int32_t SampleStore::CurrentIndex() const {
  Guard g(Lock());
  return index_;
}

// When no entry is selected, this falls back to the recording's path.
std::filesystem::path SampleStore::CurrentName() const {
  Guard g(Lock());
  if (index_ >= 0 && static_cast<size_t>(index_) < names_.size()) {
    return names_[static_cast<size_t>(index_)];
  }
  return recordingPath_;
}

// Index -1 with one name gives 0 >= 1, which is false, so that file can still be opened. An empty
// list counts as last.
bool SampleStore::IsLast() const {
  Guard g(Lock());
  return names_.empty() || static_cast<size_t>(index_ + 1) >= names_.size();
}

bool SampleStore::OpenNext() {
  Guard g(Lock());
  if (IsLast()) return false;
  return OpenAt(index_ + 1);
}

bool SampleStore::OpenPrevious() {
  Guard g(Lock());
  if (index_ <= 0) return false;
  return OpenAt(index_ - 1);
}

bool SampleStore::OpenAt(int32_t index) {
  Guard g(Lock());
  if (index < 0 || static_cast<size_t>(index) >= names_.size()) return false;
  index_ = index;
  return OpenForReading(names_[static_cast<size_t>(index)]);
}

// Callers already hold the lock. The frame counter restarts for the new file.
bool SampleStore::OpenForReading(const std::filesystem::path& path) {
  CloseFile();
  frameCounter_ = 0;
  // Never waited on: a FIFO would otherwise hold this thread, and with it
  // the store's lock the recording needs, until something writes into it.
  const platform::OpenedFile opened = platform::OpenRegularFile(path, O_RDONLY);
  if (opened.notRegular && log_) {
    log_->AddLog("样本文件不是普通文件，不读取：" + path.string(), LOG_ERROR);
  }
  if (!opened.ok()) return false;
  fd_ = opened.fd;
  openPath_ = path;
  return true;
}

// Runs once per opened file, since CloseFile clears checkedLength_. A file of 1000 bytes with
// 300-byte frames logs 3 whole frames and leaves the last 100 bytes unread.
void SampleStore::WarnIfPartial(int32_t frameLength) {
  if (checkedLength_ || frameLength <= 0) return;
  checkedLength_ = true;
  const int64_t length = FileLength();
  if (length % frameLength == 0 || !log_) return;
  log_->AddLog("样本文件长度" + std::to_string(length) + "字节不是帧长" +
                   std::to_string(frameLength) + "字节的整数倍（含" +
                   std::to_string(length / frameLength) +
                   "个完整帧），帧格式可能已改变，不完整的末帧不读取：" + openPath_.string(),
               LOG_ERROR);
}

// A length of 0 or less counts a frame without reading anything. The length is kept so StepBack
// knows how far to go.
bool SampleStore::ReadFrame(uint8_t* buffer, int32_t length) {
  Guard g(Lock());
  if (fd_ < 0) return false;
  frameLength_ = length;
  if (length <= 0) {
    ++frameCounter_;
    return true;
  }
  WarnIfPartial(length);
  const off_t start = ::lseek(fd_, 0, SEEK_CUR);
  if (!ReadFully(fd_, buffer, static_cast<size_t>(length))) {
    // A partial frame is not consumed: the position stays at its start.
    if (start >= 0) ::lseek(fd_, start, SEEK_SET);
    return false;
  }
  ++frameCounter_;
  return true;
}

// The position sits just after the current frame, so going back two frames and reading one lands
// on the previous frame. With 100-byte frames at position 300, it seeks to 100, reads up to 200
// and leaves the position at 200. On the first frame (position below 200) it fails.
bool SampleStore::StepBack(uint8_t* buffer) {
  Guard g(Lock());
  if (fd_ < 0 || frameLength_ <= 0) return false;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  const off_t back = static_cast<off_t>(2) * frameLength_;
  if (position < back) return false;
  if (::lseek(fd_, position - back, SEEK_SET) < 0) return false;
  if (!ReadFully(fd_, buffer, static_cast<size_t>(frameLength_))) {
    ::lseek(fd_, position, SEEK_SET);
    return false;
  }
  --frameCounter_;
  return true;
}

// Clears the recording flags along with the descriptor. The name list and index_ are left as they
// are.
void SampleStore::CloseFile() {
  Guard g(Lock());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  recording_ = false;
  recordingBroken_ = false;
  checkedLength_ = false;
  openPath_.clear();
}

bool SampleStore::HasOpenFile() const {
  Guard g(Lock());
  return fd_ >= 0;
}

// Afterwards OpenNext opens the entry that followed the deleted one. With [a,b,c] at b, the list
// becomes [a,c] with index 0. Deleting the last entry moves back two, so OpenNext reopens the new
// last. Returns whether any names remain.
bool SampleStore::DeleteCurrent(std::string* error) {
  Guard g(Lock());
  CloseFile();
  if (index_ < 0 || static_cast<size_t>(index_) >= names_.size()) return false;
  const size_t at = static_cast<size_t>(index_);
  const bool wasLast = at + 1 == names_.size();
  std::error_code ec;
  std::filesystem::remove(names_[at], ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(at));
  index_ -= wasLast ? 2 : 1;
  if (index_ < -1) index_ = -1;
  return !names_.empty();
}

// Returns 0 when no file is open or when lseek fails.
int64_t SampleStore::Position() const {
  Guard g(Lock());
  if (fd_ < 0) return 0;
  const off_t p = ::lseek(fd_, 0, SEEK_CUR);
  return p < 0 ? 0 : static_cast<int64_t>(p);
}

int64_t SampleStore::FileLength() const {
  Guard g(Lock());
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

int32_t SampleStore::FrameLength() const {
  Guard g(Lock());
  return frameLength_;
}

int32_t SampleStore::FrameCounter() const {
  Guard g(Lock());
  return frameCounter_;
}

void SampleStore::ResetFrameCounter() {
  Guard g(Lock());
  frameCounter_ = 0;
}
