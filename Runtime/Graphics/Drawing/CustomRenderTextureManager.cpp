/*
 * Keeps a set of render textures whose contents are drawn by materials, and once per frame
 * initialises and redraws those that are due. Update drives the frame: it refreshes dependencies,
 * zones and second buffers, then initialises, then draws the queued textures and after them the
 * continuous ones. RebuildZones prepares arrays and batches that UpdateSlice later feeds to the
 * material, so zones must be rebuilt before drawing. The work queues hold plain pointers, which
 * RemoveTexture must take out before a texture goes away. Functions at the end create the single
 * manager and connect it to the player loop.
 */
#include "Runtime/Graphics/Drawing/CustomRenderTextureManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Drawing/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/VelmoPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_ColorName("_Color");
FastPropertyName s_MainTexName("_MainTex");

// Upper limit for one batch and also the array length that OnGraphicsCallback sets on the
// materials; the two uses must stay equal.
const int kZonesPerBatch = 16;
const int kHideAndDontSave = 61;

CustomRenderTextureManager* s_Manager = nullptr;

int32_t InstanceID(const RenderTexture* texture) { return texture ? texture->GetInstanceID() : 0; }

// A pass of -1 stands for the texture's own shaderPass. With shaderPass 2, the values -1 and 2
// therefore count as the same pass and can share a batch.
bool SamePass(int32_t a, int32_t b, int32_t shaderPass)
{
    return (a == -1 ? shaderPass : a) == (b == -1 ? shaderPass : b);
}

// A device that starts (again) has lost what the textures held: they are
// initialised and drawn anew.
const int kGraphicsDeviceInitialize = 0;

void OnGraphicsDeviceEvent(const void* manager, int eventType)
{
    if (eventType == kGraphicsDeviceInitialize)
        static_cast<CustomRenderTextureManager*>(const_cast<void*>(manager))->OnGraphicsCallback();
}

// Appends one entry to three parallel arrays and then counts it in a batch. The batches cover the
// arrays in order and without gaps, so the sum of their zone counts equals the array length;
// UpdateSlice depends on this to find where a batch starts.
void AddZone(CustomRenderTexture& t, const Vector3f& center, const Vector3f& size, float rotation, int32_t pass, bool swap,
             float primitiveID)
{
    t.centers.push_back(Vector4f(center.x, center.y, center.z, 0));
    t.sizesAndRotations.push_back(Vector4f(size.x, size.y, size.z, rotation));
    t.primitiveIDs.push_back(primitiveID);
    if (!t.batches.empty())
    {
        CustomRenderTexture::Batch& last = t.batches.back();
        // A swap zone opens a new batch, because the buffer copy has to happen between two draws;
        // zones after it may still join that batch. Twenty zones of one pass give batches of 16
        // and 4; if the zone at index 3 swaps, they give 3, 16 and 1.
        if (last.zoneCount < kZonesPerBatch && !swap && SamePass(last.pass, pass, t.shaderPass))
        {
            ++last.zoneCount;
            return;
        }
    }
    // The pass is stored as given, so -1 is resolved to shaderPass when the batch is drawn.
    t.batches.push_back(CustomRenderTexture::Batch{pass, 1, swap});
}

// A missing material hashes to 0, so the comparison in Update can also notice a material being set
// or taken away.
uint32_t MaterialHash(Material* material) { return material ? material->ComputeCRC() : 0; }

// Number of slices that an initialisation covers. A negative volume depth becomes zero, which
// makes the loop over the slices do nothing.
int SliceCount(const RenderTexture& texture)
{
    switch (texture.GetDimension())
    {
    case kTexDimCube:
        return 6;
    case kTexDim3D:
        return std::max(texture.GetVolumeDepth(), 0);
    default:
        return 1;
    }
}

// Remembers the active target when constructed and puts it back on scope exit. It has to be
// declared before the first MakeActive of a function, or it would restore one of the manager's own
// targets.
struct ActiveTargetScope
{
    RenderTexture* previous = RenderTexture::GetActive();
    ~ActiveTargetScope() { RenderTexture::SetActive(previous); }
};

