// The GL entry points: libepoxy on the desktop (it resolves GL 3.3 and GLES 3.0 alike),
// Emscripten's GLES 3 headers on the web (WebGL 2).
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
