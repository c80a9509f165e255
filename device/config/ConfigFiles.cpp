// The configuration's files: ".cfg" blocks (export, write, load, backup and
// restore) and the ".sc"/".ui" item descriptions. The text work is in
// CfgText, ScFile and UiFile; this file reads and writes the files.

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "device/config/CfgPathChooser.h"
#include "device/config/CfgText.h"
#include "device/ChipGlobals.h"
#include "device/chip/ChipHooks.h"
#include "device/chip/ChipIdentify.h"
#include "device/config/Config.h"
#include "device/ConfigError.h"
#include "device/config/ScFile.h"
#include "device/config/UiFile.h"
#include "device/config/UnrestoredBackups.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"

namespace {

// Given to the chooser as the save dialog's filter: caption and pattern pairs separated by '|'.
constexpr const char* kCfgFilter = "config Files(*.cfg)|*.cfg|All Files(*.*)|*.*||";
// Relative folder that AppPaths::Resolve turns into a full path. Each chip has one backup name
// there, and each backup writes over it unless UnrestoredBackups holds a mark on it.
constexpr const char* kBackupFolder = "..\\System\\Temp\\";

// Notes which description the configuration uses. A settings file that
// cannot be written costs only that note, never the load.
void NoteItemFile(const std::filesystem::path& path) {
  // Saved in the chip's ini file, section "ConfigInfo", key "UI File Name".
  platform::IniWriteString("ConfigInfo", "UI File Name", path.string(), GetChipIniPath());
}

// Reads the whole file, capped at kItemFileMaxBytes. On failure it throws kItemFileOpenFailedText,
// and LoadUiFile matches that exact text to tell an open failure from a parse failure.
std::string ReadItemFile(const std::filesystem::path& path) {
  std::string bytes;
  if (!platform::ReadFileBytes(path, &bytes, kItemFileMaxBytes)) {
    throw ConfigError(std::string(kItemFileOpenFailedText));
  }
  return bytes;
}

}  // namespace

// The stamp has 15 characters ("_" plus 14 digits of local date and time), so it fits the 32-byte
// buffer. For chip "ABC" the result looks like "ABC_" followed by those 14 digits and ".cfg".
std::string ProposedCfgFileName(const std::string& chipName, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> stamp{};
  std::strftime(stamp.data(), stamp.size(), "_%Y%m%d%H%M%S", &local);
  return chipName + stamp.data() + ".cfg";
}

// Callers check IsPlainFileName first, so the chip name cannot lead the path out of the backup
// folder.
std::filesystem::path CfgBackupPath(const std::string& chipName) {
  return platform::AppPaths::Resolve(std::string(kBackupFolder) + chipName + "_Back.cfg");
}

std::string CfgFileLengthText(const std::filesystem::path& file, size_t values, int length) {
  return "配置文件" + file.filename().string() + "有" + std::to_string(values) +
         "个数据，与芯片配置长度" + std::to_string(length) + "不符，不烧录";
}

// Recomputes the checksum before formatting, so the written block carries the current one. Only
// the first cfgLength_ bytes are written. If the write fails, the writer's own error text is
// thrown.
void CConfig::WriteCfgFile(const std::filesystem::path& path) {
  RequireSendable();
  ComputeChecksum();
  const std::string text =
      FormatCfgText(std::span<const uint8_t>(block_.data(), static_cast<size_t>(cfgLength_)),
                    CfgTextEnding::kCommaAndZero);
  std::string error;
  if (!platform::WriteFileAtomic(path, text, &error)) throw ConfigError(error);
}

// Returns false when the chooser gives no path, which writes nothing, and true after a successful
// write. Unlike WriteCfgFile, the text ends with kComma rather than kCommaAndZero.
bool CConfig::ExportCfgFile(ICfgPathChooser& chooser) {
  RequireSendable();
  ComputeChecksum();
  std::optional<std::filesystem::path> path =
      chooser.ChooseSavePath(ProposedCfgFileName(GetChipName(), std::time(nullptr)), kCfgFilter);
  if (!path) return false;
  // The dialog's default extension.
  if (!path->has_extension()) *path += ".cfg";
  const std::string text =
      FormatCfgText(std::span<const uint8_t>(block_.data(), static_cast<size_t>(cfgLength_)),
                    CfgTextEnding::kComma);
  if (!platform::WriteFileAtomic(*path, text)) throw ConfigError(std::string(kCfgCreateFailedText));
  return true;
}

