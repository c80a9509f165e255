/*
 * Tests the atomic file writer and the bounded file reader in scratch folders. WriteFileAtomic,
 * and PendingFile with Prepare then Commit, must leave either the old or the new content, never a
 * mix or a stray temporary, and must say why they failed. RemoveLeftoverTempFiles clears the
 * temporaries that a killed writer leaves, and ReadFileBytes enforces a byte limit and tells a
 * missing path from an unreadable one. Faults come in through the scoped hooks of WriteFault.h,
 * which clear themselves on destruction, so each test scopes them to the steps that must see them.
 */
#include "platform/files/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/Fifo.h"
#include "tests/platform/ScratchDir.h"
#include "tests/platform/WriteFault.h"

namespace platform {
namespace {

using testing_support::MakeFifo;
using testing_support::ReadBytes;
using testing_support::ReturnsWithoutAWriter;
using testing_support::ScopedFlushFault;
using testing_support::ScopedWriteFault;
using testing_support::ScratchDir;
using testing_support::UnflushedLines;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

// A program killed inside an atomic write of target: a forked writer ends
// itself just before the rename, leaving what a kill at that point leaves.
void KillWriterBeforeRename(const fs::path& target, const std::string& bytes) {
  // Forking lets _exit end only the child, and the fault hook set in the child never reaches the
  // test process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The hook runs just before the rename, so exiting there with 0 proves the writer got that
    // far; _exit runs no destructors or exit handlers, so the temporary stays as a kill would
    // leave it.
    SetAtomicWriteFaultForTesting([](const fs::path&) -> int { ::_exit(0); });
    // Reaching this call's return means the hook never ran, and the exit code 1 fails the parent's
    // check.
    WriteFileAtomic(target, bytes);
    ::_exit(1);
  }
  int status = 0;
  // These ASSERTs end only this helper on failure, so callers run on with whatever state the child
  // left.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the writer did not reach its rename";
}

// Sorting makes comparisons independent of the order in which directory_iterator yields entries.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomic, CreatesAndReplacesLeavingNoTemporaryFiles) {
  ScratchDir dir;
  const fs::path target = dir / "settings.ini";
  std::string error;
  // The explicit length 11 keeps the embedded NUL, so this checks that bytes after it are written
  // too.
  ASSERT_TRUE(WriteFileAtomic(target, std::string("first\0bytes", 11), &error)) << error;
  EXPECT_EQ(ReadBytes(target), std::string("first\0bytes", 11));

  ASSERT_TRUE(WriteFileAtomic(target, "second", &error)) << error;
  EXPECT_EQ(ReadBytes(target), "second");

  // An empty payload must replace the file with zero bytes, not fail or keep "second".
  ASSERT_TRUE(WriteFileAtomic(target, "", &error)) << error;
  EXPECT_EQ(ReadBytes(target), "");
  // After three writes only the target remains, so each temporary was renamed over it.
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"settings.ini"});
}

TEST(WriteFileAtomic, KeepsPermissionsOfTheReplacedFile) {
  ScratchDir dir;
  const fs::path target = dir / "report.csv";
  WriteBytes(target, "old");
  // Setting 0640 first lets the later check show that the replaced file's mode carries over to the
  // new file.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomic(target, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file-type bits and keeps permission, setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(WriteFileAtomic, FailureLeavesTheOldStateAndSaysWhy) {
  ScratchDir dir;
  WriteBytes(dir / "plain-file", "keep me");
  fs::create_directories(dir / "a-folder" / "inside");
  struct Case {
    const char* what;
    fs::path target;
    const char* reason;  // expected in the message
  };
  // The first three reasons are the system error texts for ENOENT, ENOTDIR and EISDIR; appending
  // "" gives a path with a trailing separator and an empty file name, which the writer rejects
  // with its own text.
  const Case cases[] = {
      {"folder missing", dir / "no-such-folder" / "x.ini", "No such file or directory"},
      {"parent is a regular file", dir / "plain-file" / "x.ini", "Not a directory"},
      {"target is a folder", dir / "a-folder", "Is a directory"},
      {"no file name", dir.path() / "", "not a file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(c.target, "payload", &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  EXPECT_EQ(ReadBytes(dir / "plain-file"), "keep me");
  EXPECT_TRUE(fs::is_directory(dir / "a-folder" / "inside"));
  // No failed attempt left a temporary or created anything.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"a-folder", "plain-file"}));
}

// A target whose name fills a folder entry (255 bytes) is written like any
// other: the temporary name does not grow with it.
TEST(WriteFileAtomic, EveryLegalNameCanBeWritten) {
  ScratchDir dir;
  std::string wide;
  // Each "固" is 3 bytes in UTF-8, so 83 of them give 249 bytes, and "ab.bin" brings the name to
  // 255; the other name is 251 + 4 bytes.
  for (int i = 0; i < 83; ++i) wide += "固";
  for (const std::string& name : {std::string(251, 'n') + ".ini", wide + "ab.bin"}) {
    SCOPED_TRACE(name.size());
    ASSERT_EQ(name.size(), 255u);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir / name, "bytes", &error)) << error;
    EXPECT_EQ(ReadBytes(dir / name), "bytes");
  }
  EXPECT_EQ(Listing(dir.path()).size(), 2u);
}

