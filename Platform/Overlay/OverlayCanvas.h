#pragma once
// The overlay's software canvas: premultiplied RGBA pixels, top row first,
// drawn with source-over blending inside a clip rectangle. Coordinates are
// pixels; fractional edges are covered in proportion.
#include <cstdint>
#include <vector>

#include "Platform/Overlay/OverlayFont.h"
#include "Platform/Overlay/OverlayImage.h"
#include "Platform/Overlay/OverlayTypes.h"

class OverlayCanvas
{
public:
    void Resize(int width, int height);
    int width() const { return m_Width; }
    int height() const { return m_Height; }
    const uint8_t* pixels() const { return m_Pixels.data(); }
    // Transparent everywhere, or inside a rectangle.
    void Clear();
    void Clear(const OverlayRect& rect);

    // Drawing is limited to the clip, which only narrows until popped.
    void PushClip(const OverlayRect& rect);
    void PopClip();
    const OverlayRect& clip() const { return m_Clip; }

    void FillRect(const OverlayRect& rect, const OverlayColor& color, double alpha, double cornerRadius = 0);
    // The image stretched over the rectangle (bilinear).
    void DrawImage(const OverlayImage& image, const OverlayRect& rect, double alpha);
    // The image repeated from the rectangle's top left at 'pixelScale'
    // canvas pixels per image point.
    void DrawPattern(const OverlayImage& image, const OverlayRect& rect, double alpha, double pixelScale);
    // A glyph with its pen at (x, y) on the baseline.
    void DrawGlyph(const OverlayFont::Glyph& glyph, double x, double y, const OverlayColor& color, double alpha);

    // Straight RGBA of one pixel (tests).
    void ReadPixel(int x, int y, uint8_t rgba[4]) const;

private:
    void BlendPixel(uint8_t* dst, double r, double g, double b, double a);
    // The image's pixels laid one to one over the canvas's from (left, top),
    // over the canvas columns [x0, x1) and rows [y0, y1), which it covers.
    void CopyImagePixels(const OverlayImage& image, int left, int top, int x0, int x1, int y0, int y1);

    // Where a canvas column samples a stretched image: its two source
    // columns, the blend between them and how much of the column the area
    // covers (kept between draws so a movie's frames allocate nothing).
    struct ImageColumn
    {
        int u0, u1;
        double fu, cover;
    };
    std::vector<ImageColumn> m_Columns;
    // Image rows blended along x at those columns, four components a
    // column: an enlarged image's row serves several canvas rows (a movie
    // frame's three or four), so each is blended once per draw. Two slots,
    // for the rows above and below a canvas row; -1 holds none.
    struct ImageRow
    {
        int row = -1;
        std::vector<double> components;
    };
    ImageRow m_Rows[2];
    const double* BlendedImageRow(const OverlayImage& image, int row, int keep);

    int m_Width = 0, m_Height = 0;
    std::vector<uint8_t> m_Pixels;
    OverlayRect m_Clip;
    std::vector<OverlayRect> m_ClipStack;
};
