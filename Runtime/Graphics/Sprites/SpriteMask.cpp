/*
 * Puts a sprite's shape into the stencil buffer through two render nodes, one for each end of a
 * sorting range. Layer and order setters, resets and loads lead to OnSortingChanged, which packs
 * the range into m_Entries; FillNode later copies an entry into its node. Filling a node takes
 * references on the sprite's mesh and device buffers, the draw callback borrows them, and the
 * cleanup callback gives them back. The shared material and the two stencil states live in statics
 * of this module and are made on demand. UpdateCachedSprite ties the mask to its sprite, and
 * nothing is queued while no sprite is cached.
 */
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprites/SortingGroupRegistry.h"
#include "Runtime/Graphics/Sprites/SpriteRenderNode.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

TypeRecord SpriteMask::s_TypeRecord;

namespace
{
// Filled lazily by CreateMaskStencilStates and set back to null when the device is cleaned up, so
// a pointer from here must not be kept across a device change.
const DeviceStencilState* s_MaskStencilStates[2] = {nullptr, nullptr}; // increment, decrement
// Resolved again by each start of the name table.
FastPropertyName s_MainTex("_MainTex");
FastPropertyName s_Cutoff("_Cutoff");
// Kept as an instance ID, so a destroyed material is noticed when the ID is dereferenced. Zero
// means that there is no material yet.
int32_t s_SpriteMaskMaterial = 0;

// Packs layer and order so that a plain unsigned comparison sorts by layer first and then by
// order. Flipping the top bit of each half moves negative values below positive ones: layer 0,
// order 0 gives 0x80008000, while layer -1, order 5 gives 0x7FFF8005 and sorts earlier. The casts
// to uint16_t keep the sign bits of a negative order out of the layer half.
uint32_t MaskSortingKey(int16_t layer, int16_t order)
{
    return ((static_cast<uint32_t>(static_cast<uint16_t>(layer)) ^ 0x8000u) << 16) |
           (static_cast<uint32_t>(static_cast<uint16_t>(order)) ^ 0x8000u);
}

// Both faces get the same function and operation, so a sprite mirrored by a negative scale changes
// the stencil like an unmirrored one. The masks let all eight bits be read and written, and fields
// not named here stay zero.
GfxStencilState MakeMaskStencilDesc(uint8_t passOp)
{
    GfxStencilState s = {};
    s.stencilEnable = 1;
    s.readMask = 0xFF;
    s.writeMask = 0xFF;
    s.stencilFuncFront = s.stencilFuncBack = 8;
    s.stencilPassOpFront = s.stencilPassOpBack = passOp;
    return s;
}
}

// Gives back the two references and clears the pointers, so a second call on the same record does
// nothing. The struct copies as plain pointers without adding references, so only one copy of a
// filled record may be released.
void SpriteMaskNodeData::Release()
{
    if (meshData != nullptr)
        meshData->Release();
    meshData = nullptr;
    ReleaseSpriteDeviceBuffers(deviceBuffers);
    deviceBuffers = nullptr;
}

void CreateMaskStencilStates()
{
    // Without a device the slots stay null, and a later call tries again.
    if (!HasGfxDevice())
        return;
    // Each slot is tested by itself, so repeated calls create only what is absent. That matters
    // because the device setup callback, the resource initialization and each GetMaskStencilState
    // call all come through here.
    if (s_MaskStencilStates[0] == nullptr)
        s_MaskStencilStates[0] = GetGfxDevice().CreateStencilState(MakeMaskStencilDesc(3));
    if (s_MaskStencilStates[1] == nullptr)
        s_MaskStencilStates[1] = GetGfxDevice().CreateStencilState(MakeMaskStencilDesc(4));
}

void ForgetMaskStencilStates()
{
    // Only the pointers are dropped; no device call is made. The next CreateMaskStencilStates then
    // asks the current device for new states.
    s_MaskStencilStates[0] = s_MaskStencilStates[1] = nullptr;
}

