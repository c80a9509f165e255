/*
 * Gathers the root inputs from the environment and the executable's path. It then picks the first
 * that applies: the override, a program parent holding System, or a per-user folder.
 * PrepareRuntimeRoot makes that root the AppPaths base directory and seeds it only when it is
 * per-user.
 */
#include "app/start/RuntimeRoot.h"

#include <cstdlib>
#include <system_error>

#include "platform/files/AppPaths.h"

namespace fs = std::filesystem;

namespace {

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The temporary folder; a TMPDIR that names no folder must not end the start.
fs::path TempFolder() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec || dir.empty()) return "/tmp";
  return dir;
}

}  // namespace

RuntimeRootInputs RuntimeRootInputsFromProcess(bool simulatedBridge) {
  RuntimeRootInputs inputs;
  inputs.simulatedBridge = simulatedBridge;
  inputs.siteDir = kSiteDefaultsDir;
  if (const char* root = std::getenv("KESTRANA_ROOT")) inputs.rootOverride = root;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, the current folder is used. If that fails too, the path is
  // empty, so the program-parent choice is skipped.
  inputs.programDir = ec ? fs::current_path(ec) : exe.parent_path();
  // A relative XDG_DATA_HOME is ignored in favour of HOME. An unset or empty HOME leaves
  // userDataHome empty, which later means the temporary folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    inputs.userDataHome = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    inputs.userDataHome = fs::path(home) / ".local" / "share";
  }
  return inputs;
}

fs::path InstalledDefaultsDir(const fs::path& programDir) {
  // For example, programDir /usr/bin gives /usr/share/kestrana.
  return (programDir.parent_path() / "share" / "kestrana").lexically_normal();
}

RuntimeRoot ChooseRuntimeRoot(const RuntimeRootInputs& inputs) {
  RuntimeRoot chosen;
  if (!inputs.rootOverride.empty()) {
    chosen.kind = RuntimeRoot::Kind::Override;
    chosen.root = fs::path(inputs.rootOverride).lexically_normal();
    return chosen;
  }
  // A program at the file-system root has no parent folder above its own.
  const fs::path parent = inputs.programDir.parent_path();
  if (!parent.empty() && IsDirectory(parent / "System")) {
    chosen.kind = RuntimeRoot::Kind::ProgramParent;
    chosen.root = parent.lexically_normal();
    return chosen;
  }
  chosen.kind = RuntimeRoot::Kind::PerUser;
  chosen.seeds = {inputs.siteDir, InstalledDefaultsDir(inputs.programDir)};
  const fs::path home = inputs.userDataHome.empty() ? TempFolder() : inputs.userDataHome;
  // For example, userDataHome /home/u/.local/share on the simulated bridge gives
  // /home/u/.local/share/kestrana-sim.
  chosen.root = (home / (inputs.simulatedBridge ? "kestrana-sim" : "kestrana")).lexically_normal();
  return chosen;
}

SeedOutcome PrepareRuntimeRoot(const RuntimeRootInputs& inputs, RuntimeRoot* chosen) {
  const RuntimeRoot root = ChooseRuntimeRoot(inputs);
  if (chosen) *chosen = root;
  platform::AppPaths::SetBaseDir(root.root);
  // Override and program-parent roots are used as they are: a default outcome, with no seeding.
  if (root.kind != RuntimeRoot::Kind::PerUser) return {};
  return SeedRuntimeRoot(root.seeds, root.root);
}
