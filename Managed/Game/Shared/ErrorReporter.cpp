/*
 * Listens to the engine's log event and copies serious messages to the crash-report log. Install
 * hooks a static handler to the event; for each message that passes its filter, the handler writes
 * the message, the stack trace and a freshly built context, in that order. Static flags guard
 * against a second installation and against building a context inside another.
 */
#include "Managed/Game/Shared/ErrorReporter.h"

#include <cstdio>
#include <string>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ReachKit/ReachKitNative.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
bool ErrorReporter::installed = false;
bool ErrorReporter::building = false;
VelmoEngine::LogMessageHandler* ErrorReporter::listener = nullptr;

void ErrorReporter::Install()
{
    // A second subscription would report each error twice.
    if (installed)
        return;
    installed = true;
    // The delegate outlives Reset, so a later Install subscribes the same object again.
    if (!listener)
    {
        XentraClass* klass = XentraClassOf<ErrorReporter>::Get();
        // The target is null because the handler is static. It is found by name and argument
        // count, so both must agree with the registration below.
        listener = static_cast<VelmoEngine::LogMessageHandler*>(
            xentra_delegate_new(XentraClassOf<VelmoEngine::LogMessageHandler>::Get(), nullptr, klass->FindMethod("OnLogMessage", 3)));
    }
    VelmoEngine::Application::add_onLogMessage(listener);
}

void ErrorReporter::OnLogMessage(XentraString* message, XentraString* stackTrace, VelmoEngine::LogType type)
{
    if (type != VelmoEngine::LogType::Error && type != VelmoEngine::LogType::Assert && type != VelmoEngine::LogType::Exception)
        return;
    ReachKitCalls::CrashReportLog(message);
    ReachKitCalls::CrashReportLog(stackTrace);
    ReachKitCalls::CrashReportLog(BuildContext());
}

XentraString* ErrorReporter::BuildContext()
{
    if (building)
        return xentra_string_new("");
    building = true;
    std::string text = "Scene: ";
    // Catching the exception here lets the code below clear the building flag; were it left set,
    // every later context would be empty. Text gathered before the failure is kept and the
    // exception's text added.
    XentraException* failed = CatchManaged([&] {
        text += Utf8(VelmoEngine::SceneManagement::SceneManager::GetActiveScene().get_name());
        char time[48];
        // %g keeps six significant digits, so 12345.678 is written as 12345.7.
        std::snprintf(time, sizeof time, "\nTime: %g\n\n", VelmoEngine::Time::get_time());
        text += time;
    });
    if (failed)
        text += "\nContext failed: " + ExceptionText(failed);
    building = false;
    return xentra_string_new(text.c_str());
}

void ErrorReporter::Reset()
{
    // Removal needs the same delegate that was added, which is why it is held in a static.
    if (installed && listener)
        VelmoEngine::Application::remove_onLogMessage(listener);
    installed = false;
    building = false;
}

void RegisterErrorReporterClasses(XentraImage* image)
{
    const uint16_t privateStatic = kXentraFieldPrivate;
    const uint16_t staticMethod = kXentraMethodPublic | kXentraMethodStatic;
    XentraClassBuilder<ErrorReporter, XentraObject>(image, "", "ErrorReporter")
        .StaticField("installed", &ErrorReporter::installed, privateStatic)
        .StaticField("building", &ErrorReporter::building, privateStatic)
        .StaticField("listener", &ErrorReporter::listener, privateStatic)
        .Method("Install", &ErrorReporter::Install, staticMethod)
        .Method("OnLogMessage", &ErrorReporter::OnLogMessage, staticMethod)
        .Method("BuildContext", &ErrorReporter::BuildContext, staticMethod);
}
} // namespace Game
