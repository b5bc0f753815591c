#include "Platform/Overlay/OverlayTypes.h"

#include <algorithm>
#include <cstdio>

OverlayRect OverlayRectIntersection(const OverlayRect& a, const OverlayRect& b)
{
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0)
        return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

OverlayRect OverlayRectUnion(const OverlayRect& a, const OverlayRect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

namespace
{
// Numbers as the platform prints geometry: the shortest form (%g).
std::string Number(double value)
{
    char text[32];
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
