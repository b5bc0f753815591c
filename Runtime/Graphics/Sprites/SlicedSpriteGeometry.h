#pragma once
// Nine-slice and tiled geometry of a sprite stretched to a size of its own.
// The border cuts the sprite into up to nine slices: corners keep their
// size, edges stretch (sliced) or repeat (tiled) along one axis, the centre
// along both. Counting and sizing run on the caller's thread; the vertices
// and indices are written by a job.

#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Sprite;
struct MeshSharedData;

enum SpriteDrawMode
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2
};

enum SpriteTileMode
{
    kSpriteTileModeContinuous = 0,
    kSpriteTileModeAdaptive = 1
};

struct SpriteSlice
{
    int32_t index;          // row x 3 + column, from the bottom left
    Vector2f sourcePosition; // sprite units from the rect's lower left corner
    Vector2f sourceSize;
    Vector2f destinationPosition; // renderer-local
    Vector2f destinationSize;
};

constexpr double kMaxSlicedSpriteVertices = 65534;
constexpr double kMaxSlicedSpriteIndices = 196604;

// Border (left, bottom, right, top), origin, requested size and sprite size
// in world units; writes up to nine slices.
void ComputeSpriteSlices(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize,
                         SpriteSlice slices[9], int& count);
// Counts in double precision and saturates, so huge tile counts cannot wrap.
void CountSlicedSpriteGeometry(float threshold, int drawMode, bool adaptive, const SpriteSlice* slices, int count,
                               double& indices, double& vertices);

// Tile counts and tile size of a slice (sliced: one tile of the slice; tiled
// adaptive: whole stretched tiles; tiled continuous: fractional counts of
// the source size).
void GetSliceTiling(const SpriteSlice& slice, int drawMode, bool adaptive, float threshold, Vector2f& counts, Vector2f& tileSize);

// Writes the mesh of `size` into the mesh data (private to the caller, whose
// reference is handed over). True when a fill job was scheduled into the
// fence; false when the fallback quad (or, for pixels per unit <= 0, no
// geometry) was written at once.
bool GenerateSlicedSpriteGeometry(JobFence& fence, MeshSharedData* mesh, const Vector2f& size, int drawMode, bool adaptive,
                                  const Sprite& sprite, float adaptiveThreshold);
