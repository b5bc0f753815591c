#pragma once
// What the rest of the engine reaches of the text module through the global
// text-rendering interface (Runtime/Callbacks/ModuleInterfaces.h): cached
// text meshes for the immediate-mode GUI, cursor queries, the cache clear of
// the unused-asset clean-up and the character-at-width measure.

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

namespace TextRendering
{
class Font;
struct CachedTextMesh;

class ITextRendering
{
public:
    // Alignment 3 takes the anchor's column; anchor 9 matches any entry.
    virtual CachedTextMesh* GetTextMesh(const uint16_t* text, int length, Font* font, int anchor, int alignment, bool richText,
                                        bool pixelCorrect, ColorRGBA32 color, float wrapWidth, float tabSize,
                                        float lineSpacing, float pixelsPerPoint, int fontSize, int fontStyle) = 0;
    virtual Vector2f GetCursorPosition(const CachedTextMesh& mesh, const Rectf& rect, int index) = 0;
    virtual int GetCursorIndexAtPosition(const CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point) = 0;
    virtual void ClearTextMeshCache() = 0;
    virtual int GetCharacterIndexAtWidth(Font* font, const uint16_t* text, int length, int size, int style, float width) = 0;

protected:
    ~ITextRendering() = default;
};
} // namespace TextRendering
