# The web build, configured with emcmake (scripts/web.sh does it): the same game for
# WebGL 2, with SDL2, Bullet, FreeType, SQLite and stb from QV_WEB_DEPS, the prefix
# scripts/web-deps.sh builds. No tests or benchmarks here: they run natively.
set(QV_WEB_DEPS "" CACHE PATH "Prefix holding the web build's libraries")
if(NOT QV_WEB_DEPS OR NOT EXISTS "${QV_WEB_DEPS}/lib/pkgconfig")
  message(FATAL_ERROR "QV_WEB_DEPS must name the prefix scripts/web-deps.sh built")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${QV_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${QV_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(QV_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(QV_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(QV_FUZZ OFF CACHE BOOL "" FORCE)
set(QV_SANITIZE OFF CACHE BOOL "" FORCE)
# The font the interface draws with, cut to the characters the game's sources use.
set(QV_WEB_FONT "" CACHE FILEPATH "The font file packed into the page's data")
