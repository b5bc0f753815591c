#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "tests/MonoBehaviour/ScriptHostingFixture.h"

namespace
{
typedef std::vector<std::string> Events;

class MonoBehaviourTest : public ScriptHostingTest
{
};

TEST_F(MonoBehaviourTest, MessagesFollowTheLifeCycle)
{
    GameObject* go = NewGameObject("a");
    MonoBehaviour* behaviour = AddScript(*go, "Recorder");
    EXPECT_EQ(JournalOf("a:"), (Events{"a:Awake", "a:OnEnable"}));
    ASSERT_NE(behaviour->GetInstance(), nullptr);

    Journal().clear();
    Frame();
    // Start runs once, before the first update of any kind.
    Events first = JournalOf("a:");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "a:Start");
    EXPECT_EQ(first.back(), "a:LateUpdate");
    Journal().clear();
    Frame();
    EXPECT_EQ(JournalOf("a:Start").size(), 0u);
    EXPECT_EQ(JournalOf("a:Update").size(), 1u);

    // Disabling and enabling again: no second Awake or Start.
    Journal().clear();
    behaviour->SetEnabled(false);
    Frame();
    behaviour->SetEnabled(true);
    Frame();
    const Events cycle = JournalOf("a:");
    ASSERT_GE(cycle.size(), 2u);
    EXPECT_EQ(cycle[0], "a:OnDisable");
    EXPECT_EQ(cycle[1], "a:OnEnable");
    EXPECT_EQ(JournalOf("a:Awake").size() + JournalOf("a:Start").size(), 0u);

    Journal().clear();
    DestroyObjectImmediate(behaviour);
    EXPECT_EQ(JournalOf("a:"), (Events{"a:OnDisable", "a:OnDestroy"}));
}

TEST_F(MonoBehaviourTest, CallsDependOnActivationAndEnabledState)
{
    // An inactive game object: no call until it is activated.
    GameObject* sleeping = NewGameObject("s", false);
    AddScript(*sleeping, "Recorder");
    Frames(2);
    EXPECT_TRUE(JournalOf("s:").empty());
    sleeping->Activate();
    EXPECT_EQ(JournalOf("s:"), (Events{"s:Awake", "s:OnEnable"}));

    // A disabled behaviour on an active object gets Awake only.
    GameObject* go = NewGameObject("d");
    MonoBehaviour* disabled = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    disabled->SetScriptByClass(ScriptClass("Recorder"));
    disabled->SetEnabled(false);
    go->AddComponent(disabled);
    Frames(2);
    EXPECT_EQ(JournalOf("d:"), (Events{"d:Awake"}));

    // Awake that disables its own behaviour: it leaves the managers again
    // (OnDisable, as Awake ran), gets no OnEnable, no Start, no updates.
    GameObject* self = NewGameObject("x");
    MonoBehaviour* disabler = AddScript(*self, "AwakeDisabler");
    Frames(2);
    EXPECT_EQ(JournalOf("x:"), (Events{"x:Awake", "x:OnDisable"}));
    EXPECT_FALSE(disabler->GetEnabled());

    // A script with Start and no Update still starts at the next delayed pass.
    GameObject* starter = NewGameObject("st");
    AddScript(*starter, "StartOnly");
    EXPECT_TRUE(JournalOf("st:").empty());
    Frame();
    EXPECT_EQ(JournalOf("st:"), (Events{"st:Start"}));
}

TEST_F(MonoBehaviourTest, AwakeThatRaisesDisablesTheBehaviour)
{
    GameObject* go = NewGameObject("t");
    MonoBehaviour* behaviour = AddScript(*go, "AwakeThrower");
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(JournalOf("t:"), (Events{"t:Awake", "t:OnDisable"}));
    Frame();
    EXPECT_EQ(JournalOf("t:Update").size(), 0u);
}

