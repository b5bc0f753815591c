// The promotion feed's reply handling and the installed-apps answer over
// damaged text: the same text as the app-list reply and the promotion reply
// (through the feed's own handlers, as a finished download) and as the
// native side's installed-apps answer. A bad reply must end in the feed's
// failed state with an error text, a bad answer in a managed exception,
// never in a crash; records that read write back to JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Game/Framework/ReachKit/ReachKitServices.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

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

void RegisterFuzzClasses(XentraImage* image)
{
    XentraClassBuilder<FinishedDownload, Game::FeedDownload>(image, "FeedFuzz", "FinishedDownload");
}

void Start()
{
    static bool started = [] {
        StartGameRuntime();
        xentra_declare_assembly("FeedFuzz.dll", &RegisterFuzzClasses);
        xentra_domain_assembly_open(xentra_domain_get(), "FeedFuzz");
        return true;
    }();
    (void)started;
}

void CheckFailedState(const Game::PromoFeed* feed)
{
    if (feed->state == 3 && !feed->error)
        __builtin_trap(); // a failure without its text
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    const std::string text(reinterpret_cast<const char*>(data), size);
    RaisedBy([&] {
        FinishedDownload* download = xentra_new<FinishedDownload>();
        download->text = text;
        Game::PromoFeed* feed = xentra_new<Game::PromoFeed>();
        feed->HandleAppListReply(download);
        CheckFailedState(feed);
        if (feed->appList)
            Game::ReachKitJson::FromApps(feed->appList->apps).dump();
        feed->state = 0;
        feed->error = nullptr;
        feed->HandlePromotionReply(download);
        CheckFailedState(feed);
        if (feed->promotion)
            Game::ReachKitJson::FromPromotion(feed->promotion).dump();
    });
    RaisedBy([&] { Game::ReachKitJson::FromApps(Game::ReadInstalledAppsAnswer(text)).dump(); });
    return 0;
}
