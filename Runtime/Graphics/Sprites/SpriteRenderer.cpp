/*
 * Keeps a sprite renderer's bounds, shader properties and stretched geometry in step with its
 * sprite, and turns the renderer into a record the render node queue can draw. A change of sprite
 * runs through OnSpriteChanged, which writes the property sheet, links to the new sprite and then
 * rebuilds the geometry in UpdateRenderData. In Sliced and Tiled mode that geometry goes into a
 * private render data under m_GeometryFence, so code that reads or replaces the mesh has to wait
 * for the fence first. Drawing goes from PrepareRenderData through GetRenderDataForDrawing and
 * AcquireNodeData to a filled node. A registry shared by the renderers lists the private render
 * data, so that device cleanup can reach them all.
 */
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Sprites/SpriteAtlasManager.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/Graphics/Sprites/SpriteRenderNode.h"
#include "Runtime/Graphics/Sprites/SpriteRendererAnimationBinding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

TypeRecord SpriteRenderer::s_TypeRecord;

namespace
{
MessageIdentifier s_TilingPropertyChange("OnSpriteTilingPropertyChange", MessageIdentifier::kNoOptions);
MessageIdentifier s_SetPolygon2D("OnSetPolygon2D", MessageIdentifier::kNoOptions, GetPseudoType(kPseudoTypePolygon2D));

dynamic_array<SpriteRenderData*>& SlicedRegistry()
{
    static dynamic_array<SpriteRenderData*> s_Registry(kMemSprites);
    return s_Registry;
}

// Made at static initialisation, so the name table resolves them again
// each time it starts: an id kept from an earlier table would name another
// property.
struct SpritePropertyIDs
{
    FastPropertyName mainTex{"_MainTex"}, texelSize{"_MainTex_TexelSize"}, maskEnabled{"_MaskInteractionEnabled"};
};
SpritePropertyIDs s_PropertyIDs;

const SpritePropertyIDs& PropertyIDs()
{
    return s_PropertyIDs;
}

// RescaleForDrawModeChange asks this before it divides by extents: one NaN or infinite component
// would otherwise end up in the transform's local scale.
bool IsFiniteAABB(const AABB& box)
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) &&
           std::isfinite(e.z);
}
}

const MessageIdentifier& GetSpriteTilingPropertyChangeMessage()
{
    return s_TilingPropertyChange;
}

const MessageIdentifier& GetSetPolygon2DMessage()
{
    return s_SetPolygon2D;
}

// Compares exactly, except for the threshold, where a difference up to 1e-6 counts as equal. A NaN
// in a compared float makes the result true, because NaN fails both kinds of comparison.
bool SpriteTilingProperty::Differs(const SpriteTilingProperty& o) const
{
    const bool same = border.x == o.border.x && border.y == o.border.y && border.z == o.border.z && border.w == o.border.w &&
                      pivot.x == o.pivot.x && pivot.y == o.pivot.y && oldSize.x == o.oldSize.x && oldSize.y == o.oldSize.y &&
                      newSize.x == o.newSize.x && newSize.y == o.newSize.y && drawMode == o.drawMode &&
                      adaptiveTiling == o.adaptiveTiling &&
                      std::fabs(adaptiveTilingThreshold - o.adaptiveTilingThreshold) <= 1e-6f;
    return !same;
}

// ---- Registry of private render data

void AddSlicedRenderData(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& list = SlicedRegistry();
    if (std::find(list.begin(), list.end(), data) != list.end())
    {
        // Refused: a second entry would outlive the record when it goes.
        LogString("Attempt to insert 9Slice RenderData twice");
        return;
    }
    list.push_back(data);
}

// Fills the gap with the last entry, so removal does not keep the registry's order. Data that is
// not listed is ignored.
void RemoveSlicedRenderData(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& list = SlicedRegistry();
    auto it = std::find(list.begin(), list.end(), data);
    if (it == list.end())
        return;
    *it = list.back();
    list.pop_back();
}

int GetSlicedRenderDataCount()
{
    return static_cast<int>(SlicedRegistry().size());
}

// Runs as a device cleanup callback. The renderers and their private render data stay alive;
// PrepareRenderData uploads a private mesh again when it is next needed, and the setup callback
// registered in InitializeClass creates the stencil states again.
void ReleaseSpriteRendererDeviceResources()
{
    for (SpriteRenderData* data : SlicedRegistry())
        data->OnGeometryChanged();
    ForgetMaskInteractionStencilStates();
}