// A cube takes the slice as its face, with depth slice 0; other textures take it as the depth
// slice, with face -1. Slice 4 thus means face 4 of a cube but layer 4 of a volume.
void MakeActive(RenderTexture& target, int slice)
{
    const bool cube = target.GetDimension() == kTexDimCube;
    RenderTexture::SetActive(&target, 0, cube ? slice : -1, cube ? 0 : slice);
}
} // namespace

CustomRenderTextureManager::CustomRenderTextureManager()
{
    m_Centers = PropertyNameToID("CustomRenderTextureCenters");
    m_SizesAndRotations = PropertyNameToID("CustomRenderTextureSizesAndRotations");
    m_PrimitiveIDs = PropertyNameToID("CustomRenderTexturePrimitiveIDs");
    m_Parameters = PropertyNameToID("CustomRenderTextureParameters");
    m_Info = PropertyNameToID("_CustomRenderTextureInfo");
    m_Self2D = PropertyNameToID("_SelfTexture2D");
    m_Self3D = PropertyNameToID("_SelfTexture3D");
    m_SelfCube = PropertyNameToID("_SelfTextureCube");
    // The callback is registered with this manager as its user data; the destructor must
    // unregister the same pair, or later events would reach a deleted object.
    GetEngineCallbacks().graphicsDeviceEvent.Register(&OnGraphicsDeviceEvent, this);
}

CustomRenderTextureManager::~CustomRenderTextureManager()
{
    GetEngineCallbacks().graphicsDeviceEvent.Unregister(&OnGraphicsDeviceEvent, this);
    for (CustomRenderTexture* t : m_All)
        if (t->secondBuffer)
        {
            // Second buffers are created by the manager and belong to it. The pointer is cleared
            // because the texture's own record outlives the manager.
            DestroyObject(t->secondBuffer);
            t->secondBuffer = nullptr;
        }
    // At shutdown the material may be gone already: look, never load.
    if (Object* copy = FindLiveObject(m_CopyMaterial.GetInstanceID()))
        DestroyObject(copy);
}

// Null and already known textures are ignored, so a pointer stands in m_All at most once. The
// modes choose the queues at this moment: initialisation mode 1 repeats in each frame, other
// values run once, and update mode 1 makes the texture continuous.
void CustomRenderTextureManager::AddTexture(CustomRenderTexture* texture)
{
    if (texture == nullptr || std::find(m_All.begin(), m_All.end(), texture) != m_All.end())
        return;
    m_All.push_back(texture);
    // Dependencies are looked up in the next Update and not here, so textures added later in the
    // same frame can still be found.
    m_RefreshDependencies.push_back(texture);
    if (texture->initializationMode == 1)
        m_InitializeEveryFrame.push_back(texture);
    else
        m_InitializeThisFrame.push_back(texture);
    if (texture->updateMode == 1)
    {
        m_Continuous.push_back(texture);
        m_SortContinuous = true;
    }
}

void CustomRenderTextureManager::RemoveTexture(CustomRenderTexture* texture)
{
    // The pointer is erased from all six lists first, since a leftover in any queue would be
    // dereferenced by a later Update.
    for (std::vector<CustomRenderTexture*>* list : {&m_All, &m_InitializeThisFrame, &m_InitializeEveryFrame, &m_Continuous,
                                                    &m_UpdateThisFrame, &m_RefreshDependencies})
        list->erase(std::remove(list->begin(), list->end(), texture), list->end());
    if (texture == nullptr)
        return;
    // Links are recorded by the render texture's instance ID, so texture->texture must still be
    // the one that was current when the dependencies were refreshed.
    const int32_t id = InstanceID(texture->texture);
    for (CustomRenderTexture* other : m_All)
    {
        other->dependencies.erase(id);
        other->dependents.erase(id);
    }
    if (texture->secondBuffer)
    {
        DestroyObject(texture->secondBuffer);
        texture->secondBuffer = nullptr;
    }
}

