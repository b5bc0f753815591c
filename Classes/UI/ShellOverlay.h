#pragma once
// The shell's side of the overlay (Platform/Overlay): its window with a root
// controller that stands for the rendering view's controller, its clock on
// the display link's time, its composite over every presented frame, the
// touches it takes before the rendering view, and the system keyboard for
// its text fields (the fixed bottom rectangle, with its notifications).
// Main thread only.
class OverlayWindow;
class OverlayViewController;
struct ShellEdgeInsets;

namespace Shell
{
// Makes the overlay's screen, window and root controller for a view of the
// size (points), scale and safe-area insets (points); the window is the
// application delegate's.
void CreateOverlay(double width, double height, double scale, const ShellEdgeInsets& safeArea);
void ResizeOverlay(double width, double height, double scale);
void DestroyOverlay();
OverlayWindow* GetOverlayWindow();

// The system keyboard of the overlay's text fields: showing and hiding it
// posts the will- notifications at once and the did- ones when its
// animation (0.25 s on the overlay's clock) has ended.
void InstallOverlayKeyboard(double viewWidth, double viewHeight);

// Each display-link tick, with the link's time.
void AdvanceOverlay(double time);
// Draws the overlay over the bound framebuffer (pixels); true when it drew.
bool CompositeOverlay(int framebufferWidth, int framebufferHeight);
// Whether the overlay shows anything (frames must be presented for it).
bool OverlayHasContent();
// Frees the compositor's GL objects (its context current).
void ReleaseOverlayRendering();
}

namespace Shell
{
// The overlay's part of touch and key handling: true when it took the touch
// (points, the rendering view's touch phase) or the key (a KeyboardKey).
bool OverlayTakesTouch(int phase, int finger, double x, double y, double time);
bool OverlayTakesKey(int key, const char* text);
// A wheel turned over the point (points): true when an overlay view
// scrolled by it.
bool OverlayTakesWheel(double x, double y, double stepsX, double stepsY);
// Frames while the engine is paused: true when the overlay shows anything,
// and then the next present draws the overlay over a cleared frame.
bool BeginOverlayOnlyFrame();
void EndOverlayOnlyFrame();
bool IsOverlayOnlyFrame();
// A plug-in's answer to whether views may animate during an interface
// rotation (null: they may).
void SetAnimateOrientationChangesQuery(int (*query)());
void WillRotateOverlay();
// View animations on or off (off from launch until the game's view is shown).
void SetOverlayAnimationsEnabled(bool enabled);
void DidRotateOverlay();
}

#include <string>

namespace Shell
{
// An input script's web view line for the frontmost page: a message to a
// script-bridge handler (JSON text), or a tapped link. Logged when no page
// is open.
void DeliverWebViewLine(bool link, const std::string& handler, const std::string& text);
}
