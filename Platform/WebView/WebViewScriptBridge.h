#pragma once
// The native side of a page's script bridge: named handlers that the page
// calls with a JSON value and a callback for responses, and a default
// handler for messages without a registered name. The page side is the
// script "WebViewBridge.js", which the web view runs first in every page:
// window.brixBridge.callHandler(name, data, callback) posts
// {"handler": name, "data": data, "id": n} to the view, and each response
// comes back to the page as window.brixBridge.respond(n, value). Only
// messages of that shape, from pages the view may load, are taken. Every
// response is kept (inspection) and logged, its value only while logging
// is enabled (an answer may hold what the app stores); without a web engine
// messages arrive through receivePageMessage alone.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class WebView;
class WebViewDelegate;

class WebViewScriptBridge
{
public:
    typedef nlohmann::ordered_json Json;
    typedef std::function<void(const Json& response)> Responder;
    typedef std::function<void(const Json& data, const Responder& respond)> Handler;

    // The page-side script is read from "WebViewBridge.js" of the resource
    // folder (logged when it is missing). The forwarding delegate gets the
    // web view's own callbacks.
    WebViewScriptBridge(WebView& view, WebViewDelegate* forwardTo, Handler defaultHandler, const std::string& resourceFolder);
    ~WebViewScriptBridge();
    WebViewScriptBridge(const WebViewScriptBridge&) = delete;
    WebViewScriptBridge& operator=(const WebViewScriptBridge&) = delete;

    void registerHandler(const std::string& name, Handler handler);
    void setLoggingEnabled(bool enabled) { m_Logging = enabled; }
    bool loggingEnabled() const { return m_Logging; }
    bool hasPageScript() const { return !m_PageScript.empty(); }
    const std::string& pageScript() const { return m_PageScript; }
    WebViewDelegate* forwardingDelegate() const { return m_Forward; }

    // A message from the page to a handler (the default one when no handler
    // has the name); false (logged) when the text is not JSON.
    bool receivePageMessage(const std::string& handlerName, const std::string& jsonText);
    void receivePageMessage(const std::string& handlerName, const Json& data);
    // A message as the page's script posted it; false (logged) when it is
    // not {"handler": text, "data": any, "id": number}.
    bool receiveEngineMessage(const std::string& text);
    // What the page has been answered, in order: (handler, response).
    const std::vector<std::pair<std::string, Json>>& responses() const { return *m_Responses; }
    void clearResponses() { m_Responses->clear(); }

private:
    void dispatch(const std::string& handlerName, const Json& data, int64_t id);

    WebView* m_View;
    WebViewDelegate* m_Forward;
    Handler m_Default;
    std::map<std::string, Handler> m_Handlers;
    std::string m_PageScript;
    bool m_Logging = false;
    // Shared with the responders: a handler may drop the bridge and answer after.
    std::shared_ptr<std::vector<std::pair<std::string, Json>>> m_Responses =
        std::make_shared<std::vector<std::pair<std::string, Json>>>();
};
