#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebViewController.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNVelmo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebColor.h"
#include "Classes/ShellNotifications.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Runtime/Misc/PlatformServices.h"

const char* const kBNBackgroundColorScript =
    "function gc() { var c = document.getElementById('container-wrap'); if (!c) return null; var s = "
    "window.getComputedStyle(c); return s.backgroundColor; } gc();";

OverlayColor BNLoadingIndicatorColor()
{
    return OverlayColor::FromRGB255(74, 190, 251);
}

std::string bn_escapeQueryParameter(const std::string& text)
{
    // Only the unreserved characters stay: everything else, the listed
    // delimiters among them, is escaped as UTF-8 bytes.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += (char)c;
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string bn_URLByAddingQueryParams(const std::string& url, const std::vector<std::pair<std::string, std::string>>& params)
{
    // The fragment stays after the query.
    const size_t hash = url.find('#');
    const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
    std::string base = url.substr(0, hash);
    const size_t mark = base.find('?');
    std::string query = mark == std::string::npos ? "" : base.substr(mark + 1);
    if (mark != std::string::npos)
        base.resize(mark);
    for (const auto& param : params)
        query += (query.empty() ? "" : "&") + bn_escapeQueryParameter(param.first) + "=" + bn_escapeQueryParameter(param.second);
    return base + "?" + query + fragment;
}

namespace
{
// The layout resource: a JSON description of the page's views,
// {"backgroundColor": "css colour", "webView": {"inset": [top, left,
// bottom, right]}, "loadingIndicator": {"size": points}, "closeButton":
// {"frame": [x, y, w, h], "image": name}}; every entry is optional.
BNJSON ReadLayout(const std::string& name)
{
    const std::string path = BNUtils::frameworkResourcePath(name + ".layout");
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        BNSystemLog("BrixReachKit: the layout resource " + path + " is missing; the page fills the screen");
        return BNJSON::object();
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<BNJSON> layout = BNUtils::bn_deserializeMessageJSON(text.str());
    if (!layout || !layout->is_object())
    {
        BNSystemLog("BrixReachKit: the layout resource " + path + " is not a JSON object; the page fills the screen");
        return BNJSON::object();
    }
    return *layout;
}

double Number(const BNJSON& array, size_t index)
{
    return array.is_array() && index < array.size() && array[index].is_number() ? array[index].get<double>() : 0.0;
}
} // namespace

std::shared_ptr<BNWebViewController> BNWebViewController::initWithLayoutResource(const std::string& name)
{
    std::shared_ptr<BNWebViewController> controller(new BNWebViewController);
    controller->m_LayoutName = name;
    return controller;
}

BNWebViewController::~BNWebViewController()
{
    ShellNotificationCenter::Default().RemoveObserver(this, nullptr);
    if (webView && webView->delegate == this)
        webView->delegate = nullptr;
}

void BNWebViewController::loadView()
{
    const BNJSON layout = ReadLayout(m_LayoutName);
    auto view = std::make_shared<OverlayView>(OverlayApplication::Shared().screenBounds());
    if (layout.contains("backgroundColor") && layout["backgroundColor"].is_string())
        if (std::optional<OverlayColor> colour = BNParseWebColor(layout["backgroundColor"].get<std::string>()))
            view->setBackgroundColor(*colour);
    const OverlayRect bounds = view->bounds();
    const BNJSON inset = layout.contains("webView") && layout["webView"].is_object() ? layout["webView"].value("inset", BNJSON()) : BNJSON();
    webView = std::make_shared<WebView>(OverlayRect{Number(inset, 1), Number(inset, 0), bounds.width - Number(inset, 1) - Number(inset, 3),
                                                    bounds.height - Number(inset, 0) - Number(inset, 2)});
    webView->autoresizingMask = kOverlayFlexibleWidth | kOverlayFlexibleHeight;
    // The game's pages: the bundle's files and the loopback feed.
    webView->setLocalFolder(BNUtils::mainBundlePath());
    webView->delegate = this;
    view->addSubview(webView);
    loadingIndicator = std::make_shared<OverlayActivityIndicator>();
    OverlayRect spinner = loadingIndicator->frame();
    const BNJSON indicator = layout.contains("loadingIndicator") ? layout["loadingIndicator"] : BNJSON();
    if (indicator.is_object() && indicator.contains("size") && indicator["size"].is_number() && indicator["size"].get<double>() > 0)
        spinner.width = spinner.height = indicator["size"].get<double>();
    spinner.x = (bounds.width - spinner.width) / 2;
    spinner.y = (bounds.height - spinner.height) / 2;
    loadingIndicator->setFrame(spinner);
    view->addSubview(loadingIndicator);
    if (layout.contains("closeButton") && layout["closeButton"].is_object())
    {
        const BNJSON& button = layout["closeButton"];
        const BNJSON frame = button.value("frame", BNJSON());
        closeControl = std::make_shared<OverlayButton>(OverlayRect{Number(frame, 0), Number(frame, 1), Number(frame, 2), Number(frame, 3)});
        if (button.contains("image") && button["image"].is_string())
            closeControl->setImage(BNUtils::bundleImageNamed(button["image"].get<std::string>()));
        std::weak_ptr<OverlayViewController> weak = shared_from_this();
        closeControl->addTouchUpInside([weak](OverlayButton*) {
            if (auto self = std::static_pointer_cast<BNWebViewController>(weak.lock()))
                self->close();
        });
        view->addSubview(closeControl);
    }
    setView(view);
}

void BNWebViewController::viewDidLoad()
{
    setPrefix("");
    wantsFullScreenLayout = true;
    webView->dataDetectorTypes = 0;
    webView->decelerationRate = 0.998;
    loadingIndicator->color = BNLoadingIndicatorColor();
    if (!bridge)
        bridge = BNWebViewBridge::initWithWebView(
            webView, std::static_pointer_cast<BNWebViewBridgeDelegate>(std::static_pointer_cast<BNWebViewController>(shared_from_this())));
}

void BNWebViewController::setPrefix(const std::string& prefix)
{
    BNDebug::log("Setting webview callback prefix: " + prefix);
    webViewDidAppearCallback = "InvokeOn" + prefix + "WebViewWillAppear";
    webViewDidDisappearCallback = "InvokeOn" + prefix + "WebViewDidDisappear";
}

void BNWebViewController::openURL(const std::string& url)
{
    const std::string page = bn_URLByAddingQueryParams(
        url, {{"showHomeButton", "true"}, {"in_app", "true"}, {"lang", BNDeviceInfo::language().value_or("")}});
    view();
    // Runs on the virtual clock show the page in the same frames every time.
    WebView::SetWaitsForLoads(GetVirtualClockStep() > 0.0);
    webView->loadRequest(page);
    loadingIndicator->startAnimating();
}

void BNWebViewController::viewWillAppear(bool)
{
    BNDebug::log("Sending a message to Velmo as BrixReachKit." + webViewDidAppearCallback + "()");
    BNVelmo::sendMessageToGameObject(kBrixReachKitGameObject, webViewDidAppearCallback, "");
    std::weak_ptr<OverlayViewController> weak = shared_from_this();
    ShellNotificationCenter::Default().AddObserver(this, kShellApplicationWillResignActiveNotification, [weak](const ShellNotification&) {
        if (auto self = std::static_pointer_cast<BNWebViewController>(weak.lock()))
            self->applicationWillResignActive();
    });
    m_Observing = true;
    m_ShouldDismissWhenPaused = true;
}

void BNWebViewController::viewDidAppear(bool)
{
    BNDebug::log("viewDidAppear");
}

void BNWebViewController::applicationWillResignActive()
{
    if (m_ShouldDismissWhenPaused)
        closeWebView();
}

void BNWebViewController::close()
{
    closeWebView();
}

void BNWebViewController::enableScroll(bool enabled)
{
    if (!webView)
        return;
    webView->bounces = enabled;
    webView->setScrollEnabled(enabled);
}

OverlayColor BNWebViewController::backgroundColorFromWebView(WebView& view) const
{
    const std::string result = view.stringByEvaluatingJavaScript(kBNBackgroundColorScript);
    if (result.empty())
        return OverlayColor::White();
    const OverlayColor colour = BNParseWebColor(result).value_or(OverlayColor::White());
    // A container without a background of its own computes to transparent:
    // a see-through colour is laid over white, as the page shows it, so the
    // views around the page never let the game show through.
    const double a = std::clamp(colour.a, 0.0, 1.0);
    return {colour.r * a + (1 - a), colour.g * a + (1 - a), colour.b * a + (1 - a), 1};
}

void BNWebViewController::removeLoadingIndicator()
{
    if (!loadingIndicator)
        return;
    loadingIndicator->stopAnimating();
    loadingIndicator->removeFromSuperview();
    loadingIndicator.reset();
}

bool BNWebViewController::webViewShouldStartLoad(WebView&, const std::string& url, int navigationType)
{
    if (navigationType != kWebViewNavigationLinkClicked)
        return true;
    const std::string scheme = url.substr(0, url.find(':'));
    std::string lower;
    for (char c : scheme)
        lower += (char)tolower((unsigned char)c);
    if (url.find(':') != std::string::npos && (lower == "http" || lower == "https"))
        return true;
    BNVelmo::sendMessageToGameObject(kBrixReachKitGameObject, "OnWebViewCustomLink", url);
    closeWebView();
    return false;
}

void BNWebViewController::webViewDidFinishLoad(WebView& view)
{
    BNDebug::log("Page loaded successfully");
    const OverlayColor colour = backgroundColorFromWebView(view);
    view.setBackgroundColor(colour);
    if (isViewLoaded())
        this->view()->setBackgroundColor(colour);
    removeLoadingIndicator();
}

void BNWebViewController::webViewDidFailLoad(WebView&, int code, const std::string& description)
{
    BNDebug::log("Could not load the web page");
    BNDebug::log("Reason: " + description);
    errorWhenLoading = true;
    removeLoadingIndicator();
    if (code == kWebViewErrorCancelled)
        return;
    // One alert per page: a later failure replaces the one still showing.
    removeAlert();
    std::weak_ptr<OverlayAlertViewDelegate> delegate =
        std::static_pointer_cast<OverlayAlertViewDelegate>(std::static_pointer_cast<BNWebViewController>(shared_from_this()));
    alert = std::make_shared<OverlayAlertView>("Oh no!", description, delegate, "OK");
    alert->show();
}

void BNWebViewController::alertViewDidDismiss(OverlayAlertView&, int)
{
    alert.reset();
    closeWebView();
}

void BNWebViewController::removeAlert()
{
    if (!alert)
        return;
    alert->removeFromSuperview();
    alert.reset();
}

void BNWebViewController::closeWebView()
{
    // The controller may be released by the steps below (its deallocate block).
    std::shared_ptr<OverlayViewController> keep = shared_from_this();
    ShellNotificationCenter::Default().RemoveObserver(this, nullptr);
    m_Observing = false;
    // A failure alert goes with its page rather than staying over the game.
    removeAlert();
    if (isModal)
    {
        if (webView)
            webView->removeFromSuperview();
        dismissViewControllerAnimated(true, nullptr);
    }
    else
    {
        bridge.reset();
        if (isViewLoaded())
            view()->removeFromSuperview();
        if (webView)
        {
            webView->loadHTMLString("", "");
            webView->stopLoading();
            webView->delegate = nullptr;
            webView->removeFromSuperview();
            webView.reset();
        }
        removeFromParentViewController();
    }
    BNDebug::log("Sending a message to Velmo as BrixReachKit." + webViewDidDisappearCallback + "()");
    BNVelmo::sendMessageToGameObject(kBrixReachKitGameObject, webViewDidDisappearCallback, errorWhenLoading ? "error" : "");
    if (deallocateBlock)
    {
        BNDebug::log("Running deallocateBlock");
        std::function<void()> block = std::move(deallocateBlock);
        deallocateBlock = nullptr;
        block();
    }
    else
        BNDebug::log("Deallocate block was nil");
}
