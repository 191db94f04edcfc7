#!/usr/bin/env bash
# The install as a user or a packager gets it:
#   install_test.sh BUILD_DIR VERSION
# installs into a temporary DESTDIR, runs the installed executable, renders
# the manual page with warnings on, builds the Debian package and reads its
# control fields and file list.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
tool="$work/root/usr/bin/velmora-dictation"
manual="$work/root/usr/share/man/man1/velmora-dictation.1.gz"
[[ -x $tool ]] || fail "no executable at $tool"
[[ -f $manual ]] || fail "no manual page at $manual"

status=$("$tool" status --locale en-US)
[[ $status == '{"type":"status","supported":true,"onDevice":true,"locale":"en-US",'* ]] ||
  fail "installed status answered: $status"

warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "the manual page renders with warnings: $warnings"
rendered=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
for section in SYNOPSIS OPTIONS "EVENT LINES" "EXIT STATUS" ENVIRONMENT FILES PULSE_SOURCE XDG_STATE_HOME; do
  grep -q "$section" <<<"$rendered" || fail "the manual page has no $section"
done

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) ||
  fail "cpack failed"
deb=$(ls "$work"/package/*.deb)
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == velmora-dictation ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == sound ]] || fail "Section: $(field Section)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
for package in pocketsphinx-en-us wamerican libpocketsphinx3 libpulse0 libsndfile1 libsoxr0 libicu \
  libcurl4; do
  grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done
files=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in ./usr/bin/velmora-dictation ./usr/share/man/man1/velmora-dictation.1.gz; do
  grep -qx "$file" <<<"$files" || fail "the package lacks $file: $files"
done
echo "installed, ran status, rendered the manual, packed $(basename "$deb")"
