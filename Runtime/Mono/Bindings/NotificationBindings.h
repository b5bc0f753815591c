#pragma once
// Bound functions of iOS.NotificationHelper: the finalisers of the managed
// local- and remote-notification handles free the native records they own.
// A record holds retained platform objects; each slot carries the function
// that gives its reference back to the platform layer.

#include "Runtime/Containers/String.h"

struct RetainedPlatformObject
{
    void* object;                   // null: an empty slot
    void (*release)(void* object);  // gives the record's reference back
};

// The native record behind a managed local notification, allocated with the
// default memory label.
struct LocalNotificationRecord
{
    RetainedPlatformObject objects[2];
};

// The native record behind a managed remote notification (default memory
// label): two retained platform objects and two engine strings.
struct RemoteNotificationRecord
{
    RetainedPlatformObject objects[2];
    core::string texts[2];
};

// Releases the record's two platform objects and clears their slots.
void ReleaseObjCPair(LocalNotificationRecord& record);
// Releases the record's two platform objects and destroys its two strings;
// the memory itself stays for the caller to free.
void DestroyObjCStringRecord(RemoteNotificationRecord& record);
