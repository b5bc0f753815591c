/*
 * Exercises the object registry: producing objects, finding them by instance id, loading misses
 * through persistent manager hooks, searching by type, and destroying. The fake manager answers
 * those load requests and counts them, so a test can tell a lookup that was already satisfied from
 * one that went to the loader. The event callbacks share no globals. Each writes into the
 * EventRecord passed as its user data, and the tests compare those strings to learn who ran and
 * with which event number. Counts of callback nodes are compared with a baseline taken at the
 * start of the test.
 */
#include "ObjectModelFixture.h"

#include <algorithm>
#include <map>

#include "Runtime/BaseClasses/PPtr.h"

namespace
{
class BaseObjectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Start();
    }
};

// A persistent manager that knows a few positive ids and can "load" them.
class FakePersistentManager : public IPersistentManagerHooks
{
public:
    // Counts the attempt before checking the id, so a failed load raises the counter too. A null
    // result means the id is unknown.
    Object* LoadObjectByID(int32_t id) override
    {
        ++loads;
        if (loadable.count(id) == 0)
            return nullptr;
        // The object is produced under the requested id, so a later lookup of that id finds it
        // without another load. Marking it persistent is what makes its destruction reach
        // DetachObjectFromFile.
        Object* o = Object::Produce(TypeOf<TestAsset>(), TypeOf<TestAsset>(), id, kMemBaseObject, kCreateObjectDefault);
        o->SetIsPersistent(true);
        return o;
    }
    Object* FindLoadingObjectThreadSafe(int32_t) override { return nullptr; }
    Object* LoadObjectThreadSafe(int32_t id) override { return LoadObjectByID(id); }
    bool IsInstanceIDLoadable(int32_t id) override { return loadable.count(id) != 0; }
    void DetachObjectFromFile(int32_t id, bool) override { detached.push_back(id); }
    void AwakeObjectQueue(Object* const* objects, int count, int mode) override
    {
        for (int i = 0; i < count; ++i)
            objects[i]->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(mode));
    }

    // Only the presence of a key matters. The bool is not read, so an id mapped to false would
    // still count as loadable.
    std::map<int32_t, bool> loadable;
    std::vector<int32_t> detached;
    int loads = 0;
};

struct EventRecord
{
    std::vector<std::string> calls;
    Object* removeOther = nullptr;
    // User data of the RecordingCallback registration that RemovesOtherCallback takes out.
    // Function and user data together identify a registration.
    void* otherUserData = nullptr;
};
// Declared early because RemovesOtherCallback needs its address before the definition.
void RecordingCallback(void* userData, Object* object, int event);
// Removes its own registration while it is being called, so the walk must not depend on the
// current node staying in the list. Event 0 is recorded as "self0".
void SelfRemovingCallback(void* userData, Object* object, int event)
{
    static_cast<EventRecord*>(userData)->calls.push_back("self" + std::to_string(event));
    object->RemoveEventCallback(&SelfRemovingCallback, userData);
}
void RemovesOtherCallback(void* userData, Object* object, int event)
{
    EventRecord* r = static_cast<EventRecord*>(userData);
    r->calls.push_back("remover");
    object->RemoveEventCallback(&RecordingCallback, r->otherUserData);
}
void RecordingCallback(void* userData, Object* object, int event)
{
    static_cast<EventRecord*>(userData)->calls.push_back("recording" + std::to_string(event));
}
// Destroys the object it hears about (and records the call).
void DestroyingCallback(void* userData, Object* object, int event)
{
    static_cast<EventRecord*>(userData)->calls.push_back("destroying" + std::to_string(event));
    // Both destroy entry points are re-entered while the object is already being destroyed.
    // Neither may free it or send the event again.
    DestroyObject(object);
    DestroyObjectNoLock(object);
}
}

