// The web engine: WPE WebKit with the FreeDesktop backend in its
// shared-memory mode. Pages draw into shared-memory buffers of a private
// display server that the backend runs in this process; each buffer is
// copied into the page's image and handed back at once. No display server
// and no EGL of ours is needed: the page process renders on its own.
//
// Nothing leaves the machine: besides the navigation policy of the views,
// every request the page processes make goes through a proxy address on
// the loopback where nothing answers, except requests to the loopback
// itself; DNS prefetching is off and the website data is ephemeral. The
// engine is asked for its sandbox where bubblewrap can make one; whether
// the page process runs in it (Debian's build of the engine has none) is
// checked at the first page and logged.
#include "Platform/WebView/WebEngineModule.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayImage.h"
#include "Platform/WebView/WebView.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
void EngineLog(const std::string& text)
{
    LogMessage(text.c_str(), 0, "", 0, kLogModeLog, 0, 0, nullptr);
}

// Monotonic time, so a change of the system clock does not distort measured spans.
double NowSeconds()
{
    return g_get_monotonic_time() / 1e6;
}

// Runs the engine's main context until 'done' holds or the time is up.
// 'between' runs after each pass (the delivery of queued events).
bool PumpUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& between = nullptr)
{
    bool expired = false;
    // The timer also wakes the blocking iteration below; with an idle context the wait would
    // otherwise never end. The time is at least 1 ms.
    const guint timer = g_timeout_add_full(G_PRIORITY_DEFAULT, (guint)std::max(1.0, seconds * 1000.0),
                                           [](gpointer flag) -> gboolean {
                                               *static_cast<bool*>(flag) = true;
                                               return G_SOURCE_REMOVE;
                                           },
                                           &expired, nullptr);
    while (!done() && !expired)
    {
        g_main_context_iteration(nullptr, TRUE);
        if (between)
            between();
    }
    // A timer that fired has already removed itself. One still pending must go now, since it
    // points at 'expired' on this stack frame.
    if (!expired)
        g_source_remove(timer);
    // Asked afresh, so a condition met in the same pass as the timeout still counts as success.
    return done();
}

class PageWPE;

// The engine: one per process, started at the first page and kept.
struct Engine
{
    // Set before the first attempt, so a start that fails is not tried again.
    bool started = false;
    // Set when the start fails or a page process ends. From then on CreatePage answers null and
    // released pages are deleted, not kept as the spare.
    bool failed = false;
    bool sandboxed = false; // asked of the engine
    bool waitsForLoads = false;
    bool firstPageReported = false;
    double startTime = 0;
    WebKitWebContext* context = nullptr;
    // Pages enter in their constructor and leave in their destructor, so the spare is in here too.
    std::vector<PageWPE*> pages;
    // A page whose view went, kept for the next view (its page process is
    // already running).
    PageWPE* spare = nullptr;
    // Pages released while events were delivered, deleted after.
    std::vector<PageWPE*> released;
    // Above zero while clients are being called. Pump does nothing then, and ReleasePage puts its
    // work off.
    int delivering = 0;
};

Engine& TheEngine()
{
    // Lives to the end of the process, as the engine's processes do.
    static Engine* engine = new Engine;
    return *engine;
}

void EnsurePump();
void ReleasePage(PageWPE* page);

// The FreeDesktop backend's frames, for as long as the page wants them.
struct FrameSink
{
    // Cleared when the page is deleted. The sink itself lives until WebKit drops the view's
    // backend, which can be later, and frames arriving in between are handed back unread.
    PageWPE* page = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
};

