// The web engine's module is opened at the first page: until then none of
// the engine's libraries is loaded, and where the module is missing a view
// records as it does without an engine, and why is logged once. A program
// of its own: the module is looked for once per process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/FeatureModule/FeatureModule.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Platform/WebView/WebView.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

namespace
{
// Linux lists each file mapped into the process in /proc/self/maps, so a library shows up here
// however it was loaded, directly or as a dependency of another. The search matches part of a
// path, so a version suffix does not matter.
bool EngineLibraryLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libWPEWebKit") != std::string::npos;
}

struct Recorder : WebViewDelegate
{
    std::vector<std::string> events;
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void webViewDidFailLoad(WebView&, int code, const std::string&) override { events.push_back("fail " + std::to_string(code)); }
};
} // namespace

TEST(WebViewModule, IsNotLoadedBeforeTheFirstPageAndAMissingOneLeavesTheRecordingPanel)
{
#if !VELMO_TEST_WEB_ENGINE_MODULE
    GTEST_SKIP() << "the web engine is not a module in this build";
#endif
    // This check has to come before the first WebView is made, since making one or loading a page
    // is what may open the module.
    EXPECT_FALSE(EngineLibraryLoaded()) << "the web engine's libraries are loaded before any page";
    LogCapture::Scope capture;
    TempFolder folder("webview-no-module");
    // The folder is named but not created, so opening the module in it fails. It must be set
    // before the first page, because the module is looked for once per process.
    SetFeatureModuleFolder(folder / "no-modules");
    std::ofstream(folder / "page.html") << "<html><body><h1>Page</h1></body></html>";
    OverlayApplication& app = OverlayApplication::Shared();
    app.reset();
    app.setScreen(400, 300, 1);
    auto window = std::make_shared<OverlayWindow>(app.screenBounds());
    auto root = std::make_shared<OverlayViewController>();
    app.addWindow(window);
    window->setRootViewController(root);
    Recorder recorder;
    // Two views go through the same steps, so the count of 1 after the loop shows that the second
    // one did not log the reason again.
    for (int view = 0; view < 2; ++view)
    {
        auto page = std::make_shared<WebView>(OverlayRect{0, 0, 400, 300});
        page->delegate = &recorder;
        page->setLocalFolder(folder.path());
        root->view()->addSubview(page);
        recorder.events.clear();
        page->loadRequest("file://" + folder / "page.html");
        // Each step moves the application's clock by a sixtieth of a second, so a load gets at
        // most 600 steps, or ten seconds of that clock. A load that never ends then fails the next
        // check rather than hanging.
        for (int frame = 0; frame < 600 && page->isLoading(); ++frame)
            app.advance(app.now() + 1.0 / 60.0);
        EXPECT_FALSE(page->isLoading());
        EXPECT_FALSE(page->hasEngine());
        EXPECT_EQ((std::vector<std::string>{"start", "finish"}), recorder.events);
        page->removeFromSuperview();
    }
    // The expected text includes the dynamic loader's own error with the full path, so it depends
    // on the temporary folder and on the C library's wording.
    EXPECT_EQ(1, LogCapture::Count(("WebView: the web engine's module did not load (" + folder.path() +
                                    "/no-modules/libvelmo_webengine_wpe.so: cannot open shared object file: No such file or directory); "
                                    "pages show as recording panels")
                                       .c_str()));
    EXPECT_FALSE(EngineLibraryLoaded());
    SetFeatureModuleFolder("");
    app.reset();
}
