#pragma once
// The maker's app framework: the persistent root "BrixReachKit" made on
// first use while playing, with ReachKitCore and its service components on
// its children; the corner-tile state machine; the native messages the
// plug-in queues for the root; audio fading behind pages; and the static
// facade ReachKitApi through which game code uses it all. ReachKitLog is
// the framework's debug log: silent unless the player is run with
// VELMO_REACHKIT_LOG=1 (then its lines go to the engine's log).

#include <cstdint>

#include "Managed/Game/Framework/ReachKit/ReachKitConfig.h"
#include "Managed/Game/Framework/ReachKit/ReachKitNative.h"
#include "Managed/Game/Framework/ReachKit/ReachKitServices.h"

namespace Game
{
namespace ReachKitLog
{
extern const char* const kTag;
bool IsOn();
void Debug(const char* text);
void Info(const char* text);
void Warning(const char* text);
void Error(const char* text);
} // namespace ReachKitLog

enum ReachKitState : int32_t
{
    kReachKitCreated = 0,
    kReachKitInitialising = 1,
    kReachKitReady = 2,
    kReachKitShown = 3,
    kReachKitShownParentsOnly = 4,
    kReachKitHidden = 5
};

class ReachKitCore : public VelmoEngine::MonoBehaviour
{
public:
    bool webViewOpen = false;
    ReachKitAnalytics* analytics = nullptr;
    ReachKitNative* native = nullptr;
    NoticeComponent* notice = nullptr;
    ParentsTile* parentsTile = nullptr;
    PromoTile* promoTile = nullptr;
    PromoFeed* promoFeed = nullptr;
    AppEntry* appEntry = nullptr;
    int32_t state = kReachKitCreated;
    XentraDelegate* PromoWebViewWillAppear = nullptr;
    XentraDelegate* PromoWebViewDidDisappear = nullptr;
    XentraDelegate* ParentsWebViewWillAppear = nullptr;
    XentraDelegate* ParentsWebViewDidDisappear = nullptr;
    XentraDelegate* AnyWebViewDidDisappear = nullptr;
    XentraDelegate* AnyWebViewWillAppear = nullptr;
    XentraDelegate* WebViewDidDisappear = nullptr;
    XentraDelegate* WebViewWillAppear = nullptr;
    XentraDelegate* WillQuit = nullptr;
    XentraDelegate* CustomLinkOpened = nullptr;
    XentraDelegate* UrlOpenRequested = nullptr;
    bool promoRefreshPending = false;
    bool parentsRefreshPending = false;

    static ReachKitCore* instance;
    static const char* const kRootName;
    static const char* const kOtherName;
    static const char* const kChildNames[7];
    static const char* const kLaunchCountKey;
    static const char* const kLaunchCountProperty;
    static const char* const kPageErrorMarker;
    static bool isQuitting;

    // The bootstrap: none while not playing or quitting; a destroyed root is
    // made again.
    static ReachKitCore* Instance();
    static bool IsPlaying();

    ReachKitAnalytics* GetAnalytics();
    ReachKitNative* GetNative();
    NoticeComponent* GetNotice();
    ParentsTile* GetParentsTile();
    PromoTile* GetPromoTile();
    PromoFeed* GetPromoFeed();
    AppEntry* GetAppEntry();
    bool ParentsTileEnabled();
    bool PromoTileAllowed();
    bool PromoFeedStale();
    // The entry's feed setting by name; System.ArgumentException for a name
    // the framework lacks.
    int32_t FeedEnvironmentValue();
    bool AndroidEntryFlag();

    void Initialize();
    void CountLaunch();
    void Show(bool ignoredFlag, bool parentsOnly);
    void Hide(bool animated);
    void Quit();
    void RefreshPromoTile(bool force);
    void RefreshParentsTile(bool restart);
    void ShowParentsTileIfAllowed(bool animated);
    void HideParentsTile(bool animated);
    void UpdatePromoTile(bool ignored);
    void HidePromoTile(bool animated);

    // Engine messages.
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();

    // Native messages.
    void InvokeOnPromoWebViewWillAppear(XentraString* arg);
    void InvokeOnPromoWebViewDidDisappear(XentraString* arg);
    void InvokeOnParentsWebViewWillAppear(XentraString* arg);
    void InvokeOnParentsWebViewDidDisappear(XentraString* arg);
    void InvokeOnWebViewWillAppear(XentraString* arg);
    void InvokeOnWebViewDidDisappear(XentraString* arg);
    void OnParentsTap(XentraString* arg);
    void OnPromoTap(XentraString* arg);
    void OnParentsDeferred(XentraString* arg);
    void OnWebViewCustomLink(XentraString* arg);

    // The components' events.
    void OnPromoFeedReady(VelmoEngine::Component* sender);
    void OnPromoFeedFailed(VelmoEngine::Component* sender);
    void OnPromoTileReady(VelmoEngine::Component* sender);
    void OnPromoTileFailed(VelmoEngine::Component* sender);
    void ShowParentsTileAnimated(VelmoEngine::Component* sender);
    void OnParentsTileFailed(VelmoEngine::Component* sender);

private:
    void PageOpened();
    void PageClosed();
    void StartFade(bool out);
    template<class T>
    T* Child(T*& slot);
};

// The facade of game code.
// The live core and its native side; System.NullReferenceException when
// either is missing.
ReachKitCore* CoreOrRaise();
ReachKitNative* NativeOrRaise();

namespace ReachKitApi
{
extern const char* const kEventPrefix;
void Initialize();
void ShowTiles(bool ignoredFlag, bool parentsOnly);
void HideTiles(bool animated);
bool IsWebViewOpen();
void TrackEvent(const char* name, bool prefixed);
void TrackEvent(const char* name, const ReachKitProperties& properties, bool prefixed);
const ReachKitProperties& DeviceInfo();
void PlayIntroMovie(XentraString* movieName);
void PlayMovie(XentraString* path, int32_t scaleMode, float red, float green, float blue, float alpha, float startTime);
void OpenPromoUrl(XentraString* url);
void CloseWebView();
bool IsPromoTileEnabled();
bool IsParentalGateShowing();
bool IsParentsWebViewOpen();
void ShowParentalGate(XentraString* parentsUrl);
AppEntry* GetAppEntry();
bool IsAppInstalled(XentraString* identifier);
inline bool IsSupported() { return true; }
void CrashLog(XentraString* text);
void SetAnimateOrientationChanges(bool animate);
// The events: when the core exists, under the facade's lock.
enum class Event
{
    PromoWebViewWillAppear,
    PromoWebViewDidDisappear,
    ParentsWebViewWillAppear,
    ParentsWebViewDidDisappear,
    AnyWebViewWillAppear,
    AnyWebViewDidDisappear,
    CustomLinkOpened,
    UrlOpenRequested
};
void Subscribe(Event event, XentraDelegate* handler);
void Unsubscribe(Event event, XentraDelegate* handler);
} // namespace ReachKitApi

// Installs the framework into the game's start-up loader and analytics
// helpers (the intro movie, the services' start, the events).
void InstallReachKitIntoGame();

void RegisterReachKitClasses(XentraImage* image);
} // namespace Game
