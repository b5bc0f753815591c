#pragma once
// Presenting into a window. Contexts are made on the window system's display
// once it is named here (an X11 connection), so that one of them can draw
// into the window's own surface; without it they stay on the surfaceless
// display. A context renders into its own framebuffers as always, and is
// bound to the window's surface only while a frame is copied in and swapped.

struct HeadlessGLContext;
struct WindowGLSurface;

// The X11 Display* that contexts created from now on open their EGL display
// on; null returns to the headless display. Set before the first context.
void SetGLWindowSystemDisplay(void* x11Display);
bool HasGLWindowSystemDisplay();

// A window surface for an X11 window, usable by 'context' (made on the
// window system's display). Null (logged) on failure.
WindowGLSurface* CreateWindowGLSurface(const HeadlessGLContext* context, unsigned long x11Window);
void DestroyWindowGLSurface(WindowGLSurface* surface);

// Binds 'context' to the window's surface on the calling thread: the default
// framebuffer is then the window's back buffer. False (logged) on failure.
bool BindContextToWindowGLSurface(HeadlessGLContext* context, WindowGLSurface* surface);
// Shows the back buffer (swap interval 1: waits for the display's refresh
// where the window system has one) and binds the context back to its own
// surface. False (logged) when the swap fails.
bool SwapWindowGLSurfaceAndUnbind(HeadlessGLContext* context, WindowGLSurface* surface);
// Binds the context back to its own surface without showing the back buffer
// (a window that can no longer take it). False (logged) on failure.
bool UnbindWindowGLSurface(HeadlessGLContext* context);
