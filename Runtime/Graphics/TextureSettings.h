#pragma once
// Sampler settings of a texture (GLTextureSettings), their application to the
// graphics device, and the process-wide anisotropic filtering state.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/SerializeUtility.h"

class GfxDevice;

enum TextureFilterMode { kTexFilterNearest = 0, kTexFilterBilinear = 1, kTexFilterTrilinear = 2 };
enum TextureWrapMode { kTexWrapRepeat = 0, kTexWrapClamp = 1, kTexWrapMirror = 2, kTexWrapMirrorOnce = 3 };
enum TextureDimensionValue
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6
};
// Shadow sampling: compare with less-or-equal, comparison off, leave as is.
enum { kShadowSamplingCompare = 0, kShadowSamplingNone = 1, kShadowSamplingUntouched = 2 };

// What GLTextureSettings::Apply hands to the device.
struct GfxTextureParams
{
    int32_t dimension;
    int32_t filter;
    int32_t wrapU, wrapV, wrapW;
    int32_t anisotropy;
    float mipBias;
    bool hasMipMaps;
    int32_t sRGB;
    int32_t shadowSamplingMode;
};

struct GLTextureSettings
{
    int32_t m_FilterMode;
    int32_t m_Aniso;
    float m_MipBias;
    int32_t m_WrapU;
    int32_t m_WrapV;
    int32_t m_WrapW;

    GLTextureSettings() { Reset(); }
    void Reset();

    // The device record the settings give for a texture (clamps, fallbacks and
    // global anisotropy limits applied; the stored settings stay as they are).
    GfxTextureParams MakeParams(int dimension, bool hasMips, int sRGB, int shadowSamplingMode, bool nonPowerOfTwo) const;
    void Apply(GfxDevice& device, TextureID id, int dimension, bool hasMips, int sRGB, int shadowSamplingMode,
               bool nonPowerOfTwo) const;
    // Apply on the current device; nothing without one.
    void ApplyToCurrentDevice(TextureID id, int dimension, bool hasMips, int sRGB, int shadowSamplingMode,
                              bool nonPowerOfTwo) const;

    // Stored filter 0..2, wraps 0..3.
    void CheckConsistency();
    // Point filtering for formats the device cannot filter.
    void ClampFilterForFormat(int textureFormat);
    void ClampFilterForRenderTextureFormat(int renderTextureFormat);

    static const char* GetTypeString() { return "GLTextureSettings"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Anisotropic filtering: 0 off, 1 per texture, 2 forced.
enum { kAnisoDisable = 0, kAnisoEnable = 1, kAnisoForceEnable = 2 };
void SetAnisotropicFilteringMode(int mode);
void SetAnisotropicFilteringModeForced(int mode, bool force);
int GetAnisotropicFilteringMode();
void SetGlobalAnisoLimits(int minimum, int maximum);
void GetGlobalAnisoLimits(int& minimum, int& maximum);
// Puts the process-wide sampler state back to its start values (tests).
void ResetTextureSettingsGlobals();
