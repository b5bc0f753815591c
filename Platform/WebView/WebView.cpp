#include "Platform/WebView/WebView.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

#include "Platform/HTTP/HttpConnection.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCanvas.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::vector<WebView*>& Pages()
{
    static std::vector<WebView*> pages;
    return pages;
}

Http::TransferQueue& WebViewQueue()
{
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
} // namespace

std::string WebViewErrorDescription(int code)
{
    switch (code)
    {
        case kWebViewErrorCancelled: return "The operation was cancelled.";
        case kWebViewErrorFileDoesNotExist: return "The requested file does not exist.";
        case kWebViewErrorBadServerResponse: return "The server sent a reply that is not a page.";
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
    std::weak_ptr<OverlayView> view;
    uint64_t load = 0;
    int32_t status = 0;
    std::unique_ptr<Http::Connection> connection;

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
    Pages().erase(std::remove(Pages().begin(), Pages().end(), this), Pages().end());
    m_Fetch.reset();
}

WebView* WebView::FrontmostPage()
{
    for (auto it = Pages().rbegin(); it != Pages().rend(); ++it)
        if ((*it)->window() != nullptr)
            return *it;
    return nullptr;
}

void WebView::loadRequest(const std::string& url)
{
    start(url, kWebViewNavigationOther);
}

void WebView::loadHTMLString(const std::string&, const std::string&)
{
    // The text is not shown: the page is blank.
    start("about:blank", -1);
}

void WebView::tapLink(const std::string& url)
{
    if (delegate == nullptr || delegate->webViewShouldStartLoad(*this, url, kWebViewNavigationLinkClicked))
        start(url, -1);
}

void WebView::start(const std::string& url, int navigationType)
{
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
    std::weak_ptr<OverlayView> self = shared_from_this();
    auto report = [self, load](int code) {
        OverlayApplication::Shared().performOnMainThread([self, load, code] {
            if (auto page = std::static_pointer_cast<WebView>(self.lock()))
                page->finishLoad(load, code, code == 0 ? "" : WebViewErrorDescription(code));
        });
    };
    if (url == "about:blank")
    {
        report(0);
        return;
    }
    if (HasPrefix(url, "file://"))
    {
        struct stat info;
        report(stat(FilePath(url).c_str(), &info) == 0 && S_ISREG(info.st_mode) ? 0 : kWebViewErrorFileDoesNotExist);
        return;
    }
    Http::URLParts parts;
    if (!(HasPrefix(url, "http://") || HasPrefix(url, "https://")) || !Http::SplitURL(url, parts))
    {
        report(HasPrefix(url, "http") ? Http::kErrorBadURL : Http::kErrorUnsupportedURL);
        return;
    }
    auto fetch = std::make_shared<Fetch>();
    fetch->view = self;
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
    std::weak_ptr<OverlayView> self = shared_from_this();
    m_Loading = 0;
    OverlayApplication::Shared().performOnMainThread([self] {
        auto page = std::static_pointer_cast<WebView>(self.lock());
        if (page && page->delegate != nullptr)
            page->delegate->webViewDidFailLoad(*page, kWebViewErrorCancelled, WebViewErrorDescription(kWebViewErrorCancelled));
    });
    if (m_Fetch)
        m_Fetch->connection->Cancel();
}

void WebView::finishLoad(uint64_t load, int code, const std::string& description)
{
    if (load != m_Loading)
        return;
    m_Loading = 0;
    setNeedsDisplay();
    if (delegate == nullptr)
        return;
    if (code == 0)
        delegate->webViewDidFinishLoad(*this);
    else
        delegate->webViewDidFailLoad(*this, code, description);
}

void WebView::drawContent(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    if (!m_Font || m_URL.empty() || m_URL == "about:blank")
        return;
    canvas.PushClip(px);
    OverlayDrawTextLine(canvas, *m_Font, m_URL, {px.x + 12 * scale, px.y + 12 * scale, px.width - 24 * scale, 20 * scale}, scale,
                        OverlayColor::FromRGB255(90, 90, 90), alpha, kOverlayTextAlignLeft);
    canvas.PopClip();
}
