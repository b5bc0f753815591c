// The in-app web page panel in an overlay window: where its two views
// stand, what closing does, and the failure page.
#include "Classes/UI/WebViewController.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayControls.h"
#include "tests/Support/LogCapture.h"

#include <gtest/gtest.h>

TEST(WebViewController, ShowsInTheKeyWindowAndCloseTakesItAway)
{
    LogCapture::Scope capture;
    OverlayApplication& app = OverlayApplication::Shared();
    app.reset();
    app.setScreen(320, 480, 1);
    {
        WebViewController panel;
        EXPECT_FALSE(panel.load("about:blank"));
        EXPECT_EQ(1, LogCapture::Count("Web page panel: there is no key window to show it in"));

        std::shared_ptr<OverlayWindow> window = std::make_shared<OverlayWindow>(app.screenBounds());
        app.addWindow(window);
        ASSERT_TRUE(panel.load("about:blank"));
        ASSERT_EQ(2u, window->subviews().size());
        EXPECT_EQ(panel.webView(), window->subviews()[0].get());
        EXPECT_EQ(panel.closeButton(), window->subviews()[1].get());
        EXPECT_EQ((OverlayRect{0, 16, 320, 432}), panel.webView()->frame());
        EXPECT_EQ((OverlayRect{0, 448, 320, 32}), panel.closeButton()->frame());
        ASSERT_EQ(1u, panel.closeButton()->subviews().size());
        EXPECT_EQ("Close", static_cast<OverlayLabel*>(panel.closeButton()->subviews()[0].get())->text);

        // A failed load puts the failure page in its place.
        panel.webView()->loadRequest("http://127.0.0.1:1/page.html");
        panel.webViewDidFailLoad(*panel.webView(), -1004, "Could not connect");
        EXPECT_EQ("about:blank", panel.webView()->url());

        panel.closeButton()->sendTouchUpInside();
        EXPECT_TRUE(window->subviews().empty());
        ASSERT_TRUE(panel.load("about:blank"));
        EXPECT_EQ(2u, window->subviews().size());
    }
    app.reset();
}

// The failure's text is shown as text: markup in it is not run.
TEST(WebViewController, TheFailurePageWritesTheDescriptionAsText)
{
    EXPECT_EQ("<html><center><font size=+5 color='red'>An error occurred:<br>Not found</font></center></html>",
              WebViewController::ErrorPage("Not found"));
    EXPECT_EQ("<html><center><font size=+5 color='red'>An error occurred:<br>&lt;script&gt;x(&quot;a&#39;&amp;&quot;)&lt;/script&gt;"
              "</font></center></html>",
              WebViewController::ErrorPage("<script>x(\"a'&\")</script>"));
}