// Can be called repeatedly: a resource that exists is kept and a missing one is tried again. The
// flag is set even when one could not be made, so the drawing code tests both the copy material
// and the depth state before use.
void CustomRenderTextureManager::EnsureResources()
{
    if (m_CopyMaterial.Dereference() == nullptr)
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            if (Shader* shader = mapper->FindShader(core::string("Hidden/BlitCopy")))
                m_CopyMaterial = PPtr<Material>(Material::CreateMaterial(shader, kHideAndDontSave));
    if (m_DepthState == nullptr && HasGfxDevice())
    {
        GfxDepthState state;
        state.depthWrite = 0;
        state.depthFunc = 8;
        m_DepthState = GetGfxDevice().CreateDepthState(state);
    }
    m_Initialized = true;
}

void CustomRenderTextureManager::OnGraphicsCallback()
{
    EnsureResources();
    // Four floats for each of 16 entries, 64 in all, which is enough for the vector arrays and
    // more than the float array needs. Setting the full length here covers the largest count that
    // UpdateSlice passes later.
    const std::vector<float> zeros(kZonesPerBatch * 4, 0.0f);
    for (CustomRenderTexture* t : m_All)
    {
        if (t->material)
        {
            t->material->SetVectorArray(m_Centers, zeros.data(), kZonesPerBatch);
            t->material->SetVectorArray(m_SizesAndRotations, zeros.data(), kZonesPerBatch);
            t->material->SetFloatArray(m_PrimitiveIDs, zeros.data(), kZonesPerBatch);
        }
        // Textures in initialisation mode 1 are already initialised in each frame, so only the
        // others are queued, and not twice.
        if (t->initializationMode != 1 &&
            std::find(m_InitializeThisFrame.begin(), m_InitializeThisFrame.end(), t) == m_InitializeThisFrame.end())
            m_InitializeThisFrame.push_back(t);
        // Continuous textures are drawn from their own list; the others need a one-time redraw.
        if (t->updateMode != 1)
            m_UpdateThisFrame.push_back(t);
    }
}

void CustomRenderTextureManager::RebuildZones(CustomRenderTexture& t)
{
    t.centers.clear();
    t.sizesAndRotations.clear();
    t.primitiveIDs.clear();
    t.batches.clear();
    t.zonesChanged = false;
    // Zones are given either in pixels or as fractions of the texture. The arrays keep the chosen
    // unit, and the shader is told which one through the first component of the parameters vector.
    const bool pixels = t.updateZoneSpace == 1;
    const float w = t.texture ? float(t.texture->GetWidth()) : 1.0f;
    const float h = t.texture ? float(t.texture->GetHeight()) : 1.0f;
    const float d = t.texture ? float(t.texture->GetVolumeDepth()) : 1.0f;
    // Without zones, a single one covers the whole texture. In pixel space a 256 by 128 texture
    // gets centre (128, 64) and size (256, 128).
    if (t.zones.empty())
    {
        if (pixels)
            AddZone(t, Vector3f(w / 2, h / 2, d / 2), Vector3f(w, h, d), 0, -1, false, 0);
        else
            AddZone(t, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 1, 1), 0, -1, false, 0);
        return;
    }
    // A copy shifted by a whole texture for each edge (and corner) a wrapped
    // zone's bounding circle crosses.
    const float unitX = pixels ? w : 1.0f, unitY = pixels ? h : 1.0f;
    for (size_t i = 0; i < t.zones.size(); ++i)
    {
        const CustomRenderTextureUpdateZone& z = t.zones[i];
        const float id = float(i);
        AddZone(t, z.center, z.size, z.rotation, z.pass, z.swap, id);
        if (!t.wrapZones)
            continue;
        // The edge tests work on fractions of the texture, so pixel zones are divided by its size
        // here; the copies are shifted back in the original unit.
        const float cx = z.center.x / unitX, cy = z.center.y / unitY;
        const float sx = z.size.x / unitX, sy = z.size.y / unitY;
        // Half the diagonal bounds the zone at any rotation. A zone with centre (0.1, 0.5) and
        // size (0.4, 0.3) has radius 0.25: it reaches from -0.15 to 0.35 in x, so a copy is added
        // at x = 1.1, while 0.25 to 0.75 in y crosses nothing.
        const float radius = 0.5f * std::sqrt(sx * sx + sy * sy);
        // A zone wider than the texture crosses both edges of an axis.
        std::vector<int> dxs, dys;
        if (cx - radius < 0)
            dxs.push_back(1);
        if (cx + radius > 1)
            dxs.push_back(-1);
        if (cy - radius < 0)
            dys.push_back(1);
        if (cy + radius > 1)
            dys.push_back(-1);
        // Wrapping is done in x and y but not in z. A copy keeps the ID, pass and swap setting of
        // its zone, so the shader sees the same primitive ID for both.
        auto shifted = [&](int ox, int oy) {
            AddZone(t, Vector3f(z.center.x + ox * unitX, z.center.y + oy * unitY, z.center.z), z.size, z.rotation, z.pass,
                    z.swap, id);
        };
        for (int dx : dxs)
            shifted(dx, 0);
        for (int dy : dys)
            shifted(0, dy);
        // Corner copies are needed when both axes cross. One edge on each axis gives four entries
        // including the zone itself; both edges on both axes give nine.
        for (int dx : dxs)
            for (int dy : dys)
                shifted(dx, dy);
    }
}

