#pragma once
// Displays: one DisplayConnection per screen with its window, view and
// surface record, and the DisplayManager that keeps them, tells the engine
// the display list and drives each display's frame start, end and present.
// The desktop offers one screen, the window's (or, headless, the virtual
// screen of the requested size); a further screen that connects gets a view
// of its own and renders off screen. Main thread, except what the graphics
// device calls from its own thread.
#include "Classes/Velmo/DisplaySurface.h"

#include <utility>
#include <vector>

class ShellWindow;
class VelmoView;
struct VelmoDisplaySurfaceMTL;
struct HeadlessGLContext;

// The screen's safe-area insets, in points.
struct ShellEdgeInsets
{
    double top = 0.0, left = 0.0, bottom = 0.0, right = 0.0;
};

struct ShellScreen
{
    int width;          // pixels
    int height;
    double nativeScale; // pixels per point
    // A desktop window has none unless the player is given some.
    ShellEdgeInsets safeAreaInsets;
};

class DisplayConnection
{
public:
    explicit DisplayConnection(ShellScreen* screen);
    ~DisplayConnection();

    void CreateWithWindow(ShellWindow* window, VelmoView* view);
    // The view of another screen than the main one, made once and owned by
    // the connection. The desktop gives such a screen no window of its own:
    // its surfaces are rendered off screen, and showing them is left out.
    void CreateView(bool useForRendering, bool showRightAway);
    void CreateView(bool useForRendering) { CreateView(useForRendering, true); }
    void InitRendering();
    void RecreateSurface(RenderingSurfaceParams params);
    void Present();
    // Shows the display's last presented frame again, without drawing one
    // (a window whose contents were lost while no frame is drawn): under
    // OpenGL ES its displayable buffer still holds the frame, under Metal
    // the window keeps the image it was last given.
    void ShowKeptFrame();
    void RequestRenderingResolution(double width, double height);

    ShellScreen* screen() const { return _screen; }
    ShellWindow* window() const { return _window; }
    VelmoView* view() const { return _view; }
    VelmoDisplaySurfaceBase* surface() const { return _surface; }
    VelmoDisplaySurfaceGLES* surfaceGLES() const;
    VelmoDisplaySurfaceMTL* surfaceMTL() const;
    double screenWidth() const { return _screenSize.first; }
    double screenHeight() const { return _screenSize.second; }

private:
    void RecreateSurfaceMetal(const RenderingSurfaceParams& params);
    bool _needRecreateSurface;
    std::pair<double, double> _requestedRenderingSize;
    ShellScreen* _screen;
    ShellWindow* _window;
    VelmoView* _view;
    std::pair<double, double> _screenSize;
    VelmoDisplaySurfaceBase* _surface;
    // The view CreateView made (the main screen's belongs to the app).
    VelmoView* _ownedView;
};

class DisplayManager
{
public:
    static void Initialize(ShellScreen* mainScreen);
    static DisplayManager* Instance();
    // Destroys the instance and its connections (process end, tests).
    static void Destroy();

    DisplayConnection* mainDisplay() const { return _mainDisplay; }
    unsigned displayCount() const { return (unsigned)_displayConnection.size(); }
    DisplayConnection* display(ShellScreen* screen) const;
    bool displayAvailable(ShellScreen* screen) const { return display(screen) != nullptr; }

    void registerScreen(ShellScreen* screen);
    void updateDisplayListInVelmo();
    template<class F> void enumerateDisplaysWithBlock(F block) const
    {
        for (const auto& entry : _displayConnection)
            if (entry.second->surface() != nullptr)
                block(entry.second);
    }
    void startFrameRendering();
    void endFrameRendering();
    void present();
    void showKeptFrames();
    void screenDidConnect(ShellScreen* screen);
    void screenDidDisconnect(ShellScreen* screen);

private:
    explicit DisplayManager(ShellScreen* mainScreen);
    ~DisplayManager();

    std::vector<std::pair<ShellScreen*, DisplayConnection*>> _displayConnection;
    DisplayConnection* _mainDisplay;
};

// Plain functions for the engine (screens are the display list's pointers).
int GetDisplayCountShell();
void GetDisplaySystemSizeShell(void* screen, int* width, int* height);
void GetDisplayRenderingSizeShell(void* screen, int* width, int* height);
int GetMainDisplayIndex();
HeadlessGLContext* GetMainDisplayEAGLContextShell();
void StartDisplaysFrameShell();
// Hands each display's held-back frame over to its window (GLESFinishWindowCopy).
void FinishWindowCopiesShell();
void ReleaseDisplaysEngineSurfacesShell();
// Window pixels per point of a screen (1 when it reports none).
double DisplayNativeScale(const ShellScreen* screen);
double DisplayContentScale(const ShellScreen* screen);
void PrepareDisplayForRendering(DisplayConnection* connection);
