// The promotion page: its URL, its messages to the game, the loading
// indicator, the script bridge's answers, the pages' preferences, foreign
// links, load failures and closing.
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebViewController.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Classes/ShellNotifications.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "tests/Support/Http/LoopbackHttpServer.h"

#include <fstream>
#include <sstream>

namespace
{
typedef WebViewScriptBridge::Json Json;

std::vector<std::string> Texts(const WebViewScriptBridge& bridge)
{
    std::vector<std::string> texts;
    for (const auto& response : bridge.responses())
        texts.push_back(response.second.is_string() ? response.second.get<std::string>() : response.second.dump());
    return texts;
}
} // namespace

TEST(BNWebViewQuery, TheThreeParametersAreAddedEscapedBeforeAnyFragment)
{
    const std::vector<std::pair<std::string, std::string>> params = {{"showHomeButton", "true"}, {"in_app", "true"}, {"lang", "en-US"}};
    struct Case
    {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"https://promo.example/parents", "https://promo.example/parents?showHomeButton=true&in_app=true&lang=en-US"},
        {"https://promo.example/p?ref=tile", "https://promo.example/p?ref=tile&showHomeButton=true&in_app=true&lang=en-US"},
        {"https://promo.example/p#top", "https://promo.example/p?showHomeButton=true&in_app=true&lang=en-US#top"},
        {"https://promo.example/p?a=1#x?y", "https://promo.example/p?a=1&showHomeButton=true&in_app=true&lang=en-US#x?y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, bn_URLByAddingQueryParams(c.url, params)) << c.url;
    EXPECT_EQ("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%22%20a-._~%C3%A9",
              bn_escapeQueryParameter("!*'();:@&=+$,/?%#[]\" a-._~\xC3\xA9"));
}

class WebPage : public ReachKitControllerTest
{
protected:
    // A page opened as the scripts open the promotion page, loaded.
    std::shared_ptr<BNWebViewController> OpenPromo(bool modally = false)
    {
        BrixReachKitOpenPromoURL(PageURL("promo.html").c_str(), modally ? 1 : 0);
        std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
        EXPECT_TRUE(page != nullptr);
        if (page)
        {
            EXPECT_TRUE(AdvanceUntil([page] { return page->webView && !page->webView->isLoading(); }));
        }
        return page;
    }
    WebViewScriptBridge& Bridge(BNWebViewController& page) { return *page.webView->scriptBridge(); }
};

TEST_F(WebPage, OpeningLoadsTheURLWithParametersAndTellsTheGame)
{
    BrixReachKitOpenPromoURL(PageURL("promo.html").c_str(), 0);
    std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
    ASSERT_TRUE(page);
    EXPECT_EQ(PageURL("promo.html") + "?showHomeButton=true&in_app=true&lang=" + BNDeviceInfoLanguageString(), page->webView->url());
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewWillAppear", ""}}), TakeMessages());
    // The indicator shows in its colour until the page has loaded, then the page turns white.
    ASSERT_TRUE(page->loadingIndicator);
    EXPECT_TRUE(page->loadingIndicator->isAnimating());
    const OverlayRect spinner = page->loadingIndicator->frame();
    bool coloured = false;
    for (int y = (int)spinner.y; y < (int)spinner.maxY() && !coloured; ++y)
        for (int x = (int)spinner.x; x < (int)spinner.maxX() && !coloured; ++x)
        {
            uint8_t rgba[4];
            RenderedPixel(x, y, rgba);
            coloured = rgba[0] == 74 && rgba[1] == 190 && rgba[2] == 251;
        }
    EXPECT_TRUE(coloured) << "the indicator's colour shows";
    ASSERT_TRUE(AdvanceUntil([page] { return !page->webView->isLoading(); }));
    EXPECT_FALSE(page->loadingIndicator);
    uint8_t rgba[4];
    RenderedPixel(512, 700, rgba);
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{rgba[0], rgba[1], rgba[2], rgba[3]}));
}

