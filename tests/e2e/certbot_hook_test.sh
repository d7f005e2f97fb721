#!/bin/bash
# The certbot hook's contract, case by case: where it writes, what it writes,
# what it refuses, and how it finds the program's folder. Runs in a process
# namespace of its own so that the "running program" lookup sees only the
# stand-in programs started here.
#
# usage: certbot_hook_test.sh <certbot hook>
set -euo pipefail

hook=${1-}
if [[ ! -x $hook ]]; then
  echo "usage: $0 <certbot hook>" >&2
  exit 2
fi
hook=$(realpath -- "$hook")

# The mount namespace (--mount-proc makes one) also lets a case mount a read-only file system.
if [[ ${CTRAY_HOOK_TEST_INSIDE-} != 1 ]]; then
  userns=()
  real_root=1
  [[ $(id -u) -eq 0 ]] || userns=(--user --map-root-user) real_root=0
  CTRAY_HOOK_TEST_INSIDE=1 CTRAY_HOOK_TEST_REAL_ROOT=$real_root exec unshare "${userns[@]}" \
    --pid --fork --mount-proc --kill-child -- "$BASH" "$0" "$@"
fi

readonly Token=Aa0_-zZ9mKq3xVb7LwYt2NcR5pHs8JdGf4ETu6oWi1U
readonly Validation=$Token.5d8GkQ2Xq1fX3lJtWbRzYvN7uC0aHsPeMiLo9KjTnUc

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ctray-hook-test.XXXXXX")
mkdir "$tmp/io"
declare -A pid_of=()
failures=0
# A command that runs the hook as another user (setpriv), or nothing for this one.
run_as=()

finish() {
  local rc=$? name
  trap - EXIT
  for name in "${!pid_of[@]}"; do stop_program "$name"; done
  rm -rf -- "$tmp"
  ((failures == 0)) || exit 1
  exit "$rc"
}
trap finish EXIT

fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}

# A folder laid out like an installed program: the executable and nothing else.
new_program_folder() {
  local dir=$tmp/$1
  mkdir -p "$dir"
  cp /bin/sleep "$dir/challenge-tray"
  printf '%s\n' "$dir"
}

