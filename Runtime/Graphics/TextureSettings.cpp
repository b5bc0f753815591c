/*
 * Holds a texture's filter, wrap and anisotropy settings and translates them into what the
 * graphics device can take. MakeParams combines the stored fields with the device capabilities and
 * the process-wide anisotropy limits, and Apply sends the result to the device. Those limits live
 * in one shared state that the filtering mode changes, after which loaded textures are asked to
 * apply their settings again. The stored fields are also clamped and serialized here.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
// The initial user limits of 1 to 16 match what the default mode sets.
struct AnisoState
{
    int mode = kAnisoEnable;
    int forcedMin = 9;
    int forcedMax = 16;
    int userMin = 1;
    int userMax = 16;
};

// Built on first use, so it does not depend on the initialization order of other globals.
AnisoState& Aniso()
{
    static AnisoState s_State;
    return s_State;
}

// Pulls out-of-range values to the nearest end: 7 becomes 3 and -1 becomes 0.
int ClampWrap(int wrap) { return std::clamp(wrap, 0, 3); }
}

void GLTextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapU = m_WrapV = m_WrapW = kTexWrapRepeat;
}

GfxTextureParams GLTextureSettings::MakeParams(int dimension, bool hasMips, int sRGB, int shadowSamplingMode,
                                               bool nonPowerOfTwo) const
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    int wraps[3] = {ClampWrap(m_WrapU), ClampWrap(m_WrapV), ClampWrap(m_WrapW)};
    // Below support level 2, 2D textures with other sizes must clamp in every direction. Doing
    // this first also means no mirror-once warning appears for them.
    if (nonPowerOfTwo && caps.npotSupport < 2 && dimension == kTexDim2D)
        wraps[0] = wraps[1] = wraps[2] = kTexWrapClamp;
    if (!caps.hasMirrorOnceWrap)
    {
        // Limits the message to one per call even when several directions use the mode.
        bool warned = false;
        for (int& wrap : wraps)
            if (wrap == kTexWrapMirrorOnce)
            {
                if (!warned)
                    LogString("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
                warned = true;
                wrap = kTexWrapMirror;
            }
    }
    GfxTextureParams params;
    params.dimension = dimension;
    // Trilinear filtering blends between mip levels, so without mips it falls back to bilinear.
    params.filter = (m_FilterMode == kTexFilterTrilinear && !hasMips) ? kTexFilterBilinear : m_FilterMode;
    params.wrapU = wraps[0];
    params.wrapV = wraps[1];
    params.wrapW = wraps[2];
    // A level of 0 or nearest filtering opts out even of forced anisotropy. Otherwise the limits
    // apply: with 9 to 16, level 2 becomes 9 and level 12 stays 12; with 1 to 1, both become 1.
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        params.anisotropy = 1;
    else
        params.anisotropy = std::max(Aniso().userMin, std::min(m_Aniso, Aniso().userMax));
    params.mipBias = m_MipBias;
    params.hasMipMaps = hasMips;
    params.sRGB = sRGB;
    params.shadowSamplingMode = shadowSamplingMode;
    return params;
}

void GLTextureSettings::Apply(GfxDevice& device, TextureID id, int dimension, bool hasMips, int sRGB,
                              int shadowSamplingMode, bool nonPowerOfTwo) const
{
    const GfxTextureParams params = MakeParams(dimension, hasMips, sRGB, shadowSamplingMode, nonPowerOfTwo);
    GfxTextureSamplerSettings sampler;
    sampler.filterMode = params.filter;
    sampler.wrapU = params.wrapU;
    sampler.wrapV = params.wrapV;
    sampler.wrapW = params.wrapW;
    sampler.anisoLevel = params.anisotropy;
    sampler.mipBias = params.mipBias;
    sampler.compareMode = shadowSamplingMode;
    device.SetTextureParams(id, dimension, sampler);
}

void GLTextureSettings::ApplyToCurrentDevice(TextureID id, int dimension, bool hasMips, int sRGB,
                                             int shadowSamplingMode, bool nonPowerOfTwo) const
{
    // Does nothing when no device exists.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        Apply(*device, id, dimension, hasMips, sRGB, shadowSamplingMode, nonPowerOfTwo);
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapU = ClampWrap(m_WrapU);
    m_WrapV = ClampWrap(m_WrapV);
    m_WrapW = ClampWrap(m_WrapW);
}

// Overwrites the stored filter mode, not just the value sent to the device, when linear filtering
// of the format's float precision is unsupported.
void GLTextureSettings::ClampFilterForFormat(int format)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const bool half = format == 15 || format == 16 || format == 17;
    const bool full = format == 6 || format == 18 || format == 19 || format == 20 || format == 23;
    if ((half && !caps.hasHalfFloatLinearFilter) || (full && !caps.hasFloatLinearFilter))
        m_FilterMode = kTexFilterNearest;
}

// Render texture formats are numbered separately, so the lists cannot be shared with
// ClampFilterForFormat: 14 counts as full precision here and is absent there.
void GLTextureSettings::ClampFilterForRenderTextureFormat(int format)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const bool half = format == 2 || format == 13 || format == 15;
    const bool full = format == 11 || format == 12 || format == 14;
    if ((half && !caps.hasHalfFloatLinearFilter) || (full && !caps.hasFloatLinearFilter) ||
        (format == 1 && !caps.hasDepthRTLinearFilter))
        m_FilterMode = kTexFilterNearest;
}

template<class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    // Version 1 data has a single value, which is spread over all three directions. Starting from
    // m_WrapU keeps the current value if the field is absent.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // One wrap mode for all three directions.
        int32_t wrap = m_WrapU;
        transfer.Transfer(wrap, "m_WrapMode");
        m_WrapU = m_WrapV = m_WrapW = wrap;
        return;
    }
    transfer.Transfer(m_WrapU, "m_WrapU");
    transfer.Transfer(m_WrapV, "m_WrapV");
    transfer.Transfer(m_WrapW, "m_WrapW");
}

// The template body is visible only in this source file, so each transfer type needs an
// instantiation here to link.
template void GLTextureSettings::Transfer(BinaryStreamWriter&);
template void GLTextureSettings::Transfer(BinaryStreamReader&);
template void GLTextureSettings::Transfer(SwappedBinaryStreamReader&);
template void GLTextureSettings::Transfer(PPtrRemapper&);
template void GLTextureSettings::Transfer(TypeTreeBuilder&);
template void GLTextureSettings::Transfer(TypeTreeReader&);

void SetAnisotropicFilteringMode(int mode) { SetAnisotropicFilteringModeForced(mode, false); }

void SetAnisotropicFilteringModeForced(int mode, bool force)
{
    AnisoState& state = Aniso();
    // Repeating the current mode is skipped as needless work; force gets past this to reapply it.
    if (mode == state.mode && !force)
        return;
    state.mode = mode;
    if (mode == kAnisoForceEnable)
        SetGlobalAnisoLimits(state.forcedMin, state.forcedMax);
    else if (mode == kAnisoDisable)
        SetGlobalAnisoLimits(1, 1);
    else
        SetGlobalAnisoLimits(1, 16);
    // Anisotropy is computed when settings are applied, so existing textures must be refreshed,
    // and only after the new limits are in place.
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Texture>(), textures);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

int GetAnisotropicFilteringMode() { return Aniso().mode; }

// Changes the limits alone; a texture picks them up the next time its settings are applied.
void SetGlobalAnisoLimits(int minimum, int maximum)
{
    Aniso().userMin = minimum;
    Aniso().userMax = maximum;
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void GetGlobalAnisoLimits(int& minimum, int& maximum)
{
    minimum = Aniso().userMin;
    maximum = Aniso().userMax;
}

// Restores the mode and limits without reapplying the settings of existing textures.
void ResetTextureSettingsGlobals() { Aniso() = AnisoState(); }
