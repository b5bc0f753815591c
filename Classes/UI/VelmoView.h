#pragma once
// The view the engine renders into: reports the drawable size in pixels,
// the content orientation and the safe area to the engine, decides when the
// rendering surfaces must be rebuilt and rebuilds them with the engine's back
// buffers, and forwards every touch to the engine's touch pool. The pixels
// of each presented frame go to the window (nothing headless).
#include <cstdint>
#include <vector>

class ShellWindow;
struct HeadlessGLContext;
struct ShellInputTouch;
struct ShellWheel;
struct ShellScreen;
namespace Metal
{
    class Layer;
}

struct ShellEdgeInsets;

// The safe area the engine is told: a view of width x height points at the
// scale, less its insets, in pixels with the origin at the bottom left
// (x, y, width, height).
void SafeAreaPixels(double width, double height, double scale, const ShellEdgeInsets& insets, float out[4]);

class VelmoView
{
public:
    // A view covering the screen at its content scale.
    static VelmoView* InitFromMainScreen(ShellScreen* screen, ShellWindow* window);
    // A rendering view of its own for another screen: it holds the layer the
    // screen's surfaces are made for and tells the engine nothing (the engine
    // asks that screen's sizes of its display connection).
    static VelmoView* InitForScreen(ShellScreen* screen, ShellWindow* window);
    VelmoView(double width, double height, double scale, ShellWindow* window, bool reportsToEngine = true);
    ~VelmoView();
    VelmoView(const VelmoView&) = delete;
    VelmoView& operator=(const VelmoView&) = delete;
    // Under Metal the view's drawable layer (null otherwise).
    Metal::Layer* metalLayer() const { return m_MetalLayer; }

    double boundsWidth() const { return m_BoundsWidth; }
    double boundsHeight() const { return m_BoundsHeight; }
    double contentScaleFactor() const { return m_ContentScale; }
    void setContentScaleFactor(double scale) { m_ContentScale = scale; }
    // Window pixels per point (the screen's native scale): touches arrive in
    // window pixels, whatever scale the view renders at.
    double windowPointScale() const { return m_WindowPointScale; }
    int contentOrientation() const { return _curOrientation; }

    void onUpdateSurfaceSize(double width, double height);
    // The bounds changed (window resized): rebuild on the next tick.
    void layoutSubviews(double width, double height);
    void safeAreaInsetsDidChange() { ReportSafeArea(); }
    ShellEdgeInsets safeAreaInsets() const;
    void setSafeAreaInsets(const ShellEdgeInsets& insets);

    void recreateRenderingSurfaceIfNeeded();
    void recreateRenderingSurface();
    void willRotateToOrientation(int target, int previous);
    void didRotate();

    void touchesBegan(const ShellInputTouch& touch);
    void touchesMoved(const ShellInputTouch& touch);
    void touchesEnded(const ShellInputTouch& touch);
    void touchesCancelled(const ShellInputTouch& touch);
    // A mouse wheel (window pixels): it scrolls the overlay's views; the
    // game's own scroll delta stays 0, as on a touch screen.
    void scrollWheel(const ShellWheel& wheel);

    // Presentation to the window.
    bool PresentsToWindow() const;
    // Binds the context to the window's surface for a frame's copy, then
    // swaps (ShellWindow::BeginPresent / EndPresent).
    bool BeginWindowPresent(HeadlessGLContext* context);
    bool EndWindowPresent(HeadlessGLContext* context);
    // Memory for a frame the caller reads back itself, and its showing
    // (ShellWindow::BeginPixelPresent / EndPixelPresent); false where the
    // window takes frames only through the two above.
    bool BeginWindowPixelPresent(int width, int height, uint8_t*& pixels, int& stride);
    bool EndWindowPixelPresent();
    int WindowPixelWidth() const;
    int WindowPixelHeight() const;

private:
    void ReportSafeArea();
    void ForwardTouch(const ShellInputTouch& touch, int phase);

    int _curOrientation;
    bool _shouldRecreateView;
    double _surfaceWidth, _surfaceHeight;
    double m_BoundsWidth, m_BoundsHeight;
    double m_ContentScale;
    double m_WindowPointScale = 1.0;
    ShellWindow* m_Window;
    bool m_ReportsToEngine;
    Metal::Layer* m_MetalLayer = nullptr;
    double m_SafeAreaInsets[4] = {0.0, 0.0, 0.0, 0.0}; // top, left, bottom, right, in points
    // Per finger: its identity for the touch pool, its last position and
    // whether it is on the screen (every event lists all fingers that are,
    // so the pool cancels only those that vanished).
    struct Finger
    {
        char identity;
        float x, y;
        bool down;
        // The finger came down on a full-screen movie: it stays the movie's
        // until it lifts, even once the movie has ended.
        bool heldByMovie;
    };
    Finger m_Fingers[16];
};

// The rendering view of the application controller (null before launch).
VelmoView* GetShellView();
int GetContentOrientation();

// The relative rotation between two interface orientations applied to a
// content orientation (codes 1 to 4).
int OrientationAfterRotation(int current, int from, int to);
