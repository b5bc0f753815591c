/*
 * Keeps a descriptor of size, formats and flags for each render texture and turns it into device
 * surfaces on demand. Most setters change the descriptor only while the texture is not created;
 * creation then checks it against the device's capabilities, writes some corrections back into it,
 * decides samples, mips and texture ids, and only then makes the surfaces and registers them.
 * Releasing unbinds the targets if they are in use and undoes those registrations, but keeps the
 * descriptor, so the texture can be created again. Loading clamps stored values and links the
 * object into a shared list, and cleanup must run before destruction to take it out. A second
 * shared table leads from a surface back to its texture.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Word.h"

TypeRecord RenderTexture::s_TypeRecord;

namespace
{
// Keys are bare surface addresses, so an entry must go before its surface is destroyed; otherwise
// a new surface at the same address would lead to the wrong texture.
typedef std::unordered_map<const RenderSurfaceBase*, RenderTexture*> SurfaceMap;
// Made on first use by Surfaces(). Lookup and destruction test it for null instead, so they never
// bring it back to life after DestroyRenderTextureSurfaceMap.
SurfaceMap* s_SurfaceMap = nullptr;
// Holds plain pointers to the linked textures, whether or not they have surfaces. A texture has to
// unlink itself before it dies.
std::vector<RenderTexture*>* s_RenderTextures = nullptr;
RenderTextureHooks s_Hooks;

// Linear and sRGB graphics formats of the render-texture formats (0 where
// there is no sRGB form).
const int kRTBytesPerPixel[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4,
                                              4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4};
// Indexed by the depth format value; the reader has to check the range first, as
// GetRuntimeMemorySize does.
const int kDepthBytesPerPixel[kDepthFormatCountRT] = {0, 2, 4};

// What creation needs to know about the device, read from its capability
// record. Every device this engine drives renders into cube faces, array and
// volume slices (by layer attachment) and mip levels.
struct RenderTextureCaps
{
    // Applies to width and height separately; larger power-of-two sizes are halved at creation
    // until both fit.
    int maxSize;
    bool cubemap, depthCubemap, cubeArray, array2D, volume, renderTo3D, mips, noMipMapped3D;
    // With 0, creation refuses sizes that are not powers of two. With 2 they may have mips too;
    // with any other value they are accepted but lose their mips.
    int npot;
    // The autoResolve pair tells whether a multisampled colour surface can carry the texture id
    // itself. Where it cannot, creation adds a single-sample surface to be sampled.
    bool multiSample, multiSample2DArray, autoResolve, autoResolve2DArray;
    bool nativeDepth, nativeShadowMap, sampleDepthBuffer, dynamicResolution, upperLeftOrigin, memorylessMSAA;
    bool randomWrite;
};

// Builds the record anew at each call from the current capabilities, so nothing is cached. Several
// entries are constants here, and the branches that test them at creation follow those constants
// whatever the device reports.
RenderTextureCaps GetRenderTextureCaps()
{
    const GraphicsCaps& c = *GetGraphicsCaps();
    RenderTextureCaps r = {};
    r.maxSize = c.maxRenderTextureSize;
    r.cubemap = true;
    r.depthCubemap = c.hasDepthTextures && !c.gles.noDepthCubeTextures;
    r.cubeArray = (c.featureFlags & kGfxFeatureCubeArray) != 0;
    r.array2D = (c.featureFlags & kGfxFeature2DArray) != 0;
    r.volume = c.has3DTextures != 0;
    r.renderTo3D = c.has3DTextures != 0;
    r.mips = true;
    r.noMipMapped3D = false;
    r.npot = c.npotRenderTextureSupport;
    r.multiSample = c.hasMultiSample != 0;
    // With this false, a 2D array that has a depth buffer is created with one sample even if its
    // descriptor asks for 4.
    r.multiSample2DArray = false;
    r.autoResolve = c.hasMultiSampleAutoResolve != 0;
    r.autoResolve2DArray = false;
    r.nativeDepth = c.hasDepthTextures != 0;
    r.nativeShadowMap = c.hasNativeShadowMaps != 0;
    r.sampleDepthBuffer = c.hasDepthTextures != 0;
    r.dynamicResolution = false;
    r.upperLeftOrigin = false;
    r.memorylessMSAA = c.hasMemorylessMSAA != 0;
    r.randomWrite = (c.featureFlags & kGfxFeatureRandomWrite) != 0;
    return r;
}

// Clearing the lowest set bit leaves zero only for powers of two: 256 & 255 is 0, while 96 & 95 is
// 64. The sign test is needed because 0 would pass the mask test.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// For writers, which need the map to exist; readers use s_SurfaceMap directly and treat null as
// empty.
SurfaceMap& Surfaces()
{
    if (s_SurfaceMap == nullptr)
        CreateRenderTextureSurfaceMap();
    return *s_SurfaceMap;
}

std::vector<RenderTexture*>& RenderTextures()
{
    if (s_RenderTextures == nullptr)
        s_RenderTextures = new std::vector<RenderTexture*>();
    return *s_RenderTextures;
}

// May return null, for instance in constructors and destructors that run without a device, so
// callers test the result before using it.
GfxDevice* Device()
{
    return GetGfxDeviceUnchecked();
}

// Sample count the masks of both formats allow, from `requested` downwards.
int PickSampleCount(int requested, uint64_t colorMask, uint64_t depthMask)
{
    // Bit n of a mask stands for n samples. With 8 requested, a colour mask of 0x14 (4 and 2) and
    // a depth mask of 0x114 (8, 4 and 2), the search passes over 8 to 5 and returns 4.
    for (int samples = requested; samples > 1; --samples)
    {
        // The shift is done in 64 bits, so counts up to 63 are valid; the caller clamps its
        // request to 32.
        const uint64_t bit = 1ull << samples;
        if ((colorMask & bit) && (depthMask & bit))
            return samples;
    }
    // One sample is the fallback and needs no bit in either mask.
    return 1;
}
} // namespace

GraphicsFormat GetGraphicsFormatForRenderTextureFormat(int renderTextureFormat, bool sRGB)
{
    return GetRenderTextureGraphicsFormat(renderTextureFormat, sRGB);
}

// Textures of these formats have their contents in the depth surface: their colour counts as no
// memory, and they lose mips on load and anisotropic filtering when settings are applied.
bool IsDepthRTFormat(int renderTextureFormat)
{
    return renderTextureFormat == kRTFormatDepth || renderTextureFormat == kRTFormatShadowMap;
}

// Replaces the whole set at once. Each hook is tested for null before it is called, so a member
// left null just turns that notification off.
void SetRenderTextureHooks(const RenderTextureHooks& hooks)
{
    s_Hooks = hooks;
}

// A second call keeps the existing map and its entries.
void CreateRenderTextureSurfaceMap()
{
    if (s_SurfaceMap == nullptr)
        s_SurfaceMap = new SurfaceMap();
}

// Setting the pointer back to null matters: surfaces destroyed later then skip their erase, and
// lookups return null instead of reading freed memory.
void DestroyRenderTextureSurfaceMap()
{
    delete s_SurfaceMap;
    s_SurfaceMap = nullptr;
}

void RenderTexture::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<RenderTexture>("RenderTexture", "", 84, 0));
}

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_ColorSurface(nullptr)
    , m_ResolvedColorSurface(nullptr)
    , m_DepthSurface(nullptr)
    , m_RegisteredMemorySize(0)
    , m_InList(false)
    , m_DepthIsMultisampled(false)
    , m_HasDepthTexture(false)
{
    // Clamping is the default on all three axes; loading a texture brings in its stored settings
    // afterwards.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    // The depth id lives as long as the object, while surfaces come and go. It is reserved even if
    // creation never hands it to a depth surface.
    if (GfxDevice* device = Device())
        m_DepthTextureID = device->CreateTextureID();
}

// Gives back only the depth id. Surfaces and the list entry are dropped in CleanupBeforeDestroy,
// which has to run first, or the shared tables would keep pointers to a dead object.
RenderTexture::~RenderTexture()
{
    if (GfxDevice* device = Device())
        device->FreeTextureID(m_DepthTextureID);
}

// The flag makes repeated calls harmless, so a texture that awakes twice is still listed once.
void RenderTexture::LinkIntoList()
{
    if (m_InList)
        return;
    RenderTextures().push_back(this);
    m_InList = true;
}

void RenderTexture::UnlinkFromList()
{
    if (!m_InList)
        return;
    std::vector<RenderTexture*>& list = RenderTextures();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this)
        {
            // Erasing shifts the later entries down and keeps their order. The loop can stop here
            // because LinkIntoList allows no duplicates.
            list.erase(list.begin() + (long)i);
            break;
        }
    m_InList = false;
}

// Surfaces go first, while the object is still complete, since Release may log, rebind targets and
// call hooks with this pointer. The camera hook comes next, and the list entry and depth id are
// dropped before the base class cleans up.
void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    if (s_Hooks.releaseCameraTargetTexture != nullptr)
        s_Hooks.releaseCameraTargetTexture(this);
    UnlinkFromList();
    UnregisterTextureID(m_DepthTextureID);
    Super::CleanupBeforeDestroy();
}

// Loaded fields have bypassed the setters, so they are put in range here, before the size is used
// for texel size and mip count.
void RenderTexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    RenderTextureDesc& d = m_Desc;
    if (d.m_Width < 1)
        d.m_Width = 1;
    if (d.m_Height < 1)
        d.m_Height = 1;
    if (d.m_VolumeDepth < 1)
        d.m_VolumeDepth = 1;
    // Keeps the count within 1 to 32: a stored 0 becomes 1 and 64 becomes 32.
    d.m_AntiAliasing = d.m_AntiAliasing < 1 ? 1 : (d.m_AntiAliasing > 32 ? 32 : d.m_AntiAliasing);
    // Stored formats and dimensions reach the device's tables at creation:
    // values the setters refuse fall back to the defaults.
    if (d.m_DepthFormat < 0 || d.m_DepthFormat >= kDepthFormatCountRT)
    {
        ErrorString("Invalid DepthBufferFormat!");
        d.m_DepthFormat = kDepthFormat24;
    }
    if (d.m_ColorFormat < 0 || d.m_ColorFormat >= kRTFormatCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        d.m_ColorFormat = kRTFormatARGB32;
    }
    if (d.m_Dimension < kTexDim2D || d.m_Dimension > kTexDimCubeArray)
    {
        ErrorStringWithInstanceID(FormatString("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, "
                                               "2DArray, CubeArray are supported)",
                                               d.m_Dimension)
                                      .c_str(),
                                  GetInstanceID());
        d.m_Dimension = kTexDim2D;
    }
    // Has to follow the colour format check above, since it must judge the corrected format and
    // not the stored one.
    if (IsDepthRTFormat(d.m_ColorFormat))
    {
        d.m_CreationFlags &= ~kRTMipMap;
        m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    }
    // Cube faces are square, so a stored 512 by 256 becomes 512 by 512. Creation refuses cube maps
    // whose sides differ.
    if (d.m_Dimension == kTexDimCube)
        d.m_Height = d.m_Width;
    LinkIntoList();
    UpdateTexelSizeAndMipCount((d.m_CreationFlags & kRTMipMap) != 0);
}

// Only a plain cube has a fixed count. Arrays, cube arrays and volumes return the stored depth as
// it is, with no factor of six for cube arrays.
int RenderTexture::GetSliceCount() const
{
    switch (m_Desc.m_Dimension)
    {
        case kTexDim3D: case kTexDim2DArray: case kTexDimCubeArray: return m_Desc.m_VolumeDepth;
        case kTexDimCube: return 6;
        default: return 1;
    }
}

// Estimates from the descriptor alone, so it gives a figure even before creation. For 256 by 256
// with 4-byte colour, 4-byte depth, mips and one sample, colour is 262144 + 87381, depth is
// 262144, and the total is 611669.
size_t RenderTexture::GetRuntimeMemorySize() const
{
    const RenderTextureDesc& d = m_Desc;
    // A bad format falls back to entry 0, so that the size tables are not read out of bounds.
    const int format = d.m_ColorFormat >= 0 && d.m_ColorFormat < kRTFormatCount ? d.m_ColorFormat : 0;
    const int depthFormat = d.m_DepthFormat >= 0 && d.m_DepthFormat < kDepthFormatCountRT ? d.m_DepthFormat : 0;
    // The product is taken in 64 bits, because 65536 by 65536 pixels would already overflow 32.
    // Negative sides count as 0.
    const uint64_t pixels = (uint64_t)(d.m_Width > 0 ? d.m_Width : 0) * (uint64_t)(d.m_Height > 0 ? d.m_Height : 0);
    uint64_t color = IsDepthRTFormat(format) ? 0 : (uint64_t)kRTBytesPerPixel[format] * pixels;
    if (d.m_Dimension == kTexDim3D || d.m_Dimension == kTexDim2DArray || d.m_Dimension == kTexDimCubeArray)
        color *= (uint64_t)(d.m_VolumeDepth > 0 ? d.m_VolumeDepth : 1);
    else if (d.m_Dimension == kTexDimCube)
        color *= 6;
    // Each mip level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ...
    // approaches 1/3.
    if ((d.m_CreationFlags & kRTMipMap) && GetRenderTextureCaps().mips)
        color += color / 3;
    // Depth is counted for one slice without mips, whatever the dimension.
    const uint64_t depth = (uint64_t)kDepthBytesPerPixel[depthFormat] * pixels;
    return (size_t)((color + depth) * (uint64_t)(d.m_AntiAliasing > 0 ? d.m_AntiAliasing : 1));
}

// ---- Setters

namespace
{
// Returns true when the caller must stop. The message is logged against the texture's instance id,
// and the descriptor stays as it was.
bool RefuseWhenCreated(const RenderTexture& texture, const char* message)
{
    if (!texture.IsCreated())
        return false;
    ErrorStringWithInstanceID(message, texture.GetInstanceID());
    return true;
}
} // namespace

// Takes any value, zero and negative ones included; creation is what refuses a side below 1.
void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated(*this, "Setting width of already created render texture is not supported!"))
        return;
    m_Desc.m_Width = width;
    UpdateTexelSizeAndMipCount((m_Desc.m_CreationFlags & kRTMipMap) != 0);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated(*this, "Setting height of already created render texture is not supported!"))
        return;
    m_Desc.m_Height = height;
    UpdateTexelSizeAndMipCount((m_Desc.m_CreationFlags & kRTMipMap) != 0);
}

void RenderTexture::SetVolumeDepth(int depth)
{
    // The equality test comes before the created check, so setting the present value again on a
    // created texture is silent. SetWidth and SetHeight log an error in that case.
    if (m_Desc.m_VolumeDepth == depth)
        return;
    if (RefuseWhenCreated(*this, "Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.m_VolumeDepth = depth;
}

// Only the lower bound is enforced here. A value such as 64 is stored as given and limited to 32
// at creation.
void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples < 1)
    {
        ErrorStringWithInstanceID("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (m_Desc.m_AntiAliasing == samples)
        return;
    if (RefuseWhenCreated(*this, "Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Desc.m_AntiAliasing = samples;
}

void RenderTexture::SetBindTextureMS(bool bind)
{
    // Only turning the binding on depends on the dimension; turning it off is accepted for any
    // texture.
    if (bind && m_Desc.m_Dimension != kTexDim2D)
    {
        ErrorStringWithInstanceID("Invalid operation for this texture type", GetInstanceID());
        return;
    }
    if ((m_Desc.m_BindMS != 0) == bind)
        return;
    if (RefuseWhenCreated(*this, "Setting bind as Texture2DMS of already created render texture is not supported!"))
        return;
    m_Desc.m_BindMS = bind ? 1 : 0;
}

void RenderTexture::SetColorFormat(int format)
{
    // The default is resolved at this point and the answer is stored, so a later change of the
    // device's default does not reach this texture. Without a device it becomes format 0.
    if (format == kRTFormatDefault)
        format = Device() != nullptr ? Device()->GetDefaultRenderTextureFormat() : 0;
    if (format < 0 || format >= kRTFormatCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseWhenCreated(*this, "Setting color format of already created render texture is not supported!"))
        return;
    m_Desc.m_ColorFormat = format;
    // Anisotropy is overwritten, not suspended: going back to a colour format later does not
    // restore the old level.
    if (IsDepthRTFormat(format) || (m_Desc.m_CreationFlags & kRTNoAniso))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format >= kDepthFormatCountRT)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (m_Desc.m_DepthFormat == format)
        return;
    if (RefuseWhenCreated(*this, "Setting depth format of already created render texture is not supported!"))
        return;
    m_Desc.m_DepthFormat = format;
}

// Rounds up to the nearest format there is: 0 gives none, 1 to 16 give 16 bits, and everything
// above, 32 included, gives 24.
void RenderTexture::SetDepthBits(int bits)
{
    SetDepthFormat(bits < 1 ? kDepthFormatNone : (bits <= 16 ? kDepthFormat16 : kDepthFormat24));
}

void RenderTexture::SetDimension(int dimension)
{
    // One range test is enough only while the supported dimensions have consecutive values from 2D
    // to cube array.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        ErrorStringWithInstanceID(FormatString("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, "
                                               "2DArray, CubeArray are supported)",
                                               dimension)
                                      .c_str(),
                                  GetInstanceID());
        return;
    }
    if (m_Desc.m_Dimension == dimension)
        return;
    if (RefuseWhenCreated(*this, "Setting dimension of already created render texture is not supported!"))
        return;
    m_Desc.m_Dimension = dimension;
}

// Stores what is allowed, not what was asked for, so a refused request clears the flag without an
// error. The answer depends on the current dimension, which should therefore be set first.
void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated(*this, "Setting mipmap mode of already created render texture is not supported!"))
        return;
    const RenderTextureCaps caps = GetRenderTextureCaps();
    const bool allowed = mipMap && caps.mips && !(m_Desc.m_Dimension == kTexDim3D && caps.noMipMapped3D);
    if (allowed)
        m_Desc.m_CreationFlags |= kRTMipMap;
    else
        m_Desc.m_CreationFlags &= ~kRTMipMap;
    UpdateTexelSizeAndMipCount(allowed);
}

namespace
{
// Shared by the flag setters. An unchanged value returns before the created check and so logs
// nothing; otherwise only the given bit changes.
void SetFlag(RenderTexture& texture, uint32_t flag, bool value, const char* message)
{
    const uint32_t flags = texture.GetCreationFlags();
    if (((flags & flag) != 0) == value)
        return;
    if (RefuseWhenCreated(texture, message))
        return;
    texture.SetCreationFlags(value ? flags | flag : flags & ~flag);
}
} // namespace

void RenderTexture::SetAutoGenerateMips(bool generate)
{
    SetFlag(*this, kRTAutoGenerateMips, generate,
            "Setting mipmap generation of already created render texture is not supported!");
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    SetFlag(*this, kRTSRGB, sRGB, "Setting sRGB mode of already created render texture is not supported!");
}

// The flag is stored and serialized, but creation acts on it only if dynamicResolution is set, and
// GetRenderTextureCaps sets that to false.
void RenderTexture::SetUseDynamicScale(bool scale)
{
    SetFlag(*this, kRTDynamicallyScalable, scale,
            "Setting dynamic scaling of already created render texture is not supported!");
}

// Works on a created texture too, because it changes how the texture is sampled and not its
// surfaces; the new mode is applied at once. Formats other than shadow maps ignore the call.
void RenderTexture::SetShadowSamplingMode(int mode)
{
    if (m_Desc.m_ColorFormat != kRTFormatShadowMap || m_Desc.m_ShadowSamplingMode == mode)
        return;
    m_Desc.m_ShadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseWhenCreated(*this, "Setting render texture desc of already created render texture is not supported!"))
        return;
    const RenderTextureDesc before = m_Desc;
    // The full copy brings over the fields that no setter below handles, such as volume depth,
    // memoryless modes and VR usage.
    m_Desc = desc;
    // Each setter runs on the value already copied in; a refused value puts
    // the field back to what it held before the call.
    m_Desc.m_Width = before.m_Width;
    SetWidth(desc.m_Width);
    m_Desc.m_Height = before.m_Height;
    SetHeight(desc.m_Height);
    m_Desc.m_ColorFormat = before.m_ColorFormat;
    SetColorFormat(desc.m_ColorFormat);
    m_Desc.m_DepthFormat = before.m_DepthFormat;
    SetDepthFormat(desc.m_DepthFormat);
    // The flags are not put back first: the mip bit is decided anew against the dimension just
    // copied, and the other bits stay as the descriptor gave them.
    SetMipMap((desc.m_CreationFlags & kRTMipMap) != 0);
    m_Desc.m_AntiAliasing = before.m_AntiAliasing;
    SetAntiAliasing(desc.m_AntiAliasing);
    m_Desc.m_BindMS = before.m_BindMS;
    // This setter already sees the new dimension, so a descriptor that asks for the multisample
    // binding on anything but a 2D texture logs an error and keeps the earlier binding.
    SetBindTextureMS(desc.m_BindMS != 0);
    // The sampling mode stays as copied: its setter refuses no value, so the
    // descriptor's mode is kept whatever the colour format.
    if (desc.m_Dimension < kTexDim2D || desc.m_Dimension > kTexDimCubeArray)
    {
        // Called for its error message only, since it stores nothing for a value out of range; the
        // next line then restores the old dimension.
        SetDimension(desc.m_Dimension);
        m_Desc.m_Dimension = before.m_Dimension;
    }
}

// A zero side leaves the old texel size in place and avoids a division by zero, with the mip count
// at 1. A width of 256 gives a texel size of 0.00390625.
void RenderTexture::UpdateTexelSizeAndMipCount(bool mips)
{
    m_MipCount = 1;
    if (m_Desc.m_Width == 0 || m_Desc.m_Height == 0)
        return;
    m_TexelSizeX = 1.0f / (float)m_Desc.m_Width;
    m_TexelSizeY = 1.0f / (float)m_Desc.m_Height;
    if (mips)
        m_MipCount = CalculateMipMapCount(m_Desc.m_Width, m_Desc.m_Height, 1);
}

// Corrects the stored settings first and then sends them to the device. The separate depth texture
// gets the same settings under its own id, so both are sampled alike.
void RenderTexture::ApplySettings()
{
    if (IsDepthRTFormat(m_Desc.m_ColorFormat) || m_HasDepthTexture || (m_Desc.m_CreationFlags & kRTNoAniso))
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.ClampFilterForRenderTextureFormat(m_Desc.m_ColorFormat);
    const bool nonPowerOfTwo = !IsPowerOfTwo(m_Desc.m_Width) || !IsPowerOfTwo(m_Desc.m_Height);
    const int colorSpace = GetActiveColorSpaceSelector();
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, m_Desc.m_Dimension, HasMipMap(), colorSpace,
                                           GetShadowSamplingMode(), nonPowerOfTwo);
    if (m_HasDepthTexture)
        m_TextureSettings.ApplyToCurrentDevice(m_DepthTextureID, m_Desc.m_Dimension, HasMipMap(), colorSpace,
                                               GetShadowSamplingMode(), nonPowerOfTwo);
}

// ---- Creation

bool RenderTexture::Create()
{
    // An existing texture counts as success, without another check of its descriptor.
    if (IsCreated())
        return true;
    // Clears away a leftover resolved surface, so that creation starts with no surfaces and no
    // counted memory.
    DestroySurfaces();
    GfxDevice* device = Device();
    if (device == nullptr)
        return false;
    return CreateSurfacesChecked();
}

// Needs a device and a texture without surfaces. Corrections are written back to the descriptor,
// so callers can see a smaller size or a different depth format afterwards, even when a later
// check fails. No device object is made until all checks have passed.
bool RenderTexture::CreateSurfacesChecked()
{
    GfxDevice& device = *Device();
    const RenderTextureCaps caps = GetRenderTextureCaps();
    const GraphicsCaps& gc = *GetGraphicsCaps();
    RenderTextureDesc& d = m_Desc;
    const int id = GetInstanceID();
    // Returns false so that each check can log and leave in one statement.
    auto fail = [id](const char* message) {
        ErrorStringWithInstanceID(message, id);
        return false;
    };
    if (d.m_Width < 1 || d.m_Height < 1)
        return fail("RenderTexture.Create failed: width & height must be larger than 0");
    if (d.m_Dimension == kTexDimCube && (!IsPowerOfTwo(d.m_Width) || !IsPowerOfTwo(d.m_Height) || d.m_Width != d.m_Height))
        return fail("RenderTexture.Create failed: cube maps must be power of two and width must match height");
    // Halves both sides together to keep the proportions: with a limit of 4096, 8192 by 2048
    // becomes 4096 by 1024. Sides stop at 4, so 8192 by 4 becomes 4096 by 4. Sizes that are not
    // powers of two are refused instead of scaled.
    while (d.m_Width > caps.maxSize || d.m_Height > caps.maxSize)
    {
        if (!IsPowerOfTwo(d.m_Width) || !IsPowerOfTwo(d.m_Height))
            return fail("RenderTexture.Create failed: requested size is too large.");
        // Without this test the loop would never end on a limit below 4, since the sides do not
        // shrink past 4.
        if (caps.maxSize < 4)
            return fail(FormatString("RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxSize)
                            .c_str());
        d.m_Width = d.m_Width / 2 > 4 ? d.m_Width / 2 : 4;
        d.m_Height = d.m_Height / 2 > 4 ? d.m_Height / 2 : 4;
    }
    const int format = d.m_ColorFormat;
    // The range test must come first, because the format indexes the capability tables from here
    // on.
    if (format < 0 || format >= kRTFormatCount || !gc.supportsRenderTextureFormat[format])
        return fail(FormatString("RenderTexture.Create failed: format unsupported - %d.", format).c_str());
    if (caps.randomWrite && (d.m_CreationFlags & kRTRandomWrite) && !gc.supportsRandomWriteOnRenderTextureFormat[format])
        return fail(FormatString("RenderTexture.Create failed: format unsupported for random writes - %d.", format)
                        .c_str());
    const bool powerOfTwo = IsPowerOfTwo(d.m_Width) && IsPowerOfTwo(d.m_Height);
    if (!powerOfTwo && caps.npot == 0)
        return fail("RenderTexture.Create failed: non-power-of-two sizes not supported.");
    const bool depthFormat = IsDepthRTFormat(format);
    switch (d.m_Dimension)
    {
        case kTexDimCube:
            if (!caps.cubemap || (depthFormat && !caps.depthCubemap))
                return fail("RenderTexture.Create failed: cubemap not supported.");
            break;
        case kTexDimCubeArray:
            if (!caps.cubeArray)
                return fail("RenderTexture.Create failed: CubeArray textures are not supported.");
            break;
        case kTexDim2DArray:
            if (!caps.array2D)
                return fail("RenderTexture.Create failed: 2DArray textures are not supported.");
            break;
        case kTexDim3D:
            // A volume can be filled by rendering or by random writes, so either one is enough
            // once volumes are supported.
            if (!caps.volume || !(caps.renderTo3D || (d.m_CreationFlags & kRTRandomWrite)))
                return fail("RenderTexture.Create failed: volume texture not supported.");
            break;
        default:
            break;
    }
    if ((d.m_CreationFlags & kRTRandomWrite) && (d.m_Memoryless & kRTMemorylessColor))
    {
        WarningStringWithInstanceID("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not "
                                    "compatible, excluding RenderTextureMemoryles.Color.",
                                    id);
        d.m_Memoryless &= ~kRTMemorylessColor;
    }
    // Memoryless colour is dropped without a warning for multisampled textures. The test uses the
    // requested count, as the real one is not known yet.
    if ((d.m_Memoryless & kRTMemorylessColor) && d.m_AntiAliasing >= 2)
        d.m_Memoryless &= ~kRTMemorylessColor;
    if (d.m_AntiAliasing < 2 || !caps.memorylessMSAA)
        d.m_Memoryless &= ~kRTMemorylessMSAA;

    // True when the depth surface itself is the texture that shaders read, and not a companion of
    // a colour surface.
    const bool nativeDepth = (format == kRTFormatDepth && caps.nativeDepth) ||
                             (format == kRTFormatShadowMap && caps.nativeShadowMap);
    if (nativeDepth && d.m_DepthFormat == kDepthFormatNone)
    {
        WarningStringWithInstanceID("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth "
                                    "buffer. Changing to a 16 bit depth buffer.",
                                    id);
        // Has to happen before hasDepthBuffer is computed, or the texture would be left with no
        // depth to sample.
        d.m_DepthFormat = kDepthFormat16;
    }
    // Only this local value drops; the descriptor keeps its mip flag. A 100 by 100 texture gets
    // mips only where npot is 2.
    bool mips = (d.m_CreationFlags & kRTMipMap) && caps.mips && !(d.m_Dimension == kTexDim3D && caps.noMipMapped3D) &&
                (powerOfTwo || caps.npot == 2);

    // The default formats are replaced for surface creation only; the capability tables are still
    // indexed by the descriptor's own format.
    int deviceFormat = format;
    if (deviceFormat == kRTFormatDefaultHDR)
        deviceFormat = device.GetDefaultHDRRenderTextureFormat();
    else if (deviceFormat == kRTFormatDefault)
        deviceFormat = device.GetDefaultRenderTextureFormat();
    // HDR targets hold linear values: the default HDR format is never sRGB,
    // asked for by its own value or as the default.
    const bool sRGB = (d.m_CreationFlags & kRTSRGB) && GetActiveColorSpace() == 1 &&
                      deviceFormat != device.GetDefaultHDRRenderTextureFormat();

    int samples = d.m_AntiAliasing < 1 ? 1 : (d.m_AntiAliasing > 32 ? 32 : d.m_AntiAliasing);
    const bool hasDepthBuffer = d.m_DepthFormat != kDepthFormatNone;
    if (hasDepthBuffer)
    {
        const bool msaaDimension =
            caps.multiSample && (d.m_Dimension == kTexDim2D || (d.m_Dimension == kTexDim2DArray && caps.multiSample2DArray));
        if (!msaaDimension)
            samples = 1;
        else
        {
            const uint64_t colorMask =
                sRGB ? gc.supportedMSAASampleCountsSecondary[format] : gc.supportedMSAASampleCounts[format];
            // Colour and depth are created with the same count, so it has to be one that both
            // formats support. sRGB targets use their own colour mask.
            samples = PickSampleCount(samples, colorMask, gc.supportedDepthMSAASampleCounts[d.m_DepthFormat]);
        }
    }
    const bool multisampled = samples > 1;
    // The resolved surface takes over these flags, so it has no mip chain either.
    if (multisampled)
        mips = false;
    // Binding as a multisample texture counts as resolving itself, because shaders then read the
    // multisampled surface directly and it must hold the texture id.
    const bool autoResolve = d.m_BindMS != 0 ||
                             (d.m_Dimension == kTexDim2DArray ? caps.autoResolve2DArray : caps.autoResolve);

    // Which surface carries which texture id.
    TextureID colorID = m_TexID, resolvedID, depthID;
    // With 4 samples and no automatic resolve, the surface drawn into goes without an id, and the
    // single-sample surface made later takes the one that shaders use.
    if (multisampled && !autoResolve)
    {
        colorID = TextureID();
        resolvedID = m_TexID;
    }
    m_HasDepthTexture = false;
    // The colour surface gives up its id, and in the cases below the depth surface takes over the
    // main one, so sampling the texture reads depth.
    if (nativeDepth)
    {
        colorID = TextureID();
        resolvedID = TextureID();
        if (d.m_BindMS || !multisampled || (d.m_CreationFlags & kRTKeepNativeDepthID))
            depthID = m_TexID;
    }
    else if ((d.m_CreationFlags & kRTBindableDepthTexture) ||
             (hasDepthBuffer && caps.sampleDepthBuffer &&
              ((d.m_Dimension == kTexDim2D && !multisampled) ||
               (d.m_Dimension == kTexDim2DArray && (!multisampled || (autoResolve && d.m_VRUsage != 0))))))
    {
        // The main id stays with colour, so depth becomes readable under the second id. The flag
        // set next makes ApplySettings and the registration below include it.
        depthID = m_DepthTextureID;
        m_HasDepthTexture = true;
    }

    // These bits repeat the decisions made above, so samples, mips and ids must be final before
    // this point.
    uint32_t colorFlags = 0;
    if (mips)
        colorFlags |= 0x2;
    if (sRGB)
        colorFlags |= 0x4;
    if (d.m_CreationFlags & kRTRandomWrite)
        colorFlags |= 0x10;
    if ((!colorID.IsValid() && !multisampled) || nativeDepth)
        colorFlags |= 0x40;
    if (d.m_CreationFlags & kRTAutoGenerateMips)
        colorFlags |= 0x80;
    if ((d.m_CreationFlags & kRTDynamicallyScalable) && caps.dynamicResolution)
        colorFlags |= 0x100;
    if (d.m_VRUsage != 0)
        colorFlags |= 0x200;
    if (d.m_Memoryless & (kRTMemorylessColor | kRTMemorylessMSAA))
        colorFlags |= 0x2000;
    if (d.m_BindMS)
        colorFlags |= 0x4000;
    if ((d.m_CreationFlags & kRTAllowVerticalFlip) == 0)
        colorFlags |= 0x8000;
    const GraphicsFormat graphicsFormat = GetGraphicsFormatForRenderTextureFormat(deviceFormat, sRGB);
    m_ColorSurface = device.CreateRenderColorSurface(colorID, d.m_Width, d.m_Height, samples, d.m_VolumeDepth,
                                                     d.m_Dimension, graphicsFormat, colorFlags);
    // Made only when the multisampled surface cannot be sampled itself. It has one sample and the
    // main texture id, and it leaves out three flags that describe the surface drawn into.
    if (multisampled && !autoResolve && !d.m_BindMS && !(d.m_CreationFlags & kRTNoResolvedColorSurface))
        m_ResolvedColorSurface =
            device.CreateRenderColorSurface(m_TexID, d.m_Width, d.m_Height, 1, d.m_VolumeDepth, d.m_Dimension,
                                            graphicsFormat, colorFlags & ~(0x40u | 0x4000u | 0x2000u));

    uint32_t depthFlags = 0;
    if (format == kRTFormatShadowMap)
    {
        depthFlags |= 0x8;
        // Overrides whatever mode the descriptor asked for; ApplySettings at the end then picks it
        // up.
        d.m_ShadowSamplingMode = kShadowSamplingCompare;
    }
    if (d.m_CreationFlags & kRTDepthSurfaceFlag20)
        depthFlags |= 0x20;
    if (d.m_Memoryless & kRTMemorylessDepth)
        depthFlags |= 0x2000;
    if ((d.m_CreationFlags & kRTDynamicallyScalable) && caps.dynamicResolution)
        depthFlags |= 0x100;
    if (d.m_VRUsage != 0)
        depthFlags |= 0x200;
    if ((d.m_CreationFlags & kRTAllowVerticalFlip) == 0)
        depthFlags |= 0x8000;
    // A depth surface is made even without a depth buffer, with format 0, so a created texture has
    // both surfaces and the check below can require both.
    if (!hasDepthBuffer)
    {
        depthFlags |= 0x1000;
        if (!depthID.IsValid())
            depthFlags |= 0x40;
    }
    m_DepthIsMultisampled = d.m_BindMS != 0 || (multisampled && (d.m_CreationFlags & kRTBindableDepthTexture));
    if (m_DepthIsMultisampled)
        depthFlags |= 0x4000;
    m_DepthSurface = device.CreateRenderDepthSurface(depthID, d.m_Width, d.m_Height, samples, d.m_VolumeDepth,
                                                     d.m_Dimension, hasDepthBuffer ? d.m_DepthFormat : 0, depthFlags);
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ErrorStringWithInstanceID("RenderTexture.Create failed", id);
        // Nothing has been registered yet, so this gives back 0 bytes and finds no map entries; it
        // only removes what was made.
        DestroySurfaces();
        return false;
    }

    // The amount is remembered because the estimate depends on a descriptor that may change;
    // destruction must subtract exactly what was added here.
    m_RegisteredMemorySize = GetRuntimeMemorySize();
    device.AddRenderTextureMemory((int64_t)m_RegisteredMemorySize);
    RegisterTextureID(m_TexID, this);
    if (m_HasDepthTexture)
        RegisterTextureID(m_DepthTextureID, this);
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    // All surfaces of the texture lead back to it, so a lookup works with whichever of them is
    // bound.
    Surfaces()[m_ColorSurface] = this;
    Surfaces()[m_DepthSurface] = this;
    if (m_ResolvedColorSurface != nullptr)
        Surfaces()[m_ResolvedColorSurface] = this;
    SetStoredColorSpaceNoApply(sRGB ? 1 : 0);
    // Repeated with the final size and mip decision: a width halved from 8192 to 4096 now gives
    // 1/4096, and a multisampled texture gets a mip count of 1.
    UpdateTexelSizeAndMipCount(mips);
    ApplySettings();
    return true;
}

void RenderTexture::DestroySurfaces()
{
    // The resolved surface is tested separately, as IsCreated alone does not rule it out.
    if (!IsCreated() && m_ResolvedColorSurface == nullptr)
        return;
    // The map entries go before the surfaces do, and the map itself may already have been
    // destroyed.
    if (s_SurfaceMap != nullptr)
        for (RenderSurfaceBase* surface : {m_ColorSurface, m_ResolvedColorSurface, m_DepthSurface})
            if (surface != nullptr)
                s_SurfaceMap->erase(surface);
    GfxDevice* device = Device();
    if (device != nullptr)
        device->AddRenderTextureMemory(-(int64_t)m_RegisteredMemorySize);
    // Keeps a second call from subtracting the same bytes again.
    m_RegisteredMemorySize = 0;
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolvedColorSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        // The hook runs while the surface still exists, so its receiver can let go of it in time.
        if (s_Hooks.releaseCameraTargetBuffer != nullptr)
            s_Hooks.releaseCameraTargetBuffer(*surface, this);
        if (device != nullptr)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

// Destroying a bound surface would leave the device with targets that no longer exist, so a
// texture in use is unbound first, with a warning. The descriptor and the list entry stay.
void RenderTexture::Release()
{
    GfxDevice* device = Device();
    if (device != nullptr && IsCreated())
    {
        const char* warning = nullptr;
        if (GetActive(0) == this)
            warning = "Releasing render texture that is set to be RenderTexture.active!";
        else
        {
            // Reached when this is not the active texture, yet one of its surfaces may still be
            // bound directly or as one of several targets.
            RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
            RenderSurfaceBase* depth = nullptr;
            const int count = device->GetActiveRenderTargets(colors, &depth);
            for (int i = 0; i < count && i < kMaxSupportedRenderTargets && warning == nullptr; ++i)
                if (colors[i] != nullptr &&
                    (colors[i] == m_ColorSurface || colors[i] == m_ResolvedColorSurface || colors[i] == m_DepthSurface))
                    warning = "Releasing render texture that has a target bound as an active color surface!";
            if (warning == nullptr && depth != nullptr && depth == m_DepthSurface)
                warning = "Releasing render texture that has a target bound as an active depth surface!";
        }
        if (warning != nullptr)
        {
            WarningStringWithInstanceID(warning, GetInstanceID());
            // Drops the whole binding, including targets that belong to other textures.
            SetActive(nullptr, 0, -1, 0, 0);
        }
    }
    DestroySurfaces();
}

// Each refusal has its own message, and the first that applies is logged. Automatic generation
// excludes this call, so the two never both build the chain. Without a device nothing happens.
void RenderTexture::GenerateMips()
{
    const int id = GetInstanceID();
    if (m_ColorSurface == nullptr)
        ErrorStringWithInstanceID("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does "
                                  "not have a color surface.",
                                  id);
    else if ((m_Desc.m_CreationFlags & kRTMipMap) == 0)
        ErrorStringWithInstanceID(
            "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).", id);
    else if (m_Desc.m_CreationFlags & kRTAutoGenerateMips)
        ErrorStringWithInstanceID("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                                  "automatically (set autoGenerateMips to false to disable that behavior).",
                                  id);
    else if (GfxDevice* device = Device())
        device->GenerateMips(m_TexID);
}

void RenderTexture::ReleaseAll()
{
    // Unbinding first spares the loop below the warnings that Release gives for bound targets.
    SetActive(nullptr, 0, -1, 0, 0);
    if (s_RenderTextures == nullptr)
        return;
    // The loop runs over a copy, since Release calls hooks and a change to the shared list would
    // invalidate the iteration. The textures stay linked and can be created again.
    const std::vector<RenderTexture*> list = *s_RenderTextures;
    for (RenderTexture* texture : list)
        texture->Release();
}

// Returns null for a null surface, for one that belongs to no render texture, and when the map
// does not exist.
RenderTexture* RenderTexture::FindRenderTextureForSurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr || s_SurfaceMap == nullptr)
        return nullptr;
    const auto found = s_SurfaceMap->find(surface);
    return found != s_SurfaceMap->end() ? found->second : nullptr;
}

// Without a hook it returns false and leaves the viewport untouched.
bool RenderTexture::GetCameraViewport(RectInt& viewport)
{
    return s_Hooks.getCurrentCameraViewport != nullptr && s_Hooks.getCurrentCameraViewport(viewport);
}

// Counts the linked textures, including those without surfaces.
size_t RenderTexture::GetRenderTextureCount()
{
    return s_RenderTextures != nullptr ? s_RenderTextures->size() : 0;
}

// ---- Serialization

template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A pass that only remaps object references has nothing to do with the plain values below.
    if (transfer.IsRemapPPtrTransfer())
        return;
    RenderTextureDesc& d = m_Desc;
    transfer.Transfer(d.m_Width, "m_Width");
    transfer.Transfer(d.m_Height, "m_Height");
    transfer.Transfer(d.m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(d.m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(d.m_ColorFormat, "m_ColorFormat");
    // Four flag bits and the binding are stored as separate bools, so they pass through locals and
    // are packed again after reading.
    bool mipMap = (d.m_CreationFlags & kRTMipMap) != 0;
    bool generateMips = (d.m_CreationFlags & kRTAutoGenerateMips) != 0;
    bool sRGB = (d.m_CreationFlags & kRTSRGB) != 0;
    bool dynamicScale = (d.m_CreationFlags & kRTDynamicallyScalable) != 0;
    bool bindMS = d.m_BindMS != 0;
    transfer.Transfer(mipMap, "m_MipMap");
    transfer.Transfer(generateMips, "m_GenerateMips");
    transfer.Transfer(sRGB, "m_SRGB");
    transfer.Transfer(dynamicScale, "m_UseDynamicScale");
    transfer.Transfer(bindMS, "m_BindMS");
    // Pads after the five bools. Data read in sequence depends on this step and on the order of
    // the calls around it.
    transfer.Align();
    if (transfer.IsReading())
    {
        // Clears only the four stored bits, so flags that are not serialized here survive a read.
        uint32_t flags = d.m_CreationFlags & ~(kRTMipMap | kRTAutoGenerateMips | kRTSRGB | kRTDynamicallyScalable);
        flags |= (mipMap ? kRTMipMap : 0) | (generateMips ? kRTAutoGenerateMips : 0) | (sRGB ? kRTSRGB : 0) |
                 (dynamicScale ? kRTDynamicallyScalable : 0);
        d.m_CreationFlags = flags;
        d.m_BindMS = bindMS ? 1 : 0;
    }
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(d.m_Dimension, "m_Dimension");
    // Values read here are not checked; AwakeAfterLoad corrects them. Memoryless modes, VR usage
    // and the shadow sampling mode are not transferred by this method.
    transfer.Transfer(d.m_VolumeDepth, "m_VolumeDepth");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture);
