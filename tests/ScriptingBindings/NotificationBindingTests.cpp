// The finalisers of the managed notification handles free their native
// records: the retained platform objects are given back first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/Bindings/NotificationBindings.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace
{
std::vector<std::string> s_Released;

void ReleaseNamed(void* object) { s_Released.push_back(static_cast<const char*>(object)); }

char kAlert[] = "alert";
char kUserInfo[] = "userInfo";
} // namespace

TEST(NotificationBindings, DestroyingARecordReleasesItsPlatformObjectsThenFreesIt)
{
    StartBindingsRuntime();
    auto destroyLocal = BoundFunction<void (*)(void*)>("VelmoEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)");
    auto destroyRemote = BoundFunction<void (*)(void*)>("VelmoEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)");
    s_Released.clear();
    destroyLocal(nullptr);
    destroyRemote(nullptr);
    EXPECT_TRUE(s_Released.empty());

    LocalNotificationRecord* local = static_cast<LocalNotificationRecord*>(VELMO_MALLOC(kMemDefault, sizeof(LocalNotificationRecord)));
    *local = LocalNotificationRecord{{{kAlert, &ReleaseNamed}, {kUserInfo, &ReleaseNamed}}};
    destroyLocal(local);
    EXPECT_EQ(s_Released, (std::vector<std::string>{"alert", "userInfo"}));

    // An empty slot has nothing to give back; the strings are destroyed
    // with the record.
    s_Released.clear();
    RemoteNotificationRecord* remote = VELMO_NEW(RemoteNotificationRecord, kMemDefault);
    remote->objects[0] = {kAlert, &ReleaseNamed};
    // The slot keeps its callback but has no object. ReleaseNamed would build a string from a null
    // pointer if it were called here, so the slot has to be skipped.
    remote->objects[1] = {nullptr, &ReleaseNamed};
    remote->texts[0] = core::string("a text long enough to live on the heap rather than inside the string");
    remote->texts[1] = core::string("sound");
    destroyRemote(remote);
    EXPECT_EQ(s_Released, std::vector<std::string>{"alert"});

    // This record lives on the stack, so it goes to ReleaseObjCPair, which clears the slots, and
    // not to a finaliser, which would free it.
    LocalNotificationRecord pair = {{{kAlert, &ReleaseNamed}, {kUserInfo, &ReleaseNamed}}};
    ReleaseObjCPair(pair);
    EXPECT_EQ(pair.objects[0].object, nullptr);
    EXPECT_EQ(pair.objects[1].object, nullptr);
}
