#pragma once
// Which folder is the runtime root: the folder that holds System/, test/ and
// doc/ and that every "..\System\X" path is resolved against. Nothing here
// changes the working folder.
//
// In order of preference:
//   1. KESTRANA_ROOT, when set (tests, several side-by-side setups);
//   2. the parent of the program's folder, when it holds System/ (a staged or
//      unpacked tree: bin/kestrana next to System/);
//   3. a per-user folder, seeded (RuntimeSeed.h) from the site folder and
//      the shipped files under <prefix>/share/kestrana, both read-only. On
//      the simulated bridge it is a folder of its own beside the user's
//      real one, so that simulated runs never count among the line's
//      modules or reports. A program with nothing shipped beside it (run
//      from its build folder) takes the same folders.

#include <filesystem>
#include <string>

#include "app/start/RuntimeSeed.h"

// Where a line keeps its own files for every account of a PC.
inline constexpr char kSiteDefaultsDir[] = "/etc/kestrana";

struct RuntimeRootInputs {
  std::string rootOverride;            // KESTRANA_ROOT; empty when unset
  std::filesystem::path programDir;    // folder of the executable
  std::filesystem::path userDataHome;  // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path siteDir;       // kSiteDefaultsDir for the program; empty: none
  bool simulatedBridge = false;        // the program runs on the simulated bridge
};

struct RuntimeRoot {
  enum class Kind { Override, ProgramParent, PerUser };
  Kind kind = Kind::ProgramParent;
  std::filesystem::path root;
  // What a per-user root is seeded from (PerUser only).
  SeedSources seeds;
};

// The inputs of the running process; whether the bridge is simulated is
// decided once, with the device backend (DeviceBackend.h).
RuntimeRootInputs RuntimeRootInputsFromProcess(bool simulatedBridge);

// Where the shipped runtime files of an installed program live.
std::filesystem::path InstalledDefaultsDir(const std::filesystem::path& programDir);

// Picks the root; does not touch the disk beyond looking.
RuntimeRoot ChooseRuntimeRoot(const RuntimeRootInputs& inputs);

// Chooses the root, seeds a per-user one, and makes it the base directory of
// AppPaths. The outcome's lines are for the log; ok is false when the
// per-user root could not be prepared in full. The base directory is set
// anyway so that later steps report their own failures against the intended
// place.
SeedOutcome PrepareRuntimeRoot(const RuntimeRootInputs& inputs, RuntimeRoot* chosen = nullptr);
