/*
 * Runs the framework's session: it builds a persistent root with its child components, moves
 * through the states from created to shown or hidden, and lets the state decide which tiles may
 * appear. Initialize subscribes to the promotion feed and tile; after that a finished feed starts
 * the tile's fetch, and a finished tile is shown if the state allows it. Page callbacks set flags,
 * raise the game's events and fade the sound, and pause handling reads the same flags to put off
 * refreshes until a page closes. ReachKitApi is the entrance for the game, and
 * InstallReachKitIntoGame connects the game's hooks to it.
 */
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"

#include <cstdlib>
#include <string>

#include "Managed/Game/Core/StartupLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraCorlibThreading.h"

namespace Game
{
using VelmoEngine::Object;

// ---- the log ------------------------------------------------------------------------

namespace ReachKitLog
{
const char* const kTag = "[ReachKit] ";

bool IsOn()
{
    // The variable is read once and the answer kept, so changing it later in the run has no
    // effect. Only the first character counts: "1" and "10" turn the log on, "true" does not.
    static const bool on = [] {
        const char* v = std::getenv("VELMO_REACHKIT_LOG");
        return v && v[0] == '1';
    }();
    return on;
}

// Callers build their text before this test, so a message costs its string work even while the log
// is off.
void Debug(const char* text)
{
    if (IsOn())
        VelmoEngine::Debug::Log((std::string(kTag) + text).c_str());
}
void Info(const char* text) { Debug(text); }
void Warning(const char* text)
{
    if (IsOn())
        VelmoEngine::Debug::LogWarning((std::string(kTag) + text).c_str());
}
void Error(const char* text)
{
    if (IsOn())
        VelmoEngine::Debug::LogError((std::string(kTag) + text).c_str());
}
} // namespace ReachKitLog

// ---- the bootstrap ------------------------------------------------------------------

ReachKitCore* ReachKitCore::instance = nullptr;
// Set by OnApplicationQuit so that a late call to Instance() does not create new objects during
// shutdown.
bool ReachKitCore::isQuitting = false;
const char* const ReachKitCore::kRootName = "BrixReachKit";
const char* const ReachKitCore::kOtherName = "BrixReachKitServices";
// The positions matter: Instance() adds components by index. Index 1 gets an object but no
// component.
const char* const ReachKitCore::kChildNames[7] = {"Analytics", "Spare", "Native", "Notice", "Parents Tile", "Promo Tile", "Promo Feed"};
// The launch count is stored in the player preferences under this key, so a changed key would
// start the count again.
const char* const ReachKitCore::kLaunchCountKey = "reachkit.launch_count";
const char* const ReachKitCore::kLaunchCountProperty = "launch_count";
// The page callbacks compare their argument with this text; a match makes them refresh the tile.
const char* const ReachKitCore::kPageErrorMarker = "error";

namespace
{
VelmoEngine::GameObject* NewObject(const char* name)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new(name));
    return go;
}

template<class T>
void AddTo(VelmoEngine::GameObject* go)
{
    VelmoEngine::Generic::AddComponent<T>(go);
}
} // namespace

bool ReachKitCore::IsPlaying() { return VelmoEngine::Application::get_isPlaying(); }

// Returns the live core or builds it on first use. Outside play or during quitting nothing is
// built, but a core that still exists is handed out.
ReachKitCore* ReachKitCore::Instance()
{
    if (!IsPlaying() || isQuitting || Object::op_Implicit(instance))
        return Object::op_Implicit(instance) ? instance : nullptr;
    VelmoEngine::GameObject* root = NewObject(kRootName);
    // The static is set before the children get their components, so a component that asks for
    // Instance() while it is being added finds this core and does not start a second one.
    instance = VelmoEngine::Generic::AddComponent<ReachKitCore>(root);
    VelmoEngine::GameObject* children[7];
    for (int i = 0; i < 7; ++i)
        children[i] = NewObject(kChildNames[i]);
    AddTo<ReachKitAnalytics>(children[0]);
    AddTo<ReachKitNative>(children[2]);
    AddTo<NoticeComponent>(children[3]);
    AddTo<ParentsTile>(children[4]);
    AddTo<PromoTile>(children[5]);
    AddTo<PromoFeed>(children[6]);
    VelmoEngine::Transform* rootTransform = VelmoEngine::Transform::Of(root->get_transform());
    // Child() searches below the core, so the component getters find nothing until the objects are
    // attached to the root here.
    for (VelmoEngine::GameObject* child : children)
        VelmoEngine::Transform::Of(child->get_transform())->set_parent(rootTransform);
    // The children hang below the same root, so they survive scene loads together with the core.
    Object::DontDestroyOnLoad(instance);
    return instance;
}

// Searches the children on first use and keeps the result in the slot. A filled slot is not
// searched again, so a component that has been destroyed since is reported as null.
template<class T>
T* ReachKitCore::Child(T*& slot)
{
    if (!slot)
        slot = VelmoEngine::Generic::GetComponentInChildren<T>(static_cast<VelmoEngine::Component*>(this));
    return Object::op_Implicit(slot) ? slot : nullptr;
}

