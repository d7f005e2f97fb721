#!/usr/bin/env bash
# Installs the built program into a temporary DESTDIR, under a prefix other than the configured
# one, and checks what a user gets: every file where it belongs and the program folder holding the
# program alone, valid desktop entries, the systemd unit naming the installed program, the icon
# sizes, the hook pointing at the installed folder, and the program, started through its bin/
# symlink from elsewhere, serving from its own folder.
#
#   install_layout_test.sh BUILD_DIR
set -euo pipefail

build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
readonly Prefix=/opt/challenge-tray-install-test

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
root=$dest$Prefix
# shellcheck source=tests/install/checks.sh
source "$here/checks.sh"


DESTDIR=$dest cmake --install "$build_dir" --prefix "$Prefix" >"$work/install.log" ||
  {
    cat "$work/install.log" >&2
    exit 1
  }

# Every file and link under the prefix, as "type path [link target]".
listing=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) -printf '%y %P %l\n' | sed 's/ $//' | sort)
expected=$(
  sort <<'EOF'
f bin/challenge-tray-certbot-hook
f lib/challenge-tray/challenge-tray
f lib/systemd/system/challenge-tray.service
f share/applications/challenge-tray.desktop
f share/challenge-tray/autostart/challenge-tray.desktop
f share/icons/hicolor/16x16/apps/challenge-tray.png
f share/icons/hicolor/32x32/apps/challenge-tray.png
f share/icons/hicolor/48x48/apps/challenge-tray.png
f share/doc/challenge-tray/changelog.gz
f share/doc/challenge-tray/copyright
f share/man/man1/challenge-tray-certbot-hook.1.gz
f share/man/man1/challenge-tray.1.gz
l bin/challenge-tray ../lib/challenge-tray/challenge-tray
EOF
)
same_listing() {
  [[ $listing == "$expected" ]] || diff <(echo "$expected") <(echo "$listing") >&2
}
check "installed files are exactly the expected ones" same_listing
program_folder_alone() { [[ $(ls -A "$root/lib/challenge-tray") == challenge-tray ]]; }
check "lib/challenge-tray holds the program alone" program_folder_alone

executable() { [[ -x $1 && ! -L $1 ]]; }
check "the program is an executable file" executable "$root/lib/challenge-tray/challenge-tray"
check "the hook is executable" executable "$root/bin/challenge-tray-certbot-hook"
resolves_to_program() {
  [[ $(readlink -f "$root/bin/challenge-tray") == "$root/lib/challenge-tray/challenge-tray" ]]
}
check "bin/challenge-tray resolves to the program" resolves_to_program

for entry in share/applications/challenge-tray.desktop \
  share/challenge-tray/autostart/challenge-tray.desktop; do
  check "desktop-file-validate accepts $entry" desktop-file-validate "$root/$entry"
  for line in "Exec=$Prefix/bin/challenge-tray" "Icon=challenge-tray" "Terminal=false"; do
    check "$entry has $line" grep -qxF "$line" "$root/$entry"
  done
done
for line in "Name=Challenge Tray" "Categories=Network;"; do
  check "the menu entry has $line" grep -qxF "$line" "$root/share/applications/challenge-tray.desktop"
done
check "the menu entry has a Comment" grep -q '^Comment=.' "$root/share/applications/challenge-tray.desktop"

for size in 16 32 48; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/challenge-tray.png
  check "the ${size}x${size} icon is a ${size} x ${size} PNG" \
    grep -q "^PNG image data, $size x $size," <(file -b "$icon")
done

# The manual pages: gzip -9n (no name or time stamp inside), and man renders them without a warning.
man_page_clean() {
  local page=$1 warnings
  # The header: deflate, no flags (no name), time stamp 0, "maximum compression".
  gzip -t "$page" && [[ $(od -An -tx1 -N9 "$page" | tr -d ' \n') == 1f8b08000000000002 ]] || return 1
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || {
    echo "$warnings" >&2
    return 1
  }
}
for page in challenge-tray challenge-tray-certbot-hook; do
  check "$page.1.gz is compressed by gzip -9n and man renders it cleanly" \
    man_page_clean "$root/share/man/man1/$page.1.gz"
done

check "the hook's default folder is the installed program folder" \
  grep -qxF "default_dir='$Prefix/lib/challenge-tray'" "$root/bin/challenge-tray-certbot-hook"
check "the systemd unit starts the installed program itself, headless and logging" \
  grep -qxF "ExecStart=$Prefix/lib/challenge-tray/challenge-tray --log-requests" \
  "$root/lib/systemd/system/challenge-tray.service"

# The program, started through the symlink from another working directory, serves a token from
# the folder the symlink points into, not from the working directory.
token=install-layout-token_0
echo -n "from-the-program-folder" >"$root/lib/challenge-tray/$token"
mkdir "$work/elsewhere"
echo -n "from-the-working-directory" >"$work/elsewhere/$token"
if [[ $(id -u) == 0 ]]; then netns=(unshare -n); else netns=(unshare -r -n); fi
check "started through bin/challenge-tray from elsewhere, it serves from lib/challenge-tray" \
  "${netns[@]}" -- bash "$here/serve_in_netns.sh" serve "$root/bin/challenge-tray" \
  "$work/elsewhere" "$token" "from-the-program-folder"

finish_checks
