#pragma once
// The shell's notification centre, the names it posts, and the listener
// interfaces that plug-ins implement to hear about the application's
// lifecycle and the view controllers. Main thread only.
#include <functional>
#include <vector>

struct ShellNotification
{
    const char* name;
    const void* object;   // who posted it
    const void* userInfo; // per notification, or null
};

typedef std::function<void(const ShellNotification&)> ShellNotificationHandler;

// Observers are identified by an opaque key; one key may observe many names.
class ShellNotificationCenter
{
public:
    static ShellNotificationCenter& Default();

    // A null name observes every notification.
    void AddObserver(const void* observer, const char* name, ShellNotificationHandler handler);
    // Removes the observer's registrations for the name (null: all of them).
    void RemoveObserver(const void* observer, const char* name);
    void Post(const char* name, const void* object, const void* userInfo = nullptr);
    size_t GetObserverCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        const void* observer;
        const char* name;
        ShellNotificationHandler handler;
    };
    std::vector<Entry> m_Entries;
};

// Lifecycle notifications (posted by the application controller).
extern const char* const kShellApplicationDidFinishLaunchingNotification;
extern const char* const kShellApplicationDidBecomeActiveNotification;
extern const char* const kShellApplicationWillResignActiveNotification;
extern const char* const kShellApplicationDidEnterBackgroundNotification;
extern const char* const kShellApplicationWillEnterForegroundNotification;
extern const char* const kShellApplicationWillTerminateNotification;

// The shell's own notifications.
extern const char* const kVelmoViewWillLayoutSubviews;
extern const char* const kVelmoViewDidLayoutSubviews;
extern const char* const kVelmoViewWillDisappear;
extern const char* const kVelmoViewDidDisappear;
extern const char* const kVelmoViewWillAppear;
extern const char* const kVelmoViewDidAppear;
extern const char* const kVelmoInterfaceWillChangeOrientation;
extern const char* const kVelmoInterfaceDidChangeOrientation;
extern const char* const kVelmoOnOpenURL;
extern const char* const kVelmoDidReceiveLocalNotification;

// The system keyboard's notifications (posted by the shell for the overlay's
// text fields); userInfo is a ShellKeyboardInfo.
extern const char* const kShellKeyboardWillShowNotification;
extern const char* const kShellKeyboardDidShowNotification;
extern const char* const kShellKeyboardWillHideNotification;
extern const char* const kShellKeyboardDidHideNotification;

struct ShellKeyboardInfo
{
    // View points, origin top left.
    double beginX, beginY, beginWidth, beginHeight;
    double endX, endY, endWidth, endHeight;
    double duration; // seconds
    int curve;       // the animation curve's code
};

// Optional methods of the listener interfaces; a listener answers which of
// them it implements, and only those are registered or called.
enum ShellListenerMethod
{
    kDidFinishLaunching,
    kDidBecomeActive,
    kWillResignActive,
    kDidEnterBackground,
    kWillEnterForeground,
    kWillTerminate,
    kViewWillLayoutSubviews,
    kViewDidLayoutSubviews,
    kViewWillDisappear,
    kViewDidDisappear,
    kViewWillAppear,
    kViewDidAppear,
    kInterfaceWillChangeOrientation,
    kInterfaceDidChangeOrientation,
    kOnBeforeMainDisplaySurfaceRecreate,
    kOnAfterMainDisplaySurfaceRecreate,
    kOnFrameResolved,
    kShellListenerMethodCount
};

class LifeCycleListener
{
public:
    virtual ~LifeCycleListener() {}
    virtual bool RespondsTo(ShellListenerMethod method) const { return false; }
    virtual void DidFinishLaunching(const ShellNotification&) {}
    virtual void DidBecomeActive(const ShellNotification&) {}
    virtual void WillResignActive(const ShellNotification&) {}
    virtual void DidEnterBackground(const ShellNotification&) {}
    virtual void WillEnterForeground(const ShellNotification&) {}
    virtual void WillTerminate(const ShellNotification&) {}
};

class VelmoViewControllerListener
{
public:
    virtual ~VelmoViewControllerListener() {}
    virtual bool RespondsTo(ShellListenerMethod method) const { return false; }
    virtual void ViewWillLayoutSubviews(const ShellNotification&) {}
    virtual void ViewDidLayoutSubviews(const ShellNotification&) {}
    virtual void ViewWillDisappear(const ShellNotification&) {}
    virtual void ViewDidDisappear(const ShellNotification&) {}
    virtual void ViewWillAppear(const ShellNotification&) {}
    virtual void ViewDidAppear(const ShellNotification&) {}
    virtual void InterfaceWillChangeOrientation(const ShellNotification&) {}
    virtual void InterfaceDidChangeOrientation(const ShellNotification&) {}
};

// Registers each lifecycle method the listener implements for its
// notification; registrations last for the life of the process.
void RegisterLifeCycleListener(LifeCycleListener* listener);
void RegisterViewControllerListener(VelmoViewControllerListener* listener);
// Removes the listener from all eight view notifications (harmless when it
// never registered).
void UnregisterViewControllerListener(VelmoViewControllerListener* listener);
