// The promotion feed's reply handling and the installed-apps answer over
// damaged text: the same text as the app-list reply and the promotion reply
// (through the feed's own handlers, as a finished download) and as the
// native side's installed-apps answer. A bad reply must end in the feed's
// failed state with an error text, a bad answer in a managed exception,
// never in a crash; records that read write back to JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Managed/Game/Framework/ReachKit/ReachKitServices.h"
#include "tests/Game/FinishedDownload.h"
#include "tests/Game/GameRuntime.h"

namespace
{
void CheckFailedState(const Game::PromoFeed* feed)
{
    if (feed->state == 3 && !feed->error)
        __builtin_trap(); // a failure without its text
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartGameRuntime();
    const std::string text(reinterpret_cast<const char*>(data), size);
    RaisedBy([&] {
        Game::FeedDownload* download = NewFinishedDownload(text);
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