// Turns an engine error into one of the view's own codes. The domain is compared first because
// each GLib domain numbers its codes on its own.
int MapError(GError* error)
{
    if (error->domain == WEBKIT_NETWORK_ERROR)
    {
        switch (error->code)
        {
            case WEBKIT_NETWORK_ERROR_CANCELLED: return kWebViewErrorCancelled;
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return kWebViewErrorFileDoesNotExist;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return kWebViewErrorUnsupportedURL;
            default: return kWebViewErrorCannotConnectToHost;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR)
    {
        switch (error->code)
        {
            case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI: return kWebViewErrorUnsupportedURL;
            case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE: return kWebViewErrorBadServerResponse;
            // A navigation the view refused (an outside address).
            default: return kWebViewErrorNotConnectedToInternet;
        }
    }
    if (error->domain == G_IO_ERROR)
    {
        switch (error->code)
        {
            case G_IO_ERROR_NOT_FOUND: return kWebViewErrorFileDoesNotExist;
            case G_IO_ERROR_CANCELLED: return kWebViewErrorCancelled;
            case G_IO_ERROR_TIMED_OUT: return kWebViewErrorTimedOut;
            case G_IO_ERROR_HOST_NOT_FOUND: return kWebViewErrorCannotFindHost;
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_HOST_UNREACHABLE: return kWebViewErrorNotConnectedToInternet;
            case G_IO_ERROR_PROXY_FAILED:
            case G_IO_ERROR_CONNECTION_REFUSED: return kWebViewErrorCannotConnectToHost;
            default: return kWebViewErrorUnknown;
        }
    }
    if (error->domain == G_RESOLVER_ERROR)
        return kWebViewErrorCannotFindHost;
    if (error->domain == G_TLS_ERROR)
        return kWebViewErrorSecureConnectionFailed;
    return kWebViewErrorUnknown;
}

// Why a page process of ours runs without a sandbox ("" when it has one):
// bubblewrap gives it a network namespace of its own.
std::string PageProcessUnsandboxedWhy()
{
    const pid_t self = getpid();
    // readlink adds no terminator, so the array is zeroed and its last byte left out of the size.
    char ours[128] = {0};
    if (readlink("/proc/self/ns/net", ours, sizeof(ours) - 1) < 0)
        return "its namespaces cannot be read";
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (proc == nullptr)
        return "its namespaces cannot be read";
    std::string why = "no page process was found";
    while (const gchar* name = g_dir_read_name(proc))
    {
        // Only the numeric entries of /proc are processes.
        if (!g_ascii_isdigit(name[0]))
            continue;
        gchar* stat = nullptr;
        if (!g_file_get_contents((std::string("/proc/") + name + "/stat").c_str(), &stat, nullptr, nullptr))
            continue;
        // "pid (comm) state ppid ...": the page process is ours or bubblewrap's.
        const std::string text = stat;
        g_free(stat);
        // The closing bracket is searched from the end, as a command name may hold brackets
        // itself.
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || text.substr(open + 1, close - open - 1) != "WPEWebProcess")
            continue;
        // Skips ") S " to the parent's number: in "812 (WPEWebProcess) S 640 ..." the text four
        // characters after the bracket starts with 640.
        const long parent = std::atol(text.c_str() + close + 4);
        gchar* parentStat = nullptr;
        long grandparent = 0;
        // With bubblewrap in between, this process is the grandparent, so the parent's own stat
        // line is read the same way. If it cannot be read, grandparent stays 0 and only a direct
        // child matches.
        if (g_file_get_contents(("/proc/" + std::to_string(parent) + "/stat").c_str(), &parentStat, nullptr, nullptr))
        {
            const char* end = strrchr(parentStat, ')');
            grandparent = end != nullptr ? std::atol(end + 4) : 0;
            g_free(parentStat);
        }
        if (parent != self && grandparent != self)
            continue;
        char theirs[128] = {0};
        // The process may have exited since the listing; it is passed over.
        if (readlink((std::string("/proc/") + name + "/ns/net").c_str(), theirs, sizeof(theirs) - 1) < 0)
            continue;
        // The link's text names the namespace, so different text means a different network
        // namespace. One such page process is enough to answer "".
        if (strcmp(ours, theirs) != 0)
        {
            why.clear();
            break;
        }
        // Kept as the answer unless a later entry turns out to have its own namespace.
        why = "this build of the engine makes none";
    }
    g_dir_close(proc);
    return why;
}

// Once, at the first page loaded: how long the engine took, and whether
// its page process is in its sandbox.
void ReportFirstPage()
{
    Engine& engine = TheEngine();
    if (engine.firstPageReported)
        return;
    engine.firstPageReported = true;
    EngineLog("WebView: the web engine loaded its first page " + std::to_string((int)std::lround((NowSeconds() - engine.startTime) * 1000)) +
              " ms after it started");
    // When the sandbox was not asked for, StartEngine has already logged why.
    if (!engine.sandboxed)
        return;
    const std::string why = PageProcessUnsandboxedWhy();
    if (why.empty())
        EngineLog("WebView: the web engine's page processes run in their sandbox");
    else
        EngineLog("WebView: the web engine's page processes run without a sandbox: " + why);
}

// One WebKit view and its link to a client. WebKit's signals and frames arrive while the main
// context runs; the static handlers only update flags and queue events, and deliverEvents calls
// the client later, outside those signals. A page can serve several views in turn: attach gives it
// a client, and detach blanks it for reuse as the spare.
class PageWPE : public WebEnginePage
{
public:
    PageWPE(double width, double height, double scale);
    ~PageWPE() override;

    void attach(WebEnginePageClient* client, double width, double height, double scale, const std::string& pageScript);
    // The view went: nothing more reaches it, at once.
    void forgetClient() { m_Client = nullptr; }
    void detach();
    void deliverEvents();
    // A load, or the first frame of its page, still to come (and not given up).
    bool waiting() const { return (m_Loading || m_AwaitingFrame) && !m_GaveUp; }
    // Ends the waiting for the current load only; the next load clears it.
    void giveUpWaiting() { m_GaveUp = true; }
    bool loading() const { return m_Loading; }
    bool ended() const { return m_Ended; }
    void takeFrame(wpe_fdo_shm_exported_buffer* buffer);

    void load(const std::string& url) override;
    void loadHTML(const std::string& html, const std::string& baseURL) override;
    void stop() override;
    void decide(uint64_t decision, bool allow) override;
    bool evaluate(const std::string& script, std::string& result, double timeoutSeconds) override;
    void run(const std::string& script) override;
    void setPageScript(const std::string& script) override;
    void resize(double width, double height, double scale) override;
    void touch(int phase, int finger, double x, double y, bool asPointer) override;
    void scroll(double x, double y, double dx, double dy) override;
    std::shared_ptr<OverlayImage> frame() const override { return m_Image; }
    std::string currentURL() const override;

private:
    // The fields depend on the kind. 'number' is the navigation type, the HTTP status of a
    // finished load or the mapped code of a failed one. 'text' is a page's message or the reason
    // its process ended. 'decision' is the key of a navigation in m_Decisions.
    struct Event
    {
        enum Kind
        {
            kNavigation,
            kStarted,
            kFinished,
            kFailed,
            kMessage,
            kFrame,
            kEnded
        } kind;
        uint64_t decision = 0;
        int number = 0;
        std::string text, url;
    };
    // A finger that is down, with its last position in device pixels.
    struct TouchPoint
    {
        int finger;
        int x, y;
    };

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    void queue(Event event);