ReachKitAnalytics* ReachKitCore::GetAnalytics() { return Child(analytics); }
ReachKitNative* ReachKitCore::GetNative() { return Child(native); }
NoticeComponent* ReachKitCore::GetNotice() { return Child(notice); }
ParentsTile* ReachKitCore::GetParentsTile() { return Child(parentsTile); }
PromoTile* ReachKitCore::GetPromoTile() { return Child(promoTile); }
PromoFeed* ReachKitCore::GetPromoFeed() { return Child(promoFeed); }

// Only an entry that was found is kept. After a miss the catalog is searched again on the next
// call, and null is returned each time, which several callers turn into a raise.
AppEntry* ReachKitCore::GetAppEntry()
{
    if (appEntry)
        return appEntry;
    if (!GetNative())
        RaiseNullReference();
    appEntry = PlatformHelpers::FindEntry(ReachKitCalls::BundleId(), 1);
    return appEntry;
}

bool ReachKitCore::ParentsTileEnabled()
{
    AppEntry* entry = GetAppEntry();
    if (!entry || !GetParentsTile())
        RaiseNullReference();
    return entry->parentsTileAllowed && ParentsTile::Enabled();
}

bool ReachKitCore::PromoTileAllowed()
{
    AppEntry* entry = GetAppEntry();
    if (!entry)
        RaiseNullReference();
    return entry->promoTileAllowed;
}

// Stale means that more than 120 seconds have passed since the last success. With lastSuccess at
// 300, a clock of 420 is still fresh and 421 is stale. Real time is used, so the game's time scale
// has no influence.
bool ReachKitCore::PromoFeedStale()
{
    PromoFeed* feed = GetPromoFeed();
    if (!feed)
        RaiseNullReference();
    return VelmoEngine::Time::get_realtimeSinceStartup() - feed->lastSuccess > 120.0f;
}

int32_t ReachKitCore::FeedEnvironmentValue()
{
    AppEntry* entry = GetAppEntry();
    if (!entry)
        RaiseNullReference();
    const std::string name = ReachKitCalls::Text(entry->feed);
    // The comparison is exact: "Test" gives 3, while "test" matches nothing and raises below.
    for (int32_t v = 0; v <= 3; ++v)
        if (name == FeedEnvironmentName(v))
            return v;
    RaiseArgument(("ReachKitCore: \"" + name + "\" names no feed environment").c_str());
}

// Only an Android entry carries the flag; this platform has none.
bool ReachKitCore::AndroidEntryFlag() { return false; }

// ---- state machine ------------------------------------------------------------------

namespace
{
// Both shown states count here. The promotion tile has the stricter rule that the state must be
// kReachKitShown.
bool TilesMayShow(int32_t state) { return state == kReachKitShown || state == kReachKitShownParentsOnly; }

// The method is named by text, which has to match a name given to the class builder in
// RegisterReachKitClasses.
XentraDelegate* Handler(XentraObject* target, const char* method)
{
    return NewDelegate(XentraClassBinding<SenderCallback>::klass, target, method, 1);
}

// The list arrives by value, so a subscriber that adds or removes handlers during the call changes
// the field and not the list being invoked.
void RaisePlain(XentraDelegate* event)
{
    if (event)
        static_cast<PlainCallback*>(event)->Invoke();
}

void RaiseText(XentraDelegate* event, XentraString* text)
{
    if (event)
        static_cast<TextCallback*>(event)->Invoke(text);
}
} // namespace

void ReachKitCore::Initialize()
{
    // Show() calls this each time, so the guard makes the subscriptions and the launch count
    // happen only on the first pass.
    if (state != kReachKitCreated)
        return;
    // The state moves on before any other work, so a nested call returns at once.
    state = kReachKitInitialising;
    CountLaunch();
    if (ReachKitAnalytics* a = GetAnalytics())
        a->TimeEvent(ReachKitEvents::kSessionTime);
    PromoTile* tile = GetPromoTile();
    PromoFeed* feed = GetPromoFeed();
    if (!tile || !feed)
        RaiseNullReference();
    tile->Reset();
    // The handlers are attached before feed->Fetch() below, so a result that arrives at once is
    // not missed.
    EventAdd(&tile->Ready, Handler(this, "OnPromoTileReady"));
    EventAdd(&tile->Failed, Handler(this, "OnPromoTileFailed"));
    feed->Reset();
    EventAdd(&feed->Ready, Handler(this, "OnPromoFeedReady"));
    EventAdd(&feed->Failed, Handler(this, "OnPromoFeedFailed"));
    // The state is still kReachKitInitialising here, so this call only logs that the tile waits.
    // Show() brings it up later.
    if (ParentsTileEnabled())
        ShowParentsTileIfAllowed(true);
    // The promotion is fetched ahead of time. If it is ready before Show(), UpdatePromoTile holds
    // it back until the state is kReachKitShown.
    if (PromoTile::Enabled())
        feed->Fetch();
    state = kReachKitReady;
}

