/*
 * Builds the Metal textures of one display, wraps them as engine render surfaces, and carries a
 * frame from its start to the present. The textures have to exist before MetalWrapEngineSurfaces
 * runs, since it chooses the wrapping by which of them are set. A frame begins on one of three
 * proxy textures, switches to the layer's drawable in MetalAcquireDrawable, and is queued on the
 * current command buffer by MetalPresentFrame. Presented images come back in command buffer
 * completion handlers, which fill two process-wide records, one for screenshots and one for the
 * window, each under its own lock.
 */
#include "Classes/Velmo/DisplaySurfaceMetal.h"

#include <condition_variable>
#include <cstring>
#include <deque>

#include "Classes/RenderPluginDelegate.h"
#include "Classes/RenderingAPI.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Classes/Video/VideoTextureCache.h"
#include "Platform/Shell/ShellWindow.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/GfxDevice/metal/ShellSurfacesMetal.h"

namespace
{
enum : uint32_t
{
    // These values are cast straight to Metal::PixelFormat, so they must keep that enum's
    // numbering.
    kColorFormatBGRA8 = 80,
    kColorFormatBGRA8sRGB = 81,
    kColorFormatBGR10XR = 554,
    kColorFormatBGR10XRsRGB = 555,
    kDepthFormat = 252,
    kStencilFormat = 253,
    kUsageColor = 5, // shader read | render target
    kUsageDepth = 4  // render target
};

// A requested sample count the device cannot do falls back to 4.
uint32_t SupportedSampleCount(Metal::Device* device, int32_t wanted)
{
    // Both callers come here only for counts of 2 or more, so the cast never meets a negative
    // number. Colour and depth textures both take their count from here, which keeps them equal,
    // as attachments of one render pass must be.
    const uint32_t count = (uint32_t)wanted;
    return device->SupportsTextureSampleCount(count) ? count : 4u;
}

// The caller owns the texture it gets. Null comes back without a device, so callers check before
// they set a label.
Metal::Texture* NewTexture(Metal::Device* device, Metal::TextureDescriptor* descriptor)
{
    return device != nullptr ? device->NewTextureWithDescriptor(descriptor) : nullptr;
}

SurfaceDescMetal RenderDesc(const VelmoDisplaySurfaceMTL* s)
{
    SurfaceDescMetal d;
    d.width = (int32_t)s->renderWidth;
    d.height = (int32_t)s->renderHeight;
    // Counts of 0 and 1 both mean no multisampling and are described as 1.
    d.samples = s->sampleCount > 1 ? s->sampleCount : 1;
    d.hasStencil = true;
    return d;
}

SurfaceDescMetal DisplayDesc(const VelmoDisplaySurfaceMTL* s)
{
    SurfaceDescMetal d;
    d.width = (int32_t)s->displayWidth;
    d.height = (int32_t)s->displayHeight;
    // Always one sample: what reaches the display is the resolved image, whatever the render
    // target uses.
    d.samples = 1;
    d.hasStencil = true;
    return d;
}

// The screenshot hand-over between the frame loop and the presenting thread.
struct FrameCaptures
{
    // Guards all the other fields. A capture moves from requested to inFlight to finished, and
    // each move is made under this lock.
    std::mutex lock;
    std::condition_variable done;
    bool requested = false;
    uint64_t requestedIndex = 0;
    // Taken by a present, waiting for its command buffer.
    bool inFlight = false;
    uint64_t inFlightIndex = 0;
    struct Capture
    {
        uint64_t index;
        // False for a frame that presented nothing or could not be read. It is queued all the
        // same, so that whoever waits for the index stops waiting.
        bool valid;
        std::vector<uint8_t> pixels;
        uint32_t width, height;
    };
    // Looked up by frame index, not by position.
    std::deque<Capture> finished;
};
FrameCaptures& Captures()
{
    static FrameCaptures captures;
    return captures;
}

// The window's copy of the presented images (see MetalSetWindowFrames).
struct WindowFrames
{
    // Read without the lock, so that a present with window frames turned off costs one atomic
    // load.
    std::atomic<bool> enabled{false};
    std::mutex lock;
    // While either this or 'ready' is set, no further read is started; at most one image is
    // therefore on its way or waiting.
    bool reading = false; // a completion will read the next image
    bool ready = false;   // pixels hold an image not yet shown
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
};
WindowFrames& Window()
{
    static WindowFrames frames;
    return frames;
}

// After the present on 'buffer': read the image for the window when it has
// taken the last one (a slow window skips frames rather than queue them).
void ReadForWindow(Metal::CommandBuffer* buffer, Metal::Layer* layer)
{
    WindowFrames& frames = Window();
    if (!frames.enabled.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> lock(frames.lock);
        if (frames.reading || frames.ready)
            return;
        // Claimed under the lock but cleared only in the completion handler, so presents made in
        // between skip their read.
        frames.reading = true;
    }
    // The handler runs after this function has returned, when the display may already have dropped
    // its own reference to the layer.
    Metal::Layer* retained = Metal::RetainRef(layer);
    buffer->AddCompletedHandler([retained](Metal::CommandBuffer*) {
        // The image is read into a local vector before the lock is taken, so the window's thread
        // is not held up by the read.
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
        const bool read = retained->ReadPresentedPixels(pixels, width, height);
        retained->Release();
        WindowFrames& all = Window();
        std::lock_guard<std::mutex> lock(all.lock);
        // Cleared even when the read failed; otherwise no later present would read for the window
        // again.
        all.reading = false;
        if (!read)
            return;
        all.pixels.swap(pixels);
        all.width = width;
        all.height = height;
        all.ready = true;
    });
}

// A client record over a real surface, its description mirrored.
RenderSurfaceBase* WrapForClient(RenderSurfaceBase*& wrapper, RenderSurfaceBase* real)
{
    if (real == nullptr)
        return nullptr;
    // The wrapper is made once and then refilled, so a client that holds its address keeps a valid
    // record when the real surface behind it is replaced.
    if (wrapper == nullptr)
    {
        // Engine memory with placement new: FreeClientWrapper has to call the destructor itself
        // and free under the same label.
        void* memory = VELMO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ClientSurface), 16);
        std::memset(memory, 0, sizeof(ClientSurface));
        wrapper = new (memory) ClientSurface;
    }
    ClientSurface* client = AsClientSurface(wrapper);
    // Copies only the base part, which is the description. It is a snapshot, so a later change to
    // the real surface shows up only after another call.
    std::memcpy(static_cast<void*>(static_cast<RenderSurfaceBase*>(client)), real, sizeof(RenderSurfaceBase));
    // Set after the copy, so that the wrapper does not keep a count pointer belonging to the real
    // surface.
    client->sharedRefCount = nullptr;
    client->backend = real;
    return client;
}

