/*
 * Runs each load of a web view under a number: start() asks the delegate, numbers the load and
 * sends it to the engine page or, where there is none, to startRecorded()'s disk check or HTTP
 * transfer. Outcomes other than a cancel end in finishLoad(), which accepts only the number held
 * in m_Loading, so late results of replaced or stopped loads are dropped. mayLoad() decides which
 * addresses pass, both for the view's own loads and for navigations the engine asks about. Results
 * that come later hold the view weakly, since it may be gone by then.
 */
#include "Platform/WebView/WebView.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Platform/HTTP/HttpConnection.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCanvas.h"
#include "Platform/WebView/WebViewScriptBridge.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Plain pointers in order of construction. The constructor adds a view and the destructor removes
// it, so no entry outlives its view.
std::vector<WebView*>& Pages()
{
    static std::vector<WebView*> pages;
    return pages;
}

Http::TransferQueue& WebViewQueue()
{
    // Not deleted, so that a transfer still running at exit does not meet a destroyed queue.
    static Http::TransferQueue* queue = new Http::TransferQueue("WebView", 4);
    return *queue;
}

bool HasPrefix(const std::string& text, const char* prefix)
{
    const size_t n = strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower((unsigned char)text[i]) != prefix[i])
            return false;
    return true;
}

// "file:///a/b%20c" → "/a/b c".
std::string FilePath(const std::string& url)
{
    std::string path = url.substr(7);
    const size_t end = path.find_first_of("?#");
    if (end != std::string::npos)
        path.resize(end);
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i)
    {
        // A percent sign without two hex digits after it is kept as it stands ("50%" stays "50%"),
        // and the digit test keeps stoi from throwing.
        if (path[i] == '%' && i + 2 < path.size() && isxdigit((unsigned char)path[i + 1]) && isxdigit((unsigned char)path[i + 2]))
        {
            decoded += (char)std::stoi(path.substr(i + 1, 2), nullptr, 16);
            i += 2;
        }
        else
            decoded += path[i];
    }
    return decoded;
}

