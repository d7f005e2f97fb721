#!/usr/bin/env bash
# `make install` and `make uninstall` as a user runs them, into temporary DESTDIRs: the uninstall
# takes away every file and every folder the install made, and nothing that was there before; a
# second install into the same place and an install elsewhere in between change nothing of that;
# a file someone put into the program folder keeps that folder, and the uninstall says so; without
# a record of the install it removes nothing.
#
#   uninstall_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=$1 build_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
readonly Prefix=/opt/challenge-tray-uninstall-test

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/install/checks.sh
source "$here/checks.sh"

# make TARGET DESTDIR: the project's own target, for this build tree and prefix.
run_make() {
  local target=$1 destdir=$2
  make -s -C "$source_dir" "$target" BUILD="$build_dir" PREFIX="$Prefix" DESTDIR="$destdir" \
    >>"$work/make.log" 2>&1 || {
    cat "$work/make.log" >&2
    return 1
  }
}
# Every folder, file and link below FOLDER, FOLDER included, or nothing when it is gone.
tree() { [[ ! -e $1 ]] || (cd "$1" && find . -printf '%y %p\n' | sort); }
same() { [[ $1 == "$2" ]] || diff <(echo "$1") <(echo "$2") >&2; }

# A fresh place, installed twice with an install elsewhere between: all of it goes, DESTDIR too.
fresh=$work/fresh
run_make install "$fresh"
check "make install puts the program into the fresh place" \
  test -x "$fresh$Prefix/lib/challenge-tray/challenge-tray"
check "make install puts the systemd unit into lib/systemd/system" \
  test -f "$fresh$Prefix/lib/systemd/system/challenge-tray.service"
run_make install "$work/elsewhere"
run_make install "$fresh"
run_make uninstall "$fresh"
check "make uninstall leaves nothing of the fresh place, DESTDIR included" test ! -e "$fresh"
check "make uninstall says what it removed" grep -q "^challenge-tray: removed .* from $fresh$Prefix$" \
  "$work/make.log"
check "the install elsewhere is untouched" test -x "$work/elsewhere$Prefix/lib/challenge-tray/challenge-tray"
run_make uninstall "$work/elsewhere"
check "make uninstall removes the install elsewhere too" test ! -e "$work/elsewhere"

# Folders that were there before, empty ones among them, stay; everything else goes.
existing=$work/existing
mkdir -p "$existing$Prefix/bin" "$existing$Prefix/share/man/man1" "$existing$Prefix/share/doc"
echo "someone else's" >"$existing$Prefix/share/doc/README"
before=$(tree "$existing")
run_make install "$existing"
run_make uninstall "$existing"
check "make uninstall leaves the folders that were there before, and takes away the rest" \
  same "$before" "$(tree "$existing")"

# A challenge file left in the program folder keeps that folder and its parents, and is named.
kept=$work/kept
run_make install "$kept"
echo "left behind" >"$kept$Prefix/lib/challenge-tray/a-challenge-file"
: >"$work/make.log"
run_make uninstall "$kept"
expected=$(
  sort <<EOF
d .
d ./opt
d ./opt/challenge-tray-uninstall-test
d ./opt/challenge-tray-uninstall-test/lib
d ./opt/challenge-tray-uninstall-test/lib/challenge-tray
f ./opt/challenge-tray-uninstall-test/lib/challenge-tray/a-challenge-file
EOF
)
check "with a challenge file left, only the program folder, the file and their parents stay" \
  same "$expected" "$(tree "$kept")"
check "make uninstall says why the program folder was kept" \
  grep -qF "$kept$Prefix/lib/challenge-tray was kept because it still holds files" "$work/make.log"

# Nothing recorded for a place: nothing removed, and a failure.
unrecorded=$work/unrecorded
mkdir -p "$unrecorded$Prefix/lib/challenge-tray"
touch "$unrecorded$Prefix/lib/challenge-tray/challenge-tray"
before=$(tree "$unrecorded")
uninstall_fails() {
  ! make -s -C "$source_dir" uninstall BUILD="$build_dir" PREFIX="$Prefix" DESTDIR="$1" \
    >>"$work/make.log" 2>&1
}
check "make uninstall fails where nothing was installed from this build tree" \
  uninstall_fails "$unrecorded"
check "and removes nothing there" same "$before" "$(tree "$unrecorded")"

finish_checks