    WebEnginePageClient* m_Client = nullptr;
    FrameSink* m_Sink = nullptr;
    wpe_view_backend* m_Backend = nullptr;
    WebKitWebView* m_View = nullptr;
    WebKitUserContentManager* m_Content = nullptr;
    // The last frame, shared with whoever called frame(). Null until a first frame arrives, and
    // again after attach.
    std::shared_ptr<OverlayImage> m_Image;
    double m_Width = 0, m_Height = 0, m_Scale = 1;
    std::vector<Event> m_Events;
    // Navigations waiting for the client's answer. Each entry holds a reference, given up in
    // decide, detach or the destructor.
    std::map<uint64_t, WebKitPolicyDecision*> m_Decisions;
    // Not reset when the page changes views, so a late answer from the former view matches no
    // decision of the new one.
    uint64_t m_NextDecision = 1;
    std::vector<TouchPoint> m_Touches;
    bool m_PointerDown = false;
    bool m_Loading = false;
    bool m_Failed = false;
    // Set when a new document is committed and cleared by the next readable frame, so a page
    // counts as waiting until it has something to show.
    bool m_AwaitingFrame = false;
    bool m_GaveUp = false;
    bool m_Ended = false;
};

// Called by the backend for each drawn buffer. The pixels are copied first, as the buffer goes
// back to the page process right after. Both dispatches run even without a page: the page process
// needs its buffer back and the frame acknowledged before it goes on drawing.
void ExportShm(void* data, wpe_fdo_shm_exported_buffer* buffer)
{
    FrameSink* sink = static_cast<FrameSink*>(data);
    if (sink->page != nullptr)
        sink->page->takeFrame(buffer);
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(sink->exportable, buffer);
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
}

void ExportResource(void* data, wl_resource* resource)
{
    // Not sent in the shared-memory mode; handed back so the page goes on.
    FrameSink* sink = static_cast<FrameSink*>(data);
    wpe_view_backend_exportable_fdo_dispatch_release_buffer(sink->exportable, resource);
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
}

void ExportDmabuf(void*, wpe_view_backend_exportable_fdo_dmabuf_resource*)
{
}

// The callbacks are matched by position, so their order has to stay that of the backend's struct.
const wpe_view_backend_exportable_fdo_client kExportClient = {ExportResource, ExportDmabuf, ExportShm, nullptr, nullptr};

