#pragma once
// What the noise view changes in the chip, as configuration items on its own
// CConfig: the settings read when it opens, a marker release (FactorA,
// FactorB and, with "Manual Hop", the hop threshold), the release of
// "Manual Hop", and "Send Config" of the eleven segment values. Every change
// goes to the chip through CConfig::SendConfig.
//
// One thread at a time: the UI thread, a send's worker while the UI thread
// waits for it, or the auto-adjust worker while it runs (the view refuses
// its own configuration commands meanwhile).
// Failures throw ConfigError with the operator's text.
//
// Nothing is sent unless this object's own backup succeeded: without it the
// block holds no chip data and the backup file on disk belongs to an earlier
// opening (perhaps another module), so neither may reach the chip.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/config/Config.h"
#include "views/noise/NoiseFrame.h"

// The chip INI's [Hopping] "NoiseDataAddr" (default "BB10"), as a register.
uint16_t ReadNoiseDataAddress();

// The refusal of every send while this opening holds no backup.
inline constexpr const char* kNoiseNoBackupText =
    "未能读取芯片配置，无法修改配置，请关闭并重新打开噪声窗口后再试";

struct NoiseSettings {
  int bitFreq = 3000;
  NoiseRange range;
  int hopThreshold = 255;  // as read at opening
  bool dual = false;
};

// What reading the settings gave: the first item error (the later reads of
// the step were skipped) and the line that says the range was corrected.
struct NoiseSettingsRead {
  std::string error;
  std::string rangeLog;
};

class NoiseTuning {
 public:
  explicit NoiseTuning(std::string chip);

  const std::string& Chip() const { return chip_; }
  CConfig& Config() { return *config_; }

  // Before Backup: a backup file of this chip whose restore failed earlier in
  // this program run is moved aside, never written over. The one text the
  // operator must read of it (where it went, or that it could not be moved:
  // Backup then writes nothing); empty when there was none.
  std::string SetAsideUnrestored() const;
  // A fresh configuration object, the chip's items loaded, its block read
  // and written to the backup file (failures told to the operator).
  bool Backup();
  // The last Backup wrote this chip's block to the backup file.
  bool BackedUp() const { return !config_->BackupFile().empty(); }
  // Sends the backup file its own Backup wrote back (failures told to the
  // operator), even when the chip has been renamed since. Without a backup
  // of its own nothing is loaded or sent (false).
  bool Restore();

  // "BitFreq", "HopFreqStart", "HopFreqEnd", the opening threshold, then
  // "DualFreq" (a chip without it counts as dual-frequency).
  NoiseSettingsRead ReadSettings(NoiseSettings* settings) const;
  // The eleven segment values; the first missing item ends the reads (the
  // values read so far are set) and its text is returned.
  std::string ReadSegments(std::array<int, 11>* values) const;
  // "FactorA", 0 when the chip has none.
  int ReadFactorA() const;

  // A marker released at index: FactorA (and FactorB = index + 2 on dual
  // chips); with "Manual Hop" the hop threshold becomes 255, its own value
  // kept the first time the chip takes the hop, so that clearing the box
  // puts it back. Then sent.
  void ReleaseMarker(int index, bool dual, bool manualHop);
  // "Manual Hop" cleared: the kept threshold is written back and sent, then
  // forgotten (kept when the send fails). Nothing kept: nothing sent (false).
  bool ReleaseManualHop();
  std::optional<int> KeptHopThreshold() const { return keptHopThreshold_; }

  // "Send Config": the backup file's block with the eleven values, sent, and
  // once the chip has taken them written back to the backup (closing keeps
  // them). The chip then holds that backup's block again: a restore of it
  // that failed earlier no longer keeps the file from being written.
  void SendSegments(const std::array<int, 11>& values);

 private:
  // Throws kNoiseNoBackupText without a backup of this object's own.
  void RequireBackup() const;
  // Runs edits of the block ending in a send. When anything in it throws,
  // the block and its item texts go back to what the chip holds, so values
  // it never took do not go out with a later send; then the error goes on.
  void SendOrPutBack(const std::function<void()>& editAndSend);

  std::string chip_;
  std::unique_ptr<CConfig> config_;
  std::optional<int> keptHopThreshold_;
};
