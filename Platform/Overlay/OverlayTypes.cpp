/*
 * Does the rectangle arithmetic of the overlay, gathers drawn areas into a small set of separate
 * rectangles, and writes geometry and colours as text. A region takes rectangles through add,
 * which merges overlaps in append and then, if the set has grown too large, joins the cheapest
 * pair. clippedAndSnapped builds a second region through the same add, so its result obeys the
 * same rules.
 */
#include "Platform/Overlay/OverlayTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

OverlayRect OverlayRectIntersection(const OverlayRect& a, const OverlayRect& b)
{
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that only share an edge count as not meeting.
    if (x1 <= x0 || y1 <= y0)
        return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

OverlayRect OverlayRectUnion(const OverlayRect& a, const OverlayRect& b)
{
    // An empty rectangle is ignored; otherwise its position alone would stretch the union.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

namespace
{
// Whether the two share area (touching edges do not).
bool Overlap(const OverlayRect& a, const OverlayRect& b)
{
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

double Area(const OverlayRect& r) { return r.width * r.height; }
} // namespace

void OverlayRegion::add(const OverlayRect& rect)
{
    if (rect.isEmpty())
        return;
    append(rect);
    // The array has one slot beyond kCapacity, so append can store a ninth rectangle before this
    // brings the count back down.
    if (m_Count > kCapacity)
        mergeClosestPair();
}

void OverlayRegion::append(const OverlayRect& rect)
{
    OverlayRect grown = rect;
    // A union can reach rectangles that the parts did not: look again.
    for (int i = 0; i < m_Count;)
    {
        if (!Overlap(grown, m_Rects[i]))
        {
            ++i;
            continue;
        }
        grown = OverlayRectUnion(grown, m_Rects[i]);
        // The last rectangle fills the gap, so order is not kept. Each merge lowers m_Count, so
        // restarting from 0 still ends.
        m_Rects[i] = m_Rects[--m_Count];
        i = 0;
    }
    m_Rects[m_Count++] = grown;
}

void OverlayRegion::mergeClosestPair()
{
    int bestA = 0, bestB = 1;
    double bestGrowth = -1;
    for (int a = 0; a < m_Count; ++a)
        for (int b = a + 1; b < m_Count; ++b)
        {
            // The area the union covers beyond the two: 10x10 squares at x 0 and x 20 give 300 -
            // 200 = 100. Held rectangles do not overlap, so this is not negative and -1 can mean
            // "none yet".
            const double growth = Area(OverlayRectUnion(m_Rects[a], m_Rects[b])) - Area(m_Rects[a]) - Area(m_Rects[b]);
            if (bestGrowth < 0 || growth < bestGrowth)
            {
                bestGrowth = growth;
                bestA = a;
                bestB = b;
            }
        }
    const OverlayRect merged = OverlayRectUnion(m_Rects[bestA], m_Rects[bestB]);
    // bestB is the higher index and must go first: filling bestA first could move the rectangle at
    // bestB away when it is the last one.
    m_Rects[bestB] = m_Rects[--m_Count];
    m_Rects[bestA] = m_Rects[--m_Count];
    append(merged);
}

double OverlayRegion::area() const
{
    double sum = 0;
    for (int i = 0; i < m_Count; ++i)
        sum += Area(m_Rects[i]);
    return sum;
}

OverlayRegion OverlayRegion::clippedAndSnapped(const OverlayRect& clip, double scale) const
{
    OverlayRegion out;
    for (int i = 0; i < m_Count; ++i)
    {
        const OverlayRect r = OverlayRectIntersection(m_Rects[i], clip);
        if (r.isEmpty())
            continue;
        // Edges round outwards: x 10.3 and width 5 at scale 2 span 20.6 to 30.6 and become 20 to
        // 31.
        const double x0 = std::floor(r.x * scale), y0 = std::floor(r.y * scale);
        const double x1 = std::ceil(r.maxX() * scale), y1 = std::ceil(r.maxY() * scale);
        out.add({x0, y0, x1 - x0, y1 - y0});
    }
    return out;
}

namespace
{
// Numbers as the platform prints geometry: the shortest form (%g).
std::string Number(double value)
{
    char text[32];
    // Negative zero also equals 0, so it prints as "0" and not "-0". %g keeps six significant
    // digits: 1234567 becomes 1.23457e+06.
    snprintf(text, sizeof(text), "%g", value == 0 ? 0.0 : value);
    return text;
}
}

std::string OverlayRectToString(const OverlayRect& r)
{
    return "{{" + Number(r.x) + ", " + Number(r.y) + "}, {" + Number(r.width) + ", " + Number(r.height) + "}}";
}

std::string OverlayEdgeInsetsToString(const OverlayEdgeInsets& i)
{
    return "{" + Number(i.top) + ", " + Number(i.left) + ", " + Number(i.bottom) + ", " + Number(i.right) + "}";
}

std::string OverlayColorToString(const OverlayColor& c)
{
    return "rgba(" + Number(c.r) + ", " + Number(c.g) + ", " + Number(c.b) + ", " + Number(c.a) + ")";
}