const DeviceStencilState* GetMaskStencilState(bool increment)
{
    // Covers a draw that comes before the setup callbacks have run. The result is still null when
    // there is no device.
    CreateMaskStencilStates();
    return s_MaskStencilStates[increment ? 0 : 1];
}

void InitializeSpriteMaskResources()
{
    CreateMaskStencilStates();
    // Tests the object and not just the ID: an ID whose material has been destroyed dereferences
    // to null, and a new material is built.
    if (PPtr<Material>(s_SpriteMaskMaterial).Dereference() != nullptr)
        return;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader("Sprites/Mask");
    // A project without the mask shader, or a call before the script mapper exists, falls back to
    // the default shader.
    if (shader == nullptr)
        shader = Shader::GetDefault();
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, 61) : nullptr;
    // Zero after a failure lets ResetFromSiblings call this function again later.
    s_SpriteMaskMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

int32_t GetSpriteMaskMaterial()
{
    return s_SpriteMaskMaterial;
}

void DrawSpriteMaskNode(const SpriteMaskNodeData& data, const ShaderPropertySheet* customProperties, uint32_t passChannelMask)
{
    // The view only lends the node's pointers to the sprite renderer's buffer lookup. No reference
    // is added, so the node must hold its own until the draw returns.
    SpriteRenderNodeData view;
    view.deviceBuffers = data.deviceBuffers;
    view.meshData = data.meshData;
    MeshBuffers buffers;
    SubMeshDrawRange range;
    // Leaving here keeps the stencil state and the shader properties of the device as they were.
    if (!GetSpriteNodeMeshBuffers(view, passChannelMask, buffers, range))
        return;
    GfxDevice& device = GetGfxDevice();
    if (customProperties != nullptr)
        device.SetShaderPropertiesCopied(*customProperties);
    // The back end is drawn with the increment state and the front end with the decrement state,
    // so the two nodes of a mask cancel out once both are drawn.
    device.SetStencilState(GetMaskStencilState(data.isBackEnd != 0), 0);
    DrawBuffersRange draw;
    draw.topology = range.topology;
    draw.firstIndexByte = range.firstByte;
    draw.indexCount = range.indexCount;
    draw.baseVertex = range.baseVertex;
    draw.firstVertex = range.firstVertex;
    draw.vertexCount = range.vertexCount;
    draw.instanceCount = 1;
    device.DrawBuffersWithIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, &draw, 1, buffers.declaration,
                                      passChannelMask);
}

// ---- SpriteMask

SpriteMask::SpriteMask(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSpriteMask, label, mode), m_Sprite(0), m_MaskAlphaCutoff(0.2f), m_IsCustomRangeActive(false),
      m_FrontSortingOrder(0), m_FrontSortingLayer(0), m_BackSortingOrder(0), m_BackSortingLayer(0)
{
    // A mask without a sprite has empty bounds at its origin until UpdateCachedSprite computes
    // real ones.
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

SpriteMask::~SpriteMask()
{
    // The renderer base releases the property sheet; render nodes in flight
    // hold references of their own.
}

// Restores the sprite link and the cutoff only. The sorting range is put back by
// ResetFromSiblings, which needs the tag manager for the default layer.
void SpriteMask::Reset()
{
    Super::Reset();
    m_Sprite = 0;
    m_CachedSprite = nullptr;
    m_UserNode.Unlink();
    m_MaskAlphaCutoff = 0.2f;
}

void SpriteMask::ResetFromSiblings()
{
    Super::ResetFromSiblings();
    SetMaterialCount(1);
    // Reached when the material was not made at graphics start-up, or after CleanupClass has
    // cleared the ID.
    if (s_SpriteMaskMaterial == 0)
        InitializeSpriteMaskResources();
    SetMaterialAt(s_SpriteMaskMaterial, 0);
    if (m_IsCustomRangeActive)
    {
        // The flag goes off before the setters below run, so the keys they rebuild already span
        // the full range.
        m_IsCustomRangeActive = false;
        OnSortingChanged();
    }
    TagManager* tags = GetTagManagerPtr();
    const uint32_t defaultLayer = tags ? tags->GetSortingLayerUniqueIDFromName("Default") : 0;
    // The front end is set before the back end because RestoreRangeInvariant caps the back at the
    // front. With an old front order of -3, setting the back to 0 first would store -3, and
    // raising the front afterwards would leave it there.
    SetSortingLayerID(1, defaultLayer);
    SetSortingOrder(1, 0);
    SetSortingLayerID(0, defaultLayer);
    SetSortingOrder(0, 0);
}

void SpriteMask::CheckConsistency()
{
    // Entirely the mask's own: the renderer's step is not run.
    if (m_MaskAlphaCutoff < 0.0f)
        m_MaskAlphaCutoff = 0.0f;
    else if (m_MaskAlphaCutoff > 1.0f)
        m_MaskAlphaCutoff = 1.0f;
    RestoreRangeInvariant();
}

// Transfer stores layers and orders but not the packed keys, so they are rebuilt here before
// anything reads them.
void SpriteMask::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    OnSortingChanged();
    // With this bit set, the property sheet and the cached sprite are left as they are.
    if (mode & 32)
        return;
    SetupProperties();
    UpdateCachedSprite(true);
}

