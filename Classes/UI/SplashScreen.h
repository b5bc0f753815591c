#pragma once
// What the window shows between launch and the first engine frame: a copy of
// the launch screen chosen from the bundle (a launch storyboard, a launch
// nib, a catalog launch image or a launch PNG named by screen size, scale and
// orientation), kept oriented as the device turns, and the screen size told
// to the engine before graphics exist. This is the choosing: the flags that
// `create:` derives from the Info.plist, the orientation suffix, and the name
// of the resource each orientation shows.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SplashEnvironment
{
    // "UISupportedInterfaceOrientations" of the Info.plist.
    std::vector<std::string> supportedOrientations;
    // The Info.plist launch storyboard name; empty when absent.
    std::string launchStoryboardName;
    int idiom = 0; // 0 phone, 1 pad
    double screenWidth = 0, screenHeight = 0; // main screen bounds, points
    double screenScale = 1;
    bool osAtLeast80 = true;
    bool osAtLeast110 = true;
    // Whether the bundle has a resource of the name and type ("storyboardc",
    // "nib", "png"; "catalog" asks for a catalog image).
    std::function<bool(const std::string& name, const std::string& type)> hasResource;
};

// The splash's module state after `create:`.
struct SplashState
{
    bool allowsPortrait = false;
    bool allowsPortraitUpsideDown = false;
    bool allowsLandscapeRight = false;
    bool allowsLandscapeLeft = false;
    bool autorotates = false;
    bool launchStoryboardMatches = false;
    int defaultOrientation = 1; // orientation codes 1-4
    bool hasStoryboard = false;
};

enum SplashContentKind
{
    kSplashStoryboard = 0, // the storyboard's own controller shows it
    kSplashNib = 1,
    kSplashCatalogImage = 2,
    kSplashImageFile = 3, // a PNG resource of the name (may be missing)
};

struct SplashContent
{
    SplashContentKind kind = kSplashImageFile;
    std::string name;
};

SplashState CreateSplashState(const SplashEnvironment& env);
// Bits of the controller's supported orientations: portrait 2, upside down
// 4, landscape right 8, landscape left 16.
unsigned SplashSupportedInterfaceOrientations(const SplashState& state);
// "" unless the splash rotates itself; else "-Portrait" or "-Landscape".
std::string SplashOrientationSuffix(const SplashState& state, int orientation);
// What `updateOrientation:` shows for an orientation.
SplashContent ChooseSplashContent(const SplashEnvironment& env, const SplashState& state, int orientation);
// The orientation the splash starts in: the controller's (values above 4
// count as 1) when it rotates itself, else the default orientation.
int SplashInitialTransformOrientation(const SplashState& state, int controllerOrientation);

// The splash of this launch, from `createUI` to `showGameUI`: the bundle's
// Info.plist and files decide what it shows; showing it reports the screen's
// size and orientation to the engine before graphics exist. The activity
// indicator is shown for a style of 0 or more. A missing launch image leaves
// the splash without one; nothing is reported. The safe area is the screen
// less its insets (null: none).
struct ShellEdgeInsets;
void ShowSplashScreen(double screenWidth, double screenHeight, double scale, int controllerOrientation,
                      const ShellEdgeInsets* insets = nullptr);
void HideSplashScreen();
void ShowActivityIndicator(int style);
void HideActivityIndicator();
bool IsSplashScreenShown();
// The activity indicator's style while shown, -1 when none is.
int GetActivityIndicatorStyle();
// What the splash shows (valid while it is shown).
const SplashContent& GetSplashContent();
const SplashState& GetSplashState();

// The picture the splash shows at a size in pixels: the launch image
// stretched over it (the image view fills the splash's bounds; black without
// an image) and the activity indicator, while shown, centred on top: twelve
// spokes, the brightest turning once a second ('seconds' since it started),
// 37 points across for style 0, else 20; grey for style 2, else white. BGRA
// rows top first, width × 4 bytes apart.
void ComposeSplashScreen(int width, int height, double scale, double seconds, uint8_t* bgra);
// Draws the splash into the main display and presents it, so the window
// shows it until the game's view takes over; false when nothing is shown or
// the display has no surface yet.
bool DrawSplashScreenInDisplay();
// Called after the splash is drawn into the display, before it is presented
// (inspection: tests read the display's pixels there).
void SetSplashScreenDrawnCallback(void (*callback)());
