#include "Platform/Overlay/OverlayCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The pixel columns (or rows) a span touches inside [0, limit).
void PixelSpan(double from, double to, int limit, int& first, int& last)
{
    first = std::max(0, (int)std::floor(from));
    last = std::min(limit, (int)std::ceil(to));
}

// How much of pixel i the span [from, to) covers.
double Coverage(int i, double from, double to)
{
    return std::clamp(std::min(to, i + 1.0) - std::max(from, (double)i), 0.0, 1.0);
}

// std::lround (halves away from zero) without the library call, for the
// canvas's non-negative range: t <= v < t + 1 with t >= v / 2, so v - t is
// exact and the result is lround's bit for bit. Anything else goes to lround.
inline uint8_t RoundToByte(double v)
{
    if (!(v >= 0.0 && v <= 255.0))
        return (uint8_t)std::lround(v);
    const int t = (int)v;
    return (uint8_t)(t + (v - (double)t >= 0.5 ? 1 : 0));
}

bool IsWhole(double v)
{
    return v == std::floor(v);
}

// A source of alpha exactly 1 keeps nothing of the pixel under it: the
// blend's bytes without reading the destination.
inline void StoreOpaque(uint8_t* dst, double r, double g, double b)
{
    dst[0] = RoundToByte(std::min(255.0, r * 255.0));
    dst[1] = RoundToByte(std::min(255.0, g * 255.0));
    dst[2] = RoundToByte(std::min(255.0, b * 255.0));
    dst[3] = 255;
}
} // namespace

void OverlayCanvas::Resize(int width, int height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_Pixels.assign((size_t)m_Width * m_Height * 4, 0);
    m_Clip = {0, 0, (double)m_Width, (double)m_Height};
    m_ClipStack.clear();
}

void OverlayCanvas::Clear()
{
    std::fill(m_Pixels.begin(), m_Pixels.end(), 0);
}

void OverlayCanvas::Clear(const OverlayRect& rect)
{
    int x0, x1, y0, y1;
    PixelSpan(rect.x, rect.maxX(), m_Width, x0, x1);
    PixelSpan(rect.y, rect.maxY(), m_Height, y0, y1);
    for (int y = y0; y < y1; ++y)
        if (x1 > x0)
            memset(&m_Pixels[((size_t)y * m_Width + x0) * 4], 0, (size_t)(x1 - x0) * 4);
}

void OverlayCanvas::PushClip(const OverlayRect& rect)
{
    m_ClipStack.push_back(m_Clip);
    m_Clip = OverlayRectIntersection(m_Clip, rect);
}

void OverlayCanvas::PopClip()
{
    if (m_ClipStack.empty())
        return;
    m_Clip = m_ClipStack.back();
    m_ClipStack.pop_back();
}

void OverlayCanvas::BlendPixel(uint8_t* dst, double r, double g, double b, double a)
{
    // Source premultiplied, components 0 to 1.
    const double keep = 1.0 - a;
    dst[0] = RoundToByte(std::min(255.0, r * 255.0 + dst[0] * keep));
    dst[1] = RoundToByte(std::min(255.0, g * 255.0 + dst[1] * keep));
    dst[2] = RoundToByte(std::min(255.0, b * 255.0 + dst[2] * keep));
    dst[3] = RoundToByte(std::min(255.0, a * 255.0 + dst[3] * keep));
}

void OverlayCanvas::FillRect(const OverlayRect& rect, const OverlayColor& color, double alpha, double cornerRadius)
{
    const double a = color.a * alpha;
    if (a <= 0 || rect.isEmpty())
        return;
    const OverlayRect area = OverlayRectIntersection(rect, m_Clip);
    if (area.isEmpty())
        return;
    const double radius = std::min(cornerRadius, std::min(rect.width, rect.height) / 2);
    int x0, x1, y0, y1;
    PixelSpan(area.x, area.maxX(), m_Width, x0, x1);
    PixelSpan(area.y, area.maxY(), m_Height, y0, y1);
    // The pixels an opaque fill covers whole all get the same bytes.
    uint8_t solid[4];
    StoreOpaque(solid, color.r, color.g, color.b);
    // Without corners, a row's whole pixels between its edges are covered
    // whole: where the row is opaque they take those bytes in one span.
    const int wholeFrom = std::max(x0, (int)std::ceil(area.x));
    const int wholeTo = std::max(wholeFrom, std::min(x1, (int)std::floor(area.maxX())));
    for (int y = y0; y < y1; ++y)
    {
        const double cy = Coverage(y, area.y, area.maxY());
        uint8_t* row = &m_Pixels[(size_t)y * m_Width * 4];
        const bool spans = !(radius > 0) && a * cy == 1.0;
        for (int x = x0; x < x1; ++x)
        {
            if (spans && x == wholeFrom && wholeTo > wholeFrom)
            {
                for (int w = wholeFrom; w < wholeTo; ++w)
                    memcpy(row + w * 4, solid, 4);
                x = wholeTo - 1;
                continue;
            }
            double cover = cy * Coverage(x, area.x, area.maxX());
            if (radius > 0)
            {
                // Distance from the pixel's centre to the corner circle's centre.
                const double px = x + 0.5, py = y + 0.5;
                const double ccx = std::clamp(px, rect.x + radius, rect.maxX() - radius);
                const double ccy = std::clamp(py, rect.y + radius, rect.maxY() - radius);
                const double d = std::hypot(px - ccx, py - ccy);
                cover *= std::clamp(radius - d + 0.5, 0.0, 1.0);
            }
            const double s = a * cover;
            if (s == 1.0)
                memcpy(row + x * 4, solid, 4);
            else if (s > 0)
                BlendPixel(row + x * 4, color.r * s, color.g * s, color.b * s, s);
        }
    }
}

