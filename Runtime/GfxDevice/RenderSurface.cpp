/*
 * Packs and unpacks attachment fields, tracks the surfaces that follow the dynamic resolution
 * scale, and does the rectangle arithmetic for render targets. The registry is one object, built
 * by the first call of its getter and held in a file-static pointer until runtime clean-up. A
 * scale change runs from SetScales to the current device, surface by surface, and ends with a
 * record taken from a small ring. The rectangle helpers share no state with the registry and
 * depend only on their arguments.
 */
#include "Runtime/GfxDevice/RenderSurface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

// ---- Attachment sub-resource word

static int SignExtend(uint32_t value, int bits)
{
    // Flipping the sign bit and subtracting it again copies it into all higher bits. With 4 bits,
    // 15 becomes 7 and then 7 - 8 = -1, while 5 becomes 13 and then 5. The value must have no bits
    // set above the field.
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int>((value ^ sign) - sign);
}

int32_t AttachmentDesc::GetClearStencil() const
{
    // The float slot holds the integer's raw bits, so it is copied bytewise; a numeric conversion
    // would change the stencil value.
    int32_t stencil;
    std::memcpy(&stencil, &clearValue[1], sizeof(stencil));
    return stencil;
}

void AttachmentDesc::SetClearStencil(int32_t stencil) { std::memcpy(&clearValue[1], &stencil, sizeof(stencil)); }
int AttachmentDesc::GetCubeFace() const { return SignExtend(subResource >> 28, 4); }
int AttachmentDesc::GetMipLevel() const { return SignExtend((subResource >> 20) & 0xFF, 8); }
int AttachmentDesc::GetDepthSlice() const { return SignExtend(subResource & 0xFFFFF, 20); }

uint32_t AttachmentDesc::PackSubResource(int cubeFace, int mipLevel, int depthSlice)
{
    // Masking keeps a negative field from spilling into its neighbours: slice -1 is stored as
    // 0xFFFFF and reads back as -1. Values outside a field's signed range do not survive, so mip
    // level 128 reads back as -128.
    return (static_cast<uint32_t>(cubeFace) & 0xF) << 28 | (static_cast<uint32_t>(mipLevel) & 0xFF) << 20 |
           (static_cast<uint32_t>(depthSlice) & 0xFFFFF);
}

// ---- Scaled-surface registry

namespace
{
ScaledRenderSurfaceRegistry* s_ScaledRegistry = nullptr;
VSyncCountQuery s_VSyncCountQuery = nullptr;

void DestroyScaledRegistryCallback(void*) { DestroyScaledRenderSurfaceRegistry(); }
RegisterRuntimeInitializeAndCleanup s_ScaledRegistryCleanup(nullptr, &DestroyScaledRegistryCallback, 0);
}

ScaledRenderSurfaceRegistry::ScaledRenderSurfaceRegistry()
    : m_WidthScale(1.0f), m_HeightScale(1.0f), m_ScaleRecords(), m_NextRecord(0)
{
}

void ScaledRenderSurfaceRegistry::Register(RenderSurfaceBase* surface)
{
    // The set ignores a surface that is already present, but the device call below is still made
    // for it.
    m_Surfaces.insert(surface);
    if (m_WidthScale != 1.0f || m_HeightScale != 1.0f)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->SetSurfaceScale(surface, m_WidthScale, m_HeightScale);
}

bool ScaledRenderSurfaceRegistry::Unregister(RenderSurfaceBase* surface, bool resetScale)
{
    if (resetScale && (m_WidthScale != 1.0f || m_HeightScale != 1.0f))
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->SetSurfaceScale(surface, 1.0f, 1.0f);
    return m_Surfaces.erase(surface) != 0;
}

bool ScaledRenderSurfaceRegistry::SetScales(float widthScale, float heightScale)
{
    // Written as negated range tests so that NaN, which fails every comparison, is refused too. A
    // refused call leaves both old scales in place.
    if (!(widthScale > 0.0f && widthScale <= 1.0f) || !(heightScale > 0.0f && heightScale <= 1.0f))
    {
        ErrorString("Dynamic resolution scales must be above 0 and at most 1");
        return false;
    }
    m_WidthScale = widthScale;
    m_HeightScale = heightScale;
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        for (RenderSurfaceBase* surface : m_Surfaces)
            device->SetSurfaceScale(surface, widthScale, heightScale);
        device->SetRenderScaleRecord(&NextScaleRecord());
    }
    return true;
}

