#pragma once
// Device-independent render-target records: the render surface that a device
// allocates for one colour or depth buffer, the render-target setup handed to
// SetRenderTargets, render passes with their subpasses and attachments, the
// registry of dynamically scalable surfaces and two rectangle helpers.

#include <cstddef>
#include <cstdint>
#include <set>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Rect.h"

enum RenderSurfaceFlags : uint32_t
{
    // The backend could not create the surface (a system surface, which has
    // no buffer of its own, carries the same bit).
    kSurfaceCreateFailed = 0x40,
    kSurfaceCreateDynamicScale = 0x100,
    kSurfaceCreateNoDepth = 0x1000,
    kSurfaceCreateMemoryless = 0x2000,
    kSurfaceCreateTopOrigin = 0x8000
};

enum RenderTargetLoadAction : uint8_t
{
    kLoadActionLoad = 0,
    kLoadActionClear = 1,
    kLoadActionDontCare = 2
};

enum RenderTargetStoreAction : uint8_t
{
    kStoreActionStore = 0,
    kStoreActionResolve = 1,
    kStoreActionStoreAndResolve = 2,
    kStoreActionDontCare = 3
};

// The common head of every device's surface record; backend data follows
// (the device's GetRenderSurfaceSize gives the whole size).
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    uint32_t flags;
    int32_t dimension;   // texture dimension (colour) or depth format (depth)
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t isColor;
    uint8_t isBackBuffer;
    // Shared by surfaces that copy one description (allocated by the
    // backend under the device's label); null when not shared.
    int32_t* sharedRefCount;
};
static_assert(sizeof(RenderSurfaceBase) == 40, "the common surface head is 40 bytes");

struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxSupportedRenderTargets];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace;     // -1: not a cube face
    int32_t depthSlice;   // -1: all slices
    int32_t flags;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets];
    uint8_t colorStoreAction[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
    uint8_t padding[2];
};
static_assert(sizeof(RenderTargetSetup) == 112, "render-target setups are 112 bytes");
static_assert(offsetof(RenderTargetSetup, colorLoadAction) == 92, "render-target setup layout");

enum { kRenderTargetReadOnlyDepth = 0x40 };

struct SubPassDesc
{
    dynamic_array<int32_t> inputs{kMemDynamicArray};
    dynamic_array<int32_t> colors{kMemDynamicArray};
    uint32_t depthReadOnly = 0;
};

struct AttachmentDesc
{
    RenderSurfaceBase* surface = nullptr;
    int32_t loadAction = kLoadActionLoad;
    int32_t storeAction = kStoreActionStore;
    // Colour clear value; for the depth attachment clearValue[0] is the depth
    // and the second word the stencil value (see GetClearStencil).
    float clearValue[4] = {0, 0, 0, 0};
    // Packed sub-resource: bits 28-31 cube face, 20-27 mip level, 0-19 depth
    // slice, each sign-extended.
    uint32_t subResource = 0;

    int32_t GetClearStencil() const;
    void SetClearStencil(int32_t stencil);
    int GetCubeFace() const;
    int GetMipLevel() const;
    int GetDepthSlice() const;
    static uint32_t PackSubResource(int cubeFace, int mipLevel, int depthSlice);
};
static_assert(sizeof(AttachmentDesc) == 40, "attachment descriptions are 40 bytes");

struct RenderPassSetup
{
    dynamic_array<SubPassDesc> subPasses{kMemDynamicArray};
    dynamic_array<AttachmentDesc> attachments{kMemDynamicArray};
    int32_t depthAttachment = -1;
};

// Load and store actions of one subpass, per written colour and for depth.
struct SubPassLoadStore
{
    dynamic_array<uint8_t> colorLoad{kMemDynamicArray};
    dynamic_array<uint8_t> colorStore{kMemDynamicArray};
    int32_t depthLoad = kLoadActionLoad;
    int32_t depthStore = kStoreActionStore;
};

// Scale records the device receives: the registry's scales and the quality
// level's vSync count.
struct RenderScaleRecord
{
    float widthScale;
    float heightScale;
    int32_t vSyncCount;
};

class ScaledRenderSurfaceRegistry
{
public:
    enum { kScaleRecordCount = 5 };

    ScaledRenderSurfaceRegistry();

    // Inserts the surface; with scales other than 1 the current device scales it.
    void Register(RenderSurfaceBase* surface);
    // With resetScale and scales other than 1 the surface is scaled back to 1.
    // Answers whether the surface was registered.
    bool Unregister(RenderSurfaceBase* surface, bool resetScale);
    bool IsRegistered(RenderSurfaceBase* surface) const { return m_Surfaces.count(surface) != 0; }
    size_t GetSurfaceCount() const { return m_Surfaces.size(); }

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    // New scales, each above 0 and at most 1 (others are refused, logged):
    // the current device scales every registered surface and gets the next
    // scale record.
    bool SetScales(float widthScale, float heightScale);

    // Writes the scales and the vSync count into the next ring entry.
    const RenderScaleRecord& NextScaleRecord();

private:
    float m_WidthScale;
    float m_HeightScale;
    std::set<RenderSurfaceBase*> m_Surfaces;
    RenderScaleRecord m_ScaleRecords[kScaleRecordCount];
    int32_t m_NextRecord;
};

// Created on first use (and then handed its first scale record to the current
// device); destroyed at runtime clean-up.
ScaledRenderSurfaceRegistry& GetScaledRenderSurfaceRegistry();
ScaledRenderSurfaceRegistry* GetScaledRenderSurfaceRegistryIfExists();
void DestroyScaledRenderSurfaceRegistry();

// Where the quality settings answer the current level's vSync count; without
// it the scale records carry 0.
typedef int (*VSyncCountQuery)();
void SetVSyncCountQuery(VSyncCountQuery query);

// Whether a surface takes part in dynamic scaling: not failed, scalable, and a
// colour surface or a depth surface with a depth buffer.
bool IsScaledRenderSurface(const RenderSurfaceBase& surface);

// For top-origin backends: turns a bottom-origin rectangle on a back-buffer
// or top-origin surface into a top-origin one, clamped into the surface.
void FlipRectToTopOrigin(const RenderSurfaceBase* surface, RectInt& rect);
// The largest rectangle with the source's aspect ratio centred in the
// destination (32-bit products, truncating divisions, 0 for a zero divisor).
RectInt FitRectKeepAspect(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
// The same two helpers under the names the backends use.
inline RectInt FlipRectForSurface(RectInt rect, const RenderSurfaceBase* surface)
{
    FlipRectToTopOrigin(surface, rect);
    return rect;
}
inline RectInt FitRectWithAspect(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    return FitRectKeepAspect(srcWidth, srcHeight, dstWidth, dstHeight);
}
