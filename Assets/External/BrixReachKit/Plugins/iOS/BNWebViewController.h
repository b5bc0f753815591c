#pragma once
// One promotion or parents page over the game, presented modally or
// embedded under the root controller: the page URL with the in-app query
// parameters, a loading indicator until the page has loaded, the page's
// background colour, the script bridge, foreign-scheme links to the game,
// and the appear and disappear messages to "BrixReachKit".
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebViewBridge.h"
#include "Platform/Overlay/OverlayControls.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Platform/WebView/WebView.h"

class BNWebViewController : public OverlayViewController,
                            public BNWebViewBridgeDelegate,
                            public WebViewDelegate,
                            public OverlayAlertViewDelegate
{
public:
    // A controller whose view comes from the layout resource of that name.
    static std::shared_ptr<BNWebViewController> initWithLayoutResource(const std::string& name);
    ~BNWebViewController() override;

    bool isModal = false;
    bool errorWhenLoading = false;
    std::function<void()> deallocateBlock;
    std::shared_ptr<WebView> webView;
    std::shared_ptr<OverlayActivityIndicator> loadingIndicator;
    std::shared_ptr<BNWebViewBridge> bridge;
    std::string webViewDidDisappearCallback;
    std::string webViewDidAppearCallback;
    // Buttons the layout connects to close:.
    std::shared_ptr<OverlayButton> closeControl;

    void setPrefix(const std::string& prefix);
    void openURL(const std::string& url);
    void closeWebView() override;
    void close();
    void enableScroll(bool enabled) override;
    bool shouldDismissWebViewWhenPaused() const override { return m_ShouldDismissWhenPaused; }
    void setShouldDismissWebViewWhenPaused(bool dismiss) override { m_ShouldDismissWhenPaused = dismiss; }
    OverlayColor backgroundColorFromWebView(WebView& view) const;
    void removeLoadingIndicator();
    // Takes the failure alert off the screen without running its button.
    void removeAlert();
    void applicationWillResignActive();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    bool webViewShouldStartLoad(WebView& view, const std::string& url, int navigationType) override;
    void webViewDidFinishLoad(WebView& view) override;
    void webViewDidFailLoad(WebView& view, int code, const std::string& description) override;
    void alertViewDidDismiss(OverlayAlertView& alert, int buttonIndex) override;
    // The failure alert while it shows (inspection).
    std::shared_ptr<OverlayAlertView> alert;

private:
    BNWebViewController() = default;
    std::string m_LayoutName;
    bool m_ShouldDismissWhenPaused = false;
    bool m_Observing = false;
};

// The query-parameter operations: percent-escaping of a parameter and the
// URL with parameters added to its query (before any fragment).
std::string bn_escapeQueryParameter(const std::string& text);
std::string bn_URLByAddingQueryParams(const std::string& url, const std::vector<std::pair<std::string, std::string>>& params);

// The loading indicator's colour.
OverlayColor BNLoadingIndicatorColor();
// The script that asks the page for its background colour.
extern const char* const kBNBackgroundColorScript;