TEST_F(MonoBehaviourTest, UpdateThatRaisesIsLoggedEachFrameAndThePassGoesOn)
{
    AddScript(*NewGameObject("t"), "Recorder");
    MonoBehaviour* thrower = AddScript(*NewGameObject("u"), "UpdateThrower");
    AddScript(*NewGameObject("v"), "Recorder");
    Frame();
    // One log entry for each raise (this core module has no exception text
    // extractor, so the entry's text is empty), against the behaviour, in
    // the steady frames too, where the managers make the calls themselves.
    for (size_t frame = 1; frame <= 2; ++frame)
    {
        const size_t logs = Logs().size();
        Frame();
        ASSERT_EQ(Logs().size(), logs + 1);
        EXPECT_EQ(Logs().back().instanceID, thrower->GetInstanceID());
    }
    EXPECT_EQ(JournalOf("t:Update").size(), 3u);
    EXPECT_EQ(JournalOf("u:Update").size(), 3u);
    EXPECT_EQ(JournalOf("v:Update").size(), 3u);
    // The updates and their raises leave no managed frame behind.
    EXPECT_TRUE(xentra_stack_trace_current().empty());
}

// A script's update runs in its own managed frame and no other, in the
// steady frames too (one run of the managers' calls), also right after an
// earlier update raised; nothing is left open between frames.
TEST_F(MonoBehaviourTest, EachUpdateRunsInItsOwnManagedFrame)
{
    for (const char* name : {"a", "b", "c"})
        AddScript(*NewGameObject(name), "UpdateActor");
    std::vector<std::string> traces;
    g_UpdateActions["a"] = [] { RaiseInvalidOperationException("update failed"); };
    g_UpdateActions["b"] = [&] { traces.push_back(xentra_stack_trace_current().c_str()); };
    g_UpdateActions["c"] = [&] { traces.push_back(xentra_stack_trace_current().c_str()); };
    Frames(4);
    ASSERT_EQ(8u, traces.size());
    EXPECT_NE(std::string::npos, traces[0].find("Update"));
    EXPECT_EQ(1, std::count(traces[0].begin(), traces[0].end(), '\n')) << traces[0];
    for (const std::string& trace : traces)
        EXPECT_EQ(traces[0], trace);
    EXPECT_TRUE(xentra_stack_trace_current().empty());
    g_UpdateActions.clear();
}

// The names of the behaviours whose Update ran, in order; the journal is
// emptied.
Events UpdatesOfTheFrame()
{
    Events names;
    for (const std::string& entry : Journal())
        if (entry.size() > 7 && entry.compare(entry.size() - 7, 7, ":Update") == 0)
            names.push_back(entry.substr(0, entry.size() - 7));
    Journal().clear();
    return names;
}

// Script behaviours in their steady frames (the managers call their
// updates themselves once a behaviour has given them its method): what an
// earlier member's update does to a later one counts in the same pass.
TEST_F(MonoBehaviourTest, ChangesByAnEarlierUpdateInASteadyPass)
{
    enum Change
    {
        kDisable,
        kDestroy,
        kDeactivateGameObject,
        kAddBehaviour,
        kChangeScript,
        kDisableItself
    };
    const struct
    {
        Change change;
        Events pass;
        Events next;
    } cases[] = {
        {kDisable, {"a", "c"}, {"a", "c"}},
        {kDestroy, {"a", "c"}, {"a", "c"}},
        {kDeactivateGameObject, {"a", "c"}, {"a", "c"}},
        {kAddBehaviour, {"a", "b", "c"}, {"a", "b", "c", "n"}},
        // It leaves and joins again with the other script.
        {kChangeScript, {"a", "c"}, {"a", "c", "b"}},
        {kDisableItself, {"a", "b", "c"}, {"b", "c"}},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.change);
        MonoBehaviour* scripts[3];
        for (int i = 0; i < 3; ++i)
        {
            const char name[2] = {static_cast<char>('a' + i), 0};
            scripts[i] = AddScript(*NewGameObject(name), "UpdateActor");
        }
        Frames(3);
        GameObject* added = nullptr;
        bool changed = false;
        g_UpdateActions["a"] = [&] {
            if (changed)
                return;
            changed = true;
            switch (testCase.change)
            {
                case kDisable: scripts[1]->SetEnabled(false); break;
                case kDestroy:
                    DestroyObjectImmediate(scripts[1]);
                    scripts[1] = nullptr;
                    break;
                case kDeactivateGameObject: scripts[1]->GetGameObjectPtr()->Deactivate(0); break;
                case kAddBehaviour:
                    added = NewGameObject("n");
                    AddScript(*added, "UpdateActor");
                    break;
                case kChangeScript: scripts[1]->SetScriptByClass(ScriptClass("Recorder")); break;
                case kDisableItself: scripts[0]->SetEnabled(false); break;
            }
        };
        Journal().clear();
        Frame();
        EXPECT_EQ(testCase.pass, UpdatesOfTheFrame());
        Frame();
        EXPECT_EQ(testCase.next, UpdatesOfTheFrame());
        g_UpdateActions.clear();
        for (MonoBehaviour* script : scripts)
            if (script)
                DestroyObjectImmediate(script->GetGameObjectPtr());
        if (added)
            DestroyObjectImmediate(added);
        Frame();
        EXPECT_TRUE(UpdatesOfTheFrame().empty());
    }
}

