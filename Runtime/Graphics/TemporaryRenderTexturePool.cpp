/*
 * Lends render textures out by description and takes them back for reuse. Acquire turns the
 * request into concrete values, searches the free list for a match and otherwise makes a texture;
 * both ways record the description and a new serial under the texture's instance id. Release moves
 * that record to the back of the free list with the current frame number, where Acquire, Reacquire
 * or the age check finds it. The pool stores ids rather than pointers, so a texture destroyed
 * elsewhere shows up as a failed lookup.
 */
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"

#include <cstdio>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Settings/PlayerSettings.h"

// The 64-byte pool is made and released with the other two; no container
// here draws from it.
VELMO_USES_SHARED_NODE_POOL(64)
VELMO_USES_SHARED_NODE_POOL(72)
VELMO_USES_SHARED_NODE_POOL(80)

namespace
{
// Hide flags of pooled textures: not saved, not shown, not unloaded.
constexpr int kTempRTHideFlags = 61;
// Awake mode of a texture made at run time.
constexpr AwakeFromLoadMode kTempRTAwakeMode = static_cast<AwakeFromLoadMode>(4);
// Every device this engine drives lacks dynamic resolution.
constexpr bool kDeviceHasDynamicResolution = false;

TemporaryRenderTexturePool* s_Pool = nullptr;

namespace temporary_render_texture_pool_local
{
bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }
} // namespace temporary_render_texture_pool_local

// Flags are compared through a mask: 0x2 against 0x6 differs in 0x4, which is in 0x554, so there
// is no match. 0x2 against 0x22 differs in 0x20, the lazy bit, which is outside the mask, so a
// lazy request can take a texture made at once and the reverse; Reuse then settles the difference.
bool DescsMatch(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    // The shadow sampling word is not compared: the texture's setting is
    // changed by its users.
    return a.m_Width == b.m_Width && a.m_Height == b.m_Height && a.m_AntiAliasing == b.m_AntiAliasing &&
           a.m_VolumeDepth == b.m_VolumeDepth && a.m_BindMS == b.m_BindMS && a.m_ColorFormat == b.m_ColorFormat &&
           a.m_DepthFormat == b.m_DepthFormat && a.m_Dimension == b.m_Dimension && a.m_VRUsage == b.m_VRUsage &&
           a.m_Memoryless == b.m_Memoryless &&
           ((a.m_CreationFlags ^ b.m_CreationFlags) & kTempRTMatchedFlags) == 0;
}

// Null when the id no longer names an object or names one of another type, so callers must test
// the result even for ids the pool itself recorded.
RenderTexture* LiveTexture(int32_t id)
{
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

void DestroyTexture(int32_t id)
{
    if (RenderTexture* texture = LiveTexture(id))
        DestroyObject(texture);
}

// Default formats, colour space and a size taken from the camera; false for
// a request that cannot be met.
bool ResolveDesc(RenderTextureDesc& desc)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    // The placeholder formats are replaced before the sRGB test below, so a default HDR request is
    // recognised as HDR there. It also means free entries hold concrete formats, and a default
    // request matches an explicit one for the same format.
    const int defaultHDR = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : kRTFormatDefaultHDR;
    if (desc.m_ColorFormat == kRTFormatDefaultHDR)
        desc.m_ColorFormat = defaultHDR;
    else if (desc.m_ColorFormat == kRTFormatDefault && device != nullptr)
        desc.m_ColorFormat = device->GetDefaultRenderTextureFormat();

    // sRGB exists only in the linear colour space, and not for HDR targets.
    if (GetActiveColorSpace() != 1 || desc.m_ColorFormat == defaultHDR)
        desc.m_CreationFlags &= ~kRTSRGB;

    if (desc.m_Width < 1 || desc.m_Height < 1)
    {
        RectInt viewport;
        if (desc.m_Dimension == kTexDimCube || !RenderTexture::GetCameraViewport(viewport))
            return false;
        // Zero means the full viewport and a negative size a fraction of it: -2 in a viewport 1920
        // wide gives 960. A division that reaches 0, such as 2 / 4, is raised to 1 below. Both
        // sides come from the viewport as soon as either is below 1.
        desc.m_Width = desc.m_Width < 0 ? viewport.width / -desc.m_Width : viewport.width;
        desc.m_Height = desc.m_Height < 0 ? viewport.height / -desc.m_Height : viewport.height;
        desc.m_Width = desc.m_Width < 1 ? 1 : desc.m_Width;
        desc.m_Height = desc.m_Height < 1 ? 1 : desc.m_Height;
    }
    // Cube faces must be square with a power-of-two side: 256x256 passes, 256x128 and 100x100 are
    // refused.
    if (desc.m_Dimension == kTexDimCube && (desc.m_Width != desc.m_Height || !temporary_render_texture_pool_local::IsPowerOfTwo(desc.m_Width)))
        return false;
    return desc.m_AntiAliasing >= 1;
}
}

