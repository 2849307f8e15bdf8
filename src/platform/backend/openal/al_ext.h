// OpenAL Soft's extension names. Emscripten's OpenAL (on Web Audio) ships no alext.h; the
// few values the device asks about are the registered extension constants, and the
// loopback functions are looked up at run time, so there they are simply absent.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#if !defined(__EMSCRIPTEN__)
#include <AL/alext.h>
#else
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_FLOAT_SOFT 0x1406
#define ALC_STEREO_SOFT 0x1501
#define ALC_HRTF_SOFT 0x1992
#define AL_SOURCE_RADIUS 0x1031
typedef ALCdevice*(*LPALCLOOPBACKOPENDEVICESOFT)(const ALCchar*);
typedef ALCboolean(*LPALCISRENDERFORMATSUPPORTEDSOFT)(ALCdevice*, ALCsizei, ALCenum, ALCenum);
typedef void(*LPALCRENDERSAMPLESSOFT)(ALCdevice*, ALCvoid*, ALCsizei);
#endif