// Takes the pointer by reference and clears it, which makes a second call do nothing.
void FreeClientWrapper(RenderSurfaceBase*& wrapper)
{
    if (wrapper == nullptr)
        return;
    AsClientSurface(wrapper)->~ClientSurface();
    VELMO_FREE(kMemGfxDevice, wrapper);
    wrapper = nullptr;
}

// Answers for devices that lack the query. With it in place, a request for 2 samples gets false
// here and SupportedSampleCount turns it into 4.
bool SampleCountShim(uint32_t count)
{
    return count == 1 || count == 4;
}
} // namespace

// The layer, the proxies and the off-screen targets all take their format from here, so they
// agree. For example, wideGamut 1 with srgbRendering 0 gives 554, and both at 0 give 80.
uint32_t MetalColorFormatFor(int32_t wideGamut, int32_t srgbRendering)
{
    if (wideGamut)
        return srgbRendering ? kColorFormatBGR10XRsRGB : kColorFormatBGR10XR;
    return srgbRendering ? kColorFormatBGRA8sRGB : kColorFormatBGRA8;
}

// Returns null without a device or a layer. The record holds its own references to both and owns
// the two queues; its textures are built later by the MetalBuild functions.
// DestroyDisplaySurfaceMTL undoes all of it.
VelmoDisplaySurfaceMTL* CreateDisplaySurfaceMTL(Metal::Layer* layer)
{
    Metal::Device* device = Shell::GetMetalDevice();
    if (device == nullptr || layer == nullptr)
        return nullptr;
    VelmoDisplaySurfaceMTL* s = new VelmoDisplaySurfaceMTL();
    s->api = apiMetal;
    s->proxyIndex = 0;
    s->metalLayer = Metal::RetainRef(layer);
    s->device = Metal::RetainRef(device);
    s->commandQueue = device->NewCommandQueue();
    s->secondCommandQueue = device->NewCommandQueue();
    return s;
}

