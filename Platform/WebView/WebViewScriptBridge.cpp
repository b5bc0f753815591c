/*
 * Carries JSON messages from a page to named native handlers and returns their answers as script
 * run in the page. Engine text and directly passed messages are parsed by separate entry points
 * and meet in dispatch, which picks a handler and hands it a responder. The responder holds the
 * response list and a weak reference to the view, not the bridge, so an answer may come after the
 * bridge is gone.
 */
#include "Platform/WebView/WebViewScriptBridge.h"

#include <fstream>
#include <sstream>

#include "Platform/WebView/WebView.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
void Log(const std::string& text)
{
    LogMessage(text.c_str(), 0, "", 0, kLogModeLog, 0, 0, nullptr);
}
} // namespace

WebViewScriptBridge::WebViewScriptBridge(WebView& view, WebViewDelegate* forwardTo, Handler defaultHandler,
                                         const std::string& resourceFolder)
    : m_View(&view), m_Forward(forwardTo), m_Default(std::move(defaultHandler))
{
    std::ifstream in(resourceFolder + "/WebViewBridge.js", std::ios::binary);
    if (in)
    {
        std::ostringstream text;
        text << in.rdbuf();
        m_PageScript = text.str();
    }
    else
        LogMessage(("WebView bridge: no page script in " + resourceFolder).c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0, 0,
                   nullptr);
    view.setScriptBridge(this);
}

WebViewScriptBridge::~WebViewScriptBridge()
{
    // Another bridge may have taken this one's place at the view; clearing without the comparison
    // would detach that one.
    if (m_View != nullptr && m_View->scriptBridge() == this)
        m_View->setScriptBridge(nullptr);
}

void WebViewScriptBridge::registerHandler(const std::string& name, Handler handler)
{
    m_Handlers[name] = std::move(handler);
}

bool WebViewScriptBridge::receivePageMessage(const std::string& handlerName, const std::string& jsonText)
{
    // With false as last argument a parse failure gives a discarded value instead of an exception.
    Json data = Json::parse(jsonText, nullptr, false);
    if (data.is_discarded())
    {
        LogMessage(("WebView bridge: the message to " + handlerName + " is not JSON: " + jsonText).c_str(), 0, __FILE__, __LINE__,
                   kLogModeError, 0, 0, nullptr);
        return false;
    }
    receivePageMessage(handlerName, data);
    return true;
}

void WebViewScriptBridge::receivePageMessage(const std::string& handlerName, const Json& data)
{
    // Id -1 means that no page callback waits: responses are recorded and logged but not sent.
    dispatch(handlerName, data, -1);
}

bool WebViewScriptBridge::receiveEngineMessage(const std::string& text)
{
    // Messages are small: a page that posts more is not one of ours.
    const size_t kMaxMessage = 1 << 20;
    // Text over 1048576 bytes is never parsed; the null used instead fails the object test below,
    // so both cases share one refusal.
    const Json message = text.size() <= kMaxMessage ? Json::parse(text, nullptr, false) : Json(nullptr);
    if (!message.is_object() || !message.contains("handler") || !message["handler"].is_string() ||
        (message.contains("id") && !message["id"].is_number_integer()))
    {
        LogMessage(("WebView bridge: refused a page message that is not {handler, data, id}: " + text.substr(0, 200)).c_str(), 0,
                   __FILE__, __LINE__, kLogModeError, 0, 0, nullptr);
        return false;
    }
    dispatch(message["handler"].get<std::string>(), message.value("data", Json()), message.value("id", (int64_t)-1));
    return true;
}

void WebViewScriptBridge::dispatch(const std::string& handlerName, const Json& data, int64_t id)
{
    if (m_Logging)
        Log("WebView bridge: page -> " + handlerName + " " + data.dump(-1, ' ', false, Json::error_handler_t::replace));
    auto found = m_Handlers.find(handlerName);
    // A name registered with an empty function is still found, so its messages are dropped, not
    // passed to the default.
    const Handler& handler = found != m_Handlers.end() ? found->second : m_Default;
    if (!handler)
        return;
    // A copy: the handler may replace itself (or the bridge may go) while it runs.
    const Handler run = handler;
    std::shared_ptr<std::vector<std::pair<std::string, Json>>> responses = m_Responses;
    std::weak_ptr<OverlayView> view = m_View != nullptr ? m_View->weak_from_this() : std::weak_ptr<OverlayView>();
    const bool logging = m_Logging;
    // Captures are by value because the handler may keep the responder and call it later, even
    // repeatedly; logging stays as it was at dispatch. With id 7 and response true, the page runs
    // respond(7, true).
    run(data, [responses, handlerName, view, id, logging](const Json& response) {
        responses->emplace_back(handlerName, response);
        const std::string text = response.dump(-1, ' ', false, Json::error_handler_t::replace);
        // An answer may carry what the app stores for the page (its
        // preferences): its value is logged only with the bridge's logging on.
        Log("WebView bridge: " + handlerName + " answered the page" + (logging ? " " + text : std::string()));
        // To the page's callback, while the page is still there.
        if (id >= 0)
            if (auto page = std::static_pointer_cast<WebView>(view.lock()))
                page->runInPage("window.brixBridge && window.brixBridge.respond(" + std::to_string(id) + ", " + text + ");");
    });
}
