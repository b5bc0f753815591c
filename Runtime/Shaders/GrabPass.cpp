/*
 * Gives shader passes a texture holding what has been rendered so far, by copying the current
 * target into temporary render textures. With a GrabPassTextures map the work is split:
 * PrepareGrabPass acquires the texture and records surface and rectangle, and ApplyGrabPass later
 * copies the pixels and publishes the texture. Without a map ApplyGrabPass does both at once. The
 * default texture is replaced at each acquisition, while named ones are shared through a static
 * list until ReleaseGrabTextures runs after a camera has rendered.
 */
#include "Runtime/Shaders/GrabPass.h"

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
// No render target on this platform scales dynamically.
const bool kDeviceHasDynamicResolution = false;
const uint32_t kGrabFlagsDynamic = 0x482;
const uint32_t kGrabFlagsSRGB = 0x86;

// A texture acquired for a name since the last release. The texture is null when the pool could
// not supply one.
struct NamedGrab
{
    int32_t name;
    RenderTexture* texture;
};

GrabPassCameraQuery s_CameraQuery = nullptr;
RenderTexture* s_DefaultGrab = nullptr;
dynamic_array<NamedGrab>* s_NamedGrabs = nullptr;
int32_t s_DefaultGrabName = -1;

// The list is created on first use and deleted by StopGrabPasses, so other code has to allow for a
// null s_NamedGrabs.
dynamic_array<NamedGrab>& NamedGrabs()
{
    if (s_NamedGrabs == nullptr)
        s_NamedGrabs = VELMO_NEW(dynamic_array<NamedGrab>, kMemShader, kMemShader);
    return *s_NamedGrabs;
}

// A pass without a texture name of its own has -1 here and shares the default texture.
int32_t GrabName(const ShaderPass& pass)
{
    return pass.m_GrabTextureName != -1 ? pass.m_GrabTextureName : GetDefaultGrabTextureName();
}

void PublishTexture(ShaderPropertySheet& sheet, int32_t name, RenderTexture& texture)
{
    TextureSamplingInfo info;
    GetTextureSamplingInfo(texture, info);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    sheet.SetTextureWithScaleOffset(TexturePropertyName(name), &info, scale, offset);
}

// Describes a texture as large as the area to copy and returns that area in rect. An active render
// texture takes precedence over the camera and is grabbed whole, from 0, 0; without one, size,
// format and area come from the camera's pixelRect.
RenderTextureDesc GrabDescriptor(const GrabPassCamera& camera, RectInt& rect)
{
    RenderTextureDesc desc;
    desc.m_Width = 256;
    desc.m_Height = 256;
    desc.m_AntiAliasing = 1;
    desc.m_VolumeDepth = 1;
    desc.m_BindMS = 0;
    desc.m_ColorFormat = kRTFormatARGB32;
    desc.m_Dimension = kTexDim2D;
    desc.m_ShadowSamplingMode = 2;
    bool dynamic = camera.dynamicResolution;
    if (RenderTexture* active = RenderTexture::GetActive())
    {
        const RenderTextureDesc& source = active->GetDesc();
        desc.m_Width = source.m_Width;
        desc.m_Height = source.m_Height;
        desc.m_VolumeDepth = source.m_VolumeDepth;
        desc.m_ColorFormat = source.m_ColorFormat;
        desc.m_Dimension = source.m_Dimension;
        dynamic = (source.m_CreationFlags & kRTDynamicallyScalable) != 0;
        rect = RectInt(0, 0, source.m_Width, source.m_Height);
    }
    else
    {
        desc.m_Width = camera.pixelRect.width;
        desc.m_Height = camera.pixelRect.height;
        desc.m_ColorFormat = camera.colorFormat;
        rect = camera.pixelRect;
    }
    // The grab holds colour only. m_AntiAliasing also stays at 1, whatever the source uses, as it
    // is not copied from the active target.
    desc.m_DepthFormat = kDepthFormatNone;
    // While kDeviceHasDynamicResolution is false, this picks kGrabFlagsSRGB whatever the camera or
    // the active target asks for.
    desc.m_CreationFlags = dynamic && kDeviceHasDynamicResolution ? kGrabFlagsDynamic : kGrabFlagsSRGB;
    return desc;
}

