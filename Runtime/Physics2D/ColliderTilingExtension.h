#pragma once
// The part of the box and polygon colliders that follows a sliced or tiled
// sprite renderer on the same game object: a stored copy of the renderer's
// tiling values, compared with what the renderer reports, and a re-creation
// of the collider's shapes when they change.

#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Serialize/SerializeUtility.h"

class AABB;
class Collider2D;
struct MessageData;

// The stored form of a tiling property (its members in their stored order).
struct StoredSpriteTilingProperty : SpriteTilingProperty
{
    DECLARE_SERIALIZE_NO_PPTR(SpriteTilingProperty)
};

template<class TransferFunction>
void StoredSpriteTilingProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(border);
    TRANSFER(pivot);
    TRANSFER(oldSize);
    TRANSFER(newSize);
    TRANSFER(adaptiveTilingThreshold);
    TRANSFER(drawMode);
    TRANSFER(adaptiveTiling);
    transfer.Align();
}

class ColliderTilingExtension
{
public:
    ColliderTilingExtension() : m_AutoTiling(false) {}
    virtual ~ColliderTilingExtension() = default;

    void ResetTiling() { m_AutoTiling = false; }
    virtual void OnTilingChanged() = 0;

    bool GetAutoTiling() const { return m_AutoTiling; }
    void SetAutoTiling(bool autoTiling) { m_AutoTiling = autoTiling; }
    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }
    bool IsTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }

    // The renderer's message: a property that differs from the stored one
    // (or none, which clears the draw mode) is stored and the shapes rebuilt.
    void OnSpriteTilingPropertyChange(const SpriteTilingProperty* property);
    // Takes the property of the sprite renderer on the collider's game
    // object when it differs; the caller builds the shapes afterwards.
    void RefreshTilingFromRenderer(Collider2D& collider);
    // The local bounds a new box collider takes: the sprite renderer's
    // sprite bounds, else the game object's renderer's; false without one.
    static bool ComputeAutoSize(Collider2D& collider, AABB& bounds);

    // The message handler both colliders register for their class.
    static void HandleTilingMessage(ColliderTilingExtension& extension, const MessageData& data);

protected:
    template<class TransferFunction>
    void TransferTiling(TransferFunction& transfer)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", static_cast<TransferMetaFlags>(0x800011));
        transfer.Align();
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", static_cast<TransferMetaFlags>(0x800000));
        transfer.Align();
    }

    bool m_AutoTiling;
    StoredSpriteTilingProperty m_SpriteTilingProperty;
};
