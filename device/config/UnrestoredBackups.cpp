/*
 * Keeps, for the whole process, a set of backup paths whose restore failed, behind one mutex.
 * NoteRestore adds or removes a path, IsMarked answers for one, and SetAsideIfMarked moves a
 * marked file to the first free "_unrestored" name before a new backup may take its place. Every
 * path is normalised by Key before it is stored or looked up.
 */
#include "device/config/UnrestoredBackups.h"

#include <system_error>

#include "platform/files/MoveAside.h"

namespace {

// lexically_normal only rewrites the text, so "a/./b.cfg" and "a/b.cfg" share one mark. It never
// touches the disk and does not resolve links.
std::filesystem::path Key(const std::filesystem::path& backup) { return backup.lexically_normal(); }

}  // namespace

UnrestoredBackups& UnrestoredBackups::Instance() {
  static UnrestoredBackups instance;
  return instance;
}

void UnrestoredBackups::NoteRestore(const std::filesystem::path& backup, bool restored) {
  std::lock_guard lock(mutex_);
  if (restored) {
    marked_.erase(Key(backup));
  } else {
    marked_.insert(Key(backup));
  }
}

bool UnrestoredBackups::IsMarked(const std::filesystem::path& backup) const {
  std::lock_guard lock(mutex_);
  return marked_.count(Key(backup)) != 0;
}

UnrestoredBackups::SetAside UnrestoredBackups::SetAsideIfMarked(
    const std::filesystem::path& backup) {
  // One opening at a time moves a file: the lock is held across the move.
  std::lock_guard lock(mutex_);
  SetAside result;
  const auto mark = marked_.find(Key(backup));
  if (mark == marked_.end()) return result;
  std::filesystem::path placed;
  std::string error;
  // Names are tried from k = 1 upward through UnrestoredBackupName; the move reports where the
  // file went in placed, or the reason it failed in error.
  if (platform::MoveToFreeName(
          backup, [&backup](int k) { return UnrestoredBackupName(backup, k); }, &placed, &error)) {
    marked_.erase(mark);
    result.notice = "上次还原配置失败，芯片中可能仍是修改过的配置。还原前的配置已另存为：" +
                    placed.string() + "\n可在“触控配置”的ConfigFile中载入该文件并发送到芯片。";
    return result;
  }
  std::error_code ec;
  // symlink_status checks the link itself, so a dangling link still counts as present and keeps
  // the block.
  if (!std::filesystem::exists(std::filesystem::symlink_status(backup, ec))) {
    // Nothing left to keep: the file went some other way.
    marked_.erase(mark);
    return result;
  }
  result.blocked = true;
  result.notice = "上次还原配置失败，其备份" + backup.string() + "无法另存（" + error +
                  "），为免覆盖它，本次不备份配置，也不修改芯片配置。";
  return result;
}

std::filesystem::path UnrestoredBackupName(const std::filesystem::path& backup, int k) {
  const std::string stem = backup.stem().string() + "_unrestored";
  // For "X_Back.cfg", k = 1 (or lower) gives "X_Back_unrestored.cfg" and k = 3 gives
  // "X_Back_unrestored_3.cfg".
  return backup.parent_path() / (k <= 1 ? stem + ".cfg" : stem + "_" + std::to_string(k) + ".cfg");
}
