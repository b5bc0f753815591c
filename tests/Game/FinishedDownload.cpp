/*
 * Stands in for a download with fixed answers: its class is registered with the managed runtime
 * once, then each call allocates a new object and stores the reply text in it.
 */
#include "tests/Game/FinishedDownload.h"

#include <utility>
#include <vector>

#include "Managed/Game/Framework/ReachKit/ReachKitServices.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
class FinishedDownload : public Game::FeedDownload
{
public:
    std::string text;
    bool IsDone() override { return true; }
    std::string Error() override { return ""; }
    std::string Text() override { return text; }
    std::vector<std::pair<std::string, std::string> > ResponseHeaders() override { return {}; }
};

void RegisterDownload(XentraImage* image)
{
    XentraClassBuilder<FinishedDownload, Game::FeedDownload>(image, "GameTestsDownloads", "FinishedDownload");
}
} // namespace

Game::FeedDownload* NewFinishedDownload(const std::string& text)
{
    // The initialiser runs once per process, so repeated calls don't declare the assembly again. A
    // failed open is remembered too: every later call then returns null.
    static const bool registered = [] {
        xentra_declare_assembly("GameTestsDownloads.dll", &RegisterDownload);
        return xentra_domain_assembly_open(xentra_domain_get(), "GameTestsDownloads") != nullptr;
    }();
    if (!registered)
        return nullptr;
    FinishedDownload* download = xentra_new<FinishedDownload>();
    download->text = text;
    return download;
}
