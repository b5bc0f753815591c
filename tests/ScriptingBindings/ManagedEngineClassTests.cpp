// The managed engine classes over live engine objects: cloning at a place,
// finding, game objects made with their components, the null checks of
// component look-ups, wait instructions and the finalisers of the handles.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/UnhandledErrors.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingModuleCalls.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace managed_engine_class_tests
{

namespace
{
class First : public VelmoEngine::MonoBehaviour
{
};
class Second : public VelmoEngine::MonoBehaviour
{
};
// A script marked single-instance, and one derived from it.
class Lamp : public VelmoEngine::MonoBehaviour
{
};
class BrightLamp : public Lamp
{
};
class Vague : public VelmoEngine::MonoBehaviour
{
};
// Scripts whose required components are refused after an earlier one of
// them could have been added: an abstract script, a second single-instance
// one, and one that needs such a script in turn.
class NeedsVague : public VelmoEngine::MonoBehaviour
{
};
class NeedsBrightLamp : public VelmoEngine::MonoBehaviour
{
};
class NeedsNeedsVague : public VelmoEngine::MonoBehaviour
{
};
// Requires itself and a script that requires it back: each comes once,
// requirements before the requester.
class Loop : public VelmoEngine::MonoBehaviour
{
};
class LoopBack : public VelmoEngine::MonoBehaviour
{
};
// Runs the test's action from its OnDestroy.
class Mourner : public VelmoEngine::MonoBehaviour
{
public:
    static std::function<void()> onDestroy;
    void OnDestroy()
    {
        if (onDestroy)
            onDestroy();
    }
};
std::function<void()> Mourner::onDestroy;
// Script-side classes named like the engine components below.
class RigidbodyHandle : public VelmoEngine::Component
{
};
class JointHandle : public VelmoEngine::Component
{
};

// Engine components named like engine classes, so that the class rules hold
// for them: a joint requires a rigidbody, and one rigidbody is allowed.
class RuleRigidbody : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(RuleRigidbody, Velmo::Component)
public:
    RuleRigidbody(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};
class RuleJoint : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(RuleJoint, Velmo::Component)
public:
    RuleJoint(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};
TypeRecord RuleRigidbody::s_TypeRecord;
TypeRecord RuleJoint::s_TypeRecord;
void RuleRigidbody::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<RuleRigidbody>("Rigidbody", "", 54, 0)); }
void RuleJoint::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<RuleJoint>("Joint", "", 57, 0)); }

XentraImage* ScriptImage()
{
    static XentraImage* image = [] {
        xentra_declare_assembly("EngineClassTestScripts.dll", [](XentraImage* image) {
            XentraClassBuilder<First, VelmoEngine::MonoBehaviour>(image, "Game", "First");
            XentraClassBuilder<Second, VelmoEngine::MonoBehaviour>(image, "Game", "Second");
            XentraClassBuilder<Lamp, VelmoEngine::MonoBehaviour>(image, "Game", "Lamp");
            XentraClassBuilder<BrightLamp, Lamp>(image, "Game", "BrightLamp");
            XentraClassBuilder<Vague, VelmoEngine::MonoBehaviour>(image, "Game", "Vague", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
            XentraClassBuilder<NeedsVague, VelmoEngine::MonoBehaviour>(image, "Game", "NeedsVague");
            XentraClassBuilder<NeedsBrightLamp, VelmoEngine::MonoBehaviour>(image, "Game", "NeedsBrightLamp");
            XentraClassBuilder<NeedsNeedsVague, VelmoEngine::MonoBehaviour>(image, "Game", "NeedsNeedsVague");
            XentraClassBuilder<Loop, VelmoEngine::MonoBehaviour>(image, "Game", "Loop");
            XentraClassBuilder<LoopBack, VelmoEngine::MonoBehaviour>(image, "Game", "LoopBack");
            XentraClassBuilder<Mourner, VelmoEngine::MonoBehaviour>(image, "Game", "Mourner").Method("OnDestroy", &Mourner::OnDestroy);
            XentraClassBuilder<RigidbodyHandle, VelmoEngine::Component>(image, "Game", "Rigidbody");
            XentraClassBuilder<JointHandle, VelmoEngine::Component>(image, "Game", "Joint");
        });
        XentraImage* opened = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "EngineClassTestScripts"));
        xentra_class_from_name(opened, "Game", "Lamp")->AddAttribute(XentraClassOf<SingleInstanceAttribute>::Get(), nullptr);
        auto require = [&](const char* name, std::initializer_list<const char*> required) {
            auto* attribute = static_cast<RequiredComponentsAttribute*>(xentra_object_new(XentraClassOf<RequiredComponentsAttribute>::Get()));
            XentraReflectionType** slots[3] = {&attribute->m_Type0, &attribute->m_Type1, &attribute->m_Type2};
            int i = 0;
            for (const char* r : required)
                *slots[i++] = xentra_class_get_type_object(xentra_class_from_name(opened, "Game", r));
            xentra_class_from_name(opened, "Game", name)->AddAttribute(XentraClassOf<RequiredComponentsAttribute>::Get(), attribute);
        };
        require("NeedsVague", {"First", "Vague"});
        require("NeedsBrightLamp", {"Second", "BrightLamp"});
        require("NeedsNeedsVague", {"First", "NeedsVague"});
        require("Loop", {"Loop", "LoopBack"});
        require("LoopBack", {"Loop"});
        return opened;
    }();
    return image;
}

