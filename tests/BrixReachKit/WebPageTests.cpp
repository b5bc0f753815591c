// The promotion page: its URL, its messages to the game, the loading
// indicator, the script bridge's answers, the pages' preferences, foreign
// links, load failures and closing.
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebColor.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebViewController.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Classes/ShellNotifications.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "Tools/reachkit-feed/ReachKitFeed.h"
#include "tests/Support/Http/LoopbackHttpServer.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
typedef WebViewScriptBridge::Json Json;

// The answers the bridge has given since its responses were last cleared, in order. A text answer
// is taken without quotes and any other value as its JSON, so the text "true" and the boolean true
// look alike here.
std::vector<std::string> Texts(const WebViewScriptBridge& bridge)
{
    std::vector<std::string> texts;
    for (const auto& response : bridge.responses())
        texts.push_back(response.second.is_string() ? response.second.get<std::string>() : response.second.dump());
    return texts;
}
} // namespace

// The parameters go at the end of the query, which ends at the first "#". A "?" joins them when
// the address has no query yet, a "&" when it has one; in the last case the "?" after "#x" belongs
// to the fragment and must not count as a query.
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
    // Only letters, digits and "-._~" may pass unescaped. A reserved character left alone would
    // end the value early or start another parameter. Escaping goes byte by byte, so the two UTF-8
    // bytes of one accented letter become "%C3%A9".
    EXPECT_EQ("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%22%20a-._~%C3%A9",
              bn_escapeQueryParameter("!*'();:@&=+$,/?%#[]\" a-._~\xC3\xA9"));
}

class WebPage : public ReachKitControllerTest
{
protected:
    // A page opened as the scripts open the promotion page, loaded.
    std::shared_ptr<BNWebViewController> OpenPromo(bool modally = false)
    {
        // The C call returns nothing, so the page is fetched from the shared controller. The
        // checks here are EXPECTs because GoogleTest's fatal ones need a function returning void;
        // a caller must therefore test the result for null itself.
        BrixReachKitOpenPromoURL(PageURL("promo.html").c_str(), modally ? 1 : 0);
        std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
        EXPECT_TRUE(page != nullptr);
        if (page)
        {
            // The wait runs the overlay's clock, and the page could close meanwhile, so the view
            // is tested for null each time before it is asked.
            EXPECT_TRUE(AdvanceUntil([page] { return page->webView && !page->webView->isLoading(); }));
        }
        return page;
    }
    // The reference belongs to the page's web view: use it only while the page still has that
    // view.
    WebViewScriptBridge& Bridge(BNWebViewController& page) { return *page.webView->scriptBridge(); }
};

// The checks before the first wait see the page as the opening call leaves it, with the clock not
// yet moved: address set, message queued, indicator turning. They must stay ahead of AdvanceUntil,
// after which the indicator is gone.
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
    // The indicator is drawn in spokes, so no fixed point of its frame is sure to be painted. The
    // whole frame is searched and both loops stop at the first pixel of exactly the expected
    // colour.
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
    // The page's first frame comes from the web engine's own process after
    // the load has finished: it is waited for, not assumed drawn at once.
    const auto drawn = [this] {
        // This point lies in the lower part of the 1024 x 768 screen, well away from the indicator
        // around (512, 384), so white here comes from the page area alone.
        uint8_t rgba[4];
        RenderedPixel(512, 700, rgba);
        return std::vector<int>{rgba[0], rgba[1], rgba[2], rgba[3]};
    };
    // The text after the check is built only on failure and reads the pixel afresh, so it shows
    // the colour at the end of the wait.
    EXPECT_TRUE(AdvanceUntil([&] { return drawn() == std::vector<int>{255, 255, 255, 255}; })) << testing::PrintToString(drawn());
}

// The layout resource sizes the loading indicator, which stays in the
// middle of the screen; without a usable size it keeps its own.
TEST_F(WebPage, TheLayoutSizesTheLoadingIndicator)
{
    struct Case
    {
        const char* indicator;
        double size;
    };
    // One usable size, then a zero, a text in place of a number, and a number in place of the
    // whole object. The last three must fall back to 37 without stopping the page from opening.
    const Case cases[] = {{"{\"size\": 60}", 60}, {"{\"size\": 0}", 37}, {"{\"size\": \"big\"}", 37}, {"7", 37}};
    for (const Case& c : cases)
    {
        // The layout is rewritten before each opening, so every page has to read it anew; a layout
        // kept from the first round would give 60 in all four.
        WriteBundleFile("BrixReachKit.bundle/BNWebView.layout", std::string("{\"loadingIndicator\": ") + c.indicator + "}");
        BrixReachKitOpenPromoURL(PageURL("promo.html").c_str(), 0);
        std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
        ASSERT_TRUE(page && page->loadingIndicator) << c.indicator;
        const OverlayRect spinner = page->loadingIndicator->frame();
        EXPECT_EQ(c.size, spinner.width) << c.indicator;
        EXPECT_EQ(c.size, spinner.height) << c.indicator;
        // The centre is compared, not the corner, since the corner moves with the size: 60 wide
        // starts at 482, 37 wide at 493.5, and both are centred on 512, half of 1024. The same
        // holds for 384, half of 768.
        EXPECT_EQ(512, spinner.x + spinner.width / 2) << c.indicator;
        EXPECT_EQ(384, spinner.y + spinner.height / 2) << c.indicator;
        // Its top spoke reaches as far as its size does.
        uint8_t rgba[4];
        RenderedPixel(512, 384 - 26, rgba);
        // The pixel lies 26 points above the centre. A size of 60 reaches 30 points up and colours
        // it; a size of 37 reaches 18.5 and leaves it white. The limit 52 is twice 26.
        EXPECT_EQ(c.size > 52, rgba[0] != 255 || rgba[1] != 255) << c.indicator;
        page->closeWebView();
    }
}