// Null is turned away first, because it would otherwise match a listed entry that has no render
// texture.
CustomRenderTexture* CustomRenderTextureManager::FindByTexture(const Texture* texture) const
{
    if (texture == nullptr)
        return nullptr;
    for (CustomRenderTexture* t : m_All)
        if (t->texture == texture)
            return t;
    return nullptr;
}

void CustomRenderTextureManager::RefreshDependencies(CustomRenderTexture& t)
{
    // The hashes are stored along with the dependencies, so Update sees a difference only after a
    // further change to a material.
    t.materialHash = MaterialHash(t.material);
    t.initializationMaterialHash = MaterialHash(t.initializationMaterial);
    const int32_t self = InstanceID(t.texture);
    // The old back links are removed while the old dependency set still names their owners;
    // clearing the set first would leave them behind.
    for (int32_t id : t.dependencies)
        for (CustomRenderTexture* other : m_All)
            if (InstanceID(other->texture) == id)
                other->dependents.erase(self);
    t.dependencies.clear();
    // Textures that this manager does not draw need no ordering and are skipped, as is the texture
    // itself: a self reference would otherwise look like a cycle. The sets absorb a texture used
    // by several properties.
    auto depend = [&](const Texture* texture) {
        CustomRenderTexture* other = FindByTexture(texture);
        if (other == nullptr || other == &t)
            return;
        t.dependencies.insert(InstanceID(other->texture));
        other->dependents.insert(self);
    };
    depend(t.initializationTexture);
    for (Material* material : {t.material, t.initializationMaterial})
        if (material)
            for (const auto& entry : material->GetSavedProperties().m_TexEnvs)
                depend(material->GetTexture(entry.first));
}

// Walks the dependencies with a stack and collects direct and indirect ones. The result set
// doubles as the visited mark, so a cycle ends the walk instead of repeating it. If A depends on B
// and B on C, the result for A is B and C.
void CustomRenderTextureManager::CollectDependencies(const CustomRenderTexture& t, std::set<int32_t>& out) const
{
    std::vector<int32_t> pending(t.dependencies.begin(), t.dependencies.end());
    while (!pending.empty())
    {
        const int32_t id = pending.back();
        pending.pop_back();
        if (!out.insert(id).second)
            continue;
        for (CustomRenderTexture* other : m_All)
            if (InstanceID(other->texture) == id)
                pending.insert(pending.end(), other->dependencies.begin(), other->dependencies.end());
    }
}