const double* OverlayCanvas::BlendedImageRow(const OverlayImage& image, int row, int keep)
{
    for (const ImageRow& slot : m_Rows)
        if (slot.row == row)
            return slot.components.data();
    // The slot that does not hold the other row the canvas row needs.
    ImageRow& slot = m_Rows[0].row == keep ? m_Rows[1] : m_Rows[0];
    const int iw = image.pixelWidth();
    const uint8_t* src = image.pixels() + (size_t)row * iw * 4;
    slot.row = row;
    slot.components.resize(m_Columns.size() * 4);
    double* out = slot.components.data();
    for (const ImageColumn& column : m_Columns)
    {
        const double fu = column.fu;
        for (int k = 0; k < 4; ++k)
            *out++ = src[(size_t)column.u0 * 4 + k] * (1 - fu) + src[(size_t)column.u1 * 4 + k] * fu;
    }
    return slot.components.data();
}

void OverlayCanvas::DrawImage(const OverlayImage& image, const OverlayRect& rect, double alpha)
{
    if (alpha <= 0 || rect.isEmpty())
        return;
    const OverlayRect area = OverlayRectIntersection(rect, m_Clip);
    if (area.isEmpty())
        return;
    const int iw = image.pixelWidth(), ih = image.pixelHeight();
    const double sx = iw / rect.width, sy = ih / rect.height;
    int x0, x1, y0, y1;
    PixelSpan(area.x, area.maxX(), m_Width, x0, x1);
    PixelSpan(area.y, area.maxY(), m_Height, y0, y1);
    // An image at its own size on whole pixels (a web page's frame over its
    // view, every frame the page changes) samples each pixel where it lies:
    // the bilinear weights are 0 and the coverage 1, so its pixels are the
    // bytes to write.
    if (alpha == 1.0 && iw == rect.width && ih == rect.height && IsWhole(rect.x) && IsWhole(rect.y) && IsWhole(area.x) &&
        IsWhole(area.y) && IsWhole(area.maxX()) && IsWhole(area.maxY()))
    {
        CopyImagePixels(image, (int)rect.x, (int)rect.y, x0, x1, y0, y1);
        return;
    }
    // Every row samples the same columns: found once per draw, not per pixel.
    m_Columns.resize((size_t)std::max(0, x1 - x0));
    for (int x = x0; x < x1; ++x)
    {
        const double u = std::clamp((x + 0.5 - rect.x) * sx - 0.5, 0.0, iw - 1.0);
        const int u0 = (int)u;
        m_Columns[x - x0] = {u0, std::min(u0 + 1, iw - 1), u - u0, Coverage(x, area.x, area.maxX())};
    }
    m_Rows[0].row = m_Rows[1].row = -1;
    for (int y = y0; y < y1; ++y)
    {
        const double cy = Coverage(y, area.y, area.maxY());
        const double v = std::clamp((y + 0.5 - rect.y) * sy - 0.5, 0.0, ih - 1.0);
        const int v0 = (int)v, v1 = std::min(v0 + 1, ih - 1);
        const double fv = v - v0;
        const double* top = BlendedImageRow(image, v0, v1);
        const double* bottom = BlendedImageRow(image, v1, v0);
        uint8_t* row = &m_Pixels[(size_t)y * m_Width * 4];
        for (int x = x0; x < x1; ++x, top += 4, bottom += 4)
        {
            const double cover = cy * m_Columns[x - x0].cover * alpha;
            double c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = (top[k] * (1 - fv) + bottom[k] * fv) / 255.0 * cover;
            if (c[3] == 1.0)
                StoreOpaque(row + x * 4, c[0], c[1], c[2]);
            else if (c[3] > 0)
                BlendPixel(row + x * 4, c[0], c[1], c[2], c[3]);
        }
    }
}