XentraReflectionType* GameScriptType(const char* name) { return xentra_class_get_type_object(xentra_class_from_name(ScriptImage(), "Game", name)); }

class ManagedEngineClassTest : public BindingsScriptedObjectTest
{
protected:
    void RegisterClasses() override
    {
        BindingsScriptedObjectTest::RegisterClasses();
        TimeManager::RegisterClass();
        RuleRigidbody::RegisterClass();
        RuleJoint::RegisterClass();
    }
    void SetUp() override
    {
        BindingsScriptedObjectTest::SetUp();
        Mourner::onDestroy = nullptr;
        ScriptImage();
        WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "EngineClassTestScripts.dll"});
        // The class attributes a player reads at AddComponent.
        CreateManagedAttributeManager();
        ClearCapturedLogs();
    }
    void TearDown() override
    {
        SetAddScriptComponentByNameFunction(nullptr);
        DestroyManagedAttributeManager();
        BindingsScriptedObjectTest::TearDown();
    }

    template<class T>
    static T* Wrapper(Object* native)
    {
        return static_cast<T*>(GetOrCreateManagedWrapper(native));
    }
};

bool Near(float a, float b) { return std::fabs(a - b) < 1e-5f; }

size_t LiveScriptCount()
{
    dynamic_array<Object*> scripts(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MonoScript>(), scripts);
    return scripts.size();
}

const char* ScriptClassName(GameObject* go, int index)
{
    Velmo::Component* component = go->GetComponentPtrAtIndex(index);
    if (!component->IsDerivedFrom(TypeOf<MonoBehaviour>()))
        return "";
    ScriptingClassPtr klass = static_cast<MonoBehaviour*>(component)->GetScriptClass();
    return klass ? klass->GetName() : "";
}

} // namespace

