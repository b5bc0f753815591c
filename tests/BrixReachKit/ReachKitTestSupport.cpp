/*
 * Gives each test a fresh environment: its own config and analytics folders, a written bundle,
 * reset global state and a 1024 by 768 window with an empty root controller. The analytics clock
 * reads the overlay's time, which Advance moves in frames, so durations in events follow the
 * test's steps and not real time. Results are read back from outside, as messages drained from the
 * queue, JSON lines from the analytics folder or pixels from the compositor. The controller
 * fixture adds the kit's shared instance and the keyboard on top, setting up after the base and
 * tearing down before it.
 */
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNAnalytics.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Classes/DeviceSettings.h"
#include "Platform/Analytics/AnalyticsClients.h"
#include "Platform/Overlay/OverlayCompositor.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "Runtime/GameCode/SendMessageQueue.h"
#include "Tools/reachkit-bundle/ReachKitBundle.h"
#include "Platform/Overlay/OverlayImage.h"

// Lets a failed comparison of messages print their object, method and argument.
std::ostream& operator<<(std::ostream& out, const QueuedMessage& m)
{
    return out << "(" << m.object << ", " << m.method << ", \"" << m.argument << "\")";
}

namespace
{
// Makes each parent in turn: "/tmp/a/b" gives "/tmp", "/tmp/a" and, by the last call, "/tmp/a/b".
// The search starts at 1 to skip the leading slash. Results are ignored because folders that
// already exist make mkdir fail.
void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}
} // namespace

void ReachKitTest::SetUp()
{
    // Comes first, and is deleted last in TearDown, so that messages logged by the steps between
    // are captured too.
    m_Capture = new LogCapture::Scope;
    MakeFolders(BundlePath() + "/BrixReachKit.bundle");
    MakeFolders(m_Folder.path() + "/config");
    MakeFolders(m_Folder.path() + "/analytics");
    const char* config = getenv("XDG_CONFIG_HOME");
    // Unset and empty are both kept as an empty string, and TearDown unsets the variable for
    // either.
    m_SavedConfigHome = config ? config : "";
    // The shared defaults are let go before the variable changes, so that none opened for the
    // earlier folder stay in use.
    ReleaseStandardUserDefaults();
    setenv("XDG_CONFIG_HOME", (m_Folder.path() + "/config").c_str(), 1);
    Shell::SetBundlePath(strdup(BundlePath().c_str()));
    BNUtils::resetForTests();
    OverlayClearImageCache();
    BNEventAnalytics::resetForTests();
    BNDebug::setEnabled(false);
    Analytics::SetOutputFolder(m_Folder.path() + "/analytics");
    Analytics::SetSearchAdsClient(nullptr);
    Analytics::SetClock([] { return OverlayApplication::Shared().now(); });
    WriteInfoPlist("<key>CFBundleIdentifier</key><string>com.velmo.playworld</string>");
    // The library bundle the build writes, with its fonts.
    std::string error;
    // A failure here returns from SetUp at once, before there is a window.
    ASSERT_TRUE(WriteReachKitBundle(BundlePath(), {VELMO_REACHKIT_BLACK_FONT, VELMO_REACHKIT_LIGHT_FONT}, error)) << error;

    OverlayApplication& app = OverlayApplication::Shared();
    app.reset();
    // The screen size has to be set before the window is made, because the window takes its bounds
    // from it.
    app.setScreen(1024, 768, 1);
    m_Window = std::make_shared<OverlayWindow>(app.screenBounds());
    m_Root = std::make_shared<OverlayViewController>();
    app.addWindow(m_Window);
    m_Window->setRootViewController(m_Root);
    // Drops anything queued so far, so a test sees only its own messages.
    TakeMessages();
}

