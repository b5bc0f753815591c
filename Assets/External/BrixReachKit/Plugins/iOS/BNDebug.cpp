#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"

#include "Assets/External/BrixReachKit/Plugins/iOS/BNPlugin.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Main thread only, as every switch of the library.
bool s_DebugEnabled = false;
}

void BNDebug::setEnabled(bool enabled)
{
    s_DebugEnabled = enabled;
}

bool BNDebug::isEnabled()
{
    return s_DebugEnabled;
}

void BNDebug::log(const std::string& text)
{
    if (s_DebugEnabled)
        BNSystemLog("BrixReachKit.Native -> " + text);
}

void BNSystemLog(const std::string& text)
{
    LogMessage(text.c_str(), 0, "", 0, kLogModeLog, 0, 0, nullptr);
}

void BNOpenURLText(const std::string& url)
{
    // Empty text makes no URL: there is nothing to open.
    if (url.empty())
    {
        LogMessage("BrixReachKit: no URL to open (the text is empty)", 0, __FILE__, __LINE__, kLogModeError, 0, 0, nullptr);
        return;
    }
    BNSystemLog("BrixReachKit: open URL " + url);
}
