#pragma once
// An authoring tool that bends copies of a short source mesh (its local z
// laid along the path) onto a BezierPath, one piece after another, and
// gives the combined mesh texture coordinates that run along the path's arc
// length (U) and across the piece by its cross-section (V). It rebuilds
// only outside play mode, when marked dirty or when the path changed; in
// play mode it switches itself off at start and the stored mesh stays.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Mesh;
}

namespace Game
{
class BezierPath;

class SplineMeshBender : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Mesh* sourceMesh = nullptr;
    BezierPath* path = nullptr;
    VelmoEngine::Vector3 offset{};
    VelmoEngine::Vector3 scale{1.0f, 1.0f, 1.0f};
    bool useParameterStep = false;
    float parameterStep = 0.1f;
    float segmentLength = 0.1f;
    bool dirty = false;
    int32_t lastChangeCount = 0;

    void Ctor();
    void OnEnableCheck();
    void MarkDirty() { dirty = true; }
    // The frame step outside play mode.
    void Update();
    void Rebuild();
    float NextParameter(float t);
    VelmoEngine::Matrix4x4 FrameAt(float t, float zScale);
    static float CrossSectionV(VelmoEngine::Bounds bounds, VelmoEngine::Vector3 p, VelmoEngine::Vector2 uv);
    void OnDrawGizmos() {}
};

void RegisterSplineMeshBenderClasses(XentraImage* image);
} // namespace Game
