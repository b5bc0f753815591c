#pragma once
// Texture sheet animation: which frame of a grid of tiles, or of a list of
// sprites, each particle shows. The settings, the sprite records the
// renderer reads, and the frame values (UVFrames.cpp).

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class Renderer;

enum UVAnimationMode
{
    kUVModeGrid = 0,
    kUVModeSprites = 1
};

enum UVAnimationType
{
    kUVWholeSheet = 0,
    kUVSingleRow = 1
};

// One frame of sprite mode: the texture rectangle, the pivot offset (0.5 -
// pivot) and the size scale against the first usable sprite's width.
struct SpriteRecord
{
    float uvMin[2];
    float uvMax[2];
    float pivotOffset[2];
    float sizeScale[2];
};

// One entry of the sprite list: any object, used when it is a sprite.
struct SpriteData
{
    PPtr<Object> sprite;
    static const char* GetTypeString() { return "SpriteData"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sprite, "sprite");
    }
};

class UVModule : public ParticleSystemModule
{
public:
    explicit UVModule(MemLabelId label);
    // Every setting to its default; the sprite list keeps its first entry.
    void Reset();
    // rowIndex within [0, tilesY - 1] (no transfer clamps it).
    void CheckConsistency();
    int GetFrameCount() const { return mode == kUVModeSprites ? static_cast<int>(spriteRecords.size()) : tilesX * tilesY; }
    // Frame values in [0, 1) of particles [0, count), written in groups of
    // four (the buffer holds count rounded up to 4).
    void EvaluateFrames(const ParticleArrays& ps, float* frames, size_t count) const;
    // Before each draw: the sprite records from the sprite list, and the
    // first usable sprite's texture as the renderer's "_MainTex".
    void UpdateSpriteRecords(Renderer& renderer);
    void ApplyClamps();
    // Frame curves within [0, 0.9999], their fast forms rebuilt.
    static void ClampFrameCurve(MinMaxCurve& curve);

    static const char* GetTypeString() { return "UVModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t mode;
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX;
    int32_t tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    int32_t uvChannelMask;
    float flipU;
    float flipV;
    bool randomRow;
    dynamic_array<SpriteData> sprites;
    // Runtime only.
    uint8_t spriteTextureApplied;
    dynamic_array<SpriteRecord> spriteRecords;
};

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, mode, "mode", 0, 1);
    transfer.Transfer(frameOverTime, "frameOverTime");
    ClampFrameCurve(frameOverTime);
    transfer.Transfer(startFrame, "startFrame");
    ClampFrameCurve(startFrame);
    TransferClamped(transfer, tilesX, "tilesX", 1, 0x7FFFFFFF);
    TransferClamped(transfer, tilesY, "tilesY", 1, 0x7FFFFFFF);
    TransferClamped(transfer, animationType, "animationType", 0, 1);
    transfer.Transfer(rowIndex, "rowIndex");
    TransferClamped(transfer, cycles, "cycles", 1.0f, kParticleUnbounded);
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    TransferClamped(transfer, flipU, "flipU", 0.0f, 1.0f);
    TransferClamped(transfer, flipV, "flipV", 0.0f, 1.0f);
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
    transfer.Transfer(sprites, "sprites");
    transfer.Align();
}

class UVModulePropertyBindings : public ParticleModuleBindings<UVModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[5];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
    void SetPropertyValue(ParticleSystem& system, int index, float value) override;
};
