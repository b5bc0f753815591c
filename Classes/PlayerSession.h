#pragma once
// What the player's command line asks of a run beyond the engine: quit after
// a number of frames, write every Nth presented frame as a PNG file, and play
// a script of timed touches against frame time through the rendering view.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PlayerOptions;
struct ShellInputScript;
class ShellInputScriptPlayer;
class ShellScriptedControllers;
class VelmoAppController;

class PlayerSession
{
public:
    PlayerSession(const PlayerOptions& options, VelmoAppController& app);
    ~PlayerSession();

    void SetInputScript(const ShellInputScript& script);
    // Installs the frame hooks on the controller.
    void Attach();

    // Before frame 'index' (0-based): due touches are delivered and, on
    // every Nth frame, its present is asked to capture the image.
    void WillRunFrame(uint64_t index);
    // After it: a captured image is written as "frame-NNNNNN.png" (the
    // 1-based frame number); the frame limit asks the run loop to quit.
    void DidRunFrame(uint64_t index);
    // Each display-link tick: the input script's window events.
    void Tick();

    int GetScreenshotCount() const { return m_Screenshots; }
    const std::string& GetLastScreenshot() const { return m_LastScreenshot; }

private:
    bool IsScreenshotFrame(uint64_t index) const;
    // --draw-kept-frames-only: whether frame 'index' draws the screen, and
    // the switch to drawing every frame once a script has read a skipped one.
    void ChooseScreenDrawing(uint64_t index);
    void CheckSkippedScreenReads(uint64_t index);
    void WriteScreenshot(uint64_t index, const std::vector<uint8_t>& pixels, int width, int height);
    // Under Metal the presented drawable, read through the layer.
    void TakeMetalScreenshot(uint64_t index);

    const PlayerOptions& m_Options;
    VelmoAppController& m_App;
    std::unique_ptr<ShellInputScriptPlayer> m_Input;
    // The game controllers the script plugs in.
    std::unique_ptr<ShellScriptedControllers> m_Controllers;
    bool m_QuitRequested;
    bool m_ScreenSkipped;     // the frame being run skips the screen
    bool m_DrawEveryFrame;    // a skipped screen was read, or the run has a window
    int m_Screenshots;
    std::string m_LastScreenshot;
};
