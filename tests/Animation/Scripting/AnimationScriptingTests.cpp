// Animation events reaching the methods of a script behaviour, and the
// managed animation module as scripts use it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationScriptBindings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/EnabledFlagCurve.h"
#include "tests/Support/LogCapture.h"

namespace
{
// What the script methods did, in call order. The tests compare it whole, so an extra, missing or
// reordered call fails them. SetUp empties it, because it outlives the single test.
std::vector<std::string> s_Calls;
// Seconds since the test's m_Start, written by Frames just before it updates the animation, so
// that a handler running inside that update stamps the right frame.
double s_Now = 0;
// The state an event handler stops in place (speed 0).
::AnimationState* s_ParkedState = nullptr;
// The component whose playing clip an event handler replaces, and the clip.
::Animation* s_Replacing = nullptr;
::AnimationClip* s_Replacement = nullptr;

std::string Stamp(const std::string& what)
{
    char time[32];
    snprintf(time, sizeof(time), "@%.1f", s_Now);
    return what + time;
}

// Turns a null managed string into "<null>", so a missing name shows up in the compared text
// instead of breaking the handler.
std::string Utf8(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string("<null>"); }

// Script class whose methods write down what an animation event passed them, with one method per
// kind of argument and a few that act on the animation while it is still sending events.
// NewAnimated puts one beside the Animation component, and an event picks a method by its
// registered name.
class EventReceiver : public VelmoEngine::MonoBehaviour
{
public:
    void Ping() { s_Calls.push_back(Stamp("Ping")); }
    // std::to_string writes six decimals, so 1.5 becomes "1.500000" and the first four characters
    // leave "1.50".
    void TakeFloat(float v) { s_Calls.push_back("float:" + std::to_string(v).substr(0, 4)); }
    void TakeInt(int32_t v) { s_Calls.push_back("int:" + std::to_string(v)); }
    void TakeString(XentraString* s) { s_Calls.push_back("string:" + Utf8(s)); }
    void TakeEvent(VelmoEngine::AnimationEvent* e)
    {
        // Joins the function name, the int parameter and the name of the sending state, as in
        // "event:TakeEvent:7:args". A missing state sender gives "<null>" as its name.
        s_Calls.push_back(e ? "event:" + Utf8(e->m_FunctionName) + ":" + std::to_string(e->m_IntParameter) + ":" +
                                  Utf8(e->m_StateSender ? e->m_StateSender->get_name() : nullptr)
                            : std::string("event:null"));
    }
    void TakeObject(VelmoEngine::Object* o)
    {
        ::Object* native = o ? static_cast<::Object*>(o->m_NativeObject) : nullptr;
        // Goes through the native object behind the managed one to get the name. A null argument
        // and a wrapper without a native object both end as "object:null".
        s_Calls.push_back(native ? std::string("object:") + native->GetName() : std::string("object:null"));
    }
    void TakeTransform(VelmoEngine::Transform* t) { s_Calls.push_back(t ? "transform" : "transform:null"); }
    // Has one parameter too many for an event. It is there to be refused, and "two" in the log
    // would mean that it was called after all.
    void TwoArgs(int32_t, int32_t) { s_Calls.push_back("two"); }
    void Replace()
    {
        s_Calls.push_back(Stamp("Replace"));
        // Adds the replacement under "loop", the name of the state whose event is being handled,
        // so that state is replaced in the middle of its own update. The two bounds span the whole
        // int range; -2147483647 - 1 is the usual way to write the smallest int, since 2147483648
        // does not fit the type. The test has to set both pointers before the event fires.
        s_Replacing->AddClip(s_Replacement, "loop", -2147483647 - 1, 2147483647, false);
    }
    void Park()
    {
        s_Calls.push_back(Stamp("Park"));
        // Stops the state while its update is still sending events, so the time it keeps is that
        // of this event and not that of the frame. s_ParkedState has to be set before the first
        // frame.
        s_ParkedState->SetSpeed(0);
    }
};

// Fills the image of the test assembly when the runtime asks for it. The strings given here are
// the names used by the events and by xentra_class_from_name, so a method renamed in one place has
// to be renamed in the other.
void RegisterTestScripts(XentraImage* image)
{
    RegisterToggledScript(image, "AnimTests");
    XentraClassBuilder<EventReceiver, VelmoEngine::MonoBehaviour>(image, "AnimTests", "EventReceiver")
        .Method("Ping", &EventReceiver::Ping)
        .Method("TakeFloat", &EventReceiver::TakeFloat)
        .Method("TakeInt", &EventReceiver::TakeInt)
        .Method("TakeString", &EventReceiver::TakeString)
        .Method("TakeEvent", &EventReceiver::TakeEvent)
        .Method("TakeObject", &EventReceiver::TakeObject)
        .Method("TakeTransform", &EventReceiver::TakeTransform)
        .Method("TwoArgs", &EventReceiver::TwoArgs)
        .Method("Park", &EventReceiver::Park)
        .Method("Replace", &EventReceiver::Replace);
}

// Handed to StartScriptHostEngine as its callback, so the camera and animation classes are
// registered as part of every engine start.
void RegisterMore()
{
    RegisterCameraModuleClasses();
    RegisterAnimationModuleClasses();
    StartAnimationInterfaceWhenWanted();
}

// Opens the assembly by name in the current domain, so the name has to be declared first, as SetUp
// does.
XentraImage* ImageOf(const char* assembly) { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly)); }
}