void SpriteMask::CleanupBeforeDestroy()
{
    // The link is cut before the base class cleans up, so the sprite's user list no longer holds
    // this mask while it is torn down.
    m_UserNode.Unlink();
    m_CachedSprite = nullptr;
    Super::CleanupBeforeDestroy();
}

// UpdateCachedSprite returns early when the same sprite is still linked, so the property sheet is
// refreshed first and unconditionally; the sprite's texture may differ even if the sprite does
// not.
void SpriteMask::OnSpriteChanged()
{
    SetupProperties();
    UpdateCachedSprite(true);
}

// Brings the cached pointer and the sprite's user list in line with m_Sprite. With recomputeBounds
// false only the link is renewed, and bounds and scene data keep their values.
void SpriteMask::UpdateCachedSprite(bool recomputeBounds)
{
    Sprite* sprite = PPtr<Sprite>(m_Sprite).Dereference();
    // An unchanged sprite counts as up to date only while this mask is still in its user list;
    // otherwise the code goes on and links again.
    if (sprite == m_CachedSprite && (sprite == nullptr || m_UserNode.IsLinked()))
        return;
    m_CachedSprite = sprite;
    // Leaves the old sprite's list before joining the new one, since the single node can sit in
    // one list at a time.
    m_UserNode.Unlink();
    if (recomputeBounds)
    {
        // The bounds come first because the scene refreshes that follow concern the renderer's new
        // extent.
        m_Data.localBounds = GetSpriteBounds();
        RefreshSceneState();
        RefreshSceneNode();
    }
    if (sprite != nullptr)
        sprite->AddUser(*this);
}

void SpriteMask::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite)
        return;
    m_Sprite = spriteInstanceID;
    OnSpriteChanged();
}

// The value is clamped before it reaches the sheet: 1.5 is stored and passed to the shader as 1.0.
// Without the SetupProperties call the sheet would keep the old cutoff.
void SpriteMask::SetAlphaCutoff(float cutoff)
{
    m_MaskAlphaCutoff = cutoff;
    CheckConsistency();
    SetupProperties();
}

// The stored layers and orders are kept when the range is switched off; only the packed keys
// change, so switching it on again brings the same range back.
void SpriteMask::SetCustomRangeActive(bool active)
{
    m_IsCustomRangeActive = active;
    OnSortingChanged();
}

