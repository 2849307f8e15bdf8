#!/usr/bin/env bash
# Builds the web page into build-web/game/site (libraries, the font cut to the game's
# texts, then the game), and optionally serves or tests it. The libraries are built once
# into a cache outside the tree (WEB_DEPS=DIR to choose it): about a minute on 8 cores.
#   web.sh              build
#   web.sh --serve      build, then serve site/ on http://127.0.0.1:8080 (PORT=... to change)
#   web.sh --test       build, then play it in headless Chromium (tests/web/page_test.mjs)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${WEB_BUILD:-$root/build-web}
jobs=${JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

"$root/scripts/install-deps.sh" --web

deps=${WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/web-deps}
"$root/scripts/web-deps.sh" fetch "$deps"
JOBS=$jobs "$root/scripts/web-deps.sh" build "$deps"

# The interface's font: face 0 of the collection, cut to printable ASCII and every other
# character in the game's sources (about 5 MB down to some tens of KB).
font_src=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
font="$out/font/ui.ttf"
mkdir -p "$out/font"
/usr/bin/python3 - "$root/src" "$out/font/chars.txt.new" <<'PY'
import pathlib, sys
chars = {chr(c) for c in range(0x20, 0x7f)}
for p in sorted(pathlib.Path(sys.argv[1]).rglob("*")):
    if p.suffix in (".cpp", ".h"):
        chars.update(ch for ch in p.read_text(encoding="utf-8") if ord(ch) > 0x7f)
pathlib.Path(sys.argv[2]).write_text("".join(sorted(chars)), encoding="utf-8")
PY
if ! cmp -s "$out/font/chars.txt.new" "$out/font/chars.txt" || [ ! -f "$font" ]; then
    mv "$out/font/chars.txt.new" "$out/font/chars.txt"
    /usr/bin/python3 -m fontTools.subset "$font_src" --font-number=0 --text-file="$out/font/chars.txt" \
        --no-hinting --desubroutinize --output-file="$font"
else
    rm -f "$out/font/chars.txt.new"
fi

# Configured once, and again when the libraries moved.
if [ ! -f "$out/game/build.ninja" ] || ! grep -qxF "QV_WEB_DEPS:PATH=$deps/prefix" "$out/game/CMakeCache.txt"; then
    rm -rf "$out/game/CMakeCache.txt" "$out/game/CMakeFiles"  # found libraries are cached there
    emcmake cmake -S "$root" -B "$out/game" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQV_WEB_DEPS="$deps/prefix" -DQV_WEB_FONT="$font" > "$out/configure.log" 2>&1 \
        || { rm -f "$out/game/CMakeCache.txt"; tail -40 "$out/configure.log"; exit 1; }
fi
cmake --build "$out/game" -j "$jobs"
site="$out/game/site"
echo "web: page in $site"

case "${1:-}" in
    --serve)
        port=${PORT:-8080}
        echo "web: serving on http://127.0.0.1:$port/ (Ctrl+C stops)"
        exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
        ;;
    --test)
        exec node "$root/tests/web/page_test.mjs" "$site" "$out/test"
        ;;
    "") ;;
    *) echo "usage: web.sh [--serve|--test]" >&2; exit 2 ;;
esac
