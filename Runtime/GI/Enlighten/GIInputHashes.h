#pragma once
// Hashes of what the real-time GI inputs are made from, compared frame to
// frame so that the sky and each light go to the kit again only when they
// changed. Floats of positions and matrices are quantised to thousandths.

#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Hash128.h"

class Light;
class Material;

Hash128 QuantisedVectorHash(const float v[3]);
Hash128 QuantisedMatrixHash(const float m[16]);
Hash128 CombineHashes(const Hash128& a, const Hash128& b, const Hash128& c);
// (0, 0) for null; independent of the order the properties are stored in.
Hash128 MaterialInputHash(const Material* material);
// The material with the sun's direction.
Hash128 SkyboxInputHash(const Material* material);
Hash128 SkyboxEnvironmentHash();
// The sky of the current render settings, by ambient mode.
Hash128 EnvironmentInputHash();
ColorRGBAf GammaToLinearColor(const ColorRGBAf& c);
// What of a light the kit sees: type, transform, range, cone, colour,
// intensities, shadows and the project's light settings.
Hash128 LightGIStateHash(Light& light);
