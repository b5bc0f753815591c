/*
 * Holds a sprite's rectangle, pivot, border and render data, and keeps that data in step with its
 * atlas and its users. Loading validates the render data, binds it to an atlas placement if one is
 * found and takes an id; Initialize instead builds a plain quad in code. Changes mark the render
 * data dirty, and PrepareRenderData makes the texture coordinates before any upload. Users hang in
 * a ring of nodes inside themselves, so they must be detached before the sprite goes. The helpers
 * at the end supply stencil states, vertex colours and vertex formats to sprite drawing.
 */
#include "Runtime/Graphics/Sprites/Sprite.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Sprites/SpriteAtlasManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/HandleAllocator.h"

TypeRecord Sprite::s_TypeRecord;

namespace
{
// Exists between initialization and cleanup. Sprites can outlive it or wake without it, so both
// uses test for null, and an id of 0 means that the sprite has none.
HandleAllocator* s_SpriteIDs = nullptr;

void CreateSpriteIDGenerator(void*)
{
    if (s_SpriteIDs == nullptr)
    {
        s_SpriteIDs = VELMO_NEW(HandleAllocator, kMemSprites);
        s_SpriteIDs->Init(kMemSprites);
    }
}

void DestroySpriteIDGenerator(void*)
{
    VELMO_DELETE(s_SpriteIDs, kMemSprites);
    s_SpriteIDs = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SpriteIDGeneratorRegistration(&CreateSpriteIDGenerator, &DestroySpriteIDGenerator);

// The stored form of the render-data key: "pair" of "GUID" and SInt64.
struct StoredGUID
{
    uint32_t* data;
    static const char* GetTypeString() { return "GUID"; }
    static constexpr bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

struct StoredKey
{
    // A pointer and not a copy, so that reading writes straight into the sprite's key; StoredGUID
    // works the same way.
    SpriteRenderDataKey* key;
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredGUID guid{key->guid};
        transfer.Transfer(guid, "first");
        transfer.Transfer(key->localID, "second");
    }
};

// The stencil states of the mask interactions, created by the device once
// per description.
GfxStencilState MakeStencilDesc(bool enabled, uint8_t writeMask, uint8_t func)
{
    GfxStencilState s = {};
    s.stencilEnable = enabled ? 1 : 0;
    s.readMask = 0xFF;
    s.writeMask = writeMask;
    s.stencilFuncFront = s.stencilFuncBack = func;
    return s;
}

// The sRGB curve up to 1, and a plain 2.2 power above it for brighter values: 0.5 gives about
// 0.214 and 2 gives about 4.59. Negative input stays on the linear part, as pow would return
// not-a-number.
float GammaToLinearSprite(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

}

// A null next marks a node that is in no list, so unlinking twice does nothing.
void SpriteUserNode::Unlink()
{
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

// ---- Sprite

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Rect(0, 0, 0, 0), m_Offset(0, 0), m_Border(0, 0, 0, 0), m_Pivot(0, 0),
      m_PixelsToUnits(100.0f), m_Extrude(0), m_IsPolygon(false), m_AtlasTags(label), m_SpriteAtlas(0),
      m_PhysicsShape(label), m_SpriteID(0)
{
    // An empty list is a ring of the head alone, which lets nodes be added and removed without
    // special cases.
    m_Users.previous = m_Users.next = &m_Users;
}

Sprite::~Sprite()
{
    ForgetAllUsers();
}

// Empties the list and tells each owner. A node's links are cleared before ForgetSprite is called,
// so an Unlink from there has no effect on the ring, and the following node is read first because
// the links are about to go.
void Sprite::ForgetAllUsers()
{
    SpriteUserNode* node = m_Users.next;
    while (node != nullptr && node != &m_Users)
    {
        SpriteUserNode* following = node->next;
        SpriteUser* user = node->owner;
        node->previous = node->next = nullptr;
        if (user != nullptr)
            user->ForgetSprite();
        node = following;
    }
    m_Users.previous = m_Users.next = &m_Users;
}

// The destructor detaches users again, which finds an empty list after this. Clearing the id
// prevents a second free.
void Sprite::CleanupBeforeDestroy()
{
    ForgetAllUsers();
    m_RD.Cleanup();
    if (m_SpriteID != 0 && s_SpriteIDs != nullptr)
        s_SpriteIDs->Free(m_SpriteID);
    m_SpriteID = 0;
    Super::CleanupBeforeDestroy();
}

void Sprite::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_RD.ValidateAfterLoad(GetName());
    // Bit 0x4 of the mode suppresses the search by tags; an atlas id that already resolves is
    // still bound.
    BindSpriteAtlas((mode & 0x4) == 0);
    // A sprite that is loaded again keeps its id.
    if (m_SpriteID == 0 && s_SpriteIDs != nullptr)
        m_SpriteID = s_SpriteIDs->Allocate();
}

Vector2f Sprite::GetSizeInUnits() const
{
    // Written so that a scale that is not a number also gives zero.
    if (!(m_PixelsToUnits > 0.0f))
        return Vector2f(0, 0);
    return Vector2f(m_Rect.width / m_PixelsToUnits, m_Rect.height / m_PixelsToUnits);
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                        const Vector4f& border, uint32_t extrude)
{
    m_Rect = rect;
    m_Pivot = pivot;
    m_Border = border;
    m_Extrude = extrude;
    m_PixelsToUnits = pixelsToUnits;
    // Pixels from the rectangle's centre to the pivot: a pivot of 0.25 on a width of 100 gives
    // -25. GetBounds subtracts it.
    m_Offset = Vector2f((pivot.x - 0.5f) * rect.width, (pivot.y - 0.5f) * rect.height);
    m_RD.texture = PPtr<Texture2D>(texture);
    m_RD.textureRect = rect;
    m_RD.textureRectOffset = Vector2f(0, 0);
    m_RD.settingsRaw = 0;
    // Scale and offset per axis from a vertex position to a texture pixel. With 100 pixels per
    // unit, x 10, width 50 and pivot 0.5, the offset is 35 and the left vertex at -0.25 maps to
    // 10, the rectangle's left edge.
    m_RD.uvTransform = Vector4f(pixelsToUnits, rect.x + pivot.x * rect.width, pixelsToUnits, rect.y + pivot.y * rect.height);
    m_RD.downscaleMultiplier = 1.0f;

    // The mesh may be shared, so a private one is acquired before writing; the Release below
    // balances this.
    MeshSharedData& mesh = *m_RD.AcquireUniqueSharedMeshData();
    const float p = pixelsToUnits > 0.0f ? 1.0f / pixelsToUnits : 0.0f;
    const float x0 = -pivot.x * rect.width * p, x1 = (1.0f - pivot.x) * rect.width * p;
    const float y0 = -pivot.y * rect.height * p, y1 = (1.0f - pivot.y) * rect.height * p;
    ResizeSpriteVertices(mesh, 4);
    uint32_t stride = 0;
    uint8_t* out = mesh.m_VertexData.GetChannelData(kShaderChannelVertex, 0, stride);
    const float corners[4][3] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    for (int i = 0; out != nullptr && i < 4; ++i)
        memcpy(out + i * stride, corners[i], 12);
    const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    ResizeSpriteIndices(mesh, 6);
    memcpy(mesh.m_IndexBuffer.data(), indices, sizeof(indices));
    mesh.m_SubMeshes.clear();
    SubMesh sub;
    sub.indexCount = 6;
    sub.vertexCount = 4;
    // Centre and half extents, not minimum and maximum.
    sub.localAABB = AABB(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0), Vector3f((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, 0));
    mesh.m_SubMeshes.push_back(sub);
    mesh.Release();
    // Called last, once the vertices, indices and submesh agree.
    m_RD.OnGeometryChanged();
}

void Sprite::SetSpriteAtlas(int32_t atlasInstanceID)
{
    m_SpriteAtlas = atlasInstanceID;
    // An id that does not resolve falls back to the atlas the tags name.
    BindSpriteAtlas(true);
    NotifyUsersChanged();
}

// Tries the stored id first, then the tags if searching is allowed, and remembers the id of an
// atlas found that way. Without an atlas, or with one that has no placement for this sprite, the
// render data stays as it was.
void Sprite::BindSpriteAtlas(bool allowSearch)
{
    SpriteAtlas* atlas = PPtr<SpriteAtlas>(m_SpriteAtlas).Dereference();
    if (allowSearch && atlas == nullptr && !m_AtlasTags.empty())
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
            if ((atlas = manager->FindAtlasForSprite(*this)) != nullptr)
                m_SpriteAtlas = atlas->GetInstanceID();
    if (atlas == nullptr)
        return;
    const SpriteAtlasPlacement* placement = atlas->FindSpriteRenderData(*this);
    if (placement == nullptr)
        return;
    m_RD.texture = placement->texture;
    m_RD.alphaTexture = placement->alphaTexture;
    m_RD.textureRect = placement->textureRect;
    m_RD.textureRectOffset = placement->textureRectOffset;
    m_RD.atlasRectOffset = placement->atlasRectOffset;
    m_RD.settingsRaw = placement->settingsRaw;
    m_RD.uvTransform = placement->uvTransform;
    m_RD.downscaleMultiplier = placement->downscaleMultiplier;
    // The coordinates depend on the texture, rectangle and transform just replaced.
    m_RD.MarkDirty();
}

Vector4f Sprite::GetOuterUV() const
{
    Texture2D* texture = m_RD.GetTexture();
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    float tx, ty;
    texture->GetTexelSize(tx, ty);
    const Rectf& r = m_RD.textureRect;
    const float d = m_RD.downscaleMultiplier;
    // Scales the rectangle's pixels by the downscale factor and then by the texel size: with a
    // factor of 1 and a texel size of 1/256, x 64 becomes 0.25.
    return Vector4f(r.x * d * tx, r.y * d * ty, (r.x + r.width) * d * tx, (r.y + r.height) * d * ty);
}

Vector4f Sprite::GetInnerUV() const
{
    Texture2D* texture = m_RD.GetTexture();
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    float tx, ty;
    texture->GetTexelSize(tx, ty);
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const float d = m_RD.downscaleMultiplier;
    // The border counts from the full rectangle, while textureRect may be trimmed, so the trimmed
    // part is taken off. A border of 10 with an offset of 4 lies 6 pixels inside textureRect.
    const float left = r.x + m_Border.x - o.x;
    const float bottom = r.y + m_Border.y - o.y;
    // The inner bracket is the part trimmed off the right. With a full width of 100, an offset of
    // 4 and a trimmed width of 90 it is 6, so a right border of 10 lies 4 pixels inside.
    const float right = r.x + r.width - (m_Border.z - (m_Rect.width - (o.x + r.width)));
    const float top = r.y + r.height - (m_Border.w - (m_Rect.height - (o.y + r.height)));
    return Vector4f(left * d * tx, bottom * d * ty, right * d * tx, top * d * ty);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + r.width), m_Rect.height - (o.y + r.height));
}