class AnimationScriptingTest : public ::testing::Test
{
protected:
    // Brings up the runtime declarations, the engine, a stepped clock and the managers, in that
    // order. TearDown undoes what belongs to one test; the assembly declarations stay for the
    // whole process.
    void SetUp() override
    {
        // A static initialiser runs once per process, so the assemblies are declared for the first
        // test and not again for the later ones.
        static bool declared = [] {
            xentra_domain_get();
            DeclareVelmoEngineAssembly();
            xentra_declare_assembly("AnimationTestScripts.dll", &RegisterTestScripts);
            return true;
        }();
        (void)declared;
        s_Calls.clear();
        // Some tests raise managed exceptions on purpose, so an unhandled one must not end the
        // process. TearDown switches the abort on again for other tests.
        xentra_set_unhandled_exception_abort(false);
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        StartScriptHostEngine(&RegisterMore);
        RegisterAnimationInternalCalls();
        ResetStartupClock();
        // Makes every reading of frame time predictable: a frame is 0.1 s long, which the stamps
        // and expected times in the tests depend on.
        SetVirtualClockStep(0.1);
        m_Time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kTimeManager, m_Time);
        m_Time->SetFixedDeltaTime(0.1f);
        // The count passed to CreateScriptHostMonoManager has to match this list, so adding an
        // assembly means changing the 4 as well.
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.AnimationModule.dll",
                                          "AnimationTestScripts.dll"};
        m_Manager = CreateScriptHostMonoManager(assemblies, 4);
        // Two frames pass before a test starts, so the tests take m_Start from the running clock
        // instead of assuming that it is zero.
        m_Time->Update();
        m_Time->Update();
    }
    // Goes from users to what they use: game objects before the clips and scripts they refer to,
    // then the script manager, the time manager and last the engine.
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectImmediate(go);
        for (Object* o : m_Assets)
            DestroyObjectImmediate(o);
        DestroyObject(m_Manager);
        // Empties the manager slot before the object is destroyed, so the slot does not keep a
        // pointer to a dead time manager.
        SetGameManager(kTimeManager, nullptr);
        DestroyObject(m_Time);
        SetVirtualClockStep(0.0);
        ResetStartupClock();
        StopScriptHostEngine();
        LogCapture::End();
        xentra_set_unhandled_exception_abort(true);
    }

    // The clip gets its length from a position curve whose last key lies at length. Wrap mode 2
    // makes it start over at the end, which the loop tests need; other tests set their own mode
    // afterwards. TearDown destroys the clip.
    AnimationClip* NewClip(const char* name, float length)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(2);
        Vector3Curve curve;
        AnimationCurveVector3::Keyframe k0, k1;
        k0.time = 0;
        k0.value = Vector3f(0, 0, 0);
        k1.time = length;
        k1.value = Vector3f(1, 0, 0);
        curve.curve.AddKey(k0);
        curve.curve.AddKey(k1);
        clip->GetPositionCurves().push_back(curve);
        clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Assets.push_back(clip);
        return clip;
    }
    // Events are appended without sorting, and the tests add them in rising time. MarkModified
    // follows because the list is changed behind the clip's back.
    void AddEvent(AnimationClip& clip, float time, const char* function)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = function;
        clip.GetEvents().push_back(event);
        clip.MarkModified(false);
    }
    // Builds an object with a Transform, an Animation and an EventReceiver, and activates it when
    // it is complete. The clip becomes both the default clip and an entry of the clip list; null
    // leaves the component without clips. TearDown destroys the object.
    Animation* NewAnimated(AnimationClip* clip)
    {
        GameObject* go = CreateGameObjectWithComponents("animated", {"Transform", "Animation"});
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptByClass(xentra_class_from_name(ImageOf("AnimationTestScripts.dll"), "AnimTests", "EventReceiver"));
        go->AddComponent(behaviour);
        Animation* animation = go->QueryComponent<Animation>();
        if (clip)
        {
            animation->SetClip(clip);
            dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
            clips.push_back(PPtr<AnimationClip>(clip));
            animation->SetClips(clips);
        }
        // Has to come before Activate, so that activation doesn't start the clip and the test's
        // own Play call sets the starting time.
        animation->SetPlayAutomatically(false);
        go->Activate();
        m_Objects.push_back(go);
        return animation;
    }
    void Frames(Animation& animation, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Time->Update();
            // Set before UpdateAnimation, because the events fire inside that call and read s_Now
            // through Stamp.
            s_Now = m_Time->GetCurTime() - m_Start;
            animation.UpdateAnimation(m_Time->GetCurTime());
        }
    }
    template<class T>
    T* Wrapper(Object* object)
    {
        // The cast is unchecked, so T has to be the managed class that belongs to the native
        // object.
        return static_cast<T*>(GetOrCreateManagedWrapper(object));
    }
    XentraString* Text(const char* s) { return xentra_string_new(s); }

    TimeManager* m_Time = nullptr;
    MonoManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
    // Clock time at which the test starts playing. Set it just before Play, or the stamps count
    // from the wrong moment.
    double m_Start = 0;
};

