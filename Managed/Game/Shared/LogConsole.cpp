/*
 * Collects log messages from any thread and shows them as selectable entries in an on-screen list.
 * HandleLog appends to three parallel lists under a lock; UpdateConsole later copies whatever lies
 * beyond shownCount, makes an entry for each and selects the newest. Selecting an entry puts its
 * stack trace in the details text that the console hands to its entries. The selected entry is a
 * static, so the highlight moves from one entry to the next, across consoles too.
 */
#include "Managed/Game/Shared/LogConsole.h"

#include <mutex>
#include <string>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MeshEffects.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutGroup.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::LogType;
using VelmoEngine::Object;

LogConsoleEntry* LogConsoleEntry::selected = nullptr;
XentraString* LogConsoleEntry::bulletPrefix = nullptr;
// A copy of the panel's active state, refreshed at the end of each UpdateConsole, so it can lag
// behind a panel switched between two updates.
bool LogConsole::visible = false;

namespace
{
// The console's lists are filled from any thread; a thread that logs while
// it holds the lock (a log from inside a log handler) takes it again.
std::recursive_mutex& ConsoleLock()
{
    // A function-local static is built at the first call, and C++ makes that construction
    // thread-safe, so the first log may come from any thread.
    static std::recursive_mutex lock;
    return lock;
}

XentraString* Bullet()
{
    if (!LogConsoleEntry::bulletPrefix)
        LogConsoleEntry::bulletPrefix = xentra_string_new("\xE2\x80\xA2 ");
    return LogConsoleEntry::bulletPrefix;
}
} // namespace

void LogConsoleEntry::Awake() { outline = VelmoEngine::Generic::GetComponent<VelmoEngine::UI::Outline>(this); }

XentraString* LogConsoleEntry::Bulleted(XentraString* stackTrace)
{
    std::string trace = Utf8(stackTrace);
    // Without this trim, a trace ending in a line break would get a bullet on an empty last line.
    while (!trace.empty() && (trace.back() == '\n' || trace.back() == '\r'))
        trace.pop_back();
    const std::string bullet = Utf8(Bullet());
    // The first line gets its bullet here and each later one after its line break, so "A\nB\n"
    // becomes two bulleted lines with no break at the end. An empty trace gives a bullet alone.
    std::string out = bullet;
    for (char c : trace)
    {
        out += c;
        if (c == '\n')
            out += bullet;
    }
    return xentra_string_new(out.c_str());
}

// Has to run before Select, which reads the details text and the bulleted trace stored here. Only
// errors are recoloured; other entries keep the colour they were made with.
void LogConsoleEntry::Setup(XentraString* message, VelmoEngine::Sprite* icon, bool isError, VelmoEngine::UI::Text* details,
                            XentraString* stackTrace)
{
    Required(messageText)->set_text(message);
    Required(iconImage)->set_sprite(icon);
    if (isError)
        Required(colourTarget)->set_color(errorColour);
    detailsText = details;
    stackTraceText = Bulleted(stackTrace);
}

void LogConsoleEntry::Select()
{
    // Selecting the entry that is already selected skips the deselect and simply writes the same
    // text and outline again.
    if (Object::op_Implicit(selected) && selected != this)
        selected->Deselect();
    selected = this;
    Required(detailsText)->set_text(stackTraceText);
    VelmoEngine::Color c = Required(outline)->get_effectColor();
    // Only the alpha changes here and in Deselect, so the outline keeps its own tint while it is
    // shown at half strength or hidden at zero.
    c.a = 0.5f;
    outline->set_effectColor(c);
}

void LogConsoleEntry::Deselect()
{
    VelmoEngine::Color c = Required(outline)->get_effectColor();
    c.a = 0.0f;
    outline->set_effectColor(c);
}

// The lists are made in the constructor so that they exist before OnEnable subscribes the handler
// that fills them.
void LogConsole::Ctor()
{
    messages = NewList<XentraString*>();
    stackTraces = NewList<XentraString*>();
    types = NewList<LogType>();
}

void LogConsole::Awake() { containerLayout = VelmoEngine::Generic::GetComponent<VelmoEngine::UI::LayoutGroup>(Required(container)); }

void LogConsole::OnEnable()
{
    // One delegate is kept for the console's life, so OnDisable removes exactly what was added and
    // enabling again does not make another.
    if (!handler)
        handler = static_cast<VelmoEngine::LogMessageHandler*>(
            NewDelegate(XentraClassOf<VelmoEngine::LogMessageHandler>::Get(), this, "HandleLog", 3));
    VelmoEngine::Application::add_onLogMessageThreaded(handler);
}

void LogConsole::OnDisable()
{
    // Messages logged while the console is disabled are not collected; those already in the lists
    // stay.
    if (handler)
        VelmoEngine::Application::remove_onLogMessageThreaded(handler);
}

void LogConsole::HandleLog(XentraString* message, XentraString* stackTrace, LogType type)
{
    // All three appends happen under one lock, so index i refers to the same message in each list
    // whenever another holder of the lock reads them.
    std::lock_guard<std::recursive_mutex> hold(ConsoleLock());
    ListAdd(messages, message);
    ListAdd(stackTraces, stackTrace);
    ListAdd(types, type);
}

