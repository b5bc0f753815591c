// A probe of the app framework in the first room: the core the start-up
// made, its launch counter, the promotion feed over a test download that
// answers from canned replies (or fails with a server error), the tiles'
// state machine, the events a tap raises, and the framework's helpers.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;

namespace
{
// Drives the framework through a fixed sequence and logs what it answers. CannedFeed installs
// MakeCanned as the download factory, so feed requests are answered locally and counted in
// s_Requests. ReachKitProbe checks the helpers and subscribes to the URL event at its deferred
// start, then counts its own updates: 20 reads the feed and taps, 25 pauses and resumes with the
// page open, 30 destroys and rebuilds the core. The rebuild comes last because it removes the root
// the earlier steps work on.
void Probe(const char* format, ...)
{
    // A longer line is cut at 767 characters, as vsnprintf keeps the last byte for the terminator.
    char text[768];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

std::string T(XentraString* s) { return ReachKitCalls::Text(s); }

// Runs over the whole session and is not reset; a step that wants its own share takes the
// difference from an earlier reading.
int s_Requests = 0;

// Answers at once: the app list, the promotion (its URLs carry the
// placeholder), or, with the preference "test.feed.fail" set, a server error.
class CannedDownload : public FeedDownload
{
public:
    bool failing = false;
    bool promotion = false;
    bool IsDone() override { return true; }
    std::string Error() override { return failing ? "HTTP/1.1 500 Internal Server Error" : ""; }
    std::string Text() override
    {
        if (failing)
            return "";
        if (!promotion)
            return R"([{"bundle_id":"com.velmo.other","name":"Other Game","installed":false,"url_scheme":"velmoother","company_name":"Velmo"}])";
        // The placeholder stands twice in image_url, at the start and inside the file name, so the
        // logged image shows whether both were replaced. The null campaign exercises a field that
        // is present without a value.
        return R"({"image_url":"{streaming_assets}/tile-{streaming_assets}.png","page_url":"https://example.invalid/promo","title":"Other","app_id":7,"campaign":null})";
    }
    std::vector<std::pair<std::string, std::string> > ResponseHeaders() override
    {
        if (!failing)
            return {};
        return {{"Server", "loopback"}, {"Content-Length", "0"}};
    }
};

FeedDownload* MakeCanned(const std::string& url, const std::string& body, const std::vector<std::pair<std::string, std::string> >&)
{
    ++s_Requests;
    CannedDownload* d = xentra_new<CannedDownload>();
    // The preference is read for each request, so changing it affects the next download and leaves
    // those already made as they were.
    d->failing = VelmoEngine::PlayerPrefs::GetInt(xentra_string_new("test.feed.fail"), 0) != 0;
    // The URL alone picks the reply: one containing "/promotion" gets the promotion object, and
    // others get the app list.
    d->promotion = url.find("/promotion") != std::string::npos;
    Probe("reachkit request %s body %zu bytes", url.c_str(), body.size());
    return d;
}
} // namespace

class ReachKitProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    XentraString* opened = nullptr;

    // A resume while the promotion page is open leaves the refresh to the
    // page's closed message, which refetches the feed.
    static void ResumeWithThePromotionPageOpen(ReachKitCore* core)
    {
        ReachKitApi::ShowTiles(false, false);
        core->InvokeOnPromoWebViewWillAppear(xentra_string_new(""));
        core->OnApplicationPause(true);
        // Read between pause and resume, as the resume may show the tile again.
        const bool hidden = !core->GetNative()->promoTileShown;
        core->OnApplicationPause(false);
        const bool pending = core->promoRefreshPending;
        // Taken after the resume, so the logged difference counts just the requests made by the
        // page's closed message.
        const int32_t before = s_Requests;
        core->InvokeOnPromoWebViewDidDisappear(xentra_string_new(""));
        Probe("reachkit resumed hidden %d pending %d, closed pending %d page %d requests %d", hidden ? 1 : 0, pending ? 1 : 0,
              core->promoRefreshPending ? 1 : 0, core->GetNative()->promoPageOpen ? 1 : 0, s_Requests - before);
    }