TEST_F(WebPage, TheBridgeAnswersEachHandler)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    WebViewScriptBridge& bridge = Bridge(*page);
    struct Case
    {
        const char* handler;
        const char* data;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {"isNativeAvailable", "{}", {"true"}},
        {"homeButtonIsAvailable", "null", {"true"}},
        {"overlayDidAppear", "{}", {"true"}},
        {"overlayDidDisappear", "{}", {"true"}},
        {"getPreferences", "{}", {""}},
        {"unknownHandler", "{\"x\":1}", {"Response for message from ObjC"}},
        {"handleAction", "{\"action\":\"dance\"}", {"Invalid action", "Callback from handleAction native!"}},
        {"handleAction", "{\"noaction\":1}", {"Invalid action", "Callback from handleAction native!"}},
        {"handleAction", "\"closeAction\"", {"Callback from handleAction native!"}},
        {"handleAction", "[{\"action\":\"closeAction\"}]", {"Callback from handleAction native!"}},
        {"handleAction", "{\"action\":\"videoAction\"}", {"Response from videoAction", "Callback from handleAction native!"}},
        {"loadUrl", "\"file:///tmp/next.html\"", {"Response from loadUrl"}},
    };
    for (const Case& c : cases)
    {
        bridge.clearResponses();
        ASSERT_TRUE(bridge.receivePageMessage(c.handler, std::string(c.data)));
        EXPECT_EQ(c.answers, Texts(bridge)) << c.handler << " " << c.data;
    }
    EXPECT_EQ("file:///tmp/next.html", page->webView->history().back());
    EXPECT_FALSE(page->shouldDismissWebViewWhenPaused()) << "the page said it has a home button";
    EXPECT_TRUE(LogCapture::Contains("WebView bridge: handleAction answered the page"));
}

// A page's preferences may hold what a family typed into it: the stored
// value reaches the log only while the library's debug log is on.
TEST_F(WebPage, StoredPreferencesReachOnlyTheDebugLog)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(Bridge(*page).receivePageMessage(
        "handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":{\"child\":\"Ada Lovelace\"}}")));
    Bridge(*page).clearResponses();
    ASSERT_TRUE(Bridge(*page).receivePageMessage("getPreferences", std::string("{}")));
    EXPECT_EQ((std::vector<std::string>{"{\"child\":\"Ada Lovelace\"}"}), Texts(Bridge(*page)));
    EXPECT_TRUE(LogCapture::Contains("WebView bridge: getPreferences answered the page"));
    EXPECT_EQ(0, LogCapture::Count("Ada Lovelace"));

    BrixReachKitCloseWebView();
    BNDebugEnable();
    page = OpenPromo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(Bridge(*page).receivePageMessage("getPreferences", std::string("{}")));
    EXPECT_TRUE(LogCapture::Contains("WebView bridge: getPreferences answered the page \"{\\\"child\\\":\\\"Ada Lovelace\\\"}\""));
    EXPECT_TRUE(LogCapture::Contains("BrixReachKit.Native -> Decoded:\n{\"child\":\"Ada Lovelace\"}"));
}

TEST_F(WebPage, CloseActionClosesThePageBeforeTheLastAnswer)
{
    // The answers are read from the bridge's own log.
    BNDebugEnable();
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    TakeMessages();
    WebViewScriptBridge* bridge = page->webView->scriptBridge();
    LogCapture::Clear();
    bridge->receivePageMessage("handleAction", std::string("{\"action\":\"closeAction\"}"));
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}), TakeMessages());
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController) << "the controller dropped the page";
    std::vector<std::string> answers;
    for (const std::string& m : LogCapture::Messages())
        if (m.find("handleAction answered the page") != std::string::npos)
            answers.push_back(m);
    ASSERT_EQ(2u, answers.size());
    EXPECT_NE(std::string::npos, answers[0].find("Response from closeAction"));
    EXPECT_NE(std::string::npos, answers[1].find("Callback from handleAction native!"));
    EXPECT_EQ(nullptr, page->view()->superview());
}

// The game's pages draw no home button of their own: the layout's close
// control in the bar above the page shows its cross and, tapped, closes the
// page as the page's close action does.
TEST_F(WebPage, TheLayoutsCloseControlShowsAndClosesThePage)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    TakeMessages();
    ASSERT_TRUE(page->closeControl);
    const OverlayRect frame = page->closeControl->frame();
    EXPECT_GE(page->webView->frame().y, frame.maxY()) << "the page starts below the bar";
    bool cross = false;
    for (int y = (int)frame.y; y < (int)frame.maxY() && !cross; ++y)
        for (int x = (int)frame.x; x < (int)frame.maxX() && !cross; ++x)
        {
            uint8_t rgba[4];
            RenderedPixel(x, y, rgba);
            cross = rgba[2] > 150 && rgba[0] < 120;
        }
    EXPECT_TRUE(cross) << "the close control's cross shows";
    OverlayTouch touch;
    touch.location = {frame.x + frame.width / 2, frame.y + frame.height / 2};
    OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
    OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}), TakeMessages());
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController) << "the controller dropped the page";
}

