/*
 * Holds what one UI element draws and copies it, part by part, into the draw entry its canvas
 * keeps for it. Setters store a value and record dirty bits through MarkDirty, which also queues
 * the renderer with the canvas manager; SyncDirtyState later writes the marked parts in a fixed
 * order to the main entry and, if there is one, the pop entry. Changes of structure, such as a new
 * canvas or sibling order, ask the canvas to gather its renderers again instead. Transform changes
 * are collected by a sweep and feed both routes. On destruction, running batch work must finish
 * before the entries are detached.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasUpdate.h"

namespace UI
{
TypeRecord CanvasRenderer::s_TypeRecord;

namespace
{
// Renderer transform systems: moves (7), re-parenting (16), order (32).
int s_RendererMoveSystem = -1;
int s_RendererParentSystem = -1;
int s_RendererOrderSystem = -1;
// Screen boxes kept for raycasts: moves and re-parenting.
int s_ScreenBoundsSystem = -1;

Transform* TransformOf(const Velmo::Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go ? static_cast<Transform*>(go->QueryTransform()) : nullptr;
}

CanvasRenderer* RendererOn(Transform* transform)
{
    GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
    return go ? go->QueryComponent<CanvasRenderer>() : nullptr;
}

// Only marks the alpha as stale; SyncEntry works out the new value when the canvas updates.
void OnCanvasGroupChangedMessage(void* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->MarkDirty(kDirtyGroupAlpha | kDirtyRebatch);
}

void OnRendererCanvasHierarchyChanged(void* receiver, int, MessageData&)
{
    CanvasRenderer& renderer = *static_cast<CanvasRenderer*>(receiver);
    // Must come before SetCanvas(nullptr), since the walk up to the ancestors starts at the canvas
    // the renderer still has. Afterwards the renderer has no canvas until a lookup or
    // AcquireCanvasSlot gives it one.
    MarkCanvasAncestorsForRegather(renderer.GetCanvas());
    renderer.SetCanvas(nullptr);
}

// Only the x range is tested. A box of zero width, such as 3 to 3, is not empty, while an inverted
// range is. The negated comparison makes a NaN count as empty too.
bool IsEmpty(const MinMaxAABB& box)
{
    return !(box.m_Min.x <= box.m_Max.x);
}

// Transforms all eight corners and boxes the results, because after a rotation any corner can be
// the outermost. An empty box gives back an empty default box instead of pushing its corners
// through the matrix.
MinMaxAABB TransformBoxByCorners(const MinMaxAABB& box, const Matrix4x4f& m)
{
    MinMaxAABB out;
    if (IsEmpty(box))
        return out;
    for (int i = 0; i < 8; ++i)
    {
        // The three bits of i choose min or max per axis: i = 5 is binary 101, which gives max x,
        // min y, max z.
        const Vector3f corner((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y,
                              (i & 4) ? box.m_Max.z : box.m_Min.z);
        out.Encapsulate(m.MultiplyPoint3(corner));
    }
    return out;
}
} // namespace

CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode), m_Color(1, 1, 1, 1), m_Mesh(nullptr), m_Materials(label), m_PopMaterials(label), m_TextureID(0),
      m_AlphaTextureID(0), m_MainTexelSize(), m_AlphaOnlyTexture(false), m_DirtyFlags(0), m_Cull(false), m_ClipRectEnabled(false),
      m_ClipRect(), m_HasPopInstruction(false), m_Canvas(nullptr), m_VertexCountInCanvas(0), m_IndexCountInCanvas(0),
      m_TransformInterestRegistered(false)
{
}

CanvasRenderer::~CanvasRenderer()
{
    // Gives back the reference taken in SetMesh. After CleanupBeforeDestroy the pointer is already
    // null, because Clear drops the mesh.
    if (m_Mesh)
        m_Mesh->Release();
}

template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    // Stores only the base class's data. Mesh, materials and colour come from the setters at run
    // time and are not saved.
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer);

void CanvasRenderer::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<CanvasRenderer>("CanvasRenderer", "UI", 222, 0);
    desc.init.module = "UI";
    desc.initCallback = &CanvasRenderer::InitializeClass;
    desc.cleanupCallback = &CanvasRenderer::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void CanvasRenderer::InitializeClass()
{
    MessageHandler& messages = GetMessageHandler();
    messages.SetMessageCallback(TypeOf<CanvasRenderer>(), kCanvasGroupChanged, &OnCanvasGroupChangedMessage, nullptr);
    messages.SetMessageCallback(TypeOf<CanvasRenderer>(), kCanvasHierarchyChanged, &OnRendererCanvasHierarchyChanged, nullptr);
    // Without a dispatcher the system indices stay -1, which the code that uses them tests for.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        // Moves, re-parenting and sibling order have separate systems because each calls for a
        // different reaction in SweepAllTransformChanges.
        s_RendererMoveSystem = dispatch->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
        s_RendererParentSystem = dispatch->RegisterSystem(kInterestParent);
        s_RendererOrderSystem = dispatch->RegisterSystem(kInterestSiblingOrder);
        s_ScreenBoundsSystem = dispatch->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale | kInterestParent);
    }
}

int CanvasRenderer::GetScreenBoundsSystem() { return s_ScreenBoundsSystem; }

void CanvasRenderer::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        for (int* system : {&s_RendererMoveSystem, &s_RendererParentSystem, &s_RendererOrderSystem, &s_ScreenBoundsSystem})
            if (*system >= 0)
                dispatch->UnregisterSystem(system);
    // Back to -1 even when there is no dispatcher, so nothing uses a stale index afterwards.
    s_RendererMoveSystem = s_RendererParentSystem = s_RendererOrderSystem = s_ScreenBoundsSystem = -1;
}

// ---------------------------------------------------------------- setters
void CanvasRenderer::MarkDirty(uint16_t bits)
{
    // Bits add up until SyncDirtyState clears them. They are kept even when there is no manager or
    // canvas to queue with, so values set early are still written later.
    m_DirtyFlags |= bits;
    if (CanvasManager* manager = GetCanvasManager())
        manager->MarkRendererDirty(m_Canvas, this);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkDirty(kDirtyColor | kDirtyRebatch);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // Setting the same rectangle again, for example once per frame, costs no rebatch.
    if (m_ClipRectEnabled && rect == m_ClipRect)
        return;
    m_ClipRect = rect;
    m_ClipRectEnabled = true;
    MarkDirty(kDirtyClip | kDirtyRebatch);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_ClipRectEnabled)
        return;
    // The rectangle keeps its old value. Enabling the same one again still counts as a change,
    // because the test there also needs the flag to be set.
    m_ClipRectEnabled = false;
    MarkDirty(kDirtyClip | kDirtyRebatch);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    // A pop instruction needs a second draw entry, so the canvas has to rebuild its entry list;
    // updating the existing entry would not be enough.
    if (m_Canvas)
        m_Canvas->GetRenderData().flags |= kCanvasRegather;
}

bool CanvasRenderer::ResizeMaterials(dynamic_array<int32_t>& materials, int count)
{
    // A negative count would resize to a huge one: it counts as 0.
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    // False tells the callers that nothing changed, so they mark nothing.
    if (wanted == materials.size())
        return false;
    // Added slots hold 0, the value SetMaterialIn also stores for no material.
    materials.resize_initialized(wanted, 0);
    return true;
}

void CanvasRenderer::SetMaterialCount(int count)
{
    if (ResizeMaterials(m_Materials, count))
        MarkDirty(kDirtyMaterials | kDirtyRebatch);
}

void CanvasRenderer::SetPopMaterialCount(int count)
{
    if (ResizeMaterials(m_PopMaterials, count))
        MarkDirty(kDirtyMaterials | kDirtyRebatch);
}

void CanvasRenderer::SetMaterialIn(dynamic_array<int32_t>& materials, Material* material, int index)
{
    // Slots come from SetMaterialCount or SetPopMaterialCount, so the count must be set first. An
    // index outside the list logs an error and changes nothing.
    if (index < 0 || static_cast<size_t>(index) >= materials.size())
    {
        ErrorString("Failed setting material. Index is out of bounds.");
        return;
    }
    int32_t& slot = materials[static_cast<size_t>(index)];
    // Compares live objects, not ids. A slot whose material has been destroyed resolves to null,
    // so putting a new material there counts as a change while clearing it does not.
    const Object* previous = slot != 0 ? FindLiveObject(slot) : nullptr;
    slot = material ? material->GetInstanceID() : 0;
    if (previous != material)
        MarkDirty(kDirtyMaterials | kDirtyRebatch);
}

void CanvasRenderer::SetMaterial(Material* material, int index)
{
    SetMaterialIn(m_Materials, material, index);
}

void CanvasRenderer::SetPopMaterial(Material* material, int index)
{
    SetMaterialIn(m_PopMaterials, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const int32_t id = texture ? texture->GetTextureID().m_ID : 0;
    // The exact type is tested first, because the cast in the next condition is valid only for a
    // Texture2D.
    const bool alphaOnly = texture && texture->GetType() == TypeOf<Texture2D>() &&
                           static_cast<Texture2D*>(texture)->GetTextureFormat() == 1;
    float tx = 0, ty = 0;
    if (texture)
        texture->GetTexelSize(tx, ty);
    m_MainTexelSize = texture ? Vector4f(tx, ty, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()))
                              : Vector4f();
    const bool changed = id != m_TextureID || alphaOnly != m_AlphaOnlyTexture;
    m_TextureID = id;
    m_AlphaOnlyTexture = alphaOnly;
    if (changed)
        MarkDirty(kDirtyMaterials | kDirtyRebatch);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const int32_t id = texture ? texture->GetTextureID().m_ID : 0;
    if (id == m_AlphaTextureID)
        return;
    m_AlphaTextureID = id;
    MarkDirty(kDirtyMaterials | kDirtyRebatch);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // The renderer holds one reference to its mesh data and gives back the old one before it takes
    // another.
    if (m_Mesh)
        m_Mesh->Release();
    m_Mesh = nullptr;
    // With a null mesh this default box remains, and the element covers no area.
    m_MeshBounds = MinMaxAABB();
    if (mesh)
    {
        m_Mesh = mesh->AcquireSharedMeshData();
        const AABB& bounds = mesh->GetLocalAABB();
        // Turns centre and extent into corners: centre (5, 0, 0) with extent (2, 1, 0) becomes min
        // (3, -1, 0) and max (7, 1, 0).
        m_MeshBounds = MinMaxAABB(bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent);
        // This only warns. The limit itself is applied in UpdateCountShares and SyncEntry, which
        // look at no more than kMaxCanvasDraws submeshes.
        if (mesh->GetSubMeshCount() > kMaxCanvasDraws)
            WarningStringWithInstanceID(FormatString("Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.",
                                                     mesh->GetName(), static_cast<int>(kMaxCanvasDraws))
                                            .c_str(),
                                        mesh->GetInstanceID());
        // A canvas draw call indexes its vertices in 16 bits: a submesh of
        // more vertices cannot be drawn and the batching leaves it out.
        const size_t drawn = std::min<size_t>(kMaxCanvasDraws, m_Mesh->m_SubMeshes.size());
        for (size_t i = 0; i < drawn; ++i)
            if (m_Mesh->m_SubMeshes[i].vertexCount >= kMaxCanvasDrawCallVertices)
            {
                WarningStringWithInstanceID(FormatString("Mesh '%s' has a submesh of %u vertices; a UI element draws at most %d vertices "
                                                         "per submesh, so it will not be drawn.",
                                                         mesh->GetName(), m_Mesh->m_SubMeshes[i].vertexCount,
                                                         static_cast<int>(kMaxCanvasDrawCallVertices) - 1)
                                                .c_str(),
                                            mesh->GetInstanceID());
                // One warning per mesh is enough, however many submeshes are too large.
                break;
            }
    }
    // The canvas bounds are derived from the mesh bounds and so become stale with them. The
    // material bit is not needed for the draw count, since the mesh step sets that too.
    MarkDirty(kDirtyMesh | kDirtyMeshBounds | kDirtyCanvasBounds | kDirtyRebatch);
}

// Resets mesh, colour, materials and both textures. Culling, clipping, the pop flag and the pop
// materials keep their values.
void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    if (!(m_Color == ColorRGBAf(1, 1, 1, 1)))
        m_Color = ColorRGBAf(1, 1, 1, 1);
    SetMaterialCount(0);
    SetTexture(nullptr);
    SetAlphaTexture(nullptr);
    MarkDirty(0xC6D);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkDirty(kDirtyCull | kDirtyRebatch);
}

int CanvasRenderer::GetAbsoluteDepth() const
{
    // The position comes from the main slot. -1 means that the renderer is attached to no canvas
    // data yet.
    return m_Slot.owner ? m_Slot.orderIndex : -1;
}

bool CanvasRenderer::HasMoved()
{
    // Pending transform changes are collected first, because the dirty bits know nothing of a move
    // until a sweep has seen it. The answer turns false again once SyncDirtyState has cleared the
    // bits.
    SweepTransformChanges();
    return (m_DirtyFlags & (kDirtyCanvasBounds | kDirtyTransform | kDirtyMeshBounds | kDirtyWhileInactive)) != 0;
}

// ---------------------------------------------------------------- canvas
void CanvasRenderer::SetCanvas(Canvas* canvas)
{
    if (canvas == m_Canvas)
        return;
    // The pending sets are keyed by canvas, so the renderer must leave the old canvas's set while
    // m_Canvas still names it. Its own dirty bits stay.
    if (CanvasManager* manager = GetCanvasManager())
        manager->UnmarkRendererDirty(m_Canvas, this);
    if (m_Canvas)
        m_Canvas->GetRenderers().erase(this);
    // The shares start from zero, so the next UpdateCountShares adds the full counts to the new
    // canvas's totals.
    m_VertexCountInCanvas = m_IndexCountInCanvas = 0;
    m_Canvas = canvas;
    if (m_Canvas)
        m_Canvas->GetRenderers().insert(this);
}

void MarkCanvasAncestorsForRegather(Canvas* canvas)
{
    // Starts at the parent, not at the given canvas, and stops after the first ancestor that has
    // entries. With C below B, which has none, below A, which has some, B and A are marked and
    // anything above A is left alone.
    for (Canvas* c = canvas ? canvas->GetParentCanvas() : nullptr; c; c = c->GetParentCanvas())
    {
        c->GetRenderData().flags |= kCanvasRegather;
        if (!c->GetRenderData().entries.empty())
            break;
    }
}

// Looks up the canvas again after a change of parent. Both the canvas found and the one whose data
// still holds the renderer's slot must gather again: one to add the renderer, the other to drop
// it.
void CanvasRenderer::ReResolveCanvas()
{
    Canvas* canvas = FindCanvasAbove(TransformOf(*this));
    SetCanvas(canvas);
    if (canvas)
    {
        canvas->GetRenderData().flags |= kCanvasRegather;
        // The slot can still belong to another canvas's data, because SetCanvas does not detach
        // slots.
        if (m_Slot.owner && m_Slot.owner != &canvas->GetRenderData())
            m_Slot.owner->flags |= kCanvasRegather;
        MarkCanvasAncestorsForRegather(canvas);
        return;
    }
    if (m_Slot.owner)
    {
        m_Slot.owner->flags |= kCanvasRegather;
        return;
    }
    // With neither canvas nor slot there is nobody to notify, so the bits simply wait in the
    // renderer.
    MarkDirty(0x813);
}

void CanvasRenderer::AcquireCanvasSlot(Canvas* canvas, bool pop)
{
    // The canvas is set before MarkDirty below, so the renderer is queued under the canvas it now
    // belongs to.
    SetCanvas(canvas);
    AttachRendererSlot(pop ? m_PopSlot : m_Slot, canvas->GetRenderData());
    m_VertexCountInCanvas = m_IndexCountInCanvas = 0;
    // A newly attached entry does not hold this renderer's state yet, so a wide set of bits is
    // marked at once.
    MarkDirty(0xBFF);
}

// Keeps the canvas's vertex and index totals current by replacing this renderer's old share with
// its new one. If the share goes from 40 to 100, a total of 500 becomes 500 - 40 + 100 = 560.
// Running it twice without a change leaves the totals alone.
void CanvasRenderer::UpdateCountShares()
{
    if (m_Canvas == nullptr)
        return;
    uint32_t vertices = 0, indices = 0;
    // A culled renderer, or one without a mesh, has a share of zero.
    if (!m_Cull && m_Mesh)
    {
        const size_t n = std::min<size_t>(kMaxCanvasDraws, m_Mesh->m_SubMeshes.size());
        for (size_t i = 0; i < n; ++i)
        {
            vertices += m_Mesh->m_SubMeshes[i].vertexCount;
            indices += m_Mesh->m_SubMeshes[i].indexCount;
        }
    }
    // The mesh is drawn again by the pop entry, so its counts double: submeshes of 30 and 70
    // vertices make 100, or 200 with a pop instruction.
    if (m_HasPopInstruction)
    {
        vertices <<= 1;
        indices <<= 1;
    }
    CanvasRenderData& data = m_Canvas->GetRenderData();
    if (vertices != m_VertexCountInCanvas)
    {
        // The totals are unsigned. If the total is smaller than the old share, it starts from 0
        // instead of wrapping round to a huge number.
        data.vertexTotal = data.vertexTotal < m_VertexCountInCanvas ? 0 : data.vertexTotal - m_VertexCountInCanvas;
        data.vertexTotal += vertices;
        m_VertexCountInCanvas = vertices;
    }
    if (indices != m_IndexCountInCanvas)
    {
        data.indexTotal = data.indexTotal < m_IndexCountInCanvas ? 0 : data.indexTotal - m_IndexCountInCanvas;
        data.indexTotal += indices;
        m_IndexCountInCanvas = indices;
    }
}

// Writes one dirty part into the entry of one slot. The main and pop entries receive the same
// values except for the materials and the draw count that follows from them.
void CanvasRenderer::SyncEntry(CanvasRendererSlot& slot, bool pop, uint16_t step)
{
    if (slot.owner == nullptr || slot.entryIndex < 0 || static_cast<size_t>(slot.entryIndex) >= slot.owner->entries.size())
        return;
    CanvasDrawEntry& entry = slot.owner->entries[static_cast<size_t>(slot.entryIndex)];
    const bool rebatch = (m_DirtyFlags & kDirtyRebatch) != 0;
    const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
    const int subMeshCount = m_Mesh ? static_cast<int>(m_Mesh->m_SubMeshes.size()) : 0;
    // A draw needs both a submesh and a material, so the smaller number decides: 3 submeshes with
    // 2 materials make at most 2 draws.
    const int drawCount = std::min(std::min(subMeshCount, static_cast<int>(materials.size())), static_cast<int>(kMaxCanvasDraws));
    switch (step)
    {
    case kDirtyEntryIndex:
        slot.owner->flags |= kCanvasRebatch;
        entry.entryIndex = slot.entryIndex;
        break;
    case kDirtyTransform:
        if (Transform* t = TransformOf(*this))
        {
            Matrix4x4f m;
            // Goes from the renderer's local space to world space and from there into the space of
            // the root canvas, so the entries of one canvas can be compared directly.
            MultiplyMatrices3x4(slot.owner->rootWorldToLocal, t->GetLocalToWorldMatrix(), m);
            entry.localToCanvas = m;
        }
        // A move asks for a rebatch only when the rebatch bit was marked with it; steps such as
        // colour and mesh ask for one regardless.
        if (rebatch)
            slot.owner->flags |= kCanvasRebatch;
        break;
    case kDirtyCull:
        slot.owner->flags |= kCanvasRebatch;
        entry.cull = m_Cull;
        break;
    case kDirtyMesh:
        slot.owner->flags |= kCanvasRebatch;
        entry.ReleaseMesh();
        if (m_Mesh)
        {
            // The entry takes a reference of its own, so the mesh data stays alive for it when the
            // renderer switches to another mesh. Relaxed order is enough, because the renderer's
            // reference already keeps the count above zero.
            m_Mesh->refCount.fetch_add(1, std::memory_order_relaxed);
            entry.meshData = m_Mesh;
            for (int i = 0; i < std::min(subMeshCount, static_cast<int>(kMaxCanvasDraws)); ++i)
                entry.subMeshes[i] = m_Mesh->m_SubMeshes[static_cast<size_t>(i)];
        }
        entry.drawCount = m_Mesh ? drawCount : 0;
        break;
    case kDirtyMeshBounds:
        slot.owner->flags |= kCanvasRebatch;
        entry.meshBounds = m_MeshBounds;
        break;
    case kDirtyCanvasBounds:
        if (rebatch)
            slot.owner->flags |= kCanvasRebatch;
        // Reads the mesh bounds and the matrix from the entry, not from the renderer, so the steps
        // that write those two must have run before this one.
        entry.canvasBounds = TransformBoxByCorners(entry.meshBounds, entry.localToCanvas);
        SetCanvasRectForms(entry.rect, entry.canvasBounds);
        // Flat means that both z limits lie within 0.001 of the canvas plane: z from 0 to 0.0005
        // is flat, z from 0 to 0.5 is not. An empty box is set to flat below.
        entry.flat = !IsEmpty(entry.canvasBounds) && std::fabs(entry.canvasBounds.m_Min.z) <= 0.001f &&
                     std::fabs(entry.canvasBounds.m_Max.z) <= 0.001f;
        if (IsEmpty(entry.canvasBounds))
            entry.flat = 1;
        break;
    case kDirtyClip:
        if (rebatch)
            slot.owner->flags |= kCanvasRebatch;
        entry.clipEnabled = m_ClipRectEnabled;
        entry.clipRect = m_ClipRect;
        break;
    case kDirtyColor:
        slot.owner->flags |= kCanvasRebatch;
        entry.color = m_Color;
        break;
    case kDirtyGroupAlpha:
        slot.owner->flags |= kCanvasRebatch;
        entry.groupAlpha = GetGroupAlpha(TransformOf(*this), m_Canvas ? m_Canvas->GetTransformPtr() : nullptr, 1.0f);
        break;
    case kDirtyMaterials:
        slot.owner->flags |= kCanvasRebatch;
        // Positions past the end of the list are set to 0, so ids from an earlier, longer list do
        // not linger in the entry.
        for (int i = 0; i < kMaxCanvasDraws; ++i)
            entry.materials[i] = static_cast<size_t>(i) < materials.size() ? materials[static_cast<size_t>(i)] : 0;
        entry.drawCount = drawCount;
        entry.textureID = m_TextureID;
        entry.alphaTextureID = m_AlphaTextureID;
        entry.mainTexelSize = m_MainTexelSize;
        entry.alphaOnly = m_AlphaOnlyTexture;
        break;
    default: break;
    }
}

void CanvasRenderer::SyncDirtyState()
{
    GameObject* go = GetGameObjectPtr();
    // An early return leaves the bits in place for a later call. An inactive renderer is synced
    // only if kDirtyWhileInactive is among them.
    if (m_Slot.owner == nullptr || m_DirtyFlags == 0 ||
        ((go == nullptr || !go->IsActive()) && (m_DirtyFlags & kDirtyWhileInactive) == 0))
        return;
    // The order matters: the canvas bounds are computed from the transform and the mesh bounds, so
    // both come before them.
    static const uint16_t kOrder[] = {kDirtyEntryIndex, kDirtyTransform, kDirtyCull,   kDirtyMesh,       kDirtyMeshBounds,
                                      kDirtyCanvasBounds, kDirtyClip,    kDirtyColor, kDirtyGroupAlpha, kDirtyMaterials};
    for (uint16_t step : kOrder)
    {
        if ((m_DirtyFlags & step) == 0)
            continue;
        // Called here and not per slot, since the share already includes the pop entry.
        if (step == kDirtyCull || step == kDirtyMesh)
            UpdateCountShares();
        SyncEntry(m_Slot, false, step);
        if (m_PopSlot.owner)
            SyncEntry(m_PopSlot, true, step);
    }
    // Cleared only at the end, because SyncEntry reads the rebatch bit from these flags during
    // each step.
    m_DirtyFlags = 0;
}

// Handles re-parenting first, so that the move pass below sees each renderer with its new canvas
// and queues it there.
void CanvasRenderer::SweepAllTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    if (s_RendererParentSystem >= 0)
    {
        dispatch->GetChangedTransforms(s_RendererParentSystem, changed);
        for (const TransformAccess& a : changed)
            if (CanvasRenderer* renderer = RendererOn(a.hierarchy->transforms[a.index]))
                renderer->ReResolveCanvas();
    }
    // The list is shared by the three passes; emptying it keeps transforms of the previous system
    // out of the next one.
    changed.clear();
    if (s_RendererOrderSystem >= 0)
    {
        dispatch->GetChangedTransforms(s_RendererOrderSystem, changed);
        for (const TransformAccess& a : changed)
            if (CanvasRenderer* renderer = RendererOn(a.hierarchy->transforms[a.index]))
                if (renderer->m_Slot.owner)
                    renderer->m_Slot.owner->flags |= kCanvasRegather;
    }
    changed.clear();
    if (s_RendererMoveSystem >= 0)
    {
        dispatch->GetChangedTransforms(s_RendererMoveSystem, changed);
        for (const TransformAccess& a : changed)
            if (CanvasRenderer* renderer = RendererOn(a.hierarchy->transforms[a.index]))
            {
                Canvas* canvas = renderer->m_Canvas;
                // On a pixel-perfect canvas outside world space, a move can also affect the
                // pixel-adjusted rectangle, so the object's components are told about it.
                if (canvas && canvas->GetRenderMode() != kRenderModeWorldSpace && canvas->GetPixelPerfect())
                {
                    MessageData data;
                    renderer->SendMessageAny(kRectTransformDimensionsChange, data);
                }
                renderer->MarkDirty(0x813);
            }
    }
}

void CanvasRenderer::RegisterTransformInterest(bool interested)
{
    Transform* transform = TransformOf(*this);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // Returns before the flag changes, so a later AwakeAfterLoad tries again when registration was
    // not possible yet.
    if (transform == nullptr || transform->GetHierarchy() == nullptr || dispatch == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // The screen-bounds system is left out; this method switches only the renderer's own three.
    for (int system : {s_RendererMoveSystem, s_RendererParentSystem, s_RendererOrderSystem})
        if (system >= 0)
            dispatch->SetSystemInterested(*access.hierarchy, access.index, system, interested);
    m_TransformInterestRegistered = interested;
}

// ---------------------------------------------------------------- lifecycle
void CanvasRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Velmo::Component::AwakeAfterLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // Moves made while no interest was registered went unreported, so the transform is marked as
    // changed once on registration.
    if (!m_TransformInterestRegistered)
    {
        RegisterTransformInterest(true);
        MarkDirty(kDirtyWhileInactive | kDirtyRebatch | kDirtyTransform);
    }
    // A renderer that already has a slot is known to a canvas and needs no lookup.
    if ((static_cast<int>(mode) & 1) != 0 || m_Slot.owner)
        return;
    Canvas* canvas = FindCanvasAbove(TransformOf(*this));
    SetCanvas(canvas);
    if (canvas)
    {
        canvas->GetRenderData().flags |= kCanvasRegather;
        MarkCanvasAncestorsForRegather(canvas);
    }
}

void CanvasRenderer::Deactivate(int operation)
{
    Velmo::Component::Deactivate(operation);
    if (!m_TransformInterestRegistered)
        return;
    // Cleared here as well, because RegisterTransformInterest leaves the flag alone when there is
    // no transform, hierarchy or dispatcher.
    m_TransformInterestRegistered = false;
    Transform* transform = TransformOf(*this);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // Handles this transform's pending changes on the spot, since the renderer is about to stop
    // listening for them.
    if (operation == 0 && transform && transform->GetHierarchy() && dispatch)
    {
        const TransformAccess a = transform->GetTransformAccess();
        bool reresolve = false, moved = false;
        for (int system : {s_RendererParentSystem, s_RendererOrderSystem, s_RendererMoveSystem})
        {
            if (system < 0)
                continue;
            // Each system owns one bit of the change mask: system 5 owns 1 << 5 = 32. Only the
            // bits handled here are cleared, so other systems still see their changes.
            const uint64_t bit = 1ull << system;
            if ((a.hierarchy->changed[a.index] & bit) == 0)
                continue;
            a.hierarchy->changed[a.index] &= ~bit;
            if (system == s_RendererMoveSystem)
                moved = true;
            else
                reresolve = true;
        }
        // The canvas is resolved before the move is marked, so that the bits are queued under the
        // right canvas.
        if (reresolve)
            ReResolveCanvas();
        if (moved)
            MarkDirty(0x813);
    }
    RegisterTransformInterest(false);
}

void CanvasRenderer::WillBeDestroyed()
{
    // Leaves the canvas's renderer set and its pending set. The slots stay attached until
    // CleanupBeforeDestroy.
    SetCanvas(nullptr);
}

void CanvasRenderer::CleanupBeforeDestroy()
{
    // The slot owners are asked first, because m_Canvas may already be null while an entry is
    // still attached.
    Canvas* canvas = m_Slot.owner ? m_Slot.owner->canvas : (m_PopSlot.owner ? m_PopSlot.owner->canvas : m_Canvas);
    // Batch work may still be reading the entries, so it must finish before they are detached and
    // the mesh is released.
    if (canvas && (m_Slot.owner || m_PopSlot.owner))
        WaitForCanvasBatchData(canvas->GetBatchData());
    DetachRendererSlot(m_Slot, m_Slot.owner);
    DetachRendererSlot(m_PopSlot, m_PopSlot.owner);
    Clear();
    // Must follow Clear, whose MarkDirty calls can queue this renderer with the manager again;
    // leaving the canvas removes it from that set before the object goes away.
    SetCanvas(nullptr);
    Velmo::Component::CleanupBeforeDestroy();
}

void CanvasRenderer::CheckConsistency()
{
    Velmo::Component::CheckConsistency();
    if (m_Slot.owner)
        m_Slot.owner->flags |= kCanvasRegather;
}
} // namespace UI
