#pragma once
// Trails behind particles, or ribbons through them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class TrailModule : public ParticleSystemModule
{
public:
    explicit TrailModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // Records the trail points of particles [from, count).
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from);

    static const char* GetTypeString() { return "TrailModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve lifetime;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    int32_t mode;        // 0 particle trails, 1 ribbons
    int32_t ribbonCount;
    int32_t textureMode; // 0 stretch, 1 tile, 2 distribute per segment, 3 repeat per segment
    bool worldSpace;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool dieWithParticles;
    bool inheritParticleColor;
    bool generateLightingData;
    bool splitSubEmitterRibbons;
};

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