void DestroyDisplaySurfaceMTL(VelmoDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return;
    // The engine surfaces go first because they wrap the textures released next. The device goes
    // after the textures and queues that were made from it.
    MetalReleaseEngineSurfaces(s);
    MetalReleaseTargetTextures(s);
    MetalReleaseDepthTextures(s);
    MetalEndDisplayFrame(s);
    for (Metal::Texture*& proxy : s->drawableProxies)
    {
        Metal::ReleaseRef(proxy);
        proxy = nullptr;
    }
    Metal::ReleaseRef(s->commandQueue);
    Metal::ReleaseRef(s->secondCommandQueue);
    Metal::ReleaseRef(s->device);
    Metal::ReleaseRef(s->metalLayer);
    FreeClientWrapper(s->clientColorSurface);
    FreeClientWrapper(s->clientDepthSurface);
    delete s;
}

void InstallMetalCompatibilityShims(Metal::Device* device)
{
    if (device != nullptr && !device->RespondsToSampleCountQuery())
        device->ReplaceSampleCountMethod(&SampleCountShim);
    // The layer's texture descriptor class always has its "usage" property:
    // the second shim of older systems has nothing to add here.
}

// Sets the same flag the OpenGL ES side uses, without asking the device: a count it cannot do is
// replaced later by SupportedSampleCount.
void MetalMarkMSAASupported()
{
    supportsMultisampling = true;
}

void MetalReleaseSystemTexture(VelmoDisplaySurfaceMTL* s)
{
    Metal::ReleaseRef(s->systemColorTexture);
    s->systemColorTexture = nullptr;
}

// Sets up the layer and makes the three proxies at the display size. Call it again when the
// display size, the gamut or the sRGB setting changes, because the layer's pixel format and the
// proxies must match.
void MetalBuildDrawableProxies(VelmoDisplaySurfaceMTL* s)
{
    // The current system texture may be one of the old proxies, so this reference is dropped
    // before they are replaced.
    MetalReleaseSystemTexture(s);
    const uint32_t format = MetalColorFormatFor(s->wideGamut, s->srgbRendering);
    Metal::Layer* layer = s->metalLayer;
    layer->SetPresentsWithTransaction(false);
    layer->SetDrawsAsynchronously(true);
    const float black[4] = {0, 0, 0, 1};
    const char* space = "kCGColorSpaceSRGB";
    if (s->wideGamut)
        space = s->srgbRendering ? "kCGColorSpaceExtendedLinearSRGB" : "kCGColorSpaceExtendedSRGB";
    layer->SetBackgroundColor(black, space);
    layer->SetDevice(s->device);
    layer->SetPixelFormat((Metal::PixelFormat)format);
    layer->SetFramebufferOnly(s->framebufferOnly != 0);

    s->colorFormat = format;
    Metal::TextureDescriptor* d = Metal::TextureDescriptor::Texture2DDescriptor(
        (Metal::PixelFormat)format, s->displayWidth, s->displayHeight, false);
    d->usage = kUsageColor;
    std::lock_guard<std::mutex> lock(s->layerLock);
    int32_t state = s->proxyState.load();
    // A failed exchange reloads 'state' with the current value, so the loop ends with 0 stored
    // whatever another thread wrote meanwhile. The slots below are reset to -1 in the same way.
    while (!s->proxyState.compare_exchange_strong(state, 0, std::memory_order_seq_cst))
    {
    }
    for (int i = 0; i < 3; ++i)
    {
        int32_t slot = s->proxySlots[i].load();
        while (!s->proxySlots[i].compare_exchange_strong(slot, -1, std::memory_order_seq_cst))
        {
        }
        Metal::ReleaseRef(s->drawableProxies[i]);
        // May be null if the texture cannot be made; MetalBeginDisplayFrame checks for that.
        s->drawableProxies[i] = NewTexture(s->device, d);
    }
}

