#pragma once
// A web view without an HTML engine: it records the URL it is asked to load,
// fetches it (a "file://" URL from the disk, http and https through
// Platform/HTTP) and reports to its delegate on the main thread: did-finish
// for a successful reply, did-fail with the transfer's code and text
// otherwise, and -999 for a load that a newer one replaced or that was
// stopped. Scripts evaluated in the page answer "". It draws as a white
// panel showing the URL.
//
// The page's side is driven from outside (tests, the player's input
// script): a tapped link, and messages to the script bridge's handlers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Overlay/OverlayControls.h"
#include "Platform/Overlay/OverlayView.h"

class WebView;
class WebViewScriptBridge;

enum WebViewNavigationType
{
    kWebViewNavigationLinkClicked = 0,
    kWebViewNavigationOther = 5
};

// Codes of failed loads (the platform's URL-loading codes).
enum
{
    kWebViewErrorCancelled = -999,
    kWebViewErrorFileDoesNotExist = -1100,
    kWebViewErrorBadServerResponse = -1011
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

class WebView : public OverlayView
{
public:
    explicit WebView(const OverlayRect& frame = OverlayRect());
    ~WebView() override;

    WebViewDelegate* delegate = nullptr;

    // A navigation the page did not start by a tap (type "other").
    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void stopLoading();
    bool isLoading() const { return m_Loading != 0; }
    // The URL of the last load asked for ("about:blank" for HTML text).
    const std::string& url() const { return m_URL; }
    // Every URL asked for, in order (inspection).
    const std::vector<std::string>& history() const { return m_History; }
    // No script runs here: every evaluation answers "".
    std::string stringByEvaluatingJavaScript(const std::string& script) const { return ""; }

    // The scroll view's and the page's settings.
    bool scrollEnabled = true;
    bool bounces = true;
    double decelerationRate = 0.998;
    int dataDetectorTypes = -1; // all
    void setScrollEnabled(bool enabled) { scrollEnabled = enabled; }

    // The page side: a tapped link asks the delegate, then loads when allowed.
    void tapLink(const std::string& url);
    WebViewScriptBridge* scriptBridge() const { return m_Bridge; }
    void setScriptBridge(WebViewScriptBridge* bridge) { m_Bridge = bridge; }

    void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    bool drawsContent() const override { return true; }

    // The web views that exist, newest last; the page side of the input
    // script talks to the newest one that is in a window.
    static WebView* FrontmostPage();

private:
    struct Fetch;
    void start(const std::string& url, int navigationType);
    void finishLoad(uint64_t load, int code, const std::string& description);

    std::string m_URL;
    std::vector<std::string> m_History;
    uint64_t m_Loading = 0; // the load in flight (0: none)
    uint64_t m_NextLoad = 1;
    std::shared_ptr<Fetch> m_Fetch;
    WebViewScriptBridge* m_Bridge = nullptr;
    std::shared_ptr<OverlayFont> m_Font;
};

// The description of a load failure's code.
std::string WebViewErrorDescription(int code);