    // A destroyed root is made again while playing, but not while quitting.
    static void RebuildAfterDestroy(ReachKitCore* core)
    {
        // Immediate destruction matters here: the next line asks for the instance in the same
        // call, when a deferred destroy would not have happened yet.
        VelmoEngine::Object::DestroyImmediate(core->get_gameObject());
        ReachKitCore* rebuilt = ReachKitCore::Instance();
        const int32_t children = rebuilt ? VelmoEngine::Transform::Of(rebuilt)->get_childCount() : -1;
        const int32_t state = rebuilt ? rebuilt->state : -1;
        if (rebuilt)
        {
            // The quit message comes before the second destroy, so the next Instance call is made
            // with the root gone and the application quitting. State and child count were copied
            // out above, while the rebuilt root still existed.
            rebuilt->OnApplicationQuit();
            VelmoEngine::Object::DestroyImmediate(rebuilt->get_gameObject());
        }
        ReachKitCore* quitting = ReachKitCore::Instance();
        // Clearing the flag by hand ends the pretended quit; the Instance call after it shows
        // whether a root can be made again.
        ReachKitCore::isQuitting = false;
        ReachKitCore* again = ReachKitCore::Instance();
        Probe("reachkit rebuilt %s state %d children %d quitting %s again %s", rebuilt && rebuilt != core ? "new" : "same", state, children,
              quitting ? "made" : "none", again ? "made" : "none");
    }

    void OnUrl(XentraString* url) { opened = url; }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        ReachKitCore* core = ReachKitCore::Instance();
        Probe("reachkit core %d state %d launches %d entry %s feed %d", core ? 1 : 0, core ? core->state : -1,
              VelmoEngine::PlayerPrefs::GetInt(xentra_string_new(ReachKitCore::kLaunchCountKey), 0),
              core && core->GetAppEntry() ? T(core->GetAppEntry()->displayName).c_str() : "none", core ? core->FeedEnvironmentValue() : -1);
        // The inputs are edge cases: a run of capitals, a single letter, and an empty string whose
        // capitalizing is logged as "raised" if it throws.
        Probe("reachkit text %s %s %s %s %s", TextUtils::ToSnakeCase("ImageUrl").c_str(), TextUtils::ToSnakeCase("URL").c_str(),
              TextUtils::ToSnakeCase("A").c_str(), TextUtils::ToPascalCase("promo_tile_url").c_str(),
              CatchManaged([] { TextUtils::Capitalize(""); }) ? "raised" : "none");
        // The first two shapes use the same pair of sizes in swapped order with different first
        // arguments. The brackets around the codes make an empty text visible in the log.
        Probe("reachkit shapes %d %d %d versions %s %s codes [%s] [%s]", ReachKitDevice::ScreenShape(1, 1125, 2436),
              ReachKitDevice::ScreenShape(3, 2436, 1125), ReachKitDevice::ScreenShape(3, 4, 3), ReachKitVersion::Current(), LibraryVersion::Current(),
              T(CodeTextTable::Get(23)).c_str(), T(CodeTextTable::Get(-1)).c_str());
        // The version strings cover several dots with a letter suffix, no digits at all, no dot,
        // and a hexadecimal look.
        Probe("reachkit engine versions %g %g %g %g fixed %lld %lld", ReachKitNative::EngineVersionOf("3042.7.5k2"),
              ReachKitNative::EngineVersionOf("x.y"), ReachKitNative::EngineVersionOf("5"), ReachKitNative::EngineVersionOf("0x1"),
              static_cast<long long>(ReachKitNative::TotalMemory()), static_cast<long long>(ReachKitNative::FreeStorage()));
        Probe("reachkit analytics token %s", T(ReachKitAnalytics::Token()).c_str());
        Probe("reachkit device info entries %zu shape %d", ReachKitApi::DeviceInfo().size(), ReachKitApi::DeviceInfo()["screen_shape"].get<int>());
        // The handler is given by name and argument count, so "OnUrl" must match the method name
        // in RegisterReachKitProbe. Subscribing here puts it in place before the taps at update
        // 20.
        ReachKitApi::Subscribe(ReachKitApi::Event::UrlOpenRequested,
                               NewDelegate(XentraClassBinding<TextCallback>::klass, this, "OnUrl", 1));
        ReachKitApi::ShowTiles(true, false);
        Probe("reachkit shown state %d parents tile %d", core->state, core->GetNative()->parentsTileShown ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ReachKitCore* core = ReachKitCore::Instance();
        if (!core)
            return;
        // The counter moves on only while a core exists, so these are updates of this probe and
        // not engine frames. This step and the one at 30 must stay above the return for frames
        // other than 20, or they would never run.
        if (++frames == 25)
            ResumeWithThePromotionPageOpen(core);
        if (frames == 30)
            RebuildAfterDestroy(core);
        if (frames != 20)
            return;
        PromoFeed* feed = core->GetPromoFeed();
        Probe("reachkit feed state %d requests %d error [%s]", feed->state, s_Requests, T(feed->error).c_str());
        // After a failed feed the state and error are already logged; stopping here keeps the
        // lines below from reading a promotion and app list that may not be there.
        if (feed->state != 2)
            return;
        Probe("reachkit promotion image %s page %s apps %d tile %d shown %d", T(feed->promotion->imageUrl).c_str(),
              T(feed->promotion->pageUrl).c_str(), feed->appList->apps.Count(), core->GetPromoTile()->state,
              core->GetNative()->promoTileShown ? 1 : 0);
        core->OnPromoTap(xentra_string_new(""));
        Probe("reachkit promo tap gave %s", T(opened).c_str());
        // Cleared so that the next line cannot show the promotion's URL if the parents call raises
        // no event. Both checks rely on OnUrl having run before the call returns.
        opened = nullptr;
        core->OnParentsDeferred(xentra_string_new("ignored"));
        Probe("reachkit parents deferred gave %s", T(opened).c_str());
        core->Hide(false);
        Probe("reachkit hidden state %d parents tile %d promo tile %d", core->state, core->GetNative()->parentsTileShown ? 1 : 0,
              core->GetNative()->promoTileShown ? 1 : 0);
    }
};

