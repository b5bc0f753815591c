/*
 * Holds a rectangle as one corner plus a size, so the far edges are computed on request and follow
 * any change to the fields.
 */
#pragma once
// Axis-aligned rectangle {x, y, width, height}.

#include <cstddef>

template<class T>
struct RectT
{
    T x, y, width, height;

    RectT() : x(0), y(0), width(0), height(0) {}
    RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    // With x = 2 and width = 3 this gives 5.
    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }

    static constexpr size_t GetMinimumSerializedSize() { return 4 * sizeof(T); }
};

typedef RectT<float> Rectf;
typedef RectT<int> RectInt;
