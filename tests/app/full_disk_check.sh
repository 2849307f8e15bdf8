#!/usr/bin/env bash
# A small file system filled between two starts of the game: the third start, with space
# freed, must find the best distance and the settings, and nothing may be set aside.
# Mounting needs root; elsewhere the check says it was skipped (exit 77).
set -euo pipefail
game="$1"
skip() { echo "skipped: $1"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "mounting a small file system needs root"
work=$(mktemp -d)
mnt="$work/small"
mkdir "$mnt"
cleanup() { umount "$mnt" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mount -t tmpfs -o size=600k tmpfs "$mnt" 2>/dev/null || skip "cannot mount a tmpfs here"
data="$mnt/quorvel"
fail() { echo "FAILED: $1"; echo "--- log"; cat "$work"/*.log 2>/dev/null || true; exit 1; }

"$game" --headless --mute --seconds 1 --data-dir "$data" --pref longestDist=55 --pref Music=0 >"$work/1.log" 2>&1 \
    || fail "the first start"
dd if=/dev/zero of="$mnt/fill" bs=4k >/dev/null 2>&1 || true
[ "$(df --output=avail -k "$mnt" | tail -1 | tr -d ' ')" -eq 0 ] || fail "the file system did not fill"

"$game" --headless --mute --seconds 2 --data-dir "$data" --trace "$work/2.trace" >"$work/2.log" 2>&1 \
    || fail "the start on a full disk exited with $?"
grep -q '"ev":"notice","text":"存储空间不足，进度暂时无法保存"' "$work/2.trace" || fail "no full-disk notice"
grep -q '"ev":"sound","clip":"back","obj":"ProgressManager"' "$work/2.trace" || fail "the notice made no sound"
if grep -qi "damaged" "$work/2.log"; then fail "a full disk was taken for damage"; fi

rm "$mnt/fill"
"$game" --headless --mute --seconds 1 --data-dir "$data" --dump "$work/3.json" >"$work/3.log" 2>&1 \
    || fail "the start after space was freed"
grep -q '"longestDist":55' "$work/3.json" || fail "longestDist was lost: $(grep -o '"prefs":{[^}]*}' "$work/3.json")"
grep -q '"Music":0' "$work/3.json" || fail "the music setting was lost"
if ls "$data" | grep -q corrupt; then fail "something was set aside: $(ls "$data")"; fi
echo "longestDist kept through a full disk; nothing set aside"