RenderTexture* AcquireGrab(const RenderTextureDesc& desc)
{
    RenderTexture* texture = AcquireTemporaryRenderTexture(GetTemporaryRenderTexturePool(), desc);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

// A multisampled texture is represented by its resolved surface, a single-sampled one by its
// colour surface.
RenderSurfaceBase* GrabSurfaceOf(const RenderTexture& texture)
{
    return texture.GetAntiAliasing() > 1 ? texture.GetResolvedColorSurface() : texture.GetColorSurface();
}

void ReleaseAfterCamera(Camera&) { ReleaseGrabTextures(); }

void StartGrabPasses(void*)
{
    s_DefaultGrabName = PropertyNameToID("_GrabTexture");
    GetEngineCallbacks().afterCameraRender.Register(&ReleaseAfterCamera);
}

// By the end the pool has destroyed every texture, grabs included.
void StopGrabPasses(void*)
{
    GetEngineCallbacks().afterCameraRender.Unregister(&ReleaseAfterCamera);
    // Forgets the textures instead of releasing them, because the pool that owned them has already
    // destroyed them.
    ForgetGrabTextures();
    if (s_NamedGrabs != nullptr)
        VELMO_DELETE(s_NamedGrabs, kMemShader);
    // The reset to null lets NamedGrabs create a new list if grabs start again.
    s_NamedGrabs = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_GrabPassRegistration(StartGrabPasses, StopGrabPasses, 1);
} // namespace

void SetGrabPassCameraQuery(GrabPassCameraQuery query) { s_CameraQuery = query; }

// An installed query decides alone, its failure included. Otherwise the current camera viewport
// serves as both rectangles, and the other fields keep their defaults.
bool GetGrabPassCamera(GrabPassCamera& camera)
{
    camera = GrabPassCamera();
    if (s_CameraQuery != nullptr)
        return s_CameraQuery(camera);
    RectInt viewport;
    if (!RenderTexture::GetCameraViewport(viewport))
        return false;
    camera.pixelRect = viewport;
    camera.renderRect = viewport;
    return true;
}

int32_t GetDefaultGrabTextureName()
{
    // Covers a request made before StartGrabPasses has resolved the name.
    if (s_DefaultGrabName == -1)
        s_DefaultGrabName = PropertyNameToID("_GrabTexture");
    return s_DefaultGrabName;
}

// The map owns its records, but not the textures behind them; those go back to the pool through
// ReleaseGrabTextures.
void GrabPassTextures::Clear()
{
    for (auto& entry : records)
        VELMO_DELETE(entry.second, label);
    records.clear();
}

// Returns the texture for a name, or null when the pool has none. alreadyGrabbed is true when a
// named texture acquired earlier is handed out again; that path returns early, so copyNow has no
// effect and the texture keeps its first size and contents.
RenderTexture* GetGrabTexture(const GrabPassCamera& camera, int32_t name, bool isDefault, bool copyNow, bool& alreadyGrabbed)
{
    RectInt rect;
    const RenderTextureDesc desc = GrabDescriptor(camera, rect);
    alreadyGrabbed = false;
    RenderTexture* texture = nullptr;
    if (isDefault)
    {
        // The previous default goes back before the next is acquired, so at most one default
        // texture is held at a time.
        ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), s_DefaultGrab);
        s_DefaultGrab = texture = AcquireGrab(desc);
    }
    else
    {
        dynamic_array<NamedGrab>& named = NamedGrabs();
        for (NamedGrab& grab : named)
        {
            // Entries whose acquisition failed hold null and are passed over, so a later request
            // for the same name tries again.
            if (grab.name == name && grab.texture != nullptr)
            {
                alreadyGrabbed = true;
                return grab.texture;
            }
        }
        texture = AcquireGrab(desc);
        named.push_back(NamedGrab{name, texture});
    }
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    texture->CorrectVerticalTexelSize(false);
    if (copyNow)
        texture->GrabPixels(rect.x, rect.y, rect.width, rect.height);
    texture->SetFilterMode(kTexFilterBilinear);
    return texture;
}