// Adds one to the stored count and reports it: the first launch stores and tracks 1, the next one
// 2.
void ReachKitCore::CountLaunch()
{
    XentraString* key = xentra_string_new(kLaunchCountKey);
    if (!VelmoEngine::PlayerPrefs::HasKey(key))
        VelmoEngine::PlayerPrefs::SetInt(key, 0);
    const int32_t count = VelmoEngine::PlayerPrefs::GetInt(key, 0) + 1;
    VelmoEngine::PlayerPrefs::SetInt(key, count);
    // Saved at once so that the count does not depend on an orderly exit.
    VelmoEngine::PlayerPrefs::Save();
    ReachKitProperties properties;
    properties[kLaunchCountProperty] = count;
    if (ReachKitAnalytics* a = GetAnalytics())
        a->Track(ReachKitEvents::kLaunchCount, &properties);
}

void ReachKitCore::Show(bool, bool parentsOnly)
{
    // Does nothing after the first time, so Show() may be called without a separate Initialize().
    Initialize();
    // Both refreshes below read the state, so it has to be set first. With parentsOnly the
    // promotion refresh finds a state other than kReachKitShown and hides its tile.
    state = parentsOnly ? kReachKitShownParentsOnly : kReachKitShown;
    RefreshParentsTile(false);
    RefreshPromoTile(false);
}

void ReachKitCore::Hide(bool animated)
{
    ReachKitLog::Debug("ReachKitCore: hide");
    // Set before the tiles are hidden, so a promotion that finishes loading afterwards is not
    // shown by UpdatePromoTile.
    state = kReachKitHidden;
    HideParentsTile(animated);
    HidePromoTile(animated);
}

void ReachKitCore::Quit()
{
    // Subscribers are told first, while the application is still running.
    RaisePlain(WillQuit);
    VelmoEngine::Application::Quit();
}

void ReachKitCore::RefreshParentsTile(bool restart)
{
    if (!TilesMayShow(state))
    {
        HideParentsTile(false);
        return;
    }
    // A restart stops the tile before it is shown again; the page callbacks ask for this after an
    // error or a postponed refresh.
    if (restart)
    {
        ParentsTile* tile = GetParentsTile();
        if (!tile)
            RaiseNullReference();
        tile->Stop();
    }
    ShowParentsTileIfAllowed(true);
}

// Two conditions must hold: the tile is enabled for this app, and the state is one of the shown
// ones. A tile held back by the state is only logged and needs a later call to appear.
void ReachKitCore::ShowParentsTileIfAllowed(bool animated)
{
    if (!ParentsTileEnabled())
        return;
    if (!TilesMayShow(state))
    {
        ReachKitLog::Debug(("ReachKitCore: the parents tile waits, state " + std::to_string(state)).c_str());
        return;
    }
    ParentsTile::Show(animated);
}

void ReachKitCore::HideParentsTile(bool animated) { ParentsTile::Hide(animated); }

// Either shows the promotion already loaded or starts a new fetch. Without force, a success 30
// seconds ago leads to UpdatePromoTile, while one 200 seconds ago leads to a fetch, and the tile
// then comes back through OnPromoFeedReady and OnPromoTileReady.
void ReachKitCore::RefreshPromoTile(bool force)
{
    PromoTile* tile = GetPromoTile();
    if (!tile)
        RaiseNullReference();
    if (!PromoTile::Enabled())
        return;
    if (state != kReachKitShown)
    {
        HidePromoTile(false);
        return;
    }
    const bool stale = PromoFeedStale();
    if (!force && !stale)
    {
        UpdatePromoTile(true);
        return;
    }
    ReachKitLog::Debug(("ReachKitCore: refetching (force " + std::to_string(force) + ", stale " + std::to_string(stale) + ")").c_str());
    // Tile and feed are both reset before the fetch. The feed needs no null test here, since
    // PromoFeedStale has already raised if it is missing.
    tile->Reset();
    GetPromoFeed()->Reset();
    GetPromoFeed()->Fetch();
}

// PromoTileAllowed raises without an app entry, but it is evaluated only if animated is true, so
// hiding without animation works even when the entry is missing.
void ReachKitCore::HidePromoTile(bool animated) { PromoTile::Hide(animated && PromoTileAllowed()); }

// The last step before the tile appears. It is reached from OnPromoTileReady and from a refresh
// with fresh data, so each condition is checked again here.
void ReachKitCore::UpdatePromoTile(bool)
{
    if (!PromoTileAllowed() || !PromoTile::Enabled())
    {
        PromoTile::Hide(false);
        return;
    }
    if (state != kReachKitShown)
    {
        ReachKitLog::Debug("ReachKitCore: the promotion tile waits for the shown state");
        return;
    }
    PromoTile* tile = GetPromoTile();
    // Any other tile state returns quietly; the tile's Ready event leads back here later.
    if (!tile || tile->state != 2)
        return;
    PromoFeed* feed = GetPromoFeed();
    if (!feed || !feed->promotion)
        RaiseNullReference();
    // The promotion's JSON is written out as text and parsed again to obtain the properties type
    // that Track takes.
    const ReachKitProperties properties = ReachKitProperties::parse(ReachKitJson::FromPromotion(feed->promotion).dump());
    // The event is sent on each pass that gets this far, so showing the same promotion again
    // counts as another impression.
    if (ReachKitAnalytics* a = GetAnalytics())
        a->Track(ReachKitEvents::kPromoImpression, &properties);
    PromoTile::Show();
}

