/*
 * Keeps the chip's configuration in order around a module test, with two held files, a backup and
 * flags that last between runs. LoadFiles fills the held files. The check and upgrade steps send
 * the production file and verify it. Backup reads the chip, DownloadTestConfig sends over it, and
 * Restore sends the backup back and compares the result. A restore that does not hold is recorded
 * in unrestored_, and later backups are matched against that list.
 */
#include "moduletest/engine/TestConfigSession.h"

#include <algorithm>

#include "device/ChipGlobals.h"
#include "device/ConfigError.h"
#include "device/link/RegisterOps.h"

namespace {

// The restore clears the ready flag this often after the send, so that no
// frame of the test configuration is left announced.
constexpr int kRestoreFlagClears = 100;

std::string MissingLine(const std::filesystem::path& path) {
  return path.string() + "不存在，请检查路径是否正确";
}

}  // namespace

TestConfigSession::TestConfigSession(IRunClock& clock) : clock_(clock) {}

void TestConfigSession::ResetFiles() {
  production_.Reset();
  test_.Reset();
}

// Called before each CompareChipConfig so that its waits go through the run's clock.
void TestConfigSession::MakeComparable(CConfig& config) {
  config.SetSleep([this](uint32_t ms) { clock_.SleepMs(ms); });
}

// An empty path or one already held is skipped. A missing file, or one whose status can't be read,
// is logged without throwing. A ConfigError leaves held empty, so the next run tries the load
// again.
void TestConfigSession::LoadOne(RunContext& ctx, HeldConfig& held,
                                const std::filesystem::path& path) {
  if (path.empty() || held.Holds(path)) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    ctx.Log(MissingLine(path), LOG_ERROR);
    return;
  }
  try {
    held.Load(path);
  } catch (const ConfigError& e) {
    ctx.Log(e.what() + (": " + path.string()), LOG_ERROR);
  }
}

void TestConfigSession::LoadFiles(RunContext& ctx) {
  if (ctx.settings.useProductionConfig) {
    LoadOne(ctx, production_, ctx.settings.productionConfigPath);
  }
  if (ctx.settings.useTestConfig) {
    LoadOne(ctx, test_, ctx.settings.testConfigPath);
  }
}

// The log line tells a file that exists but failed to load apart from one that is missing.
bool TestConfigSession::ProductionReady(RunContext& ctx) {
  const std::filesystem::path& path = ctx.settings.productionConfigPath;
  if (production_.Holds(path)) return true;
  // The preparation has said why the file is not held.
  std::error_code ec;
  ctx.Log(std::filesystem::is_regular_file(path, ec) ? std::string("[Config]升级失败")
                                                     : MissingLine(path),
          LOG_ERROR);
  ctx.SetItem(kItemUpdate, TEST_FAIL);
  return false;
}

void TestConfigSession::VerifyProduction(RunContext& ctx) {
  CConfig& production = production_.Config();
  MakeComparable(production);
  if (production.CompareChipConfig(false)) {
    ctx.Log("[Config]升级成功", LOG_OK);
  } else {
    ctx.Log("[Config]升级失败", LOG_ERROR);
    ctx.SetItem(kItemUpdate, TEST_FAIL);
  }
}

// A chip that already matches is left alone. A failed send is logged but still verified, so the
// update item fails only if the chip then differs.
void TestConfigSession::CheckTouchConfig(RunContext& ctx) {
  if (!ctx.settings.useProductionConfig || !ProductionReady(ctx)) return;
  CConfig& production = production_.Config();
  MakeComparable(production);
  if (production.CompareChipConfig(false)) return;
  ctx.Log("[Config]芯片中配置与测试文档中配置不同，开始升级配置", LOG_INFO);
  try {
    production.SendWithChecksum();
  } catch (const ConfigError& e) {
    ctx.Log(e.what(), LOG_ERROR);
  }
  VerifyProduction(ctx);
}

// The forced upgrade always sends. A send error fails the update item and skips the verification.
void TestConfigSession::UpgradeTouchConfig(RunContext& ctx) {
  if (!ctx.settings.useProductionConfig || !ProductionReady(ctx)) return;
  try {
    production_.Config().SendConfig();
  } catch (const ConfigError& e) {
    ctx.Log(e.what(), LOG_ERROR);
    ctx.SetItem(kItemUpdate, TEST_FAIL);
    return;
  }
  VerifyProduction(ctx);
}

// CfgLength is clamped to 0..kBlockBytes, so a negative length gives no bytes and a larger one
// gives the whole block.
TestConfigSession::SentBlock TestConfigSession::SentBlockOf(const CConfig& config) {
  const auto length = static_cast<size_t>(
      std::clamp(config.CfgLength(), 0, static_cast<int>(CConfig::kBlockBytes)));
  const auto first = config.Block().begin();
  return SentBlock{config.CfgAddr(), std::vector<uint8_t>(first, first + length)};
}

