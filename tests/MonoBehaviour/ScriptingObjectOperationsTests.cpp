/*
 * Checks the operations the engine runs for scripts: pairing native objects with managed wrappers,
 * searching components, sending messages, destroying with a delay, adding components and finding
 * objects by type. The tests call the native functions directly and judge them by return values,
 * by the pointer stored in the wrapper, by instance-id lookups, and by the journal and log the
 * fixture collects. The journal, the wreck plan and the fault counter are shared globals, so a
 * test sets or clears them just before the call it examines. Where a call can destroy its object,
 * the instance id is taken first and later checks go through that id.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MonoBehaviour/ScriptHostingFixture.h"

namespace
{
typedef std::vector<std::string> Events;

// Reads the native pointer straight from the managed object's memory at byte offset 16, so it
// holds only while the wrapper class keeps its native pointer there. The wrapper itself must not
// be null; a null result means that no native object is attached.
void* NativeOf(ScriptingObjectPtr wrapper) { return *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + 16); }

// Searches and AddComponentWithType take the managed type object rather than the class, so class
// handles are converted here first.
ScriptingObjectPtr TypeObject(ScriptingClassPtr klass) { return reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(klass)); }

class ScriptingObjectOperationsTest : public ScriptHostingTest
{
};

TEST_F(ScriptingObjectOperationsTest, OneWrapperPerObject)
{
    GameObject* go = NewGameObject("w");
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(go);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(wrapper)), "GameObject");
    EXPECT_EQ(NativeOf(wrapper), go);
    // Asking again must return the same managed object, since scripts compare wrappers by
    // reference. The lookup by instance id has to agree with it.
    EXPECT_EQ(GetOrCreateManagedWrapper(go), wrapper);
    EXPECT_EQ(InstanceIDToManagedWrapper(go->GetInstanceID()), wrapper);
    EXPECT_EQ(ManagedWrapperGetInstanceID(wrapper), go->GetInstanceID());

    // A second wrapper is left unattached.
    ScriptingObjectPtr second = ScriptingObjectNew(ScriptingObjectGetClass(wrapper));
    // The return value is the wrapper to use, which is the existing one here and not the argument.
    // The loser's pointer stays null, so two managed objects never claim one native object.
    EXPECT_EQ(AttachManagedWrapper(second, *go), wrapper);
    EXPECT_EQ(NativeOf(second), nullptr);

    // Destroying the object severs its wrapper.
    DestroyObjectImmediate(go);
    // The managed object outlives the native one, so its pointer must be cleared, or a script
    // still holding it would reach freed memory. From here on only the wrapper may be read,
    // because go dangles.
    EXPECT_EQ(NativeOf(wrapper), nullptr);
    EXPECT_EQ(ManagedWrapperGetInstanceID(wrapper), 0);
    EXPECT_EQ(InstanceIDToManagedWrapper(0), nullptr);
}

TEST_F(ScriptingObjectOperationsTest, ScriptBehaviourWrapperIsItsInstance)
{
    GameObject* go = NewGameObject("s");
    MonoBehaviour* behaviour = AddScript(*go, "Recorder");
    EXPECT_EQ(GetOrCreateManagedWrapper(behaviour), behaviour->GetInstance());
    // Produced without a script, so it has no managed instance, and asking for its wrapper must
    // give null instead of making one. It belongs to no game object and therefore has to be
    // destroyed by hand below.
    MonoBehaviour* empty = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(GetOrCreateManagedWrapper(empty), nullptr);
    DestroyObject(empty);
}

// Builds a four-object tree in which every object carries one transform and one Recorder, so the
// expected counts follow directly from which objects a search visits.
class ComponentSearchTest : public ScriptHostingTest
{
protected:
    // root (active) - a (inactive) - a1
    //               - b (active)
    void SetUp() override
    {
        ScriptHostingTest::SetUp();
        m_Root = NewGameObject("root");
        m_A = NewGameObject("a", true, m_Root);
        m_A1 = NewGameObject("a1", true, m_A);
        m_B = NewGameObject("b", true, m_Root);
        for (GameObject* go : {m_Root, m_A, m_A1, m_B})
            AddScript(*go, "Recorder");
        // Only a's own flag is cleared. a1 keeps its flag set but is inactive through its parent,
        // which lets the cases tell the two kinds of inactivity apart.
        m_A->SetActive(false);
    }
    // Runs one search that returns an array, leaving the single-result and list fields of the
    // request at their defaults.
    int Count(ScriptingClassPtr klass, GameObject& from, uint32_t flags, int32_t direction)
    {
        ComponentSearchRequest request;
        request.gameObject = &from;
        request.type = TypeObject(klass);
        request.flags = flags;
        request.direction = direction;
        ScriptingObjectPtr result = GetComponentsWithRequest(request);
        // A null result becomes -1, so it can't be mistaken for an empty array; a case that
        // expects 0 therefore also requires an array to come back.
        return result ? static_cast<int>(reinterpret_cast<XentraArray*>(result)->GetLength()) : -1;
    }

    GameObject* m_Root = nullptr;
    GameObject* m_A = nullptr;
    GameObject* m_A1 = nullptr;
    GameObject* m_B = nullptr;
};

// Walks the tree from different starting objects, downwards with direction 0 and upwards with
// direction 1. The checks compare how many components are found, not which ones.
TEST_F(ComponentSearchTest, ScopeFollowsFlagsAndDirection)
{
    const uint32_t hierarchy = ComponentSearchRequest::kSearchHierarchyFlag;
    const uint32_t inactive = ComponentSearchRequest::kIncludeInactiveFlag;
    struct Case
    {
        const char* what;
        GameObject* from;
        uint32_t flags;
        int32_t direction;
        int scripts;
        int transforms;
    };
    // For example, going up from a1 with inactive objects included visits a1, a and root, which
    // gives 3 scripts and 3 transforms. Going down from root without them leaves out a and a1, so
    // root and b give 2 of each. Starting at a still counts a itself although it is inactive.
    const Case cases[] = {
        {"own object only", m_Root, 0, 0, 1, 1},
        {"inactive object itself and its active child", m_A, hierarchy, 0, 2, 2},
        {"children skip inactive subtree", m_Root, hierarchy, 0, 2, 2},
        {"children with inactive", m_Root, hierarchy | inactive, 0, 4, 4},
        {"parents skip inactive levels", m_A1, hierarchy, 1, 1, 1},
        {"parents with inactive", m_A1, hierarchy | inactive, 1, 3, 3},
        {"other direction finds nothing", m_Root, hierarchy, 2, 0, 0},
    };
    ScriptingClassPtr script = ScriptClass("Recorder");
    // Despite the variable's name this is the Component class, so it matches scripts as well as
    // transforms. The expected number is the sum, for example 4 + 4 = 8 for the children with
    // inactive ones.
    ScriptingClassPtr transform = EngineClass("Component");
    for (const Case& c : cases)
    {
        EXPECT_EQ(Count(script, *c.from, c.flags, c.direction), c.scripts) << c.what;
        // Component is a native engine type: every transform and behaviour matches.
        EXPECT_EQ(Count(transform, *c.from, c.flags, c.direction), c.scripts + c.transforms) << c.what;
    }
}

TEST_F(ComponentSearchTest, SingleResultsListsAndNullType)
{
    ComponentSearchRequest request;
    request.gameObject = m_Root;
    request.type = TypeObject(ScriptClass("Recorder"));
    request.singleResult = true;
    // Index 0 holds the transform, so the first added script sits at index 1.
    MonoBehaviour* own = dynamic_pptr_cast<MonoBehaviour>(m_Root->GetComponentPtrAtIndex(1));
    EXPECT_EQ(GetComponentsWithRequest(request), own->GetInstance());
    EXPECT_EQ(GetComponentByScriptingType(*m_Root, request.type), own->GetInstance());

    // A list whose item array is long enough keeps it.
    XentraList* list = xentra_list_new(xentra_list_class_get(EngineClass("Component")), 8);
    XentraArray* items = list->items;
    // Filling the list must raise the version by exactly one, and the item array with room for 8
    // must be reused for the 2 results.
    const int32_t version = list->version;
    request.singleResult = false;
    request.flags = ComponentSearchRequest::kSearchHierarchyFlag;
    request.list = list;
    // With a list given, the results go into the list and the return value is null. The request
    // still asks for Recorder, so the list of Component receives two entries, from root and b.
    EXPECT_EQ(GetComponentsWithRequest(request), nullptr);
    EXPECT_EQ(list->items, items);
    EXPECT_EQ(list->size, 2);
    EXPECT_EQ(list->version, version + 1);

    // A null type is an argument error raised to the managed caller.
    MonoBehaviour* host = AddScript(*m_Root, "Host");
    // The search runs from a managed method so that the error crosses back through a real managed
    // call. Logging is turned off because the exception is collected and examined here.
    ScriptingInvocation invocation(host->GetInstance(), "SearchWithoutType");
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))), "ArgumentException");
    EXPECT_EQ(xentra_string_to_utf8(exception->message), core::string("Type cannot be null."));
}

// The object's query answers are kept between queries and dropped by every
// change that can alter them: each step changes the object, then the three
// kinds of query (a script class, an interface, a native type) must see the
// change, with the kept answers gone after the change.
TEST_F(ComponentSearchTest, KeptAnswersFollowEveryChange)
{
    // b is a leaf with a transform and one Recorder, so the counts start at 1 script, 0 receivers
    // and 2 components.
    GameObject& go = *m_B;
    MonoBehaviour* recorder = dynamic_pptr_cast<MonoBehaviour>(go.GetComponentPtrAtIndex(1));
    MonoBehaviour* wrecker = nullptr;
    ScriptingClassPtr script = ScriptClass("Recorder");
    ScriptingClassPtr receiver = xentra_class_from_name(
        xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll")), "VelmoEngine",
        "ISerializationCallbackReceiver");
    ScriptingClassPtr component = EngineClass("Component");
    ASSERT_NE(receiver, nullptr);
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool dropsAnswers;
        int scripts, receivers, components;
    };
    // The steps build on one another and must stay in this order. SerializationWrecker also counts
    // as a Recorder, hence 2 scripts after it is added. Disabling or deactivating leaves the
    // counts alone, so the kept answers may survive. Once the Recorder is destroyed the wrecker
    // moves down to index 1, which is the component the last step removes.
    const Step steps[] = {
        {"nothing asked yet", [] {}, true, 1, 0, 2},
        {"a behaviour implementing the interface added", [&] { wrecker = AddScript(go, "SerializationWrecker"); }, true, 2, 1, 3},
        {"that behaviour disabled", [&] { wrecker->SetEnabled(false); }, false, 2, 1, 3},
        {"its game object deactivated", [&] { go.SetActive(false); }, false, 2, 1, 3},
        {"the first behaviour destroyed", [&] { go.SetActive(true); DestroyObject(recorder); }, true, 1, 1, 2},
        {"the second bound to another script", [&] { wrecker->SetScriptByClass(ScriptClass("Tuned")); }, true, 0, 0, 2},
        {"the component removed from its game object", [&] { go.RemoveComponentAtIndex(1); }, true, 0, 0, 1},
    };
    for (const Step& step : steps)
    {
        // The count of changes moves with every change that drops the
        // answers (those kept for many objects at once compare it).
        const uint64_t changes = GameObject::GetComponentsChangedCount();
        step.change();
        // The first step changes nothing, so its counter can't move; its flag serves only the
        // check that the cache starts empty.
        if (&step != steps)
            EXPECT_EQ(GameObject::GetComponentsChangedCount() != changes, step.dropsAnswers) << step.what;
        EXPECT_EQ(go.GetComponentLookupCache().IsEmpty(), step.dropsAnswers) << step.what;
        // The first round fills the cache and the second can be answered from it, so both must
        // give the same numbers.
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(Count(script, go, 0, 0), step.scripts) << step.what;
            EXPECT_EQ(Count(receiver, go, 0, 0), step.receivers) << step.what;
            EXPECT_EQ(Count(component, go, 0, 0), step.components) << step.what;
        }
        // The cache must be filled again here, otherwise the emptiness check of the next step
        // would prove nothing.
        EXPECT_FALSE(go.GetComponentLookupCache().IsEmpty()) << step.what;
    }
    // Removing the component only detached it from the game object, so the test still has to
    // destroy it.
    DestroyObject(wrecker);

    // Components added while a query's answer is walked: the answer stays
    // the one asked for, and the next query sees the additions.
    XentraList* list = xentra_list_new(xentra_list_class_get(EngineClass("Component")), 1);
    ComponentSearchRequest request;
    request.gameObject = m_Root;
    request.type = TypeObject(script);
    request.list = list;
    GetComponentsWithRequest(request);
    ASSERT_EQ(list->size, 1);
    // The size is read again on each pass, so a list that grew with the additions would keep the
    // loop going. It stays at 1, which gives 20 additions and 21 Recorders with the original.
    for (int32_t i = 0; i < list->size; ++i)
        for (int added = 0; added < 20; ++added)
            AddScript(*m_Root, "Recorder");
    EXPECT_EQ(list->size, 1);
    EXPECT_EQ(Count(script, *m_Root, 0, 0), 21);
}

TEST_F(ScriptingObjectOperationsTest, SendMessageReachesActiveReceivers)
{
    GameObject* go = NewGameObject("m");
    AddScript(*go, "Host");
    AddScript(*go, "Recorder");
    // Recorder journals its own life-cycle events, so the journal is emptied to let the next
    // comparison cover the message alone. The same is done after the deactivation below.
    Journal().clear();
    EXPECT_TRUE(SendMessageToGameObject(*go, "NoArgs", nullptr));
    EXPECT_EQ(Journal(), (Events{"host:NoArgs"}));
    // The result tells whether any script took the message: false for a name no script has, and
    // false again for an inactive game object.
    EXPECT_FALSE(SendMessageToGameObject(*go, "Nobody", nullptr));
    go->SetActive(false);
    Journal().clear();
    EXPECT_FALSE(SendMessageToGameObject(*go, "NoArgs", nullptr));
    EXPECT_TRUE(Journal().empty());
}

TEST_F(ScriptingObjectOperationsTest, DestroyWithDelayDisablesAtOnce)
{
    GameObject* go = NewGameObject("d");
    MonoBehaviour* behaviour = AddScript(*go, "Recorder");
    const int32_t id = go->GetInstanceID();
    Journal().clear();
    // A zero delay still doesn't destroy within the call. The behaviour is disabled and gets
    // OnDisable now, while the object stays reachable by id until the delayed calls run in the
    // next frame.
    DestroyWithDelay(id, 0.0f);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(JournalOf("d:"), (Events{"d:OnDisable"}));
    EXPECT_NE(Object::IDToPointer(id), nullptr);
    Frame();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);

    // Only a delay greater than 0 leaves the behaviours running meanwhile;
    // not-a-number is not greater than 0.
    const struct
    {
        // Not-a-number compares false with everything, so a test for delay <= 0 would wrongly
        // leave that behaviour running; the condition has to be the negation of delay > 0.
        float delay;
        bool disabledAtOnce;
    } delays[] = {{-1.0f, true}, {__builtin_nanf(""), true}, {0.5f, false}};
    for (const auto& c : delays)
    {
        SCOPED_TRACE(c.delay);
        MonoBehaviour* target = AddScript(*NewGameObject("n"), "Recorder");
        // Here the id names the behaviour itself and not its game object, and it must be disabled
        // by the same rule.
        DestroyWithDelay(target->GetInstanceID(), c.delay);
        EXPECT_EQ(target->GetEnabled(), !c.disabledAtOnce);
    }
}

// Destroy(gameObject) disables the behaviours of the object and of its
// children at once; an OnDisable that destroys the object (or the object
// being destroyed) ends the disabling, and nothing is left to schedule.
TEST_F(ScriptingObjectOperationsTest, DestroyWithDelayStopsWhenDisablingDestroysTheObject)
{
    const struct
    {
        const char* name;
        bool wreckerOnChild;
    } cases[] = {{"own OnDisable", false}, {"child's OnDisable", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* root = NewGameObject("root");
        GameObject* child = NewGameObject("child", true, root);
        NewGameObject("other", true, root);
        const int32_t rootID = root->GetInstanceID();
        // The Wrecker is added ahead of the Recorders, and root has a further child, so behaviours
        // and objects remain to be visited when the tree disappears in the middle of the walk.
        AddScript(c.wreckerOnChild ? *child : *root, "Wrecker");
        AddScript(*root, "Recorder");
        AddScript(*child, "Recorder");
        g_Wreck = {"OnDisable", rootID};
        Journal().clear();
        DestroyWithDelay(rootID, 0.0f);
        // The root is gone before any frame has run, so it was the script's destruction that took
        // effect and not the delayed one.
        EXPECT_EQ(Object::IDToPointer(rootID), nullptr);
        // The plan's event is emptied when it is carried out, so this proves that OnDisable really
        // ran the destruction.
        EXPECT_TRUE(g_Wreck.event.empty());
        // Runs the delayed calls, where a destruction still scheduled for the dead root would come
        // due.
        Frame();
    }
}

// AddComponent of a script whose wake-up destroys the new behaviour or its
// game object has no component to give back.
TEST_F(ScriptingObjectOperationsTest, AddComponentWhoseWakeUpDestroysIt)
{
    const struct
    {
        const char* event;
        int32_t target;
    } cases[] = {{"Awake", -1}, {"Awake", 0}, {"OnEnable", -1}, {"OnEnable", 0}};
    // After target 0 the game object is gone and go dangles, so the check uses the id. After
    // target -1 the game object survives with its transform as the only component.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.event) + (c.target == 0 ? " destroys the game object" : " destroys the behaviour"));
        GameObject* go = NewGameObject("a");
        const int32_t id = go->GetInstanceID();
        g_Wreck = {c.event, c.target};
        EXPECT_EQ(AddComponentWithType(*go, TypeObject(ScriptClass("Wrecker"))), nullptr);
        EXPECT_TRUE(g_Wreck.event.empty());
        if (c.target == 0)
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        else
            EXPECT_EQ(go->GetComponentCount(), 1);
    }
    // The plan is used up by now, so the same script wakes normally and the call returns the
    // wrapper of the new component at index 1.
    GameObject* go = NewGameObject("kept");
    ScriptingObjectPtr added = AddComponentWithType(*go, TypeObject(ScriptClass("Wrecker")));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(NativeOf(added), go->GetComponentPtrAtIndex(1));
}

TEST_F(ScriptingObjectOperationsTest, FindAllObjectsOfType)
{
    GameObject* active = NewGameObject("on");
    GameObject* inactive = NewGameObject("off", false);
    AddScript(*active, "Recorder");
    AddScript(*inactive, "Recorder");
    // The last argument selects the scope: 0 includes objects that are inactive, giving 2, while 1
    // leaves them out, giving 1.
    ScriptingArrayPtr all = FindAllObjectsOfType(TypeObject(ScriptClass("Recorder")), 0);
    ScriptingArrayPtr live = FindAllObjectsOfType(TypeObject(ScriptClass("Recorder")), 1);
    ASSERT_NE(all, nullptr);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(ScriptingArrayLength(all), 2u);
    EXPECT_EQ(ScriptingArrayLength(live), 1u);
    EXPECT_EQ(ScriptingArrayLength(FindAllObjectsOfType(TypeObject(EngineClass("GameObject")), 1)), 1u);

    // Routine isn't derived from the engine's Object class, so the result is null with an error
    // naming the type, not an empty array. A null type gets its own message.
    EXPECT_EQ(FindAllObjectsOfType(TypeObject(ScriptClass("Routine")), 0), nullptr);
    EXPECT_TRUE(Logged("FindAllObjectsOfType: The type has to be derived from VelmoEngine.Object. Type is Routine."));
    EXPECT_EQ(FindAllObjectsOfType(nullptr, 0), nullptr);
    EXPECT_TRUE(Logged("FindAllObjectsOfType: Invalid Type"));
}

TEST_F(ScriptingObjectOperationsTest, ScriptableObjectMadeWithNew)
{
    ScriptingObjectPtr instance = ScriptingObjectNew(ScriptClass("Settings"));
    // Creates the native object for a managed one that was made without it, logs the complaint and
    // still goes on to wake it, with Awake before OnEnable.
    CreateScriptableObjectForExistingInstance(instance);
    EXPECT_TRUE(Logged("Tests.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings."));
    EXPECT_NE(NativeOf(instance), nullptr);
    EXPECT_EQ(JournalOf("Settings:"), (Events{"Settings:Awake", "Settings:OnEnable"}));
    // Scriptable objects share the native type of script behaviours, although their managed class
    // is a different one.
    EXPECT_EQ(FindNativeTypeForScriptingClass(ScriptClass("Settings")), TypeOf<MonoBehaviour>());
    EXPECT_EQ(FindNativeTypeForScriptingClass(EngineClass("GameObject")), TypeOf<GameObject>());
}

// A log callback that destroys the context object of the first fault logged.
int s_FaultsSeen = 0;
// The counter rises for each matching message, but only the first one destroys, since a later one
// could name an object that is already gone.
void DestroyContextOfFault(const LogEntry& entry, LogType, bool)
{
    if (entry.message && strstr(entry.message, "can not take parameters.") && s_FaultsSeen++ == 0)
        DestroyObjectImmediate(Object::IDToPointer(entry.instanceID));
}

// Binding a scriptable object made with new logs its class's faulty methods
// with the new native object as context; one that a log callback destroys
// there is neither reset nor woken, and the managed object is left without it.
TEST_F(ScriptingObjectOperationsTest, ScriptableObjectMadeWithNewDestroyedWhileBound)
{
    ScriptingObjectPtr instance = ScriptingObjectNew(ScriptClass("FaultySettings"));
    // Taken after the managed object exists but before the native one does, so an equal count
    // afterwards shows that the native object made during the call was destroyed again.
    const size_t objects = GetLoadedObjectCount();
    s_FaultsSeen = 0;
    GetEngineCallbacks().logMessage.Register(&DestroyContextOfFault);
    CreateScriptableObjectForExistingInstance(instance);
    // Unregistered before the checks so that the callback can't act on messages logged by later
    // code.
    GetEngineCallbacks().logMessage.Unregister(&DestroyContextOfFault);
    // Exactly one fault may be logged: the destruction during the first message must also end the
    // logging of the class's faults.
    EXPECT_EQ(s_FaultsSeen, 1);
    EXPECT_EQ(NativeOf(instance), nullptr);
    EXPECT_EQ(GetLoadedObjectCount(), objects);
    EXPECT_TRUE(JournalOf("FaultySettings:").empty());
}
} // namespace