void MetalReleaseTargetTextures(VelmoDisplaySurfaceMTL* s)
{
    // targetColorRT may be a second reference to the video cache's texture, so it is dropped
    // before the cache itself is released below.
    Metal::ReleaseRef(s->targetColorRT);
    Metal::ReleaseRef(s->targetAAColorRT);
    s->targetColorRT = s->targetAAColorRT = nullptr;
    ReleaseVideoCacheTarget(s);
}

// Decides whether the engine draws off screen. Rendering 1280x720 for a 1920x1080 display with 4
// samples makes a 1280x720 targetColorRT and a multisampled targetAAColorRT of that size. With
// equal sizes, one sample and no video cache neither is made, and the engine draws straight into
// the displayable texture.
void MetalBuildTargetTextures(VelmoDisplaySurfaceMTL* s)
{
    MetalReleaseTargetTextures(s);
    const Metal::PixelFormat format = (Metal::PixelFormat)MetalColorFormatFor(s->wideGamut, s->srgbRendering);
    if (s->wantsVideoCache)
    {
        MakeVideoCacheTarget(s);
        // Retained because MetalReleaseTargetTextures releases targetColorRT in every case,
        // whether it came from the cache or from NewTexture. If no cache texture could be made,
        // the next block makes a plain one instead.
        s->targetColorRT = Metal::RetainRef(
            static_cast<Metal::Texture*>(GetMetalTextureFromCVTextureCache(static_cast<VideoCacheTexture*>(s->videoCacheTexture))));
        if (s->targetColorRT != nullptr)
            s->targetColorRT->SetLabel("targetColorRT");
    }
    if (s->targetColorRT == nullptr &&
        (s->renderWidth != s->displayWidth || s->renderHeight != s->displayHeight || s->wantsVideoCache))
    {
        Metal::TextureDescriptor* d = new Metal::TextureDescriptor();
        d->textureType = Metal::kTextureType2D;
        d->width = s->renderWidth;
        d->height = s->renderHeight;
        d->depth = 1;
        d->pixelFormat = format;
        d->arrayLength = 1;
        d->mipmapLevelCount = 1;
        d->usage = kUsageColor;
        s->targetColorRT = NewTexture(s->device, d);
        if (s->targetColorRT != nullptr)
            s->targetColorRT->SetLabel("targetColorRT");
        d->Release();
    }
    if (s->sampleCount >= 2)
    {
        Metal::TextureDescriptor* d = new Metal::TextureDescriptor();
        d->textureType = Metal::kTextureType2DMultisample;
        d->width = s->renderWidth;
        d->height = s->renderHeight;
        d->depth = 1;
        d->pixelFormat = format;
        d->arrayLength = 1;
        d->mipmapLevelCount = 1;
        d->sampleCount = SupportedSampleCount(s->device, s->sampleCount);
        d->usage = kUsageColor;
        s->targetAAColorRT = NewTexture(s->device, d);
        if (s->targetAAColorRT != nullptr)
            s->targetAAColorRT->SetLabel("targetAAColorRT");
        // Reached when the sizes are equal and no cache was asked for. Copying the descriptor
        // keeps the size and format the same, as a resolve requires; only the type and sample
        // count change.
        if (s->targetColorRT == nullptr)
        {
            // The resolve target.
            Metal::TextureDescriptor* resolve = d->Copy();
            resolve->textureType = Metal::kTextureType2D;
            resolve->sampleCount = 1;
            s->targetColorRT = NewTexture(s->device, resolve);
            resolve->Release();
        }
        d->Release();
    }
}

void MetalReleaseDepthTextures(VelmoDisplaySurfaceMTL* s)
{
    Metal::ReleaseRef(s->depthTexture);
    Metal::ReleaseRef(s->stencilTexture);
    s->depthTexture = s->stencilTexture = nullptr;
}

void MetalBuildDepthTextures(VelmoDisplaySurfaceMTL* s)
{
    MetalReleaseDepthTextures(s);
    // Both textures exist whatever noDepthStencil says.
    for (const uint32_t format : {(uint32_t)kDepthFormat, (uint32_t)kStencilFormat})
    {
        Metal::TextureDescriptor* d = Metal::TextureDescriptor::Texture2DDescriptor(
            (Metal::PixelFormat)format, s->renderWidth, s->renderHeight, false);
        d->usage = kUsageDepth;
        // Depth and stencil must have the same sample count as the colour target they are drawn
        // with.
        if (s->sampleCount > 1)
        {
            d->textureType = Metal::kTextureType2DMultisample;
            d->sampleCount = SupportedSampleCount(s->device, s->sampleCount);
        }
        (format == kDepthFormat ? s->depthTexture : s->stencilTexture) = NewTexture(s->device, d);
    }
}