// The bar above the page takes the colour of the page's "container-wrap";
// a see-through one (a container without a background of its own computes
// to transparent) shows as it does on the page, over white, never the game.
TEST_F(WebPage, TheBarTakesThePagesContainerColourOverWhite)
{
    if (!WebEnginePage::EngineBuilt())
        GTEST_SKIP() << "built without a web engine";
    struct Case
    {
        const char* body;
        int rgb[3];
    };
    const Case cases[] = {
        {"<div id='container-wrap' style='background: rgb(20, 60, 120)'>page</div>", {20, 60, 120}},
        {"<div id='container-wrap'>page</div>", {255, 255, 255}},
        {"<div id='container-wrap' style='background: rgba(20, 60, 120, 0.5)'>page</div>", {137, 157, 187}},
        {"<div>page</div>", {255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        WriteBundleFile("coloured.html", std::string("<html><body style='margin: 0'>") + c.body + "</body></html>");
        BrixReachKitOpenPromoURL(("file://" + BundlePath() + "/coloured.html").c_str(), 0);
        std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
        ASSERT_TRUE(page);
        ASSERT_TRUE(AdvanceUntil([page] { return page->webView && !page->webView->isLoading(); })) << c.body;
        ASSERT_TRUE(page->webView->hasEngine());
        uint8_t rgba[4];
        RenderedPixel(512, 24, rgba);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.rgb[i], rgba[i], 2) << c.body << " component " << i;
        EXPECT_EQ(255, rgba[3]) << c.body;
        page->closeWebView();
    }
}

TEST_F(WebPage, PreferencesMergeAtTheTopLevelAndBadStoredValuesCountAsNone)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    WebViewScriptBridge& bridge = Bridge(*page);
    bridge.receivePageMessage("handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":{\"k1\":\"a\",\"n\":{\"x\":1}}}"));
    bridge.receivePageMessage("handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":{\"k2\":2}}"));
    bridge.receivePageMessage("handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":{\"k1\":\"b\",\"n\":{\"y\":2}}}"));
    bridge.receivePageMessage("handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":[1]}"));
    bridge.clearResponses();
    bridge.receivePageMessage("getPreferences", Json());
    ASSERT_EQ(1u, bridge.responses().size());
    EXPECT_EQ("{\"k1\":\"b\",\"n\":{\"y\":2},\"k2\":2}", bridge.responses()[0].second.get<std::string>());
    const UserDefaults::Value stored = GetStandardUserDefaults().Get("brixReachKitWebClientPreferences");
    EXPECT_EQ("eyJrMSI6ImIiLCJuIjp7InkiOjJ9LCJrMiI6Mn0=", stored.text);

    for (const char* bad : {"not base64!", "WzEsMl0=" /* [1,2] */, "bm90IGpzb24=" /* not json */})
    {
        GetStandardUserDefaults().SetString("brixReachKitWebClientPreferences", bad, "test");
        bridge.clearResponses();
        bridge.receivePageMessage("getPreferences", Json());
        EXPECT_EQ("", bridge.responses()[0].second.get<std::string>()) << bad;
        bridge.receivePageMessage("handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":{\"k3\":3}}"));
        EXPECT_EQ("eyJrMyI6M30=", GetStandardUserDefaults().Get("brixReachKitWebClientPreferences").text) << bad;
    }
}

TEST_F(WebPage, AStoreActionWithoutAStoreURLTracksAndSavesTwice)
{
    BNEventAnalyticsInit("token");
    BNDebugEnable();
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    LogCapture::Clear();
    Bridge(*page).receivePageMessage("handleAction",
                                     std::string("{\"action\":\"storeAction\",\"analytics\":{\"event_name\":\"Store Tapped\","
                                                 "\"event_properties\":{\"app\":\"blocks\"}},\"web_url\":\"https://store.example/x\","
                                                 "\"save_to_preferences\":{\"seen\":true}}"));
    EXPECT_EQ((std::vector<std::string>{"Store Tapped", "Store Tapped"}), TrackedEvents());
    EXPECT_EQ(2, LogCapture::Count("Server preferences were successfully stored"));
    EXPECT_EQ(1, LogCapture::Count("BrixReachKit: open URL https://store.example/x"));

    // Analytics data of the wrong kinds are only logged.
    Bridge(*page).receivePageMessage("handleAction", std::string("{\"action\":\"eventAction\",\"analytics\":[1]}"));
    EXPECT_TRUE(LogCapture::Contains("The analytics data were received in form of Array"));
    Bridge(*page).receivePageMessage("handleAction",
                                     std::string("{\"action\":\"eventAction\",\"analytics\":{\"event_name\":\"E\",\"event_properties\":3}}"));
    EXPECT_TRUE(LogCapture::Contains("Invalid JSON format for event properties."));
    EXPECT_EQ(2u, TrackedEvents().size());
}