TEST(WriteFileAtomic, KilledWriteLeavesOneShortTempFileThatTheStartUpCleanUpRemoves) {
  ScratchDir dir;
  // The name is 244 bytes, yet the temporary checked below is 32, so its length does not follow
  // the target's.
  const fs::path target = dir / "System" / (std::string(240, 'c') + ".ini");
  WriteBytes(target, "old");
  KillWriterBeforeRename(target, "new");
  EXPECT_EQ(ReadBytes(target), "old");
  std::vector<std::string> names = Listing(dir / "System");
  ASSERT_EQ(names.size(), 2u);
  // The sorted listing holds the target and one other name, and that other name is the temporary.
  const std::string temp = names[0] == target.filename().string() ? names[1] : names[0];
  EXPECT_TRUE(IsAtomicTempName(temp)) << temp;
  EXPECT_EQ(temp.size(), 32u) << temp;

  // Leftovers in subfolders go as well; files of any other naming, and
  // folders reached through a link, are not the clean-up's.
  fs::create_directories(dir / "System" / "ChipIni");
  // A second kill leaves a temporary one folder down, to show the clean-up walks subfolders.
  KillWriterBeforeRename(dir / "System" / "ChipIni" / "RO911.ini", "x");
  // A temporary of an older naming, which the clean-up also removes: with the two killed writes
  // that makes the 3 counted below.
  WriteBytes(dir / "System" / "CfgItem" / ".RO911.sc.tmp-4242-0-17", "older naming");
  // Names close to the temporary patterns that must survive the clean-up untouched.
  const std::vector<std::string> foreign = {
      ".kst0123.tmp",    "notes.tmp",  ".RO911.ini.bak", ".a.tmp-12-x",
      ".notes.tmp-2024", ".a.tmp-1-2", ".a.tmp-1-2-3-4", ".kst0123456789abcdef01234567.tmp1"};
  for (const std::string& name : foreign) WriteBytes(dir / "System" / name, "keep");
  // A file named exactly like a real leftover but reachable only through the "linked" folder link.
  WriteBytes(dir / "elsewhere" / temp, "not below the folder");
  fs::create_directory_symlink(dir / "elsewhere", dir / "System" / "linked");

  EXPECT_EQ(RemoveLeftoverTempFiles(dir / "System"), 3u);
  names = Listing(dir / "System");
  std::vector<std::string> expected = foreign;
  expected.insert(expected.end(), {"CfgItem", "ChipIni", "linked", target.filename().string()});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // Subfolders stay; only the temporaries inside them are removed.
  EXPECT_TRUE(Listing(dir / "System" / "ChipIni").empty());
  EXPECT_TRUE(Listing(dir / "System" / "CfgItem").empty());
  EXPECT_EQ(ReadBytes(dir / "elsewhere" / temp), "not below the folder");
}