void CustomRenderTextureManager::SortByDependencies(std::vector<CustomRenderTexture*>& list) const
{
    // A plain comparison sort would need a strict weak order, which "depends
    // on" is not; place each texture after everything it depends on instead.
    std::vector<std::set<int32_t>> closure(list.size());
    // The full closure is used because a link in the middle may be absent from this list: if A
    // depends on C through an unlisted B, A must still follow C.
    for (size_t i = 0; i < list.size(); ++i)
        CollectDependencies(*list[i], closure[i]);
    std::vector<CustomRenderTexture*> sorted;
    std::vector<bool> placed(list.size(), false);
    for (size_t round = 0; round < list.size(); ++round)
    {
        bool progress = false;
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (placed[i])
                continue;
            bool ready = true;
            // An entry is ready when no unplaced entry other than itself is in its closure.
            // Placing takes effect within the same round, so later entries can follow at once. For
            // the list A, B with A depending on B, the first round places B and the second places
            // A.
            for (size_t j = 0; j < list.size() && ready; ++j)
                ready = placed[j] || j == i || !closure[i].count(InstanceID(list[j]->texture));
            if (!ready)
                continue;
            placed[i] = true;
            sorted.push_back(list[i]);
            progress = true;
        }
        if (!progress)
            break;
    }
    // A cycle keeps the rest in their order.
    for (size_t i = 0; i < list.size(); ++i)
        if (!placed[i])
            sorted.push_back(list[i]);
    list.swap(sorted);
}

void CustomRenderTextureManager::ReconcileSecondBuffer(CustomRenderTexture& t)
{
    // A second buffer is kept only while double buffering is on and there is a texture to mirror;
    // otherwise it is destroyed.
    if (!t.doubleBuffered || t.texture == nullptr)
    {
        if (t.secondBuffer)
        {
            DestroyObject(t.secondBuffer);
            t.secondBuffer = nullptr;
        }
        return;
    }
    const RenderTexture& src = *t.texture;
    // Only these creation flags decide whether the buffer still matches; a difference in other
    // flags does not cause a rebuild. Size, depth, formats and dimension must agree as well, since
    // the two buffers are copied to one another as a whole.
    const uint32_t kCompared = kRTMipMap | kRTAutoGenerateMips | kRTSRGB;
    if (RenderTexture* b = t.secondBuffer)
    {
        const RenderTextureDesc& x = b->GetDesc();
        const RenderTextureDesc& y = src.GetDesc();
        if (b->GetWidth() == src.GetWidth() && b->GetHeight() == src.GetHeight() && x.m_VolumeDepth == y.m_VolumeDepth &&
            x.m_ColorFormat == y.m_ColorFormat && x.m_DepthFormat == y.m_DepthFormat && x.m_Dimension == y.m_Dimension &&
            (x.m_CreationFlags & kCompared) == (y.m_CreationFlags & kCompared))
            return;
        DestroyObject(b);
        t.secondBuffer = nullptr;
    }
    RenderTexture* b = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    b->Reset();
    b->SetName(FormatString("%s_2", src.GetName()).c_str());
    b->SetHideFlags(kHideAndDontSave);
    // Description and size are set before Create, which builds the device texture from them.
    b->SetRenderTextureDesc(src.GetDesc());
    b->SetWidth(src.GetWidth());
    b->SetHeight(src.GetHeight());
    b->Create();
    t.secondBuffer = b;
}

// Fills one slice from the first source that is available: the initialisation material when the
// source is 1, else the texture through the copy material, else a plain colour clear. A source of
// 1 without a material falls through to the later choices. The caller must have made the slice
// active, because the clear works on the current target.
void CustomRenderTextureManager::InitializeSlice(CustomRenderTexture& t, RenderTexture& target, int slice)
{
    const float w = float(target.GetWidth()), h = float(target.GetHeight()), d = float(target.GetVolumeDepth());
    const bool is3D = target.GetDimension() == kTexDim3D;
    const int face = target.GetDimension() == kTexDimCube ? slice : -1;
    ShaderPassContext context;
    if (t.initializationSource == 1 && t.initializationMaterial)
    {
        // The vector holds the pixel-space switch, the slice's position in depth and a volume
        // switch. Slice 2 of 8 gives 0.25; the test on the depth avoids a division by zero.
        const float parameters[4] = {t.updateZoneSpace == 1 ? 1.0f : 0.0f, d > 0 ? float(slice) / d : 0.0f, is3D ? 1.0f : 0.0f, 0};
        const float info[4] = {w, h, d, float(slice)};
        t.initializationMaterial->SetVectorNotSaved(m_Parameters, parameters);
        t.initializationMaterial->SetVectorNotSaved(m_Info, info);
        BlitWithMaterial(context, nullptr, &target, slice, *t.initializationMaterial, 0, kBlitSetRenderTarget, face,
                         Vector2f(1, 1), Vector2f(0, 0));
        return;
    }
    Material* copy = m_CopyMaterial.Dereference();
    if (t.initializationTexture && copy)
    {
        // The copy material is shared by all textures, so colour and texture are both set again
        // before each use.
        copy->SetColor(s_ColorName.index, t.initializationColor);
        copy->SetTexture(s_MainTexName.index, t.initializationTexture);
        BlitWithMaterial(context, nullptr, &target, slice, *copy, 0, kBlitSetRenderTarget, face, Vector2f(1, 1),
                         Vector2f(0, 0));
        return;
    }
    const ColorRGBAf& c = t.initializationColor;
    const float clear[4] = {c.r, c.g, c.b, c.a};
    GetGfxDevice().Clear(kGfxClearColor, clear, 1.0f, 0);
}

