#pragma once
// Turns what the GI runtime holds for one system into an ordinary texture
// for inspection: its albedo or emission input, its irradiance or
// directionality output, or the lit points of its input.

#include <cstdint>

struct Hash128;

// The instance id of a new texture of the type (GITextureType) for the
// system (its input-system hash), or 0 when the system or its data is not
// there. Nothing is logged.
int32_t CreateEnlightenRuntimeTextureJob(const Hash128& systemGuid, int32_t type);
