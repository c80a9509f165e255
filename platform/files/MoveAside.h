#pragma once
// Moving a file aside under a name of its own in the same folder, without
// ever replacing another file: the rename itself refuses a name that exists,
// so neither a file placed there meanwhile nor another program taking the
// same name at the same moment is written over.

#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// Gives the k-th name to try (k = 1, 2, ...), a path in from's folder.
using FreeNameFn = std::function<std::filesystem::path(int k)>;

// Names tried before the move gives up.
inline constexpr int kMoveAsideNames = 1000;

// Moves `from` to the first name of `nameFor` that does not exist, then
// flushes the folder. true with the name taken in *placed (a folder flush
// that failed afterwards is told in *error; the file is moved). false with
// the reason in *error: `from` is then where it was, under its own name.
bool MoveToFreeName(const std::filesystem::path& from, const FreeNameFn& nameFor,
                    std::filesystem::path* placed, std::string* error = nullptr);

// Test seam: called by every MoveToFreeName before its first rename, with
// the file about to be moved. A non-zero errno value makes the move fail with
// it (as a read-only folder would). An empty function lets every move through.
using MoveAsideFault = std::function<int(const std::filesystem::path& from)>;
void SetMoveAsideFaultForTesting(MoveAsideFault fault);

}  // namespace platform