// All rows go to one open page, so none of them may close it. The two "closeAction" rows carry the
// word as a bare text and inside an array; only an object with an "action" counts as an action,
// and the rows after them still need the page.
TEST_F(WebPage, TheBridgeAnswersEachHandler)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    WebViewScriptBridge& bridge = Bridge(*page);
    struct Case
    {
        // "data" is JSON text as a page sends it, which is why a text value carries quotes of its
        // own. "answers" lists every answer to that one message: handleAction may answer for the
        // action first and then gives its general callback.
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
        // Without this the answers of earlier rows would pile up in front of the expected ones.
        bridge.clearResponses();
        ASSERT_TRUE(bridge.receivePageMessage(c.handler, std::string(c.data)));
        EXPECT_EQ(c.answers, Texts(bridge)) << c.handler << " " << c.data;
    }
    // Checked last, since loadUrl is the last row. The address is in the history without the three
    // parameters of an opening, and the clock is not moved afterwards, so it does not matter
    // whether such a file exists.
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
    // An eventAction needs neither an event nor a link: here it only saves. The name is looked for
    // in the whole log below, so this step must not write it either.
    ASSERT_TRUE(Bridge(*page).receivePageMessage(
        "handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":{\"child\":\"Ada Lovelace\"}}")));
    Bridge(*page).clearResponses();
    ASSERT_TRUE(Bridge(*page).receivePageMessage("getPreferences", std::string("{}")));
    // The answer is a text that holds JSON, not a JSON object, so the page has to parse it.
    EXPECT_EQ((std::vector<std::string>{"{\"child\":\"Ada Lovelace\"}"}), Texts(Bridge(*page)));
    EXPECT_TRUE(LogCapture::Contains("WebView bridge: getPreferences answered the page"));
    EXPECT_EQ(0, LogCapture::Count("Ada Lovelace"));

    // The first page is closed and a new one opened to show that the value lives in the user
    // defaults and not in the page; the debug log is switched on before the new page exists.
    BrixReachKitCloseWebView();
    BNDebugEnable();
    page = OpenPromo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(Bridge(*page).receivePageMessage("getPreferences", std::string("{}")));
    // The bridge logs its answer as a JSON value, so the quotes inside the text appear escaped,
    // while the library's own line prints the decoded text as it is.
    EXPECT_TRUE(LogCapture::Contains("WebView bridge: getPreferences answered the page \"{\\\"child\\\":\\\"Ada Lovelace\\\"}\""));
    EXPECT_TRUE(LogCapture::Contains("BrixReachKit.Native -> Decoded:\n{\"child\":\"Ada Lovelace\"}"));
}

// The page closes in the middle of its own message: the handler must still give its two answers
// after telling the controller to let the page go. The local "page" keeps the controller object
// alive through this.
TEST_F(WebPage, CloseActionClosesThePageBeforeTheLastAnswer)
{
    // The answers are read from the bridge's own log.
    BNDebugEnable();
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    // Takes the opening's message off the queue, so that the comparison below sees the closing one
    // alone.
    TakeMessages();
    WebViewScriptBridge* bridge = page->webView->scriptBridge();
    LogCapture::Clear();
    // The bridge is a plain pointer into the page's view and is not used after this call, in which
    // the page closes. No clock runs before the checks, so the closing is complete when the call
    // returns.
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
    // The page object is still held here, so being out of the view tree shows that closing itself
    // removed the view, not the end of the object's life.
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
    // The y axis runs downwards: the page's top edge must be at or below the control's bottom
    // edge, or the two would cover each other.
    EXPECT_GE(page->webView->frame().y, frame.maxY()) << "the page starts below the bar";
    // Strong blue with little red tells the cross from a white bar, whose red is 255. One such
    // pixel is enough, so the exact shape and its soft edges do not matter.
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
    // Both halves of the tap are sent at the control's centre, and the closing message is expected
    // straight after the release, without moving the clock.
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
    // The colour is one that an engine computes from the page's styles, so without an engine there
    // is nothing to compare.
    if (!WebEnginePage::EngineBuilt())
        GTEST_SKIP() << "built without a web engine";
    struct Case
    {
        const char* body;
        int rgb[3];
    };
    // The third row is blended over white: half of 20 and 255 is 137.5, of 60 and 255 is 157.5, of
    // 120 and 255 is 187.5. The last row has no such container at all and falls back to white, as
    // does one without a background.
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
        // A point in the middle of the bar, above the page. The tolerance of 2 takes up the
        // rounding of the blend, and alpha 255 is what keeps the game from showing through.
        RenderedPixel(512, 24, rgba);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.rgb[i], rgba[i], 2) << c.body << " component " << i;
        EXPECT_EQ(255, rgba[3]) << c.body;
        // Each row opens the same file name with new contents, so the page is closed before the
        // next one is written.
        page->closeWebView();
    }
}

