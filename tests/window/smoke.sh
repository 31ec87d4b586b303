#!/usr/bin/env bash
# The real window under Xvfb: it shows, a second start hands over and exits 0 leaving one
# process, and a start whose data folder cannot be created exits 101 with the message.
set -u
inside=""
if [ "${1:-}" = "--inside" ]; then inside=1; shift; fi
exe=$1
work=$2
if [ -z "$inside" ]; then
  rm -rf "$work"
  mkdir -p "$work/home"
fi
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" NO_AT_BRIDGE=1
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1

fail() { echo "FAIL: $*"; exit 1; }

run_in_session() {
  # One private X server and D-Bus session bus for the whole scenario.
  # The server picks a free display itself and names it once it listens, so tests running side
  # by side never meet on one display.
  coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>"$work/xvfb.log"; }
  local xvfb=$XVFB_PID number=""
  trap 'kill $xvfb 2>/dev/null' RETURN
  read -r number <&"${XVFB[0]}" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  local display=":$number"
  DISPLAY=$display dbus-run-session -- bash "$0" --inside "$exe" "$work"
}

if [ -n "$inside" ]; then
  "$exe" >"$work/first.out" 2>"$work/first.err" &
  first=$!
  # Wait for the window to be mapped.
  shown=""
  for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Ulvara Institute"'; then shown=1; break; fi
    sleep 0.2
  done
  [ -n "$shown" ] || { cat "$work/first.err"; fail "the window did not appear"; }
  sleep 3
  geometry=$(xwininfo -name "Ulvara Institute" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
  [ "$geometry" = "1280x820" ] || fail "window geometry is $geometry"
  import -window root "$work/window.png" 2>/dev/null || xwd -root -silent | convert xwd:- "$work/window.png" 2>/dev/null || true

  timeout 20 "$exe" >"$work/second.out" 2>"$work/second.err"
  code=$?
  [ "$code" = 0 ] || { cat "$work/second.err"; fail "second start exited $code"; }
  count=$(pgrep -c -f "^$exe\$" || true)
  [ "$count" = 1 ] || fail "expected one running process, found $count"
  kill -0 "$first" 2>/dev/null || fail "the first instance ended"
  kill "$first"
  wait "$first" 2>/dev/null
  exit 0
fi

run_in_session || exit 1

# A data home that is a file: the data folder cannot be created.
printf 'x' >"$work/home/blocked"
XDG_DATA_HOME="$work/home/blocked" xvfb-run -a dbus-run-session -- "$exe" >"$work/blocked.out" 2>"$work/blocked.err"
code=$?
[ "$code" = 101 ] || fail "unusable data folder exited $code"
grep -q '^Could not start Quillstead: ' "$work/blocked.err" || { cat "$work/blocked.err"; fail "no start-up message"; }
echo "window smoke: passed"
