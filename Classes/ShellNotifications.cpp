/*
 * Delivers named notifications to registered handlers and links listener objects to them. The
 * register functions walk a table of method, name and member pointer, ask the listener's
 * RespondsTo, and add one handler for each method it accepts. Post then calls matching handlers
 * synchronously, in the order they were added. The centre is one shared object without locking,
 * and it holds raw listener pointers, so a listener must stay alive while it is registered.
 */
#include "Classes/ShellNotifications.h"

#include <cstring>

// The pointers are const as well as the characters, so a name cannot be redirected after observers
// have stored it.
const char* const kShellApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
const char* const kShellApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
const char* const kShellApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
const char* const kShellApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
const char* const kShellApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
const char* const kShellApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

const char* const kVelmoViewWillLayoutSubviews = "kVelmoViewWillLayoutSubviews";
const char* const kVelmoViewDidLayoutSubviews = "kVelmoViewDidLayoutSubviews";
const char* const kVelmoViewWillDisappear = "kVelmoViewWillDisappear";
const char* const kVelmoViewDidDisappear = "kVelmoViewDidDisappear";
const char* const kVelmoViewWillAppear = "kVelmoViewWillAppear";
const char* const kVelmoViewDidAppear = "kVelmoViewDidAppear";
const char* const kVelmoInterfaceWillChangeOrientation = "kVelmoInterfaceWillChangeOrientation";
const char* const kVelmoInterfaceDidChangeOrientation = "kVelmoInterfaceDidChangeOrientation";
const char* const kVelmoOnOpenURL = "kVelmoOnOpenURL";
const char* const kVelmoDidReceiveLocalNotification = "kVelmoDidReceiveLocalNotification";

const char* const kShellKeyboardWillShowNotification = "KeyboardWillShowNotification";
const char* const kShellKeyboardDidShowNotification = "KeyboardDidShowNotification";
const char* const kShellKeyboardWillHideNotification = "KeyboardWillHideNotification";
const char* const kShellKeyboardDidHideNotification = "KeyboardDidHideNotification";

namespace
{
    bool SameName(const char* a, const char* b)
    {
        // Equal pointers match at once, which includes two nulls. Otherwise the characters are
        // compared, so a name spelled the same in another string still matches, and one null
        // beside a real name does not.
        return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
    }
}

ShellNotificationCenter& ShellNotificationCenter::Default()
{
    // Built on the first call, so code that runs during static initialisation can already use it.
    static ShellNotificationCenter center;
    return center;
}

void ShellNotificationCenter::AddObserver(const void* observer, const char* name, ShellNotificationHandler handler)
{
    // The name is stored as a pointer, so its string must outlive the entry. Duplicates are not
    // checked: adding the same observer and name twice makes a post call the handler twice.
    m_Entries.push_back(Entry{observer, name, std::move(handler)});
}

void ShellNotificationCenter::RemoveObserver(const void* observer, const char* name)
{
    for (size_t i = 0; i < m_Entries.size();)
    {
        // A null argument matches all of the observer's entries. An entry that was itself added
        // with a null name does not match a specific name and stays until null is passed.
        if (m_Entries[i].observer == observer && (name == nullptr || SameName(m_Entries[i].name, name)))
            m_Entries.erase(m_Entries.begin() + i);
        else
            ++i;
    }
}

void ShellNotificationCenter::Post(const char* name, const void* object, const void* userInfo)
{
    const ShellNotification notification = {name, object, userInfo};
    // A handler may add or remove observers: deliver to a copy.
    std::vector<Entry> entries = m_Entries;
    // Because of the copy, an observer removed by an earlier handler is still called in this post,
    // and one added now waits for the next. Whatever a handler points to must therefore survive
    // until the post ends.
    for (const Entry& entry : entries)
        if (entry.name == nullptr || SameName(entry.name, name))
            entry.handler(notification);
}

