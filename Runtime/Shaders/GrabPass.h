#pragma once
// Grab passes: the current render target copied into a temporary render
// texture published under the pass's texture name ("_GrabTexture" by
// default). Directly (each grab copies now) or through a render loop's map
// prepared before drawing, where a named texture is grabbed once per loop.

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class ShaderPass;
struct RenderSurfaceBase;

// What a grab asks of the rendering camera.
struct GrabPassCamera
{
    RectInt pixelRect;      // the pixel viewport
    RectInt renderRect;     // the render rectangle, in whole pixels
    int32_t colorFormat = kRTFormatDefault; // the format it renders in (HDR or not)
    bool dynamicResolution = false;
};

// Installed by the camera code; null (or false) when no camera renders.
// Without it, the render-texture camera hook's viewport stands in for both
// rectangles, in the default (non-HDR) format.
typedef bool (*GrabPassCameraQuery)(GrabPassCamera& camera);
void SetGrabPassCameraQuery(GrabPassCameraQuery query);
bool GetGrabPassCamera(GrabPassCamera& camera);

enum { kGrabDefaultName = 1 << 0, kGrabAlreadyGrabbed = 1 << 1 };

struct GrabPassTexture
{
    explicit GrabPassTexture(MemLabelId label) : properties(label) {}
    ShaderPropertySheet properties; // the one texture property
    RenderSurfaceBase* surface = nullptr;
    RenderTextureDesc desc;
    RectInt rect;
    int32_t flags = 0;
};

// A render loop's grab textures by property id.
struct GrabPassTextures
{
    explicit GrabPassTextures(MemLabelId label) : label(label) {}
    ~GrabPassTextures() { Clear(); }
    GrabPassTextures(const GrabPassTextures&) = delete;
    GrabPassTextures& operator=(const GrabPassTextures&) = delete;
    void Clear();

    MemLabelId label;
    std::map<int32_t, GrabPassTexture*> records;
};

// The grab texture for a name: a fresh temporary texture for the default
// name (the previous one goes back to the pool), the texture already made
// for a named one (alreadyGrabbed then true). copyNow grabs the current
// target into a new texture.
RenderTexture* GetGrabTexture(const GrabPassCamera& camera, int32_t name, bool isDefault, bool copyNow, bool& alreadyGrabbed);
// Makes the map's record for a grab pass before the loop draws; false
// when no texture or surface could be had.
bool PrepareGrabPass(GrabPassTextures& map, const ShaderPass& pass, const GrabPassCamera& camera);
// Runs a grab pass: through the map's record when a map is given, else
// directly with the current camera. The texture lands in the context.
void ApplyGrabPass(const ShaderPass& pass, ShaderPassContext& context, GrabPassTextures* map);
// Gives every grab texture back to the temporary pool (after each camera).
void ReleaseGrabTextures();
// Drops them without releasing: the pool has destroyed them already.
void ForgetGrabTextures();
int32_t GetDefaultGrabTextureName();