TEST_F(AnimationScriptingTest, AnEventReachesTheScriptMethodOncePerLoopAtItsTime)
{
    AnimationClip* clip = NewClip("loop", 1.0f);
    AddEvent(*clip, 0.25f, "Ping");
    Animation* animation = NewAnimated(clip);
    m_Start = m_Time->GetCurTime();
    ASSERT_TRUE(animation->Play("loop", 0));
    // 25 frames cover 2.5 s. The event at 0.25 is passed between the frames at 0.2 and 0.3, and
    // once more in each of the next two loops, at 1.3 and 2.3.
    Frames(*animation, 25);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Ping@0.3", "Ping@1.3", "Ping@2.3"}));
}

// A seek that finds no event ahead leaves nothing to fire until the time
// reaches one: not the event the cursor pointed at before the seek.
TEST_F(AnimationScriptingTest, AnEventBehindASeekFiresOnlyWhenTheTimeReachesItAgain)
{
    AnimationClip* clip = NewClip("loop", 1.0f);
    AddEvent(*clip, 0.25f, "Ping");
    Animation* forward = NewAnimated(clip);
    Animation* backward = NewAnimated(clip);
    m_Start = m_Time->GetCurTime();
    ASSERT_TRUE(forward->Play("loop", 0));
    ASSERT_TRUE(backward->Play("loop", 0));
    Frames(*forward, 1);
    // Frames has already moved the clock for this step, so the second component is updated at the
    // same time. A second call to Frames would push the clock on by another 0.1 s.
    backward->UpdateAnimation(m_Time->GetCurTime());
    // Both cursors wait on the event at 0.25 from time 0.1.
    forward->GetState("loop")->SetTime(0.5);
    // From 0.1 the state runs down to -0.7 in the eight steps below. The event lies at 0.25 - 1 =
    // -0.75 on that unwrapped line, just out of reach.
    backward->GetState("loop")->SetSpeed(-1);
    for (int i = 0; i < 8; ++i)
    {
        Frames(*forward, 1);
        backward->UpdateAnimation(m_Time->GetCurTime());
        // Marks the end of each step. Both receivers write to the same log, so a wrong Ping from
        // either component would show between two marks.
        s_Calls.push_back(Stamp("|"));
    }
    // Forward from 0.5 the event comes after the wrap, at 1.3; backward from
    // 0.1 it lies past the wrap below the start, beyond these frames.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"|@0.2", "|@0.3", "|@0.4", "|@0.5", "|@0.6", "|@0.7", "|@0.8", "Ping@0.9", "|@0.9"}));
}

