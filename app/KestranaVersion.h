#pragma once
// Which build runs: the project's version and, for a build from a git
// checkout, the commit it was built from ("0.1.0+git20261212.1eea5fa"); the
// plain project version for a build outside git. The Debian package carries
// the same text as its version; both come from cmake/KestranaVersion.cmake.

#include <string>

const char* KestranaVersion();
// "Kestrana <version>": the window's title and the log's first line.
std::string KestranaNameAndVersion();
