// The web view's pages in the web engine: a page rendered into the overlay
// at the view's size and scale, scripts answered with their
// values, taps reaching the page and its bridge (and the answers reaching
// the page's callbacks), and the navigation policy. One engine serves the
// whole program, as in the player.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCompositor.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Platform/WebView/WebView.h"
#include "Platform/WebView/WebViewScriptBridge.h"
#include "Tools/reachkit-bundle/ReachKitBundle.h"
#include "tests/Support/Http/LoopbackHttpServer.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

namespace
{
// A page of the plain kind the app shows: a heading, text, a mail link and
// a button.
const char* const kPage = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>For parents</title></head>"
                          "<body style=\"background: #ffffff; font-family: sans-serif\"><h1>For parents</h1>"
                          "<p>A play-world for young children: rooms to explore, toys to touch, music to make.</p>"
                          "<p>There are no purchases, no adverts and no chat inside the game.</p>"
                          "<p><a href=\"mailto:parents@example.com\">Write to us</a></p><button>Back to the game</button></body></html>";

struct Recorder : WebViewDelegate
{
    std::vector<std::string> events;
    std::vector<std::pair<std::string, int>> asked;
    bool webViewShouldStartLoad(WebView&, const std::string& url, int type) override
    {
        asked.emplace_back(url, type);
        return url.rfind("mailto:", 0) != 0;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void webViewDidFailLoad(WebView&, int code, const std::string&) override { events.push_back("fail " + std::to_string(code)); }
};

// Straight RGB of a canvas pixel.
struct Rgb
{
    int r, g, b;
};

class WebViewEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!WebEnginePage::EngineBuilt())
            GTEST_SKIP() << "built without a web engine";
        std::ofstream(m_Folder / "page.html") << kPage;
        Screen(1);
        m_Capture.reset(new LogCapture::Scope);
    }
    void TearDown() override
    {
        view.reset();
        window.reset();
        root.reset();
        OverlayApplication::Shared().reset();
        m_Capture.reset();
    }
    // A window of 400 x 300 points at the scale, and a view filling it
    // that may load the test's page.
    void Screen(double scale)
    {
        view.reset();
        OverlayApplication& app = OverlayApplication::Shared();
        app.reset();
        app.setScreen(400, 300, scale);
        window = std::make_shared<OverlayWindow>(app.screenBounds());
        root = std::make_shared<OverlayViewController>();
        app.addWindow(window);
        window->setRootViewController(root);
        view = std::make_shared<WebView>(OverlayRect{0, 0, 400, 300});
        view->delegate = &recorder;
        view->setLocalFolder(m_Folder.path());
        root->view()->addSubview(view);
    }
    // Overlay frames until the condition holds (the engine works in its
    // own processes: bounded in real time).
    bool AdvanceUntil(const std::function<bool()>& condition, double seconds = 30)
    {
        OverlayApplication& app = OverlayApplication::Shared();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            app.advance(app.now() + 1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    Rgb Pixel(int x, int y)
    {
        m_Compositor.UpdateCanvas();
        uint8_t rgba[4];
        m_Compositor.canvas().ReadPixel(x, y, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // The rows and columns (canvas pixels) of the dark ink in a region.
    OverlayRect Ink(int x0, int y0, int x1, int y1)
    {
        m_Compositor.UpdateCanvas();
        int minX = x1, minY = y1, maxX = -1, maxY = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                uint8_t rgba[4];
                m_Compositor.canvas().ReadPixel(x, y, rgba);
                if (rgba[0] + rgba[1] + rgba[2] < 3 * 80)
                {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            }
        return maxX < 0 ? OverlayRect() : OverlayRect{(double)minX, (double)minY, (double)(maxX - minX + 1), (double)(maxY - minY + 1)};
    }
    // Loads the page and waits for it to finish and show its heading.
    void LoadPage()
    {
        view->loadRequest("file://" + m_Folder / "page.html");
        const double scale = OverlayApplication::Shared().screenScale();
        ASSERT_TRUE(AdvanceUntil([&] { return !view->isLoading() && Ink(0, 0, int(240 * scale), int(70 * scale)).width > 0; }))
            << testing::PrintToString(recorder.events);
    }
    // The centre of the page's element (view points), from its own layout.
    OverlayPoint Centre(const std::string& selector)
    {
        const nlohmann::json box = nlohmann::json::parse(
            view->stringByEvaluatingJavaScript("JSON.stringify(document.querySelector('" + selector + "').getBoundingClientRect())"), nullptr,
            false);
        EXPECT_TRUE(box.is_object()) << selector;
        if (!box.is_object())
            return {};
        return {box["x"].get<double>() + box["width"].get<double>() / 2, box["y"].get<double>() + box["height"].get<double>() / 2};
    }
    void Tap(OverlayPoint point)
    {
        OverlayTouch touch;
        touch.location = point;
        EXPECT_TRUE(OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch)) << "the view takes the touch";
        OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
    }

    Recorder recorder;
    std::shared_ptr<OverlayWindow> window;
    std::shared_ptr<OverlayViewController> root;
    std::shared_ptr<WebView> view;

private:
    TempFolder m_Folder{"webview-page"};
    OverlayCompositor m_Compositor;
    std::unique_ptr<LogCapture::Scope> m_Capture;
};
} // namespace

// The page is drawn by the engine where the view stands: its heading's ink
// at the top left, white beside it, at the screen's scale.
TEST_F(WebViewEngine, ThePageShowsItsHeadingAtTheViewsSizeAndScale)
{
    LoadPage();
    ASSERT_TRUE(view->hasEngine());
    EXPECT_EQ((std::vector<std::string>{"start", "finish"}), recorder.events);
    const OverlayRect heading = Ink(0, 0, 240, 70);
    EXPECT_GT(heading.width, 150) << "\"For parents\" in bold";
    EXPECT_GT(heading.height, 20);
    EXPECT_LT(heading.x, 20);
    const Rgb beside = Pixel(320, 40), below = Pixel(200, 280);
    EXPECT_EQ(255 * 3, beside.r + beside.g + beside.b);
    EXPECT_EQ(255 * 3, below.r + below.g + below.b);

    // At twice the scale the same heading in twice the pixels.
    Screen(2);
    LoadPage();
    const OverlayRect sharp = Ink(0, 0, 480, 140);
    EXPECT_NEAR(2 * heading.width, sharp.width, 6);
    EXPECT_NEAR(2 * heading.height, sharp.height, 6);
    EXPECT_NEAR(2 * heading.x, sharp.x, 3);
}

TEST_F(WebViewEngine, ScriptsInThePageAnswerWithTheirValues)
{
    LoadPage();
    struct Case
    {
        const char* script;
        const char* value;
    };
    const Case cases[] = {
        {"document.querySelector('h1').textContent", "For parents"},
        {"1 + 2", "3"},
        {"'a' + 'b'", "ab"},
        {"document.querySelectorAll('p').length > 1", "true"},
        {"null", ""},
        {"undefined", ""},
        {"({}).missing.value", ""}, // throws
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, view->stringByEvaluatingJavaScript(c.script)) << c.script;
}

// A tap on the page's button runs its handler, whose message reaches the
// bridge's handler; the handler's two answers reach the page's callback.
TEST_F(WebViewEngine, TheButtonsTapReachesTheBridgeAndItsAnswersThePage)
{
    TempFolder folder("webview");
    std::string error;
    ASSERT_TRUE(WriteReachKitBundle(folder.path(), {"", ""}, error)) << error;
    std::ofstream(folder / "page.html") << "<html><body style='margin:0'><button style='width:200px;height:80px' "
                                           "onclick=\"brixBridge.callHandler('handleAction', {action: 'closeAction'}, "
                                           "function (v) { document.title += v + '|'; })\">Back</button></body></html>";
    std::vector<WebViewScriptBridge::Json> received;
    WebViewScriptBridge bridge(*view, &recorder, nullptr, folder / "BrixReachKit.bundle");
    bridge.registerHandler("handleAction", [&received](const WebViewScriptBridge::Json& data, const WebViewScriptBridge::Responder& respond) {
        received.push_back(data);
        respond("Response from closeAction");
        respond("Callback from handleAction native!");
    });
    view->setLocalFolder(folder.path());
    view->loadRequest("file://" + folder / "page.html");
    ASSERT_TRUE(AdvanceUntil([&] { return !view->isLoading(); }));
    Tap(Centre("button"));
    ASSERT_TRUE(AdvanceUntil([&] { return view->stringByEvaluatingJavaScript("document.title").size() > 40; }));
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ("{\"action\":\"closeAction\"}", received[0].dump());
    EXPECT_EQ("Response from closeAction|Callback from handleAction native!|", view->stringByEvaluatingJavaScript("document.title"));

    // A message that is not the bridge script's envelope is refused.
    view->runInPage("window.webkit.messageHandlers.brixBridge.postMessage('{\"data\": 1}')");
    EXPECT_TRUE(AdvanceUntil([] { return LogCapture::Contains("refused a page message that is not {handler, data, id}"); }));
    EXPECT_EQ(1u, received.size());
}

// A finger's tap lands on the element under it, away from the page's
// origin, at every screen scale, as a touch and (scrolling off) as a mouse.
TEST_F(WebViewEngine, ATapReachesTheElementUnderTheFingerAtEachScale)
{
    TempFolder folder("webview-taps");
    std::ofstream(folder / "taps.html") << "<html><body style='margin:0'>"
                                           "<button id='a' style='position:absolute; left:20px; top:20px; width:80px; height:40px'>a</button>"
                                           "<button id='b' style='position:absolute; left:250px; top:40px; width:80px; height:40px'>b</button>"
                                           "<button id='c' style='position:absolute; left:60px; top:200px; width:80px; height:40px'>c</button>"
                                           "<button id='d' style='position:absolute; left:300px; top:240px; width:80px; height:40px'>d</button>"
                                           "<script>document.title = '';"
                                           "document.querySelectorAll('button').forEach(function (b) {"
                                           "  b.onclick = function () { document.title += b.id; }; });</script></body></html>";
    for (const double scale : {1.0, 2.0})
        for (const bool scrolls : {true, false})
        {
            Screen(scale);
            view->setLocalFolder(folder.path());
            view->setScrollEnabled(scrolls);
            view->loadRequest("file://" + folder / "taps.html");
            ASSERT_TRUE(AdvanceUntil([&] { return !view->isLoading(); }));
            std::string expected;
            for (const char* id : {"d", "a", "c", "b"})
            {
                Tap(Centre(std::string("#") + id));
                expected += id;
                EXPECT_TRUE(AdvanceUntil([&] { return view->stringByEvaluatingJavaScript("document.title").size() == expected.size(); }, 5));
                EXPECT_EQ(expected, view->stringByEvaluatingJavaScript("document.title")) << "scale " << scale << (scrolls ? " touch" : " mouse");
            }
        }
}

// The wheel over the page scrolls it a step at a time, down for a wheel
// turned towards the user, clamped at the page's ends as a drag is; with
// scrolling off, or away from the view, the wheel moves nothing.
TEST_F(WebViewEngine, TheWheelScrollsThePageByStepsAndStopsAtItsEnds)
{
    TempFolder folder("webview-wheel");
    std::ofstream(folder / "tall.html") << "<html><body style='margin:0'><div style='height:2000px; background:#eee'>tall</div></body></html>";
    view->setLocalFolder(folder.path());
    view->setFrame(OverlayRect{0, 0, 400, 250});
    view->loadRequest("file://" + folder / "tall.html");
    // The engine scrolls a page it has drawn: wait for its grey column.
    ASSERT_TRUE(AdvanceUntil([&] { return !view->isLoading() && Pixel(200, 120).r == 238; }));
    const auto scrollY = [&] { return std::atof(view->stringByEvaluatingJavaScript("String(window.scrollY)").c_str()); };
    const double step = WebView::kWheelStepPoints;
    const double end = 2000 - 250;
    struct Turn
    {
        double steps;
        double expected;
    } turns[] = {{-2, 2 * step}, {1, step}, {-0.5, 1.5 * step}, {5, 0}, {-100, end}, {-1, end}, {3, end - 3 * step}};
    for (const Turn& turn : turns)
    {
        OverlayWheel wheel;
        wheel.location = {200, 120};
        wheel.stepsY = turn.steps;
        EXPECT_TRUE(OverlayApplication::Shared().handleWheel(wheel)) << "the page takes the wheel";
        EXPECT_TRUE(AdvanceUntil([&] { return std::fabs(scrollY() - turn.expected) < 0.5; }, 5))
            << turn.steps << " steps: at " << scrollY() << ", expected " << turn.expected;
    }
    OverlayWheel below;
    below.location = {200, 280};
    below.stepsY = -1;
    EXPECT_FALSE(OverlayApplication::Shared().handleWheel(below)) << "no view under the wheel";
    view->setScrollEnabled(false);
    OverlayWheel wheel;
    wheel.location = {200, 120};
    wheel.stepsY = 2;
    EXPECT_FALSE(OverlayApplication::Shared().handleWheel(wheel));
    for (int i = 0; i < 10; ++i)
        AdvanceUntil([] { return false; }, 0.02);
    EXPECT_NEAR(end - 3 * step, scrollY(), 0.5) << "scrolling off";
}

// Only the local folder's files and the loopback address load: the view's
// own load of an outside address fails as offline, and the page's own
// navigations to one are refused (the delegate was asked first).
TEST_F(WebViewEngine, NavigationsToOutsideAddressesAreRefusedAndLogged)
{
    view->loadRequest("https://example.com/parents");
    ASSERT_TRUE(AdvanceUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ((std::vector<std::string>{"start", "fail -1009"}), recorder.events);
    EXPECT_EQ(1, LogCapture::Count("WebView: did not load https://example.com/parents"));

    LoadPage();
    recorder.events.clear();
    recorder.asked.clear();
    view->runInPage("location.href = 'http://example.com/away';");
    ASSERT_TRUE(AdvanceUntil([] { return LogCapture::Contains("did not load http://example.com/away"); }));
    view->tapLink("http://198.51.100.7/link");
    ASSERT_TRUE(AdvanceUntil([] { return LogCapture::Contains("did not load http://198.51.100.7/link"); }));
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"http://example.com/away", kWebViewNavigationOther},
                                                        {"http://198.51.100.7/link", kWebViewNavigationLinkClicked}}),
              recorder.asked);
    EXPECT_TRUE(recorder.events.empty()) << testing::PrintToString(recorder.events);
    EXPECT_EQ("For parents", view->stringByEvaluatingJavaScript("document.querySelector('h1').textContent")) << "the page stays";

    // The page's mail link, tapped: the delegate refuses it, nothing loads.
    Tap(Centre("a"));
    ASSERT_TRUE(AdvanceUntil([&] { return recorder.asked.size() == 3; }));
    EXPECT_EQ(std::make_pair(std::string("mailto:parents@example.com"), (int)kWebViewNavigationLinkClicked), recorder.asked[2]);

    // The loopback address loads, links and all.
    LoopbackHttpServer server([](const TestHttpRequest&) {
        TestHttpResponse response;
        response.headers.push_back({"Content-Type", "text/html"});
        response.body = "<html><body><h1>Loopback</h1></body></html>";
        return response;
    });
    recorder.events.clear();
    view->loadRequest(server.Url("/page"));
    ASSERT_TRUE(AdvanceUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ((std::vector<std::string>{"start", "finish"}), recorder.events);
    EXPECT_EQ("Loopback", view->stringByEvaluatingJavaScript("document.querySelector('h1').textContent"));
}

