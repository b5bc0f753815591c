#pragma once
// The web engine behind WebView: one per process, started with its first
// page (its processes start slowly), kept to the end. Pages render off
// screen into images the overlay draws; their scripts, loads and input run
// in the engine. Everything engine-specific stays behind this header: the
// layer builds without an engine, and then (or when the engine cannot
// start on this machine) no page is made and views show their recording
// panel.
//
// The engine's own main loop is pumped on the main thread at each overlay
// frame. Its events are queued while it runs and handed to the page's
// client after, so a client never runs inside the engine's callbacks (it
// may close its view from any of them).
#include <cstdint>
#include <memory>
#include <string>

class OverlayImage;

class WebEnginePageClient
{
public:
    virtual ~WebEnginePageClient() {}
    // A navigation of a frame that the client must answer with decide().
    // 'own' marks the navigation of the page's own load() (already allowed).
    virtual void enginePageNavigation(uint64_t decision, const std::string& url, int navigationType, bool mainFrame, bool own) = 0;
    // The main frame's load: started (not 'own' when the page began it),
    // finished (the main resource's HTTP status, 0 for files) or failed
    // (a WebView error code).
    virtual void enginePageLoadStarted(const std::string& url, bool own) = 0;
    virtual void enginePageLoadFinished(int httpStatus) = 0;
    virtual void enginePageLoadFailed(int code) = 0;
    // A message the page's script posted to the bridge, and the URL of the
    // page that posted it.
    virtual void enginePageMessage(const std::string& text, const std::string& pageURL) = 0;
    virtual void enginePageNewFrame() = 0;
    // The page's process ended; the page shows nothing more.
    virtual void enginePageEnded(const std::string& why) = 0;
};

class WebEnginePage
{
public:
    // A page of the engine at the size (points) and scale (pixels per
    // point); null when there is no engine (why logged once per process).
    static std::shared_ptr<WebEnginePage> Create(WebEnginePageClient& client, double width, double height, double scale,
                                                 const std::string& pageScript);
    // Whether a page could be made (starts nothing).
    static bool EngineBuilt();
    // On the virtual clock pages wait for the engine: a load in flight is
    // waited for (up to a bound) at the frame after it started, so runs
    // repeat exactly.
    static void SetWaitsForLoads(bool wait);

    virtual ~WebEnginePage() {}
    virtual void load(const std::string& url) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
    virtual void stop() = 0;
    virtual void decide(uint64_t decision, bool allow) = 0;
    // The script's value as text ("" for null and undefined); false when it
    // threw or gave no answer within the time.
    virtual bool evaluate(const std::string& script, std::string& result, double timeoutSeconds) = 0;
    // Runs a script whose value is not needed.
    virtual void run(const std::string& script) = 0;
    // The script every page of this view runs first (the bridge's page side).
    virtual void setPageScript(const std::string& script) = 0;
    virtual void resize(double width, double height, double scale) = 0;
    // A touch in the page's points: 0 began, 1 moved, 2 ended, 3 cancelled.
    // As a pointer (a mouse: taps click, drags do not scroll) or as touches.
    virtual void touch(int phase, int finger, double x, double y, bool asPointer) = 0;
    // A wheel's scroll at a point (page points): the content moves by dx, dy
    // points, positive towards the page's end (down, right); the engine
    // clamps it at the page's ends.
    virtual void scroll(double x, double y, double dx, double dy) = 0;
    // The page's last frame (null until it drew one).
    virtual std::shared_ptr<OverlayImage> frame() const = 0;
    virtual std::string currentURL() const = 0;
};
