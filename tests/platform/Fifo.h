#pragma once
// A FIFO where a file is expected, and checks that a reader or writer of it
// comes back at once instead of waiting for the other end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace platform::testing_support {

inline void MakeFifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

namespace detail {

// Runs fn on a thread. Something that waits on the FIFO is still waiting
// after this long by any measure; release() then opens the FIFO's other end
// to let it go, and the answer is false.
template <typename Fn, typename Release>
bool ReturnsInTime(Fn fn, Release release) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread waiter([&] {
    fn();
    done.set_value();
  });
  const bool inTime = finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!inTime) release();
  waiter.join();
  return inTime;
}

}  // namespace detail

// Whether a reader of the FIFO comes back at once instead of waiting for a
// writer.
template <typename Fn>
bool ReturnsWithoutAWriter(const std::filesystem::path& fifo, Fn fn) {
  return detail::ReturnsInTime(fn, [&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
}

// Whether a writer into the FIFO comes back at once instead of waiting for a
// reader. A reader let in stays until the writer is done: a write into a
// FIFO nobody reads any more would end the test with SIGPIPE.
template <typename Fn>
bool ReturnsWithoutAReader(const std::filesystem::path& fifo, Fn fn) {
  int reader = -1;
  const bool inTime = detail::ReturnsInTime(
      fn, [&] { reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  if (reader >= 0) ::close(reader);
  return inTime;
}

}  // namespace platform::testing_support