// ---- SpriteRenderer

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode), m_Sprite(0), m_Color(1, 1, 1, 1), m_FlipX(false), m_FlipY(false),
      m_MaskInteraction(kSpriteMaskInteractionNone), m_PrivateRenderData(VELMO_NEW(SpriteRenderData, label)), m_Size(1, 1),
      m_DrawMode(kSpriteDrawModeSimple), m_AdaptiveModeThreshold(0.5f), m_SpriteTileMode(kSpriteTileModeContinuous),
      m_PreviousDrawMode(kSpriteDrawModeSimple), m_WasSpriteAssigned(false)
{
    // Sprites start with shadow casting and receiving off, and with empty bounds until a sprite
    // gives them a size.
    m_Data.flags &= ~(RendererFlagBits::kCastShadowsMask | RendererFlagBits::kReceiveShadows);
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    AddSlicedRenderData(m_PrivateRenderData);
}

// CleanupBeforeDestroy sets the pointer to null after freeing, so this frees the private render
// data only for a renderer that never went through that call.
SpriteRenderer::~SpriteRenderer()
{
    if (m_PrivateRenderData != nullptr)
    {
        RemoveSlicedRenderData(m_PrivateRenderData);
        VELMO_DELETE(m_PrivateRenderData, GetMemoryLabel());
    }
}

// The sprite, colour and flips keep their values. Both draw mode fields are set together, so the
// next AwakeAfterLoad sees no mode change and leaves the transform's scale alone.
void SpriteRenderer::Reset()
{
    Super::Reset();
    m_DrawMode = kSpriteDrawModeSimple;
    m_PreviousDrawMode = kSpriteDrawModeSimple;
    m_SpriteTileMode = kSpriteTileModeContinuous;
    m_AdaptiveModeThreshold = 0.5f;
    m_Size = Vector2f(1, 1);
    m_MaskInteraction = kSpriteMaskInteractionNone;
}

void SpriteRenderer::ResetFromSiblings()
{
    Super::ResetFromSiblings();
    // A renderer with two or more materials is refused by FillRenderNodeData, so the list is cut
    // to one slot before the default material goes in.
    SetMaterialCount(1);
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        SetMaterialAt(settings->GetSpritesDefaultMaterial(false), 0);
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        // The mode changes before the update because the rescale compares the bounds stored under
        // the old mode with fresh ones for Simple. A sprite one unit wide that was stretched to
        // four gets its x scale multiplied by 4 and keeps its width on screen.
        m_DrawMode = kSpriteDrawModeSimple;
        UpdateRenderData(true);
    }
    if (Sprite* sprite = PPtr<Sprite>(m_Sprite).Dereference())
        m_Size = sprite->GetSizeInUnits();
}

void SpriteRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    SetupProperties();
    // When the sprite is already cached and linked this returns early and leaves
    // m_Data.localBounds as it was. The rescale below relies on that, since those bounds still
    // describe the previous draw mode.
    UpdateCachedSprite(true);
    bool rescale = false;
    if ((mode & 7) == 0)
    {
        // Without an earlier assignment m_Size does not belong to this sprite yet, so it takes the
        // sprite's natural size. Once the flag is set, a size chosen by the user is kept.
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = m_CachedSprite->GetSizeInUnits();
        rescale = m_PreviousDrawMode != m_DrawMode;
    }
    m_PreviousDrawMode = m_DrawMode;
    // The geometry job may still be writing the private mesh that UpdateRenderData is about to
    // generate again.
    SyncJobFence(m_GeometryFence);
    UpdateRenderData(rescale);
}

void SpriteRenderer::CleanupBeforeDestroy()
{
    // Unlinking comes first, so the sprite no longer lists this renderer as a user while it is
    // being torn down.
    m_UserNode.Unlink();
    m_CachedSprite = nullptr;
    Super::CleanupBeforeDestroy();
    // The job holds its own reference to the mesh it writes.
    ClearJobFence(m_GeometryFence);
    if (m_PrivateRenderData != nullptr)
    {
        RemoveSlicedRenderData(m_PrivateRenderData);
        VELMO_DELETE(m_PrivateRenderData, GetMemoryLabel());
        m_PrivateRenderData = nullptr;
    }
}

