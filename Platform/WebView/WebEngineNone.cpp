// The layer built without a web engine: no page is ever made, and views
// show their recording panel.
#include "Platform/WebView/WebEngine.h"

#if !VELMO_WEB_ENGINE_WPE

#include "Runtime/Logging/LogAssert.h"

std::shared_ptr<WebEnginePage> WebEnginePage::Create(WebEnginePageClient&, double, double, double, const std::string&)
{
    static bool logged = false;
    if (!logged)
    {
        logged = true;
        LogMessage("WebView: built without a web engine; pages show as recording panels", 0, "", 0, kLogModeLog, 0, 0, nullptr);
    }
    return nullptr;
}

bool WebEnginePage::EngineBuilt()
{
    return false;
}

void WebEnginePage::SetWaitsForLoads(bool)
{
}

#endif
