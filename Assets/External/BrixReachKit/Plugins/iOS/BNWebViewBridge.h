#pragma once
// The promotion pages' script bridge: named handlers that load URLs, tell
// the page it runs natively, keep the page open when the app pauses, turn
// scrolling off under the page's overlays, answer and store the page's
// preferences, and carry out the page's actions.
#include <memory>
#include <string>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Platform/WebView/WebViewScriptBridge.h"

class WebView;

class BNWebViewBridgeDelegate
{
public:
    virtual ~BNWebViewBridgeDelegate() {}
    virtual void enableScroll(bool enabled) = 0;
    virtual void closeWebView() = 0;
    virtual bool shouldDismissWebViewWhenPaused() const = 0;
    virtual void setShouldDismissWebViewWhenPaused(bool dismiss) = 0;
};

// The value of a message's "action".
enum BNActionType
{
    kBNActionClose = 0,
    kBNActionEvent = 1,
    kBNActionLink = 2,
    kBNActionStore = 3,
    kBNActionVideo = 4,
    kBNActionInvalid = 5,
    kBNActionMissing = 6
};

class BNWebViewBridge : public std::enable_shared_from_this<BNWebViewBridge>
{
public:
    static std::shared_ptr<BNWebViewBridge> initWithWebView(const std::shared_ptr<WebView>& webView,
                                                            const std::weak_ptr<BNWebViewBridgeDelegate>& delegate);

    std::weak_ptr<BNWebViewBridgeDelegate> delegate;
    std::unique_ptr<WebViewScriptBridge> bridge;

    void registerHandlersWithWebView(const std::shared_ptr<WebView>& webView);
    // The stored preferences as JSON text; "" when none (or when what is
    // stored is not Base64 of a JSON object).
    std::string getPreferences(const BNJSON& ignored) const;
    void saveWebClientPreferences(const BNJSON& message);
    static BNActionType getActionType(const BNJSON& message);
    void closeAction(const BNJSON& message);
    void eventAction(const BNJSON& message);
    void urlExternalAction(const BNJSON& message);
    void openStoreAction(const BNJSON& message);
    void videoAction(const BNJSON& message);
    void openExternalUrl(const std::string& url);

private:
    void handleAction(const BNJSON& data, const WebViewScriptBridge::Responder& respond);
};

// The user-defaults key of the pages' preferences.
extern const char* const kBNWebClientPreferencesKey;
// Whether 'message' (an object) holds any value for the key, null included.
bool BNJSONObjectHasKey(const BNJSON& message, const char* key);