static_assert(sizeof(RenderTextureDesc) == 48, "the descriptor is twelve words");

TemporaryRenderTexturePool::TemporaryRenderTexturePool() : m_StereoMode(0), m_CreationCount(0), m_FrameCounter(0), m_HandOutSerial(0)
{
#if defined(__GLIBCXX__)
    static_assert(sizeof(std::_List_node<FreeEntry>) == 72, "a free entry's node fills one block");
    // The sum is 32 bytes of tree links, a 4-byte key and eleven 4-byte words, 80 in all. Keeping
    // the twelfth word would need 84 bytes and outgrow the block. The list node above is 16 bytes
    // of links, two 4-byte numbers and the 48-byte descriptor, 72 in all.
    static_assert(sizeof(std::_Rb_tree_node<HandedOutMap::value_type>) == 80, "a handed-out node fills one block");
#endif
}

TemporaryRenderTexturePool::~TemporaryRenderTexturePool()
{
    Cleanup();
}

TemporaryRenderTexturePool::HandedOutDesc TemporaryRenderTexturePool::PackDesc(const RenderTextureDesc& d)
{
    // The values are positional and nearly all of one type, so their order must follow the fields
    // of HandedOutDesc; a swap would compile unnoticed. UnpackDesc has to be kept in step.
    return HandedOutDesc{d.m_Width, d.m_Height, d.m_AntiAliasing, d.m_VolumeDepth, d.m_BindMS, d.m_ColorFormat,
                         d.m_DepthFormat, d.m_Dimension, d.m_VRUsage, d.m_CreationFlags, d.m_Memoryless};
}

RenderTextureDesc TemporaryRenderTexturePool::UnpackDesc(const HandedOutDesc& p)
{
    RenderTextureDesc d;
    d.m_Width = p.width;
    d.m_Height = p.height;
    d.m_AntiAliasing = p.antiAliasing;
    d.m_VolumeDepth = p.volumeDepth;
    d.m_BindMS = p.bindMS;
    d.m_ColorFormat = p.colorFormat;
    d.m_DepthFormat = p.depthFormat;
    d.m_Dimension = p.dimension;
    // The packed form has no such word, so a texture coming back gets this fixed value whatever
    // its first request asked for.
    d.m_ShadowSamplingMode = kShadowSamplingUntouched;
    d.m_VRUsage = p.vrUsage;
    d.m_CreationFlags = p.creationFlags;
    d.m_Memoryless = p.memoryless;
    return d;
}

bool TemporaryRenderTexturePool::IsHandedOut(const RenderTexture* texture) const
{
    return texture != nullptr && m_HandedOut.count(texture->GetInstanceID()) != 0;
}

TemporaryRenderTexturePool::FreeList::iterator TemporaryRenderTexturePool::FindFree(const RenderTextureDesc& desc)
{
    // The search runs from the oldest release to the newest. Entries whose texture has died are
    // passed over and stay listed until the age check removes them.
    for (auto entry = m_Free.begin(); entry != m_Free.end(); ++entry)
        if (DescsMatch(entry->desc, desc) && LiveTexture(entry->textureID) != nullptr)
            return entry;
    return m_Free.end();
}

RenderTexture* TemporaryRenderTexturePool::Reuse(FreeList::iterator entry, const RenderTextureDesc& desc)
{
    // The id is copied because the erase frees the node that holds it. For the same reason desc
    // must not refer into that node.
    const int32_t id = entry->textureID;
    m_Free.erase(entry);
    RenderTexture* texture = LiveTexture(id);
    m_HandedOut[id] = PackDesc(desc);
    m_HandOutSerials[id] = ++m_HandOutSerial;

    // The previous user may have changed the sampler state, so it is put back to fixed values.
    // These writes go round the setters of Texture, hence the explicit ApplySettings.
    GLTextureSettings& settings = texture->GetSettings();
    settings.m_FilterMode = kTexFilterBilinear;
    settings.m_Aniso = 0;
    settings.m_MipBias = 0.0f;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    texture->ApplySettings();

    const bool lazy = (desc.m_CreationFlags & kRTCreateLazily) != 0;
    texture->SetCreationFlags((texture->GetCreationFlags() & ~kRTCreateLazily) | (lazy ? kRTCreateLazily : 0));
    // Matching ignores the lazy bit, so the surfaces may be in either state here. A lazy request
    // drops them until first use; any other request needs them now.
    if (lazy)
        texture->Release();
    else if (!texture->IsCreated())
        texture->Create(); // made lazily by an earlier request
    // A previous user may have flipped the texel size for a flipped target.
    texture->CorrectVerticalTexelSize(true);
    return texture;
}