PageWPE::PageWPE(double width, double height, double scale) : m_Width(width), m_Height(height), m_Scale(scale)
{
    Engine& engine = TheEngine();
    m_Sink = new FrameSink;
    m_Sink->page = this;
    // The sink, not the page, is the callback data, because the exportable can outlive the page.
    m_Sink->exportable = wpe_view_backend_exportable_fdo_create(&kExportClient, m_Sink, (uint32_t)std::lround(width),
                                                               (uint32_t)std::lround(height));
    m_Backend = wpe_view_backend_exportable_fdo_get_view_backend(m_Sink->exportable);
    // WebKit owns the backend from here. The function given with it destroys the exportable and
    // the sink once WebKit lets go, so the page's destructor must not free them.
    WebKitWebViewBackend* backend = webkit_web_view_backend_new(
        m_Backend,
        [](gpointer data) {
            FrameSink* sink = static_cast<FrameSink*>(data);
            wpe_view_backend_exportable_fdo_destroy(sink->exportable);
            delete sink;
        },
        m_Sink);
    m_Content = webkit_user_content_manager_new();
    // Page scripts reach this as window.webkit.messageHandlers.brixBridge.postMessage(...). The
    // name must match the signal's detail on the next line.
    webkit_user_content_manager_register_script_message_handler(m_Content, "brixBridge");
    g_signal_connect(m_Content, "script-message-received::brixBridge", G_CALLBACK(OnMessage), this);
    WebKitSettings* settings = webkit_settings_new_with_settings("enable-dns-prefetching", FALSE, "enable-page-cache", FALSE,
                                                                 "enable-html5-database", FALSE, "enable-html5-local-storage", FALSE,
                                                                 "javascript-can-open-windows-automatically", FALSE, nullptr);
    // The backend, context and content manager can only be given at construction, hence
    // g_object_new with all of them at once.
    m_View = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", backend, "web-context", engine.context, "user-content-manager",
                                          m_Content, "settings", settings, nullptr));
    g_object_unref(settings);
    if (scale != 1.0)
        wpe_view_backend_dispatch_set_device_scale_factor(m_Backend, (float)scale);
    g_signal_connect(m_View, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_View, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(m_View, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(m_View, "web-process-terminated", G_CALLBACK(OnTerminated), this);
    engine.pages.push_back(this);
}

PageWPE::~PageWPE()
{
    Engine& engine = TheEngine();
    // Leaving the list is what tells a Deliver in progress to skip this page.
    engine.pages.erase(std::remove(engine.pages.begin(), engine.pages.end(), this), engine.pages.end());
    // Navigations still waiting for an answer are refused before their references go.
    for (auto& entry : m_Decisions)
    {
        webkit_policy_decision_ignore(entry.second);
        g_object_unref(entry.second);
    }
    // Others may hold references to the view and the content manager past this point, so their
    // signals must stop pointing at this object first.
    g_signal_handlers_disconnect_by_data(m_View, this);
    g_signal_handlers_disconnect_by_data(m_Content, this);
    // Frames still in flight find no page.
    m_Sink->page = nullptr;
    g_object_unref(m_View);
    g_object_unref(m_Content);
}

void PageWPE::attach(WebEnginePageClient* client, double width, double height, double scale, const std::string& pageScript)
{
    m_Client = client;
    // Drops what a reused page still had queued or drawn, so the new view starts with no events
    // and no old picture.
    m_Events.clear();
    m_Image.reset();
    // Sends only what differs: for a new page, built with the same values, nothing goes out.
    resize(width, height, scale);
    setPageScript(pageScript);
}

void PageWPE::detach()
{
    // Back to a blank page for the next view.
    m_Client = nullptr;
    m_Events.clear();
    for (auto& entry : m_Decisions)
    {
        webkit_policy_decision_ignore(entry.second);
        g_object_unref(entry.second);
    }
    m_Decisions.clear();
    m_Touches.clear();
    m_PointerDown = false;
    // The former view's script goes before the blank page loads, so it does not run there.
    setPageScript("");
    webkit_web_view_stop_loading(m_View);
    // Sets the loading flag that CreatePage waits on before it hands this page out again.
    loadHTML("", "about:blank");
}

void PageWPE::queue(Event event)
{
    // Frames come often: one pending notice is enough.
    if (event.kind == Event::kFrame)
        for (const Event& pending : m_Events)
            if (pending.kind == Event::kFrame)
                return;
    m_Events.push_back(std::move(event));
}

void PageWPE::deliverEvents()
{
    std::vector<Event> events;
    // Taken out first, since a client's call may queue more events; those wait for the next
    // delivery.
    events.swap(m_Events);
    for (Event& event : events)
    {
        // The client may release the page from any event (its view closes).
        if (m_Client == nullptr)
        {
            // Nobody is left to answer, so the navigation is refused, which also gives up its
            // reference.
            if (event.kind == Event::kNavigation)
                decide(event.decision, false);
            continue;
        }
        switch (event.kind)
        {
            case Event::kNavigation: m_Client->enginePageNavigation(event.decision, event.url, event.number, true, false); break;
            case Event::kStarted: m_Client->enginePageLoadStarted(event.url, false); break;
            case Event::kFinished: m_Client->enginePageLoadFinished(event.number); break;
            case Event::kFailed: m_Client->enginePageLoadFailed(event.number); break;
            case Event::kMessage: m_Client->enginePageMessage(event.text, event.url); break;
            case Event::kFrame: m_Client->enginePageNewFrame(); break;
            case Event::kEnded: m_Client->enginePageEnded(event.text); break;
        }
    }
}

// Settles downloads and new windows on the spot and leaves navigations to the client. TRUE tells
// WebKit that the decision is dealt with here, now or later.
gboolean PageWPE::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    PageWPE* self = static_cast<PageWPE*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    {
        // What the engine cannot show it would download: nothing is saved.
        WebKitResponsePolicyDecision* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response))
            webkit_policy_decision_use(decision);
        else
        {
            EngineLog(std::string("WebView: did not download ") + webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        // Pages open no windows of their own.
        EngineLog(std::string("WebView: did not open a window for ") + (uri != nullptr ? uri : ""));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (self->m_Client == nullptr)
    {
        // The spare's own blank page.
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    const uint64_t id = self->m_NextDecision++;
    // The extra reference keeps the decision open after this handler returns; the engine holds the
    // navigation until decide answers it.
    self->m_Decisions[id] = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    Event event{Event::kNavigation};
    event.decision = id;
    event.url = uri != nullptr ? uri : "";
    event.number = (int)webkit_navigation_action_get_navigation_type(action);
    self->queue(std::move(event));
    return TRUE;
}

void PageWPE::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent loadEvent, gpointer data)
{
    PageWPE* self = static_cast<PageWPE*>(data);
    if (loadEvent == WEBKIT_LOAD_STARTED)
    {
        self->m_Loading = true;
        // A new load clears the failure of the last one and makes the page count as waiting again.
        self->m_Failed = self->m_GaveUp = false;
        Event event{Event::kStarted};
        const char* uri = webkit_web_view_get_uri(view);
        event.url = uri != nullptr ? uri : "";
        self->queue(std::move(event));
    }
    else if (loadEvent == WEBKIT_LOAD_COMMITTED)
    {
        // The frames from here on show the new page.
        self->m_AwaitingFrame = true;
    }
    else if (loadEvent == WEBKIT_LOAD_FINISHED)
    {
        self->m_Loading = false;
        // WebKit reports a failed load as finished too. The client has its failure event already
        // and gets no second verdict.
        if (self->m_Failed)
            return;
        ReportFirstPage();
        Event event{Event::kFinished};
        // The status stays 0 when there is no response to ask.
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view))
            if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
                event.number = (int)webkit_uri_response_get_status_code(response);
        self->queue(std::move(event));
    }
}

