#pragma once
// Geometry and colour of the overlay's views: points (1 point = the screen's
// scale in pixels), origin at the top left, y down.
#include <string>

struct OverlayPoint
{
    double x = 0, y = 0;
};

struct OverlaySize
{
    double width = 0, height = 0;
};

struct OverlayRect
{
    double x = 0, y = 0, width = 0, height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    OverlaySize size() const { return {width, height}; }
    bool contains(OverlayPoint p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    OverlayRect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    bool operator==(const OverlayRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const OverlayRect& o) const { return !(*this == o); }
};

// The overlap of two rectangles; empty (zero size) when they do not meet.
OverlayRect OverlayRectIntersection(const OverlayRect& a, const OverlayRect& b);
OverlayRect OverlayRectUnion(const OverlayRect& a, const OverlayRect& b);

// The part of the screen that drawing touches, as a few rectangles that do
// not overlap: a rectangle that overlaps one already held is merged into
// their union (again until none overlaps), and past the capacity the two
// whose union adds the least area are merged. Views in opposite corners stay
// two small rectangles instead of one that spans the screen. Fixed storage:
// filling it every frame allocates nothing.
class OverlayRegion
{
public:
    static constexpr int kCapacity = 8;

    void clear() { m_Count = 0; }
    void add(const OverlayRect& rect);
    bool isEmpty() const { return m_Count == 0; }
    int count() const { return m_Count; }
    const OverlayRect& operator[](int i) const { return m_Rects[i]; }
    // The sum of the rectangles' areas.
    double area() const;
    // The region inside the clip, each rectangle scaled by the factor and
    // grown to whole units (canvas pixels), merged again where they meet.
    OverlayRegion clippedAndSnapped(const OverlayRect& clip, double scale) const;

private:
    void append(const OverlayRect& rect);
    void mergeClosestPair();

    OverlayRect m_Rects[kCapacity + 1];
    int m_Count = 0;
};

struct OverlayEdgeInsets
{
    double top = 0, left = 0, bottom = 0, right = 0;
};

// Components 0 to 1, not premultiplied.
struct OverlayColor
{
    double r = 0, g = 0, b = 0, a = 0;

    static OverlayColor White() { return {1, 1, 1, 1}; }
    static OverlayColor Black() { return {0, 0, 0, 1}; }
    static OverlayColor Clear() { return {0, 0, 0, 0}; }
    static OverlayColor FromRGB255(int r, int g, int b, double alpha = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, alpha}; }
    OverlayColor withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool operator==(const OverlayColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Texts as the platform writes them: "{{x, y}, {w, h}}", "{top, left,
// bottom, right}" and "rgba(r, g, b, a)" (components 0 to 1).
std::string OverlayRectToString(const OverlayRect& rect);
std::string OverlayEdgeInsetsToString(const OverlayEdgeInsets& insets);
std::string OverlayColorToString(const OverlayColor& color);