TEST_F(MonoBehaviourTest, DestroyInsideOnDestroyIsRefused)
{
    GameObject* go = NewGameObject("k");
    MonoBehaviour* behaviour = AddScript(*go, "SelfDestroyer");
    const int32_t id = behaviour->GetInstanceID();
    EXPECT_TRUE(DestroyObjectImmediate(behaviour));
    EXPECT_EQ(JournalOf("k:OnDestroy").size(), 1u);
    // The inner call is refused before it reaches the behaviour: destroyed
    // there, it would be freed while its own OnDestroy still runs.
    EXPECT_EQ(JournalOf("k:refused inside").size(), 1u);
    EXPECT_EQ(CountLogs("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."), 1);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(go, Object::IDToPointer(go->GetInstanceID()));
}

// A behaviour's OnDestroy that destroys its game object while the behaviour
// alone is being destroyed: the game object goes, the behaviour with it,
// and nothing is touched after it is freed.
TEST_F(MonoBehaviourTest, OnDestroyDestroyingItsGameObject)
{
    GameObject* go = NewGameObject("h");
    MonoBehaviour* behaviour = AddScript(*go, "Wrecker");
    const int32_t id = behaviour->GetInstanceID(), goID = go->GetInstanceID();
    g_Wreck = {"OnDestroy", 0};
    Journal().clear();
    EXPECT_TRUE(DestroyObjectImmediate(behaviour));
    EXPECT_TRUE(g_Wreck.event.empty());
    EXPECT_EQ(JournalOf("h:OnDestroy").size(), 1u);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(nullptr, Object::IDToPointer(goID));
    Frames(2);
}

TEST_F(MonoBehaviourTest, AbstractScriptHasNoInstance)
{
    GameObject* go = NewGameObject("abs");
    MonoBehaviour* behaviour = AddScript(*go, "AbstractScript");
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(GetOrCreateManagedWrapper(behaviour), nullptr);
    EXPECT_TRUE(Logged("The class named 'Tests.AbstractScript' is abstract. The script class can't be abstract!"));
    Frames(2);
    EXPECT_TRUE(JournalOf("abstract:").empty());
}

TEST_F(MonoBehaviourTest, ScriptableObjectsAwakeAndDisableWithoutGameObject)
{
    ScriptingObjectPtr instance = CreateScriptableObjectFromType(
        reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(ScriptClass("Settings"))), true);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(JournalOf("Settings:"), (Events{"Settings:Awake", "Settings:OnEnable"}));
    MonoBehaviour* native = static_cast<MonoBehaviour*>(Object::IDToPointer(ManagedWrapperGetInstanceID(instance)));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetScriptTypeOrMinusOne(), 1);

    Journal().clear();
    DestroyObjectImmediate(native);
    EXPECT_EQ(JournalOf("Settings:"), (Events{"Settings:OnDisable", "Settings:OnDestroy"}));

    // A constructor that destroys the new object leaves nothing to wake.
    Journal().clear();
    const int32_t objects = GetLoadedObjectCount();
    EXPECT_EQ(CreateScriptableObjectFromType(
                  reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(ScriptClass("SelfDestroyingSettings"))), true),
              nullptr);
    EXPECT_EQ(Journal(), (Events{"SelfDestroyingSettings:ctor"}));
    EXPECT_EQ(GetLoadedObjectCount(), objects);
}

