/*
 * Shows a web page over the key window and takes it away again on a button press, which also sets
 * the player running. The object shares ownership of both views, so they outlive a closing and the
 * panel can be loaded again. The views point back at the object through the delegate and the
 * button's action, and the destructor cuts both links.
 */
#include "Classes/UI/WebViewController.h"

#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayControls.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

namespace
{
// Each character is looked at once, so an inserted entity is not escaped a second time: "R&D"
// becomes "R&amp;D".
std::string EscapeHTML(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}
} // namespace

// The two rectangles meet without overlapping: the page spans 16 to 448 from the top, the button
// 448 to 480.
WebViewController::WebViewController()
    : m_webView(std::make_shared<WebView>(OverlayRect{0, 16, 320, 432}))
    , m_closeButton(std::make_shared<OverlayButton>(OverlayRect{0, 448, 320, 32}))
{
    m_webView->setBackgroundColor(OverlayColor::White());
    m_webView->delegate = this;
    m_closeButton->setBackgroundColor(OverlayColor::Clear());
    std::shared_ptr<OverlayLabel> title = std::make_shared<OverlayLabel>(OverlayRect{0, 0, 320, 32});
    title->setText("Close");
    title->textAlignment = kOverlayTextAlignCenter;
    title->setBackgroundColor(OverlayColor::Clear());
    m_closeButton->addSubview(title);
    m_closeButton->addTouchUpInside([this](OverlayButton*) { action(); });
}

WebViewController::~WebViewController()
{
    // The button's action and the delegate both hold a raw pointer to this object, so they are
    // cleared first; stopping the load then finds no delegate to call.
    m_closeButton->removeAllActions();
    m_webView->delegate = nullptr;
    m_webView->stopLoading();
    m_webView->removeFromSuperview();
    m_closeButton->removeFromSuperview();
}

bool WebViewController::load(const std::string& url)
{
    // The window is looked up before anything changes, so a failure leaves the panel as it was.
    OverlayWindow* window = OverlayApplication::Shared().keyWindow();
    if (window == nullptr)
    {
        ErrorString("Web page panel: there is no key window to show it in");
        return false;
    }
    // The overlay has no status bar to show over the panel.
    window->addSubview(m_webView);
    window->addSubview(m_closeButton);
    m_webView->loadRequest(url);
    return true;
}

void WebViewController::action()
{
    m_webView->removeFromSuperview();
    m_closeButton->removeFromSuperview();
    SetPlayerPause(kPlayerRunning, true);
}

void WebViewController::webViewDidFailLoad(WebView& view, int, const std::string& description)
{
    view.loadHTMLString(ErrorPage(description), std::string());
}

std::string WebViewController::ErrorPage(const std::string& description)
{
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeHTML(description) +
           "</font></center></html>";
}
