#pragma once
// Backup files whose restore failed. Such a file is the only copy of the
// block the chip had before it was changed, so no later backup may write
// over it. The marks live in memory for the rest of the program run: a
// restore of the file that succeeds clears its mark; the next opening that
// would back up into it first moves it aside in the same folder
// ("<chip>_Back_unrestored.cfg", numbered when that name is taken).
// Any thread.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

class UnrestoredBackups {
 public:
  static UnrestoredBackups& Instance();

  // A restore of `backup` ended: a failure marks it, a success clears it.
  void NoteRestore(const std::filesystem::path& backup, bool restored);
  bool IsMarked(const std::filesystem::path& backup) const;

  struct SetAside {
    // The file is still marked in its place: nothing may back up into it.
    bool blocked = false;
    // What the operator must read; empty when nothing was marked.
    std::string notice;
  };
  // Before a backup into `backup`: a marked file is moved aside (never over
  // another file) and its mark cleared. When the move fails the mark stays.
  SetAside SetAsideIfMarked(const std::filesystem::path& backup);

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> marked_;
};

// The k-th name a backup is moved aside to: "<stem>_unrestored.cfg", then
// "<stem>_unrestored_<k>.cfg".
std::filesystem::path UnrestoredBackupName(const std::filesystem::path& backup, int k);
