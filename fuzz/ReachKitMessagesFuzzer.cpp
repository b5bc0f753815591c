// The maker's library over damaged text: the page's "handleAction"
// messages and the stored web-client preferences through the script
// bridge, the installed-apps query, and the "ParentalLock" strings parser.
// The first byte picks the reader; the rest is its text.
#include <cstdlib>
#include <memory>
#include <string>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNStringsTable.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebViewBridge.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "Platform/WebView/WebView.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// The page's controller as far as the bridge reaches it.
class FuzzPage : public BNWebViewBridgeDelegate
{
public:
    void enableScroll(bool) override {}
    void closeWebView() override { ++closes; }
    bool shouldDismissWebViewWhenPaused() const override { return dismiss; }
    void setShouldDismissWebViewWhenPaused(bool value) override { dismiss = value; }
    int closes = 0;
    bool dismiss = true;
};

struct Bridge
{
    std::shared_ptr<WebView> view = std::make_shared<WebView>(OverlayRect{0, 0, 320, 240});
    std::shared_ptr<FuzzPage> page = std::make_shared<FuzzPage>();
    std::shared_ptr<BNWebViewBridge> bridge = BNWebViewBridge::initWithWebView(view, page);
};

Bridge& Shared()
{
    static Bridge* bridge = [] {
        // The user defaults stay in memory: no configuration folder.
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", "/nonexistent-velmo-fuzz", 1);
        return new Bridge;
    }();
    return *bridge;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (fuzzsupport::StartRuntime(false), true);
    (void)started;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4)
    {
        case 0:
            Shared().view->scriptBridge()->receivePageMessage("handleAction", text);
            break;
        case 1:
        {
            // Whatever is stored, then a save and a read over it.
            GetStandardUserDefaults().SetString(kBNWebClientPreferencesKey, text, "fuzz");
            Shared().view->scriptBridge()->receivePageMessage("getPreferences", std::string("null"));
            Shared().view->scriptBridge()->receivePageMessage(
                "handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":{\"k\":1}}"));
            break;
        }
        case 2:
            BNDeviceInfo::getInstalledAppsWithUrlSchemesJSON(text);
            break;
        default:
        {
            BNStringsTable table;
            std::string error;
            ParseStringsTable(text, table, error);
        }
    }
    Shared().view->scriptBridge()->clearResponses();
    OverlayApplication::Shared().advance(OverlayApplication::Shared().now() + 0.02);
    return 0;
}