// ---- component events ---------------------------------------------------------------

void ReachKitCore::OnPromoFeedReady(VelmoEngine::Component*)
{
    // The middle link of the chain: the feed is loaded, and now the tile fetches its own content.
    // The state is not checked until that is done.
    if (PromoTile* tile = GetPromoTile())
        tile->Fetch();
}

// Only logs. Another attempt comes from a later RefreshPromoTile that is forced or finds the feed
// stale.
void ReachKitCore::OnPromoFeedFailed(VelmoEngine::Component*)
{
    PromoFeed* feed = GetPromoFeed();
    ReachKitLog::Debug(("ReachKitCore: the promotion feed failed: " + ReachKitCalls::Text(feed ? feed->error : nullptr)).c_str());
}

void ReachKitCore::OnPromoTileReady(VelmoEngine::Component*) { UpdatePromoTile(true); }

void ReachKitCore::OnPromoTileFailed(VelmoEngine::Component* sender)
{
    // The cast holds because Initialize attaches this handler to the promotion tile's Failed
    // event, so the sender is expected to be that tile.
    if (Object::op_Implicit(sender))
        ReachKitLog::Debug(("ReachKitCore: the promotion tile failed: " + ReachKitCalls::Text(static_cast<PromoTile*>(sender)->error)).c_str());
    HidePromoTile(false);
}

void ReachKitCore::ShowParentsTileAnimated(VelmoEngine::Component*) { ShowParentsTileIfAllowed(true); }

void ReachKitCore::OnParentsTileFailed(VelmoEngine::Component* sender)
{
    ReachKitLog::Debug(("ReachKitCore: the parents tile failed (" + NameOf(sender) + ")").c_str());
    HideParentsTile(false);
}

// ---- pages and audio ----------------------------------------------------------------

namespace
{
// The listener volume in steps of 0.05 every 0.05 s, after one frame.
class AudioFade : public XentraIEnumerator
{
public:
    bool out = true;
    float volume = 0.0f;
    // Counts the calls of MoveNext; only the first one, at 0, is treated differently.
    int32_t step = 0;
    XentraObject* current = nullptr;

    bool MoveNext() override
    {
        if (step++ == 0)
        {
            // The fade starts from full or zero and does not ask for the listener's present
            // volume. The value is not applied until the second call.
            volume = out ? 1.0f : 0.0f;
            current = nullptr;
            return true; // one frame
        }
        // The test comes before the step, so the fade out ends after a value of 0 or less was set
        // and the fade in after one above 1. At 0.05 a step, either takes about 20 steps, roughly
        // one second.
        if (out ? !(volume > 0.0f) : volume > 1.0f)
            return false;
        volume += out ? -0.05f : 0.05f;
        VelmoEngine::AudioListener::set_volume(volume);
        VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
        wait->CtorWithSeconds(0.05f);
        // The coroutine runner reads this through get_Current to learn how long to wait. The null
        // of the first call means one frame.
        current = wait;
        return true;
    }
    XentraObject* get_Current() override { return current; }
};
} // namespace

void ReachKitCore::StartFade(bool fadeOut)
{
    AudioFade* fade = xentra_new<AudioFade>();
    // The direction must be set before the coroutine starts, because the first MoveNext picks the
    // starting volume from it.
    fade->out = fadeOut;
    StartCoroutine(fade);
}

// Shared by the promotion and parents pages. Other web pages go through InvokeOnWebViewWillAppear,
// which starts the fade itself and does not raise AnyWebViewWillAppear.
void ReachKitCore::PageOpened()
{
    ReachKitLog::Debug("ReachKitCore: a page opened");
    RaisePlain(AnyWebViewWillAppear);
    StartFade(true);
}

void ReachKitCore::PageClosed()
{
    ReachKitLog::Debug("ReachKitCore: a page closed");
    RaisePlain(AnyWebViewDidDisappear);
    StartFade(false);
}

void ReachKitCore::InvokeOnPromoWebViewWillAppear(XentraString*)
{
    ReachKitLog::Debug("ReachKitCore: promotion page will appear");
    // The flag is set before the event, so a subscriber already sees the page as open.
    // OnApplicationPause reads it to put off the tile's refresh.
    if (ReachKitNative* n = GetNative())
        n->promoPageOpen = true;
    RaisePlain(PromoWebViewWillAppear);
    PageOpened();
}

void ReachKitCore::InvokeOnParentsWebViewWillAppear(XentraString*)
{
    ReachKitLog::Debug("ReachKitCore: parents page will appear");
    // Set before the event for the same reason: ReachKitApi::IsParentsWebViewOpen already answers
    // true to a subscriber.
    if (ReachKitNative* n = GetNative())
        n->parentsPageOpen = true;
    RaisePlain(ParentsWebViewWillAppear);
    PageOpened();
}