// The colour texts a page or the layout gives read as the web engine
// itself computes them: every named colour of CSS and the other forms.
TEST_F(WebPage, ColourTextsReadAsTheEngineComputesThem)
{
    if (!WebEnginePage::EngineBuilt())
        GTEST_SKIP() << "built without a web engine";
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->webView->hasEngine());
    // The forms that are not names: percentages, commas or spaces, alpha after a slash, hue with
    // and without a unit, hex digits in groups of 3, 4, 6 and 8, blanks around a name and mixed
    // case. They come first; the names are appended below, and an index then means the same text
    // in both lists.
    std::vector<std::string> texts = {"rgb(10%, 20%, 30%)", "rgba(10, 20, 30, 0.5)", "rgb(10 20 30 / 50%)", "hsl(120, 50%, 50%)",
                                      "hsla(240deg, 100%, 25%, 0.25)", "hsl(30 80% 40%)", "#abc", "#abcd", "#a1b2c3", "#A1B2C3D4",
                                      "  RED ", "RebeccaPurple", "transparent"};
    std::istringstream names(
        "aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown "
        "burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan "
        "darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred "
        "darksalmon darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink "
        "deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold "
        "goldenrod gray green greenyellow grey honeydew hotpink indianred indigo ivory khaki lavender lavenderblush "
        "lawngreen lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow lightgray lightgreen lightgrey "
        "lightpink lightsalmon lightseagreen lightskyblue lightslategray lightslategrey lightsteelblue lightyellow "
        "lime limegreen linen magenta maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen "
        "mediumslateblue mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin "
        "navajowhite navy oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise "
        "palevioletred papayawhip peachpuff peru pink plum powderblue purple rebeccapurple red rosybrown royalblue "
        "saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue slategray slategrey snow "
        "springgreen steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow yellowgreen ");
    for (std::string name; names >> name;)
        texts.push_back(name);
    // All texts are computed in one script, as a JSON array is also a JavaScript one. Each is set
    // on an element that is in the document, since a detached one has no computed style, and
    // removed again once its colour is read.
    const std::string computed = page->webView->stringByEvaluatingJavaScript(
        "JSON.stringify(" + BNJSON(texts).dump() +
        ".map(function (t) { var d = document.createElement('div'); d.style.backgroundColor = t; document.body.appendChild(d);"
        " var c = getComputedStyle(d).backgroundColor; d.remove(); return c; }))");
    // The last argument turns exceptions off: an answer that is not JSON gives a discarded value,
    // which is no array, so the next check fails with the answer printed instead of throwing.
    const BNJSON engine = BNJSON::parse(computed, nullptr, false);
    ASSERT_TRUE(engine.is_array() && engine.size() == texts.size()) << computed;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const std::optional<OverlayColor> ours = BNParseWebColor(texts[i]);
        // The engine's answer goes through the same parser, but in the plain "rgb(...)" or
        // "rgba(...)" form a computed colour has here. The comparison therefore rests on that form
        // being read correctly.
        const std::optional<OverlayColor> theirs = BNParseWebColor(engine[i].get<std::string>());
        ASSERT_TRUE(ours && theirs) << texts[i] << " computed as " << engine[i];
        // The engine may round a component to a whole step of 1/255, half a step off at most: 10%
        // of 255 is 25.5. 0.6 of a step allows that and no more. Alpha is written with few
        // decimals, so "#abcd", with 221/255 = 0.8667, needs a wider margin.
        EXPECT_NEAR(theirs->r, ours->r, 0.6 / 255) << texts[i] << " computed as " << engine[i];
        EXPECT_NEAR(theirs->g, ours->g, 0.6 / 255) << texts[i] << " computed as " << engine[i];
        EXPECT_NEAR(theirs->b, ours->b, 0.6 / 255) << texts[i] << " computed as " << engine[i];
        EXPECT_NEAR(theirs->a, ours->a, 0.01) << texts[i] << " computed as " << engine[i];
    }
}

// Saving replaces whole top-level values and goes no deeper. After the third message "k1" is "b"
// and "n" holds only "y": its former "x" is gone, while "k2" stays. The fourth sends an array,
// which is not a set of preferences and changes nothing.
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
    // Replaced keys keep their first place, so "k1" and "n" still come before "k2", which was
    // added later. The text is compared as it stands and would fail on any other order.
    EXPECT_EQ("{\"k1\":\"b\",\"n\":{\"y\":2},\"k2\":2}", bridge.responses()[0].second.get<std::string>());
    const UserDefaults::Value stored = GetStandardUserDefaults().Get("brixReachKitWebClientPreferences");
    EXPECT_EQ("eyJrMSI6ImIiLCJuIjp7InkiOjJ9LCJrMiI6Mn0=", stored.text);

    // Three ways for a stored value to be unusable: no Base64, Base64 of JSON that is not an
    // object, and Base64 of something that is not JSON. Each must read as no preferences rather
    // than fail.
    for (const char* bad : {"not base64!", "WzEsMl0=" /* [1,2] */, "bm90IGpzb24=" /* not json */})
    {
        GetStandardUserDefaults().SetString("brixReachKitWebClientPreferences", bad, "test");
        bridge.clearResponses();
        bridge.receivePageMessage("getPreferences", Json());
        EXPECT_EQ("", bridge.responses()[0].second.get<std::string>()) << bad;
        // Saving on top of a bad value starts from nothing, so afterwards the store holds this
        // message's key alone.
        bridge.receivePageMessage("handleAction", std::string("{\"action\":\"eventAction\",\"save_to_preferences\":{\"k3\":3}}"));
        EXPECT_EQ("eyJrMyI6M30=", GetStandardUserDefaults().Get("brixReachKitWebClientPreferences").text) << bad;
    }
}

