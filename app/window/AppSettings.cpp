/*
 * Reads the main window's settings file into AppSettings, and parses and formats the dotted
 * addresses it stores. EnsureSettingsFile runs first so that LoadAppSettings always has a file to
 * read. Each value falls back to a built-in default when its key is missing. StoreSettings is the
 * write path: one section per call, with any failure sent to the log.
 */
#include "app/window/AppSettings.h"

#include <algorithm>
#include <system_error>

#include "device/chip/ChipIdentify.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/TextTrim.h"

namespace fs = std::filesystem;

namespace {

// The path is resolved against the runtime root only to test whether the file exists.
// initialFolder is cut from the stored text as written. The error_code makes an unreadable path
// count as absent instead of throwing.
UpdateFileSetting LoadUpdateFile(const fs::path& ini, const char* pathKey, const char* enableKey) {
  UpdateFileSetting setting;
  setting.storedPath = platform::IniGetString("UPDATE", pathKey, "", ini);
  if (!setting.storedPath.empty()) {
    std::error_code ec;
    setting.fileExists = fs::is_regular_file(platform::AppPaths::Resolve(setting.storedPath), ec);
  }
  setting.initialFolder = FolderOfStoredPath(setting.storedPath);
  // Any text other than "1", or a missing key, leaves the file disabled.
  setting.enabled = platform::IniGetString("UPDATE", enableKey, "", ini) == "1";
  return setting;
}

}  // namespace

fs::path AppSettingsFile() { return platform::AppPaths::Resolve(kAppConfigIniText); }

bool EnsureSettingsFile(const fs::path& file, std::string* error) {
  std::error_code ec;
  // Status follows symlinks, so a link to a regular file is accepted. A missing file gives a
  // status that does not exist, which falls through to creating the file.
  const fs::file_status status = fs::status(file, ec);
  if (fs::is_regular_file(status)) return true;
  // A folder or other non-file entry in its place is refused and left untouched, never replaced.
  if (fs::exists(status)) {
    if (error) *error = file.string() + " is not a file";
    return false;
  }
  return platform::WriteFileAtomic(file, "", error);
}

AppSettings LoadAppSettings(const fs::path& file) {
  AppSettings settings;
  const std::string chipList =
      platform::IniGetString(kChipListSection, kChipListKey, std::string(kDefaultChipTypes), file);
  // Inserting each name at the front reverses the stored order. For example, "RO9110V, RO9110R,
  // RO7385" is listed as RO7385, RO9110R, RO9110V. Empty pieces such as the one in "A,,B" are
  // dropped.
  for (const std::string& piece : SplitByComma(chipList)) {
    const std::string_view name = platform::TrimChars(piece);
    if (!name.empty()) settings.chipTypes.insert(settings.chipTypes.begin(), std::string(name));
  }

  const std::string ip =
      platform::IniGetString("NET INTERFACE", "IP", std::string(kDefaultDeviceIp), file);
  // Dereferencing the default's parse cannot fail, since kDefaultDeviceIp is valid dotted text.
  settings.deviceIp = ParseIpv4(ip).value_or(*ParseIpv4(kDefaultDeviceIp));
  settings.devicePort = platform::IniGetInt("NET INTERFACE", "Port", kDefaultDevicePort, file);
  settings.serverIp = platform::IniGetString("NET INTERFACE", "Server IP", "", file);
  settings.serverPort =
      platform::IniGetInt("NET INTERFACE", "Server Port", kDefaultServerPort, file);

  settings.configFile = LoadUpdateFile(file, "config path", "config enable");
  settings.duvivFile = LoadUpdateFile(file, "duviv path", "duviv enable");
  settings.v64erFile = LoadUpdateFile(file, "v64er path", "v64er enable");
  return settings;
}

std::optional<std::array<uint8_t, 4>> ParseIpv4(std::string_view text) {
  text = platform::TrimChars(text);
  std::array<uint8_t, 4> address{};
  for (size_t part = 0; part < address.size(); ++part) {
    // The first three parts end at the next dot and the fourth takes the rest. So "1.2.3" fails on
    // the missing third dot, and "1.2.3.4.5" fails because "4.5" holds a non-digit.
    const size_t end = part + 1 < address.size() ? text.find('.') : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(0, end);
    // At most three digits keeps the value at or below 999, so it cannot overflow. Leading zeros
    // are accepted, so "010" gives 10.
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    if (value > 255) return std::nullopt;
    address[part] = static_cast<uint8_t>(value);
    // For the fourth part end equals the remaining size, so the min keeps end + 1 from running
    // past the text.
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return address;
}

std::string FormatIpv4(const std::array<uint8_t, 4>& address) {
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
         std::to_string(address[2]) + "." + std::to_string(address[3]);
}

std::string FolderOfStoredPath(std::string_view path) {
  // For example, "..\cfg\a.bin" gives "..\cfg", "dir/" gives "dir", and "a.bin" comes back
  // unchanged.
  const size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(0, cut));
}

bool StoreSettings(const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& keyValues,
                   const std::filesystem::path& file, ILogSink& log) {
  std::string error;
  // Success returns without a log line; only a failure is logged.
  if (platform::IniWriteStrings(section, keyValues, file, &error)) return true;
  log.AddLog("写入AppConfigInit.ini文件失败：" + error, LOG_ERROR);
  return false;
}
