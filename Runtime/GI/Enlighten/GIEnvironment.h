#pragma once
// The sky the real-time GI kit lights the scene with: six square faces of
// linear colour (+X, -X, +Y, -Y, +Z, -Z), four floats a texel, made from the
// scene's ambient settings.

#include <cstdint>

// False with a null buffer. A skybox ambient fills flat with the sky colour
// (the kit gets the sky's tint, not its picture).
bool RenderGIEnvironment(int32_t resolution, float* buffer);
float GIGammaToLinear(float x);
float GILinearToGamma(float x);
