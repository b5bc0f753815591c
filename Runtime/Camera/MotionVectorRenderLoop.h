#pragma once
// The camera motion vectors texture: a screen pass writes the motion the
// camera's own movement gives every pixel, then the opaque objects that
// move by themselves (or ask for it) are drawn again with a motion-vectors
// pass on top.

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;

// What the last motion-vector render did, for tests and frame statistics.
struct MotionVectorStats
{
    int cameraPasses = 0;
    int objects = 0;
    bool ownDepth = false;
};
MotionVectorStats& GetMotionVectorStats();

// The shader of the graphics settings is set and loads, and the device can
// render the motion texture's format and sample depth.
bool MotionVectorsSupported();
// The camera's motion-vector projection times its world-to-view matrix.
Matrix4x4f ComputeNonJitteredViewProjection(const Camera& camera);
// Does nothing unless the camera asks for depth and motion vectors and
// the device and shader support them.
void RenderMotionVectors(RenderLoopContext& context);