// Drops only the cached pointer. m_Sprite keeps the instance ID, so a later UpdateCachedSprite can
// look the sprite up again.
void SpriteRenderer::ForgetSprite()
{
    m_CachedSprite = nullptr;
}

void SpriteRenderer::OnSpriteChanged()
{
    SetupProperties();
    UpdateCachedSprite(true);
    UpdateRenderData(false);
}

// Resolves m_Sprite into m_CachedSprite and moves this renderer's user link to that sprite. With
// no sprite the link is removed and the bounds, if recomputed, collapse to zero at the origin.
void SpriteRenderer::UpdateCachedSprite(bool recomputeBounds)
{
    Sprite* sprite = PPtr<Sprite>(m_Sprite).Dereference();
    // An equal pointer alone is not enough: a renderer whose link was removed has to be added to
    // the sprite's users again.
    if (sprite == m_CachedSprite && (sprite == nullptr || m_UserNode.IsLinked()))
        return;
    m_CachedSprite = sprite;
    m_UserNode.Unlink();
    if (recomputeBounds)
    {
        m_Data.localBounds = GetSpriteBounds(m_DrawMode != kSpriteDrawModeSimple);
        RefreshSceneState();
        RefreshSceneNode();
    }
    if (sprite != nullptr)
        sprite->AddUser(*this);
}

void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite)
        return;
    Sprite* current = PPtr<Sprite>(m_Sprite).Dereference();
    Sprite* next = PPtr<Sprite>(spriteInstanceID).Dereference();
    // The size is taken only when going from no sprite to a sprite. Swapping one sprite for
    // another keeps m_Size, so a stretched panel stays as large as it was. It must be set before
    // OnSpriteChanged, which generates geometry from it.
    if (current == nullptr && next != nullptr)
        m_Size = next->GetSizeInUnits();
    m_Sprite = spriteInstanceID;
    OnSpriteChanged();
}

// A pivot away from the centre makes the mirrored bounds differ, so they are computed again. The
// geometry is not regenerated, because the flip travels in the node record and the generator does
// not take it.
void SpriteRenderer::SetFlipX(bool flip)
{
    m_FlipX = flip;
    m_Data.localBounds = GetSpriteBounds(m_DrawMode != kSpriteDrawModeSimple);
    RefreshSceneNode();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    m_FlipY = flip;
    m_Data.localBounds = GetSpriteBounds(m_DrawMode != kSpriteDrawModeSimple);
    RefreshSceneNode();
}

// A value outside the enumeration becomes Simple. The update runs without a rescale, so changing
// the mode here leaves the transform as it is.
void SpriteRenderer::SetDrawMode(int mode)
{
    m_DrawMode = mode >= kSpriteDrawModeSimple && mode <= kSpriteDrawModeTiled ? mode : kSpriteDrawModeSimple;
    UpdateRenderData(false);
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    UpdateRenderData(false);
}

void SpriteRenderer::SetTileMode(int mode)
{
    m_SpriteTileMode = mode == kSpriteTileModeAdaptive ? mode : kSpriteTileModeContinuous;
    UpdateRenderData(false);
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    m_AdaptiveModeThreshold = threshold;
    UpdateRenderData(false);
}

// Only the shader's mask flag has to be refreshed at once; the interaction itself is read when the
// node record is filled. Without a sprite SetupProperties returns early, and the flag is written
// when a sprite arrives.
void SpriteRenderer::SetMaskInteraction(int interaction)
{
    m_MaskInteraction = interaction >= 0 && interaction <= 2 ? interaction : kSpriteMaskInteractionNone;
    SetupProperties();
}

