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
    if (m_View != nullptr && m_View->scriptBridge() == this)
        m_View->setScriptBridge(nullptr);
}

void WebViewScriptBridge::registerHandler(const std::string& name, Handler handler)
{
    m_Handlers[name] = std::move(handler);
}

bool WebViewScriptBridge::receivePageMessage(const std::string& handlerName, const std::string& jsonText)
{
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
    if (m_Logging)
        Log("WebView bridge: page -> " + handlerName + " " + data.dump(-1, ' ', false, Json::error_handler_t::replace));
    auto found = m_Handlers.find(handlerName);
    const Handler& handler = found != m_Handlers.end() ? found->second : m_Default;
    if (!handler)
        return;
    // A copy: the handler may replace itself (or the bridge may go) while it runs.
    const Handler run = handler;
    std::shared_ptr<std::vector<std::pair<std::string, Json>>> responses = m_Responses;
    run(data, [responses, handlerName](const Json& response) {
        responses->emplace_back(handlerName, response);
        Log("WebView bridge: " + handlerName + " answered the page " +
            response.dump(-1, ' ', false, Json::error_handler_t::replace));
    });
}
