/*
 * Answers the messages that a web page sends to the app. initWithWebView creates the bridge and
 * registers a handler for each message name; handleAction then picks one action by the message's
 * "action" text. The action methods start with eventAction, which tracks the analytics event and
 * saves preferences, before they close the page or open an address. Preferences live in the user
 * defaults as Base64 of a JSON object, which getPreferences reads and saveWebClientPreferences
 * merges into. The delegate is held weakly, and requests to it are dropped once it is gone.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebViewBridge.h"

#include "Assets/External/BrixReachKit/Plugins/iOS/BNAnalytics.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNPlugin.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "Platform/WebView/WebView.h"

const char* const kBNWebClientPreferencesKey = "brixReachKitWebClientPreferences";

namespace
{
const char* const kPreferencesOwner = "BrixReachKit";

std::string Text(const BNJSON& value)
{
    // A string gives its bare content, since serialising it would add quotes and spoil an address
    // or event name. Other values give their JSON text, so 5 becomes "5".
    return value.is_string() ? value.get<std::string>() : BNUtils::bn_serializeMessageJSON(value);
}

// The kind of a JSON value, as a class name of its decoded form.
std::string ClassName(const BNJSON& value)
{
    if (value.is_string())
        return "String";
    if (value.is_array())
        return "Array";
    if (value.is_null())
        return "Null";
    // Booleans are reported as numbers too. The name is used only in a log line.
    if (value.is_boolean() || value.is_number())
        return "Number";
    return "Dictionary";
}

std::string StoredPreferences()
{
    const UserDefaults::Value stored = GetStandardUserDefaults().Get(kBNWebClientPreferencesKey);
    // A value of another type counts as nothing stored, just like a missing one.
    return stored.type == UserDefaults::kString ? stored.text : "";
}
} // namespace

// Callers must ask this before they index a constant message: on a const value, operator[] needs
// the key to exist and does not add it. Messages that are not objects have no keys.
bool BNJSONObjectHasKey(const BNJSON& message, const char* key)
{
    return message.is_object() && message.contains(key);
}

std::shared_ptr<BNWebViewBridge> BNWebViewBridge::initWithWebView(const std::shared_ptr<WebView>& webView,
                                                                   const std::weak_ptr<BNWebViewBridgeDelegate>& delegate)
{
    // The object must already belong to a shared_ptr when the handlers are registered, because
    // registerHandlersWithWebView calls shared_from_this. That is why this work is done here and
    // not in a constructor.
    auto self = std::make_shared<BNWebViewBridge>();
    self->delegate = delegate;
    self->bridge.reset(new WebViewScriptBridge(
        *webView, webView->delegate,
        [](const BNJSON& data, const WebViewScriptBridge::Responder& respond) {
            BNDebug::log("ObjC received message from JS: " + Text(data));
            respond("Response for message from ObjC");
        },
        BNUtils::frameworkBundle()));
    // The script bridge must exist by now, since the handlers are registered on it.
    self->registerHandlersWithWebView(webView);
    if (BNDebug::isEnabled())
        self->bridge->setLoggingEnabled(true);
    return self;
}

void BNWebViewBridge::registerHandlersWithWebView(const std::shared_ptr<WebView>& webView)
{
    // Handlers capture this weak pointer because the bridge they are registered on belongs to this
    // object; a strong one would let the object keep itself alive. Each handler locks it for the
    // length of one call.
    std::weak_ptr<BNWebViewBridge> weak = shared_from_this();
    typedef WebViewScriptBridge::Responder Responder;
    bridge->registerHandler("loadUrl", [webView](const BNJSON& data, const Responder& respond) {
        BNDebug::log("loadUrl was called: " + Text(data));
        // The page is answered before the new address loads, since the load replaces the page that
        // asked.
        respond("Response from loadUrl");
        webView->loadRequest(Text(data));
    });
    bridge->registerHandler("loadUrlExternal", [weak](const BNJSON& data, const Responder& respond) {
        BNDebug::log("loadUrlExternal was called: " + Text(data));
        respond("Response from loadUrlExternal");
        if (auto self = weak.lock())
            self->openExternalUrl(Text(data));
    });
    bridge->registerHandler("isNativeAvailable", [](const BNJSON& data, const Responder& respond) {
        BNDebug::log("isNativeAvailable native was called: " + Text(data));
        respond("true");
    });
    // Besides answering, this message tells the delegate not to dismiss the web view on a pause.
    bridge->registerHandler("homeButtonIsAvailable", [weak](const BNJSON& data, const Responder& respond) {
        BNDebug::log("homeButtonIsAvailable native was called: " + Text(data));
        respond("true");
        if (auto self = weak.lock())
            if (auto d = self->delegate.lock())
                d->setShouldDismissWebViewWhenPaused(false);
    });
    // The page's scrolling is turned off while its overlay is shown and turned on again by
    // overlayDidDisappear.
    bridge->registerHandler("overlayDidAppear", [weak](const BNJSON&, const Responder& respond) {
        respond("true");
        BNDebug::log("overlayDidAppear");
        if (auto self = weak.lock())
            if (auto d = self->delegate.lock())
                d->enableScroll(false);
    });
    bridge->registerHandler("overlayDidDisappear", [weak](const BNJSON&, const Responder& respond) {
        respond("true");
        BNDebug::log("overlayDidDisappear");
        if (auto self = weak.lock())
            if (auto d = self->delegate.lock())
                d->enableScroll(true);
    });
    bridge->registerHandler("getPreferences", [weak](const BNJSON& data, const Responder& respond) {
        BNDebug::log("getPreferences was called: " + Text(data));
        auto self = weak.lock();
        // The page gets an answer even when the bridge object is gone: empty text, the same as for
        // no stored preferences.
        respond(self ? self->getPreferences(data) : std::string());
    });
    bridge->registerHandler("handleAction", [weak](const BNJSON& data, const Responder& respond) {
        if (auto self = weak.lock())
            self->handleAction(data, respond);
    });
}

void BNWebViewBridge::handleAction(const BNJSON& data, const WebViewScriptBridge::Responder& respond)
{
    // Held while the action runs: closing the page may drop the bridge.
    std::shared_ptr<BNWebViewBridge> self = shared_from_this();
    BNDebug::log("handleAction  was called: " + Text(data));
    if (data.is_object())
    {
        BNDebug::log("Received a dictionary");
        // Indexed by the action type, so the names must stand in the order of the BNActionType
        // values, starting at 0. The missing and invalid types must lie above kBNActionVideo, or
        // the check below would read past the names.
        static const char* const kActions[] = {"closeAction", "eventAction", "linkAction", "storeAction", "videoAction"};
        const BNActionType type = getActionType(data);
        if (type <= kBNActionVideo)
        {
            // The player's log names each action a page takes, once (its
            // data, which may hold what a family typed, only in the debug log).
            BNSystemLog(std::string("BrixReachKit: the page's ") + kActions[type]);
            respond(std::string("Response from ") + kActions[type]);
        }
        switch (type)
        {
            case kBNActionClose: closeAction(data); break;
            case kBNActionEvent: eventAction(data); break;
            case kBNActionLink: urlExternalAction(data); break;
            case kBNActionStore: openStoreAction(data); break;
            case kBNActionVideo: videoAction(data); break;
            // Reached for an object with no "action" key, one whose action is not a string, and
            // one with an unknown name.
            default:
                BNDebug::log("Invalid action");
                respond("Invalid action");
        }
    }
    else if (data.is_array())
        BNDebug::log("Received an array");
    else
        BNDebug::log("Received string or invalid data");
    respond("Callback from handleAction native!");
}

// Tells an absent action from an unusable one: {} is missing, while {"action": 5} and {"action":
// "other"} are invalid. Names are compared exactly, including case.
BNActionType BNWebViewBridge::getActionType(const BNJSON& message)
{
    if (!BNJSONObjectHasKey(message, "action"))
        return kBNActionMissing;
    const BNJSON& action = message["action"];
    if (!action.is_string())
        return kBNActionInvalid;
    const std::string value = action.get<std::string>();
    if (value == "closeAction")
        return kBNActionClose;
    if (value == "eventAction")
        return kBNActionEvent;
    if (value == "linkAction")
        return kBNActionLink;
    if (value == "storeAction")
        return kBNActionStore;
    if (value == "videoAction")
        return kBNActionVideo;
    return kBNActionInvalid;
}

void BNWebViewBridge::eventAction(const BNJSON& message)
{
    // Analytics are optional, and a fault in them does not stop the preferences from being saved
    // below.
    if (BNJSONObjectHasKey(message, "analytics"))
    {
        const BNJSON& analytics = message["analytics"];
        if (!analytics.is_object())
            BNDebug::log("The analytics data were received in form of " + ClassName(analytics));
        else if (analytics.contains("event_name"))
        {
            const std::string name = Text(analytics["event_name"]);
            BNDebug::log("Tracking " + name + "...");
            if (analytics.contains("event_properties"))
            {
                // Properties that are present but not an object drop the whole event. Only an
                // event with no properties key is tracked by name alone.
                if (analytics["event_properties"].is_object())
                    BNEventAnalytics::trackEvent(name, analytics["event_properties"]);
                else
                    BNDebug::log("Invalid JSON format for event properties.");
            }
            else
                BNEventAnalytics::trackEvent(name);
        }
    }
    saveWebClientPreferences(message);
}

void BNWebViewBridge::closeAction(const BNJSON& message)
{
    // The event and preferences are handled before the close, because closing may let go of this
    // bridge.
    eventAction(message);
    if (auto d = delegate.lock())
        d->closeWebView();
}

void BNWebViewBridge::videoAction(const BNJSON& message)
{
    eventAction(message);
}

void BNWebViewBridge::urlExternalAction(const BNJSON& message)
{
    eventAction(message);
    // Without a "web_url" the action ends after the event and preferences.
    if (BNJSONObjectHasKey(message, "web_url"))
        openExternalUrl(Text(message["web_url"]));
}

void BNWebViewBridge::openStoreAction(const BNJSON& message)
{
    eventAction(message);
    // A "store_url" takes precedence over a "web_url" in the same message.
    if (BNJSONObjectHasKey(message, "store_url"))
        openExternalUrl(Text(message["store_url"]));
    else
        urlExternalAction(message);
}

// The common way out for external addresses: the loadUrlExternal message, "web_url" and
// "store_url" all pass through here.
void BNWebViewBridge::openExternalUrl(const std::string& url)
{
    BNOpenURLText(url);
}

// Returns the decoded JSON text, not the stored Base64. Empty text means that nothing usable is
// stored. The argument is not used, so saveWebClientPreferences can pass a null value.
std::string BNWebViewBridge::getPreferences(const BNJSON&) const
{
    const std::string stored = StoredPreferences();
    if (stored.empty())
        return "";
    BNDebug::log("Base64: " + stored);
    std::string decoded;
    const bool base64 = BNBase64Decode(stored, decoded);
    BNDebug::log("Base64: " + stored);
    BNDebug::log("Decoded:\n" + decoded);
    // Only what this bridge writes counts: Base64 of a JSON object.
    const std::optional<BNJSON> parsed = base64 ? BNUtils::bn_deserializeMessageJSON(decoded) : std::nullopt;
    if (!parsed || !parsed->is_object())
    {
        BNDebug::log("The stored web client preferences are not a json dictionary and are ignored");
        return "";
    }
    return decoded;
}

void BNWebViewBridge::saveWebClientPreferences(const BNJSON& message)
{
    BNDebug::log("Checking for web client preferences...");
    if (!BNJSONObjectHasKey(message, "save_to_preferences"))
        return;
    const BNJSON& received = message["save_to_preferences"];
    if (!received.is_object())
    {
        BNDebug::log("Invalid JSON format for server preferences. Expected type: json dictionary");
        return;
    }
    BNDebug::log("The server preferences were received properly.");
    BNDebug::log("deserializing the nsuserdefault for web client preferences.");
    // When nothing usable is stored, getPreferences returns empty text, which is not JSON, so the
    // merge starts from an empty object.
    const std::optional<BNJSON> stored = BNUtils::bn_deserializeMessageJSON(getPreferences(BNJSON()));
    BNDebug::log("deserializing the newly recieved web client preferences.");
    BNDebug::log("Adding the current preferences to the merging dictionary");
    BNJSON merged = BNJSON::object();
    if (stored && stored->is_object())
        for (auto it = stored->begin(); it != stored->end(); ++it)
            merged[it.key()] = it.value();
    BNDebug::log("Adding the newly recieved preferences to the merging dictionary");
    // Received values are written last and win. Stored {"a":1,"b":2} with received {"b":3,"c":4}
    // gives {"a":1,"b":3,"c":4}. Only the top level is merged: a nested object replaces the old
    // one whole, and a received null is stored as null instead of removing the key.
    for (auto it = received.begin(); it != received.end(); ++it)
        merged[it.key()] = it.value();
    BNDebug::log("Serializing the merged dictionary");
    const std::string json = BNUtils::bn_serializeMessageJSON(merged);
    BNDebug::log("The merged dictionary in json:\n" + json);
    // The encoding must match getPreferences, which ignores a stored value that is not Base64 of a
    // JSON object.
    const std::string encoded = BNBase64Encode(json);
    BNDebug::log("The merged dictionary encoded to base64:\n" + encoded);
    BNDebug::log(std::string("Saving the merged dictionary result to NSUserDefault with the key: ") + kBNWebClientPreferencesKey);
    UserDefaults& defaults = GetStandardUserDefaults();
    defaults.SetString(kBNWebClientPreferencesKey, encoded, kPreferencesOwner);
    defaults.Synchronize();
    BNDebug::log("Server preferences were successfully stored");
}