TEST_F(MonoBehaviourTest, MessagesReachScriptsByTheirOptions)
{
    GameObject* go = NewGameObject("m");
    MonoBehaviour* behaviour = AddScript(*go, "Recorder");
    behaviour->SetEnabled(false);
    Journal().clear();
    MessageData none;
    MessageData number(GetPseudoType(kPseudoTypeInt), 7);
    SendMessageToObject(*behaviour, kTestPing, none);
    SendMessageToObject(*behaviour, kTestPingEnabled, number);
    // The second message is only for enabled behaviours.
    EXPECT_EQ(JournalOf("m:"), (Events{"m:OnTestPing"}));
    behaviour->SetEnabled(true);
    Journal().clear();
    SendMessageToObject(*behaviour, kTestPingEnabled, number);
    EXPECT_EQ(JournalOf("m:"), (Events{"m:OnTestPingEnabled 7"}));
}
} // namespace

namespace
{
TEST_F(MonoBehaviourTest, ScriptAssetsBindBehaviours)
{
    MonoScript* recorder = CreateMonoScriptForClass(ScriptClass("Recorder"));
    MonoScript* settings = CreateMonoScriptForClass(ScriptClass("Settings"));
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(settings, nullptr);
    GameObject* go = NewGameObject("b");
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponent(behaviour);

    behaviour->SetScript(recorder->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptInstanceID(), recorder->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptClass(), ScriptClass("Recorder"));
    EXPECT_EQ(behaviour->GetScriptFullName(), "Tests.Recorder");
    // Bound while on an active object: the instance joins at once.
    EXPECT_EQ(JournalOf("b:"), (Events{"b:Awake", "b:OnEnable"}));

    // A scriptable-object script cannot sit on a game object.
    behaviour->SetScript(settings->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptInstanceID(), 0);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(settings->GetScriptType(), ScriptTypeNotInitialized);
    EXPECT_EQ(settings->GetScriptClass(), nullptr);
    EXPECT_TRUE(Logged("The referenced script on this Behaviour is missing!"));

    // Changing the script of a running behaviour disables the old script
    // first; an OnDisable that destroys the behaviour or its game object
    // ends the change there.
    for (int32_t target : {-1, 0})
    {
        SCOPED_TRACE(target);
        GameObject* host = NewGameObject("w");
        MonoBehaviour* wrecker = AddScript(*host, "Wrecker");
        const int32_t wreckerID = wrecker->GetInstanceID();
        const int32_t hostID = host->GetInstanceID();
        g_Wreck = {"OnDisable", target};
        Journal().clear();
        wrecker->SetScript(recorder->GetInstanceID());
        EXPECT_TRUE(g_Wreck.event.empty());
        EXPECT_EQ(nullptr, Object::IDToPointer(wreckerID));
        EXPECT_EQ(target == 0, Object::IDToPointer(hostID) == nullptr);
        const Events heard = JournalOf("w:");
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ("w:OnDisable", heard.front());
        EXPECT_EQ(1, std::count(heard.begin(), heard.end(), std::string("w:OnDestroy")));
        if (target != 0)
            DestroyObjectImmediate(host);
    }

    // A copy binds to the source's script.
    MonoBehaviour* source = AddScript(*NewGameObject("src"), "Recorder");
    MonoBehaviour* copy = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    copy->CopyScriptFrom(*source);
    EXPECT_EQ(copy->GetScriptClass(), ScriptClass("Recorder"));
    DestroyObject(copy);
}

// A behaviour whose stored size differs from what its class read is named
// by the class of its live script when it has one.
TEST_F(MonoBehaviourTest, ReadMismatchNamesTheLiveScript)
{
    const std::string layout = ") has a different serialization layout when loading. (Read 96 bytes but expected 100 bytes)";
    MonoScript* recorder = CreateMonoScriptForClass(ScriptClass("Recorder"));
    ASSERT_NE(recorder, nullptr);
    GameObject* go = NewGameObject("m");
    MonoBehaviour* scripted = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponent(scripted);
    scripted->SetScript(recorder->GetInstanceID());
    ReportReadMismatch(TypeOf<MonoBehaviour>(), 100, 96, scripted);
    EXPECT_TRUE(Logged("A script behaviour (probably Recorder?" + layout));

    MonoBehaviour* bare = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    ReportReadMismatch(TypeOf<MonoBehaviour>(), 100, 96, bare);
    EXPECT_TRUE(Logged("A script behaviour (script unknown or not yet loaded" + layout));
    DestroyObject(bare);
}
} // namespace