TEST_F(WebPage, ForeignSchemeLinksGoToTheGameAndClose)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    TakeMessages();
    std::shared_ptr<WebView> view = page->webView;
    const std::string shown = view->url();
    // A web link stays in the page: allowed by the controller, and then
    // refused by the view, as every outside address is.
    view->tapLink("https://promo.example/more");
    ASSERT_TRUE(AdvanceUntil([] { return LogCapture::Contains("WebView: did not load https://promo.example/more"); }));
    EXPECT_TRUE(TakeMessages().empty()) << "web links stay in the page";
    EXPECT_EQ(shown, view->url());
    view->tapLink("mailto:parents@example.com?subject=Hi");
    std::vector<QueuedMessage> messages;
    ASSERT_TRUE(AdvanceUntil([&] {
        for (const QueuedMessage& m : TakeMessages())
            messages.push_back(m);
        return messages.size() >= 2;
    }));
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "OnWebViewCustomLink", "mailto:parents@example.com?subject=Hi"},
                                          {"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}),
              messages);
    EXPECT_NE("mailto:parents@example.com?subject=Hi", view->url()) << "the link is refused";
}

TEST_F(WebPage, AFailedLoadShowsTheAlertAndClosesWithError)
{
    BrixReachKitOpenPromoURL(("file://" + BundlePath() + "/no/such/page.html").c_str(), 1);
    std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
    ASSERT_TRUE(page);
    ASSERT_TRUE(AdvanceUntil([page] { return page->alert != nullptr; }));
    EXPECT_EQ("Oh no!", page->alert->title());
    EXPECT_EQ(WebViewErrorDescription(kWebViewErrorFileDoesNotExist), page->alert->message());
    EXPECT_EQ("OK", page->alert->buttonTitle());
    EXPECT_TRUE(page->errorWhenLoading);
    EXPECT_FALSE(page->loadingIndicator);
    TakeMessages();
    // A tap on the alert's button.
    const OverlayRect button = page->alert->buttonRect();
    OverlayTouch touch;
    touch.location = {button.x + button.width / 2, button.y + button.height / 2};
    EXPECT_TRUE(OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch));
    EXPECT_TRUE(OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch));
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", "error"}}), TakeMessages());
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
}

// A page closed while its failure alert shows (the app paused, the scripts
// or the page's own close) takes the alert with it: no stray "Oh no!" over
// the game, and no second closing message from a later tap on its button.
TEST_F(WebPage, ClosingAPageTakesItsFailureAlertDown)
{
    const std::function<void()> closes[] = {
        [] { ShellNotificationCenter::Default().Post(kShellApplicationWillResignActiveNotification, nullptr); },
        [] { BrixReachKitCloseWebView(); },
    };
    for (const auto& close : closes)
    {
        BrixReachKitOpenPromoURL(("file://" + BundlePath() + "/no/such/page.html").c_str(), 0);
        std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
        ASSERT_TRUE(page);
        ASSERT_TRUE(AdvanceUntil([page] { return page->alert != nullptr; }));
        const std::shared_ptr<OverlayAlertView> alert = page->alert;
        ASSERT_TRUE(alert->superview());
        TakeMessages();
        close();
        EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", "error"}}), TakeMessages());
        EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
        EXPECT_FALSE(alert->superview()) << "the alert left over the game";
        const OverlayRect button = alert->buttonRect();
        OverlayTouch touch;
        touch.location = {button.x + button.width / 2, button.y + button.height / 2};
        OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
        OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
        EXPECT_TRUE(TakeMessages().empty());
    }
}

