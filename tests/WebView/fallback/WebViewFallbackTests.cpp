// Where the web engine cannot start (here: its processes are missing), a
// view records: loads are fetched and reported, scripts answer "", the view
// draws as a white panel with the URL, and why is logged once. A program of
// its own: the engine is tried once per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCompositor.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Platform/WebView/WebView.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

namespace
{
struct Recorder : WebViewDelegate
{
    std::vector<std::string> events;
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void webViewDidFailLoad(WebView&, int code, const std::string&) override { events.push_back("fail " + std::to_string(code)); }
};

bool AdvanceUntil(const std::function<bool()>& condition)
{
    OverlayApplication& app = OverlayApplication::Shared();
    for (int frame = 0; frame < 600 && !condition(); ++frame)
    {
        app.advance(app.now() + 1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}
} // namespace

TEST(WebViewFallback, WithoutAnEngineTheViewRecordsAndSaysWhyOnce)
{
    LogCapture::Scope capture;
    TempFolder folder("webview-fallback");
    // The engine's processes are looked for here, and are not there.
    setenv("WEBKIT_EXEC_PATH", (folder / "no-engine").c_str(), 1);
    std::ofstream(folder / "page.html") << "<html><body><h1>Page</h1></body></html>";
    OverlayApplication& app = OverlayApplication::Shared();
    app.reset();
    app.setScreen(400, 300, 1);
    auto window = std::make_shared<OverlayWindow>(app.screenBounds());
    auto root = std::make_shared<OverlayViewController>();
    app.addWindow(window);
    window->setRootViewController(root);

    Recorder recorder;
    for (int view = 0; view < 2; ++view)
    {
        auto page = std::make_shared<WebView>(OverlayRect{0, 0, 400, 300});
        page->delegate = &recorder;
        page->setLocalFolder(folder.path());
        root->view()->addSubview(page);
        recorder.events.clear();
        page->loadRequest("file://" + folder / "page.html");
        ASSERT_TRUE(AdvanceUntil([&] { return !page->isLoading(); }));
        EXPECT_FALSE(page->hasEngine());
        EXPECT_EQ((std::vector<std::string>{"start", "finish"}), recorder.events);
        EXPECT_EQ("", page->stringByEvaluatingJavaScript("1 + 2"));
        // The policy holds without the engine too.
        recorder.events.clear();
        page->loadRequest("https://example.com/");
        ASSERT_TRUE(AdvanceUntil([&] { return !page->isLoading(); }));
        EXPECT_EQ((std::vector<std::string>{"start", "fail -1009"}), recorder.events);
        page->loadRequest("file://" + folder / "page.html");
        ASSERT_TRUE(AdvanceUntil([&] { return !page->isLoading(); }));
        // The white panel with the URL in grey at its top left.
        OverlayCompositor compositor;
        compositor.UpdateCanvas();
        int grey = 0;
        for (int y = 10; y < 34; ++y)
            for (int x = 10; x < 300; ++x)
            {
                uint8_t rgba[4];
                compositor.canvas().ReadPixel(x, y, rgba);
                grey += rgba[0] < 200 && rgba[0] == rgba[2];
            }
        EXPECT_GT(grey, 40) << "the URL's text";
        uint8_t rgba[4];
        compositor.canvas().ReadPixel(200, 200, rgba);
        EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{rgba[0], rgba[1], rgba[2], rgba[3]}));
        page->removeFromSuperview();
    }
    const int expected = WebEnginePage::EngineBuilt() ? 1 : 0;
    EXPECT_EQ(expected, LogCapture::Count(("WebView: the web engine cannot start (its process " + folder.path() +
                                           "/no-engine/WPEWebProcess is missing); pages show as recording panels")
                                              .c_str()));
    app.reset();
    unsetenv("WEBKIT_EXEC_PATH");
}