// Each call passes in the old surface and stores the one returned, so it can run again after a
// rebuild. With a multisampled target the engine draws into that and resolves to targetColorRT.
// With neither target, the colour surface is only described here and gets its texture in
// MetalBeginDisplayFrame.
void MetalWrapEngineSurfaces(VelmoDisplaySurfaceMTL* s)
{
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr)
        return;
    SurfaceDescMetal render = RenderDesc(s);
    if (s->targetAAColorRT != nullptr)
        s->engineColorSurface = MetalCreateSystemColorSurface(*device, s->engineColorSurface, s->targetAAColorRT,
                                                              s->targetColorRT, render, nullptr);
    else if (s->targetColorRT != nullptr)
        s->engineColorSurface =
            MetalCreateSystemColorSurface(*device, s->engineColorSurface, s->targetColorRT, nullptr, render, nullptr);
    else
        s->engineColorSurface = MetalCreateOrResetRenderSurface(*device, s->engineColorSurface, true, DisplayDesc(s));
    // Depth is described at the render size, not the display size, to match the engine's colour
    // target.
    s->engineDepthSurface =
        MetalCreateSystemDepthSurface(*device, s->engineDepthSurface, s->depthTexture, s->stencilTexture, render);
    // No texture is given here: the displayable one changes from frame to frame, and
    // MetalBeginDisplayFrame supplies it.
    s->systemColorBuffer = MetalCreateOrResetRenderSurface(*device, s->systemColorBuffer, true, DisplayDesc(s));
    s->systemDepthBuffer = MetalCreateOrResetRenderSurface(*device, s->systemDepthBuffer, false, DisplayDesc(s));
}

void MetalReleaseEngineSurfaces(VelmoDisplaySurfaceMTL* s)
{
    GfxDeviceMetal* device = GetMetalDevice();
    if (device != nullptr)
        for (RenderSurfaceBase* surface : {s->engineColorSurface, s->engineDepthSurface, s->systemColorBuffer,
                                           s->systemDepthBuffer})
            MetalDestroyRenderSurface(*device, surface);
    // Cleared even when there was no device to destroy them on, so the next wrap starts from null.
    s->engineColorSurface = s->engineDepthSurface = s->systemColorBuffer = s->systemDepthBuffer = nullptr;
}

void MetalBeginDisplayFrame(VelmoDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return;
    // The last frame's drawable is let go before anything else, since a Metal layer has only a few
    // and cannot hand out one that is still held.
    Metal::ReleaseRef(s->drawable);
    s->drawable = nullptr;
    // The remainder of a negative index is negative in C++, hence the added 3: -1 gives -1, then
    // 2, then slot 2, while 7 gives slot 1.
    Metal::Texture* proxy = s->drawableProxies[((s->proxyIndex % 3) + 3) % 3];
    Metal::Assign(s->systemColorTexture, proxy);
    if (s->systemColorTexture == nullptr)
    {
        // With no texture to show there is no surface this frame, so cameras must not keep
        // targeting these two.
        DetachCamerasFromDisplaySurface(s->engineColorSurface, s->engineDepthSurface);
        return;
    }
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr)
        return;
    // Wrapped again each frame, because the proxy behind it may differ from the last one.
    s->systemColorBuffer =
        MetalCreateSystemColorSurface(*device, s->systemColorBuffer, s->systemColorTexture, nullptr, DisplayDesc(s), s);
    // Without an off-screen target the engine renders straight into the
    // displayable colour (through the multisampled target when there is one).
    if (s->targetColorRT == nullptr)
    {
        if (s->targetAAColorRT != nullptr)
            s->engineColorSurface = MetalCreateSystemColorSurface(*device, s->engineColorSurface, s->targetAAColorRT,
                                                                  s->systemColorTexture, RenderDesc(s), s);
        else
            s->engineColorSurface = MetalCreateSystemColorSurface(*device, s->engineColorSurface, s->systemColorTexture,
                                                                  nullptr, RenderDesc(s), s);
    }
}