namespace
{
TEST_F(MonoBehaviourTest, AnimatedEnabledFlag)
{
    const MonoBehaviourPropertyBinding* binding = GetMonoBehaviourPropertyBinding();
    ASSERT_NE(binding, nullptr);
    MonoBehaviour* behaviour = AddScript(*NewGameObject("p"), "Recorder");
    struct Case
    {
        float value;
        bool enabled;
    };
    const Case cases[] = {{0.0005f, false}, {-0.002f, true}, {0.0f, false}, {1.0f, true}, {-0.0009f, false}, {0.0011f, true}};
    for (const Case& c : cases)
    {
        binding->SetFloatValue(*behaviour, c.value);
        EXPECT_EQ(behaviour->GetEnabled(), c.enabled) << c.value;
        EXPECT_EQ(binding->GetFloatValue(*behaviour), c.enabled ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(binding->GenerateBinding("m_Enabled", false));
    EXPECT_FALSE(binding->GenerateBinding("m_Enabled", true));
    EXPECT_FALSE(binding->GenerateBinding("m_Name", false));
    EXPECT_EQ(binding->GetValueType(), GetPseudoType(kPseudoTypeBool));
}
} // namespace

namespace
{
// Scripts that destroy their own game object at once from inside a call.
class ImmediateDestroyer : public VelmoEngine::MonoBehaviour
{
public:
    void Log(const char* event) { Journal().push_back(std::string("destroyer:") + event); }
    void DestroyOwnGameObject() { DestroyObjectImmediate(static_cast<::MonoBehaviour*>(m_NativeObject)->GetGameObjectPtr()); }
};

class AwakeDestroyer : public ImmediateDestroyer
{
public:
    void Awake()
    {
        Log("Awake");
        DestroyOwnGameObject();
    }
    void OnEnable() { Log("OnEnable"); }
};

class StartDestroyer : public ImmediateDestroyer
{
public:
    void Awake() { Log("Awake"); }
    // Returns a coroutine after the destruction: it must not start.
    XentraIEnumerator* Main()
    {
        Log("Main");
        DestroyOwnGameObject();
        return static_cast<XentraIEnumerator*>(MakeRoutine(9, {nullptr}));
    }
    void Start() { Log("Start"); }
};

void RegisterDestroyers(XentraImage* image)
{
    XentraClassBuilder<ImmediateDestroyer, VelmoEngine::MonoBehaviour>(image, "Tests", "ImmediateDestroyer");
    XentraClassBuilder<AwakeDestroyer, ImmediateDestroyer>(image, "Tests", "AwakeDestroyer")
        .Method("Awake", &AwakeDestroyer::Awake)
        .Method("OnEnable", &AwakeDestroyer::OnEnable);
    XentraClassBuilder<StartDestroyer, ImmediateDestroyer>(image, "Tests", "StartDestroyer")
        .Method("Awake", &StartDestroyer::Awake)
        .Method("Main", &StartDestroyer::Main)
        .Method("Start", &StartDestroyer::Start);
}

ScriptingClassPtr DestroyerClass(const char* name)
{
    static XentraImage* image = [] {
        xentra_declare_assembly("MonoBehaviourTestScripts.dll", &RegisterDestroyers);
        return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "MonoBehaviourTestScripts.dll"));
    }();
    return image ? xentra_class_from_name(image, "Tests", name) : nullptr;
}

TEST_F(MonoBehaviourTest, ScriptCallThatDestroysItsGameObjectEndsTheSequence)
{
    // The instance no longer refers to a native object after the call, so
    // nothing of the behaviour is read or called afterwards.
    struct Case
    {
        const char* script;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"AwakeDestroyer", {"destroyer:Awake"}},
        {"StartDestroyer", {"destroyer:Awake", "destroyer:Main"}},
    };
    for (const Case& c : cases)
    {
        Journal().clear();
        GameObject* go = NewGameObject("doomed");
        const int32_t id = go->GetInstanceID();
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(DestroyerClass(c.script), nullptr);
        behaviour->SetScriptByClass(DestroyerClass(c.script));
        go->AddComponent(behaviour);
        Frames(2);
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << c.script;
        EXPECT_EQ(JournalOf("destroyer:"), c.events) << c.script;
        EXPECT_TRUE(JournalOf("r9:").empty()) << c.script;
    }
}
} // namespace