void ReachKitCore::InvokeOnPromoWebViewDidDisappear(XentraString* arg)
{
    ReachKitLog::Debug("ReachKitCore: promotion page closed");
    // A refresh is due if the application was resumed while the page was open or if the page
    // closed with the error marker.
    if (promoRefreshPending || xentra_string_equal_utf8(arg, kPageErrorMarker))
    {
        // Cleared before the refresh, so one resume leads to one refresh.
        promoRefreshPending = false;
        // Forced, so the promotion is fetched again even if the last success is less than 120
        // seconds old.
        RefreshPromoTile(true);
    }
    if (ReachKitNative* n = GetNative())
        n->promoPageOpen = false;
    RaisePlain(PromoWebViewDidDisappear);
    PageClosed();
}

void ReachKitCore::InvokeOnParentsWebViewDidDisappear(XentraString* arg)
{
    ReachKitLog::Debug("ReachKitCore: parents page closed");
    if (parentsRefreshPending || xentra_string_equal_utf8(arg, kPageErrorMarker))
    {
        parentsRefreshPending = false;
        // The restart flag makes the tile stop before it is shown again, provided the state still
        // lets tiles show.
        RefreshParentsTile(true);
    }
    if (ReachKitNative* n = GetNative())
        n->parentsPageOpen = false;
    RaisePlain(ParentsWebViewDidDisappear);
    PageClosed();
}

// Hides both tiles but leaves the state alone, so InvokeOnWebViewDidDisappear can tell whether
// they should return.
void ReachKitCore::InvokeOnWebViewWillAppear(XentraString*)
{
    webViewOpen = true;
    RaisePlain(WebViewWillAppear);
    // All three components are checked before anything is hidden, so a missing one does not leave
    // the work half done.
    if (!GetPromoTile() || !GetParentsTile() || !GetNotice())
        RaiseNullReference();
    PromoTile::Hide(false);
    ParentsTile::Hide(false);
    NoticeComponent::MarkNotice(false);
    StartFade(true);
}

void ReachKitCore::InvokeOnWebViewDidDisappear(XentraString*)
{
    ReachKitLog::Debug("ReachKitCore: page closed");
    webViewOpen = false;
    RaisePlain(WebViewDidDisappear);
    // If Hide() was called while the page was open, the state is now kReachKitHidden and the tiles
    // stay away.
    if (state == kReachKitShown)
    {
        RefreshParentsTile(false);
        RefreshPromoTile(false);
    }
    StartFade(false);
}

void ReachKitCore::OnParentsTap(XentraString*)
{
    ReachKitLog::Debug("ReachKitCore: parents tile tapped");
    if (ReachKitAnalytics* a = GetAnalytics())
        a->Track(ReachKitEvents::kParentsTileTap);
    AppEntry* entry = GetAppEntry();
    if (!GetNative() || !entry)
        RaiseNullReference();
    // The second argument says whether the game listens to UrlOpenRequested. Such listeners
    // receive the address in OnParentsDeferred.
    ReachKitCalls::ShowParentalGate(entry->parentsUrl, EventHasSubscribers(&UrlOpenRequested));
}

void ReachKitCore::OnParentsDeferred(XentraString*)
{
    // Checked again because the subscriber may have left since the tap.
    if (!EventHasSubscribers(&UrlOpenRequested))
        return;
    AppEntry* entry = GetAppEntry();
    if (!entry)
        RaiseNullReference();
    RaiseText(UrlOpenRequested, entry->parentsUrl);
}

void ReachKitCore::OnPromoTap(XentraString*)
{
    if (ReachKitAnalytics* a = GetAnalytics())
        a->Track(ReachKitEvents::kPromoTileTap);
    PromoFeed* feed = GetPromoFeed();
    if (!feed || !feed->promotion)
        RaiseNullReference();
    // A subscriber takes over the opening of the address; the framework opens the page itself only
    // if there is none.
    if (EventHasSubscribers(&UrlOpenRequested))
        RaiseText(UrlOpenRequested, feed->promotion->pageUrl);
    else
        ReachKitCalls::OpenPromoURL(feed->promotion->pageUrl, false);
}

void ReachKitCore::OnWebViewCustomLink(XentraString* arg) { RaiseText(CustomLinkOpened, arg); }

// ---- lifecycle ----------------------------------------------------------------------