void ReachKitTest::TearDown()
{
    OverlayApplication::Shared().reset();
    m_Root.reset();
    m_Window.reset();
    TakeMessages();
    BNEventAnalytics::resetForTests();
    Analytics::SetSearchAdsClient(nullptr);
    Analytics::SetOutputFolder("");
    Analytics::SetClock(nullptr);
    ReleaseStandardUserDefaults();
    if (m_SavedConfigHome.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", m_SavedConfigHome.c_str(), 1);
    BNDebug::setEnabled(false);
    delete m_Capture;
}

// Copies the entries into plain strings and empties the queue under one lock, so no message is
// lost or returned twice. A second call in a row gives an empty list unless something was sent in
// between.
std::vector<QueuedMessage> ReachKitTest::TakeMessages()
{
    SendMessageQueue& queue = GetSendMessageQueue();
    std::vector<QueuedMessage> messages;
    queue.mutex.Lock();
    for (const SendMessageQueueEntry& entry : queue.entries)
        messages.push_back({entry.objectName.c_str(), entry.methodName.c_str(), entry.argument.string.c_str()});
    queue.entries.clear();
    queue.mutex.Unlock();
    return messages;
}

void ReachKitTest::Advance(double seconds)
{
    OverlayApplication& app = OverlayApplication::Shared();
    const double end = app.now() + seconds;
    // Steps are at most 1/60 second: 0.1 seconds takes six, and 1/120 takes a single short one.
    // The small margin avoids an extra sliver of a frame from rounding, and the call after the
    // loop lands exactly on the end.
    while (app.now() < end - 1e-9)
        app.advance(std::min(end, app.now() + 1.0 / 60.0));
    app.advance(end);
}

// A file that was not written gives an empty list, so "no events" needs no special case.
std::vector<nlohmann::json> ReachKitTest::AnalyticsLines(const char* fileName) const
{
    std::vector<nlohmann::json> lines;
    std::ifstream in(m_Folder.path() + "/analytics/" + fileName);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::vector<std::string> ReachKitTest::TrackedEvents() const
{
    std::vector<std::string> events;
    for (const nlohmann::json& line : AnalyticsLines("analytics-events.jsonl"))
        events.push_back(line["event"].get<std::string>());
    return events;
}

void ReachKitTest::WriteBundleFile(const std::string& relativePath, const std::string& text) const
{
    const std::string path = BundlePath() + "/" + relativePath;
    MakeFolders(path.substr(0, path.find_last_of('/')));
    std::ofstream(path, std::ios::binary) << text;
}

void ReachKitTest::WriteInfoPlist(const std::string& body) const
{
    WriteBundleFile("Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n");
}

// One compositor serves all tests and is kept until the process ends.
void ReachKitTest::RenderedPixel(int x, int y, uint8_t rgba[4])
{
    // Rendered again only when something changed.
    static OverlayCompositor* compositor = new OverlayCompositor;
    compositor->UpdateCanvas();
    compositor->canvas().ReadPixel(x, y, rgba);
}

#include <chrono>
#include <thread>

#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Classes/UI/ShellOverlay.h"

void ReachKitControllerTest::SetUp()
{
    ReachKitTest::SetUp();
    // Clears what an earlier test left in the shared instance, which outlives the fixtures.
    BrixReachKit::sharedInstance().resetForTests();
    Shell::InstallOverlayKeyboard(1024, 768);
}

void ReachKitControllerTest::TearDown()
{
    // Done while the window and root still exist, since the base takes them down.
    BrixReachKit::sharedInstance().resetForTests();
    ReachKitTest::TearDown();
}

// Two clocks run here: each pass moves the overlay by one frame, while the limit counts real
// seconds. A condition that already holds returns true without moving the overlay.
bool ReachKitControllerTest::AdvanceUntil(const std::function<bool()>& condition, double seconds)
{
    // Frame by frame; work of other threads (transfers) is waited for, up
    // to the bound in real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Advance(1.0 / 60.0);
        // Gives other threads a moment to work; without it the overlay's time would race far ahead
        // of a transfer.
        if (!condition())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string ReachKitControllerTest::PageURL(const std::string& name)
{
    // In the bundle: the pages load only the bundle's files.
    const std::string path = BundlePath() + "/" + name;
    // The unnamed stream closes at the end of this statement, so the page is on disk before its
    // URL is returned.
    std::ofstream(path) << "<html><body>page</body></html>";
    return "file://" + path;
}

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"

// An unknown language comes back as an empty string.
std::string BNDeviceInfoLanguageString()
{
    return BNDeviceInfo::language().value_or("");
}
