#pragma once
// The fixed points of a camera render where attached command buffers run,
// and the table through which the command-buffer code serves the camera's
// lists. The list type and its executor live in the command-buffer library,
// which itself draws through cameras; it installs this table when it starts,
// so the camera library never links against it.

#include <cstdint>

class EventCommandBufferLists;
class RenderingCommandBuffer;
class RenderNodeQueue;
struct ShaderPassContext;

enum CameraEvent
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture,
    kCameraEventBeforeDepthNormalsTexture,
    kCameraEventAfterDepthNormalsTexture,
    kCameraEventBeforeGBuffer,
    kCameraEventAfterGBuffer,
    kCameraEventBeforeLighting,
    kCameraEventAfterLighting,
    kCameraEventBeforeFinalPass,
    kCameraEventAfterFinalPass,
    kCameraEventBeforeForwardOpaque,
    kCameraEventAfterForwardOpaque,
    kCameraEventBeforeImageEffectsOpaque,
    kCameraEventAfterImageEffectsOpaque,
    kCameraEventBeforeSkybox,
    kCameraEventAfterSkybox,
    kCameraEventBeforeForwardAlpha,
    kCameraEventAfterForwardAlpha,
    kCameraEventBeforeImageEffects,
    kCameraEventAfterImageEffects,
    kCameraEventAfterEverything,
    kCameraEventBeforeReflections,
    kCameraEventAfterReflections,
    kCameraEventBeforeHaloAndLensFlares,
    kCameraEventAfterHaloAndLensFlares,
    kCameraEventCount
};

// Kinds of the camera's native render callbacks: each runs just before the
// command buffers of one forward event.
enum CameraRenderCallbackKind
{
    kCameraCallbackBeforeForwardAlpha = 0,   // before event 16
    kCameraCallbackBeforeForwardOpaque = 1,  // before event 10
    kCameraCallbackAfterForwardAlpha = 2     // before event 17
};

struct CameraCommandBufferHooks
{
    EventCommandBufferLists* (*createLists)(int eventCount);
    void (*destroyLists)(EventCommandBufferLists* lists);
    // Takes a reference for the list.
    void (*add)(EventCommandBufferLists& lists, int event, RenderingCommandBuffer* buffer);
    // Drops every entry of the buffer at the event.
    void (*remove)(EventCommandBufferLists& lists, int event, RenderingCommandBuffer* buffer);
    void (*removeEvent)(EventCommandBufferLists& lists, int event);
    void (*removeAll)(EventCommandBufferLists& lists);
    int (*countAt)(const EventCommandBufferLists& lists, int event);
    int (*totalCount)(const EventCommandBufferLists& lists);
    RenderingCommandBuffer* (*bufferAt)(const EventCommandBufferLists& lists, int event, int index);
    void (*execute)(EventCommandBufferLists& lists, int event, ShaderPassContext& context, RenderNodeQueue& queue);
    void (*releaseFrameResources)(EventCommandBufferLists& lists);
};

// Null uninstalls; cameras then refuse new buffers (logged).
void SetCameraCommandBufferHooks(const CameraCommandBufferHooks* hooks);
const CameraCommandBufferHooks* GetCameraCommandBufferHooks();

typedef void (*CameraRenderCallback)(class Camera& camera, void* userData);