gboolean PageWPE::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
{
    PageWPE* self = static_cast<PageWPE*>(data);
    // Read by OnLoadChanged when the finish of this same load follows.
    self->m_Failed = true;
    self->m_Loading = false;
    Event event{Event::kFailed};
    event.number = MapError(error);
    self->queue(std::move(event));
    // The engine's own error page is not shown.
    return TRUE;
}

void PageWPE::OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    PageWPE* self = static_cast<PageWPE*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
    {
        EngineLog("WebView bridge: refused a page message that is not text");
        return;
    }
    Event event{Event::kMessage};
    gchar* text = jsc_value_to_string(value);
    event.text = text != nullptr ? text : "";
    g_free(text);
    // Read on arrival, not at delivery, when the view may already show another address.
    const char* uri = webkit_web_view_get_uri(self->m_View);
    event.url = uri != nullptr ? uri : "";
    self->queue(std::move(event));
}

// The engine as a whole counts as failed after this, not just the page: CreatePage answers null
// from now on, while existing pages stay until they are released.
void PageWPE::OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    PageWPE* self = static_cast<PageWPE*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED           ? "it crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded its memory limit"
                                                                           : "it was ended";
    Engine& engine = TheEngine();
    // A page process that cannot live on this machine would fail the next
    // page too: pages record from now on.
    if (!engine.failed)
        EngineLog(std::string("WebView: the web engine's page process ended (") + why + "); pages show as recording panels from now on");
    engine.failed = true;
    self->m_Ended = true;
    // Nothing more will come from this page, so Pump must not wait for it.
    self->m_Loading = self->m_AwaitingFrame = false;
    Event event{Event::kEnded};
    event.text = why;
    self->queue(std::move(event));
}

void PageWPE::takeFrame(wpe_fdo_shm_exported_buffer* buffer)
{
    wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
    if (shm == nullptr)
        return;
    const uint32_t format = wl_shm_buffer_get_format(shm);
    // Both formats lie in memory as B, G, R, A or unused on a little-endian machine, which is the
    // order OverlayImage takes. A frame in another format is skipped and leaves the last image in
    // place.
    if (format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XRGB8888)
        return;
    // The memory is shared with the page process, which could shrink it during the copy; between
    // begin and end libwayland catches the fault that reading it would raise.
    wl_shm_buffer_begin_access(shm);
    const int width = wl_shm_buffer_get_width(shm), height = wl_shm_buffer_get_height(shm), stride = wl_shm_buffer_get_stride(shm);
    const uint8_t* pixels = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
    // Pages are opaque (white unless they say otherwise).
    if (m_Image && m_Image->pixelWidth() == width && m_Image->pixelHeight() == height)
        m_Image->UpdateFromBGRA(pixels, stride);
    else
        m_Image = OverlayImage::FromBGRA(pixels, width, height, stride);
    wl_shm_buffer_end_access(shm);
    m_AwaitingFrame = false;
    queue(Event{Event::kFrame});
}

void PageWPE::load(const std::string& url)
{
    // Set here and not left to the engine's signal, which comes only after the navigation is
    // allowed; Pump would otherwise see nothing to wait for in between.
    m_Loading = true;
    m_GaveUp = false;
    webkit_web_view_load_uri(m_View, url.c_str());
}

void PageWPE::loadHTML(const std::string& html, const std::string& baseURL)
{
    m_Loading = true;
    m_GaveUp = false;
    webkit_web_view_load_html(m_View, html.c_str(), baseURL.c_str());
}

void PageWPE::stop()
{
    webkit_web_view_stop_loading(m_View);
}

void PageWPE::decide(uint64_t decision, bool allow)
{
    auto found = m_Decisions.find(decision);
    // An unknown or already answered number is ignored, so answering twice does nothing.
    if (found == m_Decisions.end())
        return;
    if (allow)
        webkit_policy_decision_use(found->second);
    else
    {
        webkit_policy_decision_ignore(found->second);
        // A refused navigation starts no load of its own.
        if (m_Loading && !webkit_web_view_is_loading(m_View))
            m_Loading = false;
    }
    g_object_unref(found->second);
    m_Decisions.erase(found);
}

// The outcome of one script call, shared by evaluate and its callback so that it lasts for
// whichever of the two ends later.
struct Evaluation
{
    bool done = false;
    bool ok = false;
    std::string value;
};

void EvaluationDone(GObject* source, GAsyncResult* result, gpointer data)
{
    // Owned by the call: it may have given up waiting already.
    std::shared_ptr<Evaluation>* evaluation = static_cast<std::shared_ptr<Evaluation>*>(data);
    GError* error = nullptr;
    WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr)
    {
        JSCValue* js = webkit_javascript_result_get_js_value(value);
        // A script that yields null or undefined still succeeds, with an empty value. Other values
        // arrive as JavaScript would print them: 42 as "42".
        if (!jsc_value_is_null(js) && !jsc_value_is_undefined(js))
        {
            gchar* text = jsc_value_to_string(js);
            (*evaluation)->value = text != nullptr ? text : "";
            g_free(text);
        }
        (*evaluation)->ok = true;
        webkit_javascript_result_unref(value);
    }
    else
    {
        EngineLog(std::string("WebView: a script in the page failed: ") + (error != nullptr ? error->message : "no answer"));
        g_clear_error(&error);
    }
    (*evaluation)->done = true;
    // Frees the callback's own share. If evaluate has already given up, this is the last one and
    // the result goes with it.
    delete evaluation;
}

