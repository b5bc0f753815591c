/*
 * Turns the tags of a marked-up string into a flat list of format changes, and applies such
 * changes to a stack of formats. ParseRichTextTags walks the text once, recognises a tag, reads
 * its value or attributes and records it, then checks the nesting of the whole list.
 * ApplyFormatChange expects the records in that order and pushes or pops one format for each. The
 * anchor functions are separate arithmetic that shares no state with the parser.
 */
#include "Runtime/TextRendering/RichTextMarkup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtility.h"

namespace TextRendering
{
namespace
{
// The position of a name is its id, and for the first six 1 << id is also the FormatChangeFlags
// bit: "b" gives 1 and "quad" gives 1 << 5 = 32. Reordering the names would break both the flags
// and the ids below.
const char* const kNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
const int kNameCount = 10;
enum
{
    kTagColor = 2,
    kTagSize = 3,
    kTagMaterial = 4,
    kTagQuad = 5,
    kAttributeX = 6,
    kAttributeY = 7,
    kAttributeWidth = 8,
    kAttributeHeight = 9
};

// Folds ASCII capitals, so that <B> and <b> are the same tag; the names compared against are all
// lower case.
char FoldUnit(uint16_t unit)
{
    const char c = static_cast<char>(unit & 0xFF);
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the name's characters stand at p; q gets the position after them
// (false when the text ends first).
bool NameAt(const uint16_t* text, int length, int p, const char* name, int& q)
{
    const int n = static_cast<int>(strlen(name));
    // Requires one more unit after the name, which lets callers read text[q] without a check of
    // their own.
    if (p + n >= length)
        return false;
    for (int i = 0; i < n; ++i)
        if (FoldUnit(text[p + i]) != name[i])
            return false;
    q = p + n;
    return true;
}

// Returns the id of the tag that starts at p and moves p to the unit just after its name; without
// a match it returns -1 and p stays.
int MatchTag(const uint16_t* text, int length, int& p, bool& closing)
{
    if (p >= length - 1 || text[p] != '<')
        return -1;
    closing = text[p + 1] == '/';
    const int nameStart = p + (closing ? 2 : 1);
    for (int id = 0; id < kNameCount; ++id)
    {
        int q = 0;
        if (!NameAt(text, length, nameStart, kNames[id], q))
            continue;
        const uint16_t next = text[q];
        // The unit after the name has to end it. In "<bold>" the name "b" is followed by "o", so
        // it is no tag. A closing tag takes no value, and only quad may go on with a space.
        if ((next == '=' && !closing) || (next == ' ' && id == kTagQuad) || next == '>')
        {
            p = q;
            return id;
        }
    }
    return -1;
}

// On a match p is left on the '=', where ReadTagValue expects it.
int MatchAttribute(const uint16_t* text, int length, int& p)
{
    for (int id = 0; id < kNameCount; ++id)
    {
        int q = 0;
        if (NameAt(text, length, p, kNames[id], q) && text[q] == '=')
        {
            p = q;
            return id;
        }
    }
    return -1;
}

// The value after the '=' at p, as bytes; p ends on the unit that stopped it.
void ReadTagValue(const uint16_t* text, int length, int& p, bool stopAtSpace, char* value, size_t capacity)
{
    value[0] = 0;
    if (p >= length || text[p] != '=')
        return;
    size_t n = 0;
    ++p;
    while (p < length && text[p] != '>' && !(stopAtSpace && text[p] == ' '))
    {
        // Units beyond the buffer are dropped but still passed over, so an overlong value is cut
        // short and p still reaches its end.
        if (n + 1 < capacity)
            value[n++] = static_cast<char>(text[p] & 0xFF);
        ++p;
    }
    value[n] = 0;
    // Strips a matching pair of quotes with something between them: "red" in quotes has n = 5 and
    // becomes the three letters. The ranges overlap, hence memmove.
    if (n > 2 && (value[0] == '\'' || value[0] == '"') && value[n - 1] == value[0])
    {
        memmove(value, value + 1, n - 2);
        value[n - 2] = 0;
    }
}

// A value that is no colour gives opaque white. Copying the bytes keeps R first in memory on any
// byte order.
uint32_t ParseColorValue(const char* value)
{
    ColorRGBA32 color(0xFF, 0xFF, 0xFF, 0xFF);
    if (!ParseHtmlColor(value, color))
        return 0xFFFFFFFFu;
    uint32_t packed = 0;
    const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
    memcpy(&packed, bytes, 4);
    return packed;
}

// Text that is no number leaves the target alone, so a quad keeps its default width and height of
// 1.
void ReadFloat(const char* value, float& out)
{
    float parsed = 0.0f;
    if (sscanf(value, "%f", &parsed) == 1)
        out = parsed;
}

// Reads attributes until the '>' or the end of the text. Each pass moves p forward, past a value,
// onto an '=' or by one unit, so the loop ends.
void ReadQuadAttributes(const uint16_t* text, int length, int& p, FormatChange& record)
{
    char value[256];
    while (p < length && text[p] != '>')
    {
        const int id = MatchAttribute(text, length, p);
        switch (id)
        {
        case kTagColor:
            ReadTagValue(text, length, p, true, value, sizeof(value));
            record.color = ParseColorValue(value);
            record.flags |= kFormatColor;
            break;
        case kTagSize:
            ReadTagValue(text, length, p, true, value, sizeof(value));
            record.size = static_cast<int32_t>(atol(value));
            record.flags |= kFormatSize;
            break;
        case kTagMaterial:
            ReadTagValue(text, length, p, true, value, sizeof(value));
            record.material = static_cast<int32_t>(atol(value));
            record.flags |= kFormatMaterial;
            break;
        case kAttributeX:
        case kAttributeY:
        case kAttributeWidth:
        case kAttributeHeight:
        {
            ReadTagValue(text, length, p, true, value, sizeof(value));
            // The order has to follow the attribute ids: kAttributeY - kAttributeX = 1 picks
            // record.y.
            float* targets[] = {&record.x, &record.y, &record.width, &record.height};
            ReadFloat(value, *targets[id - kAttributeX]);
            break;
        }
        // Spaces and unknown characters between attributes are passed one unit at a time.
        case -1: ++p; break;
        default: break; // b, i and quad name nothing inside a quad
        }
    }
}

// Each closing change has to match the latest one still open. In "<b><i></b></i>" the first closer
// is 1 while the top is 2, so the list is invalid. A quad with extra flags passes because its
// closer copies them.
bool NestingIsValid(const dynamic_array<FormatChange>& changes)
{
    dynamic_array<int32_t> kinds(kMemTempAlloc);
    for (const FormatChange& change : changes)
    {
        if ((change.flags & kFormatClosing) == 0)
        {
            kinds.push_back(change.flags);
            continue;
        }
        if (kinds.empty() || kinds.back() != (change.flags & ~kFormatClosing))
            return false;
        kinds.pop_back();
    }
    // A tag left open also makes the list invalid.
    return kinds.empty();
}
} // namespace

// The bottom entry holds the base format, which applies wherever no tag is open.
TextFormatStack::TextFormatStack(int style, uint32_t color, int size, int material) : m_Entries(kMemTempAlloc)
{
    TextFormat bottom;
    bottom.style = style;
    bottom.color = color;
    bottom.size = size;
    bottom.material = material;
    m_Entries.push_back(bottom);
}

void ParseRichTextTags(const uint16_t* text, int length, dynamic_array<FormatChange>& out)
{
    out.clear();
    char value[256];
    int p = 0;
    while (p < length)
    {
        const int start = p;
        bool closing = false;
        const int id = MatchTag(text, length, p, closing);
        if (id < 0)
        {
            // Not a tag, so this unit is ordinary text.
            ++p;
            continue;
        }
        FormatChange record;
        // Attribute names are no tags of their own: such a record only
        // closes, which makes the list invalid.
        record.flags = id <= kTagQuad ? (1 << id) | (closing ? kFormatClosing : 0) : kFormatClosing;
        if (!closing)
        {
            switch (id)
            {
            case kTagColor:
                ReadTagValue(text, length, p, false, value, sizeof(value));
                record.color = ParseColorValue(value);
                break;
            case kTagSize:
                ReadTagValue(text, length, p, false, value, sizeof(value));
                record.size = static_cast<int32_t>(atol(value));
                break;
            case kTagMaterial:
                ReadTagValue(text, length, p, false, value, sizeof(value));
                record.material = static_cast<int32_t>(atol(value));
                break;
            case kTagQuad: ReadQuadAttributes(text, length, p, record); break;
            default: break;
            }
        }
        record.start = start;
        // Counts from the '<' up to and including the '>': for "<b>" at 0, p is 2 and the length
        // is 3.
        record.length = p - start + 1;
        out.push_back(record);
        // A quad has no closing tag in the text, so a closer of zero length is added to keep the
        // nesting balanced and the stack level.
        if (id == kTagQuad && !closing)
        {
            FormatChange closer = record;
            closer.flags |= kFormatClosing;
            closer.length = 0;
            out.push_back(closer);
        }
        ++p;
    }
    if (!NestingIsValid(out))
        out.clear();
}

void ApplyFormatChange(TextFormatStack& stack, const FormatChange& change)
{
    // Pops without looking at the kind, relying on the nesting check made when the list was
    // parsed.
    if (change.flags & kFormatClosing)
    {
        stack.Pop();
        return;
    }
    // Starts from a copy of the current format, so a colour inside bold text stays bold.
    TextFormat format = stack.Top();
    // The flags are tested independently because one quad record can set colour, size and material
    // together.
    if (change.flags & kFormatBold)
        format.style |= 1;
    if (change.flags & kFormatItalic)
        format.style |= 2;
    if (change.flags & kFormatColor)
        format.color = change.color;
    if (change.flags & kFormatSize)
        format.size = change.size;
    if (change.flags & kFormatMaterial)
        format.material = change.material;
    stack.Push(format);
}

Vector2f GetAnchorPoint(int anchor, float h, float rx, float ry, float rwidth, float rheight)
{
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0f, 0.0f);
    // Anchor 5 gives column 2 and row 1, the right edge at middle height.
    const int column = anchor % 3;
    const int row = anchor / 3;
    // This is the left edge, centre line or right edge of the rectangle; the width of the text
    // plays no part.
    const float x = column == 0 ? rx : (column == 1 ? rx + rwidth / 2.0f : rx + rwidth);
    // The middle row leaves equal space above and below. With ry 10, rheight 100 and h 20, y is
    // (10 + 110 - 20) / 2 = 50, which leaves 40 on each side.
    const float y = row == 0 ? ry : (row == 1 ? (ry + (ry + rheight) - h) / 2.0f : ry + rheight - h);
    return Vector2f(x, y);
}

Vector2f GetAnchorPointRounded(int anchor, float h, float rx, float ry, float rwidth, float rheight, bool pixelCorrect)
{
    Vector2f point = GetAnchorPoint(anchor, h, rx, ry, rwidth, rheight);
    if (pixelCorrect)
    {
        // Rounds halves upwards for either sign: 2.5 becomes 3 and -2.5 becomes -2.
        point.x = std::floor(point.x + 0.5f);
        point.y = std::floor(point.y + 0.5f);
    }
    return point;
}
} // namespace TextRendering
