#!/usr/bin/env bash
# The program on a disk that fills up while it is stopped with its log beside the database: the
# next start says why it cannot start and exits 101 (never a signal), and once space is freed it
# starts with everything in place. The disk is a small ext4 image mounted for the test, so this
# needs the right to mount (CI runs as root); without it the test reports itself skipped (77).
set -u
exe=$1
work=$2
rm -rf "$work"
mkdir -p "$work/disk"
fail() { echo "FAIL: $*"; exit 1; }

truncate -s 8M "$work/disk.img"
mkfs.ext4 -q -F -b 1024 "$work/disk.img" >/dev/null 2>&1 || { echo "skipped: mkfs.ext4 is not available"; exit 77; }
mount -o loop "$work/disk.img" "$work/disk" 2>/dev/null || { echo "skipped: cannot mount a loop device here"; exit 77; }
trap 'umount -l "$work/disk" 2>/dev/null' EXIT
data="$work/disk/app.ulvara.institute"

# Starts the program and waits for what comes first: the line it prints once it serves, or its
# end. Leaves its pid in $pid and whether it serves in $served.
start() {
  rm -f "$work/out"
  mkfifo "$work/out"
  "$exe" --data-dir "$data" >"$work/out" 2>"$work/$1.err" &
  pid=$!
  local line=""
  read -r line <"$work/out"
  served=""
  [ -n "$line" ] && served=1
}

start_and_wait() {
  start "$1"
  [ -n "$served" ] || { wait "$pid"; local code=$?; cat "$work/$1.err"; fail "$1: the program ended with $code instead of serving"; }
}

# A first start, stopped without a chance to close anything: its -wal and -shm stay.
start_and_wait first
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ -e "$data/institute.sqlite-wal" ] && [ -e "$data/institute.sqlite-shm" ] || fail "no log left beside the database"
# What the program left, read from a copy so the log beside the database stays as it is.
mkdir -p "$work/copy"
cp "$data"/institute.sqlite* "$work/copy/"
installation=$(sqlite3 "$work/copy/institute.sqlite" "SELECT value FROM settings WHERE key='installation_id'")
[ -n "$installation" ] || fail "the first start left no installation"

dd if=/dev/zero of="$work/disk/filler" bs=64k >/dev/null 2>&1
dd if=/dev/zero of="$work/disk/filler2" bs=1k >/dev/null 2>&1
sync
start full
if [ -n "$served" ]; then kill -KILL "$pid"; fail "the program started on a full disk"; fi
wait "$pid"
code=$?
[ "$code" = 101 ] || { cat "$work/full.err"; fail "the start on a full disk exited $code"; }
grep -q "^Could not start Quillstead: The disk holding the data folder is full: $data\. Free some space on it and start again\.$" \
  "$work/full.err" || { cat "$work/full.err"; fail "no reason given"; }

rm -f "$work/disk/filler" "$work/disk/filler2"
start_and_wait again
kill -TERM "$pid"
wait "$pid" 2>/dev/null
after=$(sqlite3 "$data/institute.sqlite" "SELECT value FROM settings WHERE key='installation_id'")
[ "$after" = "$installation" ] || fail "the installation changed from $installation to $after"
echo "full disk start: passed"