TEST(PendingFile, TargetChangesOnlyWhenCommitted) {
  ScratchDir dir;
  const fs::path target = dir / "line1.tp";
  WriteBytes(target, "known good");
  {
    // Dropping the PendingFile uncommitted removes its prepared temporary, as the listing after
    // the block shows.
    PendingFile file;
    ASSERT_TRUE(file.Prepare(target, "new"));
    EXPECT_EQ(ReadBytes(target), "known good");
  }  // dropped uncommitted
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"line1.tp"});

  PendingFile refused;
  ASSERT_TRUE(refused.Prepare(target, "new"));
  {
    // The fault lives only in this block, so the final Commit below runs without it; EIO shows up
    // as "Input/output error".
    ScopedWriteFault fault([](const fs::path&) { return EIO; });
    std::string error;
    EXPECT_EQ(refused.Commit(&error), Placement::NotPlaced);
    EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
  }
  EXPECT_EQ(ReadBytes(target), "known good");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"line1.tp"});

  PendingFile file;
  ASSERT_TRUE(file.Prepare(target, "new"));
  ASSERT_EQ(file.Commit(), Placement::Placed);
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"line1.tp"});
}

// Past the rename the new file stands: a folder that cannot be flushed
// afterwards is told apart from a rename that failed, and said once per
// write, never as a write that left the old file.
TEST(PendingFile, AFolderFlushThatFailsLeavesTheFilePlacedAndSaysSo) {
  ScratchDir dir;
  const fs::path target = dir / "line1.tp";
  WriteBytes(target, "known good");
  // Only flushes of this folder fail, and the reporter collects one line per affected write.
  ScopedFlushFault flush(dir.path());
  UnflushedLines reported;

  PendingFile file;
  ASSERT_TRUE(file.Prepare(target, "new"));
  std::string error;
  EXPECT_EQ(file.Commit(&error), Placement::PlacedUnflushed);
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"line1.tp"});
  ASSERT_EQ(reported.Lines().size(), 1u);
  // The reported line and the error out-parameter carry the same text.
  EXPECT_EQ(reported.Lines()[0], error);
  EXPECT_NE(error.find(target.string()), std::string::npos) << error;
  EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;

  // The write counts as a success even though its flush failed; the fault is still active, so a
  // second line is reported.
  EXPECT_TRUE(WriteFileAtomic(target, "newer", &error)) << error;
  EXPECT_EQ(ReadBytes(target), "newer");
  EXPECT_EQ(reported.Lines().size(), 2u);
}