void OverlayCanvas::CopyImagePixels(const OverlayImage& image, int left, int top, int x0, int x1, int y0, int y1)
{
    const int iw = image.pixelWidth();
    for (int y = y0; y < y1; ++y)
    {
        const uint8_t* src = image.pixels() + ((size_t)(y - top) * iw + (x0 - left)) * 4;
        uint8_t* row = &m_Pixels[((size_t)y * m_Width + x0) * 4];
        int x = 0;
        const int n = x1 - x0;
        while (x < n)
        {
            // Runs of opaque pixels in one copy; the rest blends as the
            // sampled path blends a source of those components.
            int run = x;
            while (run < n && src[run * 4 + 3] == 255)
                ++run;
            if (run > x)
            {
                memcpy(row + x * 4, src + x * 4, (size_t)(run - x) * 4);
                x = run;
                continue;
            }
            const uint8_t* p = src + x * 4;
            if (p[3] > 0)
                BlendPixel(row + x * 4, p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0);
            ++x;
        }
    }
}

void OverlayCanvas::DrawPattern(const OverlayImage& image, const OverlayRect& rect, double alpha, double pixelScale)
{
    if (alpha <= 0 || rect.isEmpty())
        return;
    const OverlayRect area = OverlayRectIntersection(rect, m_Clip);
    if (area.isEmpty())
        return;
    const int iw = image.pixelWidth(), ih = image.pixelHeight();
    // Canvas pixels per image pixel.
    const double step = pixelScale / image.scale();
    const uint8_t* src = image.pixels();
    int x0, x1, y0, y1;
    PixelSpan(area.x, area.maxX(), m_Width, x0, x1);
    PixelSpan(area.y, area.maxY(), m_Height, y0, y1);
    for (int y = y0; y < y1; ++y)
    {
        const double cy = Coverage(y, area.y, area.maxY());
        const int v = (int)std::floor((y + 0.5 - rect.y) / step) % ih;
        uint8_t* row = &m_Pixels[(size_t)y * m_Width * 4];
        for (int x = x0; x < x1; ++x)
        {
            const double cover = cy * Coverage(x, area.x, area.maxX()) * alpha / 255.0;
            const int u = (int)std::floor((x + 0.5 - rect.x) / step) % iw;
            const uint8_t* p = &src[((size_t)(v < 0 ? v + ih : v) * iw + (u < 0 ? u + iw : u)) * 4];
            if (p[3] > 0)
                BlendPixel(row + x * 4, p[0] * cover, p[1] * cover, p[2] * cover, p[3] * cover);
        }
    }
}

void OverlayCanvas::DrawGlyph(const OverlayFont::Glyph& glyph, double x, double y, const OverlayColor& color, double alpha)
{
    const double a = color.a * alpha;
    if (a <= 0 || glyph.width == 0 || glyph.height == 0)
        return;
    const int ox = (int)std::lround(x) + glyph.left, oy = (int)std::lround(y) - glyph.top;
    const int cx0 = (int)std::ceil(m_Clip.x), cy0 = (int)std::ceil(m_Clip.y);
    const int cx1 = (int)std::floor(m_Clip.maxX()), cy1 = (int)std::floor(m_Clip.maxY());
    for (int gy = 0; gy < glyph.height; ++gy)
    {
        const int py = oy + gy;
        if (py < cy0 || py >= cy1 || py < 0 || py >= m_Height)
            continue;
        for (int gx = 0; gx < glyph.width; ++gx)
        {
            const int px = ox + gx;
            if (px < cx0 || px >= cx1 || px < 0 || px >= m_Width)
                continue;
            const double s = a * glyph.coverage[(size_t)gy * glyph.width + gx] / 255.0;
            if (s > 0)
                BlendPixel(&m_Pixels[((size_t)py * m_Width + px) * 4], color.r * s, color.g * s, color.b * s, s);
        }
    }
}

void OverlayCanvas::ReadPixel(int x, int y, uint8_t rgba[4]) const
{
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const uint8_t* p = &m_Pixels[((size_t)y * m_Width + x) * 4];
    const unsigned a = p[3];
    rgba[3] = p[3];
    for (int k = 0; k < 3; ++k)
        rgba[k] = a == 0 ? 0 : (uint8_t)std::min(255u, (p[k] * 255u + a / 2) / a);
}
