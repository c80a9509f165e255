#pragma once
// What the seeding of a runtime tree wrote into it: for each file it placed,
// the digest of the bytes it wrote, and the digest of the seed it last put
// beside the file as "<name>.dist". A file that still holds the bytes it was
// seeded with has not been changed since and may follow a newer seed; any
// other file is the user's. The record lives at the root of the tree
// (kSeedManifestName), outside System/, test/ and doc/, which the program
// lists and searches.
//
// The text: a header line, then one line per file, "<seeded> <dist> <path>",
// each digest 64 lower-case hexadecimal digits or "-" for none, the path
// relative to the tree with '/' between its steps. Every line ends in "\n".

#include <map>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kSeedManifestName = ".kestrana-seed";
// Where a manifest that could not be read is kept for the user to look at.
inline constexpr std::string_view kDamagedSeedManifestName = ".kestrana-seed.damaged";
// The seed's copy beside a file the user changed.
inline constexpr std::string_view kSeedDistSuffix = ".dist";

struct SeedRecord {
  std::string seeded;  // digest of the bytes the seeding wrote; empty: not known
  std::string dist;    // digest of the seed last placed as "<name>.dist"; empty: none
  bool operator==(const SeedRecord&) const = default;
};

// Relative path -> record, in path order so that the text is the same for
// the same records.
using SeedManifest = std::map<std::string, SeedRecord>;

std::string FormatSeedManifest(const SeedManifest& manifest);

// Reads text that FormatSeedManifest wrote. Anything else (no header, a line
// cut short, a digest of the wrong form, a path it cannot hold, a path twice)
// is refused as a whole with the reason in *error: a record that is partly
// wrong says nothing trustworthy about any file.
bool ParseSeedManifest(std::string_view text, SeedManifest* out, std::string* error = nullptr);

// A path a record can hold: relative, '/' between non-empty steps, no "."
// or ".." step, no control character (a line end would split the record).
bool IsSeedRecordPath(std::string_view path);

// Whether a digest text has the form the manifest keeps (the hexadecimal
// SHA-256 of some bytes).
bool IsSeedDigest(std::string_view digest);

// "<name>.dist" with a non-empty name: a seed's copy, which readers of a
// folder's files (test packages) pass over as they pass over temporary files.
bool IsSeedDistName(std::string_view fileName);

}  // namespace platform