void CustomRenderTextureManager::InitializeTexture(CustomRenderTexture& t)
{
    if (t.texture == nullptr || !HasGfxDevice())
        return;
    ActiveTargetScope restore;
    const int slices = SliceCount(*t.texture);
    for (int slice = 0; slice < slices; ++slice)
    {
        // With double buffering both buffers receive the same initial contents, so the first copy
        // between them does not bring in undefined pixels.
        RenderTexture& first = (t.doubleBuffered && t.secondBuffer) ? *t.secondBuffer : *t.texture;
        MakeActive(first, slice);
        InitializeSlice(t, first, slice);
        if (t.doubleBuffered && t.secondBuffer)
        {
            MakeActive(*t.texture, slice);
            InitializeSlice(t, *t.texture, slice);
        }
    }
}

// Draws the batches into one slice that the caller has already made active. Without a material it
// leaves the slice as it is.
void CustomRenderTextureManager::UpdateSlice(CustomRenderTexture& t, RenderTexture& target, int slice)
{
    Material* material = t.material;
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const int w = target.GetWidth(), h = target.GetHeight(), depth = target.GetVolumeDepth();
    device.SetViewport(RectInt(0, 0, w, h));
    const int dimension = t.texture->GetDimension();
    const float info[4] = {float(w), float(h), float(depth), float(slice)};
    const float parameters[4] = {t.updateZoneSpace == 1 ? 1.0f : 0.0f, depth > 0 ? float(slice) / float(depth) : 0.0f,
                                 dimension == kTexDim3D ? 1.0f : 0.0f, 0};
    material->SetVectorNotSaved(m_Info, info);
    material->SetVectorNotSaved(m_Parameters, parameters);
    // A shader can read the previous contents only with double buffering; otherwise the texture is
    // itself the target and must not be bound for reading. The slot for the matching dimension is
    // filled and the other two are cleared, so no texture from an earlier draw stays bound.
    Texture* self = t.doubleBuffered ? t.texture : nullptr;
    material->SetTexture(m_Self2D, dimension == kTexDim2D ? self : nullptr);
    material->SetTexture(m_Self3D, dimension == kTexDim3D ? self : nullptr);
    material->SetTexture(m_SelfCube, dimension == kTexDimCube ? self : nullptr);
    size_t first = 0;
    for (size_t b = 0; b < t.batches.size(); ++b)
    {
        const CustomRenderTexture::Batch& batch = t.batches[b];
        // The first batch needs no copy here, since UpdateList has made one before the slices are
        // drawn. The copy can disturb the active target, so target and viewport are set again.
        if (b > 0 && batch.swap && t.doubleBuffered && t.secondBuffer)
        {
            CopyTexture(t.secondBuffer, t.texture);
            MakeActive(target, slice);
            device.SetViewport(RectInt(0, 0, w, h));
        }
        // Passes a window of the parallel arrays that starts at the batch's first zone. For
        // batches of 16 and 4 the windows start at 0 and 16.
        material->SetVectorArray(m_Centers, &t.centers[first].x, batch.zoneCount);
        material->SetVectorArray(m_SizesAndRotations, &t.sizesAndRotations[first].x, batch.zoneCount);
        material->SetFloatArray(m_PrimitiveIDs, &t.primitiveIDs[first], batch.zoneCount);
        // The position advances before the pass is tried; if a failed pass skipped this step, the
        // following batches would draw the wrong zones.
        first += size_t(batch.zoneCount);
        ShaderPassContext context;
        const int pass = batch.pass == -1 ? t.shaderPass : batch.pass;
        if (material->SetPass(pass, context, 0) == -1)
            continue;
        // Set after SetPass, so that the manager's state without depth writes replaces the one
        // chosen by the pass.
        if (m_DepthState)
            device.SetDepthState(m_DepthState);
        // Six vertices make the two triangles of a zone, so a full batch of 16 draws 96.
        DrawProcedural(0, batch.zoneCount * 6, 1);
    }
}

