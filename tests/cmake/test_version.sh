#!/usr/bin/env bash
# The build's version text (cmake/KestranaVersion.cmake) on small repositories
# made here: the commit's UTC date and short hash after the project version,
# the plain version outside git, and the files whose change must configure
# the build again.
# Usage: test_version.sh <cmake> <KestranaVersion.cmake>
set -euo pipefail
cmake=$1
module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "test_version: $*" >&2; fail=1; }
# Prints the version, commit, date and files of a source at $1.
read_version() { "$cmake" -DSOURCE_DIR="$1" -DPROJECT_VERSION=0.1.0 -P "$module"; }
line() { sed -n "$1p"; }
form='^[0-9]+\.[0-9]+\.[0-9]+(\+git[0-9]{8}\.[0-9a-f]{7,})?$'

export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@localhost GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@localhost
repo=$work/repo
git init -q -b main "$repo"
echo a > "$repo/a"
git -C "$repo" add a
# Late in the evening west of Greenwich: already the next day in UTC.
GIT_COMMITTER_DATE='2026-12-12T23:30:00-05:00' git -C "$repo" commit -q -m one
short=$(git -C "$repo" rev-parse --short=7 HEAD)
full=$(git -C "$repo" rev-parse HEAD)

out=$(LC_ALL=C.UTF-8 TZ=CST-8 read_version "$repo")
[ "$(line 1 <<<"$out")" = "0.1.0+git20261213.$short" ] || problem "version: $(line 1 <<<"$out")"
grep -qE "$form" <<<"$(line 1 <<<"$out")" || problem "form: $(line 1 <<<"$out")"
[ "$(line 2 <<<"$out")" = "$full" ] || problem "commit: $(line 2 <<<"$out")"
[ "$(line 3 <<<"$out")" = "Sun, 13 Dec 2026 04:30:00 +0000" ] || problem "date: $(line 3 <<<"$out")"
files=$(line 4 <<<"$out")
for f in "$repo/.git/HEAD" "$repo/.git/refs/heads/main"; do
  grep -qF "$f" <<<"$files" || problem "files lack $f: $files"
done

# Once the refs are packed, the new loose ref of the next commit appears in
# the branch folder.
git -C "$repo" pack-refs --all
files=$(read_version "$repo" | line 4)
for f in "$repo/.git/HEAD" "$repo/.git/packed-refs" "$repo/.git/refs/heads"; do
  grep -qF "$f" <<<"$files" || problem "packed: files lack $f: $files"
done

# A second commit moves the version.
echo b > "$repo/a"
GIT_COMMITTER_DATE='2027-01-02T10:00:00+00:00' git -C "$repo" commit -q -am two
[ "$(read_version "$repo" | line 1)" = "0.1.0+git20270102.$(git -C "$repo" rev-parse --short=7 HEAD)" ] ||
  problem "second commit: $(read_version "$repo" | line 1)"

# Outside git: a plain folder, a folder inside some other repository, a
# machine without git.
mkdir -p "$work/tarball" "$repo/vendored"
for source in "$work/tarball" "$repo/vendored"; do
  out=$(read_version "$source")
  [ "$(line 1 <<<"$out")" = 0.1.0 ] || problem "$source: $(line 1 <<<"$out")"
  [ -z "$(line 2 <<<"$out")" ] || problem "$source: commit $(line 2 <<<"$out")"
  [ -z "$(line 4 <<<"$out")" ] || problem "$source: files $(line 4 <<<"$out")"
done
out=$(PATH=/nonexistent read_version "$repo")
[ "$(line 1 <<<"$out")" = 0.1.0 ] || problem "without git: $(line 1 <<<"$out")"
grep -qE '^[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9:]{8} \+0000$' <<<"$(line 3 <<<"$out")" ||
  problem "without git, date: $(line 3 <<<"$out")"

[ "$fail" -eq 0 ] && echo "test_version: all cases hold"
exit "$fail"
