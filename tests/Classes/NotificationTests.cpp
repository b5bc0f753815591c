/*
 * Checks how shell events travel to listeners: directly through an array delegate, and by name
 * through the shared default notification center. A recording listener claims a chosen set of
 * methods and logs the calls that arrive, so the logs show both delivery and filtering. The last
 * test starts from the app controller instead and catches its posts with plain callbacks. The
 * center is shared by the tests, so each one removes its observers before its locals go away.
 */
#include "Classes/RenderPluginDelegate.h"
#include "Classes/ShellNotifications.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Misc/PlatformServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Records the calls it gets; answers only for the methods it was given.
    struct Recorder : RenderPluginDelegate, VelmoViewControllerListener
    {
        // Drives RespondsTo only. The handlers below log without consulting it, so a sender that
        // skips the query shows up as an extra entry in calls.
        std::vector<ShellListenerMethod> implemented;
        std::vector<std::string> calls;
        bool Implements(ShellListenerMethod m) const
        {
            for (ShellListenerMethod i : implemented)
                if (i == m)
                    return true;
            return false;
        }
        bool RespondsTo(ShellListenerMethod m) const override { return Implements(m); }
        void MainDisplayInited(VelmoDisplaySurfaceBase* s) override { calls.push_back("inited"); }
        void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) override { calls.push_back("before"); }
        void OnAfterMainDisplaySurfaceRecreate() override { calls.push_back("after"); }
        void OnFrameResolved() override { calls.push_back("resolved"); }
        void WillTerminate(const ShellNotification&) override { calls.push_back("terminate"); }
        void DidBecomeActive(const ShellNotification&) override { calls.push_back("active"); }
        // Logs the notification's own name rather than a fixed word, so a test can tell which post
        // arrived.
        void ViewDidAppear(const ShellNotification& n) override { calls.push_back(n.name); }
    };
}

TEST(ShellNotifications, ArrayDelegateForwardsOnlyWhatEachElementImplements)
{
    Recorder frameOnly, terminateOnly;
    frameOnly.implemented = {kOnFrameResolved};
    terminateOnly.implemented = {kWillTerminate};
    RenderPluginArrayDelegate array;
    array.delegateArray = {&frameOnly, &terminateOnly};

    // Only the address matters: it stands in for a surface, is compared as a pointer and is never
    // read through here.
    int surface = 0;
    array.MainDisplayInited(reinterpret_cast<VelmoDisplaySurfaceBase*>(&surface));
    EXPECT_EQ(reinterpret_cast<VelmoDisplaySurfaceBase*>(&surface), array.GetMainDisplaySurface());
    array.OnBeforeMainDisplaySurfaceRecreate(nullptr);
    array.OnAfterMainDisplaySurfaceRecreate();
    array.OnFrameResolved();
    // The array registered itself for the lifecycle: terminate reaches the
    // element that implements it, activation reaches no one.
    ShellNotificationCenter::Default().Post(kShellApplicationWillTerminateNotification, nullptr);
    ShellNotificationCenter::Default().Post(kShellApplicationDidBecomeActiveNotification, nullptr);
    // "inited" is in both logs although neither element lists that method, so this call is
    // forwarded without asking. "before" and "after" are in neither, since those are filtered.
    EXPECT_EQ((std::vector<std::string>{"inited", "resolved"}), frameOnly.calls);
    EXPECT_EQ((std::vector<std::string>{"inited", "terminate"}), terminateOnly.calls);
    ShellNotificationCenter::Default().RemoveObserver(&array, nullptr);

    RenderPluginArrayDelegate empty;
    empty.OnFrameResolved(); // nothing to forward to
}

TEST(ShellNotifications, ListenersRegisterOnlyTheirMethodsAndUnregisterHarmlessly)
{
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    // Counts are compared with this starting value because the shared center may already hold
    // other observers.
    const size_t before = center.GetObserverCount();
    Recorder lifecycle;
    lifecycle.implemented = {kWillTerminate};
    RegisterLifeCycleListener(&lifecycle);
    // One implemented method gives one observer, not one for each lifecycle event.
    EXPECT_EQ(before + 1, center.GetObserverCount());

    Recorder view;
    UnregisterViewControllerListener(&view); // never registered
    view.implemented = {kViewDidAppear};
    RegisterViewControllerListener(&view);
    center.Post(kVelmoViewDidAppear, nullptr);
    center.Post(kVelmoViewWillAppear, nullptr);
    EXPECT_EQ((std::vector<std::string>{"kVelmoViewDidAppear"}), view.calls);
    UnregisterViewControllerListener(&view);
    center.Post(kVelmoViewDidAppear, nullptr);
    EXPECT_EQ(1u, view.calls.size());
    center.RemoveObserver(&lifecycle, nullptr);
    // Back at the starting count, which also shows that the view listener left no registration
    // behind.
    EXPECT_EQ(before, center.GetObserverCount());
}

TEST(ShellNotifications, OpenedURLsAndLocalNotificationsArePostedByTheAppController)
{
    ShellRunLoop loop;
    VelmoAppSettings settings;
    settings.headless = true;
    VelmoAppController app(loop, settings);

    std::vector<ShellOpenURLInfo> urls;
    std::vector<std::string> received;
    const void* poster = nullptr;
    // Its address serves as the observer's identity for adding and removing; the value is unused.
    int observer = 0;
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    center.AddObserver(&observer, kVelmoOnOpenURL, [&](const ShellNotification& n) {
        poster = n.object;
        // Copies the info out of the untyped pointer, so the checks below don't depend on how long
        // the poster keeps it.
        urls.push_back(*static_cast<const ShellOpenURLInfo*>(n.userInfo));
    });
    center.AddObserver(&observer, kVelmoDidReceiveLocalNotification, [&](const ShellNotification& n) {
        received.push_back(static_cast<const LocalNotificationData*>(n.userInfo)->alertBody);
    });

    // A null source application leaves its key out; nothing is left out of a full call.
    EXPECT_TRUE(app.applicationOpenURL("velmo://room/1", nullptr, "note"));
    EXPECT_TRUE(app.applicationOpenURL("velmo://room/2", "org.example.mail", "x"));
    ASSERT_EQ(2u, urls.size());
    // Comparing the whole map proves the key is absent; a key with an empty value would fail.
    EXPECT_EQ((ShellOpenURLInfo{{"url", "velmo://room/1"}, {"annotation", "note"}}), urls[0]);
    // Checked before the subscript below, which on a standard map would insert a missing key.
    EXPECT_EQ(3u, urls[1].size());
    EXPECT_EQ("org.example.mail", urls[1]["sourceApplication"]);
    EXPECT_EQ(&app, poster);

    // A received notification is posted, then kept.
    const size_t before = GetStoredLocalNotifications().size();
    LocalNotificationData later;
    later.alertBody = "later";
    later.userInfo["room"] = "3";
    app.applicationDidReceiveLocalNotification(later);
    EXPECT_EQ((std::vector<std::string>{"later"}), received);
    // Stops the test if nothing was stored, since back() on an empty container is undefined.
    ASSERT_EQ(before + 1, GetStoredLocalNotifications().size());
    EXPECT_EQ("3", GetStoredLocalNotifications().back().userInfo.at("room"));
    // Both callbacks capture locals by reference, so they must be gone before the test returns.
    center.RemoveObserver(&observer, nullptr);
}