// Two refused loads in a row show one alert; its button closes the page and
// nothing of it is left on the screen.
TEST_F(WebPage, ASecondFailureReplacesTheAlert)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    const auto alertsShown = [] {
        int count = 0;
        for (const auto& view : OverlayApplication::Shared().keyWindow()->subviews())
            count += std::dynamic_pointer_cast<OverlayAlertView>(view) ? 1 : 0;
        return count;
    };
    std::shared_ptr<OverlayAlertView> first;
    for (int i = 0; i < 2; ++i)
    {
        Bridge(*page).receivePageMessage("loadUrl", Json("https://example.com/elsewhere"));
        ASSERT_TRUE(AdvanceUntil([&] { return page->alert && page->alert != first; }));
        first = page->alert;
    }
    EXPECT_EQ(1, alertsShown());
    const OverlayRect button = page->alert->buttonRect();
    OverlayTouch touch;
    touch.location = {button.x + button.width / 2, button.y + button.height / 2};
    OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
    OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
    EXPECT_EQ(0, alertsShown());
}

TEST_F(WebPage, ResigningActiveClosesUnlessThePageHasAHomeButton)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    Bridge(*page).receivePageMessage("homeButtonIsAvailable", Json());
    ShellNotificationCenter::Default().Post(kShellApplicationWillResignActiveNotification, nullptr);
    EXPECT_TRUE(BrixReachKit::sharedInstance().webViewController) << "the page stays";
    BrixReachKitCloseWebView();
    TakeMessages();

    page = OpenPromo(true);
    ASSERT_TRUE(page);
    TakeMessages();
    ShellNotificationCenter::Default().Post(kShellApplicationWillResignActiveNotification, nullptr);
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}), TakeMessages());
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
}

TEST_F(WebPage, ASecondPageStaysClosableAfterTheFirstCloses)
{
    std::shared_ptr<BNWebViewController> first = OpenPromo();
    std::shared_ptr<BNWebViewController> second = OpenPromo();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    first->closeWebView();
    EXPECT_EQ(second, BrixReachKit::sharedInstance().webViewController);
    TakeMessages();
    BrixReachKitCloseWebView();
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}), TakeMessages());
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
}

TEST_F(WebPage, PagesLoadOverHTTPAndServerErrorsFail)
{
    LoopbackHttpServer server([](const TestHttpRequest& request) {
        TestHttpResponse response;
        response.status = request.target.rfind("/missing", 0) == 0 ? 404 : 200;
        response.body = "<html></html>";
        return response;
    });
    BrixReachKitOpenPromoURL(server.Url("/promo").c_str(), 0);
    std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
    ASSERT_TRUE(page);
    ASSERT_TRUE(AdvanceUntil([page] { return !page->webView->isLoading(); }));
    EXPECT_FALSE(page->errorWhenLoading);
    page->closeWebView();

    BrixReachKitOpenPromoURL(server.Url("/missing").c_str(), 0);
    page = BrixReachKit::sharedInstance().webViewController;
    ASSERT_TRUE(page);
    ASSERT_TRUE(AdvanceUntil([page] { return page->alert != nullptr; }));
    EXPECT_EQ("The server answered with status 404.", page->alert->message());
}

// The game's parents page as a parent meets it: drawn by the web engine
// below the bar, its button tapped, the page's bridge message closing the
// page through the controller (the game told), the answers back to the page.
TEST_F(WebPage, TheParentsPagesButtonClosesItThroughTheBridge)
{
    if (!WebEnginePage::EngineBuilt())
        GTEST_SKIP() << "built without a web engine";
    {
        std::ifstream in(std::string(VELMO_GAME_SOURCE) + "/feed/parents.html", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        WriteBundleFile("parents.html", text.str());
    }
    // The answers are read from the bridge's own log.
    BNDebugEnable();
    BrixReachKit::sharedInstance().openURL("file://" + BundlePath() + "/parents.html", false, "Parents");
    std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
    ASSERT_TRUE(page);
    std::shared_ptr<WebView> view = page->webView;
    ASSERT_TRUE(AdvanceUntil([&] { return !view->isLoading(); }));
    ASSERT_TRUE(view->hasEngine());
    // The heading's ink at the top left of the page, below the 48-point bar.
    bool ink = false;
    ASSERT_TRUE(AdvanceUntil([&] {
        for (int y = 52; y < 110 && !ink; ++y)
            for (int x = 4; x < 240 && !ink; ++x)
            {
                uint8_t rgba[4];
                RenderedPixel(x, y, rgba);
                ink = rgba[0] + rgba[1] + rgba[2] < 3 * 60;
            }
        return ink;
    }));
    TakeMessages();
    const std::string box = view->stringByEvaluatingJavaScript(
        "var r = document.querySelector('button').getBoundingClientRect(); (r.x + r.width / 2) + ' ' + (r.y + r.height / 2)");
    OverlayTouch touch;
    ASSERT_EQ(2, sscanf(box.c_str(), "%lf %lf", &touch.location.x, &touch.location.y)) << box;
    touch.location = view->convertPointToWindow(touch.location);
    WebViewScriptBridge* bridge = view->scriptBridge();
    ASSERT_TRUE(bridge);
    EXPECT_TRUE(OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch));
    OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
    std::vector<QueuedMessage> messages;
    ASSERT_TRUE(AdvanceUntil([&] {
        for (const QueuedMessage& m : TakeMessages())
            messages.push_back(m);
        return !messages.empty();
    }));
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnParentsWebViewDidDisappear", ""}}), messages);
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController) << "the controller dropped the page";
    EXPECT_TRUE(LogCapture::Contains("WebView bridge: handleAction answered the page \"Response from closeAction\""));
    EXPECT_TRUE(LogCapture::Contains("WebView bridge: handleAction answered the page \"Callback from handleAction native!\""));
}

