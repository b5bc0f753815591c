#pragma once
// The state a draw is made with, as far as a software rasteriser builds
// code for it anew: the vertex layout, the target's colour and depth
// formats, the blend and depth state, and each sampled texture's format and
// sampler state. Tools record the rooms' draws in this form and the shader
// warm-up draws each recorded state once, so a room's first frame finds the
// code built. The text form is one line without tabs:
//   v S.O.F.D,... c FORMAT d DEPTH b MASK.SRC.DST.SRCA.DSTA.OP.OPA.A2M z WRITE.FUNC t UNIT.DIM.FORMAT.FILTER.U.V.W.ANISO.MIPS.POT,...
// with "v" listing the used channels as channel:stream.offset.format.dimension,
// then " s SAMPLES" when the target has more than one sample a pixel.

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GfxDrawStateTexture
{
    int32_t unit = 0;
    int32_t dimension = 2;
    int32_t format = 0; // graphics format
    GfxTextureSamplerSettings sampler = {};
    uint8_t mips = 0; // more than one mip level
    uint8_t pot = 1;  // power-of-two sides
};

struct GfxDrawStateRecord
{
    enum { kMaxTextures = 8 };
    VertexChannelsLayout layout = {};
    int32_t colorFormat = 0; // graphics format of colour target 0
    int32_t depthFormat = 0; // 0: no depth buffer
    int32_t samples = 1;     // the target's samples a pixel
    GfxRenderTargetBlendState blend = {};
    uint8_t alphaToMask = 0;
    GfxDepthState depth = {};
    int32_t textureCount = 0;
    GfxDrawStateTexture textures[kMaxTextures];

    std::string ToString() const;
    // False (and the record left as it was) when the text is not a record.
    bool Parse(const std::string& text);
};

// Called by the device at each draw while set (tools only: off, a draw pays
// one pointer test).
typedef void (*GfxDrawStateObserver)(const GfxDrawStateRecord& record);
void SetGfxDrawStateObserver(GfxDrawStateObserver observer);
GfxDrawStateObserver GetGfxDrawStateObserver();
