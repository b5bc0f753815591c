/*
 * Drives a scripted run of the player from hooks on the app controller: it plays timed input,
 * chooses which frames are drawn, writes screenshots and asks for the quit. Tick() delivers
 * window, motion, web view and controller events. WillRunFrame() delivers touches and requests the
 * capture, and DidRunFrame() collects the image after the frame. Frame indexes count from 0, while
 * the options, warnings and file names count from 1, hence the many index + 1. Once the quit is
 * requested, all three hooks return at once.
 */
#include "Classes/PlayerSession.h"

#include "Classes/PlayerOptions.h"
#include "Classes/UI/ShellOverlay.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/RenderingAPI.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurfaceMetal.h"
#include "Classes/Velmo/Sensors.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Image/PNGFile.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdio>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

PlayerSession::PlayerSession(const PlayerOptions& options, VelmoAppController& app)
    : m_Options(options)
    , m_App(app)
    , m_QuitRequested(false)
    , m_ScreenSkipped(false)
    , m_DrawEveryFrame(false)
    , m_Screenshots(0)
{
}

PlayerSession::~PlayerSession()
{
}

namespace
{
// A motion line of the script: the sensor's new reading (an accelerometer
// line is one sample).
void ApplyMotion(const ShellInputWindowEvent& event, double time)
{
    // Starts from the current readings and changes one, so the other sensors keep their last
    // values when the set is written back.
    Shell::MotionReadings readings = Shell::GetMotionReadings();
    float* target = nullptr;
    switch (event.sensor)
    {
        case kShellMotionGyro: target = readings.gyroRate; break;
        case kShellMotionRate: target = readings.deviceRate; break;
        case kShellMotionUser: target = readings.userAcceleration; break;
        case kShellMotionGravity: target = readings.gravity; break;
        // Attitude has four values, so it is copied here; target stays null and the three-value
        // copy below is skipped.
        case kShellMotionAttitude:
            for (int i = 0; i < 4; ++i)
                readings.attitude[i] = event.values[i];
            break;
        // A sample is reported with its time and is not part of the stored readings, so it returns
        // before they are written back.
        case kShellMotionAccelerometer:
            Shell::ReportAccelerometerSample(event.values[0], event.values[1], event.values[2], time);
            return;
    }
    if (target)
        for (int i = 0; i < 3; ++i)
            target[i] = event.values[i];
    Shell::SetMotionReadings(readings);
}
} // namespace

void PlayerSession::SetInputScript(const ShellInputScript& script)
{
    m_Input.reset(new ShellInputScriptPlayer(script));
    // The sensors a script names exist from the start, as hardware would.
    const bool* named = script.motionSensors;
    if (named[kShellMotionGyro] || named[kShellMotionRate] || named[kShellMotionUser] || named[kShellMotionGravity] ||
        named[kShellMotionAttitude] || named[kShellMotionAccelerometer])
    {
        Shell::MotionReadings readings = Shell::GetMotionReadings();
        // The old flag is kept with an or, so a script can add sensors but not take away one
        // already there. A script that names only gravity turns on device motion and leaves the
        // gyro and the accelerometer as they were.
        readings.gyroAvailable = readings.gyroAvailable || named[kShellMotionGyro];
        readings.deviceMotionAvailable = readings.deviceMotionAvailable || named[kShellMotionRate] ||
                                         named[kShellMotionUser] || named[kShellMotionGravity] ||
                                         named[kShellMotionAttitude];
        readings.accelerometerAvailable = readings.accelerometerAvailable || named[kShellMotionAccelerometer];
        Shell::SetMotionReadings(readings);
    }
}

void PlayerSession::Attach()
{
    // The hooks hold a plain pointer to this session, so it must live for as long as the app can
    // call them.
    m_App.setFrameHooks([this](uint64_t i) { WillRunFrame(i); }, [this](uint64_t i) { DidRunFrame(i); });
    m_App.setTickHook([this] { Tick(); });
}

