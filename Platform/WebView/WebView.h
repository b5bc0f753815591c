#pragma once
// The plug-ins' web view. Its pages run in the web engine (WebEngine.h):
// they render off screen into the overlay where the view stands, at its
// size and the screen's scale; touches on the view go to the page; load
// events, script evaluation and the page side of the script bridge come
// from the engine. The delegate is asked before every navigation, as the
// platform asks it.
//
// Nothing leaves the machine: the view loads only files under its local
// folder (the app's bundle) and pages of the loopback address; any other
// navigation is refused and logged. The view's own load of such an address
// fails as an offline device's does.
//
// Where no engine can start (built without one, its processes missing, its
// page process gone) the view falls back to recording: it records the URL
// it is asked to load, fetches it (a "file://" URL from the disk, loopback
// http through Platform/HTTP) and reports to its delegate on the main
// thread: did-finish for a successful reply, did-fail with the transfer's
// code otherwise, and -999 for a load that a newer one replaced or that was
// stopped. Scripts answer "" there, and it draws as a white panel showing
// the URL.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Overlay/OverlayControls.h"
#include "Platform/Overlay/OverlayView.h"
#include "Platform/WebView/WebEngine.h"

class WebView;
class WebViewScriptBridge;
class WebEnginePage;

enum WebViewNavigationType
{
    kWebViewNavigationLinkClicked = 0,
    kWebViewNavigationFormSubmitted = 1,
    kWebViewNavigationBackForward = 2,
    kWebViewNavigationReload = 3,
    kWebViewNavigationFormResubmitted = 4,
    kWebViewNavigationOther = 5
};

// Codes of failed loads (the platform's URL-loading codes).
enum
{
    kWebViewErrorCancelled = -999,
    kWebViewErrorFileDoesNotExist = -1100,
    kWebViewErrorBadServerResponse = -1011,
    kWebViewErrorUnknown = -1,
    kWebViewErrorTimedOut = -1001,
    kWebViewErrorUnsupportedURL = -1002,
    kWebViewErrorCannotFindHost = -1003,
    kWebViewErrorCannotConnectToHost = -1004,
    kWebViewErrorNotConnectedToInternet = -1009,
    kWebViewErrorSecureConnectionFailed = -1200
};

class WebViewDelegate
{
public:
    virtual ~WebViewDelegate() {}
    virtual bool webViewShouldStartLoad(WebView& view, const std::string& url, int navigationType) { return true; }
    virtual void webViewDidStartLoad(WebView& view) {}
    virtual void webViewDidFinishLoad(WebView& view) {}
    virtual void webViewDidFailLoad(WebView& view, int code, const std::string& description) {}
};

class WebView : public OverlayView, private WebEnginePageClient
{
public:
    explicit WebView(const OverlayRect& frame = OverlayRect());
    ~WebView() override;

    WebViewDelegate* delegate = nullptr;

    // Pages load from files under this folder and from the loopback
    // address; with no folder, from the loopback address alone.
    void setLocalFolder(const std::string& folder);
    const std::string& localFolder() const { return m_LocalFolder; }
    // Whether the view may load the URL (about:blank, a file under the
    // local folder, http or https on the loopback address).
    bool mayLoad(const std::string& url) const;

    // A navigation the page did not start by a tap (type "other").
    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void stopLoading();
    bool isLoading() const { return m_Loading != 0; }
    // The URL of the last load (the page's own navigations included;
    // "about:blank" for HTML text).
    const std::string& url() const { return m_URL; }
    // Every URL loaded, in order (inspection).
    const std::vector<std::string>& history() const { return m_History; }
    // The script's value in the page as text: "" for null or undefined, when
    // it threw, when it gave no answer within two seconds, and always in
    // the recording fallback.
    std::string stringByEvaluatingJavaScript(const std::string& script);
    // Whether the page runs in the web engine (false: the recording fallback).
    bool hasEngine() const { return m_Page != nullptr; }

    // The scroll view's and the page's settings. While scrolling is off,
    // touches reach the page as a mouse's (taps click, drags do not scroll).
    bool scrollEnabled = true;
    bool bounces = true;
    double decelerationRate = 0.998;
    int dataDetectorTypes = -1; // all
    void setScrollEnabled(bool enabled) { scrollEnabled = enabled; }

    // The page side, as an input script drives it: a tapped link (a link
    // clicked in the page; asking the delegate, then loading, in the
    // fallback), and a message to a handler of the script bridge (posted by
    // the page's own bridge script; straight to the bridge in the
    // fallback). False (logged) when the message is not JSON.
    void tapLink(const std::string& url);
    bool sendPageMessage(const std::string& handler, const std::string& jsonText);
    WebViewScriptBridge* scriptBridge() const { return m_Bridge; }
    void setScriptBridge(WebViewScriptBridge* bridge);
    // Runs a script in the page without waiting for its value (the bridge's
    // answers); nothing in the fallback.
    void runInPage(const std::string& script);

    void setFrame(const OverlayRect& frame) override;
    void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    bool drawsContent() const override { return true; }
    void touchesBegan(const OverlayTouch& touch) override;
    void touchesMoved(const OverlayTouch& touch) override;
    void touchesEnded(const OverlayTouch& touch) override;
    void touchesCancelled(const OverlayTouch& touch) override;
    // The wheel scrolls the page while scrolling is on (kWheelStepPoints a
    // step); the recording fallback has nothing to scroll.
    bool scrollWheel(const OverlayWheel& wheel) override;
    // About three lines of a page's body text.
    static constexpr double kWheelStepPoints = 48.0;

    // On the virtual clock (runs that repeat exactly) a page's load is
    // waited for at the frame after it started, up to a bound.
    static void SetWaitsForLoads(bool wait) { WebEnginePage::SetWaitsForLoads(wait); }

    // The web views that exist, newest last; the page side of the input
    // script talks to the newest one that is in a window.
    static WebView* FrontmostPage();

private:
    struct Fetch;
    void start(const std::string& url, int navigationType, const std::string& html = std::string());
    void startRecorded(const std::string& url, uint64_t load);
    void finishLoad(uint64_t load, int code, const std::string& description);
    void reportLater(uint64_t load, int code, const std::string& description);
    bool ensurePage();
    void sendTouch(int phase, const OverlayTouch& touch);
    void logRefused(const std::string& url) const;

    // The engine's events.
    void enginePageNavigation(uint64_t decision, const std::string& url, int navigationType, bool mainFrame, bool own) override;
    void enginePageLoadStarted(const std::string& url, bool own) override;
    void enginePageLoadFinished(int httpStatus) override;
    void enginePageLoadFailed(int code) override;
    void enginePageMessage(const std::string& text, const std::string& pageURL) override;
    void enginePageNewFrame() override;
    void enginePageEnded(const std::string& why) override;

    std::string m_URL;
    std::string m_LocalFolder;
    std::vector<std::string> m_History;
    uint64_t m_Loading = 0; // the load in flight (0: none)
    uint64_t m_NextLoad = 1;
    std::shared_ptr<Fetch> m_Fetch;
    WebViewScriptBridge* m_Bridge = nullptr;
    std::shared_ptr<OverlayFont> m_Font;
    std::shared_ptr<WebEnginePage> m_Page;
    bool m_EngineTried = false;
    // The view's own load in the engine, until its start was reported.
    bool m_OwnStartPending = false;
    bool m_OwnNavigationPending = false;
    // A load the view cancelled itself (its -999 already reported).
    bool m_EngineCancelPending = false;
};

// The description of a load failure's code.
std::string WebViewErrorDescription(int code);