// Called only over a valid backup. A match needs the same address, length and bytes as a kept
// block.
bool TestConfigSession::BackupIsUnrestored() const {
  const auto length = static_cast<size_t>(
      std::clamp(backup_->CfgLength(), 0, static_cast<int>(CConfig::kBlockBytes)));
  return std::any_of(unrestored_.begin(), unrestored_.end(), [&](const SentBlock& kept) {
    return kept.address == backup_->CfgAddr() && kept.bytes.size() == length &&
           SameConfigBytes(kept.bytes, backup_->Block(), static_cast<int>(length));
  });
}

void TestConfigSession::Backup(RunContext& ctx) {
  // While a test configuration is active, the earlier backup, which holds the production block, is
  // kept.
  if (active_) return;
  backup_ = std::make_unique<CConfig>();
  backupValid_ = false;
  leftover_ = false;
  try {
    backup_->ReadConfig();
    backupValid_ = true;
  } catch (const ConfigError&) {
    ctx.Log(kBackupFailedLine, LOG_ERROR);
  }
}

void TestConfigSession::DownloadTestConfig(RunContext& ctx) {
  if (active_ || !backupValid_) return;
  // The chip still holds what a failed restore left: the module's own
  // configuration is gone, and a test configuration over it would make
  // that look like one.
  if (BackupIsUnrestored()) {
    // leftover_ makes ValidBackup return null, so neither Restore nor ReportBlock uses this
    // backup.
    leftover_ = true;
    ctx.Log(kUnrestoredTestConfigLine, LOG_ERROR);
    ctx.SetItem(kItemUpdate, TEST_FAIL);
    return;
  }
  // The chip's own configuration with frequency hopping off goes in an
  // object of its own so that no file record is spoilt.
  CConfig scratch;
  CConfig* sending = nullptr;
  try {
    if (ctx.settings.useTestConfig) {
      // The preparation loaded it, or said why it could not.
      if (!test_.Holds(ctx.settings.testConfigPath)) {
        ctx.Log("导入测试配置失败", LOG_ERROR);
        return;
      }
      // The test file's first block byte must equal the backup's; otherwise nothing is sent.
      if (test_.Config().Block()[0] != backup_->Block()[0]) {
        ctx.Log("测试配置版本号与量产配置版本号不同，取消下载", LOG_ERROR);
        return;
      }
      sending = &test_.Config();
    } else {
      scratch.ReadConfig();
      scratch.SetItemValue("HoppingEn", 0);
      sending = &scratch;
    }
    // Set before the send, so a send that throws partway is still restored.
    active_ = true;
    sending->SendConfig();
  } catch (const ConfigError& e) {
    ctx.Log(e.what(), LOG_ERROR);
  }
  // As it went out (the send stores the item values into the block).
  if (active_) sent_ = SentBlockOf(*sending);
}

void TestConfigSession::Restore(RunContext& ctx) {
  // A throw in the send or the compare leaves same false. active_ is cleared either way, so a
  // failed restore is never retried, and its sent block is kept only once because the defaulted
  // equality finds duplicates.
  if (active_ && backupValid_) {
    bool same = false;
    try {
      backup_->SendConfig();
      for (int i = 0; i < kRestoreFlagClears; ++i) {
        WriteChipReg8(g_pBridgeDevice.load(), g_wSyncFlagAddr.load(), 0);
      }
      MakeComparable(*backup_);
      same = backup_->CompareChipConfig(true);
    } catch (const ConfigError& e) {
      ctx.Log(e.what(), LOG_ERROR);
    }
    active_ = false;
    if (!same) {
      ctx.Log(kConfigMismatchLine, LOG_ERROR);
      ctx.SetItem(kItemUpdate, TEST_FAIL);
      if (std::find(unrestored_.begin(), unrestored_.end(), sent_) == unrestored_.end()) {
        unrestored_.push_back(std::move(sent_));
      }
    }
    sent_ = {};
    return;
  }
  // With no restore to send and no valid backup, a held production file is compared with the chip
  // instead. A difference is only logged and fails no item.
  active_ = false;
  if (ValidBackup() == nullptr && ctx.settings.useProductionConfig &&
      production_.Holds(ctx.settings.productionConfigPath)) {
    CConfig& production = production_.Config();
    MakeComparable(production);
    if (!production.CompareChipConfig(true)) ctx.Log(kConfigMismatchLine, LOG_INFO);
  }
}

// Uses the production file first, then the valid backup, and otherwise returns empty. The length
// is clamped as in SentBlockOf.
std::vector<uint8_t> TestConfigSession::ReportBlock(const RunSettings& settings) {
  CConfig* config = nullptr;
  if (settings.useProductionConfig && production_.Holds(settings.productionConfigPath)) {
    config = &production_.Config();
  } else {
    config = ValidBackup();
  }
  if (config == nullptr) return {};
  const auto length = static_cast<size_t>(
      std::clamp(config->CfgLength(), 0, static_cast<int>(CConfig::kBlockBytes)));
  return std::vector<uint8_t>(config->Block().begin(), config->Block().begin() + length);
}
