/*
 * Frees the native records behind managed local and remote notification handles, giving back the
 * two platform objects of a record before its memory goes.
 */
#include "Runtime/Mono/Bindings/NotificationBindings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"

namespace
{
void ReleaseSlot(RetainedPlatformObject& slot)
{
    // A slot that lacks an object or a release function is cleared without a call.
    if (slot.object && slot.release)
        slot.release(slot.object);
    // The cleared slot turns a second release into a no-op.
    slot.object = nullptr;
}

void NotificationHelper_DestroyLocal(void* pointer)
{
    LocalNotificationRecord* record = static_cast<LocalNotificationRecord*>(pointer);
    if (!record)
        return;
    // This record holds plain pointers, so it needs no destructor call.
    ReleaseObjCPair(*record);
    VELMO_FREE(kMemDefault, record);
}

// A null record does nothing here too: a handle whose record was never made
// is finalised like any other.
void NotificationHelper_DestroyRemote(void* pointer)
{
    RemoteNotificationRecord* record = static_cast<RemoteNotificationRecord*>(pointer);
    if (!record)
        return;
    DestroyObjCStringRecord(*record);
    VELMO_FREE(kMemDefault, record);
}
} // namespace

void ReleaseObjCPair(LocalNotificationRecord& record)
{
    ReleaseSlot(record.objects[0]);
    ReleaseSlot(record.objects[1]);
}

void DestroyObjCStringRecord(RemoteNotificationRecord& record)
{
    ReleaseSlot(record.objects[0]);
    ReleaseSlot(record.objects[1]);
    // Destroys the strings too; afterwards the caller may only free the memory.
    record.~RemoteNotificationRecord();
}

VELMO_REGISTER_BINDING(iOS_NotificationHelper, DestroyLocal, NotificationHelper_DestroyLocal)
VELMO_REGISTER_BINDING(iOS_NotificationHelper, DestroyRemote, NotificationHelper_DestroyRemote)