// An event handler that replaces the clip of its own playing state: the
// state it runs in is freed by the same update once the handler returns.
TEST_F(AnimationScriptingTest, AHandlerReplacesTheClipOfItsOwnState)
{
    AnimationClip* clip = NewClip("loop", 1.0f);
    AddEvent(*clip, 0.25f, "Replace");
    // Lies just after the replacing event, to show whether the old state still sends its events
    // once the handler has replaced it.
    AddEvent(*clip, 0.3f, "Ping");
    s_Replacement = NewClip("other", 1.0f);
    s_Replacing = NewAnimated(clip);
    m_Start = m_Time->GetCurTime();
    ASSERT_TRUE(s_Replacing->Play("loop", 0));
    // Four frames reach 0.4, past both events, so a Ping that was merely delayed would show as
    // well.
    Frames(*s_Replacing, 4);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Replace@0.3"})) << "the rest of the replaced state's events stay unsent";
    // The new clip took over the name "loop" instead of standing beside the old state, and the
    // checks below show that it is not the old clip and does not go on playing.
    ASSERT_EQ(s_Replacing->GetStateCount(), 1);
    ::AnimationState* state = s_Replacing->GetState("loop");
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state->GetClip(), clip);
    EXPECT_FALSE(state->GetEnabled());
}

// A ping-pong clip fires its events forward, then backward after the bounce,
// the bounce-point event once; a handler that stops its state parks it at
// the event, and a new speed goes on from there without firing it again.
TEST_F(AnimationScriptingTest, PingPongEventsAndAStateParkedByItsHandler)
{
    AnimationClip* bouncing = NewClip("bounce", 1.0f);
    AddEvent(*bouncing, 0.45f, "Ping");
    AddEvent(*bouncing, 1.0f, "Ping");
    bouncing->SetWrapMode(kWrapModePingPong);
    Animation* animation = NewAnimated(bouncing);
    m_Start = m_Time->GetCurTime();
    ASSERT_TRUE(animation->Play("bounce", 0));
    // In 3.0 s the clip goes up, down and up again. The event at 0.45 is passed at 0.45, at 2 -
    // 0.45 = 1.55 and at 2.45, so it is stamped 0.5, 1.6 and 2.5. The bounces give 1.0 and 3.0.
    Frames(*animation, 30);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Ping@0.5", "Ping@1.0", "Ping@1.6", "Ping@2.5", "Ping@3.0"}));

    s_Calls.clear();
    AnimationClip* parking = NewClip("park", 1.0f);
    AddEvent(*parking, 0.25f, "Park");
    AddEvent(*parking, 0.55f, "Ping");
    Animation* parked = NewAnimated(parking);
    // Taken again so that the stamps of the second part count from its own Play call.
    m_Start = m_Time->GetCurTime();
    ASSERT_TRUE(parked->Play("park", 0));
    s_ParkedState = parked->GetState("park");
    Frames(*parked, 5);
    // The frame that sent the event was at 0.3, yet the state stands at exactly 0.25, and the two
    // frames after it did not move it.
    EXPECT_EQ(s_ParkedState->GetTime(), 0.25);
    EXPECT_EQ(s_ParkedState->GetWrappedTime(), 0.25f);
    s_ParkedState->SetSpeed(1);
    Frames(*parked, 5);
    EXPECT_NEAR(s_ParkedState->GetTime(), 0.75, 1e-5);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Park@0.3", "Ping@0.8"}));
}

