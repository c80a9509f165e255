#!/usr/bin/env bash
# Checks a built Kestrana .deb: the files a line PC needs are in it, nothing
# of the simulated bridge is, and the control fields name what the program
# needs beside its libraries.
# Usage: .ci/check-deb.sh <package.deb>
set -euo pipefail
deb=$1
fail=0
problem() { echo "check-deb: $*" >&2; fail=1; }

files=$(dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }')
for wanted in \
    ./usr/bin/kestrana \
    ./usr/share/kestrana/System/AppConfigInit.ini \
    ./usr/share/kestrana/System/ChipIni/RO9110V.ini \
    ./usr/share/kestrana/System/CfgItem/RO9110V_demo.sc \
    "./usr/share/kestrana/doc/Zudazivir使用说明v1.20.pdf" \
    ./usr/share/applications/kestrana.desktop \
    ./usr/share/icons/hicolor/scalable/apps/kestrana.svg \
    ./usr/lib/udev/rules.d/70-kestrana.rules; do
  grep -qxF "$wanted" <<<"$files" || problem "missing $wanted"
done
# The simulated bridge's demonstration files and the open/short placeholder
# would leave a real bridge or chip without working firmware.
for unwanted in sim-demo ShortFw.bin; do
  if grep -F "$unwanted" <<<"$files"; then problem "ships $unwanted"; fi
done

# The site folder for a line's own files: made by the package, filled only by
# the line.
grep -qxF ./etc/kestrana/ <<<"$files" || problem "missing the site folder ./etc/kestrana/"
if grep '^\./etc/kestrana/.' <<<"$files"; then problem "ships files in ./etc/kestrana/"; fi

# The udev rule touches the bridge alone: access to the command interface
# (interface 01) of every bridge vendor, 4348 included, and to the bootloader
# 4348:55e0 only; the desktop ignores the bridge vendors' digitizers
# (interface 00) but never vendor 056a's input devices, its pen tablets.
rules=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/udev/rules.d/70-kestrana.rules |
  grep -v '^[[:space:]]*#' || true)
# The rule lines that hold every one of the given texts.
lines_with() {
  local out=$rules text
  for text; do out=$(grep -F -- "$text" <<<"$out" || true); done
  printf '%s' "$out"
}
# Whether every one of the lines holds the text.
each_has() { [ -z "$1" ] || ! grep -v -F -- "$2" <<<"$1" >/dev/null; }
hidraw=$(lines_with 'SUBSYSTEM=="hidraw"' 'MODE=')
loader=$(lines_with 'SUBSYSTEM=="usb"' 'MODE=')
ignore=$(lines_with 'LIBINPUT_IGNORE_DEVICE')
[ -n "$hidraw" ] || problem "rule: no hidraw access line"
[ -n "$loader" ] || problem "rule: no bootloader access line"
[ -n "$ignore" ] || problem "rule: no line that keeps digitizers from the desktop"
for vendor in 27c0 222a 256c 1b96 4348 056a; do
  grep -q "ENV{ID_VENDOR_ID}==\"[^\"]*$vendor" <<<"$hidraw" ||
    problem "rule: hidraw access lacks vendor $vendor"
done
each_has "$hidraw" 'ENV{ID_USB_INTERFACE_NUM}=="01"' ||
  problem "rule: hidraw access beyond interface 01"
each_has "$loader" 'ATTR{idVendor}=="4348", ATTR{idProduct}=="55e0"' ||
  problem "rule: USB access beyond the bootloader 4348:55e0"
each_has "$ignore" 'ENV{ID_USB_INTERFACE_NUM}=="00"' ||
  problem "rule: digitizers ignored beyond interface 00"
if grep -qi '056a' <<<"$ignore"; then problem "rule: vendor 056a's input devices are ignored"; fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrana ] || problem "Package is '$(field Package)'"
[ -n "$(field Maintainer)" ] || problem "no Maintainer"
depends=$(field Depends)
for dep in fonts-noto-cjk libqt6svg6 libqt6widgets6 libudev1 libusb-1.0-0; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || problem "Depends lacks $dep: $depends"
done
for rec in xdg-utils pdf-viewer; do
  grep -qE "(^|, )$rec( |,|$)" <<<"$(field Recommends)" ||
    problem "Recommends lacks $rec: $(field Recommends)"
done

control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
for script in postinst postrm; do
  grep -qx "./$script" <<<"$control" || problem "no $script"
done

# Which build it is: the project's version and the commit, in the Version
# field and in the changelog's entry; the program hardened as Debian's are.
version=$(field Version)
grep -qE '^[0-9]+\.[0-9]+\.[0-9]+(\+git[0-9]{8}\.[0-9a-f]{7,})?$' <<<"$version" ||
  problem "Version is '$version'"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
changelog=$unpacked/usr/share/doc/kestrana/changelog.gz
if ! gzip -t "$changelog" 2>/dev/null; then
  problem "no gzipped /usr/share/doc/kestrana/changelog.gz"
elif ! grep -qF "kestrana ($version) " <<<"$(gzip -dc "$changelog" | sed -n 1p)"; then
  problem "the changelog's entry is not of $version: $(gzip -dc "$changelog" | sed -n 1p)"
fi
program=$unpacked/usr/bin/kestrana
symbols=$(readelf --dyn-syms -W "$program")
grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$(readelf -d "$program")" || problem "kestrana is not linked with -z now"
grep -q GNU_RELRO <<<"$(readelf -lW "$program")" || problem "kestrana has no read-only relocations"
grep -q '__stack_chk_fail' <<<"$symbols" || problem "kestrana has no stack protector"
grep -qE '__[a-z_]+_chk@' <<<"$symbols" || problem "kestrana uses no fortified functions"
# Where lintian is installed (scripts/setup.sh), nothing beyond the two
# errors the project's owner has yet to decide: the copyright file and the
# Maintainer address.
if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags no-copyright-file,bogus-mail-host,bogus-mail-host-in-debian-changelog "$deb" ||
    problem "lintian found errors"
fi

[ "$fail" -eq 0 ] && echo "check-deb: $deb is complete"
exit "$fail"
