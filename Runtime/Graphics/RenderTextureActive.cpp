// The active render target: switching to a render texture's surfaces or the
// back buffer (resolving multisampled textures that stop being targets,
// setting the viewport and the upside-down projection), finding the render
// texture of the active target, and the surface operations around it.

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// Every device this engine drives has its origin at the bottom left and no
// dynamic resolution.
const bool kUsesUpperLeftOrigin = false;
// While this is false, GetScaledWidth and GetScaledHeight give the plain size from the
// description. SetActiveSurfaces does not consult it: there the surface's own flag and the scale
// registry decide.
const bool kHasDynamicResolution = false;

// Rounds up, so a partly covered pixel still counts: 101 at scale 0.5 is 50.5 and gives 51.
int ScaledSize(int size, float scale)
{
    return (int)std::ceil((float)size * scale);
}

// Compares colour slots only; a surface bound as depth does not count as held.
bool SetupHolds(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (setup.color[i] == surface)
            return true;
    return false;
}

// Resolves the multisampled textures that stop being targets (or all of
// them with setup flag 0x8).
void ResolvePreviousTargets(GfxDevice& device, const RenderTargetSetup& next)
{
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    // The outgoing targets are read from the device, so this has to run before the new setup is
    // bound.
    const int count = device.GetActiveRenderTargets(colors, &depth);
    for (int i = 0; i < count && i < kMaxSupportedRenderTargets; ++i)
    {
        // A surface that stays bound is normally not resolved yet, since more may be drawn into
        // it. Setup flag 0x8, which SetActiveSurfaces derives from its caller's 0x2, forces the
        // resolve even then.
        if (colors[i] == nullptr || (SetupHolds(next, colors[i]) && (next.flags & 0x8) == 0))
            continue;
        RenderTexture* texture = RenderTexture::FindRenderTextureForSurface(colors[i]);
        // A texture with 4 samples is resolved here unless it was created without a resolved
        // surface or is bound as multisampled, in which case its samples stay as they are.
        if (texture != nullptr && texture->GetAntiAliasing() >= 2 &&
            (texture->GetCreationFlags() & kRTNoResolvedColorSurface) == 0 && !texture->IsBoundMultisampled())
            ResolveAntiAliasedSurface(*texture);
    }
}

// Moves the surface's load and store actions into the setup. They are one-shot: after this bind
// they are back to 0, so a later bind does not inherit them. Memoryless surfaces keep theirs for
// every bind. The don't-care override touches only the load action of this bind, and the surface's
// stored one is still reset. The surface must not be null.
void TakeActions(RenderSurfaceBase* surface, bool dontCareLoad, uint8_t& load, uint8_t& store)
{
    load = dontCareLoad ? (uint8_t)kLoadActionDontCare : surface->loadAction;
    store = surface->storeAction;
    if ((surface->flags & kSurfaceCreateMemoryless) == 0)
    {
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
}

void ApplyViewport(GfxDevice& device, const RenderTargetSetup& setup, RenderTexture* first, int width, int height)
{
    const RenderSurfaceBase* color = setup.color[0];
    const bool backBuffer = color != nullptr && color->isBackBuffer;
    // A render texture's target is covered whole, whatever camera is rendering. The camera's
    // viewport is asked for only when the back buffer is bound or the caller named no texture.
    if (first != nullptr && !backBuffer)
    {
        device.SetViewport(RectInt(0, 0, width, height));
        return;
    }
    RectInt viewport;
    if (RenderTexture::GetCameraViewport(viewport))
    {
        device.SetViewport(viewport);
        return;
    }
    // With no camera rendering, the back buffer is covered as the screen
    // manager reports the screen; before the shell has reported a size the
    // target's own size stands in. Surfaces of no render texture keep their
    // own size.
    const ScreenManagerIPhone& screen = GetScreenManager();
    if (backBuffer && screen.GetWidth() > 0 && screen.GetHeight() > 0)
    {
        width = screen.GetWidth();
        height = screen.GetHeight();
    }
    device.SetViewport(RectInt(0, 0, width, height));
}
} // namespace

// Null selects the back buffer, and so does a texture that has no surfaces even after Create. The
// call still returns true then, so the result does not tell whether the texture itself became
// active.
bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, int slice, uint32_t flags)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return true;
    if (texture != nullptr)
    {
        texture->Create();
        if (!texture->IsCreated())
            texture = nullptr;
    }
    // Null surfaces are replaced by the back buffer's in SetActiveSurfaces.
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture != nullptr)
    {
        color = texture->m_ColorSurface;
        depth = texture->m_DepthSurface;
        // The later clamp goes by surface size alone, so a texture without mips has to be caught
        // here: at 256x256 that clamp would let a request for level 3 through.
        if (texture->GetMipmapCount() <= 1)
            mipLevel = 0;
    }
    else
        mipLevel = 0;
    RenderTexture* textures[1] = {texture};
    return SetActiveSurfaces(1, &color, depth, textures, mipLevel, face, slice, flags);
}