// Runs a script and waits for its answer by running the main context. Signals that arrive
// meanwhile only queue their events, as no delivery is passed to PumpUntil. 'result' is left
// untouched on a timeout and is empty when the script failed.
bool PageWPE::evaluate(const std::string& script, std::string& result, double timeoutSeconds)
{
    auto evaluation = std::make_shared<Evaluation>();
    webkit_web_view_run_javascript(m_View, script.c_str(), nullptr, EvaluationDone, new std::shared_ptr<Evaluation>(evaluation));
    if (!PumpUntil([evaluation] { return evaluation->done; }, timeoutSeconds))
    {
        EngineLog("WebView: a script in the page gave no answer in " + std::to_string((int)timeoutSeconds) + " s");
        return false;
    }
    result = evaluation->value;
    return evaluation->ok;
}

void PageWPE::run(const std::string& script)
{
    // Without a callback neither the value nor an error of the script is reported.
    webkit_web_view_run_javascript(m_View, script.c_str(), nullptr, nullptr, nullptr);
}

void PageWPE::setPageScript(const std::string& script)
{
    // Only the injected scripts go; the message handler stays registered. The new script runs from
    // the next document on, in its top frame and ahead of the page's own scripts.
    webkit_user_content_manager_remove_all_scripts(m_Content);
    if (script.empty())
        return;
    WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_Content, user);
    webkit_user_script_unref(user);
}

void PageWPE::resize(double width, double height, double scale)
{
    // Compared in whole units, as the backend takes them: a change from 320.2 to 320.4 sends
    // nothing.
    if (std::lround(width) != std::lround(m_Width) || std::lround(height) != std::lround(m_Height))
    {
        m_Width = width;
        m_Height = height;
        wpe_view_backend_dispatch_set_size(m_Backend, (uint32_t)std::lround(width), (uint32_t)std::lround(height));
    }
    // A zero or negative scale is ignored and the last one stays.
    if (scale > 0 && scale != m_Scale)
    {
        m_Scale = scale;
        wpe_view_backend_dispatch_set_device_scale_factor(m_Backend, (float)scale);
    }
}

// Phase 0 is a press, 1 a move, and 2 or more a release. Positions come in view units and are
// scaled here: x = 10.4 at scale 2 becomes pixel 21.
void PageWPE::touch(int phase, int finger, double x, double y, bool asPointer)
{
    const uint32_t time = (uint32_t)(g_get_monotonic_time() / 1000);
    // The engine takes input in device pixels and divides by the page's
    // scale itself.
    const int px = (int)std::lround(x * m_Scale), py = (int)std::lround(y * m_Scale);
    // A press that began as the pointer stays one until its release, even if a later call asks for
    // touch.
    if (asPointer || m_PointerDown)
    {
        // One mouse: the first finger drives it.
        if (phase == 0 && m_PointerDown)
            return;
        // The motion goes first so that the button event finds the pointer already at its place.
        wpe_input_pointer_event motion = {wpe_input_pointer_event_type_motion, time, px, py, 0, 0,
                                          m_PointerDown ? (uint32_t)wpe_input_pointer_modifier_button1 : 0u};
        wpe_view_backend_dispatch_pointer_event(m_Backend, &motion);
        if (phase == 1)
            return;
        const bool down = phase == 0;
        wpe_input_pointer_event button = {wpe_input_pointer_event_type_button, time, px, py, 1, down ? 1u : 0u,
                                          down ? (uint32_t)wpe_input_pointer_modifier_button1 : 0u};
        wpe_view_backend_dispatch_pointer_event(m_Backend, &button);
        m_PointerDown = down;
        return;
    }
    auto found = std::find_if(m_Touches.begin(), m_Touches.end(), [finger](const TouchPoint& t) { return t.finger == finger; });
    // A second press of a finger that is already down adds no entry; its position is just updated.
    if (phase == 0 && found == m_Touches.end())
        found = m_Touches.insert(m_Touches.end(), TouchPoint{finger, px, py});
    // A move or release without a known press is dropped, as can happen after detach has cleared
    // the list.
    if (found == m_Touches.end())
        return;
    found->x = px;
    found->y = py;
    const wpe_input_touch_event_type type = phase == 0   ? wpe_input_touch_event_type_down
                                            : phase == 1 ? wpe_input_touch_event_type_motion
                                                         : wpe_input_touch_event_type_up;
    std::vector<wpe_input_touch_event_raw> points;
    // Each event carries all fingers that are down. The one that changed has the event's type; the
    // others are sent as moves at their last position.
    for (const TouchPoint& t : m_Touches)
        points.push_back({t.finger == finger ? type : wpe_input_touch_event_type_motion, time, t.finger, t.x, t.y});
    wpe_input_touch_event event = {points.data(), points.size(), type, finger, time, 0};
    wpe_view_backend_dispatch_touch_event(m_Backend, &event);
    // Removed only after dispatching, so the release event still contains the finger.
    if (phase >= 2)
        m_Touches.erase(found);
}