void ReachKitCore::OnApplicationPause(bool paused)
{
    ReachKitLog::Debug(("ReachKitCore: pause " + std::to_string(paused) + ", state " + std::to_string(state)).c_str());
    // Outside the shown states no tile is on display, so pausing and resuming change nothing.
    if (!TilesMayShow(state))
    {
        ReachKitLog::Debug("ReachKitCore: no tiles to pause");
        return;
    }
    ReachKitNative* n = GetNative();
    if (!n)
        RaiseNullReference();
    if (paused)
    {
        HidePromoTile(false);
        // The parents tile is left alone while its page is open. The promotion tile above is
        // hidden in either case.
        if (!n->parentsPageOpen)
            HideParentsTile(false);
        return;
    }
    // Opening a page faded the sound out, so a resume with the page still open sets the volume to
    // 0 again.
    if (n->parentsPageOpen || n->promoPageOpen)
        VelmoEngine::AudioListener::set_volume(0.0f);
    // With the page still open the refresh is only noted; InvokeOnParentsWebViewDidDisappear
    // carries it out.
    if (n->parentsPageOpen)
        parentsRefreshPending = true;
    else if (ParentsTile::Enabled())
        ShowParentsTileIfAllowed(false);
    else
        HideParentsTile(false);
    if (n->promoPageOpen)
    {
        promoRefreshPending = true;
        return;
    }
    if (!PromoTile::Enabled())
    {
        HidePromoTile(false);
        return;
    }
    PromoFeed* feed = GetPromoFeed();
    // Each link is tested because the feed, the promotion and its image address can all be
    // missing, for instance before the first fetch has finished.
    const bool hasImage = feed && feed->promotion && feed->promotion->imageUrl && feed->promotion->imageUrl->GetLength() > 0;
    // Without an image address the fetch is forced. With one, the 120-second rule decides: after a
    // success 30 seconds ago the loaded promotion is shown again.
    RefreshPromoTile(!hasImage);
}

void ReachKitCore::OnApplicationQuit() { isQuitting = true; }

// ---- the facade ---------------------------------------------------------------------

ReachKitCore* CoreOrRaise()
{
    // Raises where Guarded() below returns null. Calls that need a result or a component use this
    // one, while showing, hiding and subscribing go through Guarded() and do nothing without a
    // core.
    ReachKitCore* core = ReachKitCore::Instance();
    if (!core)
        RaiseNullReference();
    return core;
}

ReachKitNative* NativeOrRaise()
{
    ReachKitNative* native = CoreOrRaise()->GetNative();
    if (!native)
        RaiseNullReference();
    return native;
}