namespace
{
// A script whose life-cycle calls journal "<object>:<event>" and then run
// the hook set for that event, if any; a hook runs once.
typedef std::function<void(::MonoBehaviour&)> Hook;
std::map<std::string, Hook> s_Hooks;

class Hooked : public VelmoEngine::MonoBehaviour
{
public:
    void Run(const char* event)
    {
        ::MonoBehaviour* self = static_cast<::MonoBehaviour*>(m_NativeObject);
        Journal().push_back(std::string(self ? self->GetName() : "<gone>") + ":" + event);
        auto it = s_Hooks.find(event);
        if (it == s_Hooks.end() || !self)
            return;
        Hook hook = it->second;
        s_Hooks.erase(it);
        hook(*self);
    }
    void Awake() { Run("Awake"); }
    void OnEnable() { Run("OnEnable"); }
    void Start() { Run("Start"); }
    void OnDisable() { Run("OnDisable"); }
    void Ping() { Run("Ping"); }
};

class HookedUpdate : public Hooked
{
public:
    void Update() { Run("Update"); }
};

// Its constructor runs the hook set for "Construct".
class HookedConstructor : public Hooked
{
public:
    void Construct() { Run("Construct"); }
};

void RegisterHooked(XentraImage* image)
{
    XentraClassBuilder<Hooked, VelmoEngine::MonoBehaviour>(image, "Tests", "Hooked")
        .Method("Awake", &Hooked::Awake)
        .Method("OnEnable", &Hooked::OnEnable)
        .Method("Start", &Hooked::Start)
        .Method("OnDisable", &Hooked::OnDisable)
        .Method("Ping", &Hooked::Ping);
    XentraClassBuilder<HookedUpdate, Hooked>(image, "Tests", "HookedUpdate").Method("Update", &HookedUpdate::Update);
    XentraClassBuilder<HookedConstructor, Hooked>(image, "Tests", "HookedConstructor").Constructor(&HookedConstructor::Construct);
}

ScriptingClassPtr HookedClass(const char* name)
{
    static XentraImage* image = [] {
        xentra_declare_assembly("HookedTestScripts.dll", &RegisterHooked);
        return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "HookedTestScripts.dll"));
    }();
    return image ? xentra_class_from_name(image, "Tests", name) : nullptr;
}

class HookedBehaviourTest : public MonoBehaviourTest
{
protected:
    void TearDown() override
    {
        s_Hooks.clear();
        MonoBehaviourTest::TearDown();
    }
    MonoBehaviour* AddHooked(GameObject& go, const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptByClass(HookedClass(className));
        go.AddComponent(behaviour);
        return behaviour;
    }
};

TEST_F(HookedBehaviourTest, OnDisableThatEnablesAgainKeepsThePendingStart)
{
    // No per-frame method: only the delayed start can run Start.
    GameObject* go = NewGameObject("s");
    MonoBehaviour* behaviour = AddHooked(*go, "Hooked");
    s_Hooks["OnDisable"] = [](MonoBehaviour& self) { self.SetEnabled(true); };
    behaviour->SetEnabled(false);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_TRUE(behaviour->IsAddedToManager());
    Frame();
    EXPECT_EQ(JournalOf("s:"), (Events{"s:Awake", "s:OnEnable", "s:OnDisable", "s:OnEnable", "s:Start"}));
}