// Replaces the proxy with the real drawable's texture. The pointer returned is the one kept in
// systemColorTexture, so a caller that needs it past MetalEndDisplayFrame must retain it.
Metal::Texture* MetalAcquireDrawable(VelmoDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return nullptr;
    Metal::Drawable* next = s->metalLayer->NextDrawable();
    // Stored even when null, so after a failed acquire MetalPresentFrame finds no drawable and
    // presents nothing.
    Metal::Assign(s->drawable, next);
    if (next != nullptr)
        Metal::Assign(s->systemColorTexture, next->GetTexture());
    else
        return nullptr;
    return s->systemColorTexture;
}

// Drops the frame's references and clears them, so that it can also be called from
// DestroyDisplaySurfaceMTL when no frame is open.
void MetalEndDisplayFrame(VelmoDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return;
    Metal::ReleaseRef(s->systemColorTexture);
    Metal::ReleaseRef(s->drawable);
    s->systemColorTexture = nullptr;
    s->drawable = nullptr;
}

void MetalPreparePresent(VelmoDisplaySurfaceMTL* s)
{
    GfxDeviceMetal* device = GetMetalDevice();
    // Without an off-screen target the engine has already drawn into the displayable image, so
    // there is nothing to copy.
    if (s->targetColorRT != nullptr && device != nullptr)
        MetalBlitToSystemSurfaceBeforePresent(*device, s->engineColorSurface, s->systemColorBuffer,
                                              s->systemDepthBuffer);
    // Told after the copy, so the plugin's hook comes once the frame's resolve work has been
    // issued. It is also called when no copy was needed.
    RenderPluginDelegate* delegate = VelmoAppController::Current() ? VelmoAppController::Current()->renderDelegate() : nullptr;
    if (delegate != nullptr && delegate->RespondsTo(kOnFrameResolved))
        delegate->OnFrameResolved();
}

void MetalPresentFrame(VelmoDisplaySurfaceMTL* s)
{
    FrameCaptures& captures = Captures();
    bool capture = false;
    uint64_t index = 0;
    {
        std::lock_guard<std::mutex> lock(captures.lock);
        if (captures.requested)
        {
            // Request and in-flight mark change under one lock, so MetalTakeFrameCapture never
            // sees the frame as neither asked for nor under way.
            capture = true;
            index = captures.requestedIndex;
            captures.requested = false;
            captures.inFlight = true;
            captures.inFlightIndex = index;
        }
    }
    // The command buffer is fetched only when a drawable was acquired; either one missing ends the
    // call below.
    Metal::CommandBuffer* buffer = s->drawable != nullptr ? GetCurrentMetalCommandBuffer() : nullptr;
    if (buffer == nullptr)
    {
        // A frame that never acquired a drawable presents nothing.
        if (capture)
        {
            std::lock_guard<std::mutex> lock(captures.lock);
            captures.inFlight = false;
            // An invalid entry is queued and the waiter woken, so it does not sit out its whole
            // timeout.
            captures.finished.push_back({index, false, {}, 0, 0});
            captures.done.notify_all();
        }
        return;
    }
    buffer->PresentDrawable(s->drawable);
    ReadForWindow(buffer, s->metalLayer);
    if (!capture)
        return;
    // The image is the layer's once the presenting buffer completed.
    Metal::Layer* layer = Metal::RetainRef(s->metalLayer);
    // Takes the layer and the index by value, since both locals are gone when the handler runs.
    // The reference taken above is released inside it.
    buffer->AddCompletedHandler([layer, index](Metal::CommandBuffer*) {
        FrameCaptures::Capture c{index, false, {}, 0, 0};
        std::vector<uint8_t> top;
        if (layer->ReadPresentedPixels(top, c.width, c.height))
        {
            // Bottom row first, as the screenshot writer takes it.
            const size_t row = (size_t)c.width * 4;
            // Rows are then copied in reverse, at 4 bytes a pixel. For a 2x3 image a row is 8
            // bytes, so output row 0 takes bytes 16 to 24, the last row read.
            c.pixels.resize(top.size());
            for (uint32_t y = 0; y < c.height; ++y)
                std::copy(top.begin() + (c.height - 1 - y) * row, top.begin() + (c.height - y) * row,
                          c.pixels.begin() + y * row);
            c.valid = true;
        }
        layer->Release();
        FrameCaptures& all = Captures();
        std::lock_guard<std::mutex> lock(all.lock);
        // Cleared under the same lock that adds the finished entry; a waiter that wakes between
        // the two would otherwise take the frame for lost.
        all.inFlight = false;
        all.finished.push_back(std::move(c));
        all.done.notify_all();
    });
}