AABB SpriteMask::GetSpriteBounds() const
{
    Sprite* sprite = PPtr<Sprite>(m_Sprite).Dereference();
    return sprite ? sprite->GetBounds(Vector2f(0, 0), false, false) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SpriteMask::SetupProperties()
{
    Sprite* sprite = PPtr<Sprite>(m_Sprite).Dereference();
    // Without a sprite the sheet keeps its last values; such a mask adds no render nodes, so they
    // are not drawn.
    if (sprite == nullptr)
        return;
    ShaderPropertySheet& sheet = GetWritablePropertySheet();
    sheet.ReserveProperties(2);
    Texture2D* texture = sprite->GetRenderData().GetTexture();
    sheet.SetTextureWithID(s_MainTex.index, texture ? texture->GetTextureID().m_ID : 0, 2, 0);
    sheet.SetFloat(s_Cutoff.index, 0, m_MaskAlphaCutoff);
    // Hashed after both values are written, so that the hash covers them.
    sheet.ComputeHash();
}

// Keeps the back end at or below the front end by moving the back only. Front layer 2, order 3
// with back layer 5, order 9 becomes back layer 2, order 3. Back layer 1, order 9 stays, because
// orders matter only within the same layer.
void SpriteMask::RestoreRangeInvariant()
{
    m_BackSortingLayer = std::min(m_FrontSortingLayer, m_BackSortingLayer);
    if (m_BackSortingLayer == m_FrontSortingLayer)
        m_BackSortingOrder = std::min(m_FrontSortingOrder, m_BackSortingOrder);
}

void SpriteMask::SetSortingLayerID(int end, uint32_t uniqueID)
{
    TagManager* tags = GetTagManagerPtr();
    // ID 0 is accepted without a lookup. An unknown ID is logged and leaves the range untouched.
    if (uniqueID != 0 && (tags == nullptr || !tags->IsValidSortingLayerID(uniqueID)))
    {
        ErrorStringWithInstanceID(FormatString("Invalid layer id. Please use the unique id of the layer (which is not the same as its "
                                               "index in the list). UniqueID : %d Node : %d",
                                               static_cast<int>(uniqueID), end)
                                      .c_str(),
                                  GetInstanceID());
        return;
    }
    // What is stored is the layer's sorting value, not its unique ID, since the keys compare by
    // value. Without a tag manager it is 0.
    const int16_t value = tags ? static_cast<int16_t>(tags->GetSortingLayerValueFromUniqueID(uniqueID)) : 0;
    (end == 1 ? m_FrontSortingLayer : m_BackSortingLayer) = value;
    RestoreRangeInvariant();
    OnSortingChanged();
}

void SpriteMask::SetSortingOrder(int end, int16_t order)
{
    int16_t& target = end == 1 ? m_FrontSortingOrder : m_BackSortingOrder;
    if (target == order)
        return;
    target = order;
    // May change the value just stored: with both ends in one layer and the front order at 3, a
    // back order of 10 ends up as 3.
    RestoreRangeInvariant();
    OnSortingChanged();
}

// Rebuilds both packed keys from the range fields. Code that changes a layer, an order or the
// range flag must call this, or the render nodes keep sorting by the old keys.
void SpriteMask::OnSortingChanged()
{
    UpdateSortingKey();
    // Repeated here because callers such as AwakeAfterLoad arrive with loaded values that no
    // setter has put in order.
    RestoreRangeInvariant();
    if (m_IsCustomRangeActive)
    {
        m_Entries[0].key = MaskSortingKey(m_BackSortingLayer, m_BackSortingOrder);
        m_Entries[1].key = MaskSortingKey(m_FrontSortingLayer, m_FrontSortingOrder);
    }
    else
    {
        // Without a custom range the ends take the lowest and the highest 32-bit keys, so the mask
        // spans every layer and order.
        m_Entries[0].key = 0;
        m_Entries[1].key = 0xFFFFFFFFu;
    }
    // The group ID sits above the low 12 bits. One grouped entry is enough to notify the registry,
    // and the break keeps it to a single call for both ends.
    for (const SpriteMaskSortingEntry& entry : m_Entries)
        if ((entry.groupWord >> 12) != kSortingGroupNone)
        {
            if (SortingGroupRegistry* registry = GetSortingGroupRegistry())
                registry->OnRendererSortingChanged(*this);
            break;
        }
}

// Puts the key in the low half and the group word in the high half: the default entry reads as
// 0xFFFFF00080008000. SetSortingData splits the value the same way. Masking the entry with 1 keeps
// the index inside the two-element array.
uint64_t SpriteMask::GetSortingData(int entry) const
{
    const SpriteMaskSortingEntry& e = m_Entries[entry & 1];
    return e.key | static_cast<uint64_t>(e.groupWord) << 32;
}

void SpriteMask::SetSortingData(uint64_t value, int entry)
{
    m_Entries[entry & 1].key = static_cast<uint32_t>(value);
    m_Entries[entry & 1].groupWord = static_cast<uint32_t>(value >> 32);
}

void SpriteMask::SetSortingGroupIndex(uint32_t id, int entry)
{
    uint32_t& word = m_Entries[entry & 1].groupWord;
    // Replaces the upper 20 bits and keeps the order: ID 3 on the word 0xFFFFF007 gives
    // 0x00003007.
    word = (id << 12) | (word & 0xFFFu);
}

void SpriteMask::SetSortingGroupOrder(uint32_t order, int entry)
{
    uint32_t& word = m_Entries[entry & 1].groupWord;
    // Orders are cut to 12 bits so that they can't spill into the group ID: 0x1005 is stored as
    // 0x005.
    word = (word & ~0xFFFu) | (order & 0xFFFu);
}

// On success each record owns its own pair of references, because the two nodes are cleaned up
// separately. Both failure returns come before any reference is taken, so the caller has nothing
// to release after false.
bool SpriteMask::FillNodeData(SpriteMaskNodeData& back, SpriteMaskNodeData& front)
{
    Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr || !sprite->PrepareRenderData(true))
        return false;
    SpriteRenderData& rd = sprite->GetRenderData();
    if (!rd.HasDrawableGeometry())
        return false;
    SpriteMaskNodeData* ends[2] = {&back, &front};
    for (int i = 0; i < 2; ++i)
    {
        ends[i]->deviceBuffers = rd.GetDeviceBuffers();
        // The device buffers need an explicit reference here, while AcquireSharedMeshData adds one
        // for the mesh itself.
        AddRefDeviceBuffers(ends[i]->deviceBuffers);
        ends[i]->meshData = rd.AcquireSharedMeshData();
        ends[i]->isBackEnd = i == 0 ? 1 : 0;
    }
    return true;
}