// Works in a fixed order: fill the setup, resolve the outgoing targets, bind, then set the
// viewport and the projection flip. Every path returns true, including the one without a device.
bool RenderTexture::SetActiveSurfaces(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                      RenderTexture* const* textures, int mipLevel, int face, int slice,
                                      uint32_t flags)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return true;
    // At least one slot is filled, so a non-null colors array needs a first entry even when the
    // count passed is 0.
    if (colorCount < 1)
        colorCount = 1;
    if (colorCount > kMaxSupportedRenderTargets)
        colorCount = kMaxSupportedRenderTargets;
    RenderTargetSetup setup = {};
    setup.colorCount = colorCount;
    for (int i = 0; i < colorCount; ++i)
    {
        // A null array, or a null entry in it, means the back buffer's colour surface for that
        // slot.
        RenderSurfaceBase* surface = colors != nullptr ? colors[i] : nullptr;
        if (surface == nullptr)
            surface = device->GetBackBufferColorSurface();
        setup.color[i] = surface;
        if (surface != nullptr)
            TakeActions(surface, (flags & 0x4) != 0, setup.colorLoadAction[i], setup.colorStoreAction[i]);
    }
    setup.depth = depth != nullptr ? depth : device->GetBackBufferDepthSurface();
    if (setup.depth != nullptr)
        TakeActions(setup.depth, (flags & 0x8) != 0, setup.depthLoadAction, setup.depthStoreAction);
    setup.cubeFace = face;
    setup.depthSlice = slice;
    const RenderSurfaceBase* first = setup.color[0];
    // The back buffer is bound at level 0 only. Other surfaces are limited to the chain their size
    // allows: 256x64 has 9 levels, so a request for 12 becomes 8 and -1 becomes 0.
    if (first == nullptr || first->isBackBuffer)
        mipLevel = 0;
    else
    {
        const int maxLevel = CalculateMipMapCount(first->width, first->height, 1) - 1;
        mipLevel = mipLevel < 0 ? 0 : (mipLevel > maxLevel ? maxLevel : mipLevel);
    }
    setup.mipLevel = mipLevel;
    // The caller's bits are renumbered for the device: 0x4 becomes 0x1, 0x8 becomes 0x2, 0x2
    // becomes 0x8, while 0x10 and 0x20 keep their places. For example 0x26 turns into 0x29. Bit
    // 0x8 thus means don't-care depth load in flags but a forced resolve in setup.flags. Bit 0x1
    // is not passed on, as it only concerns the viewport below.
    setup.flags = (int32_t)(((flags & 0x4) ? 0x1u : 0) | ((flags & 0x8) ? 0x2u : 0) | ((flags & 0x2) ? 0x8u : 0) |
                            (flags & 0x30u));

    // Must come before SetRenderTargets, after which the device would report the new targets as
    // the active ones. Flag 0x20 skips the resolve.
    if ((setup.flags & 0x20) == 0)
        ResolvePreviousTargets(*device, setup);
    device->SetRenderTargets(setup);

    int width = 1, height = 1;
    if (first != nullptr)
    {
        // The level limit follows the longer side, so the shorter one can shift down to zero and
        // is held at 1: 256x4 at level 5 is 8x1.
        width = first->width >> mipLevel > 0 ? first->width >> mipLevel : 1;
        height = first->height >> mipLevel > 0 ? first->height >> mipLevel : 1;
        // Scaling applies to the size already reduced for the mip level, and affects only the
        // viewport, not the surface.
        if ((first->flags & kSurfaceCreateDynamicScale) && GetScaledRenderSurfaceRegistryIfExists() != nullptr)
        {
            const ScaledRenderSurfaceRegistry& scales = *GetScaledRenderSurfaceRegistryIfExists();
            width = ScaledSize(width, scales.GetWidthScale());
            height = ScaledSize(height, scales.GetHeightScale());
        }
    }
    // Only the first texture steers the viewport and the projection, however many colours are
    // bound.
    RenderTexture* texture = textures != nullptr ? textures[0] : nullptr;
    // Caller bit 0x1 leaves the device's viewport as it was.
    if ((flags & 0x1) == 0)
        ApplyViewport(*device, setup, texture, width, height);
    const bool backBuffer = first != nullptr && first->isBackBuffer;
    // Set on every bind, so returning to the back buffer also turns off a flip left by the
    // previous texture.
    device->SetInvertProjectionMatrix(!backBuffer && texture != nullptr &&
                                      (texture->GetCreationFlags() & kRTAllowVerticalFlip) && !kUsesUpperLeftOrigin);
    return true;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return nullptr;
    RenderSurfaceBase* color = device->GetActiveRenderColorSurface(index);
    // The depth surface is consulted only when no colour surface is bound at this index, which is
    // how a depth-only target is found. A colour surface decides the answer alone, even if it
    // belongs to no render texture.
    if (color != nullptr)
        return FindRenderTextureForSurface(color);
    return FindRenderTextureForSurface(device->GetActiveRenderDepthSurface());
}

