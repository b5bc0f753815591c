#pragma once
// Texture sheet animation: which frame of a grid or sprite list a particle
// shows.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

// One frame of sprite mode: the texture rectangle (u min, v min, u max, v
// max), the pivot offset factors and the size factors.
struct ParticleSpriteRecord
{
    float rect[4];
    float pivotOffset[2];
    float sizeFactor[2];
};

class UVModule : public ParticleSystemModule
{
public:
    explicit UVModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void CheckConsistency() {}
    int GetFrameCount() const { return mode == 1 ? static_cast<int>(spriteTable.size()) : tilesX * tilesY; }
    // Sheet values in [0, 1) of particles [0, count).
    void EvaluateFrames(const ParticleArrays& ps, float* frames, size_t count) const;
    void PrepareForRenderer() {}

    static const char* GetTypeString() { return "UVModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    uint8_t spriteTableDirty;
    dynamic_array<int32_t> sprites;            // sprite instance ids
    dynamic_array<ParticleSpriteRecord> spriteTable;
    int32_t mode;          // 0 grid, 1 sprites
    int32_t tilesX;
    int32_t tilesY;
    int32_t uvChannelMask;
    float flipU;
    float flipV;
};

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