// With useSize false the sprite supplies its own bounds; otherwise they come from m_Size and the
// pivot, with a depth of 0.1 to either side. No sprite gives a zero box.
AABB SpriteRenderer::GetSpriteBounds(bool useSize) const
{
    Sprite* sprite = PPtr<Sprite>(m_Sprite).Dereference();
    if (sprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (!useSize)
        return sprite->GetBounds(Vector2f(0, 0), m_FlipX, m_FlipY);
    const Vector2f& pivot = sprite->GetPivot();
    const float sx = m_FlipX ? -1.0f : 1.0f, sy = m_FlipY ? -1.0f : 1.0f;
    // With pivot.x 0.25 and a width of 4 the edges are -1 and 3. Flipped, they become 1 and -3, so
    // the fmin and fmax below are needed to put them in order.
    const float ax = -sx * pivot.x * m_Size.x, bx = sx * (1.0f - pivot.x) * m_Size.x;
    const float ay = -sy * pivot.y * m_Size.y, by = sy * (1.0f - pivot.y) * m_Size.y;
    const Vector3f mn(std::fmin(ax, bx), std::fmin(ay, by), -0.1f), mx(std::fmax(ax, bx), std::fmax(ay, by), 0.1f);
    return AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f);
}

void SpriteRenderer::SetupProperties()
{
    Sprite* sprite = PPtr<Sprite>(m_Sprite).Dereference();
    if (sprite == nullptr)
        return;
    const SpritePropertyIDs& ids = PropertyIDs();
    ShaderPropertySheet& sheet = GetWritablePropertySheet();
    sheet.ReserveProperties(3);
    int32_t textureID = 0;
    // A sprite without a texture writes texture ID 0 and a zero texel vector, which replaces the
    // values of the sprite shown before.
    float texel[4] = {0, 0, 0, 0};
    if (Texture2D* texture = sprite->GetRenderData().GetTexture())
    {
        textureID = texture->GetTextureID().m_ID;
        texture->GetTexelSize(texel[0], texel[1]);
        texel[2] = static_cast<float>(texture->GetWidth());
        texel[3] = static_cast<float>(texture->GetHeight());
    }
    sheet.SetTextureWithID(ids.mainTex.index, textureID, 2, 0);
    sheet.SetVector(ids.texelSize.index, texel, 0);
    sheet.SetFloat(ids.maskEnabled.index, 0, m_MaskInteraction != kSpriteMaskInteractionNone ? 1.0f : 0.0f);
    // Comes last so that the hash covers the three values just written.
    sheet.ComputeHash();
}

// The registry holds raw pointers, so the old data leaves it before being deleted and the new data
// enters at once. The caller must have waited for m_GeometryFence.
void SpriteRenderer::ReplacePrivateRenderData()
{
    RemoveSlicedRenderData(m_PrivateRenderData);
    VELMO_DELETE(m_PrivateRenderData, GetMemoryLabel());
    m_PrivateRenderData = VELMO_NEW(SpriteRenderData, GetMemoryLabel());
    AddSlicedRenderData(m_PrivateRenderData);
}

void SpriteRenderer::UpdateRenderData(bool rescale)
{
    Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr || sprite->GetRenderData().GetTexture() == nullptr)
    {
        // A sprite without a texture counts as unassigned too. The stale private mesh is swapped
        // for an empty one, and the fence is waited for first because the job may still be writing
        // it.
        m_WasSpriteAssigned = false;
        if (m_PrivateRenderData->GetMeshData().m_VertexData.GetVertexCount() > 0)
        {
            SyncJobFence(m_GeometryFence);
            ReplacePrivateRenderData();
        }
        return;
    }
    m_WasSpriteAssigned = true;
    // Has to run before localBounds is overwritten further down, since the old extents are one
    // half of the ratio.
    if (rescale)
        RescaleForDrawModeChange();
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        const SpriteRenderData& source = sprite->GetRenderData();
        m_PrivateRenderData->texture = source.texture;
        m_PrivateRenderData->alphaTexture = source.alphaTexture;
        MeshSharedData* mesh = m_PrivateRenderData->AcquireUniqueSharedMeshData();
        // The mesh may still be incomplete when this returns; readers wait on m_GeometryFence
        // before they look at it.
        GenerateSlicedSpriteGeometry(m_GeometryFence, mesh, m_Size, m_DrawMode, m_SpriteTileMode == kSpriteTileModeAdaptive,
                                     *sprite, m_AdaptiveModeThreshold);
        m_PrivateRenderData->OnGeometryChanged();
    }
    m_Data.localBounds = GetSpriteBounds(m_DrawMode != kSpriteDrawModeSimple);
    RefreshSceneState();
    RefreshSceneNode();
    SendTilingPropertyChange();
}

