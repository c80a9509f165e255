/*
 * Turns a seed manifest into text and reads it back. The text is a header line, then one line per
 * path: the seeded digest, the dist digest and the path, separated by single spaces, with "-"
 * standing for a missing digest. Parsing takes the whole text or nothing: on any bad line *out
 * stays cleared and *error names the line.
 */
#include "platform/files/SeedManifest.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view kHeader = "kestrana-seed 1";
constexpr std::string_view kNone = "-";
constexpr size_t kDigestLength = 64;

std::string_view DigestText(const std::string& digest) {
  return digest.empty() ? kNone : std::string_view(digest);
}

// One digest field: a digest, or "-" for none (an empty *out).
bool ReadDigestField(std::string_view field, std::string* out) {
  if (field == kNone) {
    out->clear();
    return true;
  }
  if (!IsSeedDigest(field)) return false;
  out->assign(field);
  return true;
}

bool Refuse(std::string* error, size_t lineNumber, std::string_view why) {
  if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + std::string(why);
  return false;
}

}  // namespace

bool IsSeedDigest(std::string_view digest) {
  return digest.size() == kDigestLength &&
         std::all_of(digest.begin(), digest.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Accepts only relative paths with no control characters in which every slash-separated step is
// non-empty and neither "." nor "..". For example, "a//b" fails on its empty middle step, and "a/"
// fails because the loop's <= bound yields a final empty step.
bool IsSeedRecordPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return false;
  }
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view step = path.substr(start, slash - start);
    if (step.empty() || step == "." || step == "..") return false;
    start = slash + 1;
  }
  return true;
}

bool IsSeedDistName(std::string_view fileName) {
  return fileName.size() > kSeedDistSuffix.size() && fileName.ends_with(kSeedDistSuffix);
}

std::string FormatSeedManifest(const SeedManifest& manifest) {
  std::string text(kHeader);
  text += '\n';
  for (const auto& [path, record] : manifest) {
    text.append(DigestText(record.seeded)).append(" ").append(DigestText(record.dist));
    text.append(" ").append(path).append("\n");
  }
  return text;
}

bool ParseSeedManifest(std::string_view text, SeedManifest* out, std::string* error) {
  out->clear();
  // With a final newline required, each find below meets a '\n', so end is never npos; an empty
  // text is refused here as well.
  if (!text.ends_with('\n')) return Refuse(error, 1, "the text does not end with a whole line");
  SeedManifest parsed;
  size_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != kHeader) return Refuse(error, lineNumber, "not a seed record");
      continue;
    }
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) return Refuse(error, lineNumber, "cut short");
    SeedRecord record;
    if (!ReadDigestField(line.substr(0, first), &record.seeded) ||
        !ReadDigestField(line.substr(first + 1, second - first - 1), &record.dist)) {
      return Refuse(error, lineNumber, "not a digest");
    }
    // The path is everything after the second space, so it may contain spaces; the
    // control-character check keeps out newlines that would break the format.
    const std::string_view path = line.substr(second + 1);
    if (!IsSeedRecordPath(path)) return Refuse(error, lineNumber, "not a relative path");
    // A path that appears twice refuses the whole text instead of letting the later line win.
    if (!parsed.emplace(std::string(path), std::move(record)).second) {
      return Refuse(error, lineNumber, "a path recorded twice");
    }
  }
  *out = std::move(parsed);
  return true;
}

}  // namespace platform
