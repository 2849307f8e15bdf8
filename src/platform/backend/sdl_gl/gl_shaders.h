// GLSL sources of the GL device. One source per program; the device prefixes only the
// #version line (330 core or 300 es) and feature #defines, so both dialects share it.
#pragma once

namespace qv::gl_src {

extern const char* const kPrelude;
extern const char* const kLitVs;
extern const char* const kLitFs;
extern const char* const kDepthVs;
extern const char* const kDepthFs;
extern const char* const kSkyVs;
extern const char* const kSkyFs;
extern const char* const kParticleVs;
extern const char* const kParticleFs;
extern const char* const kOverlayVs;
extern const char* const kOverlayFs;
extern const char* const kFullscreenVs;
extern const char* const kUpscaleVs;
extern const char* const kOverlayPlainFs;
extern const char* const kBlurFs;
extern const char* const kCopyFs;
extern const char* const kUpscaleFs;

}  // namespace qv::gl_src
