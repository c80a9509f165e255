#include "app/start/RuntimeSeed.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <map>
#include <system_error>

#include "platform/files/AtomicFile.h"
#include "platform/files/MoveAside.h"
#include "platform/files/SeedManifest.h"

namespace fs = std::filesystem;

namespace {

// Shipped runtime files are settings, chip files and documents; anything
// larger is not ours to copy or compare.
constexpr size_t kMaxSeedFileBytes = 64u << 20;
// A line per seeded file.
constexpr size_t kMaxManifestBytes = 4u << 20;

std::string Digest(const std::string& bytes) {
  const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex().toStdString();
}

// Names in a seed folder that never go into a tree: the tree's own record,
// a seed's copy, an interrupted write.
bool IsSeedable(const std::string& relative) {
  if (relative == platform::kSeedManifestName || relative == platform::kDamagedSeedManifestName) {
    return false;
  }
  const std::string name = fs::path(relative).filename().string();
  return !platform::IsSeedDistName(name) && !platform::IsAtomicTempName(name);
}

class Seeder {
 public:
  Seeder(const SeedSources& sources, const fs::path& root) : sources_(sources), root_(root) {}

  SeedOutcome Run() {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) {
      Fail("cannot create " + root_.string() + ": " + ec.message());
      return Take();
    }
    // The site's file of a path first: later folders never replace an entry.
    for (const fs::path& folder : {sources_.site, sources_.shipped}) {
      if (!Collect(folder)) return Take();
    }
    ReadRecord();
    for (const fs::path& folder : folders_) {
      fs::create_directories(root_ / folder, ec);
      if (ec) Fail("cannot create " + (root_ / folder).string() + ": " + ec.message());
    }
    for (const auto& [relative, source] : seeds_) Place(relative, source);
    WriteRecord();
    return Take();
  }

 private:
  void Say(std::string text, LogLevel level = LOG_INFO) {
    outcome_.lines.push_back({std::move(text), level});
  }
  void Fail(const std::string& why) {
    outcome_.ok = false;
    Say(why, LOG_ERROR);
  }
  SeedOutcome Take() { return std::move(outcome_); }

  // Every regular file and folder under folder (links followed) by its
  // relative path. false when the folder exists but cannot be read whole.
  bool Collect(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return true;
    const std::string unreadable = "cannot read " + folder.string() + ": ";
    fs::recursive_directory_iterator it(folder, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
      const fs::path relative = it->path().lexically_relative(folder);
      std::error_code typeEc;
      if (it->is_directory(typeEc)) {
        folders_.push_back(relative);
        continue;
      }
      if (!it->is_regular_file(typeEc)) continue;
      const std::string key = relative.generic_string();
      if (!IsSeedable(key)) continue;
      if (!platform::IsSeedRecordPath(key)) {
        Fail("cannot seed " + it->path().string() + ": the name holds a control character");
        continue;
      }
      seeds_.emplace(key, it->path());
    }
    if (ec) Fail(unreadable + ec.message());
    return !ec;
  }

  // The record of earlier seedings. One that cannot be read is set aside
  // for the user and every file is judged as if there had been none.
  void ReadRecord() {
    const fs::path path = root_ / platform::kSeedManifestName;
    std::string why;
    bool missing = false;
    if (platform::ReadFileBytes(path, &recordText_, kMaxManifestBytes, &why, &missing) &&
        platform::ParseSeedManifest(recordText_, &record_, &why)) {
      return;
    }
    recordText_.clear();
    record_.clear();
    if (missing) return;
    // Set aside under a name of its own: one damaged earlier stays too.
    const std::string asideName(platform::kDamagedSeedManifestName);
    fs::path aside;
    std::string moveError;
    const bool moved = platform::MoveToFreeName(
        path,
        [&](int k) { return root_ / (k == 1 ? asideName : asideName + "." + std::to_string(k)); },
        &aside, &moveError);
    Say(kSeedRecordDamagedText + path.string() + " (" + why + ")" +
            (moved ? "；原记录另存为：" + aside.string() : "；无法另存：" + moveError),
        LOG_ERROR);
  }

  void WriteRecord() {
    // Nothing new, or nothing ever seeded: no write at every start.
    if (record_.empty() && recordText_.empty()) return;
    const std::string text = platform::FormatSeedManifest(record_);
    if (text == recordText_) return;
    std::string why;
    if (!platform::WriteFileAtomic(root_ / platform::kSeedManifestName, text, &why)) Fail(why);
  }

  void Place(const std::string& relative, const fs::path& source) {
    std::string seed;
    std::string why;
    if (!platform::ReadFileBytes(source, &seed, kMaxSeedFileBytes, &why)) return Fail(why);
    const std::string seedDigest = Digest(seed);
    const fs::path target = root_ / relative;
    std::error_code ec;
    const fs::file_status present = fs::symlink_status(target, ec);
    if (!fs::exists(present)) {
      if (!platform::WriteFileAtomic(target, seed, &why)) return Fail(why);
      record_[relative] = {seedDigest, {}};
      return;
    }
    // A folder, a link or a device in its place is the user's doing.
    if (!fs::is_regular_file(present)) return;
    std::string current;
    if (!platform::ReadFileBytes(target, &current, kMaxSeedFileBytes, &why)) return Fail(why);
    if (current == seed) {
      record_[relative] = {seedDigest, {}};
      return;
    }
    const auto known = record_.find(relative);
    if (known != record_.end() && !known->second.seeded.empty() &&
        Digest(current) == known->second.seeded) {
      if (!platform::WriteFileAtomic(target, seed, &why)) return Fail(why);
      known->second = {seedDigest, {}};
      Say(kSeedUpdatedText + target.string());
      return;
    }
    // Changed, but the seed is the one it was seeded with, or its copy was
    // placed at an earlier start.
    if (known != record_.end() &&
        (known->second.seeded == seedDigest || known->second.dist == seedDigest)) {
      return;
    }
    fs::path dist = target;
    dist += platform::kSeedDistSuffix;
    std::string there;
    const bool placed = platform::ReadFileBytes(dist, &there, kMaxSeedFileBytes) && there == seed;
    if (!placed && !platform::WriteFileAtomic(dist, seed, &why)) return Fail(why);
    record_[relative].dist = seedDigest;
    if (!placed) Say(kSeedKeptText + target.string() + kSeedDistText + dist.string());
  }

  const SeedSources& sources_;
  const fs::path root_;
  std::map<std::string, fs::path> seeds_;  // in path order, so the lines come in a stable order
  std::vector<fs::path> folders_;
  platform::SeedManifest record_;
  std::string recordText_;  // as read, to leave an unchanged record alone
  SeedOutcome outcome_;
};

}  // namespace

SeedOutcome SeedRuntimeRoot(const SeedSources& sources, const fs::path& root) {
  return Seeder(sources, root).Run();
}