void PlayerSession::Tick()
{
    // Without a window or a display link the script is not advanced, so no event is delivered with
    // nothing to receive it.
    if (m_QuitRequested || !m_Input || m_App.velmoDisplayLink() == nullptr || m_App.window() == nullptr)
        return;
    ShellWindow* window = m_App.window();
    // WillRunFrame() takes the time of the touches from the same display link, which keeps both
    // parts of a script on one clock.
    const double time = m_App.velmoDisplayLink()->GetTime();
    m_Input->AdvanceWindowEvents(time, [this, window, time](const ShellInputWindowEvent& event) {
        if (event.kind == kShellWindowMotion)
            ApplyMotion(event, time);
        else if (event.kind == kShellWindowWebView || event.kind == kShellWindowWebViewLink)
            Shell::DeliverWebViewLine(event.kind == kShellWindowWebViewLink, event.handler, event.text);
        else if (event.kind == kShellWindowController)
        {
            // Made at the first controller line, so a script without such lines creates no
            // controllers.
            if (!m_Controllers)
                m_Controllers.reset(new ShellScriptedControllers);
            // A line that fails gives a warning and the run goes on.
            if (!m_Controllers->Apply(event))
                WarningString("An input script's controller line could not be applied");
        }
        else
            window->InjectWindowEvent(event);
    });
}

void PlayerSession::WillRunFrame(uint64_t index)
{
    if (m_QuitRequested)
        return;
    if (m_Input && m_App.velmoDisplayLink() != nullptr)
    {
        VelmoView* view = m_App.velmoView();
        m_Input->Advance(m_App.velmoDisplayLink()->GetTime(), [view](const ShellInputTouch& touch) {
            switch (touch.phase)
            {
                case kShellTouchBegan: view->touchesBegan(touch); break;
                case kShellTouchMoved: view->touchesMoved(touch); break;
                case kShellTouchEnded: view->touchesEnded(touch); break;
                case kShellTouchCancelled: view->touchesCancelled(touch); break;
            }
        });
    }
    // Has to come before the early return below, since the frames without a screenshot are the
    // ones to skip.
    ChooseScreenDrawing(index);
    if (!IsScreenshotFrame(index))
        return;
    if (Shell::VelmoSelectedRenderingAPI() == apiMetal)
    {
        // The request carries the index, and TakeMetalScreenshot() asks for the image by the same
        // index. The GLES path uses flags on the surface instead.
        MetalRequestFrameCapture(index);
        return;
    }
    VelmoDisplaySurfaceGLES* surface = m_App.mainDisplay() != nullptr ? m_App.mainDisplay()->surfaceGLES() : nullptr;
    if (surface != nullptr)
        surface->captureRequested = true;
}

void PlayerSession::ChooseScreenDrawing(uint64_t index)
{
    if (!m_Options.drawKeptFramesOnly || m_DrawEveryFrame)
        return;
    if (m_App.window() != nullptr && m_App.window()->GetMode() != kShellModeHeadless)
    {
        // A person watches a window: every frame is kept.
        WarningString("--draw-kept-frames-only is for headless runs; this run has a window and draws every frame");
        m_DrawEveryFrame = true;
        return;
    }
    if (Shell::VelmoSelectedRenderingAPI() != apiOpenGLES2 && Shell::VelmoSelectedRenderingAPI() != apiOpenGLES3)
    {
        // Skipping is done only for OpenGL ES. Setting the flag also spares the later frames these
        // checks.
        m_DrawEveryFrame = true;
        return;
    }
    const bool skip = !IsScreenshotFrame(index);
    // The switches are set only when the state changes. With a screenshot every 3 frames, indexes
    // 0 and 1 are skipped, 2 is drawn, and 3 and 4 are skipped again, so the calls come at 0, 2, 3
    // and 5.
    if (skip != m_ScreenSkipped)
    {
        GLESSetScreenDrawsSkipped(skip);
        SetScreenRenderLoopsSkipped(skip);
    }
    m_ScreenSkipped = skip;
}