// Changes the local scale so that the sprite keeps its size on screen when the draw mode changes
// its bounds. Missing sprites or transforms and bounds that are not finite leave the scale
// untouched.
void SpriteRenderer::RescaleForDrawModeChange()
{
    if (PPtr<Sprite>(m_Sprite).Dereference() == nullptr || !IsFiniteAABB(m_Data.localBounds))
        return;
    const AABB fresh = GetSpriteBounds(m_DrawMode != kSpriteDrawModeSimple);
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    // With a scale of 1, an old extent of 2 and a new one of 0.5, the scale becomes 1 * 2 / 0.5 =
    // 4. The z axis is left alone.
    const Vector3f& before = m_Data.localBounds.GetExtent();
    const Vector3f& after = fresh.GetExtent();
    Vector3f scale = transform->GetLocalScale();
    // A zero extent keeps that axis instead of an infinite scale.
    if (after.x != 0.0f)
        scale.x = scale.x * before.x / after.x;
    if (after.y != 0.0f)
        scale.y = scale.y * before.y / after.y;
    transform->SetLocalScale(scale);
}

SpriteTilingProperty SpriteRenderer::GetTilingProperty() const
{
    SpriteTilingProperty p;
    if (const Sprite* sprite = m_CachedSprite)
    {
        const float ppu = sprite->GetPixelsToUnits();
        // Borders are converted from pixels to units: 10 pixels at 100 pixels per unit give 0.1. A
        // value of zero or below yields zero borders instead of a division by zero.
        const float inv = ppu > 0.0f ? 1.0f / ppu : 0.0f;
        const Vector4f& b = sprite->GetBorder();
        p.border = Vector4f(b.x * inv, b.y * inv, b.z * inv, b.w * inv);
        p.pivot = sprite->GetPivot();
        p.oldSize = sprite->GetSizeInUnits();
    }
    p.newSize = m_Size;
    p.drawMode = m_DrawMode;
    p.adaptiveTiling = m_SpriteTileMode == kSpriteTileModeAdaptive;
    p.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
    return p;
}

void SpriteRenderer::SendTilingPropertyChange()
{
    if (m_DrawMode != kSpriteDrawModeSimple && m_CachedSprite == nullptr)
        return;
    if (GetGameObjectPtr() == nullptr)
        return;
    SpriteTilingProperty property = GetTilingProperty();
    // The message carries a pointer to a local variable, so a receiver must copy whatever it wants
    // to keep after the call returns.
    MessageData data(nullptr, reinterpret_cast<intptr_t>(&property));
    SendMessageAny(s_TilingPropertyChange, data);
}

SpriteRenderData* SpriteRenderer::GetRenderDataForDrawing()
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    if (m_DrawMode != kSpriteDrawModeSimple && m_PrivateRenderData != nullptr)
    {
        SyncJobFence(m_GeometryFence);
        const MeshSharedData& mesh = m_PrivateRenderData->GetMeshData();
        // The mesh can be judged only after the wait above. If generation left no usable submesh
        // or indices, the sprite's own geometry is drawn instead.
        if (mesh.m_SubMeshes.size() == 1 && mesh.m_IndexBuffer.size() >= 2)
            return m_PrivateRenderData;
    }
    return &m_CachedSprite->GetRenderData();
}

bool SpriteRenderer::PrepareRenderData(bool checkOnly)
{
    Sprite* sprite = m_CachedSprite;
    if (checkOnly)
    {
        if (sprite == nullptr)
            return false;
        if (m_DrawMode == kSpriteDrawModeSimple)
            return sprite->GetRenderData().IsReadyForDrawing();
        // Asks whether the job has finished without waiting for it, so the check never blocks the
        // calling thread.
        return m_PrivateRenderData->IsReadyForDrawing() && IsJobFenceDone(m_GeometryFence);
    }
    if (sprite == nullptr)
        return true;
    if (m_DrawMode == kSpriteDrawModeSimple)
        return sprite->PrepareRenderData(true);
    // The upload reads the mesh the job writes, so the wait must come first.
    SyncJobFence(m_GeometryFence);
    m_PrivateRenderData->UploadDeviceBuffers();
    // Geometry that could not be generated falls back to the sprite's own.
    if (GetRenderDataForDrawing() != m_PrivateRenderData)
        return sprite->PrepareRenderData(true);
    return true;
}