namespace ReachKitApi
{
// Put before the name on request: "Level" with prefixed true is tracked as "Game Level".
const char* const kEventPrefix = "Game ";

namespace
{
XentraObject* EventLock()
{
    static XentraObject* lock = [] {
        XentraObject* made = xentra_object_new(xentra_core_classes().object);
        // The lock is held only by a C++ static, so a handle is taken to keep the object alive. It
        // is not released, since the lock is used for the whole run.
        xentra_gchandle_new(made, true);
        return made;
    }();
    return lock;
}

ReachKitCore* Guarded()
{
    ReachKitCore* core = ReachKitCore::Instance();
    return Object::op_Implicit(core) ? core : nullptr;
}


// Maps the public event to the core's field. WebViewWillAppear, WebViewDidDisappear and WillQuit
// have no case here, so they cannot be subscribed to through ReachKitApi.
XentraDelegate** FieldOf(ReachKitCore* core, Event event)
{
    switch (event)
    {
    case Event::PromoWebViewWillAppear: return &core->PromoWebViewWillAppear;
    case Event::PromoWebViewDidDisappear: return &core->PromoWebViewDidDisappear;
    case Event::ParentsWebViewWillAppear: return &core->ParentsWebViewWillAppear;
    case Event::ParentsWebViewDidDisappear: return &core->ParentsWebViewDidDisappear;
    case Event::AnyWebViewWillAppear: return &core->AnyWebViewWillAppear;
    case Event::AnyWebViewDidDisappear: return &core->AnyWebViewDidDisappear;
    case Event::CustomLinkOpened: return &core->CustomLinkOpened;
    case Event::UrlOpenRequested: return &core->UrlOpenRequested;
    }
    return nullptr;
}
} // namespace

void Initialize()
{
    if (ReachKitCore* core = Guarded())
        core->Initialize();
}

void ShowTiles(bool, bool parentsOnly)
{
    if (ReachKitCore* core = Guarded())
        core->Show(false, parentsOnly);
}

void HideTiles(bool animated)
{
    if (ReachKitCore* core = Guarded())
        core->Hide(animated);
}

// Follows only the pages reported through InvokeOnWebViewWillAppear. The promotion and parents
// pages have their own flags in the native component.
bool IsWebViewOpen()
{
    ReachKitCore* core = Guarded();
    return core && core->webViewOpen;
}

void TrackEvent(const char* name, bool prefixed)
{
    const std::string full = prefixed ? std::string(kEventPrefix) + name : std::string(name);
    ReachKitAnalytics* a = CoreOrRaise()->GetAnalytics();
    if (!a)
        RaiseNullReference();
    ReachKitLog::Debug(("ReachKitApi: event " + full).c_str());
    a->Track(full.c_str(), nullptr);
}

void TrackEvent(const char* name, const ReachKitProperties& properties, bool prefixed)
{
    const std::string full = prefixed ? std::string(kEventPrefix) + name : std::string(name);
    ReachKitAnalytics* a = CoreOrRaise()->GetAnalytics();
    if (!a)
        RaiseNullReference();
    ReachKitLog::Debug(("ReachKitApi: event " + full).c_str());
    a->Track(full.c_str(), &properties);
}

const ReachKitProperties& DeviceInfo()
{
    // Called only for its check; the result is not needed. The methods below that begin this way
    // raise for the same reason before they reach the platform.
    NativeOrRaise();
    return ReachKitDeviceInfo();
}

void PlayIntroMovie(XentraString* movieName)
{
    NativeOrRaise();
    ReachKitCalls::PlayIntroMovie(movieName);
}

void PlayMovie(XentraString* path, int32_t scaleMode, float red, float green, float blue, float alpha, float startTime)
{
    NativeOrRaise();
    // Only scale mode 1 becomes true; any other number is passed on as false.
    ReachKitCalls::PlayMovie(path, scaleMode == 1, red, green, blue, alpha, startTime);
}

void OpenPromoUrl(XentraString* url)
{
    NativeOrRaise();
    ReachKitCalls::OpenPromoURL(url, false);
}

void CloseWebView()
{
    NativeOrRaise();
    ReachKitCalls::CloseWebView();
}

bool IsPromoTileEnabled()
{
    if (!CoreOrRaise()->GetPromoTile())
        RaiseNullReference();
    return PromoTile::Enabled();
}

bool IsParentalGateShowing()
{
    NativeOrRaise();
    return ReachKitCalls::IsParentalGateShowing();
}

bool IsParentsWebViewOpen()
{
    ReachKitNative* n = NativeOrRaise();
    // Either of two flags counts as an open parents page, so a change to how such pages are
    // tracked has to keep both in mind.
    return n->parentsPageOpen || n->extraPageOpen;
}

void ShowParentalGate(XentraString* parentsUrl)
{
    NativeOrRaise();
    // Passes false where OnParentsTap passes whether UrlOpenRequested has subscribers.
    ReachKitCalls::ShowParentalGate(parentsUrl, false);
}

AppEntry* GetAppEntry() { return CoreOrRaise()->GetAppEntry(); }

bool IsAppInstalled(XentraString* identifier)
{
    if (!CoreOrRaise()->GetAnalytics())
        RaiseNullReference();
    return ReachKitAnalytics::IsAppInstalled(identifier);
}

void CrashLog(XentraString* text)
{
    NativeOrRaise();
    ReachKitCalls::CrashReportLog(text);
}

void SetAnimateOrientationChanges(bool animate)
{
    NativeOrRaise();
    ReachKitCalls::SetAnimateOrientationChanges(animate);
}

void Subscribe(Event event, XentraDelegate* handler)
{
    ReachKitCore* core = Guarded();
    // Without a core the handler is dropped without an error, so a subscription made outside play
    // does not take effect later. During play Guarded() builds the core, so subscribing before
    // Initialize() works.
    if (!core)
        return;
    // Held until the end of the method, so calls from several threads change the event fields one
    // after another.
    XentraMonitorScope hold(EventLock());
    EventAdd(FieldOf(core, event), handler);
}

void Unsubscribe(Event event, XentraDelegate* handler)
{
    ReachKitCore* core = Guarded();
    if (!core)
        return;
    XentraMonitorScope hold(EventLock());
    // The handler is matched by target and method, and one call removes one entry.
    EventRemove(FieldOf(core, event), handler);
}
} // namespace ReachKitApi

// ---- the game's hooks ---------------------------------------------------------------

namespace
{
void PlayIntroThroughFramework(XentraString* name) { ReachKitApi::PlayIntroMovie(name); }
void StartServicesThroughFramework() { ReachKitApi::Initialize(); }

// The gameplay's analytics events go to the framework's client, with the
// helper's properties.
void TrackThroughFramework(const char* eventName, const AnalyticsProperties& properties)
{
    ReachKitCore* core = ReachKitCore::Instance();
    // Gameplay events are dropped quietly without a core, unlike TrackEvent, which raises.
    if (!core || !core->GetAnalytics())
        return;
    // Started as an empty object because a default JSON value is null, and an event without
    // properties would otherwise pass null.
    ReachKitProperties p = ReachKitProperties::object();
    for (const auto& kv : properties)
        p[kv.first] = kv.second;
    core->GetAnalytics()->Track(eventName, &p);
}
} // namespace

// Stores function pointers that the game's own code calls later, so it has to run before the
// startup loader uses its hooks. The core is not built here; the first hook to ask for it does
// that.
void InstallReachKitIntoGame()
{
    StartupLoaderHooks::playIntroMovie = &PlayIntroThroughFramework;
    StartupLoaderHooks::startServices = &StartServicesThroughFramework;
    SetAnalyticsSink(&TrackThroughFramework);
    SetFeedDownloadFactory(&SendThroughWebFetch);
}