// The message has a web address and no store link. One such message gives two tracked events and
// two saves but opens the address once; the counts pin this down, so a change to the order of
// these steps shows here.
TEST_F(WebPage, AStoreActionWithoutAStoreURLTracksAndSavesTwice)
{
    BNEventAnalyticsInit("token");
    BNDebugEnable();
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    // The counts below run over the whole log, so what opening the page wrote has to go first.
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
    // Neither malformed message added an event: an array is no analytics data, and properties of 3
    // stop the event even though it has a name.
    EXPECT_EQ(2u, TrackedEvents().size());
}

TEST_F(WebPage, ForeignSchemeLinksGoToTheGameAndClose)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    TakeMessages();
    // The view is held on its own, because the page is closed by the second link and its address
    // is still read after that.
    std::shared_ptr<WebView> view = page->webView;
    const std::string shown = view->url();
    // A web link stays in the page: allowed by the controller, and then
    // refused by the view, as every outside address is.
    view->tapLink("https://promo.example/more");
    ASSERT_TRUE(AdvanceUntil([] { return LogCapture::Contains("WebView: did not load https://promo.example/more"); }));
    EXPECT_TRUE(TakeMessages().empty()) << "web links stay in the page";
    EXPECT_EQ(shown, view->url());
    view->tapLink("mailto:parents@example.com?subject=Hi");
    // TakeMessages empties the queue, so each turn of the wait has to add what it took to this
    // list; a list made inside the condition would lose the first message if the two arrived in
    // different turns.
    std::vector<QueuedMessage> messages;
    ASSERT_TRUE(AdvanceUntil([&] {
        for (const QueuedMessage& m : TakeMessages())
            messages.push_back(m);
        return messages.size() >= 2;
    }));
    // The order matters to the game: it gets the link first and then hears that the page is gone.
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "OnWebViewCustomLink", "mailto:parents@example.com?subject=Hi"},
                                          {"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}),
              messages);
    EXPECT_NE("mailto:parents@example.com?subject=Hi", view->url()) << "the link is refused";
}

// The load fails only once the clock runs, so the page exists at first without an alert. The alert
// stops nothing by itself: the page stays with the controller until the button is tapped, and only
// then is the closing message sent.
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
    // Drops the message of the opening, which was queued long before the failure.
    TakeMessages();
    // A tap on the alert's button.
    const OverlayRect button = page->alert->buttonRect();
    OverlayTouch touch;
    touch.location = {button.x + button.width / 2, button.y + button.height / 2};
    // The result tells whether the overlay took the touch; true for both halves means that the tap
    // does not fall through to the game below.
    EXPECT_TRUE(OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch));
    EXPECT_TRUE(OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch));
    // The argument tells the game that the page closed after a failed load; after a normal close
    // it is empty.
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", "error"}}), TakeMessages());
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
}

// A page closed while its failure alert shows (the app paused, the scripts
// or the page's own close) takes the alert with it: no stray "Oh no!" over
// the game, and no second closing message from a later tap on its button.
TEST_F(WebPage, ClosingAPageTakesItsFailureAlertDown)
{
    // The two ways to close from outside the alert. Each round opens a fresh failing page, since
    // the one before is gone.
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
        // Held on its own: the page lets go of the alert when it closes, and the test still has to
        // look at it afterwards.
        const std::shared_ptr<OverlayAlertView> alert = page->alert;
        ASSERT_TRUE(alert->superview());
        TakeMessages();
        close();
        // The closing message carries "error" although nobody touched the button, because it
        // depends on the failed load and not on how the page was closed.
        EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", "error"}}), TakeMessages());
        EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
        EXPECT_FALSE(alert->superview()) << "the alert left over the game";
        // The alert is off the screen, but its button's place is still known. A tap there has to
        // reach nothing, or the game would be told a second time that the page closed.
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
    // Counts the alerts among the views directly in the key window, telling them from other views
    // by their dynamic type.
    const auto alertsShown = [] {
        int count = 0;
        for (const auto& view : OverlayApplication::Shared().keyWindow()->subviews())
            count += std::dynamic_pointer_cast<OverlayAlertView>(view) ? 1 : 0;
        return count;
    };
    std::shared_ptr<OverlayAlertView> first;
    for (int i = 0; i < 2; ++i)
    {
        // An outside address is refused, which raises the alert without any network. The explicit
        // Json makes the address a JSON text; it is not itself JSON to be parsed.
        Bridge(*page).receivePageMessage("loadUrl", Json("https://example.com/elsewhere"));
        // In the second round the first alert is still up, so waiting for any alert would end at
        // once. "first" is null in the first round, and there any alert will do.
        ASSERT_TRUE(AdvanceUntil([&] { return page->alert && page->alert != first; }));
        first = page->alert;
    }
    EXPECT_EQ(1, alertsShown());
    const OverlayRect button = page->alert->buttonRect();
    OverlayTouch touch;
    touch.location = {button.x + button.width / 2, button.y + button.height / 2};
    OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
    OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
    // One tap closes the page and leaves no alert. If the second had been laid over the first, the
    // first would still be on the screen now.
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
    EXPECT_EQ(0, alertsShown());
}