TEST_F(HookedBehaviourTest, ScriptChangeWhoseOnDisableLeavesTheManagersDoesNotJoinThemAgain)
{
    MonoScript* recorder = CreateMonoScriptForClass(ScriptClass("Recorder"));
    ASSERT_NE(recorder, nullptr);
    struct Case
    {
        const char* name;
        Hook onDisable;
    };
    const Case cases[] = {
        {"disables", [](MonoBehaviour& self) { self.SetEnabled(false); }},
        {"deactivates", [](MonoBehaviour& self) { self.GetGameObjectPtr()->SetActive(false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = NewGameObject("c");
        MonoBehaviour* behaviour = AddHooked(*go, "HookedUpdate");
        Frame();
        s_Hooks["OnDisable"] = c.onDisable;
        Journal().clear();
        behaviour->SetScript(recorder->GetInstanceID());
        EXPECT_EQ(behaviour->GetScriptClass(), ScriptClass("Recorder"));
        EXPECT_FALSE(behaviour->IsAddedToManager());
        Frames(2);
        // The old script heard one OnDisable; the new script waits: nothing
        // of it runs while the behaviour is disabled or its game object
        // inactive.
        const Events heard = JournalOf("c:");
        EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("c:OnDisable")), 1);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("c:OnEnable")), 0);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("c:Update")), 0);

        // Back in the managers through the membership rule.
        Journal().clear();
        behaviour->SetEnabled(true);
        go->SetActive(true);
        EXPECT_TRUE(behaviour->IsAddedToManager());
        Frame();
        EXPECT_EQ(JournalOf("c:OnEnable").size(), 1u);
        EXPECT_EQ(JournalOf("c:Update").size(), 1u);
        DestroyObjectImmediate(go);
    }
}
} // namespace

namespace
{
TEST_F(HookedBehaviourTest, ConstructorThatDestroysItsBehaviourEndsTheBinding)
{
    struct Case
    {
        const char* name;
        Hook construct;
    };
    const Case cases[] = {
        {"itself", [](MonoBehaviour& self) { DestroyObjectImmediate(&self); }},
        {"its game object", [](MonoBehaviour& self) { DestroyObjectImmediate(self.GetGameObjectPtr()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = NewGameObject("k");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponent(behaviour);
        const int32_t id = behaviour->GetInstanceID();
        const int32_t goID = go->GetInstanceID();
        s_Hooks["Construct"] = c.construct;
        Journal().clear();
        behaviour->SetScriptByClass(HookedClass("HookedConstructor"));
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        Frame();
        EXPECT_EQ(Journal(), (Events{"k:Construct"}));
        if (Object* left = Object::IDToPointer(goID))
            DestroyObjectImmediate(left);
    }
}
} // namespace

namespace
{
TEST_F(HookedBehaviourTest, SendMessageReceiverThatDestroys)
{
    // Three receivers; the first one's Ping destroys what the case names.
    // The walk reads the component list again after each call and ends
    // when the game object is gone.
    struct Case
    {
        const char* name;
        int target; // 0 the game object, 1 the receiver itself, 2 the next receiver
        bool gameObjectLives;
        int pings;
    };
    const Case cases[] = {
        {"its game object", 0, false, 1},
        {"itself", 1, true, 2},
        {"the next receiver", 2, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = NewGameObject("p");
        const int32_t goID = go->GetInstanceID();
        MonoBehaviour* receivers[] = {AddHooked(*go, "Hooked"), AddHooked(*go, "Hooked"), AddHooked(*go, "Hooked")};
        const int32_t nextID = receivers[1]->GetInstanceID();
        const int target = c.target;
        s_Hooks["Ping"] = [target, nextID](MonoBehaviour& self) {
            if (target == 0)
                DestroyObjectImmediate(self.GetGameObjectPtr());
            else
                DestroyObjectImmediate(target == 1 ? &self : Object::IDToPointer(nextID));
        };
        Journal().clear();
        EXPECT_TRUE(SendMessageToGameObject(*go, "Ping", nullptr));
        EXPECT_EQ(Object::IDToPointer(goID) != nullptr, c.gameObjectLives);
        EXPECT_EQ(static_cast<int>(JournalOf("p:Ping").size()), c.pings);
        if (Object* left = Object::IDToPointer(goID))
            DestroyObjectImmediate(left);
    }
}
} // namespace