// A settings file kept in a shared folder behind a link stays shared: the
// link's target is replaced (in its own folder, keeping its mode), the link
// stays a link. Links to nothing and things that are no files are refused.
TEST(WriteFileAtomic, WritesThroughLinksAndNeverReplacesWhatIsNoFile) {
  ScratchDir dir;
  const fs::path shared = dir / "shared" / "line.ini";
  WriteBytes(shared, "old");
  ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
  fs::create_directories(dir / "System");
  // Relative link targets resolve from System, giving alias.ini to line.ini to ../shared/line.ini.
  fs::create_symlink("../shared/line.ini", dir / "System" / "line.ini");
  fs::create_symlink("line.ini", dir / "System" / "alias.ini");  // a chain of two

  std::string error;
  ASSERT_TRUE(WriteFileAtomic(dir / "System" / "alias.ini", "new", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "System" / "alias.ini"));
  EXPECT_TRUE(fs::is_symlink(dir / "System" / "line.ini"));
  EXPECT_EQ(ReadBytes(shared), "new");
  struct stat st {};
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The temporary was created and renamed inside the link target's folder, leaving nothing behind
  // there.
  EXPECT_EQ(Listing(dir / "shared"), std::vector<std::string>{"line.ini"});

  // The dangling link points into a folder that does not exist; the check below shows the writer
  // did not create it.
  fs::create_symlink("../unmounted/line.ini", dir / "System" / "gone.ini");
  MakeFifo(dir / "System" / "fifo.ini");
  struct Case {
    const char* what;
    fs::path target;
    const char* reason;
  };
  const Case cases[] = {
      {"a link to nothing", dir / "System" / "gone.ini", "does not exist"},
      {"a FIFO", dir / "System" / "fifo.ini", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(WriteFileAtomic(c.target, "payload", &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "System" / "gone.ini"));
  EXPECT_FALSE(fs::exists(dir / "unmounted"));
  EXPECT_TRUE(fs::is_fifo(dir / "System" / "fifo.ini"));
  EXPECT_EQ(Listing(dir / "System"),
            (std::vector<std::string>{"alias.ini", "fifo.ini", "gone.ini", "line.ini"}));
}

TEST(WriteFileAtomic, ConcurrentWritersNeverProduceAMixedFile) {
  ScratchDir dir;
  const fs::path target = dir / "shared.bin";
  constexpr int kWriters = 4;
  constexpr int kRounds = 10;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Writers differ in both length (4096 + w) and byte ('a' + w), so any mix of two payloads
      // shows up as a wrong length or a foreign byte.
      const std::string payload(4096 + w, static_cast<char>('a' + w));
      for (int r = 0; r < kRounds; ++r) {
        if (!WriteFileAtomic(target, payload)) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string result = ReadBytes(target);
  ASSERT_FALSE(result.empty());
  // The first byte names the writer: 'c' gives w = 2, so the file must be exactly 4098 'c' bytes.
  const int w = result[0] - 'a';
  EXPECT_EQ(result, std::string(4096 + w, result[0]));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"shared.bin"});
}

TEST(ReadFileBytes, ReadsUpToTheLimitAndRefusesBeyondIt) {
  ScratchDir dir;
  WriteBytes(dir / "ten", "0123456789");
  struct Case {
    size_t maxBytes;
    bool ok;
  };
  // The limit is inclusive: 10 bytes pass a limit of 10 and fail at 9 or 0.
  for (const Case c : {Case{10, true}, Case{100, true}, Case{9, false}, Case{0, false}}) {
    SCOPED_TRACE(c.maxBytes);
    // Presetting "stale" shows that out is cleared on failure as well as set on success.
    std::string out = "stale";
    std::string error;
    bool missing = true;
    EXPECT_EQ(ReadFileBytes(dir / "ten", &out, c.maxBytes, &error, &missing), c.ok);
    EXPECT_FALSE(missing);
    EXPECT_EQ(out, c.ok ? "0123456789" : "");
    if (!c.ok) {
      EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    }
  }

  WriteBytes(dir / "empty", "");
  std::string out = "stale";
  // A zero limit still accepts an empty file, as its size equals the limit.
  EXPECT_TRUE(ReadFileBytes(dir / "empty", &out, 0));
  EXPECT_EQ(out, "");
}

// A file whose size the system does not report (procfs says 0) is read to
// its end in small steps, and the limit still holds.
TEST(ReadFileBytes, ReadsPastTheReportedSizeUpToTheLimit) {
  std::string out;
  // One MiB is ample for this file; the rfind from position 0 checks that it starts with its
  // "Name:" line.
  ASSERT_TRUE(ReadFileBytes("/proc/self/status", &out, 1 << 20));
  EXPECT_EQ(out.rfind("Name:", 0), 0u) << out.substr(0, 40);
  std::string error;
  EXPECT_FALSE(ReadFileBytes("/proc/self/status", &out, 16, &error));
  EXPECT_EQ(out, "");
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(ReadFileBytes, TellsMissingFromUnreadable) {
  ScratchDir dir;
  WriteBytes(dir / "file", "x");
  fs::create_directories(dir / "folder");
  struct Case {
    const char* what;
    fs::path path;
    bool missing;
  };
  const Case cases[] = {
      {"no such file", dir / "nothing", true},
      {"below a regular file", dir / "file" / "x", true},
      {"a folder", dir / "folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = "stale";
    std::string error;
    // Presetting missing to the opposite of the expected value proves the function sets it in
    // every case.
    bool missing = !c.missing;
    EXPECT_FALSE(ReadFileBytes(c.path, &out, 1024, &error, &missing));
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(error.empty());
  }
}

TEST(ReadFileBytes, RefusesAFifoWithoutWaitingForAWriter) {
  ScratchDir dir;
  MakeFifo(dir / "choice.tp");
  bool read = true;
  bool missing = true;
  std::string out = "stale";
  std::string error;
  // The read runs on a thread; if it still waits after 20 seconds, the helper opens the write end
  // to release it and returns false.
  EXPECT_TRUE(ReturnsWithoutAWriter(dir / "choice.tp", [&] {
    read = ReadFileBytes(dir / "choice.tp", &out, 1024, &error, &missing);
  }));
  EXPECT_FALSE(read);
  EXPECT_FALSE(missing);
  EXPECT_EQ(out, "");
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
