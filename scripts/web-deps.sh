#!/usr/bin/env bash
# The web build's libraries: SDL2, Bullet, FreeType and SQLite, built with Emscripten from
# Debian's own source packages. `fetch` downloads the sources through apt (a private apt
# state inside DIR, so the machine's apt set-up is left as it is); `build` compiles them
# offline into DIR/prefix. Each library is rebuilt only when its source version or its
# recipe here changes, so DIR works as a cache kept between builds.
#   web-deps.sh fetch DIR
#   web-deps.sh build DIR
set -euo pipefail

PACKAGES=(libsdl2 bullet freetype sqlite3)

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: web-deps.sh fetch|build DIR" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
src="$dir/src"
prefix="$dir/prefix"
jobs=${JOBS:-$(nproc)}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# A change to these recipes rebuilds every library.
recipe=$(cat "$here/web-deps.sh" "$here"/web/sdl2/CMakeLists.txt "$here"/web/sdl2/sdl2.pc.in \
             "$here"/web/sdl2/include/* | sha256sum | cut -c1-16)

fetch() {
    local have=1
    for p in "${PACKAGES[@]}"; do
        ls "$src"/"${p}"_*.dsc >/dev/null 2>&1 || have=0
    done
    [ $have -eq 1 ] && return 0
    local apt="$dir/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$src"
    local key=/usr/share/keyrings/debian-archive-keyring.gpg
    cat > "$apt/sources.list" <<EOF
deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$key] http://deb.debian.org/debian-security bookworm-security main
EOF
    local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
                -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
    echo "web: fetching the source packages ${PACKAGES[*]}"
    apt-get "${opts[@]}" -qq update
    # Signed indexes give the hashes apt checks every download against.
    (cd "$src" && apt-get "${opts[@]}" -qq source --download-only "${PACKAGES[@]}")
}

# The unpacked upstream tree of package $1 (orig tarball only: none of Debian's patches
# matter for a wasm build), made once per version.
unpack() {
    local p=$1 dsc tarball tree
    dsc=$(ls "$src"/"${p}"_*.dsc | sort | tail -1)
    tarball=$(ls "$src"/"${p}"_*.orig.tar.* | grep -v -- '-ft2\|-www\|\.asc$' | head -1)
    tree="$dir/tree/$(basename "$dsc" .dsc)"
    if [ ! -f "$tree/.unpacked" ]; then
        rm -rf "$tree"
        mkdir -p "$tree"
        tar xf "$tarball" -C "$tree" --strip-components=1
        touch "$tree/.unpacked"
    fi
    echo "$tree"
}

stamp_ok() { [ -f "$prefix/.stamp-$1" ] && [ "$(cat "$prefix/.stamp-$1")" = "$2 $recipe" ]; }
stamp() { echo "$2 $recipe" > "$prefix/.stamp-$1"; }

emcmake_build() {
    local name=$1 tree=$2
    shift 2
    local b="$dir/build-$name"
    rm -rf "$b"
    emcmake cmake -S "$tree" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" > "$b.log" 2>&1 \
        || { tail -30 "$b.log"; return 1; }
    cmake --build "$b" -j "$jobs" >> "$b.log" 2>&1 || { tail -30 "$b.log"; return 1; }
    cmake --install "$b" >> "$b.log" 2>&1 || { tail -30 "$b.log"; return 1; }
    rm -rf "$b"
}

build_sdl2() {
    local tree; tree=$(unpack libsdl2)
    stamp_ok sdl2 "$tree" && return 0
    echo "web: building SDL2 (video, events, joystick, timers)"
    # SDL's own CMake configure runs emcc a few hundred times (minutes on two cores); the
    # lean list in scripts/web/sdl2 compiles just the parts the game uses.
    emcmake_build sdl2 "$here/web/sdl2" -DSDL_SOURCE="$tree"
    stamp sdl2 "$tree"
}

build_bullet() {
    local tree; tree=$(unpack bullet)
    stamp_ok bullet "$tree" && return 0
    echo "web: building Bullet (collision, dynamics, linear math)"
    emcmake_build bullet "$tree" -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
        -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
        -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DBUILD_BULLET3=OFF \
        -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=OFF -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF \
        -DBULLET2_MULTITHREADING=OFF -DUSE_DOUBLE_PRECISION=OFF
    stamp bullet "$tree"
}

build_freetype() {
    local tree; tree=$(unpack freetype)
    stamp_ok freetype "$tree" && return 0
    echo "web: building FreeType"
    # TrueType outlines only: the game's one font needs no PNG, zlib, bzip2 or HarfBuzz.
    emcmake_build freetype "$tree" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
        -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    stamp freetype "$tree"
}

build_sqlite() {
    local tree; tree=$(unpack sqlite3)
    stamp_ok sqlite "$tree" && return 0
    echo "web: building SQLite"
    # The source tree makes its one-file amalgamation with a native configure and tclsh.
    local b="$dir/build-sqlite"
    rm -rf "$b"
    mkdir -p "$b"
    (cd "$b" && "$tree/configure" --disable-tcl > configure.log 2>&1 && make sqlite3.c > make.log 2>&1) \
        || { tail -20 "$b"/*.log; return 1; }
    # No threads, no extension loading, and no WAL: the browser has no shared memory
    # between tabs to give it; the store falls back to a rollback journal.
    emcc -O2 -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
        -DSQLITE_OMIT_WAL -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_OMIT_DEPRECATED
    mkdir -p "$prefix/lib" "$prefix/include"
    emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
    cp "$b/sqlite3.h" "$prefix/include/sqlite3.h"
    rm -rf "$b"
    stamp sqlite "$tree"
}

build_stb() {
    # stb is headers only; Debian's libstb compiles their code into a shared library, which
    # the web cannot load, so the same two parts the game uses are compiled here.
    local ver; ver=$(dpkg-query -W -f='${Version}' libstb-dev)
    stamp_ok stb "$ver" && return 0
    echo "web: building stb_image and stb_image_write"
    local b="$dir/build-stb"
    rm -rf "$b"
    mkdir -p "$b" "$prefix/lib/pkgconfig"
    printf '#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n' > "$b/stb.c"
    emcc -O2 -I/usr/include/stb -c "$b/stb.c" -o "$b/stb.o"
    emar rcs "$prefix/lib/libstb.a" "$b/stb.o"
    printf 'prefix=%s\nName: stb\nDescription: stb_image and stb_image_write\nVersion: %s\nLibs: -L${prefix}/lib -lstb\nCflags: -I/usr/include/stb\n' \
        "$prefix" "$ver" > "$prefix/lib/pkgconfig/stb.pc"
    rm -rf "$b"
    stamp stb "$ver"
}

case "$cmd" in
    fetch) fetch ;;
    build)
        mkdir -p "$prefix"
        t0=$(date +%s)
        build_sdl2
        build_bullet
        build_freetype
        build_sqlite
        build_stb
        echo "web: libraries ready in $(( $(date +%s) - t0 )) s"
        ;;
    *) echo "usage: web-deps.sh fetch|build DIR" >&2; exit 2 ;;
esac