// Gives the caller the surfaces in the form its current device expects. On the real device these
// are the surfaces themselves; when another device stands in front of it, they are client records
// that point to them. Call it again after a rewrap, since the records are filled only here.
void EngineFacingSurfaces(VelmoDisplaySurfaceBase* surface, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    *color = surface != nullptr ? surface->engineColorSurface : nullptr;
    *depth = surface != nullptr ? surface->engineDepthSurface : nullptr;
    if (surface == nullptr || surface->api != apiMetal || !HasGfxDevice() ||
        &GetGfxDevice() == GetRealGfxDeviceUnchecked())
        return;
    // The cast relies on the api check above, which has already returned for any surface that is
    // not Metal.
    VelmoDisplaySurfaceMTL* s = static_cast<VelmoDisplaySurfaceMTL*>(surface);
    *color = WrapForClient(s->clientColorSurface, s->engineColorSurface);
    *depth = WrapForClient(s->clientDepthSurface, s->engineDepthSurface);
}

// There is one request slot: a second request made before a present replaces the first.
void MetalRequestFrameCapture(uint64_t frameIndex)
{
    FrameCaptures& captures = Captures();
    std::lock_guard<std::mutex> lock(captures.lock);
    captures.requested = true;
    captures.requestedIndex = frameIndex;
}

// Waits at most timeoutMs for the frame's image. Go by the return value, not by the outputs: a
// capture that turns out invalid is swapped into them as well.
bool MetalTakeFrameCapture(uint64_t frameIndex, int timeoutMs, std::vector<uint8_t>& pixels, uint32_t& width,
                           uint32_t& height)
{
    FrameCaptures& captures = Captures();
    std::unique_lock<std::mutex> lock(captures.lock);
    // A request no present took: the frame was not presented.
    if (captures.requested && captures.requestedIndex == frameIndex)
    {
        // Withdrawn, so that a later present does not take it and deliver another frame's image
        // under this index.
        captures.requested = false;
        return false;
    }
    // Also true when the frame is not in flight, so an index nobody captured returns at once
    // instead of waiting for the timeout.
    auto ready = [&] {
        for (const FrameCaptures::Capture& c : captures.finished)
            if (c.index == frameIndex)
                return true;
        return !(captures.inFlight && captures.inFlightIndex == frameIndex);
    };
    // The lock is released while waiting, which lets the completion handler add its entry. The
    // result is ignored because the search below settles it, after a timeout too.
    captures.done.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    for (auto it = captures.finished.begin(); it != captures.finished.end(); ++it)
    {
        if (it->index != frameIndex)
            continue;
        // Copied out before the erase, which destroys the entry.
        const bool valid = it->valid;
        pixels.swap(it->pixels);
        width = it->width;
        height = it->height;
        captures.finished.erase(it);
        return valid;
    }
    return false;
}

void MetalSetWindowFrames(bool enabled)
{
    // The release store pairs with the acquire loads in ReadForWindow and MetalShowPresentedFrame;
    // turning it off stops both reading and showing.
    Window().enabled.store(enabled, std::memory_order_release);
}

// False also means that no new image has arrived since the last call, which is ordinary when this
// runs more often than presents complete.
bool MetalShowPresentedFrame(ShellWindow& window)
{
    WindowFrames& frames = Window();
    if (!frames.enabled.load(std::memory_order_acquire))
        return false;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    {
        std::lock_guard<std::mutex> lock(frames.lock);
        if (!frames.ready)
            return false;
        pixels.swap(frames.pixels);
        width = frames.width;
        height = frames.height;
        // Lets the next present start a read again. The swap above has already taken the pixels,
        // so the new image cannot overwrite the one being shown.
        frames.ready = false;
    }
    // Drawn after the lock is released, so a slow window does not block a completion handler.
    return window.ShowPixels(pixels.data(), (int)width, (int)height);
}
