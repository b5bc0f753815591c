#pragma once
// The in-app web page panel: a web view over the top of the key window with
// a "Close" button below it; closing takes both away and lets the player
// run again. A page that fails to load shows the failure in the panel.
#include <memory>
#include <string>

#include "Platform/WebView/WebView.h"

class OverlayButton;
class OverlayLabel;

class WebViewController : public WebViewDelegate
{
public:
    WebViewController();
    ~WebViewController() override;
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Puts the panel into the key window and loads the URL; false (logged)
    // when there is no key window to show it in.
    bool load(const std::string& url);
    // The close button's action.
    void action();

    void webViewDidFailLoad(WebView& view, int code, const std::string& description) override;

    // The page shown for a failed load; the description is written as
    // text, never as markup.
    static std::string ErrorPage(const std::string& description);

    WebView* webView() const { return m_webView.get(); }
    OverlayButton* closeButton() const { return m_closeButton.get(); }

private:
    std::shared_ptr<WebView> m_webView;
    std::shared_ptr<OverlayButton> m_closeButton;
};