namespace
{
// A page of the game's feed.
std::string FeedPage(const std::string& name)
{
    std::ifstream in(std::string(VELMO_GAME_SOURCE) + "/feed/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tap at the centre of the page's element, as a finger gives it.
bool TapElement(WebView& view, const std::string& selector)
{
    const std::string box = view.stringByEvaluatingJavaScript("var r = document.querySelector('" + selector +
                                                              "').getBoundingClientRect(); (r.x + r.width / 2) + ' ' + (r.y + r.height / 2)");
    OverlayTouch touch;
    if (sscanf(box.c_str(), "%lf %lf", &touch.location.x, &touch.location.y) != 2)
        return false;
    touch.location = view.convertPointToWindow(touch.location);
    const bool taken = OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
    OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
    return taken;
}
} // namespace

// The game's promotion page as a parent meets it: its store button opens
// the store link, tracks the tap and keeps the visit in the page's
// preferences, which the page reads back when it opens again.
TEST_F(WebPage, ThePromotionPagesStoreButtonOpensTheStoreAndThePageRemembersTheVisit)
{
    if (!WebEnginePage::EngineBuilt())
        GTEST_SKIP() << "built without a web engine";
    BNEventAnalyticsInit("token");
    WriteBundleFile("promo.html", FeedPage("promo.html"));
    const auto open = [this] {
        BrixReachKitOpenPromoURL(("file://" + BundlePath() + "/promo.html").c_str(), 0);
        std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
        EXPECT_TRUE(page && AdvanceUntil([page] { return !page->webView->isLoading(); }));
        return page;
    };
    // The page's note of an earlier visit, once its preferences have arrived.
    const auto visitedNote = [this](WebView& view) {
        EXPECT_TRUE(AdvanceUntil([] { return LogCapture::Contains("WebView bridge: getPreferences answered the page"); }));
        Advance(0.1);
        return view.stringByEvaluatingJavaScript("String(document.getElementById('visited').hidden)") == "false";
    };

    std::shared_ptr<BNWebViewController> page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->webView->hasEngine());
    EXPECT_FALSE(visitedNote(*page->webView)) << "no visit yet";
    LogCapture::Clear();
    ASSERT_TRUE(TapElement(*page->webView, "#store"));
    ASSERT_TRUE(AdvanceUntil([] { return LogCapture::Count("WebView bridge: handleAction answered the page") == 2; }));
    EXPECT_EQ(1, LogCapture::Count("BrixReachKit: open URL https://store.example/music-box"));
    EXPECT_EQ((std::vector<std::string>{"Promotion Store Tapped"}), TrackedEvents());
    std::string stored;
    ASSERT_TRUE(BNBase64Decode(GetStandardUserDefaults().Get("brixReachKitWebClientPreferences").text, stored));
    EXPECT_EQ("{\"store_visited\":\"Music Box\"}", stored);
    EXPECT_EQ(page, BrixReachKit::sharedInstance().webViewController) << "the store link leaves the page open";

    // Closed by its back button, and opened again: the visit shows.
    ASSERT_TRUE(TapElement(*page->webView, "#back"));
    ASSERT_TRUE(AdvanceUntil([] { return !BrixReachKit::sharedInstance().webViewController; }));
    LogCapture::Clear();
    page = open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(visitedNote(*page->webView)) << "the page read its preferences back";
}