TEST_F(AnimationScriptingTest, EveryArgumentKindAndABadSignature)
{
    AnimationClip* clip = NewClip("args", 1.0f);
    const char* functions[] = {"TakeFloat", "TakeInt", "TakeString", "TakeEvent", "TakeObject", "TakeTransform", "TwoArgs"};
    for (const char* f : functions)
        AddEvent(*clip, 0.15f, f);
    // All seven events carry the same four parameters, so the signature of the called method alone
    // decides which of them it receives.
    for (AnimationEvent& e : clip->GetEvents())
    {
        e.floatParameter = 1.5f;
        e.intParameter = 7;
        e.data = "text";
        e.objectReferenceParameter = PPtr<Object>(clip);
    }
    clip->SetWrapMode(1);
    Animation* animation = NewAnimated(clip);
    // Empties the captured log after the set-up, so the counts below cover what the events
    // themselves report.
    LogCapture::Clear();
    ASSERT_TRUE(animation->Play("args", 0));
    Frames(*animation, 4);
    // The events share one time and arrive in the order they were added. A refused method leaves
    // no entry here but one message in the log.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"float:1.50", "int:7", "string:text", "event:TakeEvent:7:args", "object:args"}));
    // A clip is no Transform: that method does not fit the event either.
    for (const char* method : {"TakeTransform", "TwoArgs"})
        EXPECT_EQ(LogCapture::Count(("Failed to call AnimationEvent " + std::string(method) +
                                     " of class EventReceiver.\nThe function must have either 0 or 1 parameters and the parameter can only be: "
                                     "string, float, int, enum, Object and AnimationEvent.")
                                        .c_str()),
                  1)
            << method;
}

TEST_F(AnimationScriptingTest, TheManagedComponentForwardsWithItsDefaults)
{
    AnimationClip* walk = NewClip("walk", 1.0f);
    AnimationClip* run = NewClip("run", 2.0f);
    Animation* native = NewAnimated(walk);
    VelmoEngine::Animation* animation = Wrapper<VelmoEngine::Animation>(native);
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(xentra_object_get_class(animation)->GetFullName(), "VelmoEngine.Animation");

    // An enumerator over a component whose states are not built yet still
    // asks the component: the count builds them.
    XentraIEnumerator* states = animation->GetEnumerator();
    int seen = 0;
    // Walks to the end and counts the states; the one clip given to NewAnimated makes one.
    while (states->MoveNext())
        ++seen;
    EXPECT_EQ(seen, 1);

    animation->AddClipWhole(Wrapper<VelmoEngine::AnimationClip>(run), Text("run"));
    EXPECT_EQ(animation->GetStateCount(), 2);
    // An unknown name gives null and raises nothing.
    EXPECT_EQ(animation->GetClip(Text("nope")), nullptr);
    EXPECT_NE(animation->GetClip(Text("run")), nullptr);
    VelmoEngine::AnimationState* state = animation->get_Item(Text("run"));
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->get_length(), 2.0f);
    EXPECT_EQ(Utf8(state->get_name()), "run");
    EXPECT_TRUE(animation->PlayName(Text("run")));
    EXPECT_TRUE(animation->get_isPlaying());
    EXPECT_TRUE(animation->IsPlaying(Text("run")));
    // Half a second into a clip of two seconds is 0.5 / 2 = 0.25 in normalised time.
    state->set_time(0.5f);
    EXPECT_FLOAT_EQ(state->get_normalizedTime(), 0.25f);
    // Queueing returns a state of its own with a derived name, not the existing "walk" state.
    VelmoEngine::AnimationState* queued = animation->PlayQueuedName(Text("walk"));
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(Utf8(queued->get_name()), "walk - Queued Clone");
    animation->Stop();
    EXPECT_FALSE(animation->get_isPlaying());
    EXPECT_FLOAT_EQ(Wrapper<VelmoEngine::AnimationClip>(run)->get_length(), 2.0f);
}

