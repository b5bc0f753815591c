#pragma once
// Images of the overlay: premultiplied RGBA pixels, top row first, with the
// scale their pixels were made for (a 2x image of 40 pixels is 20 points).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Overlay/OverlayTypes.h"

class OverlayImage
{
public:
    // Straight (not premultiplied) RGBA rows, top first.
    static std::shared_ptr<OverlayImage> FromRGBA(const uint8_t* rgba, int width, int height, double scale = 1.0);
    // A PNG file; null (logged) when it cannot be read.
    static std::shared_ptr<OverlayImage> FromPNGFile(const std::string& path, double scale = 1.0);
    // PNG bytes; null when they are not a PNG image.
    static std::shared_ptr<OverlayImage> FromPNGData(const std::vector<uint8_t>& bytes, double scale = 1.0);
    // BGRA rows (a decoder's frames), rows 'stride' bytes apart, treated as opaque.
    static std::shared_ptr<OverlayImage> FromBGRA(const uint8_t* bgra, int width, int height, int stride);

    int pixelWidth() const { return m_Width; }
    int pixelHeight() const { return m_Height; }
    double scale() const { return m_Scale; }
    // Points.
    OverlaySize size() const { return {m_Width / m_Scale, m_Height / m_Scale}; }
    const uint8_t* pixels() const { return m_Pixels.data(); }
    // Replaces the pixels with BGRA rows of the same size (a movie's next frame).
    void UpdateFromBGRA(const uint8_t* bgra, int stride);

private:
    int m_Width = 0, m_Height = 0;
    double m_Scale = 1.0;
    std::vector<uint8_t> m_Pixels; // premultiplied RGBA
};

// Named images of a folder, cached for the process: "<folder>/<name>" as
// given, else with ".png" added. Null when there is none.
std::shared_ptr<OverlayImage> OverlayImageNamedInFolder(const std::string& folder, const std::string& name);
// Forgets the cached named images (tests).
void OverlayClearImageCache();