// Flipping mirrors the box about the pivot and not about its centre. A sprite 1 unit wide with a
// pivot of 0.25 spans -0.25 to 0.75, and -0.75 to 0.25 when flipped. The half depth of 0.1 keeps
// the box from being flat.
AABB Sprite::GetBounds(const Vector2f& position, bool flipX, bool flipY) const
{
    const float p = m_PixelsToUnits > 0.0f ? 1.0f / m_PixelsToUnits : 0.0f;
    const float w = m_Rect.width * p, h = m_Rect.height * p;
    const float ox = m_Offset.x * p, oy = m_Offset.y * p;
    float minX = -w * 0.5f - ox, maxX = w * 0.5f - ox;
    float minY = -h * 0.5f - oy, maxY = h * 0.5f - oy;
    if (flipX)
    {
        const float t = minX;
        minX = -maxX;
        maxX = -t;
    }
    if (flipY)
    {
        const float t = minY;
        minY = -maxY;
        maxY = -t;
    }
    const Vector3f centre((minX + maxX) * 0.5f + position.x, (minY + maxY) * 0.5f + position.y, 0.0f);
    return AABB(centre, Vector3f((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0.1f));
}

bool Sprite::PrepareRenderData(bool upload)
{
    if (m_RD.GetTexture() == nullptr)
        return false;
    // Must come before the upload, so that the buffers receive current coordinates.
    m_RD.GenerateUVs(m_Pivot, m_Rect);
    if (upload)
        m_RD.UploadDeviceBuffers();
    return true;
}

void Sprite::AddUser(SpriteUser& user)
{
    SpriteUserNode& node = user.m_UserNode;
    // A user has one node and so can be in one sprite's list at a time; this takes it out of its
    // old list, or moves it to the tail of this one.
    node.Unlink();
    node.previous = m_Users.previous;
    node.next = &m_Users;
    m_Users.previous->next = &node;
    m_Users.previous = &node;
}

int Sprite::GetUserCount() const
{
    int count = 0;
    for (const SpriteUserNode* node = m_Users.next; node != nullptr && node != &m_Users; node = node->next)
        ++count;
    return count;
}

void Sprite::NotifyUsersChanged()
{
    // A user may re-link itself while it is told; walk a snapshot.
    dynamic_array<SpriteUser*> users(kMemTempAlloc);
    for (SpriteUserNode* node = m_Users.next; node != nullptr && node != &m_Users; node = node->next)
        users.push_back(node->owner);
    for (SpriteUser* user : users)
        user->OnSpriteChanged();
}

template<class TransferFunction>
void Sprite::TransferPhysicsShape(TransferFunction& transfer)
{
    transfer.Transfer(m_PhysicsShape, "m_PhysicsShape");
    transfer.Align();
}

// The order of the fields and the Align calls is the stored layout, so moving one changes how
// existing data is read.
template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Rect);
    TRANSFER(m_Offset);
    TRANSFER(m_Border);
    TRANSFER(m_PixelsToUnits);
    TRANSFER(m_Pivot);
    TRANSFER(m_Extrude);
    TRANSFER(m_IsPolygon);
    transfer.Align();
    StoredKey key{&m_RenderDataKey};
    transfer.Transfer(key, "m_RenderDataKey");
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Align();
    // The atlas is kept as a plain id and wrapped as a reference for the transfer. Taking the id
    // back afterwards is what stores a value that was read.
    PPtr<SpriteAtlas> atlas(m_SpriteAtlas);
    transfer.Transfer(atlas, "m_SpriteAtlas");
    m_SpriteAtlas = atlas.GetInstanceID();
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    TransferPhysicsShape(transfer);
    // A load replaces the mesh: coordinates and buffers are made again.
    if (transfer.IsReading())
        m_RD.MarkDirty();
}

