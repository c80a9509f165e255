#pragma once
// Seeding a per-user runtime tree. The seed of a relative path is the site
// folder's file (a line's own files, /etc/kestrana) when there is one, else
// the shipped default. Each seed goes into the tree by the rule Debian
// applies to configuration files:
//   - a file the tree lacks is copied;
//   - a file that still holds the bytes it was seeded with follows a seed
//     that differs;
//   - a file changed since (by the user or by the program) stays as it is,
//     and the seed goes beside it as "<name>.dist", once for each new seed;
//   - a file the record does not know (a tree seeded before the record
//     existed, or a record that could not be read) counts as seeded when it
//     holds the seed's bytes and as changed otherwise.
// What the seeding wrote is kept in platform::SeedManifest at the tree's
// root. Files no seed names are the user's and are never looked at; nothing
// the user has is overwritten on a guess.

#include <filesystem>
#include <string>
#include <vector>

#include "device/LogSink.h"

struct SeedSources {
  std::filesystem::path site;     // taken first; empty or missing: no site files
  std::filesystem::path shipped;  // empty or missing: nothing shipped
};

// A line for the log, which does not exist yet while the tree is seeded.
struct SeedLine {
  std::string text;
  LogLevel level = LOG_INFO;
};

struct SeedOutcome {
  // false when a folder or a file could not be read or written; the lines
  // say which. What could be done is done.
  bool ok = true;
  std::vector<SeedLine> lines;
};

// The lines' first words, followed by the paths they name.
inline constexpr char kSeedUpdatedText[] = "默认文件已更新：";
inline constexpr char kSeedKeptText[] = "文件已被修改，保留原样：";
inline constexpr char kSeedDistText[] = "；新的默认文件另存为：";
inline constexpr char kSeedRecordDamagedText[] = "默认文件记录已损坏，已有文件均按已修改处理：";

// Creates root when needed and seeds it from sources. Nothing is written
// when a seed folder cannot be read as a whole: which seed a path has would
// be a guess.
SeedOutcome SeedRuntimeRoot(const SeedSources& sources, const std::filesystem::path& root);
