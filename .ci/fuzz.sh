#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs the MS-NRBF reader's for a while,
# seeded with the reference save files. Fails on any crash, leak or sanitizer report.
#
#   .ci/fuzz.sh [SECONDS] [BUILD_DIR]     (defaults: 60, build-fuzz)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${2:-$root/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_SANITIZE=OFF >/dev/null
ninja -C "$build" nrbf_fuzz

# The fuzzer adds what it finds to its first corpus folder: keep that out of the tree.
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$root"/tests/fixtures/nrbf/*.bin "$corpus"/

"$build/bin/nrbf_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -dict="$root/fuzz/nrbf.dict" "$corpus"