// Remapping touches object references only, so the plain fields and the physics shape are left
// out. A new member that holds a reference must be added here as well as in the general Transfer.
template<>
void Sprite::Transfer(PPtrRemapper& transfer)
{
    Super::Transfer(transfer);
    PPtr<SpriteAtlas> atlas(m_SpriteAtlas);
    transfer.Transfer(atlas, "m_SpriteAtlas");
    m_SpriteAtlas = atlas.GetInstanceID();
    transfer.Transfer(m_RD, "m_RD");
}

IMPLEMENT_OBJECT_SERIALIZE_OWN_REMAP(Sprite);

void Sprite::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Sprite>("Sprite", "", 213, 0));
}

void RegisterSpriteClass()
{
    Sprite::RegisterClass();
}

void MarkAllSpritesDirty()
{
    if (GetTypeRegistryPtr() == nullptr)
        return;
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Sprite>(), sprites);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->MarkRenderDataDirty();
}

// ---- Shared sprite helpers

GfxStencilState MakeSpriteMaskInteractionStencilDesc(int kind)
{
    // Both mask kinds test with a write mask of 0, so drawing a sprite leaves the stencil buffer
    // unchanged. Any other kind gets a disabled test.
    if (kind == 1)
        return MakeStencilDesc(true, 0, 4);
    if (kind == 2)
        return MakeStencilDesc(true, 0, 5);
    return MakeStencilDesc(false, 0xFF, 8);
}