// Hears the links a page hands to the game (a mail link, say).
class CustomLinkProbe : public ModularBehaviour
{
public:
    void OnLink(XentraString* link) { Probe("reachkit custom link %s", T(link).c_str()); }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // "OnLink" must match the name registered for this class below, as with OnUrl.
        ReachKitApi::Subscribe(ReachKitApi::Event::CustomLinkOpened, NewDelegate(XentraClassBinding<TextCallback>::klass, this, "OnLink", 1));
    }
};

// Placed in the boot scene: its wake (before the start-up's service start)
// makes the feed answer from the canned replies.
class CannedFeed : public VelmoEngine::MonoBehaviour
{
public:
    void Awake() { SetFeedDownloadFactory(&MakeCanned); }
};

void RegisterReachKitProbe(XentraImage* image)
{
    XentraClassBuilder<CannedFeed, VelmoEngine::MonoBehaviour>(image, "GameTests", "CannedFeed")
        .Method("Awake", &CannedFeed::Awake, kXentraMethodPrivate);
    XentraClassBuilder<CannedDownload, FeedDownload>(image, "GameTests", "CannedDownload");
    XentraClassBuilder<ReachKitProbe, ModularBehaviour>(image, "GameTests", "ReachKitProbe")
        .Field("opened", &ReachKitProbe::opened, kXentraFieldPrivate)
        .Method("OnUrl", &ReachKitProbe::OnUrl);
    XentraClassBuilder<CustomLinkProbe, ModularBehaviour>(image, "GameTests", "CustomLinkProbe")
        .Method("OnLink", &CustomLinkProbe::OnLink);
}
} // namespace GameTests
