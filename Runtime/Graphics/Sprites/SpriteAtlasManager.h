#pragma once
// Late binding of sprites to atlases. Scripts register atlases; the manager
// remembers them per tag, tells a sprite which registered atlas holds it,
// and asks the game (once per frame, through the atlas-request hook) for
// the atlases of tags that sprites asked for and nobody registered yet.
// When such an atlas arrives, every sprite waiting for its tag is bound.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Graphics/Sprites/Sprite.h"

class Texture2D;

// Where an atlas placed one sprite: the first fields of its render data.
struct SpriteAtlasPlacement
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset = Vector2f(0, 0);
    Vector2f atlasRectOffset = Vector2f(-1, -1);
    Vector4f uvTransform = Vector4f(1, 0, 1, 0);
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;
};

struct SpriteRenderDataKeyHash
{
    uint32_t operator()(const SpriteRenderDataKey& key) const;
};

struct SpriteAtlasTagHash
{
    uint32_t operator()(const core::string& tag) const;
};

// An atlas: a tag and the placements of its sprites by render-data key.
// Made by code (a game's loader or a behaviour) and handed to
// SpriteAtlasManager::Register; it is not stored in files.
class SpriteAtlas : public NamedObject
{
    DECLARE_OBJECT_CLASS(SpriteAtlas, NamedObject)
public:
    SpriteAtlas(MemLabelId label, ObjectCreationMode mode);
    ~SpriteAtlas() override;

    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const core::string& tag) { m_Tag = tag; }
    void AddSprite(const SpriteRenderDataKey& key, const SpriteAtlasPlacement& placement);
    const SpriteAtlasPlacement* FindSpriteRenderData(const Sprite& sprite) const;

private:
    core::string m_Tag;
    HashMap<SpriteRenderDataKey, SpriteAtlasPlacement, SpriteRenderDataKeyHash> m_SpriteData;
};

// The answer of the game's atlas-request handler: true when a handler
// listened; `exceptionText` filled when it raised. Without one set, the
// requests go to the scripts' SpriteAtlasManager.RequestAtlas.
typedef bool (*SpriteAtlasRequestFunc)(const core::string& tag, core::string* exceptionText);
void SetSpriteAtlasRequestHandler(SpriteAtlasRequestFunc handler);

class SpriteAtlasManager
{
public:
    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();

    void Register(SpriteAtlas* atlas);
    SpriteAtlas* FindAtlasForSprite(const Sprite& sprite);
    void AddWaitingSprite(const Sprite& sprite);
    void Update();

    const dynamic_array<core::string>& GetRequestedTags() const { return m_RequestedTags; }
    bool IsPurgeNeeded() const { return m_PurgeNeeded; }
    int GetWaitingCount(const core::string& tag) const;

private:
    typedef dynamic_array<PPtr<SpriteAtlas>> AtlasList;
    typedef dynamic_array<PPtr<Sprite>> SpriteList;
    HashMap<core::string, AtlasList, SpriteAtlasTagHash> m_AtlasesByTag;
    HashMap<core::string, SpriteList, SpriteAtlasTagHash> m_WaitingSpritesByTag;
    dynamic_array<core::string> m_RequestedTags;
    bool m_RequestsPending;
    bool m_PurgeNeeded;
};

SpriteAtlasManager* GetSpriteAtlasManager();
// The per-frame step of the instance (nothing without one).
void UpdateSpriteAtlasManager();
