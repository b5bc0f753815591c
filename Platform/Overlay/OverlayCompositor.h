#pragma once
// Draws the overlay over a frame in OpenGL ES: the overlay's windows are
// rendered into the software canvas when something changed, the parts that
// show (a few rectangles, so tiles in opposite corners are two small parts
// and not the screen between them) are uploaded to one texture, and only
// they are blended (premultiplied) over the framebuffer bound by the
// caller (copied, when they are opaque and the canvas is the framebuffer's
// size). Nothing is drawn, uploaded or allocated while the overlay shows
// nothing or nothing changed. The caller's GL context must be current; the
// caller restores its own GL state after.
#include <cstdint>

#include "Platform/Overlay/OverlayCanvas.h"

class OverlayCompositor
{
public:
    OverlayCompositor() = default;
    ~OverlayCompositor();
    OverlayCompositor(const OverlayCompositor&) = delete;
    OverlayCompositor& operator=(const OverlayCompositor&) = delete;

    // The framebuffer's size in pixels; the screen is stretched over it.
    // True when anything was drawn.
    // With clearFirst the framebuffer is cleared to black before (a frame
    // that shows the overlay alone); true then also when nothing else drew.
    bool Composite(int framebufferWidth, int framebufferHeight, bool clearFirst = false);
    // Frees the GL objects (with the context that made them current).
    void Release();
    const OverlayCanvas& canvas() const { return m_Canvas; }
    // Renders the overlay into the canvas when it changed (also without GL).
    void UpdateCanvas();
    // The parts composited, in canvas pixels.
    const OverlayRegion& drawnRegion() const { return m_Region; }

private:
    bool EnsureGL();
    bool PartsOpaque() const;

    OverlayCanvas m_Canvas;
    OverlayRegion m_Region;
    bool m_Uploaded = false;
    bool m_CanvasChanged = false;
    // Every pixel of the parts is opaque (a page over the whole screen):
    // drawn one to one, they replace the frame's pixels without a blend.
    bool m_PartsOpaque = false;
    int m_Filter = 0;
    uint32_t m_Texture = 0, m_Program = 0, m_Buffer = 0, m_VertexArray = 0;
    int m_TextureWidth = 0, m_TextureHeight = 0;
    int m_PositionLocation = -1, m_UVLocation = -1;
    bool m_GLFailed = false;
};
