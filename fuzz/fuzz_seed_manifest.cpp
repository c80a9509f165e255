// The seed record lies in the user's tree, where anything may edit or cut
// it: any bytes must read without a crash, and a record that reads must
// write a text that reads back as the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/files/SeedManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::SeedManifest record;
  if (!platform::ParseSeedManifest(text, &record)) return 0;
  platform::SeedManifest again;
  if (!platform::ParseSeedManifest(platform::FormatSeedManifest(record), &again) ||
      again != record) {
    std::abort();
  }
  return 0;
}