void CustomRenderTextureManager::UpdateList(std::vector<CustomRenderTexture*>& list, bool sort)
{
    if (sort)
        SortByDependencies(list);
    if (!HasGfxDevice())
        return;
    ActiveTargetScope restore;
    for (CustomRenderTexture* t : list)
    {
        if (t->texture == nullptr)
            continue;
        // Only continuous textures wait for their period. With a period of 0.5 and frames of 0.2
        // the sum reaches 0.6 in the third frame and the texture is drawn; the sum then restarts
        // at zero, so the extra 0.1 is not carried over. A period of 0 draws in each frame.
        if (t->updateMode == 1 && t->accumulatedTime < t->updatePeriod)
            continue;
        t->accumulatedTime = 0;
        if (t->doubleBuffered && t->secondBuffer)
            CopyTexture(t->secondBuffer, t->texture);
        RenderTexture& target = (t->doubleBuffered && t->secondBuffer) ? *t->secondBuffer : *t->texture;
        const int dimension = t->texture->GetDimension();
        int begin = 0, end = 1;
        if (dimension == kTexDimCube)
            end = 6;
        else if (dimension == kTexDim3D)
        {
            const float depth = float(t->texture->GetVolumeDepth());
            // Bounds are needed in slices: pixel zones already use that unit, fractions are
            // multiplied by the depth. A zone with centre 0.5 and depth size 0.25 in a volume of
            // 32 spans 12 to 20, so slices 12 to 19 are drawn.
            const float scale = t->updateZoneSpace == 1 ? 1.0f : depth;
            float lo = 1e30f, hi = -1e30f;
            for (size_t i = 0; i < t->centers.size(); ++i)
            {
                lo = std::min(lo, (t->centers[i].z - t->sizesAndRotations[i].z * 0.5f) * scale);
                hi = std::max(hi, (t->centers[i].z + t->sizesAndRotations[i].z * 0.5f) * scale);
            }
            // Rounding outwards keeps partly covered slices, and clamping keeps the range inside
            // the volume. Zones that lie wholly outside leave an empty range and the texture is
            // skipped.
            begin = std::max(0, int(std::floor(lo)));
            end = std::min(int(depth), int(std::ceil(hi)));
            if (begin >= end)
                continue;
        }
        for (int slice = begin; slice < end; ++slice)
        {
            // Bit n of the mask enables face n; a mask of 5 draws faces 0 and 2.
            if (dimension == kTexDimCube && (t->cubeFaceMask & (1u << slice)) == 0)
                continue;
            MakeActive(target, slice);
            UpdateSlice(*t, target, slice);
        }
    }
}

