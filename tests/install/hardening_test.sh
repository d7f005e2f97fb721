#!/usr/bin/env bash
# The program as built holds up against memory-corruption exploits as the build promises: it is a
# position-independent executable, its relocations are read-only after start-up (full RELRO, with
# every symbol bound at start), its stack frames carry canaries, and libc's checked (fortified)
# calls replace the plain ones.
#
#   hardening_test.sh PROGRAM
set -euo pipefail

program=${1:?usage: hardening_test.sh PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
command -v readelf >/dev/null || {
  echo "FAIL: readelf is missing (binutils)" >&2
  exit 1
}
# shellcheck source=tests/install/checks.sh
source "$here/checks.sh"

header=$(readelf -hW "$program")
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")
# Symbols the program takes from shared libraries.
imported=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')

fortified() { grep -vx __stack_chk_fail <<<"$imported" | grep -E '^__[a-z0-9_]+_chk$'; }
has_fortified() { fortified >/dev/null; }

check "ELF type DYN (position independent)" grep -qE 'Type: +DYN ' <<<"$header"
check "FLAGS_1 has PIE" grep -qE '\(FLAGS_1\) +Flags:.* PIE( |$)' <<<"$dynamic"
check "a GNU_RELRO segment" grep -qw GNU_RELRO <<<"$segments"
check "immediate binding (BIND_NOW, or NOW in FLAGS_1)" \
  grep -qE '\(BIND_NOW\)|\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +Flags:.* NOW( |$)' <<<"$dynamic"
check "stack protector: __stack_chk_fail imported" grep -qx __stack_chk_fail <<<"$imported"
check "_FORTIFY_SOURCE: checked libc calls imported" has_fortified
echo "     checked calls: $(fortified | xargs || true)"

finish_checks
