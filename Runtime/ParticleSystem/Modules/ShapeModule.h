#pragma once
// Where new particles start and which way they leave: the emission shape.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class ShapeModule : public ParticleSystemModule
{
public:
    explicit ShapeModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    enum { kMeshRendererShape = 13, kSkinnedMeshRendererShape = 14 };
    void CheckConsistency() {}
    void Reseed(uint32_t seed) { random.Seed(seed); }
    // Per update, main thread: the mesh data of mesh shapes.
    void PrepareMeshData(const ParticleSystemUpdateData& data, const Matrix4x4f& emitterMatrix);
    void FinishUpdate() {}
    // Positions and directions of particles [first, first + count).
    void PlaceParticles(const ParticleSystemUpdateData& data, ParticleArrays& ps, ParticleRandom& random, const Matrix4x4f& matrix,
                        size_t first, size_t count, bool computeRotationAxis);
    // The per-step update of live particles.
    void UpdatePerStep(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);
    // Grows a procedural box by the shape for its scale and travel range.
    void GrowBounds(Vector3f& boxMin, Vector3f& boxMax, const Vector3f& shapeScale, float travelMin, float travelMax) const;
    void ReleaseMeshData() {}
    void OnMeshDeleted() {}
    void OnMeshModified() {}

    static const char* GetTypeString() { return "ShapeModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t type;
    bool alignToDirection;
    float radius;
    // The value-source modes of the radius and arc parameters (0 random).
    int32_t radiusMode;
    int32_t arcMode;
    int32_t meshRenderer;        // instance id
    int32_t skinnedMeshRenderer; // instance id
    ModuleRandom4 random;
};

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
