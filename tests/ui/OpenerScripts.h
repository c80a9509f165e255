#pragma once
// Stand-ins for the desktop's opener: small shell scripts in a test's own
// folder, so that no test starts xdg-open or a viewer. Each script notes the
// path it was given in `<dir>/opened` and its process id in
// `<dir>/<name>.pid`, then runs its end ("exit 0", "exit 4", "kill -9 $$",
// "exec sleep 600", ...).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace opener_test {

namespace fs = std::filesystem;

inline fs::path WriteOpenerScript(const fs::path& dir, const std::string& name,
                                  const std::string& end) {
  const fs::path script = dir / name;
  const fs::path pid = dir / (name + ".pid");
  std::ofstream out(script, std::ios::trunc);
  out << "#!/bin/sh\n"
      << "printf '%s\\n' \"$1\" >> '" << (dir / "opened").string() << "'\n"
      << "echo $$ > '" << pid.string() << ".tmp' && mv '" << pid.string() << ".tmp' '"
      << pid.string() << "'\n"
      << end << "\n";
  out.close();
  EXPECT_TRUE(out.good()) << script;
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// The paths the scripts in dir were started with, in order.
inline std::vector<std::string> OpenedPaths(const fs::path& dir) {
  std::vector<std::string> paths;
  std::ifstream in(dir / "opened");
  for (std::string line; std::getline(in, line);) paths.push_back(line);
  return paths;
}

// The process id the script `name` in dir noted; 0 while it has not yet.
inline int ScriptPid(const fs::path& dir, const std::string& name) {
  std::ifstream in(dir / (name + ".pid"));
  int pid = 0;
  in >> pid;
  return pid;
}

}  // namespace opener_test