// ---- Render nodes

namespace
{
void SpriteMaskDrawNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t)
{
    // A pass state of -1 draws nothing; other values are handed on as the channel mask of the
    // pass.
    if (passState == -1 || nodeIndex >= static_cast<uint32_t>(queue.GetTotalNodeCount()))
        return;
    const RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    if (node.kindData != nullptr)
        DrawSpriteMaskNode(*static_cast<const SpriteMaskNodeData*>(node.kindData), node.propertySheet,
                           static_cast<uint32_t>(passState));
}

void SpriteMaskReleaseNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (nodeIndex >= static_cast<uint32_t>(queue.GetTotalNodeCount()))
        return;
    RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    // Gives up the references only; the record's memory belongs to the page buffer. Clearing
    // kindData afterwards makes a second cleanup of the node harmless and stops the draw callback
    // from using it.
    if (node.kindData != nullptr)
        static_cast<SpriteMaskNodeData*>(node.kindData)->Release();
    node.kindData = nullptr;
}

// Goes from each hierarchy entry to its transform, game object and mask, and skips an entry when
// one of these is absent.
void SpriteMaskTransformJob(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    const RendererTransformJobData& job = *static_cast<const RendererTransformJobData*>(userData);
    for (int i = 0; i < count; ++i)
    {
        const Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        SpriteMask* mask = go ? go->QueryComponent<SpriteMask>() : nullptr;
        if (mask != nullptr)
            mask->UpdateTransform(job.frameIndex);
    }
}
} // namespace

// Both ends share the base data and materials; the entry selects the sorting and the record
// selects the stencil step. The node stores a pointer to the record, so it must lie in page memory
// that outlives the node, not on the stack.
void SpriteMask::FillNode(RenderNode& node, LinearPageBuffer& buffer, SpriteMaskNodeData& data, int entry)
{
    FillRenderNodeBase(*this, node, 0.0f);
    FillRenderNodeMaterials(*this, buffer, node);
    const uint64_t sortData = GetSortingData(entry);
    node.sortingKey = static_cast<uint32_t>(sortData);
    node.sortingGroup = static_cast<uint32_t>(sortData >> 32);
    node.kindData = &data;
    node.drawSingle = &SpriteMaskDrawNode;
    node.drawMultiple = nullptr;
    node.cleanup = &SpriteMaskReleaseNode;
    node.batchFlags = 0;
}