// Runs ahead of ApplyGrabPass and copies no pixels. A name already in the map is left alone, so
// several passes with the same name share one record. On failure no record is stored, and
// ApplyGrabPass then does nothing for that name.
bool PrepareGrabPass(GrabPassTextures& map, const ShaderPass& pass, const GrabPassCamera& camera)
{
    const int32_t name = GrabName(pass);
    if (map.records.count(name) != 0)
        return true;
    const bool isDefault = name == GetDefaultGrabTextureName();
    bool alreadyGrabbed = false;
    RenderTexture* texture = GetGrabTexture(camera, name, isDefault, false, alreadyGrabbed);
    RenderSurfaceBase* surface = texture != nullptr ? GrabSurfaceOf(*texture) : nullptr;
    if (surface == nullptr)
        return false;
    GrabPassTexture* record = VELMO_NEW(GrabPassTexture, map.label, map.label);
    PublishTexture(record->properties, name, *texture);
    record->surface = surface;
    int x = camera.renderRect.x, y = camera.renderRect.y, width = camera.renderRect.width, height = camera.renderRect.height;
    // The camera's render rectangle is cut to what the texture can take before it is stored, as
    // ApplyGrabPass uses the recorded rectangle unchanged.
    texture->ClampGrabRect(x, y, width, height);
    record->rect = RectInt(x, y, width, height);
    // A named texture that an earlier request obtained is marked as grabbed from the start, so
    // this record will not copy over it.
    record->flags = (isDefault ? kGrabDefaultName : 0) | (alreadyGrabbed ? kGrabAlreadyGrabbed : 0);
    record->desc = texture->GetDesc();
    map.records[name] = record;
    // Publishes the texture to the global properties as well, ahead of the copy that ApplyGrabPass
    // makes.
    if (ShaderPassContext* global = GetGlobalPassContextPtr())
        global->properties.CopyTextureFrom(TexturePropertyName(name), record->properties);
    return true;
}

void ApplyGrabPass(const ShaderPass& pass, ShaderPassContext& context, GrabPassTextures* map)
{
    const int32_t name = GrabName(pass);
    if (map != nullptr)
    {
        const auto found = map->records.find(name);
        if (found == map->records.end())
            return;
        GrabPassTexture& record = *found->second;
        // A default texture is grabbed at every use, a named one once.
        if ((record.flags & (kGrabDefaultName | kGrabAlreadyGrabbed)) != kGrabAlreadyGrabbed)
        {
            GrabIntoSurface(record.surface, nullptr, record.rect.x, record.rect.y, record.rect.width, record.rect.height);
            // A default record then carries both bits, which the test above still distinguishes
            // from the grabbed bit alone, so its next use copies again. On a named record the bit
            // stands alone and ends the copying.
            record.flags |= kGrabAlreadyGrabbed;
        }
        context.properties.CopyTextureFrom(TexturePropertyName(name), record.properties);
        return;
    }
    // Without a map the texture is acquired, filled and published in one go. A named texture found
    // in the list is published again without a new copy.
    GrabPassCamera camera;
    if (!GetGrabPassCamera(camera))
        return;
    bool alreadyGrabbed = false;
    if (RenderTexture* texture = GetGrabTexture(camera, name, name == GetDefaultGrabTextureName(), true, alreadyGrabbed))
        PublishTexture(context.properties, name, *texture);
}

// Returns all grabs to the pool, which must still exist. The pointers are dropped in the same step
// so that no later grab reuses a returned texture; the list itself stays allocated for the next
// camera.
void ReleaseGrabTextures()
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    ReleaseTemporaryRenderTexture(pool, s_DefaultGrab);
    s_DefaultGrab = nullptr;
    if (s_NamedGrabs == nullptr)
        return;
    for (NamedGrab& grab : *s_NamedGrabs)
        ReleaseTemporaryRenderTexture(pool, grab.texture);
    s_NamedGrabs->clear();
}

// Drops the pointers without returning anything to the pool, for use once the textures no longer
// exist. While they are still alive, ReleaseGrabTextures is the one to call.
void ForgetGrabTextures()
{
    s_DefaultGrab = nullptr;
    if (s_NamedGrabs != nullptr)
        s_NamedGrabs->clear();
}
