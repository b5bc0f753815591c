/*
 * Fills in a sprite's geometry from the fields its description set. Texture, rectangle, scale and
 * border are checked in that order, each failure leaving its reason in error, and Initialize runs
 * once they all pass.
 */
#include "Tools/velmo-data/SpriteWriter.h"

#include <cmath>

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"

bool CompleteSpriteGeometry(Sprite& sprite, std::string& error)
{
    Texture2D* texture = sprite.GetRenderData().GetTexture();
    if (texture == nullptr)
    {
        error = "a sprite names its texture in \"m_RD\": { \"texture\": ... }";
        return false;
    }
    const float width = static_cast<float>(texture->GetWidth());
    const float height = static_cast<float>(texture->GetHeight());
    Rectf rect = sprite.GetRect();
    // Zero width and height together select the whole texture; a rectangle with one zero side,
    // such as 16 by 0, is refused below.
    if (rect.width == 0.0f && rect.height == 0.0f)
        rect = Rectf(0, 0, width, height);
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f) || rect.x < 0.0f || rect.y < 0.0f || rect.x + rect.width > width ||
        rect.y + rect.height > height)
    {
        error = "\"m_Rect\" must lie inside the sprite's texture";
        return false;
    }
    const float pixelsToUnits = sprite.GetPixelsToUnits();
    // Written as a negated comparison so that NaN fails too; infinity needs the second test.
    if (!(pixelsToUnits > 0.0f) || !std::isfinite(pixelsToUnits))
    {
        error = "\"m_PixelsToUnits\" must be above 0";
        return false;
    }
    const Vector4f& border = sprite.GetBorder();
    if (border.x < 0.0f || border.y < 0.0f || border.z < 0.0f || border.w < 0.0f || border.x + border.z > rect.width ||
        border.y + border.w > rect.height)
    {
        error = "\"m_Border\" (left, bottom, right, top) must fit inside \"m_Rect\"";
        return false;
    }
    sprite.Initialize(texture, rect, sprite.GetPivot(), pixelsToUnits, border, sprite.GetExtrude());
    return true;
}
