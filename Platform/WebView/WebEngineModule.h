#pragma once
// The web engine's module: the engine's code and the system libraries it
// brings (some thirty of them) are a shared object of their own, opened at
// the first page (WebEngine.cpp), so a run that shows no page never loads
// them. A build with the engine linked in calls the same entry directly.
#include <memory>
#include <string>

#include "Platform/WebView/WebEngine.h"

#define VELMO_WEB_ENGINE_MODULE_ENTRY "VelmoWebEngineModule"

struct WebEngineModuleInterface
{
    std::shared_ptr<WebEnginePage> (*createPage)(WebEnginePageClient& client, double width, double height, double scale,
                                                 const std::string& pageScript);
    void (*setWaitsForLoads)(bool wait);
};

extern "C" const WebEngineModuleInterface* VelmoWebEngineModule();