// "/a/./b/../c" → "/a/c"; empty when the path is not absolute or climbs
// above the root.
std::string NormalPath(const std::string& path)
{
    // C calls such as stat() stop at a NUL, so a path holding one would be checked as one name and
    // opened as another.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return "";
    std::vector<std::string> parts;
    size_t at = 1;
    // The loop also runs when at equals the size, which gives "/a/" an empty last part. Empty
    // parts are dropped, so "//a/" becomes "/a".
    while (at <= path.size())
    {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..")
        {
            if (parts.empty())
                return "";
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// The host of an http(s) URL's authority, without user info and port.
std::string URLHost(const std::string& url)
{
    const size_t begin = url.find("://");
    if (begin == std::string::npos)
        return "";
    // With no '/', '?' or '#' after the authority the search gives npos, and substr cuts the
    // resulting huge length at the end of the text.
    std::string authority = url.substr(begin + 3, url.find_first_of("/?#", begin + 3) - (begin + 3));
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    // An IPv6 host holds colons, so it is cut at its bracket: "[::1]:80" gives "[::1]". Without a
    // closing bracket npos + 1 wraps to 0 and the host is empty, which is no loopback host.
    if (!authority.empty() && authority[0] == '[')
        return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

// localhost, [::1] and 127.x.y.z (four decimal parts).
bool IsLoopbackHost(std::string host)
{
    for (char& c : host)
        c = (char)tolower((unsigned char)c);
    if (host == "localhost" || host == "[::1]")
        return true;
    int parts = 0;
    size_t at = 0;
    // The "<=" gives a host ending in a dot an empty last part, so "127.0.0.1." is refused. The
    // short form "127.1" passes each part's test but has two parts, not four.
    while (at <= host.size())
    {
        size_t end = host.find('.', at);
        if (end == std::string::npos)
            end = host.size();
        const std::string part = host.substr(at, end - at);
        // The length and digit tests stand before stoi, which therefore sees one to three digits
        // and cannot throw.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
        if (parts == 0 && part != "127")
            return false;
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

void LogText(const std::string& text)
{
    LogMessage(text.c_str(), 0, "", 0, kLogModeLog, 0, 0, nullptr);
}
} // namespace

// A code without a text of its own gets the general one, so the result is never empty.
std::string WebViewErrorDescription(int code)
{
    switch (code)
    {
        case kWebViewErrorCancelled: return "The operation was cancelled.";
        case kWebViewErrorFileDoesNotExist: return "The requested file does not exist.";
        case kWebViewErrorBadServerResponse: return "The server sent a reply that is not a page.";
        case kWebViewErrorUnknown: return "The page could not be loaded.";
        case Http::kErrorTimedOut: return "The request timed out.";
        case Http::kErrorCannotFindHost: return "A server with the specified hostname could not be found.";
        case Http::kErrorCannotConnectToHost: return "Could not connect to the server.";
        case Http::kErrorUnsupportedURL: return "The URL is not supported.";
        case Http::kErrorBadURL: return "The URL is not valid.";
        case Http::kErrorNotConnectedToInternet: return "The Internet connection appears to be offline.";
        case Http::kErrorSecureConnectionFailed: return "A secure connection to the server could not be made.";
        default: return "The page could not be loaded.";
    }
}

// One HTTP transfer of a page; its outcome goes to the main thread.
struct WebView::Fetch : Http::Delegate
{
    // Weak, because the view owns the fetch through m_Fetch: a strong pointer back would keep both
    // alive.
    std::weak_ptr<OverlayView> view;
    uint64_t load = 0;
    int32_t status = 0;
    std::unique_ptr<Http::Connection> connection;

    // The task takes copies of the view pointer and the load number rather than this, as the fetch
    // may be destroyed before the task runs.
    void Report(int code, const std::string& description)
    {
        std::weak_ptr<OverlayView> target = view;
        const uint64_t id = load;
        OverlayApplication::Shared().performOnMainThread([target, id, code, description] {
            if (auto page = std::static_pointer_cast<WebView>(target.lock()))
                page->finishLoad(id, code, description);
        });
    }
    void OnResponse(const Http::Response& response) override { status = response.status; }
    void OnData(const uint8_t*, size_t) override {}
    void OnBodySent(uint64_t, uint64_t, uint64_t) override {}
    ChallengeAnswer OnChallenge(int) override { return kCancelChallenge; }
    void OnRedirect(const Http::Response& response, const std::string& location) override
    {
        // Followed by the page as a navigation of its own.
        std::weak_ptr<OverlayView> target = view;
        const uint64_t id = load;
        // The number is compared first, so a redirect of a replaced load starts nothing. Going
        // through start() means the delegate is asked and mayLoad() applied for the new address
        // too, and the load that was redirected ends as cancelled.
        OverlayApplication::Shared().performOnMainThread([target, id, location] {
            auto page = std::static_pointer_cast<WebView>(target.lock());
            if (page && page->m_Loading == id)
                page->start(location, kWebViewNavigationOther);
        });
    }
    size_t ReadBody(uint8_t*, size_t, bool& finished) override
    {
        finished = true;
        return 0;
    }
    void OnFailed(int32_t code) override { Report(code, WebViewErrorDescription(code)); }
    void OnFinished() override
    {
        // A transfer that completes with an error status is still a failed page: 404 reports
        // -1011, 200 reports 0.
        if (status >= 400)
            Report(kWebViewErrorBadServerResponse, "The server answered with status " + std::to_string(status) + ".");
        else
            Report(0, "");
    }
};

WebView::WebView(const OverlayRect& frame) : OverlayView(frame)
{
    setBackgroundColor(OverlayColor::White());
    m_Font = OverlayFont::System(14);
    Pages().push_back(this);
}

WebView::~WebView()
{
    // Done first, so that FrontmostPage() cannot find a view being taken down. The delegate and
    // the bridge are borrowed and are not deleted here.
    Pages().erase(std::remove(Pages().begin(), Pages().end(), this), Pages().end());
    m_Page.reset();
    m_Fetch.reset();
}

WebView* WebView::FrontmostPage()
{
    // Walks from the newest view back and skips those in no window; null when none is shown.
    for (auto it = Pages().rbegin(); it != Pages().rend(); ++it)
        if ((*it)->window() != nullptr)
            return *it;
    return nullptr;
}

// The folder is stored absolute and normalized because mayLoad() compares it as text:
// "web/../pages" set while running in "/app" is kept as "/app/pages". An empty folder, or one that
// climbs above the root, allows no files.
void WebView::setLocalFolder(const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && path[0] != '/')
    {
        char here[4096];
        path = std::string(getcwd(here, sizeof(here)) != nullptr ? here : "") + "/" + path;
    }
    m_LocalFolder = path.empty() ? "" : NormalPath(path);
}

bool WebView::mayLoad(const std::string& url) const
{
    if (url == "about:blank" || url == "about:srcdoc")
        return true;
    if (HasPrefix(url, "file://"))
    {
        std::string rest = url.substr(7);
        if (HasPrefix(rest, "localhost/"))
            rest = rest.substr(9);
        if (m_LocalFolder.empty() || rest.empty() || rest[0] != '/')
            return false;
        // Decoding comes before normalizing, so that "%2e%2e" is resolved as ".." and the
        // comparison sees the path's real place.
        const std::string path = NormalPath(FilePath("file://" + rest));
        // The slash after the folder's name matters: with "/app/web", "/app/web/a.html" passes and
        // "/app/web2/a.html" does not. The folder itself is refused, being no longer than its own
        // name. The root already ends in a slash and so needs no second one.
        return !path.empty() && path.size() > m_LocalFolder.size() &&
               path.compare(0, m_LocalFolder.size(), m_LocalFolder) == 0 &&
               (m_LocalFolder == "/" || path[m_LocalFolder.size()] == '/');
    }
    if (HasPrefix(url, "http://") || HasPrefix(url, "https://"))
        return IsLoopbackHost(URLHost(url));
    return false;
}

void WebView::logRefused(const std::string& url) const
{
    LogText("WebView: did not load " + url + ": pages load only the bundle's files and the loopback address");
}

void WebView::loadRequest(const std::string& url)
{
    start(url, kWebViewNavigationOther);
}

// The base URL is not used. The type -1 lies below all navigation types, which makes start() skip
// the delegate's question.
void WebView::loadHTMLString(const std::string& html, const std::string&)
{
    // The text is the page of about:blank (its links and scripts may reach
    // only what the view may load).
    start("about:blank", -1, html);
}

void WebView::tapLink(const std::string& url)
{
    if (ensurePage())
    {
        // A link clicked in the page, which asks the delegate as any other.
        const std::string href = nlohmann::json(url).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The URL is written as a JSON string, so quotes and backslashes in it are escaped and it
        // stays a single literal in the script.
        m_Page->run("(function () { var a = document.createElement('a'); a.href = " + href +
                    "; document.documentElement.appendChild(a); a.click(); a.remove(); })();");
        return;
    }
    // The delegate is asked here with the link type, and -1 then keeps start() from asking a
    // second time.
    if (delegate == nullptr || delegate->webViewShouldStartLoad(*this, url, kWebViewNavigationLinkClicked))
        start(url, -1);
}

bool WebView::sendPageMessage(const std::string& handler, const std::string& jsonText)
{
    // Parsing without exceptions gives a discarded value for bad text, and nothing is sent in that
    // case.
    const nlohmann::json data = nlohmann::json::parse(jsonText, nullptr, false);
    if (data.is_discarded())
    {
        LogMessage(("WebView bridge: the message to " + handler + " is not JSON: " + jsonText).c_str(), 0, __FILE__, __LINE__,
                   kLogModeError, 0, 0, nullptr);
        return false;
    }
    if (m_Page)
    {
        const auto text = [](const nlohmann::json& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
        // Handler and data are dumped again as JSON, so the script holds values rather than the
        // caller's raw text. True means the script was handed to the page, not that a handler took
        // the message; a page without brixBridge ignores it.
        m_Page->run("window.brixBridge && window.brixBridge.callHandler(" + text(handler) + ", " + text(data) + ");");
        return true;
    }
    if (m_Bridge == nullptr)
    {
        LogMessage(("WebView: no script bridge on the page for " + handler).c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0, 0,
                   nullptr);
        return false;
    }
    return m_Bridge->receivePageMessage(handler, jsonText);
}

// The bridge is a borrowed pointer: it must be replaced or set to null here before it is
// destroyed. The engine page gets the new script at once; a page made later takes it in
// ensurePage().
void WebView::setScriptBridge(WebViewScriptBridge* bridge)
{
    m_Bridge = bridge;
    if (m_Page)
        m_Page->setPageScript(bridge != nullptr ? bridge->pageScript() : std::string());
}

void WebView::runInPage(const std::string& script)
{
    if (m_Page)
        m_Page->run(script);
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script)
{
    std::string result;
    if (!m_Page || !m_Page->evaluate(script, result, 2.0))
        return "";
    return result;
}

// The engine is tried once per view. After a failed creation, or once a page has ended,
// m_EngineTried stays set and the view keeps to recording.
bool WebView::ensurePage()
{
    if (m_Page)
        return true;
    if (m_EngineTried)
        return false;
    m_EngineTried = true;
    // A view may still have an empty frame, so the page is made at least one point wide and high.
    m_Page = WebEnginePage::Create(*this, std::max(1.0, frame().width), std::max(1.0, frame().height),
                                   OverlayApplication::Shared().screenScale(), m_Bridge != nullptr ? m_Bridge->pageScript() : std::string());
    return m_Page != nullptr;
}

void WebView::start(const std::string& url, int navigationType, const std::string& html)
{
    // The delegate is asked before anything changes, so a refusal leaves the current load, the URL
    // and the history as they were.
    if (navigationType >= 0 && delegate != nullptr && !delegate->webViewShouldStartLoad(*this, url, navigationType))
        return;
    // A newer load replaces the one in flight, which reports its cancel later.
    if (m_Loading != 0)
        stopLoading();
    m_URL = url;
    m_History.push_back(url);
    m_Loading = m_NextLoad++;
    setNeedsDisplay();
    if (delegate != nullptr)
        delegate->webViewDidStartLoad(*this);
    const uint64_t load = m_Loading;
    // A refused address still counts as a started load: the delegate has heard did-start and then
    // gets -1009 as its end.
    if (!mayLoad(url))
    {
        logRefused(url);
        reportLater(load, kWebViewErrorNotConnectedToInternet, WebViewErrorDescription(kWebViewErrorNotConnectedToInternet));
        return;
    }
    if (ensurePage())
    {
        // Set before the engine is called, so that its next navigation question and start report
        // are taken as this load's. Otherwise the delegate would be asked twice and the history
        // would hold the URL twice.
        m_OwnStartPending = m_OwnNavigationPending = true;
        if (url == "about:blank")
            m_Page->loadHTML(html, url);
        else
            m_Page->load(url);
        return;
    }
    startRecorded(url, load);
}

// The load's number travels with the result, so if another load has begun by then finishLoad()
// drops it.
void WebView::reportLater(uint64_t load, int code, const std::string& description)
{
    std::weak_ptr<OverlayView> self = weak_from_this();
    OverlayApplication::Shared().performOnMainThread([self, load, code, description] {
        if (auto page = std::static_pointer_cast<WebView>(self.lock()))
            page->finishLoad(load, code, description);
    });
}

void WebView::startRecorded(const std::string& url, uint64_t load)
{
    if (url == "about:blank")
    {
        reportLater(load, 0, "");
        return;
    }
    if (HasPrefix(url, "file://"))
    {
        // The file is only looked up, not read. A folder is not a regular file and fails like a
        // missing one, with -1100.
        struct stat info;
        const bool found = stat(FilePath(url).c_str(), &info) == 0 && S_ISREG(info.st_mode);
        reportLater(load, found ? 0 : kWebViewErrorFileDoesNotExist, found ? "" : WebViewErrorDescription(kWebViewErrorFileDoesNotExist));
        return;
    }
    Http::URLParts parts;
    if (!Http::SplitURL(url, parts))
    {
        reportLater(load, Http::kErrorBadURL, WebViewErrorDescription(Http::kErrorBadURL));
        return;
    }
    auto fetch = std::make_shared<Fetch>();
    fetch->view = weak_from_this();
    fetch->load = load;
    Http::Request request;
    request.url = url;
    fetch->connection.reset(new Http::Connection(WebViewQueue(), request, *fetch));
    m_Fetch = fetch;
    fetch->connection->Start();
}

void WebView::stopLoading()
{
    if (m_Loading == 0)
        return;
    // The stop is reported later, as the platform does, to the delegate the
    // view has then.
    std::weak_ptr<OverlayView> self = weak_from_this();
    // Cleared before the page and the transfer are stopped, so whatever they still report no
    // longer matches a load and the delegate hears of the cancel once.
    m_Loading = 0;
    OverlayApplication::Shared().performOnMainThread([self] {
        auto page = std::static_pointer_cast<WebView>(self.lock());
        if (page && page->delegate != nullptr)
            page->delegate->webViewDidFailLoad(*page, kWebViewErrorCancelled, WebViewErrorDescription(kWebViewErrorCancelled));
    });
    if (m_Page)
    {
        // The pending flags belong to the stopped load; left set, they would swallow the next
        // navigation the page starts itself.
        m_OwnStartPending = m_OwnNavigationPending = false;
        m_Page->stop();
    }
    if (m_Fetch)
        m_Fetch->connection->Cancel();
}

void WebView::finishLoad(uint64_t load, int code, const std::string& description)
{
    // If load 3 has replaced load 2, a late result for 2 ends here. The zero test is needed
    // because an idle view also holds 0.
    if (load != m_Loading || load == 0)
        return;
    // Cleared before the delegate is told, so that a new load begun inside its callback does not
    // cancel the one just ended.
    m_Loading = 0;
    setNeedsDisplay();
    if (delegate == nullptr)
        return;
    if (code == 0)
        delegate->webViewDidFinishLoad(*this);
    else
        delegate->webViewDidFailLoad(*this, code, description);
}

void WebView::enginePageNavigation(uint64_t decision, const std::string& url, int navigationType, bool, bool)
{
    // The delegate may close the page and drop this view.
    std::shared_ptr<OverlayView> keep = weak_from_this().lock();
    // The view's own load was put to the delegate in start(), so the first navigation of type
    // "other" after it is not asked about again. A link tapped meanwhile has another type and is
    // asked about as usual.
    const bool own = m_OwnNavigationPending && navigationType == kWebViewNavigationOther;
    if (own)
        m_OwnNavigationPending = false;
    bool allow = own || delegate == nullptr || delegate->webViewShouldStartLoad(*this, url, navigationType);
    // Checked even when the delegate agreed: its consent cannot widen what the view may load.
    if (allow && !mayLoad(url))
    {
        logRefused(url);
        allow = false;
    }
    // The delegate's callback may have led to the page being dropped, and then there is nothing to
    // answer.
    if (!m_Page)
        return;
    m_Page->decide(decision, allow);
    // A refused load of the view's own must still end, or isLoading() would stay true. A refused
    // link leaves the load state alone.
    if (!allow && own && m_Loading != 0)
    {
        m_OwnStartPending = false;
        finishLoad(m_Loading, kWebViewErrorNotConnectedToInternet, WebViewErrorDescription(kWebViewErrorNotConnectedToInternet));
    }
}

void WebView::enginePageLoadStarted(const std::string& url, bool)
{
    // start() already recorded this load and told the delegate, so the report only clears the
    // flag.
    if (m_OwnStartPending)
    {
        m_OwnStartPending = false;
        return;
    }
    // A navigation of the page's own (a link, a form, a script).
    m_URL = url;
    m_History.push_back(url);
    // A navigation of the page's own gets a number as well, so its end passes through finishLoad()
    // like any other.
    m_Loading = m_NextLoad++;
    setNeedsDisplay();
    if (delegate != nullptr)
        delegate->webViewDidStartLoad(*this);
}

void WebView::enginePageLoadFinished(int httpStatus)
{
    // While the view's own start is pending, a finish belongs to the page before it and must not
    // end the new load.
    if (m_Loading == 0 || m_OwnStartPending)
        return;
    if (httpStatus >= 400)
        finishLoad(m_Loading, kWebViewErrorBadServerResponse, "The server answered with status " + std::to_string(httpStatus) + ".");
    else
        finishLoad(m_Loading, 0, "");
}

// While the view's own start is pending only a cancel is ignored; any other code is taken as the
// new load's failure, even before its start was reported.
void WebView::enginePageLoadFailed(int code)
{
    // A load the view replaced ends cancelled before the new one starts.
    if (m_Loading == 0 || (m_OwnStartPending && code == kWebViewErrorCancelled))
        return;
    finishLoad(m_Loading, code, WebViewErrorDescription(code));
}

void WebView::enginePageMessage(const std::string& text, const std::string& pageURL)
{
    // The sender's address is tested by the same rule as loads, so a message from another page
    // does not reach the bridge.
    if (!mayLoad(pageURL))
    {
        LogMessage(("WebView bridge: refused a message from " + pageURL + ", a page the view may not load").c_str(), 0, __FILE__, __LINE__,
                   kLogModeWarning, 0, 0, nullptr);
        return;
    }
    if (m_Bridge == nullptr)
    {
        LogMessage("WebView bridge: a page message arrived with no bridge on the view", 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, nullptr);
        return;
    }
    // A handler called by the bridge may release the view's last owner; this pointer keeps it
    // alive until the call returns.
    std::shared_ptr<OverlayView> keep = weak_from_this().lock();
    m_Bridge->receiveEngineMessage(text);
}

void WebView::enginePageNewFrame()
{
    setNeedsDisplay();
}

// A load in flight ends with -1, since the page that would have reported it is gone. Later loads
// go through startRecorded().
void WebView::enginePageEnded(const std::string&)
{
    // The engine logged why; the view records from now on.
    std::shared_ptr<OverlayView> keep = weak_from_this().lock();
    m_Page.reset();
    setNeedsDisplay();
    if (m_Loading != 0)
        finishLoad(m_Loading, kWebViewErrorUnknown, WebViewErrorDescription(kWebViewErrorUnknown));
}

void WebView::setFrame(const OverlayRect& frame)
{
    OverlayView::setFrame(frame);
    if (m_Page)
        m_Page->resize(std::max(1.0, frame.width), std::max(1.0, frame.height), OverlayApplication::Shared().screenScale());
}

// Called only while m_Page exists. Phases 0 to 3 stand for began, moved, ended and cancelled, and
// the point is in the view's own coordinates.
void WebView::sendTouch(int phase, const OverlayTouch& touch)
{
    const OverlayPoint point = convertPointFromWindow(touch.location);
    m_Page->touch(phase, touch.finger, point.x, point.y, !scrollEnabled);
}

void WebView::touchesBegan(const OverlayTouch& touch)
{
    if (m_Page)
        sendTouch(0, touch);
    else
        OverlayView::touchesBegan(touch);
}

void WebView::touchesMoved(const OverlayTouch& touch)
{
    if (m_Page)
        sendTouch(1, touch);
    else
        OverlayView::touchesMoved(touch);
}

void WebView::touchesEnded(const OverlayTouch& touch)
{
    if (m_Page)
        sendTouch(2, touch);
    else
        OverlayView::touchesEnded(touch);
}

void WebView::touchesCancelled(const OverlayTouch& touch)
{
    if (m_Page)
        sendTouch(3, touch);
    else
        OverlayView::touchesCancelled(touch);
}

bool WebView::scrollWheel(const OverlayWheel& wheel)
{
    // False leaves the wheel unused by this view, both in the fallback and while scrolling is off.
    if (!m_Page || !scrollEnabled)
        return false;
    const OverlayPoint point = convertPointFromWindow(wheel.location);
    // A wheel turned away from the user shows what lies above.
    m_Page->scroll(point.x, point.y, wheel.stepsX * kWheelStepPoints, -wheel.stepsY * kWheelStepPoints);
    return true;
}

void WebView::drawContent(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    if (m_Page)
    {
        const OverlayRect& f = frame();
        // The scale drawn at may differ from the screen's, which setFrame() uses, so the page is
        // sized again before its frame is taken.
        m_Page->resize(std::max(1.0, f.width), std::max(1.0, f.height), scale);
        // A page that has no frame yet draws nothing here; the URL text is for the fallback alone.
        if (std::shared_ptr<OverlayImage> image = m_Page->frame())
        {
            canvas.PushClip(px);
            canvas.DrawImage(*image, px, alpha);
            canvas.PopClip();
        }
        return;
    }
    if (!m_Font || m_URL.empty() || m_URL == "about:blank")
        return;
    canvas.PushClip(px);
    // Margins are in points and px in pixels: at scale 2 the text starts 24 pixels in and is 48
    // narrower than the view.
    OverlayDrawTextLine(canvas, *m_Font, m_URL, {px.x + 12 * scale, px.y + 12 * scale, px.width - 24 * scale, 20 * scale}, scale,
                        OverlayColor::FromRGB255(90, 90, 90), alpha, kOverlayTextAlignLeft);
    canvas.PopClip();
}