RenderTexture* TemporaryRenderTexturePool::Create(const RenderTextureDesc& desc)
{
    ++m_CreationCount;
    RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(
        TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kTempRTHideFlags);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_CreationCount, desc.m_Width, desc.m_Height);
    texture->SetName(name);
    texture->SetRenderTextureDesc(desc);
    // This changes the texture alone. The record made below is packed from desc and keeps the
    // requested flag, so later matching still works on what was asked for.
    if ((desc.m_CreationFlags & kRTDynamicallyScalable) && !kDeviceHasDynamicResolution)
        texture->SetUseDynamicScale(false);
    texture->AwakeAfterLoad(kTempRTAwakeMode);
    if ((desc.m_CreationFlags & kRTCreateLazily) == 0)
        texture->Create();
    m_HandedOut[texture->GetInstanceID()] = PackDesc(desc);
    m_HandOutSerials[texture->GetInstanceID()] = ++m_HandOutSerial;
    return texture;
}

RenderTexture* TemporaryRenderTexturePool::Acquire(const RenderTextureDesc& request)
{
    RenderTextureDesc desc = request;
    if (!ResolveDesc(desc))
        return nullptr;
    const FreeList::iterator entry = FindFree(desc);
    if (entry != m_Free.end())
        return Reuse(entry, desc);
    return Create(desc);
}

void TemporaryRenderTexturePool::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const auto found = m_HandedOut.find(texture->GetInstanceID());
    if (found == m_HandedOut.end())
    {
        ErrorStringWithInstanceID("Attempting to release RenderTexture that were not gotten as a temp buffer",
                                  texture->GetInstanceID());
        return;
    }
    // The entry is built from the map node before that node is erased. The serial stays in
    // m_HandOutSerials, which lets Reacquire recognise the texture later. A second Release of the
    // same texture finds no record and ends in the error above.
    m_Free.push_back(FreeEntry{m_FrameCounter, found->first, UnpackDesc(found->second)});
    m_HandedOut.erase(found);
    // Its contents are no longer needed: the device may drop them.
    texture->SetSurfaceHint(false);
}

uint32_t TemporaryRenderTexturePool::GetHandOutSerial(const RenderTexture* texture) const
{
    if (texture == nullptr)
        return 0;
    // A texture already given back answers 0, so a user who means to call Reacquire must read the
    // serial before Release.
    if (!IsHandedOut(texture))
        return 0;
    const auto found = m_HandOutSerials.find(texture->GetInstanceID());
    return found != m_HandOutSerials.end() ? found->second : 0;
}

RenderTexture* TemporaryRenderTexturePool::Reacquire(int32_t textureID, uint32_t serial)
{
    for (auto it = m_Free.rbegin(); it != m_Free.rend(); ++it)
    {
        if (it->textureID != textureID)
            continue;
        const auto latest = m_HandOutSerials.find(textureID);
        // If a texture was lent with serial 7, released, and lent to someone else as 8, asking
        // with 7 fails here. Serial 0 stands for no hand-out and is refused.
        const bool untouched = serial != 0 && latest != m_HandOutSerials.end() && latest->second == serial;
        RenderTexture* texture = untouched ? LiveTexture(textureID) : nullptr;
        if (texture == nullptr || !texture->IsCreated())
            return nullptr;
        const RenderTextureDesc desc = it->desc; // the entry's node goes back to its pool
        // A reverse iterator's base is the element after the one it refers to, so stepping on once
        // first yields the forward iterator of this same entry.
        return Reuse(std::next(it).base(), desc);
    }
    return nullptr;
}

void TemporaryRenderTexturePool::GarbageCollect(int maximumAge)
{
    // The counter wraps instead of overflowing; an entry from before the wrap
    // has a negative age and goes.
    m_FrameCounter = (int32_t)((uint32_t)m_FrameCounter + 1u);
    DestroyUnused(maximumAge);
}

void TemporaryRenderTexturePool::DestroyUnused(int maximumAge)
{
    for (auto entry = m_Free.begin(); entry != m_Free.end();)
    {
        // The subtraction is unsigned, so it stays correct across the wrap: released at 2147483647
        // and checked at -2147483648 gives age 1. With a maximum of 15, a texture released in
        // frame 10 survives frame 25 and is destroyed in frame 26.
        const int32_t age = (int32_t)((uint32_t)m_FrameCounter - (uint32_t)entry->releaseFrame);
        if (age > maximumAge || age < 0)
        {
            const int32_t id = entry->textureID;
            entry = m_Free.erase(entry);
            m_HandOutSerials.erase(id);
            DestroyTexture(id);
        }
        else
            ++entry;
    }
}