TEST_F(AnimationScriptingTest, AStateWithoutItsNativeSideRaisesGetRef)
{
    AnimationClip* walk = NewClip("walk", 1.0f);
    Animation* native = NewAnimated(walk);
    VelmoEngine::Animation* animation = Wrapper<VelmoEngine::Animation>(native);
    VelmoEngine::AnimationState* state = animation->get_Item(Text("walk"));
    ASSERT_NE(state, nullptr);
    // Cuts the managed state off from its native one by hand, which is the condition the getter
    // has to detect.
    state->nativePointer = 0;
    XentraException* raised = nullptr;
    // Calling through the runtime hands the exception back in raised, where its message can be
    // read.
    xentra_runtime_invoke(xentra_object_get_class(state)->FindMethod("get_time", 0), state, nullptr, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(Utf8(raised->message), "GetRef");

    // Cleared before each call, so an exception left from the call before can't satisfy the check.
    raised = nullptr;
    int32_t index = 5;
    // An int argument is passed by its address. Object arguments, as in clipArgs below, are passed
    // as the pointer itself, and null stands for no object. Index 5 is out of range, because the
    // component has a single state.
    void* args[1] = {&index};
    xentra_runtime_invoke(xentra_object_get_class(animation)->FindMethod("GetStateAtIndex", 1), animation, args, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(Utf8(raised->message), "Animation State out of bounds!");

    // Adding no clip raises a null reference and adds no state.
    raised = nullptr;
    XentraString* name = Text("none");
    void* clipArgs[2] = {nullptr, name};
    xentra_runtime_invoke(xentra_object_get_class(animation)->FindMethod("AddClip", 2), animation, clipArgs, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(xentra_object_get_class(raised)->GetFullName(), "System.NullReferenceException");
    EXPECT_EQ(native->GetStateCount(), 1);
}

namespace
{
// Wraps the whole scripting fixture in the support template, so the test below keeps its set-up,
// clips and frame stepping.
typedef WithAnimationInterface<AnimationScriptingTest> AnimatedEnabledFlagTest;
} // namespace

// A legacy clip's curve on a script's "m_Enabled" goes through the
// behaviour's own binding: the script is disabled and enabled with its
// OnDisable and OnEnable, as a script would do it.
TEST_F(AnimatedEnabledFlagTest, ALegacyCurveOnTheEnabledFlagDisablesAndEnablesTheScript)
{
    AnimationClip* clip = NewClip("toggle", 1.0f);
    MonoScript* script = CreateMonoScriptForClass(xentra_class_from_name(ImageOf("AnimationTestScripts.dll"), "AnimTests", "Toggled"));
    ASSERT_NE(script, nullptr);
    m_Assets.push_back(script);
    FloatCurve enabled;
    enabled.attribute = "m_Enabled";
    enabled.classID = TypeOf<MonoBehaviour>();
    // The object also carries an EventReceiver, which is a MonoBehaviour too, so the class alone
    // would not tell which behaviour the curve means. The script reference does.
    enabled.script = PPtr<Object>(script->GetInstanceID());
    // Enabled in the first half of the clip, disabled in the second.
    for (float time : {0.0f, 0.49f, 0.51f, 1.0f})
    {
        AnimationCurve::Keyframe key;
        key.time = time;
        // Gives 1, 1, 0, 0 for the four keys, so the flag drops within the 0.02 s around the
        // middle of the clip.
        key.value = time < 0.5f ? 1.0f : 0.0f;
        enabled.curve.AddKey(key);
    }
    clip->GetFloatCurves().push_back(enabled);
    // NewClip has already run the load hook without this curve, so it runs again now that the
    // curve is in place.
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);

    Animation* animation = NewAnimated(clip);
    GameObject& go = animation->GetGameObject();
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScript(script->GetInstanceID());
    // The object is active by now, so adding the script enables it at once; the count of 1 on the
    // next line is the starting point for the toggles. It is also added before Play, so the
    // curve's target exists when the clip starts.
    go.AddComponent(behaviour);
    ASSERT_EQ(GetEnabledFlagCounts().enables, 1);
    ASSERT_TRUE(animation->Play(kStopSameLayer));

    // The shared check decides how many frames to run and calls back into this fixture for them.
    ExpectEnabledFlagCurveToggles(*behaviour, [&](int n) { Frames(*animation, n); });
}