# Runs the hook with the given environment assignments and arguments (after a
# lone --); leaves rc, out and err.
run_hook() {
  local env_args=()
  while (($#)) && [[ $1 != -- ]]; do
    env_args+=("$1")
    shift
  done
  (($#)) && shift
  rc=0
  "${run_as[@]}" env -u CERTBOT_AUTH_OUTPUT -u CHALLENGE_TRAY_DIR "${env_args[@]}" "$hook" "$@" \
    >"$tmp/io/out" 2>"$tmp/io/err" || rc=$?
  out=$(<"$tmp/io/out")
  err=$(<"$tmp/io/err")
}

expect_ok() {
  ((rc == 0)) || fail "$1: exit code $rc, stderr: $err"
  [[ -z $out$err ]] || fail "$1: the hook printed something: $out$err"
}

expect_refused() {
  local case=$1 words=$2
  ((rc != 0)) || fail "$case: the hook succeeded"
  [[ ${err,,} == *": "*"${words,,}"* ]] || fail "$case: no clear message with '$words' on stderr: $err"
}

# Every file under the test's folder but the hook's captured output.
listing() { (cd "$tmp" && find . -mindepth 1 -path ./io -prune -o -printf '%p %m %s %i\n' | sort); }

stop_program() {
  local pid=${pid_of[$1]} i
  unset "pid_of[$1]"
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

start_program() {
  (cd / && exec "$2/challenge-tray" 600) &
  pid_of[$1]=$!
  local i
  for ((i = 0; i < 50; i++)); do
    [[ $(readlink "/proc/${pid_of[$1]}/exe" 2>/dev/null) == "$2/challenge-tray" ]] && return 0
    sleep 0.1
  done
  fail "the stand-in program in $2 did not start"
}

# --- writing and removing
dir=$(new_program_folder plain)
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- auth
expect_ok "auth"
[[ $(<"$dir/$Token") == "$Validation" && $(stat -c %s "$dir/$Token") == "${#Validation}" ]] ||
  fail "auth: the file does not hold exactly the validation"
[[ $(stat -c %a "$dir/$Token") == 644 ]] || fail "auth: mode $(stat -c %a "$dir/$Token"), not 644"
[[ $(find "$dir" -mindepth 1 -printf '%f ' | tr ' ' '\n' | sort | xargs) == "$Token challenge-tray" ]] ||
  fail "auth: the folder holds more than the program and the challenge file: $(ls -A "$dir")"

inode=$(stat -c %i "$dir/$Token")
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION=second.value -- auth
expect_ok "auth again"
[[ $(<"$dir/$Token") == second.value ]] || fail "auth again: the file was not replaced"
# A new file renamed into place, never the old one rewritten in place.
[[ $(stat -c %i "$dir/$Token") != "$inode" ]] || fail "auth again: the file was rewritten in place"

run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token -- cleanup
expect_ok "cleanup"
[[ ! -e $dir/$Token ]] || fail "cleanup: the challenge file is still there"
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token -- cleanup
expect_ok "cleanup of a file already gone"

# Without an argument, certbot's CERTBOT_AUTH_OUTPUT (set, even if empty) means cleanup.
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" --
expect_ok "auth without argument"
[[ -f $dir/$Token ]] || fail "auth without argument wrote no file"
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" \
  CERTBOT_AUTH_OUTPUT= --
expect_ok "cleanup without argument"
[[ ! -e $dir/$Token ]] || fail "cleanup without argument left the file"

# --- refusals: nothing is written or removed anywhere
# shellcheck disable=SC2016 # the command substitution is meant literally
refused_tokens=('' '../escape' 'a/b' '/etc/passwd' '.' '..' 'with blank' 'dot.ted' 'semi;colon'
  '$(touch pwned)' $'new\nline' 'caf'$'\xc3\xa9' '*' 'back\slash')
before_dir=$(listing)
for token in "${refused_tokens[@]}"; do
  for mode in auth cleanup; do
    run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN="$token" CERTBOT_VALIDATION="$Validation" -- "$mode"
    expect_refused "$mode with token '$token'" "token"
  done
done
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_VALIDATION="$Validation" -- auth
expect_refused "auth without CERTBOT_TOKEN" "CERTBOT_TOKEN"
[[ $(listing) == "$before_dir" ]] || fail "a refused token changed files"
[[ ! -e $PWD/pwned && ! -e $tmp/pwned ]] || fail "a token was run as a command"

run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token -- auth
expect_refused "auth without CERTBOT_VALIDATION" "CERTBOT_VALIDATION"
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION=x -- renew
expect_refused "unknown argument" "usage"
run_hook CHALLENGE_TRAY_DIR="$tmp/no-such-folder" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION=x -- auth
expect_refused "missing folder" "not a folder"

# The program file and folders are not challenge files, whatever the token says.
for mode in auth cleanup; do
  run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=challenge-tray CERTBOT_VALIDATION=x -- "$mode"
  expect_refused "$mode over the program" "not a challenge file"
done
cmp -s /bin/sleep "$dir/challenge-tray" || fail "the program file was changed"
mkdir "$dir/$Token"
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION=x -- auth
expect_refused "auth over a folder" "not a challenge file"
[[ -z $(ls -A "$dir/$Token") ]] || fail "auth wrote into a folder named by the token"
rmdir "$dir/$Token"
[[ $(listing) == "$before_dir" ]] || fail "a refused call changed files"

# A symlink planted at the token's name is replaced, its target left alone.
echo outside >"$tmp/outside"
ln -s "$tmp/outside" "$dir/$Token"
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- auth
expect_ok "auth over a symlink"
[[ ! -L $dir/$Token && $(<"$dir/$Token") == "$Validation" && $(<"$tmp/outside") == outside ]] ||
  fail "auth over a symlink wrote through it"
run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token -- cleanup
rm "$tmp/outside"

# --- help
for option in --help -h; do
  run_hook CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- "$option"
  ((rc == 0)) || fail "$option: exit code $rc, stderr: $err"
  [[ -z $err ]] || fail "$option: printed on stderr: $err"
  for words in "usage: " "auth" "cleanup" "--manual-auth-hook" "CHALLENGE_TRAY_DIR"; do
    [[ $out == *"$words"* ]] || fail "$option: the usage lacks '$words': $out"
  done
done
[[ $(listing) == "$before_dir" ]] || fail "--help changed files"

# --- a folder the hook cannot write into: the message says why and what to do
# case | folder (owner:mode, or ro for a read-only file system) | user running the hook | mode |
# words the message must hold
unwritable_cases=(
  "root's folder|root:755|nobody|auth|cannot write into '@dir@': it belongs to root; run certbot as root (sudo certbot"
  "root's folder, cleanup|root:755|nobody|cleanup|it belongs to root; run certbot as root"
  "another user's folder|daemon:755|nobody|auth|it belongs to daemon, not to nobody; run certbot as daemon or as root"
  "own folder without write permission|nobody:555|nobody|auth|its owner (nobody) has no write permission on it; chmod u+w '@dir@'"
  "read-only file system|ro|root|auth|cannot write into '@dir@': it is on a read-only file system; mount it read-write"
)
cp -- "$hook" "$tmp/hook-copy"
chmod 755 "$tmp" "$tmp/hook-copy"
hook_under_test=$hook
hook=$tmp/hook-copy
n=0
for row in "${unwritable_cases[@]}"; do
  IFS='|' read -r case folder user mode words <<<"$row"
  n=$((n + 1))
  if [[ $user != root && $CTRAY_HOOK_TEST_REAL_ROOT != 1 ]]; then
    echo "SKIP $case: running the hook as $user needs root"
    continue
  fi
  dir=$tmp/unwritable-$n
  mkdir "$dir"
  echo "left alone" >"$dir/$Token"
  if [[ $folder == ro ]]; then
    rm "$dir/$Token"
    mount -t tmpfs -o ro,mode=755 "ctray-hook-test" "$dir"
  else
    chown "${folder%:*}" "$dir" "$dir/$Token"
    chmod "${folder#*:}" "$dir"
  fi
  before=$(ls -lA "$dir")
  run_as=()
  [[ $user == root ]] || run_as=(setpriv --reuid="$user" --regid=nogroup --clear-groups --)
  run_hook CHALLENGE_TRAY_DIR="$dir" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- "$mode"
  run_as=()
  expect_refused "$case" "${words//@dir@/$dir}"
  [[ $(ls -lA "$dir") == "$before" ]] || fail "$case: the folder changed: $(ls -lA "$dir")"
  if [[ $folder == ro ]]; then umount "$dir"; fi
done
hook=$hook_under_test

# --- finding the folder: environment, then built-in default, then running program
installed=$(new_program_folder installed)
other=$(new_program_folder other)
sed "s|^default_dir=''\$|default_dir='$installed'|" "$hook" >"$tmp/installed-hook"
chmod +x "$tmp/installed-hook"
grep -qx "default_dir='$installed'" "$tmp/installed-hook" || fail "the hook has no line default_dir=''"
hook_under_test=$hook
hook=$tmp/installed-hook
run_hook CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- auth
expect_ok "built-in default folder"
[[ -f $installed/$Token ]] || fail "the built-in default folder was not used"
run_hook CHALLENGE_TRAY_DIR="$other" CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- auth
[[ -f $other/$Token ]] || fail "CHALLENGE_TRAY_DIR did not win over the built-in default"
rm -f "$installed/$Token" "$other/$Token"
hook=$hook_under_test

run_hook CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- auth
expect_refused "no program running" "cannot find the challenge-tray folder"
start_program first "$installed"
run_hook CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- auth
expect_ok "running program"
[[ -f $installed/$Token ]] || fail "the running program's folder was not used"
run_hook CERTBOT_TOKEN=$Token -- cleanup
[[ ! -e $installed/$Token ]] || fail "cleanup did not find the running program's folder"
start_program second "$other"
run_hook CERTBOT_TOKEN=$Token CERTBOT_VALIDATION="$Validation" -- auth
expect_refused "two programs in different folders" "CHALLENGE_TRAY_DIR"
[[ ! -e $installed/$Token && ! -e $other/$Token ]] || fail "the hook guessed between two folders"

if ((failures == 0)); then echo "PASS"; fi
