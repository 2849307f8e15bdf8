// The GL entry points: libepoxy on the desktop (it resolves GL 3.3 and GLES 3.0 alike),
// Emscripten's GLES 3 headers on the web (WebGL 2).
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
// Desktop GL only (ES takes point sizes from the shader always); named so shared code compiles.
#define GL_PROGRAM_POINT_SIZE 0x8642
#else
#include <epoxy/gl.h>
#endif