// Asking homeButtonIsAvailable is how a page says that it has its own way back, and it then
// survives the app going into the background. The second page never asks, so the answer must
// belong to a page and not to the library as a whole.
TEST_F(WebPage, ResigningActiveClosesUnlessThePageHasAHomeButton)
{
    std::shared_ptr<BNWebViewController> page = OpenPromo();
    ASSERT_TRUE(page);
    Bridge(*page).receivePageMessage("homeButtonIsAvailable", Json());
    ShellNotificationCenter::Default().Post(kShellApplicationWillResignActiveNotification, nullptr);
    EXPECT_TRUE(BrixReachKit::sharedInstance().webViewController) << "the page stays";
    // The page that stayed has to be closed by hand, and its message taken off, before the next
    // opening can be judged alone.
    BrixReachKitCloseWebView();
    TakeMessages();

    page = OpenPromo(true);
    ASSERT_TRUE(page);
    TakeMessages();
    ShellNotificationCenter::Default().Post(kShellApplicationWillResignActiveNotification, nullptr);
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}), TakeMessages());
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
}

// The controller refers to one page, the last one opened. The first page's close may clear that
// reference only if it is still its own; otherwise the second page would stay on the screen with
// nothing left to close it.
TEST_F(WebPage, ASecondPageStaysClosableAfterTheFirstCloses)
{
    std::shared_ptr<BNWebViewController> first = OpenPromo();
    std::shared_ptr<BNWebViewController> second = OpenPromo();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    first->closeWebView();
    EXPECT_EQ(second, BrixReachKit::sharedInstance().webViewController);
    // Takes off the messages of both openings and of the first close, so that the list below is
    // the second page's alone.
    TakeMessages();
    BrixReachKitCloseWebView();
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}), TakeMessages());
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
}

// An answer with status 404 is a complete exchange for the network, yet the page has to treat it
// as a failed load, like a missing file.
TEST_F(WebPage, PagesLoadOverHTTPAndServerErrorsFail)
{
    LoopbackHttpServer server([](const TestHttpRequest& request) {
        TestHttpResponse response;
        // Tests how the target begins, not the whole of it, because the page adds its parameters
        // and asks for "/missing?showHomeButton=true" and so on.
        response.status = request.target.rfind("/missing", 0) == 0 ? 404 : 200;
        response.body = "<html></html>";
        return response;
    });
    BrixReachKitOpenPromoURL(server.Url("/promo").c_str(), 0);
    std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
    ASSERT_TRUE(page);
    ASSERT_TRUE(AdvanceUntil([page] { return !page->webView->isLoading(); }));
    EXPECT_FALSE(page->errorWhenLoading);
    // Closed before the next opening, so that the controller's page below can only be the new one.
    page->closeWebView();

    BrixReachKitOpenPromoURL(server.Url("/missing").c_str(), 0);
    page = BrixReachKit::sharedInstance().webViewController;
    ASSERT_TRUE(page);
    ASSERT_TRUE(AdvanceUntil([page] { return page->alert != nullptr; }));
    EXPECT_EQ("The server answered with status 404.", page->alert->message());
}

namespace
{
// The page's element, scrolled into the middle of the view when it is off
// it, and its centre in window points; false when the page has no such
// element.
bool ElementCentre(WebView& view, const std::string& selector, OverlayPoint& centre)
{
    // The script answers "x y" as text, or an empty text without the element. The box is read
    // again after scrolling, as the first reading is then out of date. The selector is pasted
    // between single quotes and must not contain one.
    const std::string box = view.stringByEvaluatingJavaScript(
        "var e = document.querySelector('" + selector + "'); var r = e && e.getBoundingClientRect();"
        "if (r && (r.top < 0 || r.bottom > innerHeight)) { e.scrollIntoView({block: 'center'}); r = e.getBoundingClientRect(); }"
        "r ? (r.x + r.width / 2) + ' ' + (r.y + r.height / 2) : ''");
    OverlayPoint point;
    // Both numbers must be read. An empty answer gives none, and "centre" is then left as it was.
    if (sscanf(box.c_str(), "%lf %lf", &point.x, &point.y) != 2)
        return false;
    // The script measures in the view's own coordinates, while touches and rendered pixels use the
    // window's; the bar above the page makes the two differ.
    centre = view.convertPointToWindow(point);
    return true;
}

// A tap at the centre of the page's element, as a finger gives it.
bool TapElement(WebView& view, const std::string& selector)
{
    OverlayTouch touch;
    if (!ElementCentre(view, selector, touch.location))
        return false;
    // The result says whether the overlay took the press. The release is sent whatever it says, so
    // that no touch is left open for the next tap.
    const bool taken = OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
    OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
    return taken;
}

bool Shown(WebView& view, const std::string& selector)
{
    // An element that is not laid out, such as one with "display: none", has no client rectangles.
    // One merely scrolled out of view has some and counts as shown.
    return view.stringByEvaluatingJavaScript("var e = document.querySelector('" + selector + "'); !!e && e.getClientRects().length > 0") ==
           "true";
}

std::string Preferences()
{
    // The saved preferences as JSON text, read from the user defaults without going through a
    // page. Nothing saved and text that is not Base64 both give an empty text.
    std::string stored;
    return BNBase64Decode(GetStandardUserDefaults().Get("brixReachKitWebClientPreferences").text, stored) ? stored : "";
}

// The game's pages, served by the feed's loopback server as in the game.
class FeedPage : public WebPage
{
protected:
    // The fixture's own set-up runs first, so that its tear-down, which GoogleTest also runs for a
    // skipped test, finds everything in place. The skip here keeps the test's body from running.
    void SetUp() override
    {
        WebPage::SetUp();
        if (!WebEnginePage::EngineBuilt())
            GTEST_SKIP() << "built without a web engine";
        std::string error;
        m_Feed = ReachKitFeed::Start(std::string(VELMO_GAME_SOURCE) + "/feed", 0, error);
        ASSERT_TRUE(m_Feed) << error;
        BNEventAnalyticsInit("token");
    }
    // The page opened as the game opens it, loaded, once 'ready' holds in it.
    std::shared_ptr<BNWebViewController> Open(const std::string& path, const std::string& prefix, const std::string& ready)
    {
        // Opened through the controller and not the C call, since the prefix is chosen here. It
        // becomes part of the messages' names: "Parents" gives InvokeOnParentsWebViewDidDisappear.
        BrixReachKit::sharedInstance().openURL(m_Feed->Url(std::string(ReachKitFeed::kPathPrefix) + path), false, prefix);
        std::shared_ptr<BNWebViewController> page = BrixReachKit::sharedInstance().webViewController;
        EXPECT_TRUE(page);
        if (!page)
            return nullptr;
        // The script is asked only once loading has ended. The end of the load is not enough, as
        // the pages fetch the feed by script and fill themselves in later; "ready" names the sign
        // that they are done.
        EXPECT_TRUE(AdvanceUntil([&] { return !page->webView->isLoading() && page->webView->stringByEvaluatingJavaScript(ready) == "true"; }))
            << ready;
        EXPECT_TRUE(page->webView->hasEngine());
        return page;
    }
    // Taps the element and waits for the log line to have been written 'count' times in all.
    void TapAndWait(WebView& view, const std::string& selector, const std::string& line, int count = 1)
    {
        // A fatal check ends only this helper; the test that called it goes on with its next line.
        ASSERT_TRUE(TapElement(view, selector)) << selector;
        // The count covers the whole log since it was last cleared and is not reset by a tap. A
        // second tap that writes the same line therefore needs 2, or the line of the first would
        // end the wait at once.
        ASSERT_TRUE(AdvanceUntil([&] { return LogCapture::Count(line.c_str()) >= count; })) << selector << " gave no \"" << line << "\"";
    }
    // The messages to the game once there are 'count' of them.
    std::vector<QueuedMessage> Messages(size_t count)
    {
        std::vector<QueuedMessage> messages;
        EXPECT_TRUE(AdvanceUntil([&] {
            for (const QueuedMessage& m : TakeMessages())
                messages.push_back(m);
            // Stops at "count" or more and returns all it took, so a message too many shows up in
            // the caller's comparison.
            return messages.size() >= count;
        }));
        return messages;
    }