void TemporaryRenderTexturePool::Cleanup()
{
    // Take the containers first: destruction may call back into the pool.
    HandedOutMap handedOut;
    handedOut.swap(m_HandedOut);
    FreeList free;
    free.swap(m_Free);
    // The serial counter itself is not reset, so numbers given out before the cleanup are not
    // issued again right after it. Textures still lent out are destroyed as well, so their users
    // must drop their pointers.
    m_HandOutSerials.clear();
    for (const auto& item : handedOut)
        DestroyTexture(item.first);
    for (const FreeEntry& entry : free)
        DestroyTexture(entry.textureID);
}

TemporaryRenderTexturePool* GetTemporaryRenderTexturePool() { return s_Pool; }

void CreateTemporaryRenderTexturePool()
{
    if (s_Pool == nullptr)
        s_Pool = VELMO_NEW(TemporaryRenderTexturePool, kMemBaseObject);
}

void DestroyTemporaryRenderTexturePool()
{
    TemporaryRenderTexturePool* pool = s_Pool;
    // The global is cleared before the deletion, so code that runs while textures are being
    // destroyed gets a null pool instead of a half-destroyed one.
    s_Pool = nullptr;
    if (pool != nullptr)
        VELMO_DELETE(pool, kMemBaseObject);
}

RenderTexture* GetTemporaryRenderTexture(TemporaryRenderTexturePool* pool, int width, int height, int depthFormat,
                                         int colorFormat, uint32_t flags, int slices, int readWrite, int samples,
                                         uint32_t memoryless)
{
    RenderTextureDesc desc;
    desc.m_Width = width;
    desc.m_Height = height;
    desc.m_AntiAliasing = samples;
    desc.m_VolumeDepth = slices;
    desc.m_BindMS = 0;
    desc.m_ColorFormat = colorFormat;
    desc.m_DepthFormat = depthFormat;
    desc.m_Dimension = (flags & kTempRTCube) ? kTexDimCube : (flags & kTempRTArray) ? kTexDim2DArray : kTexDim2D;
    desc.m_ShadowSamplingMode = kShadowSamplingUntouched;
    desc.m_VRUsage = 0;
    // Request bits are moved to their descriptor places. With flags 0x42, 0x2 becomes 0x20 (lazy)
    // and 0x40 becomes 0x400 before the last mask; 0x10 (random write) keeps its place. The base
    // is 0x2 for linear and 0x6 for sRGB, and ResolveDesc may still take the sRGB bit away.
    desc.m_CreationFlags = (flags & kTempRTRandomWrite) | (readWrite == 1 ? 0x2u : 0x6u) | (((flags >> 1) << 5) & 0x60u) |
                           kRTAllowVerticalFlip | (((flags >> 6) << 10) & kRTDynamicallyScalable);
    desc.m_Memoryless = memoryless;
    return AcquireTemporaryRenderTexture(pool, desc);
}

RenderTexture* GetTemporaryRenderTexture(TemporaryRenderTexturePool* pool, int width, int height, int depthFormat,
                                         int colorFormat, uint32_t flags, int readWrite, int samples,
                                         uint32_t memoryless)
{
    return GetTemporaryRenderTexture(pool, width, height, depthFormat, colorFormat, flags, 1, readWrite, samples,
                                     memoryless);
}

RenderTexture* AcquireTemporaryRenderTexture(TemporaryRenderTexturePool* pool, const RenderTextureDesc& desc)
{
    return pool != nullptr ? pool->Acquire(desc) : nullptr;
}

void ReleaseTemporaryRenderTexture(TemporaryRenderTexturePool* pool, RenderTexture* texture)
{
    if (pool != nullptr)
        pool->Release(texture);
}

void CollectTemporaryRenderTexturesForFrame()
{
    if (s_Pool != nullptr)
        s_Pool->GarbageCollect(kTempRTMaximumAge);
}

void RegisterTemporaryRenderTexturePoolCallbacks()
{
    GetPlayerLoopCallbacks().temporaryRenderTextureCollect = &CollectTemporaryRenderTexturesForFrame;
}

void UnregisterTemporaryRenderTexturePoolCallbacks()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    // The hook is cleared only while it still points at this function, so a replacement installed
    // by other code is left alone.
    if (table.temporaryRenderTextureCollect == &CollectTemporaryRenderTexturesForFrame)
        table.temporaryRenderTextureCollect = nullptr;
}