void RegisterReachKitClasses(XentraImage* image)
{
    // Registers the callback classes as well, among them SenderCallback, whose class binding
    // Handler() uses when Initialize attaches its handlers.
    RegisterReachKitConfigClasses(image);
    RegisterReachKitNativeClasses(image);
    RegisterReachKitServiceClasses(image);
    // AudioFade is local to this source file, so it has to be registered here. The runtime knows
    // it under a different name from the C++ one.
    XentraClassBuilder<AudioFade, XentraIEnumerator>(image, "", "ReachKitAudioFade");
    // The handler names passed as text in Initialize have to appear among the methods below with
    // the same spelling.
    XentraClassBuilder<ReachKitCore, VelmoEngine::MonoBehaviour>(image, "", "ReachKitCore")
        .Field("webViewOpen", &ReachKitCore::webViewOpen, kXentraFieldPrivate)
        .Field("analytics", &ReachKitCore::analytics, kXentraFieldPrivate)
        .Field("native", &ReachKitCore::native, kXentraFieldPrivate)
        .Field("notice", &ReachKitCore::notice, kXentraFieldPrivate)
        .Field("parentsTile", &ReachKitCore::parentsTile, kXentraFieldPrivate)
        .Field("promoTile", &ReachKitCore::promoTile, kXentraFieldPrivate)
        .Field("promoFeed", &ReachKitCore::promoFeed, kXentraFieldPrivate)
        .Field("appEntry", &ReachKitCore::appEntry, kXentraFieldPrivate)
        .Field("state", &ReachKitCore::state, kXentraFieldPrivate)
        .Field("PromoWebViewWillAppear", &ReachKitCore::PromoWebViewWillAppear, kXentraFieldPrivate)
        .Field("PromoWebViewDidDisappear", &ReachKitCore::PromoWebViewDidDisappear, kXentraFieldPrivate)
        .Field("ParentsWebViewWillAppear", &ReachKitCore::ParentsWebViewWillAppear, kXentraFieldPrivate)
        .Field("ParentsWebViewDidDisappear", &ReachKitCore::ParentsWebViewDidDisappear, kXentraFieldPrivate)
        .Field("AnyWebViewDidDisappear", &ReachKitCore::AnyWebViewDidDisappear, kXentraFieldPrivate)
        .Field("AnyWebViewWillAppear", &ReachKitCore::AnyWebViewWillAppear, kXentraFieldPrivate)
        .Field("WebViewDidDisappear", &ReachKitCore::WebViewDidDisappear, kXentraFieldPrivate)
        .Field("WebViewWillAppear", &ReachKitCore::WebViewWillAppear, kXentraFieldPrivate)
        .Field("WillQuit", &ReachKitCore::WillQuit, kXentraFieldPrivate)
        .Field("CustomLinkOpened", &ReachKitCore::CustomLinkOpened, kXentraFieldPrivate)
        .Field("UrlOpenRequested", &ReachKitCore::UrlOpenRequested, kXentraFieldPrivate)
        .Field("promoRefreshPending", &ReachKitCore::promoRefreshPending, kXentraFieldPrivate)
        .Field("parentsRefreshPending", &ReachKitCore::parentsRefreshPending, kXentraFieldPrivate)
        .StaticField("instance", &ReachKitCore::instance, kXentraFieldPrivate)
        .Method("OnApplicationPause", &ReachKitCore::OnApplicationPause, kXentraMethodPrivate)
        .Method("OnApplicationQuit", &ReachKitCore::OnApplicationQuit, kXentraMethodPrivate)
        .Method("InvokeOnPromoWebViewWillAppear", &ReachKitCore::InvokeOnPromoWebViewWillAppear)
        .Method("InvokeOnPromoWebViewDidDisappear", &ReachKitCore::InvokeOnPromoWebViewDidDisappear)
        .Method("InvokeOnParentsWebViewWillAppear", &ReachKitCore::InvokeOnParentsWebViewWillAppear)
        .Method("InvokeOnParentsWebViewDidDisappear", &ReachKitCore::InvokeOnParentsWebViewDidDisappear)
        .Method("InvokeOnWebViewWillAppear", &ReachKitCore::InvokeOnWebViewWillAppear)
        .Method("InvokeOnWebViewDidDisappear", &ReachKitCore::InvokeOnWebViewDidDisappear)
        .Method("OnParentsTap", &ReachKitCore::OnParentsTap)
        .Method("OnPromoTap", &ReachKitCore::OnPromoTap)
        .Method("OnParentsDeferred", &ReachKitCore::OnParentsDeferred)
        .Method("OnWebViewCustomLink", &ReachKitCore::OnWebViewCustomLink)
        .Method("OnPromoFeedReady", &ReachKitCore::OnPromoFeedReady)
        .Method("OnPromoFeedFailed", &ReachKitCore::OnPromoFeedFailed)
        .Method("OnPromoTileReady", &ReachKitCore::OnPromoTileReady)
        .Method("OnPromoTileFailed", &ReachKitCore::OnPromoTileFailed)
        .Method("ShowParentsTileAnimated", &ReachKitCore::ShowParentsTileAnimated)
        .Method("OnParentsTileFailed", &ReachKitCore::OnParentsTileFailed);
}
} // namespace Game