bool SpriteRenderer::FillRenderNodeData(SpriteRenderNodeData& out, bool prepare)
{
    if (GetMaterialCount() >= 2)
    {
        LogString(FormatString("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                               "SpriteRenderer's material list.",
                               GetGameObjectPtr() ? GetGameObject().GetName() : "")
                      .c_str());
        return false;
    }
    if (prepare && !PrepareRenderData(false))
        return false;
    return AcquireNodeData(out, nullptr, false);
}

bool SpriteRenderer::AcquireNodeData(SpriteRenderNodeData& out, RenderNodeReferenceReserve* reserve, bool warnIncomplete)
{
    SpriteRenderData* data = GetRenderDataForDrawing();
    if (data == nullptr)
        return false;
    const MeshSharedData& mesh = data->GetMeshData();
    // The index buffer must have room for at least one index of the mesh's index size, and exactly
    // one submesh is accepted.
    if (mesh.m_SubMeshes.size() != 1 || mesh.m_IndexBuffer.size() < mesh.GetIndexSize())
    {
        if (warnIncomplete)
            WarningStringWithInstanceID("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.", GetInstanceID());
        return false;
    }
    // An empty mesh is simply not drawn and gives no warning. All the failing paths come before
    // Fill, so false means that no references were taken.
    if (mesh.m_VertexData.GetVertexCount() == 0)
        return false;
    const float color[4] = {m_Color.r, m_Color.g, m_Color.b, m_Color.a};
    out.Fill(*data, color, m_FlipX, m_FlipY, m_MaskInteraction, reserve);
    return true;
}

int32_t SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    SpriteRenderNodeData data;
    if (!FillRenderNodeData(data, true))
        return -1;
    UpdateTransformInfo();
    void* room = buffer.Append(sizeof(SpriteRenderNodeData));
    if (room == nullptr)
    {
        // Fill has already taken the references and no stored record will own them, so they are
        // dropped here.
        data.Release();
        return -1;
    }
    // The copy takes over the references held by the local record. They must not be released
    // through the local one as well.
    SpriteRenderNodeData* stored = new (room) SpriteRenderNodeData(data);
    dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.resize_initialized(nodes.size() + 1, RenderNode());
    // Taken only after the resize, which may move the array and leave earlier references to its
    // elements dangling.
    RenderNode& node = nodes[static_cast<size_t>(index)];
    BaseRenderer::FillRenderNodeBase(*this, node, 0.0f);
    BaseRenderer::FillRenderNodeMaterials(*this, buffer, node);
    // One renderer's own node batches; only the scene's preparation instances.
    AttachSpriteRenderNode(node, *stored, m_CachedSprite->GetSpriteID(), kRenderNodeDynamicBatching);
    queue.SetCounts(queue.GetNodeCount() + 1, queue.GetExtraNodeCount());
    return index;
}

void SpriteRenderer::UpdateTransform(int32_t frameIndex)
{
    Transform* transform = GetRenderingTransform();
    Matrix4x4f world(Matrix4x4f::kIdentity);
    uint32_t type = 0;
    // Without a transform hierarchy the world matrix stays the identity and the type 0, so the
    // world bounds equal the local ones.
    if (transform != nullptr && transform->GetHierarchy() != nullptr)
    {
        const TransformAccess access = transform->GetTransformAccess();
        TransformHierarchy::GetLocalToWorldMatrix(*access.hierarchy, access.index, world);
        type = static_cast<uint32_t>(TransformHierarchy::GetWorldTransformType(*access.hierarchy, access.index));
    }
    AABB worldBounds;
    TransformAABB(m_Data.localBounds, world, worldBounds);
    // A sprite is never drawn as mirrored by odd negative scale (a flipped
    // sprite turns its triangles itself); its scale kind stays.
    type &= ~static_cast<uint32_t>(kOddNegativeScaleTransform);
    SetTransformInfo(frameIndex, world, worldBounds, m_Data.localBounds, type);
    SetWorldAABB(worldBounds);
}

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The field holds a bare instance ID. Wrapping it in a PPtr makes it transfer as an object
    // reference, and the ID is read back afterwards because the transfer may have changed it.
    PPtr<Sprite> sprite(m_Sprite);
    transfer.Transfer(sprite, "m_Sprite");
    m_Sprite = sprite.GetInstanceID();
    TRANSFER(m_Color);
    transfer.Align();
    TRANSFER(m_FlipX);
    TRANSFER(m_FlipY);
    transfer.Align();
    TRANSFER(m_DrawMode);
    transfer.Transfer(m_Size, "m_Size", kTransferAsValueType);
    TRANSFER(m_AdaptiveModeThreshold);
    TRANSFER(m_SpriteTileMode);
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", static_cast<TransferMetaFlags>(0x800001));
    transfer.Align();
    TRANSFER(m_MaskInteraction);
    if (transfer.IsReading())
    {
        // Values outside the enumerations would index the stencil table and
        // make counting and filling disagree.
        if (m_MaskInteraction < kSpriteMaskInteractionNone || m_MaskInteraction > kSpriteMaskInteractionOutside)
            m_MaskInteraction = kSpriteMaskInteractionNone;
        if (m_DrawMode < kSpriteDrawModeSimple || m_DrawMode > kSpriteDrawModeTiled)
            m_DrawMode = kSpriteDrawModeSimple;
        if (m_SpriteTileMode != kSpriteTileModeAdaptive)
            m_SpriteTileMode = kSpriteTileModeContinuous;
    }
}