void PageWPE::scroll(double x, double y, double dx, double dy)
{
    const uint32_t time = (uint32_t)(g_get_monotonic_time() / 1000);
    const int px = (int)std::lround(x * m_Scale), py = (int)std::lround(y * m_Scale);
    // A precise (smooth) two-axis scroll in device pixels, which the engine
    // divides by the page's scale; its deltas count towards the page's top
    // and left.
    wpe_input_axis_2d_event event = {};
    event.base.type = (wpe_input_axis_event_type)(wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
    event.base.time = time;
    event.base.x = px;
    event.base.y = py;
    // The sign turns because of that direction: dy = 30 at scale 2 is sent as -60.
    event.x_axis = -dx * m_Scale;
    event.y_axis = -dy * m_Scale;
    wpe_view_backend_dispatch_axis_event(m_Backend, &event.base);
}

std::string PageWPE::currentURL() const
{
    const char* uri = webkit_web_view_get_uri(m_View);
    return uri != nullptr ? uri : "";
}

// Whether bubblewrap can make the sandbox here (a container may not let it).
// Asked at the first page, on the main thread: the probe is spawned without
// copying the player's address space (a fork of it costs tens of
// milliseconds of that frame), with only its standard streams.
bool SandboxStarts(std::string& why)
{
    gchar* bwrap = g_find_program_in_path("bwrap");
    if (bwrap == nullptr)
    {
        why = "bubblewrap (bwrap) is not installed";
        return false;
    }
    int errors[2] = {-1, -1};
    // Close-on-exec keeps both ends out of other processes started meanwhile. The duplicate on
    // descriptor 2 below does not carry the flag, so the probe keeps its error stream.
    if (pipe2(errors, O_CLOEXEC) != 0)
    {
        why = std::string("bubblewrap did not start: ") + strerror(errno);
        g_free(bwrap);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A trial run of "true" with a read-only root, its own /dev and /proc and all namespaces
    // unshared. Exit status 0 means the machine lets bubblewrap set this up.
    const char* argv[] = {bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--unshare-all", "--die-with-parent", "true", nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, bwrap, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read below ends only when no writer is left, so this process must close its copy of the
    // write end first.
    close(errors[1]);
    std::string text;
    char buffer[512];
    // Reads to the end before waiting for the child: waiting first could hang with the child
    // blocked on a full pipe. An interrupted read is retried, and nothing is read when the spawn
    // failed.
    for (ssize_t n; spawned == 0 && (n = read(errors[0], buffer, sizeof(buffer))) != 0;)
        if (n > 0)
            text.append(buffer, (size_t)n);
        else if (errno != EINTR)
            break;
    close(errors[0]);
    int status = 0;
    while (spawned == 0 && waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    const bool ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok)
    {
        gchar* stripped = g_strstrip(g_strdup(text.c_str()));
        // posix_spawn returns its error number directly, so 'spawned' is used here and not errno.
        why = spawned == 0 ? std::string("bubblewrap cannot make one here: ") + stripped
                           : std::string("bubblewrap did not start: ") + strerror(spawned);
        g_free(stripped);
    }
    g_free(bwrap);
    return ok;
}

// Runs once. The checks that can fail come before the context is created, and the sandbox, proxy
// and cache settings are in place before the first page starts a process. On false, 'why'
// completes the sentence CreatePage logs.
bool StartEngine(Engine& engine, std::string& why)
{
    engine.startTime = NowSeconds();
    const char* override = getenv("WEBKIT_EXEC_PATH");
    // An override that is set but empty counts as unset.
    const std::string folder = override != nullptr && *override != 0 ? override : VELMO_WPE_EXEC_DIR;
    for (const char* process : {"WPEWebProcess", "WPENetworkProcess"})
        if (access((folder + "/" + process).c_str(), X_OK) != 0)
        {
            why = "its process " + folder + "/" + process + " is missing";
            return false;
        }
    // The backend library is loaded by name first; its shared-memory setup runs only if that
    // worked.
    if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1") || !wpe_fdo_initialize_shm())
    {
        why = "its display backend (libWPEBackend-fdo-1.0) did not start";
        return false;
    }
    engine.context = webkit_web_context_new_ephemeral();
    std::string sandboxWhy;
    engine.sandboxed = SandboxStarts(sandboxWhy);
    // WebKit takes this setting only before the context has started a page process.
    if (engine.sandboxed)
        webkit_web_context_set_sandbox_enabled(engine.context, TRUE);
    else
        EngineLog("WebView: the web engine's page processes run without their sandbox: " + sandboxWhy);
    webkit_web_context_set_cache_model(engine.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Requests to anything but the loopback go to a proxy on the loopback
    // where nothing answers.
    const gchar* loopback[] = {"localhost", "127.0.0.0/8", "::1", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", loopback);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(engine.context),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    // Cancels downloads that begin in some other way than through a response refused in
    // OnDecidePolicy.
    g_signal_connect(engine.context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                         webkit_download_cancel(download);
                     }),
                     nullptr);
    EngineLog("WebView: started the web engine (WPE WebKit " + std::to_string(webkit_get_major_version()) + "." +
              std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version()) + ")");
    return true;
}

void Deliver()
{
    Engine& engine = TheEngine();
    ++engine.delivering;
    // Works on a copy, as a client may create or release pages while it is called. Each page is
    // looked up again before use, and a page added meanwhile is served next time.
    const std::vector<PageWPE*> pages = engine.pages;
    for (PageWPE* page : pages)
        if (std::find(engine.pages.begin(), engine.pages.end(), page) != engine.pages.end())
            page->deliverEvents();
    --engine.delivering;
    if (engine.delivering == 0)
    {
        std::vector<PageWPE*> released;
        // Releases asked for during the delivery are carried out now. They had to wait because the
        // page's own deliverEvents could still have been running; with the count back at 0,
        // ReleasePage acts at once.
        released.swap(engine.released);
        for (PageWPE* page : released)
            ReleasePage(page);
    }
}

bool AnyPageWaiting()
{
    // The spare is left out: no view shows its blank page, so no frame should wait for it.
    for (PageWPE* page : TheEngine().pages)
        if (page != TheEngine().spare && page->waiting())
            return true;
    return false;
}

// At each overlay frame: the engine's pending work, then its events.
void Pump()
{
    Engine& engine = TheEngine();
    // Reached from inside a client's call: the events are already being delivered further up the
    // stack.
    if (engine.delivering > 0)
        return;
    // Never blocks, and stops after 64 passes so that a busy engine cannot hold up the frame; what
    // is left runs at the next one.
    for (int pass = 0; pass < 64 && g_main_context_iteration(nullptr, FALSE); ++pass)
    {
    }
    Deliver();
    // Deliver runs between passes because a load can depend on the client: its navigation stays
    // held until enginePageNavigation has been answered. Without that the wait would run to its
    // limit.
    if (engine.waitsForLoads && AnyPageWaiting() && !PumpUntil([] { return !AnyPageWaiting(); }, 10.0, Deliver))
    {
        // Once per load: a page that never ends does not hold every frame.
        EngineLog("WebView: a page did not load within 10 s; the frames go on without waiting for it");
        for (PageWPE* page : engine.pages)
            page->giveUpWaiting();
    }
    // With no page left but the spare there is nothing to drive, so the observer goes; CreatePage
    // adds it again.
    if (engine.pages.empty() || (engine.pages.size() == 1 && engine.pages[0] == engine.spare))
        OverlayApplication::Shared().removeFrameObserver(&engine);
}

void EnsurePump()
{
    Engine& engine = TheEngine();
    // The engine's address is the key under which Pump later removes this observer.
    OverlayApplication::Shared().addFrameObserver(&engine, [](double) { Pump(); });
}

// Ends a page in one of three ways: put off while events are being delivered, kept as the spare if
// there is none and the engine still works, or deleted.
void ReleasePage(PageWPE* page)
{
    Engine& engine = TheEngine();
    if (engine.delivering > 0)
    {
        engine.released.push_back(page);
        return;
    }
    if (engine.spare == nullptr && !page->ended() && !engine.failed)
    {
        page->detach();
        engine.spare = page;
        return;
    }
    delete page;
}

// Starts the engine at the first call and hands out the spare page or a new one. Null means the
// engine is not usable, now or later.
std::shared_ptr<WebEnginePage> CreatePage(WebEnginePageClient& client, double width, double height, double scale, const std::string& pageScript)
{
    Engine& engine = TheEngine();
    if (!engine.started)
    {
        engine.started = true;
        std::string why;
        if (!StartEngine(engine, why))
        {
            engine.failed = true;
            EngineLog("WebView: the web engine cannot start (" + why + "); pages show as recording panels");
        }
    }
    if (engine.failed)
        return nullptr;
    // Taken out of the engine first, so the page no longer counts as the spare while the context
    // runs below.
    PageWPE* page = engine.spare;
    engine.spare = nullptr;
    if (page != nullptr)
    {
        // Its blank page first, so none of its events reach the new view.
        PumpUntil([page] { return !page->loading(); }, 2.0);
        g_main_context_iteration(nullptr, FALSE);
    }
    else
        page = new PageWPE(width, height, scale);
    page->attach(&client, width, height, scale, pageScript);
    EnsurePump();
    // The last reference does not delete the page directly. The client is forgotten at once, since
    // it may be gone right after this, while ReleasePage decides whether the page is kept, put off
    // or deleted.
    return std::shared_ptr<WebEnginePage>(page, [](WebEnginePage* released) {
        PageWPE* gone = static_cast<PageWPE*>(released);
        gone->forgetClient();
        ReleasePage(gone);
    });
}

void SetWaitsForLoads(bool wait)
{
    // Read by Pump at each frame, so a change applies from the next one.
    TheEngine().waitsForLoads = wait;
}
} // namespace

// Exported with an unmangled name, so it can be looked up by that name in the loaded library. The
// table is static and stays valid as long as the library is loaded.
extern "C" __attribute__((visibility("default"))) const WebEngineModuleInterface* VelmoWebEngineModule()
{
    static const WebEngineModuleInterface module = {CreatePage, SetWaitsForLoads};
    return &module;
}