// Masks have no extractors of their own: the queue's main-thread fill
// brings each visible one here, and it writes its back-end node at the
// given index and its front-end node after it.
int32_t SpriteMask::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (args.nodeIndex < 0 || args.pageBuffer == nullptr || m_CachedSprite == nullptr)
        return -1;
    if (!m_CachedSprite->PrepareRenderData(true))
        return -1;
    SpriteMaskNodeData back, front;
    if (!FillNodeData(back, front))
        return -1;
    // One block holds both records. If it can't be had, the references taken by FillNodeData have
    // to be returned here, as no node exists to do it.
    void* room = args.pageBuffer->Append(2 * sizeof(SpriteMaskNodeData));
    if (room == nullptr)
    {
        back.Release();
        front.Release();
        return -1;
    }
    SpriteMaskNodeData* stored = static_cast<SpriteMaskNodeData*>(room);
    // The copies take over the references; the locals have no destructor that would release them.
    new (&stored[0]) SpriteMaskNodeData(back);
    new (&stored[1]) SpriteMaskNodeData(front);
    // The array holds a slot per visible item: the second node of a mask
    // takes one more, so that the items after it keep theirs.
    dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
    // With 10 slots and index 4 the array grows to 11, and the mask uses 4 and 5. With index 10 it
    // must grow to 12, which the second test ensures.
    size_t size = nodes.size() + 1;
    if (size < static_cast<size_t>(args.nodeIndex) + 2)
        size = static_cast<size_t>(args.nodeIndex) + 2;
    nodes.resize_initialized(size, RenderNode());
    // Element references are taken only after the resize, which may move the array.
    FillNode(nodes[static_cast<size_t>(args.nodeIndex)], *args.pageBuffer, stored[0], 0);
    FillNode(nodes[static_cast<size_t>(args.nodeIndex) + 1], *args.pageBuffer, stored[1], 1);
    return args.nodeIndex + 1;
}

int32_t SpriteMask::AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    if (m_CachedSprite == nullptr || !m_CachedSprite->PrepareRenderData(true))
        return -1;
    SpriteMaskNodeData back, front;
    if (!FillNodeData(back, front))
        return -1;
    // Only the front end is queued here, so the back record's references are returned at once.
    back.Release();
    SpriteMaskNodeData* stored = static_cast<SpriteMaskNodeData*>(buffer.Append(sizeof(SpriteMaskNodeData)));
    if (stored == nullptr)
    {
        front.Release();
        return -1;
    }
    new (stored) SpriteMaskNodeData(front);
    UpdateTransformInfo();
    dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.resize_initialized(nodes.size() + 1, RenderNode());
    FillNode(nodes[static_cast<size_t>(index)], buffer, *stored, 1);
    // The draw and cleanup callbacks reject indices beyond the total count, so the appended node
    // has to be counted before it can take effect.
    queue.SetCounts(queue.GetNodeCount() + 1, queue.GetExtraNodeCount());
    return index;
}

// Recomputes the world matrix and bounds from the local bounds of the sprite. Without a transform
// hierarchy the matrix stays identity, so the world bounds match the local ones.
void SpriteMask::UpdateTransform(int32_t frameIndex)
{
    Transform* transform = GetRenderingTransform();
    Matrix4x4f world(Matrix4x4f::kIdentity);
    uint32_t type = 0;
    if (transform != nullptr && transform->GetHierarchy() != nullptr)
    {
        const TransformAccess access = transform->GetTransformAccess();
        TransformHierarchy::GetLocalToWorldMatrix(*access.hierarchy, access.index, world);
        type = static_cast<uint32_t>(TransformHierarchy::GetWorldTransformType(*access.hierarchy, access.index));
    }
    AABB worldBounds;
    TransformAABB(m_Data.localBounds, world, worldBounds);
    SetTransformInfo(frameIndex, world, worldBounds, m_Data.localBounds, type);
    SetWorldAABB(worldBounds);
}