// Remapping concerns object references only, so apart from the base class just the sprite is
// visited and the plain values are skipped.
template<>
void SpriteRenderer::Transfer(PPtrRemapper& transfer)
{
    Super::Transfer(transfer);
    PPtr<Sprite> sprite(m_Sprite);
    transfer.Transfer(sprite, "m_Sprite");
    m_Sprite = sprite.GetInstanceID();
}

IMPLEMENT_OBJECT_SERIALIZE_OWN_REMAP(SpriteRenderer);

namespace
{
void SpriteRendererTransformJob(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    const RendererTransformJobData& job = *static_cast<const RendererTransformJobData*>(userData);
    for (int i = 0; i < count; ++i)
    {
        const Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        // An entry may lack a transform, a game object or a sprite renderer; such entries are
        // skipped.
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        SpriteRenderer* renderer = go ? go->QueryComponent<SpriteRenderer>() : nullptr;
        if (renderer != nullptr)
            renderer->UpdateTransform(job.frameIndex);
    }
}
}

void SpriteRenderer::InitializeClass()
{
    // The registration outlives the class, as the transform job does.
    CallbackArray& graphicsStarted = GetEngineCallbacks().initializedEngineGraphics;
    // CleanupClass does not remove this callback, so the check prevents a second entry when the
    // class is initialised again.
    if (!graphicsStarted.IsRegistered(&CreateMaskInteractionStencilStates))
        graphicsStarted.Register(&CreateMaskInteractionStencilStates);
    GfxDeviceSetupCallbacks.Register(&CreateMaskInteractionStencilStates);
    GfxDeviceCleanupCallbacks.Register(&ReleaseSpriteRendererDeviceResources);
    GetRendererUpdateTable().RegisterRendererType(kRendererSprite, &SpriteRendererTransformJob, &CreateRendererTransformJobData,
                                                  &CreateRendererTransformJobDataForOne, &FreeRendererTransformJobData);
    RegisterSpriteRenderNodePreparation();
    RegisterSpriteRendererAnimationBinding();
}

// Undoes the device callbacks, node preparation and animation binding set up by InitializeClass.
// The stencil states are forgotten explicitly because the device cleanup callback that would do so
// has just been unregistered.
void SpriteRenderer::CleanupClass()
{
    GfxDeviceSetupCallbacks.Unregister(&CreateMaskInteractionStencilStates);
    GfxDeviceCleanupCallbacks.Unregister(&ReleaseSpriteRendererDeviceResources);
    ForgetMaskInteractionStencilStates();
    UnregisterSpriteRenderNodePreparation();
    CleanupSpriteRendererAnimationBinding();
}

void SpriteRenderer::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<SpriteRenderer>("SpriteRenderer", "", 212, 0);
    desc.initCallback = &SpriteRenderer::InitializeClass;
    desc.cleanupCallback = &SpriteRenderer::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterSpriteClasses()
{
    Sprite::RegisterClass();
    SpriteAtlas::RegisterClass();
    SpriteRenderer::RegisterClass();
    SpriteMask::RegisterClass();
}