// Null stands for an unknown interaction or no device, and SetSpriteMaskStencilState then leaves
// the current state alone.
const DeviceStencilState* GetSpriteMaskStencilState(int maskInteraction)
{
    if (maskInteraction < 0 || maskInteraction > 2 || !HasGfxDevice())
        return nullptr;
    return GetGfxDevice().CreateStencilState(MakeSpriteMaskInteractionStencilDesc(maskInteraction));
}

void SetSpriteMaskStencilState(const DeviceStencilState* state)
{
    if (state != nullptr && HasGfxDevice())
        GetGfxDevice().SetStencilState(state, 1);
}

ColorRGBA32 SpriteColorToVertexColor(const ColorRGBAf& color)
{
    ColorRGBAf c = color;
    // Converted as floats before packing, which loses less in dark tones than converting bytes.
    // Alpha is not a colour and stays as given.
    if (GetActiveColorSpace() == 1)
    {
        c.r = GammaToLinearSprite(c.r);
        c.g = GammaToLinearSprite(c.g);
        c.b = GammaToLinearSprite(c.b);
    }
    return ColorRGBA32(c);
}

MeshVertexFormat* GetSpriteVertexFormat(uint32_t channelMask)
{
    // Looked up each time: the format manager is emptied when a device goes.
    static const uint32_t kMasks[4] = {0x0D, 0x0F, 0x8D, 0x8F};
    // Bits 0x2 and 0x80 choose one of four formats, and the other bits are ignored: 0x82 gives
    // index 3 and so 0x8F. The bits of 0x0D are in all four.
    const int index = ((channelMask & 0x2) ? 1 : 0) + ((channelMask & 0x80) ? 2 : 0);
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(kMasks[index], GetDefaultChannelFormats(), layout.channels);
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}
