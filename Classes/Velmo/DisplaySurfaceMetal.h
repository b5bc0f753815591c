#pragma once
// The Metal form of a display's surface record: the view's drawable layer,
// a ring of three proxy textures the engine renders into until it needs the
// real drawable, the off-screen and multisampled targets, depth and stencil
// textures, the engine surfaces that wrap them, and the frame sequence
// (proxy in place, drawable taken late, presented on the engine's current
// command buffer). Headless, a requested frame's presented image is read
// back through the layer for screenshots.
#include "Classes/Velmo/DisplaySurface.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class ShellWindow;

namespace Metal
{
    class CommandQueue;
    class Device;
    class Drawable;
    class Layer;
    class Texture;
}

struct VelmoDisplaySurfaceMTL : VelmoDisplaySurfaceBase
{
    Metal::Layer* metalLayer;          // retained
    Metal::Device* device;             // retained
    Metal::CommandQueue* commandQueue; // retained
    Metal::CommandQueue* secondCommandQueue;
    Metal::Drawable* drawable;         // the frame's drawable, null until acquired
    Metal::Texture* drawableProxies[3];
    int32_t metalSpareA;
    int32_t proxyIndex;
    std::atomic<int32_t> proxyState;
    std::atomic<int32_t> proxySlots[3];
    Metal::Texture* systemColorTexture;
    Metal::Texture* targetColorRT;
    Metal::Texture* targetAAColorRT;
    Metal::Texture* depthTexture;
    Metal::Texture* stencilTexture;
    uint32_t colorFormat;
    uint32_t metalSpareB;
    int32_t framebufferOnly;
    // objc_sync_enter on the layer object: guards the proxy ring.
    std::mutex layerLock;
    // When the engine talks to a device client, the records it is given for
    // the engine surfaces (their backend: the real surfaces above).
    RenderSurfaceBase* clientColorSurface;
    RenderSurfaceBase* clientDepthSurface;
};

// Format of the layer, proxies and targets from the record's flags.
uint32_t MetalColorFormatFor(int32_t wideGamut, int32_t srgbRendering);

// A zero-filled record on the view's layer, the shell's default device and
// two command queues; null without a Metal device.
VelmoDisplaySurfaceMTL* CreateDisplaySurfaceMTL(Metal::Layer* layer);
void DestroyDisplaySurfaceMTL(VelmoDisplaySurfaceMTL* surface);

void InstallMetalCompatibilityShims(Metal::Device* device);
void MetalMarkMSAASupported();
void MetalBuildDrawableProxies(VelmoDisplaySurfaceMTL* surface);
void MetalReleaseSystemTexture(VelmoDisplaySurfaceMTL* surface);
void MetalBuildTargetTextures(VelmoDisplaySurfaceMTL* surface);
void MetalReleaseTargetTextures(VelmoDisplaySurfaceMTL* surface);
void MetalBuildDepthTextures(VelmoDisplaySurfaceMTL* surface);
void MetalReleaseDepthTextures(VelmoDisplaySurfaceMTL* surface);
void MetalWrapEngineSurfaces(VelmoDisplaySurfaceMTL* surface);
void MetalReleaseEngineSurfaces(VelmoDisplaySurfaceMTL* surface);
void MetalBeginDisplayFrame(VelmoDisplaySurfaceMTL* surface);
void MetalEndDisplayFrame(VelmoDisplaySurfaceMTL* surface);
void MetalPreparePresent(VelmoDisplaySurfaceMTL* surface);
void MetalPresentFrame(VelmoDisplaySurfaceMTL* surface);
// The drawable's texture, taken now (the record keeps the drawable); null
// for no record or when no drawable is available.
Metal::Texture* MetalAcquireDrawable(VelmoDisplaySurfaceMTL* surface);

// The engine surfaces as the engine's current device knows them: the
// record's own, or, with a device client in between, records of the client
// over them.
void EngineFacingSurfaces(VelmoDisplaySurfaceBase* surface, RenderSurfaceBase** color, RenderSurfaceBase** depth);

// Screenshots cross threads: the frame loop asks for the next presented
// frame under its index; the present (on whatever thread runs the device)
// reads the image once the presenting command buffer completed.
void MetalRequestFrameCapture(uint64_t frameIndex);
// Waits up to `timeoutMs` for the capture of that frame; false when none
// came (the frame presented nothing). Pixels are RGBA, bottom row first.
bool MetalTakeFrameCapture(uint64_t frameIndex, int timeoutMs, std::vector<uint8_t>& pixels, uint32_t& width,
                           uint32_t& height);

// In a window the shell shows the presented drawables: once enabled, each
// present whose image the window has taken reads the next one when its
// command buffer completes (on the layer's thread), and the main thread
// copies the newest read image into the window.
void MetalSetWindowFrames(bool enabled);
// Main thread: shows the newest presented image not yet shown; false when
// there is none (or the copy failed, logged by the window).
bool MetalShowPresentedFrame(ShellWindow& window);
