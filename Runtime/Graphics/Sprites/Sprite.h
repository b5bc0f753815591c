#pragma once
// A rectangle of a texture drawn as a 2D image: rectangle, pivot, border
// for nine-slicing, pixels-per-unit scale, a physics outline and the render
// data the renderers draw. A sprite packed into an atlas takes its
// placement from the atlas, bound late by tag. Renderers that show the
// sprite are kept in a list of users, told when it changes or goes away.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Containers/String.h"

class Sprite;
class SpriteAtlas;
struct DeviceStencilState;

// A node of a sprite's circular list of users (the sprite is the sentinel).
struct SpriteUserNode
{
    SpriteUserNode* previous = nullptr;
    SpriteUserNode* next = nullptr;
    class SpriteUser* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

// What renderers of a sprite implement: the sprite goes away, the sprite
// changed, and re-reading the sprite reference.
class SpriteUser
{
public:
    SpriteUser() { m_UserNode.owner = this; }
    virtual ~SpriteUser() { m_UserNode.Unlink(); }
    virtual void ForgetSprite() = 0;
    virtual void OnSpriteChanged() = 0;
    virtual void UpdateCachedSprite(bool recomputeBounds) = 0;

    Sprite* GetCachedSprite() const { return m_CachedSprite; }

protected:
    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_UserNode;
    friend class Sprite;
};

struct SpriteRenderDataKey
{
    uint32_t guid[4] = {0, 0, 0, 0};
    int64_t localID = 0;
    bool operator==(const SpriteRenderDataKey& o) const
    {
        return guid[0] == o.guid[0] && guid[1] == o.guid[1] && guid[2] == o.guid[2] && guid[3] == o.guid[3] && localID == o.localID;
    }
};

class Sprite : public NamedObject
{
    DECLARE_OBJECT_CLASS(Sprite, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    SpriteRenderDataKey GetRenderDataKey() const { return m_RenderDataKey; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    uint32_t GetSpriteID() const { return m_SpriteID; }
    // The sprite's rect size in world units; (0, 0) for pixels per unit <= 0.
    Vector2f GetSizeInUnits() const;
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    dynamic_array<core::string>& GetWritableAtlasTags() { return m_AtlasTags; }
    int32_t GetSpriteAtlasID() const { return m_SpriteAtlas; }
    const dynamic_array<dynamic_array<Vector2f>>& GetPhysicsShape() const { return m_PhysicsShape; }

    // Builds a sprite of a rectangle of the texture (what the data tool and
    // code-made sprites use): a quad mesh from the rect and pivot, the
    // texture rect equal to the rect, uvTransform derived from them.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                    const Vector4f& border, uint32_t extrude);
    void SetPhysicsShape(const dynamic_array<dynamic_array<Vector2f>>& shape) { m_PhysicsShape = shape; }
    // The outline paths of a sprite without stored shapes, in the sprite's
    // units about its pivot: a polygon sprite's mesh boundary, otherwise the
    // contours of its texture rectangle's alpha (extrude < 0 takes
    // m_Extrude; detail < 0 lets the tracer choose). The paths stay as they
    // were when the texture cannot be read.
    void GenerateOutline(int alphaTolerance, bool holeDetection, dynamic_array<dynamic_array<Vector2f>>& paths,
                         int extrude, float detail);

    // Atlas binding: stores the atlas, copies its placement of this sprite
    // into the render data and tells the users.
    void SetSpriteAtlas(int32_t atlasInstanceID);
    void AssignSpriteAtlas(int32_t atlasInstanceID) { SetSpriteAtlas(atlasInstanceID); }
    // Looks the atlas up by tag when allowed and copies its placement.
    void BindSpriteAtlas(bool allowSearch);

    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    Vector4f GetPadding() const;
    AABB GetBounds(const Vector2f& position, bool flipX, bool flipY) const;
    bool IsRenderDataReady() const { return m_RD.IsReadyForDrawing(); }
    // False when the texture does not resolve; else mesh coordinates
    // regenerated and, when asked, the device buffers refreshed.
    bool PrepareRenderData(bool upload);
    bool UpdateRenderData(bool upload) { return PrepareRenderData(upload); }
    void MarkRenderDataDirty() { m_RD.MarkDirty(); }

    // Users.
    void AddUser(SpriteUser& user);
    int GetUserCount() const;
    void NotifyUsersChanged();

private:
    template<class TransferFunction>
    void TransferPhysicsShape(TransferFunction& transfer);
    void ForgetAllUsers();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits;
    uint32_t m_Extrude;
    bool m_IsPolygon;
    SpriteUserNode m_Users;
    SpriteRenderDataKey m_RenderDataKey;
    dynamic_array<core::string> m_AtlasTags;
    int32_t m_SpriteAtlas;
    dynamic_array<dynamic_array<Vector2f>> m_PhysicsShape;
    uint32_t m_SpriteID;
};

// Every loaded sprite's render data becomes dirty (textures changed).
void MarkAllSpritesDirty();

// Stencil state of a mask interaction (0 off, 1 inside, 2 outside); null
// for other values or without a device.
const DeviceStencilState* GetSpriteMaskStencilState(int maskInteraction);
void SetSpriteMaskStencilState(const DeviceStencilState* state);
GfxStencilState MakeSpriteMaskInteractionStencilDesc(int kind);

// The renderer colour as vertex bytes, in the active colour space.
ColorRGBA32 SpriteColorToVertexColor(const ColorRGBAf& color);
// One of the four sprite vertex formats (channels 0xD, 0xF, 0x8D, 0x8F) by
// the normal (0x2) and tangent (0x80) bits of the pass's channel mask.
class MeshVertexFormat;
MeshVertexFormat* GetSpriteVertexFormat(uint32_t channelMask);

void RegisterSpriteClass();