    // Lives as long as the test object, which outlasts TearDown, so the server is still there
    // while open pages are taken down.
    std::unique_ptr<LoopbackHttpServer> m_Feed;
};
} // namespace

// The parents' page as a parent meets it: the page tells the app it has a
// way back (it stays open while the app is in the background), lists the
// other apps from the feed, and each control reaches the app's handler with
// its arguments; what the page saved shows again when it opens next, and
// its own link to the promotion page loads in the same view.
TEST_F(FeedPage, TheParentsPagesControlsReachTheApp)
{
    // The page writes the number of listed apps on its body when the feed has been read; waiting
    // for '2' makes the list below complete.
    std::shared_ptr<BNWebViewController> page = Open("/parents", "Parents", "document.body.dataset.apps === '2'");
    ASSERT_TRUE(page);
    // Held: a page that closes early leaves the test a view to read.
    const std::shared_ptr<WebView> held = page->webView;
    WebView& view = *held;
    EXPECT_FALSE(page->shouldDismissWebViewWhenPaused()) << "the page said it has its own way back";
    EXPECT_TRUE(Shown(view, "#back-top")) << "the app said it is native";
    // The names are joined with a mark after each, so one comparison covers their number, their
    // order and their text.
    EXPECT_EQ("Music Box|Pocket Garden|", view.stringByEvaluatingJavaScript(
                                              "Array.from(document.querySelectorAll('#app-list .name')).map(e => e.textContent + '|').join('')"));
    ShellNotificationCenter::Default().Post(kShellApplicationWillResignActiveNotification, nullptr);
    ASSERT_EQ(page, BrixReachKit::sharedInstance().webViewController) << "the page stays open in the background";

    struct Case
    {
        const char* control;
        const char* line;
        const char* event;
    };
    // The website row has to come before the privacy row: its line is the beginning of the
    // other's, and a count of 1 would no longer hold after both. A null event means that the tap
    // must track nothing.
    const Case cases[] = {
        {"#website", "BrixReachKit: open URL https://www.example.com/play-world", "Parents Website Tapped"},
        {"#privacy", "BrixReachKit: open URL https://www.example.com/play-world/privacy", nullptr},
        {"#app-com-velmo-pocketgarden .store", "BrixReachKit: open URL https://store.example/app/com.velmo.pocketgarden",
         "Parents Store Tapped"},
        {"#useful-no", "BrixReachKit: the page's eventAction", "Parents Page Rated"},
    };
    for (const Case& c : cases)
    {
        const size_t events = TrackedEvents().size();
        TapAndWait(view, c.control, c.line);
        // The wait ends at one line or more, so the exact number is checked separately.
        EXPECT_EQ(1, LogCapture::Count(c.line)) << c.control;
        const std::vector<nlohmann::json> lines = AnalyticsLines("analytics-events.jsonl");
        // Compared with the number before this tap: one more line when an event is expected, none
        // otherwise.
        ASSERT_EQ(events + (c.event ? 1 : 0), lines.size()) << c.control;
        if (c.event)
            EXPECT_EQ(c.event, lines.back()["event"]) << c.control;
    }
    EXPECT_EQ(1, LogCapture::Count("BrixReachKit: the page's linkAction"));
    EXPECT_EQ(1, LogCapture::Count("BrixReachKit: the page's storeAction"));
    // The second event: the website's is the first, the privacy link tracks none, and the store's
    // follows.
    nlohmann::json store = AnalyticsLines("analytics-events.jsonl")[1]["properties"];
    EXPECT_EQ("com.velmo.pocketgarden", store["app"]);
    EXPECT_EQ("Pocket Garden", store["title"]);
    // The store visit and the rating were saved by separate messages. Both must be there, in the
    // order of the taps, since each save merges into what is stored.
    EXPECT_EQ("{\"store_visited_com.velmo.pocketgarden\":true,\"parents_page_useful\":\"no\"}", Preferences());
    EXPECT_TRUE(Shown(view, "#thanks-no"));

    // Opened again: what the page kept shows, and its link to the promoted
    // app loads the promotion page in the same view, whose way back closes
    // it as the parents' page.
    TakeMessages();
    // Closed by the page's own control, which goes through its closeAction rather than the C call.
    TapAndWait(view, "#back", "BrixReachKit: the page's closeAction");
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnParentsWebViewDidDisappear", ""}}), Messages(1));
    page = Open("/parents", "Parents", "document.body.dataset.apps === '2'");
    ASSERT_TRUE(page);
    // Nobody has rated on this page, so what shows can only come from the saved preferences.
    EXPECT_TRUE(Shown(*page->webView, "#thanks"));
    EXPECT_FALSE(Shown(*page->webView, "#useful-yes"));
    EXPECT_EQ("You have looked at it in the store.",
              page->webView->stringByEvaluatingJavaScript("document.querySelector('#app-com-velmo-pocketgarden .note').textContent"));
    TakeMessages();
    ASSERT_TRUE(TapElement(*page->webView, "#app-com-velmo-musicbox .more"));
    // The address alone does not say that the new page is ready, so the next wait looks for the
    // end of the load and for its control.
    ASSERT_TRUE(AdvanceUntil([&] { return page->webView->url().find("/reachkit/promo?showHomeButton=true") != std::string::npos; }))
        << page->webView->url();
    ASSERT_TRUE(AdvanceUntil([&] { return !page->webView->isLoading() && Shown(*page->webView, "#back"); }));
    // The log has not been cleared since the first close, hence 2.
    TapAndWait(*page->webView, "#back", "BrixReachKit: the page's closeAction", 2);
    // The view shows the promotion page by now, yet the name still says Parents: the prefix
    // belongs to the opening, not to the address loaded.
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnParentsWebViewDidDisappear", ""}}), Messages(1));
}

