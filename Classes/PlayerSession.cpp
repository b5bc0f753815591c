#include "Classes/PlayerSession.h"

#include "Classes/PlayerOptions.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Image/PNGFile.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellWindow.h"

#include <cstdio>

PlayerSession::PlayerSession(const PlayerOptions& options, VelmoAppController& app)
    : m_Options(options)
    , m_App(app)
    , m_QuitRequested(false)
    , m_Screenshots(0)
{
}

PlayerSession::~PlayerSession()
{
}

void PlayerSession::SetInputScript(const ShellInputScript& script)
{
    m_Input.reset(new ShellInputScriptPlayer(script));
}

void PlayerSession::Attach()
{
    m_App.setFrameHooks([this](uint64_t i) { WillRunFrame(i); }, [this](uint64_t i) { DidRunFrame(i); });
    m_App.setTickHook([this] { Tick(); });
}

void PlayerSession::Tick()
{
    if (m_QuitRequested || !m_Input || m_App.velmoDisplayLink() == nullptr || m_App.window() == nullptr)
        return;
    ShellWindow* window = m_App.window();
    m_Input->AdvanceWindowEvents(m_App.velmoDisplayLink()->GetTime(),
                                 [window](const ShellInputWindowEvent& event) { window->InjectWindowEvent(event); });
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
    VelmoDisplaySurfaceGLES* surface = m_App.mainDisplay() != nullptr ? m_App.mainDisplay()->surfaceGLES() : nullptr;
    if (m_Options.screenshotEvery > 0 && surface != nullptr && (index + 1) % (uint64_t)m_Options.screenshotEvery == 0)
        surface->captureRequested = true;
}

void PlayerSession::DidRunFrame(uint64_t index)
{
    if (m_QuitRequested)
        return;
    VelmoDisplaySurfaceGLES* surface = m_App.mainDisplay() != nullptr ? m_App.mainDisplay()->surfaceGLES() : nullptr;
    if (surface != nullptr)
    {
        // A frame that was not presented captured nothing.
        surface->captureRequested = false;
        if (surface->captureDone)
        {
            surface->captureDone = false;
            char name[64];
            snprintf(name, sizeof(name), "/frame-%06llu.png", (unsigned long long)(index + 1));
            const std::string path = m_Options.screenshotDir + name;
            if (WritePNGFile(path.c_str(), surface->capturedPixels.data(), (int)surface->renderWidth,
                             (int)surface->renderHeight, (int)surface->renderWidth * 4, true))
            {
                ++m_Screenshots;
                m_LastScreenshot = path;
            }
        }
    }
    if (m_Options.frames > 0 && index + 1 >= (uint64_t)m_Options.frames)
    {
        m_QuitRequested = true;
        m_App.runLoop().RequestQuit();
    }
}
