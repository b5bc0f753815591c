#include "Runtime/ParticleSystem/Modules/UVModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

UVModule::UVModule(MemLabelId label) : frameOverTime(label), startFrame(label), spriteTableDirty(0), sprites(label), spriteTable(label), mode(0), tilesX(1), tilesY(1), uvChannelMask(-1), flipU(0), flipV(0)
{
    Reset();
}

void UVModule::Reset()
{
    enabled = false;
    frameOverTime.Reset(kCurveScaledCurve, 1.0f);
    startFrame.Reset(kCurveFixedValue, 0.0f);
    mode = 0;
    tilesX = tilesY = 1;
    uvChannelMask = -1;
    flipU = flipV = 0.0f;
}

void UVModule::EvaluateFrames(const ParticleArrays&, float* frames, size_t count) const
{
    for (size_t i = 0; i < count; ++i)
        frames[i] = 0.0f;
}
