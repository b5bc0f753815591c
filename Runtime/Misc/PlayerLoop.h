#pragma once
// One call of PlayerLoop is one engine frame: it walks a fixed table of
// optional per-frame slots in a fixed order, with the fixed-step phase
// repeated inside as often as the time manager asks. Modules fill their slots
// once while they register (main thread, before the first frame) and clear
// them at clean-up. The same table carries hooks that particular slot
// functions and the camera code call at points of rendering.

#include <cstdint>

typedef void (*PlayerLoopSlotFunction)();

enum
{
    kPlayerLoopSlotCount = 115, // slots 0 to 114
    kPlayerLoopFirstHook = 116,
    kPlayerLoopLastHook = 131
};

struct PlayerLoopCallbacks
{
    PlayerLoopSlotFunction slots[kPlayerLoopSlotCount];
    // Hooks (entries 116 to 131 of the table).
    void (*cameraRenderBegin)(void* camera); // 116: CameraRenderHooks and slot 77
    PlayerLoopSlotFunction cameraRenderEnd;  // 117
    PlayerLoopSlotFunction canvasEndOfUpdate; // 118: slot 93, after 119
    PlayerLoopSlotFunction canvasBeforeEndOfUpdate; // 119
    void (*renderDisplay)(int displayIndex); // 120: PlayerRender, per rendered display
    void (*renderDisplayOverlay)(int displayIndex); // 121: RenderDisplayOverlays
    PlayerLoopSlotFunction beforeRenderA; // 122: slot 75
    PlayerLoopSlotFunction endOfFrame; // 123: slot 96
    PlayerLoopSlotFunction beforeRenderB; // 124: slot 75
    PlayerLoopSlotFunction managedBeforeRender; // 125: slot 75, last
    PlayerLoopSlotFunction beforeRenderC; // 126: slot 75
    PlayerLoopSlotFunction textRenderingUpdate; // 127: slot 22
    void* directorHooks[4]; // 128 to 131: owner-defined
    // Slot 22, before hook 127: ages the temporary render textures.
    PlayerLoopSlotFunction temporaryRenderTextureCollect;
    // Slot 1: one time slice of the graphics device's asynchronous upload.
    PlayerLoopSlotFunction asyncResourceUpload;
};

// The process-wide table; every entry is null at load.
extern PlayerLoopCallbacks gPlayerLoopCallbacks;
PlayerLoopCallbacks& GetPlayerLoopCallbacks();

// One frame. A nested call is refused with an error.
void PlayerLoop();

bool PlayerLoopIsInPlayMode();
bool PlayerLoopIsRenderingEnabled();
void SetPlayerLoopRenderingEnabled(bool enabled);
bool IsFrameAwaitingPresent();
void SetFrameAwaitingPresent(bool awaiting);
bool IsPresentAfterScreenChange();
void SetPresentAfterScreenChange(bool present);

// What the frame's rendering and presentation steps need of the graphics
// device, the camera registry and the shell. The graphics modules install it
// when they start; any entry may be null (that step is skipped), and without
// it nothing is drawn or presented.
struct PlayerRenderServices
{
    // Device state and its repair (device lost).
    bool (*isDeviceStateValid)() = nullptr;
    bool (*handleInvalidDeviceState)() = nullptr;
    // Whether the device presents at frame end (slots 16, 17, 98, 110).
    bool (*presentsAtFrameEnd)() = nullptr;
    bool (*isInsideFrame)() = nullptr;
    void (*beginFrame)() = nullptr;
    void (*endFrame)() = nullptr;
    void (*presentFrame)() = nullptr;
    void (*setInvertProjectionMatrix)(bool invert) = nullptr;
    void (*resetFrameStats)() = nullptr;
    // Buffer bookkeeping, dynamic-geometry counter and texture fences: done
    // by PlayerRender when the device answers true, else by slot 72.
    bool (*frameMaintenanceWhileRendering)() = nullptr;
    void (*frameMaintenance)() = nullptr;
    // RenderTexture::SetActive with none.
    void (*setBackBufferActive)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderDisplayCameras)(int displayIndex) = nullptr;
    // The cameras' step at the start of a frame (slot 0, before the time
    // update): the motion-vector history moves on a frame.
    void (*beginCamerasFrame)() = nullptr;
    // The renderers' early step of a rendering frame (slot 21): those that no
    // camera saw last frame hear that they became invisible.
    void (*updateRendererVisibility)() = nullptr;
    // The frame's preparation before rendering (slot 86): renderer updates
    // for the transforms that moved, then the lights that moved.
    void (*prepareRenderFrame)() = nullptr;
    // The frame's draw requests: the list for all cameras (emptied by slot
    // 99 every frame) and each camera's own (slot 95, batch mode).
    void (*clearGlobalIntermediateRenderers)() = nullptr;
    void (*clearCameraIntermediateRenderers)() = nullptr;
    // Tells the screen manager and the device which display is current.
    void (*setCurrentDisplay)(int displayIndex) = nullptr;
    // Selects on the graphics device the display about to be rendered.
    void (*setActiveDisplay)(int displayIndex) = nullptr;
    bool (*getSRGBWrite)() = nullptr;
    void (*setSRGBWrite)(bool enabled) = nullptr;
    bool (*isSplashScreenShowing)() = nullptr;
    void (*drawSplashScreen)() = nullptr;
    // The shell's display count (1 when not installed).
    int (*getDisplayCount)() = nullptr;
};
void SetPlayerRenderServices(const PlayerRenderServices& services);
const PlayerRenderServices& GetPlayerRenderServices();

void PlayerRender(bool presentNow);
void RenderDisplayOverlays(int displayIndex);
void PresentFrame();
// Presents when the mode is 1, or 0 with a pending screen-change present.
void PresentFrameIfNeeded(int presentMode);

// The target frame rate asked for by scripts (-1 at start). The setter tells
// the shell through the installed notification.
void SetTargetFrameRate(int frameRate);
int GetTargetFrameRate();
void SetFramerateChangeNotification(void (*notify)(int frameRate));

// The frame-statistics record handed to the shell's present notification;
// nothing fills it, so it stays zero.
struct FrameStatistics;
const FrameStatistics& GetFrameStats();

// The camera code calls this around its rendering: hook 116 with the camera,
// then hook 117.
void CameraRenderHooks(void* camera);

// Back to the state at load: every slot and hook null, flags at their
// initial values, target frame rate -1.
void ResetPlayerLoopState();
