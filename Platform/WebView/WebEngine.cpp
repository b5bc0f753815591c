// The web engine's entry: its module opened at the first page (a build of
// shared libraries), the engine linked in (a static build), or no engine
// at all; without one no page is ever made, and views show their
// recording panel.
#include "Platform/WebView/WebEngine.h"

#include "Platform/WebView/WebEngineModule.h"
#include "Runtime/Logging/LogAssert.h"

#ifdef VELMO_WEB_ENGINE_MODULE
#include "Platform/FeatureModule/FeatureModule.h"
#endif

namespace
{
void EngineLog(const std::string& text)
{
    LogMessage(text.c_str(), 0, "", 0, kLogModeLog, 0, 0, nullptr);
}

bool s_WaitsForLoads = false;
bool s_Looked = false;
const WebEngineModuleInterface* s_Engine = nullptr;

// The engine's entry, looked for at the first page; null when there is
// none (why logged once).
const WebEngineModuleInterface* Engine()
{
    if (s_Looked)
        return s_Engine;
    s_Looked = true;
    const WebEngineModuleInterface* engine = nullptr;
#ifdef VELMO_WEB_ENGINE_MODULE
    std::string error;
    void* entry = OpenFeatureModule(VELMO_WEB_ENGINE_MODULE, VELMO_WEB_ENGINE_MODULE_ENTRY, reinterpret_cast<const void*>(&Engine), error);
    if (entry == nullptr)
        EngineLog("WebView: the web engine's module did not load (" + error + "); pages show as recording panels");
    else
        engine = reinterpret_cast<const WebEngineModuleInterface* (*)()>(entry)();
#elif VELMO_WEB_ENGINE_WPE
    engine = VelmoWebEngineModule();
#else
    EngineLog("WebView: built without a web engine; pages show as recording panels");
#endif
    if (engine != nullptr)
        engine->setWaitsForLoads(s_WaitsForLoads);
    s_Engine = engine;
    return engine;
}
} // namespace

std::shared_ptr<WebEnginePage> WebEnginePage::Create(WebEnginePageClient& client, double width, double height, double scale,
                                                     const std::string& pageScript)
{
    const WebEngineModuleInterface* engine = Engine();
    return engine != nullptr ? engine->createPage(client, width, height, scale, pageScript) : nullptr;
}

bool WebEnginePage::EngineBuilt()
{
#if defined(VELMO_WEB_ENGINE_MODULE) || VELMO_WEB_ENGINE_WPE
    return true;
#else
    return false;
#endif
}

void WebEnginePage::SetWaitsForLoads(bool wait)
{
    // An engine not loaded yet is told as it loads.
    s_WaitsForLoads = wait;
    if (s_Engine != nullptr)
        s_Engine->setWaitsForLoads(wait);
}