// Which URLs a view with a local folder may load.
TEST(WebViewPolicy, OnlyTheLocalFolderAndTheLoopbackLoad)
{
    WebView view;
    view.setLocalFolder("/srv/game/bundle/");
    struct Case
    {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"about:blank", true},
        {"file:///srv/game/bundle/BrixReachKit.bundle/parents.html", true},
        {"file://localhost/srv/game/bundle/a%20b.html", true},
        {"file:///srv/game/bundle", false},
        {"file:///srv/game/bundle-other/x.html", false},
        {"file:///srv/game/bundle/../secret.html", false},
        {"file:///srv/game/bundle/%2e%2e/secret.html", false},
        {"file://elsewhere/srv/game/bundle/x.html", false},
        {"http://127.0.0.1:8642/reachkit/parents", true},
        {"https://127.3.4.5/x", true},
        {"http://localhost/x", true},
        {"HTTP://LOCALHOST:80/x", true},
        {"http://[::1]:8/x", true},
        {"http://user@127.0.0.1/x", true},
        {"http://127.0.0.1@example.com/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://localhost.example.com/x", false},
        {"http://128.0.0.1/x", false},
        {"http://127.0.0.256/x", false},
        {"https://example.com/", false},
        {"mailto:parents@example.com", false},
        {"data:text/html,hi", false},
        {"javascript:alert(1)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, view.mayLoad(c.url)) << c.url;
    WebView noFolder;
    EXPECT_FALSE(noFolder.mayLoad("file:///srv/game/bundle/x.html"));
    EXPECT_TRUE(noFolder.mayLoad("http://127.0.0.1/x"));
}
