#include "Runtime/ParticleSystem/Modules/ShapeModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

ShapeModule::ShapeModule(MemLabelId label) : type(4), alignToDirection(false), radius(1.0f), radiusMode(0), arcMode(0), meshRenderer(0), skinnedMeshRenderer(0)
{
    Reset();
}

void ShapeModule::Reset()
{
    enabled = true;
    type = 4;
    alignToDirection = false;
    radius = 1.0f;
    radiusMode = arcMode = 0;
    meshRenderer = skinnedMeshRenderer = 0;
}


void ShapeModule::PrepareMeshData(const ParticleSystemUpdateData&, const Matrix4x4f&) {}

void ShapeModule::PlaceParticles(const ParticleSystemUpdateData&, ParticleArrays&, ParticleRandom&, const Matrix4x4f&, size_t, size_t, bool) {}

void ShapeModule::UpdatePerStep(const ParticleSystemUpdateData&, ParticleArrays&, size_t, size_t, const simd::float4&) {}

void ShapeModule::GrowBounds(Vector3f&, Vector3f&, const Vector3f&, float, float) const {}