TEST_F(BaseObjectTest, ProducedObjectsAreFoundByIdUntilDestroyed)
{
    // Id 0 asks for a fresh run-time id. These are negative, even and step down by 2: if a gets
    // -10, b gets -12 and the next call to NewRuntimeInstanceID returns -14.
    Object* a = Object::Produce(TypeOf<TestAsset>(), TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    // The requested type may be a base of the produced class. The reverse case, an unrelated
    // requested type, is refused in the next test.
    Object* b = Object::Produce(TypeOf<Object>(), TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_LT(a->GetInstanceID(), 0);
    EXPECT_EQ(a->GetInstanceID() % 2, 0);
    EXPECT_EQ(b->GetInstanceID(), a->GetInstanceID() - 2);
    EXPECT_EQ(NewRuntimeInstanceID(), b->GetInstanceID() - 2);
    EXPECT_EQ(a->GetRuntimeTypeIndex(), TypeOf<TestAsset>()->runtimeTypeIndex);
    EXPECT_EQ(a->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(a->GetType(), TypeOf<TestAsset>());

    EXPECT_EQ(DereferenceInstanceID(a->GetInstanceID()), a);
    EXPECT_EQ(Object::IDToPointer(b->GetInstanceID(), true), b);
    EXPECT_EQ(DereferenceInstanceID(0), nullptr);

    // Copied first, because a must not be read once it is destroyed.
    const int32_t id = a->GetInstanceID();
    DestroyObject(a);
    EXPECT_EQ(DereferenceInstanceID(id), nullptr);
    EXPECT_EQ(DereferenceInstanceID(b->GetInstanceID()), b);
    DestroyObject(nullptr); // ignored
}

TEST_F(BaseObjectTest, ProduceRefusesAbstractAndWrongClasses)
{
    // This call uses up an id itself. With before at -10, two refusals that take nothing leave -12
    // as the next one.
    const int32_t before = NewRuntimeInstanceID();
    EXPECT_EQ(Object::Produce(nullptr, TypeOf<TestRenderer>(), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(nullptr, nullptr, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(NewRuntimeInstanceID(), before - 2); // no id consumed

    // Compares live objects rather than ids, so it shows only that the mismatched request leaves
    // no object behind.
    const int32_t count = GetLoadedObjectCount();
    EXPECT_EQ(Object::Produce(TypeOf<GameObject>(), TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(GetLoadedObjectCount(), count);
}

TEST_F(BaseObjectTest, IdsGivenByTheCallerRegisterByMode)
{
    Object* registered = Object::Produce(nullptr, TypeOf<TestAsset>(), 1001, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(DereferenceInstanceID(1001), registered);

    // In this mode the object gets its id and type index but stays out of the registry, so lookups
    // miss until it is registered explicitly under the registry lock.
    Object* later = Object::Produce(nullptr, TypeOf<TestAsset>(), 1003, kMemBaseObject, kCreateObjectFromNonMainThread);
    EXPECT_EQ(later->GetInstanceID(), 1003);
    EXPECT_EQ(later->GetRuntimeTypeIndex(), TypeOf<TestAsset>()->runtimeTypeIndex);
    EXPECT_EQ(DereferenceInstanceID(1003), nullptr); // the loader registers it
    LockObjectRegistry();
    Object::RegisterInstanceIDNoLock(later);
    UnlockObjectRegistry();
    EXPECT_EQ(DereferenceInstanceID(1003), later);
}

TEST_F(BaseObjectTest, MissesOfPositiveIdsGoToThePersistentManager)
{
    FakePersistentManager pm;
    pm.loadable[2001] = true;
    // The hooks point at a local, so they must be set back to null before pm goes out of scope.
    SetPersistentManagerHooks(&pm);

    EXPECT_EQ(DereferenceInstanceID(-9999), nullptr);
    EXPECT_EQ(pm.loads, 0); // run-time ids are never loaded
    EXPECT_EQ(DereferenceInstanceID(2003), nullptr);
    EXPECT_EQ(pm.loads, 1);
    EXPECT_FALSE(IsInstanceIDLoadedOrLoadable(2003));
    EXPECT_TRUE(IsInstanceIDLoadedOrLoadable(2001));

    Object* loaded = DereferenceInstanceID(2001);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(DereferenceInstanceID(2001), loaded);
    // The count went from 1 to 2 through the first lookup of 2001 alone. The two loadable queries
    // and the repeated lookup did not load anything.
    EXPECT_EQ(pm.loads, 2);

    int32_t ids[3] = { 2001, 2003, 0 };
    // Ids whose object is loaded become 0 and the others stay, so 2001 is cleared and 2003 is
    // kept.
    ClearLoadedInstanceIDs(ids, 3);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 2003);

    // Destroying a persistent object detaches it from its file first.
    DestroyObject(loaded);
    EXPECT_EQ(pm.detached, std::vector<int32_t>{ 2001 });
    SetPersistentManagerHooks(nullptr);
}

TEST_F(BaseObjectTest, FindObjectsOfTypeWalksTheTypeRange)
{
    GameObject* go = NewGameObject("a");
    TestMeshRenderer* renderer = AddNew<TestMeshRenderer>(*go);
    Object* asset = Object::Produce(nullptr, TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault);

    dynamic_array<Object*> components(kMemTempAlloc);
    // With true as the last argument the result is expected in ascending id order. Run-time ids
    // count down, so newer objects come first.
    FindObjectsOfType(TypeOf<Velmo::Component>(), components, true);
    ASSERT_EQ(components.size(), 2u); // transform and renderer
    EXPECT_LT(components[0]->GetInstanceID(), components[1]->GetInstanceID());

    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Searching for the base class finds the derived mesh renderer.
    FindInstanceIDsOfType(TypeOf<TestRenderer>(), ids);
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], renderer->GetInstanceID());
    // Emptied first, so that the next check proves a null type adds nothing.
    ids.clear();
    FindInstanceIDsOfType(nullptr, ids);
    EXPECT_TRUE(ids.empty());

    dynamic_array<Object*> all(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Object>(), all);
    // The game object, its transform, the renderer and the asset.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_NE(std::find(all.begin(), all.end(), asset), all.end());
}

TEST_F(BaseObjectTest, EventCallbacksSurviveRemovalDuringTheWalk)
{
    const int liveBefore = GetLiveEventCallbackNodeCount();
    Object* o = Object::Produce(nullptr, TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    EventRecord self, recording, remover;
    remover.otherUserData = &recording;
    // Head first: remover, then self, then recording (new nodes go first).
    o->AddEventCallback(&RecordingCallback, &recording);
    o->AddEventCallback(&SelfRemovingCallback, &self);
    o->AddEventCallback(&RemovesOtherCallback, &remover);
    EXPECT_TRUE(o->HasEventCallback(&SelfRemovingCallback, &self));

    // The remover runs first and unlinks recording, which the walk has not reached yet. Then self
    // unlinks the node being called. Three nodes were added and two removed, so one remains above
    // the baseline.
    o->InvokeEventCallbacks(0);
    EXPECT_EQ(remover.calls, std::vector<std::string>{ "remover" });
    EXPECT_EQ(self.calls, std::vector<std::string>{ "self0" });
    EXPECT_TRUE(recording.calls.empty()); // removed by an earlier callback
    EXPECT_FALSE(o->HasEventCallback(&SelfRemovingCallback, &self));
    EXPECT_FALSE(o->HasEventCallback(&RecordingCallback, &recording));
    // Both removed nodes are freed, the one removed ahead of the walk too.
    EXPECT_EQ(GetLiveEventCallbackNodeCount(), liveBefore + 1);

    EventRecord onDestroy;
    // The remover is still registered and will again ask to remove the recording entry, which is
    // gone. This registration has different user data, so it must not be taken out in its place.
    o->AddEventCallback(&RecordingCallback, &onDestroy);
    DestroyObject(o);
    EXPECT_EQ(onDestroy.calls, std::vector<std::string>{ "recording2" });
    EXPECT_EQ(GetLiveEventCallbackNodeCount(), liveBefore);
}

TEST_F(BaseObjectTest, ADestroyCallbackThatDestroysItsObjectAgainIsIgnored)
{
    const int liveBefore = GetLiveEventCallbackNodeCount();
    Object* o = Object::Produce(nullptr, TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    const int32_t id = o->GetInstanceID();
    EventRecord destroying, recording;
    o->AddEventCallback(&RecordingCallback, &recording);
    // Added last, so it runs first. The recording callback after it must still be called, which
    // needs the object and its list to outlive the nested destroy calls.
    o->AddEventCallback(&DestroyingCallback, &destroying);
    DestroyObject(o);
    EXPECT_EQ(destroying.calls, std::vector<std::string>{ "destroying2" });
    EXPECT_EQ(recording.calls, std::vector<std::string>{ "recording2" });
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(GetLiveEventCallbackNodeCount(), liveBefore);
}

TEST_F(BaseObjectTest, DisallowedCallMaskNests)
{
    // Each call returns the previous mask, so the saved values must be restored in reverse order:
    // inner holds the send-message bit alone, outer holds 0.
    const int outer = SetDisallowedCallMask(GetDisallowedCallMask() | kDisallowSendMessage);
    const int inner = SetDisallowedCallMask(GetDisallowedCallMask() | kDisallowImmediateDestruction);
    EXPECT_EQ(GetDisallowedCallMask(), kDisallowSendMessage | kDisallowImmediateDestruction);
    SetDisallowedCallMask(inner);
    EXPECT_EQ(GetDisallowedCallMask(), kDisallowSendMessage);
    SetDisallowedCallMask(outer);
    EXPECT_EQ(GetDisallowedCallMask(), 0);
}

TEST_F(BaseObjectTest, FlagWordLayout)
{
    Object* o = Object::Produce(nullptr, TypeOf<TestAsset>(), 0, kMemRenderer, kCreateObjectDefault);
    EXPECT_EQ(o->GetMemoryLabel(), kMemRenderer);
    // Hide flags keep seven bits, so 0xFF reads back as 0x7F. The extra bit must not turn on the
    // persistent flag checked next.
    o->SetHideFlags(0xFF);
    EXPECT_EQ(o->GetHideFlags(), 0x7F);
    EXPECT_FALSE(o->IsPersistent());
    o->SetIsPersistent(true);
    EXPECT_TRUE(o->IsPersistent());
    EXPECT_EQ(o->GetMemoryLabel(), kMemRenderer);
    EXPECT_EQ(o->GetRuntimeTypeIndex(), TypeOf<TestAsset>()->runtimeTypeIndex);
    o->SetIsPersistent(false);
    // The id sits one pointer into the object, and the raw read below confirms it. Adding a field
    // ahead of it would break code that uses this offset.
    EXPECT_EQ(Object::GetOffsetOfInstanceIDInCPlusPlusObject(), sizeof(void*));
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(o) + Object::GetOffsetOfInstanceIDInCPlusPlusObject()), o->GetInstanceID());

    // Unregistered objects read type index 2047.
    TestAsset loose(kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(loose.GetRuntimeTypeIndex(), 2047u);
    EXPECT_EQ(loose.GetInstanceID(), 0);
}

TEST_F(BaseObjectTest, InstanceIdMapStaysBoundedUnderChurn)
{
    // Create-and-destroy churn must not grow the registry map; its bytes
    // are only counted through the objects still alive.
    Object* keep = Object::Produce(nullptr, TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    // The loop makes more objects than the 262144 capacity checked below, so the map can hold its
    // size only if space from destroyed ids is reused.
    for (int i = 0; i < 300000; ++i)
        DestroyObject(Object::Produce(nullptr, TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(DereferenceInstanceID(keep->GetInstanceID()), keep);
    EXPECT_EQ(GetInstanceIDMapCapacity(), 262144u);
}

TEST_F(BaseObjectTest, TypedReferencesCheckTheClass)
{
    GameObject* go = NewGameObject("go");
    PPtr<GameObject> asGameObject(go->GetInstanceID());
    // The id is valid but names a GameObject, so dereferencing it as a TestAsset gives null rather
    // than a wrongly typed pointer.
    PPtr<TestAsset> asAsset(go->GetInstanceID());
    PPtr<Object> none;
    EXPECT_EQ(asGameObject.Dereference(), go);
    EXPECT_EQ(asAsset.Dereference(), nullptr);
    EXPECT_EQ(none.Dereference(), nullptr);
    EXPECT_TRUE(asGameObject.IsValid());
    EXPECT_STREQ(PPtr<GameObject>::GetTypeString(), "PPtr<GameObject>");
    EXPECT_STREQ(PPtr<Velmo::Component>::GetTypeString(), "PPtr<Component>");
    EXPECT_EQ(dynamic_pptr_cast<Velmo::Component>(go->QueryTransform()), go->QueryTransform());
    EXPECT_EQ(dynamic_pptr_cast<TestRenderer>(go->QueryTransform()), nullptr);
}
