#pragma once
// Collider outlines that follow a sliced or tiled sprite renderer: an outline
// authored for the sprite at its natural size is split along the sprite's
// border grid into nine regions, and each region's part is stretched or
// repeated with its slice of the renderer's size. Runs as jobs; callers wait
// on the fence before reading the polygon.

#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Jobs/JobTypes.h"

// The nine region lists: per input path, that path's points in the region,
// relative to the region's origin.
struct SpriteOutlineRegions
{
    Polygon2D::Paths regions[9];
    SpriteOutlineRegions();
};

// The grid of the sprite at its natural size, pivot at the origin.
struct SpriteOutlineGrid
{
    float x1, x2, y1, y2;
    Vector2f pivotOffset;
    explicit SpriteOutlineGrid(const SpriteTilingProperty& property);
    int RegionOf(const Vector2f& point) const;
    Vector2f RegionOrigin(int region) const;
};

void SplitOutlineIntoRegions(const Polygon2D::Paths& paths, const SpriteTilingProperty& property, SpriteOutlineRegions& out);

// Polygon colliders: minimum points 3, tolerance 0.0025.
void GenerateTiledPolygonOutline(JobFence& fence, const SpriteTilingProperty& property, int minimumPoints,
                                 const Polygon2D::Paths& paths, Polygon2D& out, float tolerance);
// Box colliders: the box given by its corners (tolerance 0.0025).
void GenerateTiledBoxOutline(JobFence& fence, const SpriteTilingProperty& property, const Vector2f& boxMin, const Vector2f& boxMax,
                             Polygon2D& out, float tolerance);
