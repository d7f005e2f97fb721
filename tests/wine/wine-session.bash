# A Wine session for tests: a fresh Wine prefix of its own and a private Xvfb display (Wine
# needs X even for programs that show nothing: without a display it hangs). Source this file,
# then:
#
#   wine_session_start      makes the prefix (wineboot -i) and the display, and exports
#                           WINEPREFIX, DISPLAY, WINEDEBUG=-all and WINEDLLOVERRIDES (no
#                           Mono/Gecko prompt); also WINE_SESSION_XVFB_PID
#   wine_session_stop       ends what wine_session_start started, by process id: every process
#                           of the prefix (wineserver -k for that prefix), then Xvfb; removes the
#                           prefix unless WINE_SESSION_KEEP_PREFIX=1. Safe to call twice.
#
# A caller that runs several Windows programs in one prefix, and tools such as xdotool on the
# same display, does:
#
#   source tests/wine/wine-session.bash
#   trap wine_session_stop EXIT
#   wine_session_start
#   wine some.exe & ...; xdotool search ...
#
# Everything is made here and runs in the caller's network namespace, so a caller that wants a
# private network (unshare -n, ip link set lo up) sources this inside that namespace; the display
# is then reachable only from inside it (X's abstract sockets belong to the namespace).
#
# Settings, from the environment:
#   WINE_SESSION_KEEP_PREFIX=1    keep the prefix after the session (its path goes to stderr)
#   WINE_SESSION_SCREEN=WxHxD     the Xvfb screen (default 1024x768x24)
#   WINE_SESSION_BOOT_SECONDS=N   limit for making the prefix (default 120)

wine_session_start() {
  WINE_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/wine-session.XXXXXX") || return 1
  export WINEPREFIX=$WINE_SESSION_DIR/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine asks for a prefix owned by the user; mktemp gives one.
  mkdir -m 700 "$WINEPREFIX" || return 1

  # Xvfb picks a free display itself and writes its number once it takes connections. Now and
  # then, with other X servers starting beside it, it ends at once ("Failed to compile keymap"):
  # it is given three tries.
  local display_file=$WINE_SESSION_DIR/display attempt tries
  for ((attempt = 0; attempt < 3; attempt++)); do
    : >"$display_file"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "${WINE_SESSION_SCREEN:-1024x768x24}" \
      3>"$display_file" >"$WINE_SESSION_DIR/xvfb.log" 2>&1 &
    WINE_SESSION_XVFB_PID=$!
    export WINE_SESSION_XVFB_PID
    for ((tries = 0; tries < 100; tries++)); do
      if grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null; then break; fi
      if ! kill -0 "$WINE_SESSION_XVFB_PID" 2>/dev/null; then break; fi
      sleep 0.1
    done
    if grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null; then break; fi
    kill "$WINE_SESSION_XVFB_PID" 2>/dev/null
    wait "$WINE_SESSION_XVFB_PID" 2>/dev/null
    WINE_SESSION_XVFB_PID=
  done
  if ! grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null; then
    echo "wine-session: Xvfb did not start:" >&2
    cat "$WINE_SESSION_DIR/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=:$(head -n 1 "$display_file")

  if ! timeout "${WINE_SESSION_BOOT_SECONDS:-120}" wineboot -i >"$WINE_SESSION_DIR/wineboot.log" 2>&1 ||
    ! timeout "${WINE_SESSION_BOOT_SECONDS:-120}" wineserver -w; then
    echo "wine-session: making the Wine prefix failed:" >&2
    tail -n 20 "$WINE_SESSION_DIR/wineboot.log" >&2
    return 1
  fi
}

wine_session_stop() {
  [ -n "${WINE_SESSION_DIR:-}" ] || return 0
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    # wineserver -k ends the processes of this prefix only, and the server itself.
    wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "${WINE_SESSION_XVFB_PID:-}" ]; then
    kill "$WINE_SESSION_XVFB_PID" 2>/dev/null || true
    wait "$WINE_SESSION_XVFB_PID" 2>/dev/null || true
    WINE_SESSION_XVFB_PID=
  fi
  if [ "${WINE_SESSION_KEEP_PREFIX:-0}" = 1 ]; then
    echo "wine-session: kept the prefix $WINEPREFIX" >&2
  else
    rm -rf "$WINE_SESSION_DIR"
  fi
  WINE_SESSION_DIR=
}