// Writing to us from the parents' page: the mail link asks first over the
// page, which does not scroll meanwhile; "Not now" lets it scroll again,
// and the question's own mail link closes the page and reaches the game.
TEST_F(FeedPage, TheParentsPagesMailLinkAsksOverAStillPage)
{
    std::shared_ptr<BNWebViewController> page = Open("/parents", "Parents", "document.body.dataset.apps === '2'");
    ASSERT_TRUE(page);
    // Held: a page that closes early leaves the test a view to read.
    const std::shared_ptr<WebView> held = page->webView;
    WebView& view = *held;
    // The position goes through a text and is rounded to whole pixels, so that two readings of a
    // page at rest compare as equal.
    const auto scrolled = [&] { return atoi(view.stringByEvaluatingJavaScript("String(Math.round(scrollY))").c_str()); };
    // A finger's drag up the page, held still before it lifts (no fling).
    const auto drag = [&] {
        OverlayTouch touch;
        touch.location = view.convertPointToWindow({500, 600});
        OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
        for (int step = 1; step <= 16; ++step)
        {
            // Ten steps of 25 make 250 points upwards; the last six stay where they are, so the
            // finger has no speed when it lifts.
            touch.location.y -= step <= 10 ? 25 : 0;
            OverlayApplication::Shared().handleTouch(kOverlayTouchMoved, touch);
            Advance(1.0 / 60);
            // The engine works in a process of its own and in real time, so moving the overlay's
            // clock alone would not give it time to follow the finger.
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
    };
    // The page's scroll position once it has come to rest: three readings
    // 100 ms apart agree.
    const auto atRest = [&] {
        // -1 is no scroll position, so the first reading can never match. "same" counts the
        // agreements in a row and falls back to 0 on a change; 2 of them mean three equal
        // readings.
        int last = -1, same = 0;
        EXPECT_TRUE(AdvanceUntil([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int now = scrolled();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        }));
        return last;
    };
    TakeMessages();
    EXPECT_EQ(0, scrolled());
    drag();
    EXPECT_GT(atRest(), 20) << "the page scrolls under a finger";

    // From here the counts start anew: the first question waits for one overlayDidAppear line, the
    // second for two.
    LogCapture::Clear();
    TapAndWait(view, "#mail", "WebView bridge: overlayDidAppear answered the page");
    EXPECT_TRUE(Shown(view, "#mail-ask"));
    // Scrolling is switched off by the app when the page says that something covers it, so this
    // holds only after the bridge's answer has been seen.
    EXPECT_FALSE(view.scrollEnabled);
    EXPECT_TRUE(TakeMessages().empty()) << "the mail link itself waits for the question";
    // Not 0, as the page was scrolled before. The drag that follows has to leave exactly this
    // value.
    const int still = atRest();
    drag();
    EXPECT_EQ(still, atRest()) << "the page under the question stays still";
    TapAndWait(view, "#mail-stay", "WebView bridge: overlayDidDisappear answered the page");
    EXPECT_TRUE(view.scrollEnabled);
    EXPECT_FALSE(Shown(view, "#mail-ask"));
    drag();
    // Measured from the position under the question, which shows that the page can scroll again
    // from where it stood.
    EXPECT_GT(atRest(), still + 20);

    TapAndWait(view, "#mail", "WebView bridge: overlayDidAppear answered the page", 2);
    // Tapped without waiting for a log line: this link closes the page, and the messages below are
    // the sign that it worked.
    ASSERT_TRUE(TapElement(view, "#mail-go"));
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "OnWebViewCustomLink", "mailto:parents@example.com?subject=Play%20World"},
                                          {"BrixReachKit", "InvokeOnParentsWebViewDidDisappear", ""}}),
              Messages(2));
    EXPECT_FALSE(BrixReachKit::sharedInstance().webViewController);
}

