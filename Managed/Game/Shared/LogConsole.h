#pragma once
// An in-game log window. HandleLog takes every message the engine logs,
// from any thread, into three lists kept in step under one class-wide lock
// (re-entrant, as the platform monitor is). Each frame the console copies
// the new messages under the lock and builds their entries after releasing
// it, so a message logged while an entry is built is neither lost nor a
// deadlock: it shows the next frame. An entry shows its message and a type
// icon; selecting one shows its stack trace, a bullet a line. An error,
// assertion or exception switches the error toggle on and opens the panel.

#include <cstdint>

#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class GameObject;
class RectTransform;
class Sprite;
namespace UI
{
class Graphic;
class Image;
class LayoutGroup;
class Outline;
class Text;
class Toggle;
} // namespace UI
} // namespace VelmoEngine

namespace Game
{
class LogConsoleEntry : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Color errorColour{1.0f, 0.3f, 0.3f, 1.0f};
    VelmoEngine::UI::Graphic* colourTarget = nullptr;
    VelmoEngine::UI::Image* iconImage = nullptr;
    VelmoEngine::UI::Text* messageText = nullptr;
    VelmoEngine::UI::Text* detailsText = nullptr;
    XentraString* stackTraceText = nullptr;
    VelmoEngine::UI::Outline* outline = nullptr;

    static LogConsoleEntry* selected;
    static XentraString* bulletPrefix;

    void Awake();
    void Setup(XentraString* message, VelmoEngine::Sprite* icon, bool isError, VelmoEngine::UI::Text* details, XentraString* stackTrace);
    void Select();
    void Deselect();
    // The stack trace as bulleted lines: trailing line breaks dropped, a
    // bullet before the first line and after every line break.
    static XentraString* Bulleted(XentraString* stackTrace);
};

class LogConsole : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::RectTransform* container = nullptr;
    VelmoEngine::Sprite* logIcon = nullptr;
    VelmoEngine::Sprite* warningIcon = nullptr;
    VelmoEngine::Sprite* errorIcon = nullptr;
    VelmoEngine::GameObject* entryPrefab = nullptr;
    VelmoEngine::UI::Text* detailsText = nullptr;
    VelmoEngine::UI::Toggle* errorToggle = nullptr;
    VelmoEngine::GameObject* consolePanel = nullptr;
    XentraListRef<XentraString*> messages;
    XentraListRef<XentraString*> stackTraces;
    XentraListRef<VelmoEngine::LogType> types;
    VelmoEngine::UI::LayoutGroup* containerLayout = nullptr;
    int32_t shownCount = 0;
    VelmoEngine::LogMessageHandler* handler = nullptr;

    static bool visible;

    void Ctor();
    void Awake();
    void OnEnable();
    void OnDisable();
    void HandleLog(XentraString* message, XentraString* stackTrace, VelmoEngine::LogType type);
    void Update() { UpdateConsole(); }
    void UpdateConsole();
    // Tests: the class-wide state back to its start.
    static void Reset();
};

void RegisterLogConsoleClasses(XentraImage* image);
} // namespace Game
