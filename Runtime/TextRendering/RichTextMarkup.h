#pragma once
// Rich-text markup: the tags of a string (bold, italic, colour, size,
// material and inline quads) as a list of format changes, replayed over the
// characters through a stack of current formats by the glyph request and the
// layout walk. A list whose tags do not nest is dropped whole. Also the
// anchoring of a laid-out text block inside a rectangle.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"

namespace TextRendering
{
enum FormatChangeFlags
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 16,
    kFormatQuad = 32,
    kFormatClosing = 0x8000
};

struct FormatChange
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t reserved = 0;
    uint32_t color = 0xFFFFFFFFu; // bytes R, G, B, A in memory order
    int32_t size = 0;
    int32_t material = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    int32_t flags = 0;
};

struct TextFormat
{
    int32_t style = 0;
    uint32_t color = 0xFFFFFFFFu;
    int32_t size = 0;
    int32_t material = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
};

// The stack of formats: never empty once made with its bottom entry.
class TextFormatStack
{
public:
    TextFormatStack(int style, uint32_t color, int size, int material);
    const TextFormat& Top() const { return m_Entries.back(); }
    void Push(const TextFormat& format) { m_Entries.push_back(format); }
    // The bottom entry stays: a stray closing change cannot empty it.
    void Pop()
    {
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
    }
    size_t Depth() const { return m_Entries.size(); }

private:
    dynamic_array<TextFormat> m_Entries;
};

void ParseRichTextTags(const uint16_t* text, int length, dynamic_array<FormatChange>& out);
void ApplyFormatChange(TextFormatStack& stack, const FormatChange& change);

// The top-left of a text block of the given height in the rectangle for
// the anchor (0-8 row by row from upper left; others give (0, 0)).
Vector2f GetAnchorPoint(int anchor, float blockHeight, float rx, float ry, float rwidth, float rheight);
Vector2f GetAnchorPointRounded(int anchor, float blockHeight, float rx, float ry, float rwidth, float rheight, bool pixelCorrect);
} // namespace TextRendering