template<class TransferFunction>
void SpriteMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The ID is wrapped in a PPtr so that it is transferred as an object reference, then read back
    // because a reading transfer may have changed it.
    PPtr<Sprite> sprite(m_Sprite);
    transfer.Transfer(sprite, "m_Sprite");
    m_Sprite = sprite.GetInstanceID();
    TRANSFER(m_MaskAlphaCutoff);
    transfer.Transfer(m_FrontSortingLayer, "m_FrontSortingLayer", kHideInEditorMask);
    transfer.Transfer(m_BackSortingLayer, "m_BackSortingLayer", kHideInEditorMask);
    transfer.Transfer(m_FrontSortingOrder, "m_FrontSortingOrder", kHideInEditorMask);
    transfer.Transfer(m_BackSortingOrder, "m_BackSortingOrder", kHideInEditorMask);
    transfer.Transfer(m_IsCustomRangeActive, "m_IsCustomRangeActive", static_cast<TransferMetaFlags>(0x800000));
    // The bool before this takes one byte; aligning pads the stream for whatever follows. The
    // order of these calls is the order in the binary stream, so moving one changes the format.
    transfer.Align();
}

// Remapping concerns object references only, so the sprite is visited and the plain values are
// passed over. A new reference field has to be added here as well as in the general template.
template<>
void SpriteMask::Transfer(PPtrRemapper& transfer)
{
    Super::Transfer(transfer);
    PPtr<Sprite> sprite(m_Sprite);
    transfer.Transfer(sprite, "m_Sprite");
    m_Sprite = sprite.GetInstanceID();
}

IMPLEMENT_OBJECT_SERIALIZE_OWN_REMAP(SpriteMask);

void SpriteMask::InitializeClass()
{
    // The mask material and states exist once the graphics start-up ends,
    // before any mask asks for them; the registration outlives the class.
    CallbackArray& graphicsStarted = GetEngineCallbacks().initializedEngineGraphics;
    // CleanupClass leaves this callback in place, so a second InitializeClass would otherwise add
    // it twice.
    if (!graphicsStarted.IsRegistered(&InitializeSpriteMaskResources))
        graphicsStarted.Register(&InitializeSpriteMaskResources);
    GfxDeviceSetupCallbacks.Register(&CreateMaskStencilStates);
    GfxDeviceCleanupCallbacks.Register(&ForgetMaskStencilStates);
    // Transform changes of this renderer type now reach UpdateTransform through the job; the job
    // data itself is made and freed by the common renderer functions.
    GetRendererUpdateTable().RegisterRendererType(kRendererSpriteMask, &SpriteMaskTransformJob, &CreateRendererTransformJobData,
                                                  &CreateRendererTransformJobDataForOne, &FreeRendererTransformJobData);
}

void SpriteMask::CleanupClass()
{
    GfxDeviceSetupCallbacks.Unregister(&CreateMaskStencilStates);
    GfxDeviceCleanupCallbacks.Unregister(&ForgetMaskStencilStates);
    ForgetMaskStencilStates();
    // The material object is not destroyed here. With the ID at zero the next mask reset builds
    // another one.
    s_SpriteMaskMaterial = 0;
}

void SpriteMask::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<SpriteMask>("SpriteMask", "", 331, 0);
    desc.init.module = "SpriteMask";
    // The registry gets the class set-up and tear-down as callbacks; the two undo each other
    // except for the graphics start-up registration.
    desc.initCallback = &SpriteMask::InitializeClass;
    desc.cleanupCallback = &SpriteMask::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

namespace
{
void SpriteMaskModuleNothingToDo() {}
} // namespace

void RegisterSpriteMaskModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&SpriteMaskModuleNothingToDo);
    callbacks.reserved.Register(&SpriteMaskModuleNothingToDo);
    callbacks.cleanup.Register(&SpriteMaskModuleNothingToDo);
}