const RenderScaleRecord& ScaledRenderSurfaceRegistry::NextScaleRecord()
{
    // The device is given the address of a ring entry, so a record keeps its contents until
    // kScaleRecordCount further calls come round to it again.
    RenderScaleRecord& record = m_ScaleRecords[m_NextRecord];
    record.widthScale = m_WidthScale;
    record.heightScale = m_HeightScale;
    record.vSyncCount = s_VSyncCountQuery != nullptr ? s_VSyncCountQuery() : 0;
    m_NextRecord = (m_NextRecord + 1) % kScaleRecordCount;
    return record;
}

ScaledRenderSurfaceRegistry& GetScaledRenderSurfaceRegistry()
{
    if (s_ScaledRegistry == nullptr)
    {
        void* memory = VELMO_MALLOC_ALIGNED(kMemManager, sizeof(ScaledRenderSurfaceRegistry), 16);
        // The pointer is set before the device is called, and the object is built in raw aligned
        // memory, which is why destruction calls the destructor and frees the memory separately.
        s_ScaledRegistry = new (memory) ScaledRenderSurfaceRegistry();
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->SetRenderScaleRecord(&s_ScaledRegistry->NextScaleRecord());
    }
    return *s_ScaledRegistry;
}

ScaledRenderSurfaceRegistry* GetScaledRenderSurfaceRegistryIfExists() { return s_ScaledRegistry; }

void DestroyScaledRenderSurfaceRegistry()
{
    if (s_ScaledRegistry == nullptr)
        return;
    s_ScaledRegistry->~ScaledRenderSurfaceRegistry();
    VELMO_FREE(kMemManager, s_ScaledRegistry);
    s_ScaledRegistry = nullptr;
}

void SetVSyncCountQuery(VSyncCountQuery query) { s_VSyncCountQuery = query; }

bool IsScaledRenderSurface(const RenderSurfaceBase& surface)
{
    // One comparison tests both bits: the scale bit must be set and the failed bit clear.
    if ((surface.flags & (kSurfaceCreateFailed | kSurfaceCreateDynamicScale)) != kSurfaceCreateDynamicScale)
        return false;
    return surface.isColor || (surface.flags & kSurfaceCreateNoDepth) == 0;
}

// ---- Rectangle helpers

void FlipRectToTopOrigin(const RenderSurfaceBase* surface, RectInt& rect)
{
    if (surface == nullptr || !(surface->isBackBuffer || (surface->flags & kSurfaceCreateTopOrigin)))
        return;
    // d and a are the rectangle's two edges measured from the top. On a surface 100 high, y 10 and
    // height 30 give 90 and 60, hence y 60 and height 30; y 80 gives 20 and -10, cut to y 0 and
    // height 20. Taking min and max also copes with a negative height.
    const int d = surface->height - rect.y;
    const int a = d - rect.height;
    const int newY = std::max(0, std::min(a, d));
    const int newHeight = std::max(0, std::max(a, d) - newY);
    rect.y = newY;
    rect.height = newHeight;
}

// Truncating 32-bit division; a zero divisor gives 0, -1 negates (without
// the overflow of INT_MIN / -1).
static int32_t SafeDivide(int32_t numerator, int32_t denominator)
{
    if (denominator == 0)
        return 0;
    if (denominator == -1)
        return static_cast<int32_t>(0u - static_cast<uint32_t>(numerator));
    return numerator / denominator;
}

static int32_t Multiply32(int32_t a, int32_t b)
{
    // The product is formed unsigned because signed overflow is undefined in C++, whereas this
    // wraps.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

RectInt FitRectKeepAspect(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    RectInt result;
    // Cross-multiplying compares the aspect ratios without dividing. A 100x200 source in 400x400
    // compares 40000 with 80000 and becomes 200 wide at x 100. A 1920x1080 source in 1000x1000
    // takes the other branch: 562 high at y 219. Equal ratios also go there and fill the
    // destination.
    if (Multiply32(srcWidth, dstHeight) < Multiply32(srcHeight, dstWidth))
    {
        result.width = SafeDivide(Multiply32(srcWidth, dstHeight), srcHeight);
        result.height = dstHeight;
        result.x = SafeDivide(static_cast<int32_t>(static_cast<uint32_t>(dstWidth) - static_cast<uint32_t>(result.width)), 2);
        result.y = 0;
    }
    else
    {
        result.width = dstWidth;
        result.height = SafeDivide(Multiply32(srcHeight, dstWidth), srcWidth);
        result.x = 0;
        result.y = SafeDivide(static_cast<int32_t>(static_cast<uint32_t>(dstHeight) - static_cast<uint32_t>(result.height)), 2);
    }
    return result;
}