void CConfig::LoadCfgFile(const std::filesystem::path& pathOrPattern, CfgFileFit fit) {
  // The layout the file is read into is checked before the file is touched.
  const Layout layout = ReadLayoutKeys();
  RequireValidLength(layout.cfgLength);

  // The argument is first read as a path. If that fails, it is used as a pattern and the first
  // file FindFiles returns is read instead.
  std::filesystem::path opened = pathOrPattern;
  std::string bytes;
  bool read = platform::ReadFileBytes(opened, &bytes, kCfgFileMaxBytes);
  if (!read) {
    const auto matches = platform::AppPaths::FindFiles(pathOrPattern.string());
    if (!matches.empty()) {
      opened = matches.front();
      read = platform::ReadFileBytes(opened, &bytes, kCfgFileMaxBytes);
    }
  }
  if (!read) throw ConfigError(std::string(kCfgOpenFailedText));
  const CfgParseResult parsed = ParseCfgText(bytes);
  if (!parsed.ok) throw ConfigError(parsed.error);
  const auto length = static_cast<size_t>(layout.cfgLength);
  // kWholeBlock needs exactly layout.cfgLength values. Other fits let a file shorter than the
  // layout through.
  if (fit == CfgFileFit::kWholeBlock && parsed.values != length) {
    throw ConfigError(CfgFileLengthText(opened, parsed.values, layout.cfgLength));
  }

  // Overwrites only the start of block_; bytes after the parsed ones keep their earlier values.
  std::copy(parsed.bytes.begin(), parsed.bytes.end(), block_.begin());
  // Bytes a short file leaves are the chip's own only where they were
  // filled for this address.
  const size_t kept = filledAddr_ == layout.cfgAddr ? filledBytes_ : 0;
  filledBytes_ = std::max(kept, parsed.bytes.size());
  filledAddr_ = layout.cfgAddr;
  cfgAddr_ = layout.cfgAddr;
  cfgLength_ = layout.cfgLength;
  // Runs after the block, address and length are set, so the items read the new values.
  RefreshItemValues();
  loadedFile_ = opened;
  // If the file time cannot be read, loadedFileTime_ is empty but the load still succeeds.
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(opened, ec);
  loadedFileTime_ = ec ? std::nullopt : std::optional(time);
}

void CConfig::LoadScFile(const std::filesystem::path& path) {
  const std::string bytes = ReadItemFile(path);
  // Parses against the current cfgLength_. Items, the note and the base address change only when
  // parsing succeeds, and the address changes only if the file names one.
  ScDescription description = ParseScFile(bytes, cfgLength_);
  if (!description.ok) throw ConfigError(description.error);
  NoteItemFile(path);
  items_ = std::move(description.items);
  if (description.hasBaseAddress) cfgAddr_ = description.baseAddress;
}

void CConfig::LoadUiFile(const std::filesystem::path& path) {
  const std::string bytes = ReadItemFile(path);
  UiDescription description = ParseUiFile(bytes, path.string());
  if (!description.ok) {
    // A parse error clears the old items, but a failure to open the file leaves them in place.
    if (description.error != kItemFileOpenFailedText) items_.clear();
    throw ConfigError(description.error);
  }
  NoteItemFile(path);
  items_ = std::move(description.items);
  cfgAddr_ = description.baseAddress;
}

// Steps run in order: check the chip name, refuse a marked backup, load the .sc file, read the
// chip, then write the backup. backupFile_ is cleared first, so it names a file only after a write
// that succeeded. Every failure shows a message and returns false.
bool CConfig::InitAndBackup() {
  IUserNotifier& notifier = UserNotifier();
  backupFile_.clear();
  const std::string chip = GetChipName();
  if (!IsPlainFileName(chip)) {
    // Never a path made from the chip's bytes.
    notifier.MessageBox(std::string(kCfgScMissingText));
    return false;
  }
  const std::filesystem::path backup = CfgBackupPath(chip);
  // The only copy of a block a failed restore left is never written over;
  // the caller has told the operator (UnrestoredBackups::SetAsideIfMarked).
  if (UnrestoredBackups::Instance().IsMarked(backup)) return false;
  std::filesystem::path scFile;
  if (std::optional<std::filesystem::path> found = FindScFileFor(chip)) {
    scFile = std::move(*found);
  } else {
    notifier.MessageBox(std::string(kCfgScMissingText));
    // With no .sc file for the chip, the fallback name in the item folder is loaded. If that fails
    // too, LoadScFile reports it below.
    scFile = platform::AppPaths::Resolve(std::string(kCfgItemFolder) + kMissingScFileName);
  }
  try {
    LoadScFile(scFile);
    ReadConfig();
  } catch (const ConfigError& e) {
    notifier.MessageBox(e.what());
    return false;
  }
  try {
    std::error_code ec;
    // Errors from creating the folder are ignored here. A folder that is still missing shows up as
    // the write failure caught below.
    std::filesystem::create_directories(backup.parent_path(), ec);
    WriteCfgFile(backup);
  } catch (const ConfigError& e) {
    notifier.MessageBox(backup.string());
    notifier.MessageBox(e.what());
    return false;
  }
  backupFile_ = backup;
  return true;
}

bool CConfig::RestoreBackup() {
  const std::string chip = GetChipName();
  if (!IsPlainFileName(chip)) {
    UserNotifier().MessageBox(std::string(kCfgOpenFailedText));
    return false;
  }
  return RestoreBackup(CfgBackupPath(chip));
}

// Either a failed load or a failed send marks the file, so InitAndBackup will not write over it.
// Only a send that succeeds clears the mark.
bool CConfig::RestoreBackup(const std::filesystem::path& file) {
  IUserNotifier& notifier = UserNotifier();
  // A backup that did not reach the chip is kept from later backups.
  UnrestoredBackups& unrestored = UnrestoredBackups::Instance();
  try {
    LoadCfgFile(file);
  } catch (const ConfigError& e) {
    unrestored.NoteRestore(file, false);
    notifier.MessageBox(e.what());
    return false;
  }
  try {
    SendConfig();
  } catch (const ConfigError&) {
    unrestored.NoteRestore(file, false);
    notifier.MessageBox(std::string(kCfgRestoreFailedText));
    return false;
  }
  unrestored.NoteRestore(file, true);
  return true;
}
