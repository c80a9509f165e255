/*
 * Drives one chip's noise configuration through its own CConfig. Backup replaces the CConfig and
 * writes the backup file, and every send first passes RequireBackup. The Read methods pull item
 * values. Each sender edits the block inside SendOrPutBack: if anything throws, the block's bytes
 * before the edit are copied back and the error is rethrown. keptHopThreshold_ carries the chip's
 * own hop threshold from ReleaseMarker to ReleaseManualHop, and Backup clears it.
 */
#include "views/noise/NoiseTuning.h"

#include <algorithm>
#include <vector>

#include "device/ChipGlobals.h"
#include "device/ConfigError.h"
#include "device/HexStrToWord.h"
#include "device/config/UnrestoredBackups.h"
#include "platform/files/IniFile.h"
#include "views/noise/NoiseItems.h"

uint16_t ReadNoiseDataAddress() {
  // The string read from the INI is converted by HexStrToWord, with "BB10" used when the key is
  // absent.
  return HexStrToWord(
      platform::IniGetString("Hopping", "NoiseDataAddr", "BB10", GetChipIniPath(), 260));
}

NoiseTuning::NoiseTuning(std::string chip)
    : chip_(std::move(chip)), config_(std::make_unique<CConfig>()) {}

std::string NoiseTuning::SetAsideUnrestored() const {
  return UnrestoredBackups::Instance().SetAsideIfMarked(CfgBackupPath(chip_)).notice;
}

bool NoiseTuning::Backup() {
  // A threshold kept by the previous object belongs to a block that is now gone, so it is dropped.
  config_ = std::make_unique<CConfig>();
  keptHopThreshold_.reset();
  return config_->InitAndBackup();
}

bool NoiseTuning::Restore() {
  // The file this opening wrote, whatever the chip is called by now.
  return BackedUp() && config_->RestoreBackup(config_->BackupFile());
}

void NoiseTuning::RequireBackup() const {
  if (!BackedUp()) throw ConfigError(kNoiseNoBackupText);
}

void NoiseTuning::SendOrPutBack(const std::function<void()>& editAndSend) {
  // RefreshItemValues after the copy-back makes the item values match the restored bytes.
  const std::vector<uint8_t> before(config_->Block().begin(), config_->Block().end());
  try {
    editAndSend();
  } catch (...) {
    std::copy(before.begin(), before.end(), config_->Block().begin());
    config_->RefreshItemValues();
    throw;
  }
}

NoiseSettingsRead NoiseTuning::ReadSettings(NoiseSettings* s) const {
  NoiseSettingsRead read;
  // These start from the current range, so a read that throws early still validates the old
  // bounds.
  int start = s->range.start;
  int end = s->range.end;
  try {
    int value = 0;
    config_->GetItemValue(kBitFreqItem, value);
    s->bitFreq = BitFreqFromItem(chip_, value);
    config_->GetItemValue(kHopStartItem, start);
    config_->GetItemValue(kHopEndItem, end);
    // The first throwing item skips the reads after it.
    config_->GetItemValue(OpeningThresholdItem(chip_), s->hopThreshold);
  } catch (const ConfigError& e) {
    read.error = e.what();
  }
  const CheckedNoiseRange checked = ValidateNoiseRange(start, end);
  s->range = checked.range;
  read.rangeLog = checked.logLine;
  try {
    // If the item is missing, the catch below sets dual to true.
    int dual = 1;
    config_->GetItemValue(kDualFreqItem, dual);
    s->dual = dual != 0;
  } catch (const ConfigError&) {
    s->dual = true;
  }
  return read;
}

std::string NoiseTuning::ReadSegments(std::array<int, 11>* values) const {
  const std::array<std::string, 11> items = SegmentItems(chip_);
  // Reading stops at the first error, and the entries before it are already stored.
  for (size_t i = 0; i < items.size(); ++i) {
    try {
      int value = 0;
      config_->GetItemValue(items[i], value);
      (*values)[i] = value;
    } catch (const ConfigError& e) {
      return e.what();
    }
  }
  return {};
}

int NoiseTuning::ReadFactorA() const {
  int value = 0;
  try {
    config_->GetItemValue(kFactorAItem, value);
  } catch (const ConfigError&) {
    return 0;
  }
  return value;
}

void NoiseTuning::ReleaseMarker(int index, bool dual, bool manualHop) {
  RequireBackup();
  std::optional<int> own;
  SendOrPutBack([&] {
    config_->SetItemValue(kFactorAItem, index);
    // For example, index 10 sets FactorB to 12.
    if (dual) config_->SetItemValue(kFactorBItem, index + 2);
    if (manualHop) {
      const std::string item = HopThresholdItem(chip_);
      // A threshold already kept is not read again, because the block then holds
      // kManualHopThreshold.
      if (!keptHopThreshold_) {
        int value = 0;
        config_->GetItemValue(item, value);
        own = value;
      }
      config_->SetItemValue(item, kManualHopThreshold);
    }
    config_->SendConfig();
  });
  // Kept only once the chip has the hop: a hop it never took leaves nothing
  // for clearing the box to send.
  if (own) keptHopThreshold_ = own;
}

bool NoiseTuning::ReleaseManualHop() {
  // This check comes before RequireBackup, so having nothing kept returns false instead of
  // throwing.
  if (!keptHopThreshold_) return false;
  RequireBackup();
  SendOrPutBack([&] {
    config_->SetItemValue(HopThresholdItem(chip_), *keptHopThreshold_);
    config_->SendConfig();
  });
  // Forgotten only once the chip has it back: a failed send can be retried.
  keptHopThreshold_.reset();
  return true;
}

void NoiseTuning::SendSegments(const std::array<int, 11>& values) {
  RequireBackup();
  const std::filesystem::path backup = config_->BackupFile();
  SendOrPutBack([&] {
    // The edit starts from the backup file's block, not the current one.
    config_->LoadCfgFile(backup);
    config_->RefreshItemValues();
    const std::array<std::string, 11> items = SegmentItems(chip_);
    for (size_t i = 0; i < items.size(); ++i) config_->SetItemValue(items[i], values[i]);
    config_->ApplyItemValues();
    config_->SendConfig();
  });
  // Only values the chip took are kept for closing to send again.
  UnrestoredBackups::Instance().NoteRestore(backup, true);
  config_->WriteCfgFile(backup);
}