void LogConsole::UpdateConsole()
{
    // The new messages, copied under the lock; their entries are built
    // after it is released.
    int32_t count = 0;
    XentraArrayRef<XentraString*> newMessages, newTraces;
    XentraArrayRef<LogType> newTypes;
    {
        std::lock_guard<std::recursive_mutex> hold(ConsoleLock());
        // Nothing here removes from the lists, so shownCount is also the index of the first new
        // message: with 5 collected and 3 shown, count is 2 and indexes 3 and 4 are copied.
        count = messages.Count() - shownCount;
        if (count > 0)
        {
            newMessages = NewArray<XentraString*>(count);
            newTraces = NewArray<XentraString*>(count);
            newTypes = NewArray<LogType>(count);
            for (int32_t i = 0; i < count; ++i)
            {
                newMessages.At(i) = messages.At(shownCount + i);
                newTraces.At(i) = stackTraces.At(shownCount + i);
                newTypes.At(i) = types.At(shownCount + i);
            }
        }
    }
    LogConsoleEntry* last = nullptr;
    bool error = false;
    // The count was fixed under the lock, so a message logged while entries are being built waits
    // for the next call instead of lengthening this loop.
    for (int32_t i = 0; i < count; ++i)
    {
        VelmoEngine::GameObject* made = VelmoEngine::Generic::As<VelmoEngine::GameObject>(Object::Instantiate(Required(entryPrefab)));
        last = Required(VelmoEngine::Generic::GetComponent<LogConsoleEntry>(Required(made)));
        const LogType type = newTypes.At(i);
        // Whatever is neither Log nor Warning counts as an error, so assertions and exceptions get
        // the error icon and colour too.
        const bool isError = type != LogType::Log && type != LogType::Warning;
        error = error || isError;
        last->Setup(newMessages.At(i), type == LogType::Log ? logIcon : (type == LogType::Warning ? warningIcon : errorIcon), isError,
                    detailsText, newTraces.At(i));
        VelmoEngine::Transform::Of(last)->SetParent(Required(container), false);
        // Counted per finished entry: if an exception breaks the loop, finished entries are not
        // made again and the next call resumes at the one that failed.
        ++shownCount;
    }
    // With nothing new, last stays null, and the user's selection and scroll position are left
    // alone.
    if (last)
    {
        last->Select();
        if (Object::op_Implicit(containerLayout))
        {
            // The vertical layout is run at once, ahead of the height being read for the scroll
            // position below.
            containerLayout->CalculateLayoutInputVertical();
            containerLayout->SetLayoutVertical();
        }
        const VelmoEngine::Vector2 at = container->get_anchoredPosition();
        // Moves the list to 100 units past its height and keeps x, so a height of 600 gives a y of
        // 700.
        container->set_anchoredPosition(VelmoEngine::Vector2{at.x, container->get_sizeDelta().y + 100.0f});
        // One error in the batch is enough to open the console; plain messages and warnings never
        // open it, and nothing here closes it.
        if (error)
        {
            Required(errorToggle)->set_isOn(true);
            Required(consolePanel)->SetActive(true);
        }
    }
    // Read last, so that a panel opened just above is already counted as visible.
    visible = Required(consolePanel)->get_activeSelf();
}

// Clears just the two statics. The selected entry is forgotten without being deselected, so its
// outline is not touched.
void LogConsole::Reset()
{
    visible = false;
    LogConsoleEntry::selected = nullptr;
}

void RegisterLogConsoleClasses(XentraImage* image)
{
    // Marks fields filled while running, such as the lists, the handler and the shown count, as
    // private and kept out of serialization.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<LogConsoleEntry, VelmoEngine::MonoBehaviour>(image, "", "LogConsoleEntry")
        .Field("errorColour", &LogConsoleEntry::errorColour)
        .Field("colourTarget", &LogConsoleEntry::colourTarget)
        .Field("iconImage", &LogConsoleEntry::iconImage)
        .Field("messageText", &LogConsoleEntry::messageText)
        .Field("detailsText", &LogConsoleEntry::detailsText, runtime)
        .Field("stackTraceText", &LogConsoleEntry::stackTraceText, runtime)
        .Field("outline", &LogConsoleEntry::outline, runtime)
        .StaticField("selected", &LogConsoleEntry::selected, kXentraFieldPrivate)
        .StaticField("bulletPrefix", &LogConsoleEntry::bulletPrefix, kXentraFieldPrivate)
        .Method("Awake", &LogConsoleEntry::Awake)
        .Method("Setup", &LogConsoleEntry::Setup)
        .Method("Select", &LogConsoleEntry::Select)
        .Method("Deselect", &LogConsoleEntry::Deselect);
    // OnEnable binds its delegate by the name "HandleLog" with three arguments, so renaming that
    // method means changing both places.
    XentraClassBuilder<LogConsole, VelmoEngine::MonoBehaviour>(image, "", "LogConsole")
        .Constructor(&LogConsole::Ctor)
        .Field("container", &LogConsole::container)
        .Field("logIcon", &LogConsole::logIcon)
        .Field("warningIcon", &LogConsole::warningIcon)
        .Field("errorIcon", &LogConsole::errorIcon)
        .Field("entryPrefab", &LogConsole::entryPrefab)
        .Field("detailsText", &LogConsole::detailsText)
        .Field("errorToggle", &LogConsole::errorToggle)
        .Field("consolePanel", &LogConsole::consolePanel)
        .Field("messages", &LogConsole::messages, runtime)
        .Field("stackTraces", &LogConsole::stackTraces, runtime)
        .Field("types", &LogConsole::types, runtime)
        .Field("containerLayout", &LogConsole::containerLayout, runtime)
        .Field("shownCount", &LogConsole::shownCount, runtime)
        .Field("handler", &LogConsole::handler, runtime)
        .StaticField("visible", &LogConsole::visible, kXentraFieldPrivate)
        .Method("Awake", &LogConsole::Awake)
        .Method("OnEnable", &LogConsole::OnEnable)
        .Method("OnDisable", &LogConsole::OnDisable)
        .Method("HandleLog", &LogConsole::HandleLog)
        .Method("Update", &LogConsole::Update)
        .Method("UpdateConsole", &LogConsole::UpdateConsole);
}
} // namespace Game