void RegisterLifeCycleListener(LifeCycleListener* listener)
{
    typedef void (LifeCycleListener::*Method)(const ShellNotification&);
    struct Slot
    {
        ShellListenerMethod method;
        const char* name;
        Method call;
    };
    const Slot slots[] = {
        {kDidFinishLaunching, kShellApplicationDidFinishLaunchingNotification, &LifeCycleListener::DidFinishLaunching},
        {kDidBecomeActive, kShellApplicationDidBecomeActiveNotification, &LifeCycleListener::DidBecomeActive},
        {kWillResignActive, kShellApplicationWillResignActiveNotification, &LifeCycleListener::WillResignActive},
        {kDidEnterBackground, kShellApplicationDidEnterBackgroundNotification, &LifeCycleListener::DidEnterBackground},
        {kWillEnterForeground, kShellApplicationWillEnterForegroundNotification, &LifeCycleListener::WillEnterForeground},
        {kWillTerminate, kShellApplicationWillTerminateNotification, &LifeCycleListener::WillTerminate}};
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    for (const Slot& slot : slots)
    {
        // The listener is asked once, at registration; a later change in its answer has no effect
        // on what was registered.
        if (!listener->RespondsTo(slot.method))
            continue;
        // The table is local to this call, so the handler captures a copy of the member pointer
        // and not a reference to the slot. The call through it is virtual and reaches the
        // listener's override.
        const Method call = slot.call;
        center.AddObserver(listener, slot.name, [listener, call](const ShellNotification& n) { (listener->*call)(n); });
    }
}

namespace
{
    typedef void (VelmoViewControllerListener::*ViewMethod)(const ShellNotification&);
    struct ViewSlot
    {
        ShellListenerMethod method;
        // Holds the address of the name variable, which is read when a listener is registered or
        // removed, so the table does not depend on when the names are initialised.
        const char* const* name;
        ViewMethod call;
    };
    const ViewSlot kViewSlots[] = {
        {kViewWillLayoutSubviews, &kVelmoViewWillLayoutSubviews, &VelmoViewControllerListener::ViewWillLayoutSubviews},
        {kViewDidLayoutSubviews, &kVelmoViewDidLayoutSubviews, &VelmoViewControllerListener::ViewDidLayoutSubviews},
        {kViewWillDisappear, &kVelmoViewWillDisappear, &VelmoViewControllerListener::ViewWillDisappear},
        {kViewDidDisappear, &kVelmoViewDidDisappear, &VelmoViewControllerListener::ViewDidDisappear},
        {kViewWillAppear, &kVelmoViewWillAppear, &VelmoViewControllerListener::ViewWillAppear},
        {kViewDidAppear, &kVelmoViewDidAppear, &VelmoViewControllerListener::ViewDidAppear},
        {kInterfaceWillChangeOrientation, &kVelmoInterfaceWillChangeOrientation, &VelmoViewControllerListener::InterfaceWillChangeOrientation},
        {kInterfaceDidChangeOrientation, &kVelmoInterfaceDidChangeOrientation, &VelmoViewControllerListener::InterfaceDidChangeOrientation}};
}

void RegisterViewControllerListener(VelmoViewControllerListener* listener)
{
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    for (const ViewSlot& slot : kViewSlots)
    {
        if (!listener->RespondsTo(slot.method))
            continue;
        const ViewMethod call = slot.call;
        // The key is the address of the listener as a VelmoViewControllerListener. Removal uses
        // the same type, so the keys agree even for a class with several bases, whose lifecycle
        // key may be a different address.
        center.AddObserver(listener, *slot.name, [listener, call](const ShellNotification& n) { (listener->*call)(n); });
    }
}

void UnregisterViewControllerListener(VelmoViewControllerListener* listener)
{
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    // Removes name by name and not with null, so that other notifications observed under the same
    // key stay registered.
    for (const ViewSlot& slot : kViewSlots)
        center.RemoveObserver(listener, *slot.name);
}