TEST_F(ManagedEngineClassTest, InstantiateAtAPositionAndRotationClonesThere)
{
    GameObject* crate = NewNode("Crate");
    auto* source = Wrapper<VelmoEngine::Object>(crate);
    const VelmoEngine::Vector3 position = {1.0f, 2.0f, 3.0f};
    const VelmoEngine::Quaternion rotation = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
    VelmoEngine::Object* clone = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { clone = VelmoEngine::Object::Instantiate(source, position, rotation); }), nullptr);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, source);
    auto* cloned = static_cast<GameObject*>(clone->m_NativeObject);
    ASSERT_NE(cloned, nullptr);
    EXPECT_STREQ(cloned->GetName(), "Crate(Clone)");
    Transform* t = static_cast<Transform*>(cloned->QueryTransform());
    Vector3f p = t->GetPosition();
    Quaternionf q = t->GetRotation();
    EXPECT_TRUE(Near(p.x, 1.0f) && Near(p.y, 2.0f) && Near(p.z, 3.0f));
    EXPECT_TRUE(Near(q.x, 0.0f) && Near(q.y, rotation.y) && Near(q.z, 0.0f) && Near(q.w, rotation.w));

    // A null source is refused before the engine is asked; a wrapper whose
    // object is gone reaches the engine, which raises.
    XentraException* e = RunAsInternalCall([&] { VelmoEngine::Object::Instantiate(nullptr, position, rotation); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    EXPECT_EQ(ExceptionMessage(e), "Instantiate was given no object to copy.");
    VelmoEngine::Object* gone = xentra_new<VelmoEngine::GameObject>();
    e = RunAsInternalCall([&] { VelmoEngine::Object::Instantiate(gone, position, rotation); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
}

TEST_F(ManagedEngineClassTest, InstantiateUnderAParentTakesOnlyATransform)
{
    GameObject* crate = NewNode("Crate");
    GameObject* shelf = NewNode("Shelf");
    auto* source = Wrapper<VelmoEngine::Object>(crate);
    auto* behaviour = static_cast<VelmoEngine::Component*>(AddComponentWithType(*shelf, GameScriptType("First")));
    ASSERT_NE(behaviour, nullptr);
    Transform* shelfTransform = static_cast<Transform*>(shelf->QueryTransform());
    const struct
    {
        const char* what;
        VelmoEngine::Component* parent;
        const char* raised;
    } cases[] = {
        {"a behaviour", behaviour, "System.NullReferenceException"},
        {"a transform", Wrapper<VelmoEngine::Component>(shelfTransform), ""},
    };
    for (const auto& c : cases)
    {
        VelmoEngine::Object* copy = nullptr;
        XentraException* e = RunAsInternalCall([&] { copy = VelmoEngine::Object::Instantiate(source, c.parent, true); });
        EXPECT_EQ(ExceptionClassName(e), c.raised) << c.what;
        EXPECT_EQ(ExceptionMessage(e), "") << c.what;
        EXPECT_EQ(copy != nullptr, *c.raised == 0) << c.what;
    }
    ASSERT_EQ(shelfTransform->GetChildrenCount(), 1u);
    EXPECT_STREQ(shelfTransform->GetChild(0)->GetGameObjectPtr()->GetName(), "Crate(Clone)");
}

TEST_F(ManagedEngineClassTest, FindObjectOfTypeGivesTheFirstLoadedObjectOrNull)
{
    XentraReflectionType* firstType = GameScriptType("First");
    VelmoEngine::Object* found = reinterpret_cast<VelmoEngine::Object*>(1);
    ASSERT_EQ(RunAsInternalCall([&] { found = VelmoEngine::Object::FindObjectOfType(firstType); }), nullptr);
    EXPECT_EQ(found, nullptr);

    GameObject* holder = NewNode("Holder");
    ScriptingObjectPtr behaviour = AddComponentWithType(*holder, firstType);
    ASSERT_NE(behaviour, nullptr);
    ASSERT_EQ(RunAsInternalCall([&] { found = VelmoEngine::Object::FindObjectOfType(firstType); }), nullptr);
    EXPECT_EQ(found, behaviour);
}

TEST_F(ManagedEngineClassTest, GameObjectsMadeWithTypesAddThemInOrder)
{
    XentraArray* types = xentra_array_new(xentra_core_classes().runtimeType, 2);
    static_cast<XentraReflectionType**>(types->GetElements())[0] = GameScriptType("Second");
    static_cast<XentraReflectionType**>(types->GetElements())[1] = GameScriptType("First");
    auto* made = xentra_new<VelmoEngine::GameObject>();
    ASSERT_EQ(RunAsInternalCall([&] { made->CtorWithComponents(xentra_string_new("Made"), types); }), nullptr);
    auto* go = static_cast<GameObject*>(made->m_NativeObject);
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "Made");
    ASSERT_EQ(go->GetComponentCount(), 3);
    EXPECT_NE(go->QueryTransform(), nullptr);
    EXPECT_STREQ(ScriptClassName(go, 1), "Second");
    EXPECT_STREQ(ScriptClassName(go, 2), "First");

    // Without a type array the game object is made, then the error is raised.
    auto* bare = xentra_new<VelmoEngine::GameObject>();
    XentraException* e = RunAsInternalCall([&] { bare->CtorWithComponents(xentra_string_new("Bare"), nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    ASSERT_NE(bare->m_NativeObject, nullptr);
    EXPECT_STREQ(static_cast<GameObject*>(bare->m_NativeObject)->GetName(), "Bare");

    // An array of values given as the type array, directly or through a
    // converted call of the constructor, is refused before anything is made.
    XentraArray* numbers = xentra_array_new(xentra_core_classes().int32, 3);
    auto* mistyped = xentra_new<VelmoEngine::GameObject>();
    e = RunAsInternalCall([&] { mistyped->CtorWithComponents(xentra_string_new("Numbers"), numbers); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    const XentraMethod* ctor = nullptr;
    for (const XentraMethod* m : XentraClassBinding<VelmoEngine::GameObject>::klass->GetMethods())
        if (std::string(m->GetName()) == ".ctor" && m->GetParameterCount() == 2)
            ctor = m;
    ASSERT_NE(ctor, nullptr);
    void* args[2] = {xentra_string_new("Numbers"), numbers};
    xentra_runtime_invoke_convert_args(ctor, mistyped, args, 2, &e);
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    EXPECT_EQ(mistyped->m_NativeObject, nullptr);
}

TEST_F(ManagedEngineClassTest, ComponentLookUpsRaiseWhenTheComponentHasNoGameObject)
{
    Transform* detached = Make<Transform>();
    auto* component = Wrapper<VelmoEngine::Component>(detached);
    ASSERT_NE(component, nullptr);
    XentraReflectionType* type = GameScriptType("First");
    const struct
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"GetComponent", [&] { component->GetComponent(type); }},
        {"GetComponentInChildren", [&] { component->GetComponentInChildren(type, false); }},
        {"GetComponentInParent", [&] { component->GetComponentInParent(type); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExceptionClassName(RunAsInternalCall(c.call)), "System.NullReferenceException") << c.what;

    // Attached, a missing component is null, not an error.
    GameObject* go = NewNode("Attached");
    auto* attached = Wrapper<VelmoEngine::Component>(go->QueryTransform());
    VelmoEngine::Component* found = reinterpret_cast<VelmoEngine::Component*>(1);
    EXPECT_EQ(RunAsInternalCall([&] { found = attached->GetComponent(type); }), nullptr);
    EXPECT_EQ(found, nullptr);
}

TEST_F(ManagedEngineClassTest, RealtimeWaitOfZeroSecondsEndsAtTheFirstPoll)
{
    MakeGameManager<TimeManager>(kTimeManager);
    auto* wait = xentra_new<VelmoEngine::WaitForRealtimeSeconds>();
    bool waiting = true;
    ASSERT_EQ(RunAsInternalCall([&] {
                  wait->CtorWithSeconds(0.0f);
                  waiting = wait->MoveNext();
              }),
              nullptr);
    EXPECT_FALSE(waiting);
    auto* longWait = xentra_new<VelmoEngine::WaitForRealtimeSeconds>();
    ASSERT_EQ(RunAsInternalCall([&] {
                  longWait->CtorWithSeconds(3600.0f);
                  waiting = longWait->MoveNext();
              }),
              nullptr);
    EXPECT_TRUE(waiting);
}

TEST_F(ManagedEngineClassTest, HandleFinalisersPassOnWhatTheReleaseRaised)
{
    HandleReleaseStandIns& standIns = ReleaseStandIns();
    VelmoEngine::YieldInstruction* handles[] = {xentra_new<VelmoEngine::Coroutine>(), xentra_new<VelmoEngine::AsyncOperation>()};
    for (VelmoEngine::YieldInstruction* handle : handles)
    {
        standIns.target = handle;
        standIns.calls = 0;
        standIns.raise = true;
        XentraException* e = RunAsInternalCall([&] { handle->Finalize(); });
        EXPECT_EQ(ExceptionClassName(e), "System.InvalidOperationException");
        EXPECT_EQ(ExceptionMessage(e), "release failed");
        standIns.raise = false;
        EXPECT_EQ(RunAsInternalCall([&] { handle->Finalize(); }), nullptr);
        EXPECT_EQ(standIns.calls, 2);
    }
    standIns.target = nullptr;
}

// A coroutine handle reaches native code as its record pointer and takes the
// pointer back into the same handle.
TEST_F(ManagedEngineClassTest, ACoroutineHandleTravelsAsItsRecordPointer)
{
    using VelmoEngine::Coroutine;
    XentraClass* klass = XentraClassBinding<Coroutine>::klass;
    for (const auto& [name, count] : {std::pair{"MarshalToNative", 2}, {"MarshalFromNative", 2}, {"CleanUpNative", 1}})
        EXPECT_NE(klass->FindMethod(name, count), nullptr) << name;
    Coroutine* handle = xentra_new<Coroutine>();
    int record = 0;
    handle->m_Ptr = &record;
    void* native = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { Coroutine::MarshalToNative(handle, &native); }), nullptr);
    EXPECT_EQ(native, &record);
    native = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { Coroutine::MarshalFromNative(&native, handle); }), nullptr);
    EXPECT_EQ(handle->m_Ptr, nullptr);
    Coroutine::CleanUpNative(&native);
    EXPECT_EQ(ExceptionClassName(RunAsInternalCall([&] { Coroutine::MarshalToNative(nullptr, &native); })), "System.NullReferenceException");
    EXPECT_EQ(ExceptionClassName(RunAsInternalCall([&] { Coroutine::MarshalFromNative(&native, nullptr); })), "System.NullReferenceException");
}

TEST_F(ManagedEngineClassTest, TheCoreModuleRecordFindsTheEngineClassesItAsksFor)
{
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ASSERT_NE(core->failedToLoadScriptObject, nullptr);
    EXPECT_TRUE(core->failedToLoadScriptObject->IsSubclassOfClass(XentraClassBinding<VelmoEngine::Object>::klass));
    // A stand-in for an unloadable script object is an engine object like any other.
    auto* standIn = static_cast<VelmoEngine::Object*>(xentra_object_new(core->failedToLoadScriptObject));
    ASSERT_NE(standIn, nullptr);
    EXPECT_FALSE(standIn->IsAlive());

    ASSERT_NE(core->classLibraryInitializer_Init, nullptr);
    XentraTextWriter* before = XentraConsole::GetOut();
    XentraException* raised = nullptr;
    xentra_runtime_invoke(core->classLibraryInitializer_Init, nullptr, nullptr, &raised);
    EXPECT_EQ(raised, nullptr);
    // A new log writer is the class library's console output.
    XentraTextWriter* out = XentraConsole::GetOut();
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, before);
    EXPECT_EQ(xentra_object_get_class(out), XentraClassBinding<VelmoLogWriter>::klass);
}

TEST_F(ManagedEngineClassTest, EveryClassTheCoreModuleRecordRequiresIsThere)
{
    ClearCapturedLogs();
    RebuildScriptingClassRegistries();
    GetCoreModuleScriptingClasses();
    EXPECT_EQ(LogCapture::Count("Unable to find type [VelmoEngine.CoreModule.dll]"), 0);
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    for (ScriptingClassPtr klass : {core->cameraPlayable, core->scriptPlayableOutput, core->contextMenu, core->readOnlyAttribute})
        EXPECT_NE(klass, nullptr);
    EXPECT_TRUE(core->cameraPlayable->IsValueType());
}

TEST_F(ManagedEngineClassTest, AddComponentFollowsTheComponentRules)
{
    auto addComponent = BoundFunction<XentraObject* (*)(XentraObject*, XentraObject*)>(
        "VelmoEngine.GameObject::Internal_AddComponentWithType(System.Type)");
    GameObject* go = NewNode("Body");
    auto* wrapper = Wrapper<VelmoEngine::GameObject>(go);
    XentraObject* added = nullptr;

    // The required rigidbody comes first; the joint is the result.
    ASSERT_EQ(RunAsInternalCall([&] { added = addComponent(wrapper, GameScriptType("Joint")); }), nullptr);
    ASSERT_EQ(go->GetComponentCount(), 3);
    EXPECT_TRUE(go->GetComponentPtrAtIndex(1)->IsDerivedFrom(TypeOf<RuleRigidbody>()));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(ManagedWrapperGetNativePtr(added), go->GetComponentPtrAtIndex(2));

    // Refusals leave the game object as it was, logged against it.
    const struct
    {
        XentraReflectionType* type;
        const char* message;
    } refusals[] = {
        {GameScriptType("Rigidbody"), "Can't add component 'Rigidbody' to Body because such a component is already added to the game object!"},
        {xentra_class_get_type_object(XentraClassBinding<VelmoEngine::GameObject>::klass),
         "Can't add component because 'GameObject' is not derived from Component."},
    };
    for (const auto& r : refusals)
    {
        ClearCapturedLogs();
        added = reinterpret_cast<XentraObject*>(1);
        ASSERT_EQ(RunAsInternalCall([&] { added = addComponent(wrapper, r.type); }), nullptr);
        EXPECT_EQ(added, nullptr) << r.message;
        ASSERT_EQ(CapturedLogs().size(), 1u) << r.message;
        EXPECT_EQ(CapturedLogs()[0].message, r.message);
        EXPECT_EQ(CapturedLogs()[0].line, 97);
        EXPECT_EQ(CapturedLogs()[0].instanceID, go->GetInstanceID());
        EXPECT_EQ(go->GetComponentCount(), 3);
    }

    // A game object on its way out takes no new component, not even from
    // the OnDestroy of one of its scripts.
    GameObject* doomed = NewNode("Doomed");
    auto* doomedWrapper = Wrapper<VelmoEngine::GameObject>(doomed);
    // Nor does the refused add leave a script behind.
    ASSERT_NE(AddComponentWithType(*doomed, GameScriptType("Mourner")), nullptr);
    added = reinterpret_cast<XentraObject*>(1);
    size_t scriptsBefore = 0, scriptsAfter = 0;
    Mourner::onDestroy = [&] {
        scriptsBefore = LiveScriptCount();
        added = addComponent(doomedWrapper, GameScriptType("First"));
        scriptsAfter = LiveScriptCount();
    };
    ClearCapturedLogs();
    ASSERT_EQ(RunAsInternalCall([&] { VelmoEngine::Object::DestroyImmediate(doomedWrapper); }), nullptr);
    EXPECT_EQ(added, nullptr);
    EXPECT_TRUE(WasLogged("Can't add component to object that is being destroyed."));
    EXPECT_EQ(scriptsBefore, scriptsAfter);
}

// A script of an abstract class is refused, and so is a script class marked
// single-instance (or derived from one) on a game object that holds a script
// of the marked class, with one of two texts; unmarked scripts may come
// twice. A refusal adds nothing and leaves no script behind.
TEST_F(ManagedEngineClassTest, AScriptIsRefusedWhenAbstractOrWhenItsSingleInstanceIsThere)
{
    const struct
    {
        const char* existing;
        const char* adding;
        const char* refusal; // null: added
    } cases[] = {
        {nullptr, "Vague", "Can't add script behaviour Vague. The script class can't be abstract!"},
        {"First", "First", nullptr},
        {"Lamp", "Lamp", "Can't add 'Lamp' to Shelf because a 'Lamp' is already added to the game object!"},
        {"BrightLamp", "Lamp",
         "Can't add 'Lamp' to Shelf because a 'BrightLamp' is already added to the game object!\nA GameObject can only contain one 'Lamp' component."},
        {"Lamp", "BrightLamp", "Can't add 'BrightLamp' to Shelf because a 'Lamp' is already added to the game object!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.existing ? c.existing : "nothing") + " then " + c.adding);
        GameObject* shelf = NewNode("Shelf");
        if (c.existing)
            ASSERT_NE(AddComponentWithType(*shelf, GameScriptType(c.existing)), nullptr);
        const int before = shelf->GetComponentCount();
        const size_t scripts = LiveScriptCount();
        ClearCapturedLogs();
        ScriptingObjectPtr added = AddComponentWithType(*shelf, GameScriptType(c.adding));
        EXPECT_EQ(added != nullptr, c.refusal == nullptr);
        EXPECT_EQ(shelf->GetComponentCount(), c.refusal ? before : before + 1);
        if (!c.refusal)
            continue;
        EXPECT_EQ(LiveScriptCount(), scripts);
        ASSERT_EQ(CapturedLogs().size(), 1u);
        EXPECT_EQ(CapturedLogs()[0].message, c.refusal);
        EXPECT_EQ(CapturedLogs()[0].instanceID, shelf->GetInstanceID());
    }
}

// The engine's add by name takes a script class's name, plain or with its
// namespace, and adds its behaviour under the same rules as the add by type;
// a name that neither the engine nor the scripts know is refused.
TEST_F(ManagedEngineClassTest, AddingByNameAddsTheBehaviourOfAScriptClass)
{
    InstallAddScriptComponentByName();
    // The game's script of the class arrives with its first behaviour.
    ASSERT_NE(AddComponentWithType(*NewNode("Store"), GameScriptType("Lamp")), nullptr);
    const size_t scripts = LiveScriptCount();
    GameObject* shelf = NewNode("Shelf");
    core::string error;
    ASSERT_NE(AddComponentByName(*shelf, "Lamp", &error), nullptr) << error.c_str();
    EXPECT_STREQ(ScriptClassName(shelf, shelf->GetComponentCount() - 1), "Lamp");
    EXPECT_EQ(LiveScriptCount(), scripts);

    const int count = shelf->GetComponentCount();
    EXPECT_EQ(AddComponentByName(*shelf, "Game.Lamp", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add 'Lamp' to Shelf because a 'Lamp' is already added to the game object!");
    EXPECT_EQ(AddComponentByName(*shelf, "Lantern", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because class 'Lantern' doesn't exist!");
    EXPECT_EQ(shelf->GetComponentCount(), count);
}

// A script's required components are collected with every rule before the
// first of them is made: a refusal of a later one leaves no earlier one (nor
// a script made for it) behind. Accepted ones are not collected twice.
TEST_F(ManagedEngineClassTest, AScriptsRequiredComponentsComeAllOrNothing)
{
    const struct
    {
        const char* existing;
        const char* adding;
        const char* refusal;             // null: added
        std::vector<const char*> scripts; // the scripts after the add, in order
    } cases[] = {
        {nullptr, "NeedsVague", "Can't add script behaviour Vague. The script class can't be abstract!", {}},
        {nullptr, "NeedsNeedsVague", "Can't add script behaviour Vague. The script class can't be abstract!", {}},
        {"Lamp", "NeedsBrightLamp", "Can't add 'BrightLamp' to Shelf because a 'Lamp' is already added to the game object!", {"Lamp"}},
        {"BrightLamp", "NeedsBrightLamp", nullptr, {"BrightLamp", "Second", "NeedsBrightLamp"}},
        {nullptr, "Loop", nullptr, {"LoopBack", "Loop"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.existing ? c.existing : "nothing") + " then " + c.adding);
        GameObject* shelf = NewNode("Shelf");
        if (c.existing)
            ASSERT_NE(AddComponentWithType(*shelf, GameScriptType(c.existing)), nullptr);
        const size_t scripts = LiveScriptCount();
        ClearCapturedLogs();
        ScriptingObjectPtr added = AddComponentWithType(*shelf, GameScriptType(c.adding));
        EXPECT_EQ(added != nullptr, c.refusal == nullptr);
        std::vector<std::string> names, expected(c.scripts.begin(), c.scripts.end());
        for (int i = 1; i < shelf->GetComponentCount(); ++i)
            names.push_back(ScriptClassName(shelf, i));
        EXPECT_EQ(names, expected);
        if (!c.refusal)
            continue;
        EXPECT_EQ(LiveScriptCount(), scripts);
        ASSERT_EQ(CapturedLogs().size(), 1u);
        EXPECT_EQ(CapturedLogs()[0].message, c.refusal);
    }
}

// A script running a game object's constructor again on its wrapper makes no
// second game object: the wrapper stays with its first one, which is still
// the object the wrapper loses when it is destroyed.
TEST_F(ManagedEngineClassTest, AGameObjectConstructedTwiceStaysWithItsFirstObject)
{
    auto* made = xentra_new<VelmoEngine::GameObject>();
    ASSERT_EQ(RunAsInternalCall([&] { made->CtorWithName(xentra_string_new("First")); }), nullptr);
    auto* first = static_cast<GameObject*>(made->m_NativeObject);
    ASSERT_NE(first, nullptr);
    const int32_t loaded = GetLoadedObjectCount();
    ASSERT_EQ(RunAsInternalCall([&] { made->CtorWithName(xentra_string_new("Second")); }), nullptr);
    EXPECT_EQ(made->m_NativeObject, first);
    EXPECT_EQ(GetLoadedObjectCount(), loaded);
    EXPECT_EQ(first->GetCachedScriptingObject(), made);
    DestroyObjectImmediate(first);
    EXPECT_EQ(made->m_NativeObject, nullptr);
}

// A wrapper outlives its object: once the object is gone the wrapper equals
// null, yet it stays a distinct reference that equals only itself, its id
// reads 0 and the engine calls on it raise.
TEST_F(ManagedEngineClassTest, ADestroyedWrapperEqualsNullButOnlyItself)
{
    using VelmoEngine::Object;
    GameObject* lamp = NewNode("Lamp");
    auto* live = Wrapper<Object>(lamp);
    auto* other = Wrapper<Object>(NewNode("Other"));
    const int32_t id = live->GetInstanceID();
    EXPECT_EQ(id, lamp->GetInstanceID());
    EXPECT_TRUE(id < 0 && id % 2 == 0);
    EXPECT_TRUE(Object::op_Implicit(live));
    EXPECT_FALSE(Object::op_Equality(live, nullptr));
    EXPECT_FALSE(live->Equals(nullptr));
    EXPECT_FALSE(live->Equals(xentra_string_new("Lamp")));

    DestroyObjectImmediate(lamp);
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(Object::op_Implicit(live));
    EXPECT_TRUE(Object::op_Equality(live, nullptr));
    EXPECT_TRUE(Object::op_Equality(nullptr, live));
    EXPECT_TRUE(live->Equals(nullptr));
    EXPECT_TRUE(live->Equals(live));
    EXPECT_TRUE(Object::op_Equality(live, live));
    EXPECT_FALSE(Object::op_Equality(live, other));
    auto* alsoGone = xentra_new<VelmoEngine::GameObject>();
    EXPECT_FALSE(Object::op_Equality(live, alsoGone));
    EXPECT_EQ(live->GetInstanceID(), 0);
    EXPECT_FALSE(Object::IsNativeObjectAlive(live));

    XentraString* description = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { description = live->ToString(); }), nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(xentra_string_to_utf8(description).c_str(), "null");
    EXPECT_EQ(ExceptionClassName(RunAsInternalCall([&] { live->get_name(); })), "System.NullReferenceException");
    EXPECT_EQ(ExceptionClassName(RunAsInternalCall([&] { Object::IsNativeObjectAlive(nullptr); })), "System.NullReferenceException");
    // Ignored rather than refused: nothing is left to keep.
    EXPECT_EQ(RunAsInternalCall([&] { Object::DontDestroyOnLoad(live); }), nullptr);
    EXPECT_EQ(RunAsInternalCall([&] { Object::DontDestroyOnLoad(nullptr); }), nullptr);
    // Under a parent that is gone the clone is asked of the engine at once,
    // so a null source raises there instead of being refused by name.
    GameObject* shelf = NewNode("Shelf");
    auto* goneParent = Wrapper<VelmoEngine::Component>(shelf->QueryTransform());
    DestroyObjectImmediate(shelf);
    XentraException* e = RunAsInternalCall([&] { Object::Instantiate(nullptr, goneParent, true); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    auto* liveParent = Wrapper<VelmoEngine::Component>(NewNode("Table")->QueryTransform());
    e = RunAsInternalCall([&] { Object::Instantiate(nullptr, liveParent, true); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
}

}  // namespace managed_engine_class_tests