void PlayerSession::CheckSkippedScreenReads(uint64_t index)
{
    if (!m_ScreenSkipped || GLESTakeSkippedScreenReads() == 0)
        return;
    // The read saw a frame that was not drawn; the frames after it are.
    WarningString(FormatString("Frame %llu read the screen, which --draw-kept-frames-only had not drawn; every frame "
                               "from the next one on is drawn",
                               (unsigned long long)(index + 1))
                      .c_str());
    // Both switches are turned off together, as they were turned on, so the device and the render
    // loops agree on what is drawn.
    GLESSetScreenDrawsSkipped(false);
    SetScreenRenderLoopsSkipped(false);
    m_ScreenSkipped = false;
    // Without this, ChooseScreenDrawing() would turn skipping on again at the next frame that has
    // no screenshot.
    m_DrawEveryFrame = true;
}

bool PlayerSession::IsScreenshotFrame(uint64_t index) const
{
    // The step counts from the first frame of the run, not from screenshotFrom: with every 10 and
    // from 25, the first file is frame 30 (index 29). The test for above 0 comes first and also
    // keeps the remainder from dividing by 0.
    return m_Options.screenshotEvery > 0 && index + 1 >= (uint64_t)m_Options.screenshotFrom &&
           (index + 1) % (uint64_t)m_Options.screenshotEvery == 0;
}

void PlayerSession::WriteScreenshot(uint64_t index, const std::vector<uint8_t>& pixels, int width, int height)
{
    char name[64];
    // Padded to six digits so that files sort by name in frame order: index 29 gives
    // "frame-000030.png". Larger numbers just get longer, and the buffer holds any 64-bit number.
    snprintf(name, sizeof(name), "/frame-%06llu.png", (unsigned long long)(index + 1));
    const std::string path = m_Options.screenshotDir + name;
    // The rows are tightly packed at four bytes a pixel. The count and the last path change only
    // when the file was written.
    if (WritePNGFile(path.c_str(), pixels.data(), width, height, width * 4, true))
    {
        ++m_Screenshots;
        m_LastScreenshot = path;
    }
}

void PlayerSession::TakeMetalScreenshot(uint64_t index)
{
    // The device may run on its own thread: once it has executed the frame,
    // the presenting command buffer's completion hands over the image.
    if (HasGfxDevice())
        GetGfxDevice().FinishRendering();
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    // The software renderer may take seconds for a frame on a loaded
    // machine, and a screenshot run must write every frame it was asked for:
    // the wait only guards against a device that never completes.
    const int kCaptureWaitMs = 120000;
    // The limit is two minutes. A frame without an image costs its screenshot and a warning, not
    // the run.
    if (MetalTakeFrameCapture(index, kCaptureWaitMs, pixels, width, height))
        WriteScreenshot(index, pixels, (int)width, (int)height);
    else
        WarningString(FormatString("Frame %llu presented no image for its screenshot", (unsigned long long)(index + 1)).c_str());
}

void PlayerSession::DidRunFrame(uint64_t index)
{
    if (m_QuitRequested)
        return;
    const bool metal = Shell::VelmoSelectedRenderingAPI() == apiMetal;
    if (metal && IsScreenshotFrame(index))
        TakeMetalScreenshot(index);
    // Stays null under Metal, so the GLES capture flags are not touched there.
    VelmoDisplaySurfaceGLES* surface =
        !metal && m_App.mainDisplay() != nullptr ? m_App.mainDisplay()->surfaceGLES() : nullptr;
    if (surface != nullptr)
    {
        // A frame that was not presented captured nothing.
        surface->captureRequested = false;
        if (surface->captureDone)
        {
            // Cleared at once, or the same pixels would be written again after a later frame that
            // captured nothing.
            surface->captureDone = false;
            WriteScreenshot(index, surface->capturedPixels, (int)surface->renderWidth, (int)surface->renderHeight);
        }
    }
    CheckSkippedScreenReads(index);
    // Checked last, so the final frame still gets its screenshot: with --frames 100, index 99 is
    // written before the quit is requested.
    if (m_Options.frames > 0 && index + 1 >= (uint64_t)m_Options.frames)
    {
        // Makes the hooks ignore any frame that still runs after the request, so no extra input or
        // screenshots follow.
        m_QuitRequested = true;
        m_App.runLoop().RequestQuit();
    }
}
