/*
 * Keeps a collider's stored copy of the sprite tiling values in step with its renderer. A renderer
 * message passes through HandleTilingMessage to OnSpriteTilingPropertyChange, which stores the
 * change and then calls OnTilingChanged. RefreshTilingFromRenderer pulls the same values without
 * that call, and ComputeAutoSize only reads bounds.
 */
#include "Runtime/Physics2D/ColliderTilingExtension.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Physics2D/Collider2D.h"

void ColliderTilingExtension::OnSpriteTilingPropertyChange(const SpriteTilingProperty* property)
{
    if (property)
    {
        // An equal property returns here, so a repeated message does not rebuild the shapes.
        if (!property->Differs(m_SpriteTilingProperty))
            return;
        static_cast<SpriteTilingProperty&>(m_SpriteTilingProperty) = *property;
    }
    else
    {
        if (m_SpriteTilingProperty.drawMode == 0)
            return;
        // Clearing the draw mode alone makes IsTilingActive() false; the other values stay as last
        // stored.
        m_SpriteTilingProperty.drawMode = 0;
    }
    OnTilingChanged();
}

void ColliderTilingExtension::HandleTilingMessage(ColliderTilingExtension& extension, const MessageData& data)
{
    extension.OnSpriteTilingPropertyChange(data.GetDataPtr<const SpriteTilingProperty>());
}

void ColliderTilingExtension::RefreshTilingFromRenderer(Collider2D& collider)
{
    if (!collider.GetGameObjectPtr())
        return;
    SpriteRenderer* renderer = collider.GetGameObject().QueryComponent<SpriteRenderer>();
    if (!renderer)
        return;
    const SpriteTilingProperty property = renderer->GetTilingProperty();
    if (property.Differs(m_SpriteTilingProperty))
        static_cast<SpriteTilingProperty&>(m_SpriteTilingProperty) = property;
}

bool ColliderTilingExtension::ComputeAutoSize(Collider2D& collider, AABB& bounds)
{
    if (!collider.GetGameObjectPtr())
        return false;
    GameObject& go = collider.GetGameObject();
    // The sprite renderer is asked before the general Renderer query; when neither is found,
    // bounds is left unwritten.
    if (SpriteRenderer* sprite = go.QueryComponent<SpriteRenderer>())
    {
        bounds = sprite->GetSpriteBounds(sprite->GetDrawMode() != kSpriteDrawModeSimple);
        return true;
    }
    if (Renderer* renderer = go.QueryComponent<Renderer>())
    {
        bounds = renderer->GetLocalAABB();
        return true;
    }
    return false;
}