void CustomRenderTextureManager::Update(int32_t frameCount, float deltaTime)
{
    // A second call with the same frame number does nothing, so elapsed time is not added twice.
    if (frameCount == m_LastFrame)
        return;
    m_LastFrame = frameCount;
    if (!m_Initialized)
        EnsureResources();
    // New textures get their links before the lists are sorted, which would otherwise miss them.
    for (CustomRenderTexture* t : m_RefreshDependencies)
        RefreshDependencies(*t);
    m_RefreshDependencies.clear();
    for (CustomRenderTexture* t : m_All)
    {
        t->accumulatedTime += deltaTime;
        if (t->texture && !t->texture->IsCreated() && HasGfxDevice())
            t->texture->Create();
        if (t->zonesChanged)
            RebuildZones(*t);
        ReconcileSecondBuffer(*t);
        // A changed material may name other textures, so the links are refreshed, which also
        // stores the new hashes. Textures that are not continuous are queued for a redraw;
        // continuous ones get theirs when their period is over.
        if (t->materialHash != MaterialHash(t->material) || t->initializationMaterialHash != MaterialHash(t->initializationMaterial))
        {
            RefreshDependencies(*t);
            if (t->updateMode != 1 && std::find(m_UpdateThisFrame.begin(), m_UpdateThisFrame.end(), t) == m_UpdateThisFrame.end())
                m_UpdateThisFrame.push_back(t);
        }
    }
    // Initialisation runs before the updates, so a texture due for both ends up with its drawn
    // contents.
    for (std::vector<CustomRenderTexture*>* list : {&m_InitializeThisFrame, &m_InitializeEveryFrame})
        for (CustomRenderTexture* t : *list)
            InitializeTexture(*t);
    // The one-time queue is filled anew and sorted on each call, while the continuous list keeps
    // its order until AddTexture asks for another sort.
    UpdateList(m_UpdateThisFrame, true);
    UpdateList(m_Continuous, m_SortContinuous);
    // The one-time queues are emptied; the list for initialisation in each frame is kept.
    m_UpdateThisFrame.clear();
    m_InitializeThisFrame.clear();
    m_SortContinuous = false;
}

CustomRenderTextureManager* GetCustomRenderTextureManagerPtr() { return s_Manager; }

void CreateCustomRenderTextureManager()
{
    if (s_Manager == nullptr)
        s_Manager = new CustomRenderTextureManager();
}

void DestroyCustomRenderTextureManager()
{
    delete s_Manager;
    // Cleared so that the accessor returns null and a new manager can be created later.
    s_Manager = nullptr;
}

namespace
{
const int kCustomRenderTextureSlot = 85;

void UpdateCustomRenderTextures()
{
    // The manager is fetched on each call and not captured, so the callback does nothing when none
    // exists.
    CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPtr();
    TimeManager* time = GetTimeManagerPtr();
    // A frame that does not render (batch mode) draws no textures either.
    if (manager == nullptr || time == nullptr || !PlayerLoopIsRenderingEnabled() || !HasGfxDevice() ||
        !GetGfxDevice().IsValidState())
        return;
    manager->Update(time->GetFrameCount(), time->GetDeltaTime());
}

// The copy shader is loaded before the first scene starts loading in the
// background: a load on the main thread while that runs would wake the
// scene's objects the loading thread had read so far, at a moment that
// depends on the thread's speed.
void LoadResourcesBeforeFirstScene()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPtr())
        manager->EnsureResources();
}
} // namespace

// Can be called again without harm: an existing manager is kept, the slot is simply rewritten, and
// the scene callback is registered only if it is not yet there.
void InstallCustomRenderTextureUpdate()
{
    CreateCustomRenderTextureManager();
    GetPlayerLoopCallbacks().slots[kCustomRenderTextureSlot] = &UpdateCustomRenderTextures;
    CallbackArray& beforeFirstScene = GetEngineCallbacks().beforeFirstSceneLoad;
    if (!beforeFirstScene.IsRegistered(&LoadResourcesBeforeFirstScene))
        beforeFirstScene.Register(&LoadResourcesBeforeFirstScene);
}

void UninstallCustomRenderTextureUpdate()
{
    // The callbacks are disconnected before the manager is destroyed. The slot is emptied only if
    // it still holds this file's function, so another one installed there since stays in place.
    GetEngineCallbacks().beforeFirstSceneLoad.Unregister(&LoadResourcesBeforeFirstScene);
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    if (callbacks.slots[kCustomRenderTextureSlot] == &UpdateCustomRenderTextures)
        callbacks.slots[kCustomRenderTextureSlot] = nullptr;
    DestroyCustomRenderTextureManager();
}