// The promotion page as a parent meets it: the promoted app's picture from
// the feed; its store button opens the store link, tracks the tap with the
// feed's promotion and keeps the visit, which the page shows when it opens
// again; its film covers a still page and is tracked; its way back closes it.
TEST_F(FeedPage, ThePromotionPagesControlsReachTheAppAndItRemembersTheVisit)
{
    // Three signs are needed: the picture's loading has ended, the app has told the page that it
    // is native, and the feed has been read. They can come in any order.
    const char* const ready =
        "document.getElementById('picture').complete && document.body.classList.contains('native') && document.body.dataset.feed === 'read'";
    std::shared_ptr<BNWebViewController> page = Open("/promo", "Promo", ready);
    ASSERT_TRUE(page);
    // Held: a page that closes early leaves the test a view to read.
    const std::shared_ptr<WebView> held = page->webView;
    WebView& view = *held;
    // "complete" is also true of a picture that failed to load, whose natural width is then 0, so
    // the width is what shows that the feed's file arrived.
    EXPECT_EQ("200", view.stringByEvaluatingJavaScript("String(document.getElementById('picture').naturalWidth)")) << "the feed's picture";
    // Drawn: the bar above the page in the page's own colour, and the
    // picture's sky where the page lays the picture out.
    OverlayPoint picture;
    ASSERT_TRUE(ElementCentre(view, "#picture", picture));
    // Drops alpha and cuts the coordinates to whole pixels, as the picture's centre may lie
    // between two.
    const auto rgb = [this](double x, double y) {
        uint8_t rgba[4];
        RenderedPixel(int(x), int(y), rgba);
        return std::vector<int>{rgba[0], rgba[1], rgba[2]};
    };
    EXPECT_TRUE(AdvanceUntil([&] { return rgb(512, 24) == std::vector<int>{238, 247, 255}; })) << testing::PrintToString(rgb(512, 24));
    // Drawing lags behind the script's view of the page, so the colour is waited for. Blue well
    // above red is asked for instead of an exact value, which scaling the picture could change.
    EXPECT_TRUE(AdvanceUntil([&] {
        const std::vector<int> sky = rgb(picture.x, picture.y - 40);
        return sky[2] > sky[0] + 100;
    })) << testing::PrintToString(rgb(picture.x, picture.y - 40)) << " at " << picture.x << ", " << picture.y;
    EXPECT_FALSE(Shown(view, "#visited"));

    TapAndWait(view, "#store", "BrixReachKit: open URL https://store.example/app/com.velmo.musicbox");
    EXPECT_EQ(1, LogCapture::Count("BrixReachKit: the page's storeAction"));
    std::vector<nlohmann::json> events = AnalyticsLines("analytics-events.jsonl");
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("Promotion Store Tapped", events[0]["event"]);
    EXPECT_EQ("Music Box", events[0]["properties"]["title"]);
    // The campaign comes from the feed, so its presence shows that the page joined the feed's data
    // to the tap.
    EXPECT_EQ("play-world-tile", events[0]["properties"]["campaign"]) << "the feed's promotion";
    EXPECT_EQ("{\"store_visited_com.velmo.musicbox\":true}", Preferences());
    EXPECT_EQ(page, BrixReachKit::sharedInstance().webViewController) << "the store link leaves the page open";

    TapAndWait(view, "#video", "BrixReachKit: the page's videoAction");
    EXPECT_TRUE(Shown(view, "#film"));
    // The film counts as an overlay like the mail question of the parents' page: the app holds the
    // page still until it is told that the film is gone.
    EXPECT_FALSE(view.scrollEnabled);
    events = AnalyticsLines("analytics-events.jsonl");
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("Promotion Video Played", events[1]["event"]);
    TapAndWait(view, "#film-close", "WebView bridge: overlayDidDisappear answered the page");
    EXPECT_TRUE(view.scrollEnabled);

    TakeMessages();
    TapAndWait(view, "#back", "BrixReachKit: the page's closeAction");
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnPromoWebViewDidDisappear", ""}}), Messages(1));
    page = Open("/promo", "Promo", ready);
    ASSERT_TRUE(page);
    // Waited for, because "ready" does not cover the preferences: the page asks the app for them,
    // and the mark shows only after the answer.
    ASSERT_TRUE(AdvanceUntil([&] { return Shown(*page->webView, "#visited"); })) << "the page read its preferences back";
}