void ResolveAntiAliasedSurface(RenderTexture& texture)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device != nullptr && texture.GetResolvedColorSurface() != nullptr)
        device->ResolveColorSurface(texture.GetColorSurface(), texture.GetResolvedColorSurface());
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr || !IsCreated())
        return;
    // Colour covers both the rendered surface and its resolved copy.
    if (color)
    {
        device->DiscardSurfaceContents(m_ColorSurface);
        device->DiscardSurfaceContents(m_ResolvedColorSurface);
    }
    if (depth)
        device->DiscardSurfaceContents(m_DepthSurface);
}

void RenderTexture::DiscardBackBufferContents(bool color, bool depth)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    if (color)
        device->DiscardSurfaceContents(device->GetBackBufferColorSurface());
    if (depth)
        device->DiscardSurfaceContents(device->GetBackBufferDepthSurface());
}

void GrabIntoSurface(RenderSurfaceBase* surface, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    device->GrabIntoRenderTexture(surface, depth, x, y, width, height);
    device->GetFrameStats().counter176++;
}

// Cutting at the left or lower bound shortens the rectangle by the part cut off: x -10 with width
// 100 becomes x 0 with width 90. The size is then limited to this texture's, which receives the
// pixels.
void RenderTexture::ClampGrabRect(int& x, int& y, int& width, int& height) const
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    if (width > m_Desc.m_Width)
        width = m_Desc.m_Width;
    if (height > m_Desc.m_Height)
        height = m_Desc.m_Height;
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    Create();
    // A multisampled texture takes the pixels in its resolved surface. If it has none, or creation
    // failed, nothing is grabbed.
    RenderSurfaceBase* target = m_Desc.m_AntiAliasing > 1 ? m_ResolvedColorSurface : m_ColorSurface;
    if (target == nullptr)
        return;
    ClampGrabRect(x, y, width, height);
    GrabIntoSurface(target, m_DepthSurface, x, y, width, height);
}

int RenderTexture::GetScaledWidth() const
{
    if ((m_Desc.m_CreationFlags & kRTDynamicallyScalable) && kHasDynamicResolution)
        if (const ScaledRenderSurfaceRegistry* scales = GetScaledRenderSurfaceRegistryIfExists())
            return ScaledSize(m_Desc.m_Width, scales->GetWidthScale());
    return m_Desc.m_Width;
}

int RenderTexture::GetScaledHeight() const
{
    if ((m_Desc.m_CreationFlags & kRTDynamicallyScalable) && kHasDynamicResolution)
        if (const ScaledRenderSurfaceRegistry* scales = GetScaledRenderSurfaceRegistryIfExists())
            return ScaledSize(m_Desc.m_Height, scales->GetHeightScale());
    return m_Desc.m_Height;
}

bool RenderTexture::IsFlipped() const
{
    return (m_Desc.m_CreationFlags & kRTAllowVerticalFlip) && !kUsesUpperLeftOrigin;
}

void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (kUsesUpperLeftOrigin)
        return;
    // Taking the absolute value first makes repeated calls harmless: with false, 0.25 becomes
    // -0.25 and stays so on the next call, where plain negation would flip it back.
    m_TexelSizeY = positive ? std::fabs(m_TexelSizeY) : -std::fabs(m_TexelSizeY);
}

void RenderTexture::SetSurfaceHint(bool hint)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr || !IsCreated())
        return;
    if (m_ColorSurface != nullptr)
        device->SetColorSurfaceOption(m_ColorSurface, hint);
    if (m_ResolvedColorSurface != nullptr)
        device->SetColorSurfaceOption(m_ResolvedColorSurface, hint);
    if (m_DepthSurface != nullptr)
        device->SetDepthSurfaceOption(m_DepthSurface, hint);
}

void RenderTexture::SetSurfaceHintEx(uint32_t bits, int a, int b, bool c, float d)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr || !IsCreated())
        return;
    // The bits combine, and those for surfaces the texture lacks are ignored. 0xA reaches the
    // colour surface and depth selector 0; 0x18 makes two depth calls, one per selector.
    if ((bits & 0x2) && m_ColorSurface != nullptr)
        device->SetColorSurfaceParams(m_ColorSurface, a, b, c, d);
    if ((bits & 0x4) && m_ResolvedColorSurface != nullptr)
        device->SetColorSurfaceParams(m_ResolvedColorSurface, a, b, c, d);
    if (m_DepthSurface != nullptr)
    {
        if (bits & 0x8)
            device->SetDepthSurfaceParams(m_DepthSurface, 0, a, b, c, d);
        if (bits & 0x10)
            device->SetDepthSurfaceParams(m_DepthSurface, 1, a, b, c, d);
    }
}
