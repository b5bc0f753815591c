// State machine behaviours: scripts attached to controller states hear
// "OnStateEnter", "OnStateUpdate" and "OnStateExit" in the frames the state
// machine gives, one copy per animator unless their class is shared, and
// an animator reset during a copy's Awake leaves no copy behind. Animator
// clips also drive the fields of scripts on the animated objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/StateMachineBehaviour.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerBuilder.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "tests/Animator/Clips/DenseClip.h"
#include "tests/Support/EnabledFlagCurve.h"
#include "tests/Support/LogCapture.h"
#include "Runtime/Animation/AnimatorCurveBinding.h"

namespace state_machine_behaviour_tests
{

namespace
{
// Lines the test scripts write, in call order. The handlers run on copies as well as on the
// assets, so the log is shared by all instances and a test compares it as one sequence. SetUp
// empties it.
std::vector<std::string> s_Log;
// Number of the frame being run. Frames raises it before doing the frame's work, so lines written
// in the first frame end in "@1".
int s_Frame = 0;
// The controller whose behaviour list Resetter::Awake empties. While it is null that Awake does
// nothing, so a Resetter asset can be created without touching a controller.
AnimatorController* s_ResetController = nullptr;

// Turns the state's name hash back into text by hashing the two state names NewController uses and
// comparing. A state with another name comes out as "?", so a new state needs its name added to
// the list.
std::string StateName(const VelmoEngine::AnimatorStateInfo& info)
{
    for (const char* name : {"Idle", "Walk"})
        if (static_cast<uint32_t>(info.m_Name) == AnimatorStringToHash(name))
            return name;
    return "?";
}

// Builds the line the tests compare word for word: Watcher's enter handler for Idle on layer 0 in
// frame 1 gives "W enter Idle L0 @1". A change of format must be carried into the expected strings
// of the tests.
void Note(const char* who, const char* what, const VelmoEngine::AnimatorStateInfo& info, int32_t layer)
{
    s_Log.push_back(std::string(who) + " " + what + " " + StateName(info) + " L" + std::to_string(layer) + " @" + std::to_string(s_Frame));
}

class Watcher : public VelmoEngine::StateMachineBehaviour
{
public:
    void OnStateEnter(VelmoEngine::Animator*, VelmoEngine::AnimatorStateInfo info, int32_t layer) override { Note("W", "enter", info, layer); }
    void OnStateUpdate(VelmoEngine::Animator* animator, VelmoEngine::AnimatorStateInfo info, int32_t layer) override
    {
        // A null animator leaves no line, so an expected "update" line also shows that the handler
        // was given its animator.
        if (animator)
            Note("W", "update", info, layer);
    }
    // The four-parameter form also gets the controller playable.
    void Exit(VelmoEngine::Animator*, VelmoEngine::AnimatorStateInfo info, int32_t layer, VelmoEngine::AnimatorControllerPlayable playable)
    {
        // The word written depends on the playable's handle, so "exit+playable" in an expected log
        // proves that a valid playable came with the call.
        Note("W", playable.GetHandle().IsValid() ? "exit+playable" : "exit", info, layer);
    }
};

// Its "M" lines are expected nowhere: the test that uses it disables the asset first, and a single
// line from it would break the exact comparison of the log.
class Muted : public VelmoEngine::StateMachineBehaviour
{
public:
    void OnStateEnter(VelmoEngine::Animator*, VelmoEngine::AnimatorStateInfo info, int32_t layer) override { Note("M", "enter", info, layer); }
};

class Thrower : public VelmoEngine::StateMachineBehaviour
{
public:
    void OnStateEnter(VelmoEngine::Animator*, VelmoEngine::AnimatorStateInfo, int32_t) override
    {
        // SetUp switches off the abort on unhandled exceptions, so the raised exception can end up
        // in the captured log, where the test looks for its text.
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "thrown on enter"));
    }
};

// "OnStateEnter" with the wrong parameter types is no handler; a
// parameterless "OnStateUpdate" is.
class Odd : public VelmoEngine::StateMachineBehaviour
{
public:
    // Registered under the name "OnStateEnter", although its three integers do not match that
    // message. If it were called, "odd enter" would appear in the log and fail the comparison.
    void WrongEnter(int32_t, int32_t, int32_t) { s_Log.push_back("odd enter"); }
    void BareUpdate() { s_Log.push_back("odd update"); }
};

// Has no handlers and nothing of its own in C++. What makes it shared is the attribute that
// RegisterTestScripts puts on its class.
class Shared : public VelmoEngine::StateMachineBehaviour
{
};

// The state-machine callbacks: the animator and the machine's path hash,
// the three-parameter form also the controller playable.
class MachineWatcher : public VelmoEngine::StateMachineBehaviour
{
public:
    void OnStateMachineEnter(VelmoEngine::Animator* animator, int32_t hash) override
    {
        // The hash arrives signed. It is cast back to unsigned before printing, so a hash with its
        // top bit set prints the same digits as the unsigned value the test expects.
        s_Log.push_back(std::string("enter ") + (animator ? "animator " : "") + std::to_string(static_cast<uint32_t>(hash)));
    }
    void Exit(VelmoEngine::Animator* animator, int32_t hash, VelmoEngine::AnimatorControllerPlayable playable)
    {
        // Animator and playable each add a word only when they are present, so the expected "exit
        // animator <hash> playable" checks both arguments as well as the hash.
        s_Log.push_back(std::string("exit ") + (animator ? "animator " : "") + std::to_string(static_cast<uint32_t>(hash)) +
                        (playable.GetHandle().IsValid() ? " playable" : ""));
    }
};

// Its Awake empties the controller's behaviour list, as an animator reset does.
class Resetter : public VelmoEngine::StateMachineBehaviour
{
public:
    void Awake()
    {
        // The list is cleared while the animator's copies are still being made, since Awake runs
        // on a copy during that work. The pointer is tested because Awake may also run when the
        // test creates the asset itself.
        if (s_ResetController)
            s_ResetController->GetStateMachineBehaviours().clear();
    }
};

// A script whose fields animator clips drive.
enum class Gait : int32_t
{
    // The values are 0, 1 and 2 in this order, and the "gait" curve relies on them: it yields
    // floor(3 * t), so a t of 0.5 means 1, which is Walk.
    Stand,
    Walk,
    Run
};

// One field for each kind of value a curve can drive in the test: a float, an integer, a bool, an
// enum and an object reference. The names given to Field at registration are the ones the curve
// bindings use.
class Mover : public VelmoEngine::MonoBehaviour
{
public:
    float speed = 0;
    int32_t steps = 0;
    bool running = false;
    Gait gait = Gait::Stand;
    VelmoEngine::AnimationClip* pose = nullptr;
};

// What an animation event handler taking the event record was handed.
struct HeardAnimatorEvent
{
    // Both sender flags start as false and the numbers as 0, so a value that was not delivered
    // differs from what the event test expects.
    bool byAnimator = false;
    bool byLegacy = false;
    int32_t state = 0;
    float stateLength = 0;
    int32_t clip = 0;
    float weight = 0;
};
// One record for each call of Listener::Heard, in call order. The event test reads the layers'
// weights by position. SetUp empties it.
std::vector<HeardAnimatorEvent> s_Heard;

class Listener : public VelmoEngine::MonoBehaviour
{
public:
    // Reads everything during the call and stores plain values, so the test needs neither the
    // event record nor the managed clip afterwards.
    void Heard(VelmoEngine::AnimationEvent* e)
    {
        if (!e)
            return;
        VelmoEngine::AnimatorClipInfo clip = e->get_animatorClipInfo();
        VelmoEngine::AnimationClip* managed = clip.get_clip();
        // The clip is kept as its instance ID, which can be compared with the native clip. A
        // record without a clip stores 0.
        s_Heard.push_back({e->get_isFiredByAnimator(), e->get_isFiredByLegacy(), e->get_animatorStateInfo().get_nameID(),
                           e->get_animatorStateInfo().m_Length,
                           managed ? ManagedWrapperGetInstanceID(reinterpret_cast<ScriptingObjectPtr>(managed)) : 0, clip.get_weight()});
    }
};

// Called back by the runtime for "SmbTestScripts.dll". The class names given here are the strings
// that NewBehaviour and NewScriptedAnimator look up, and the method names are the messages,
// whatever the C++ method is called.
void RegisterTestScripts(XentraImage* image)
{
    RegisterToggledScript(image, "SmbTests");
    XentraClassBuilder<Listener, VelmoEngine::MonoBehaviour>(image, "SmbTests", "Listener").Method("Heard", &Listener::Heard);
    XentraClassBuilder<Gait>(image, "SmbTests", "Gait").Value("Stand", Gait::Stand).Value("Walk", Gait::Walk).Value("Run", Gait::Run);
    XentraClassBuilder<Mover, VelmoEngine::MonoBehaviour>(image, "SmbTests", "Mover")
        .Field("speed", &Mover::speed)
        .Field("steps", &Mover::steps)
        .Field("running", &Mover::running)
        .Field("gait", &Mover::gait)
        .Field("pose", &Mover::pose);
    using VelmoEngine::StateMachineBehaviour;
    // "OnStateExit" is bound to Exit, the form with the playable. Exit overrides nothing in the
    // base class, so this registration is the only thing that makes it a handler.
    XentraClassBuilder<Watcher, StateMachineBehaviour>(image, "SmbTests", "Watcher")
        .Method("OnStateEnter", &Watcher::OnStateEnter)
        .Method("OnStateUpdate", &Watcher::OnStateUpdate)
        .Method("OnStateExit", &Watcher::Exit);
    XentraClassBuilder<Muted, StateMachineBehaviour>(image, "SmbTests", "Muted").Method("OnStateEnter", &Muted::OnStateEnter);
    XentraClassBuilder<Thrower, StateMachineBehaviour>(image, "SmbTests", "Thrower").Method("OnStateEnter", &Thrower::OnStateEnter);
    // The registered names claim two state messages while the signatures are those of WrongEnter
    // and BareUpdate. The test depends on this mismatch, so keep the parameter lists as they are.
    XentraClassBuilder<Odd, StateMachineBehaviour>(image, "SmbTests", "Odd").Method("OnStateEnter", &Odd::WrongEnter).Method("OnStateUpdate", &Odd::BareUpdate);
    // The attribute is the whole difference between this class and one that is copied for each
    // animator. Without it, the test that expects the asset's own ID in both playables would fail.
    XentraClassBuilder<Shared, StateMachineBehaviour>(image, "SmbTests", "Shared")
        .Attribute(XentraClassBinding<VelmoEngine::SharedBetweenAnimatorsAttribute>::klass);
    XentraClassBuilder<Resetter, StateMachineBehaviour>(image, "SmbTests", "Resetter").Method("Awake", &Resetter::Awake);
    XentraClassBuilder<MachineWatcher, StateMachineBehaviour>(image, "SmbTests", "MachineWatcher")
        .Method("OnStateMachineEnter", &MachineWatcher::OnStateMachineEnter)
        .Method("OnStateMachineExit", &MachineWatcher::Exit);
}

// Carries the script from the source over to its copy. Objects that are not script objects fail
// the casts and are left alone.
void CloneScript(Object& copy, Object& source)
{
    MonoBehaviour* to = dynamic_pptr_cast<MonoBehaviour>(&copy);
    MonoBehaviour* from = dynamic_pptr_cast<MonoBehaviour>(&source);
    if (to && from)
        to->CopyScriptFrom(*from);
}

void RegisterMore()
{
    RegisterCameraModuleClasses();
    RegisterAnimationModuleClasses();
    StartAnimationInterfaceWhenWanted();
}

XentraImage* ImageOf(const char* assembly) { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly)); }

class StateMachineBehaviourTest : public ::testing::Test
{
protected:
    // The clips made by NewClip last one second, so a frame moves them on by a tenth of their
    // loop, and the transition of 0.2 seconds takes two frames.
    static constexpr float kFrameTime = 0.1f;

    void SetUp() override
    {
        // A function's static is initialised once in the process, so the assemblies are declared
        // for the first test only, although SetUp runs before each one.
        static bool declared = [] {
            xentra_domain_get();
            DeclareVelmoEngineAssembly();
            xentra_declare_assembly("SmbTestScripts.dll", &RegisterTestScripts);
            return true;
        }();
        (void)declared;
        s_Log.clear();
        s_Heard.clear();
        s_Frame = 0;
        s_ResetController = nullptr;
        // Must be off before any script runs, because one test raises an exception from a handler
        // on purpose. TearDown turns it on again.
        xentra_set_unhandled_exception_abort(false);
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        StartScriptHostEngine(&RegisterMore);
        RegisterAllInternalCalls();
        // As the engine's start-up does: copies of script objects host
        // their source's script.
        SetCloneScriptFunction(&CloneScript);
        if (!GetDirectorManagerPtr())
            CreateDirectorManager();
        // The clock starts afresh and moves by a fixed step instead of following real time. The
        // frame numbers in the expected logs hold only because of this, however slow the machine
        // is.
        ResetStartupClock();
        SetVirtualClockStep(kFrameTime);
        m_Time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kTimeManager, m_Time);
        m_Time->SetFixedDeltaTime(kFrameTime);
        // The limit lies well above the step of 0.1, so a frame's time is not cut short.
        m_Time->SetMaximumDeltaTime(1.0f);
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.AnimationModule.dll", "SmbTestScripts.dll"};
        // The second argument is the number of entries in the array above and has to change with
        // it.
        m_Manager = CreateScriptHostMonoManager(assemblies, 4);
        m_Time->Update();

        // Destroyed by name in TearDown, so it is not put in m_Assets. Its two clips are there
        // already, through NewClip.
        m_Controller = NewController(NewClip("Idle"), NewClip("Walk"));
    }

    // Idle -> Walk on "Go", over a fifth of Idle's one second.
    AnimatorController* NewController(AnimationClip* idle, AnimationClip* walk)
    {
        // Two layers are described but only one state machine. The layers keep their default
        // settings and so both play that machine, which is why a clip event is heard twice in the
        // event test.
        AnimatorControllerDescription d;
        d.parameters = {{"Go", 9}};
        d.layers.resize(2);
        d.stateMachines.resize(1);
        AnimatorStateMachineDescription& m = d.stateMachines[0];
        m.name = "Base";
        m.defaultState = "Idle";
        m.states.resize(2);
        m.states[0].name = "Idle";
        m.states[1].name = "Walk";
        for (int s = 0; s < 2; ++s)
        {
            m.states[s].motions.resize(1);
            m.states[s].motions[0].nodes.resize(1);
            // The state's position doubles as its clip index: state 0 plays clip 0 and state 1
            // plays clip 1. The two clips pushed below must therefore stay in the order idle,
            // walk.
            m.states[s].motions[0].nodes[0].clip = s;
            m.states[s].motionSets = {0};
        }
        AnimatorTransitionDescription go;
        go.destination = "Walk";
        go.duration = 0.2f;
        // The parameter is matched by its name, so this has to be the "Go" declared above, the one
        // a test fires with SetTrigger.
        go.conditions = {{1, "Go"}};
        m.states[0].transitions = {go};
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetName("controller");
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(idle));
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(walk));
        std::string error;
        // An EXPECT is used because the function returns a value, and gtest's ASSERT macros work
        // only in functions that return void. A failed build is reported, and the controller is
        // returned all the same.
        EXPECT_TRUE(BuildAnimatorController(d, *controller, error)) << error;
        controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // The caller owns the result: SetUp keeps it in m_Controller, and tests that build another
        // one push it to m_Assets.
        return controller;
    }

    void TearDown() override
    {
        // Users go before what they use: first the game objects with their animators, then the
        // director's pending commands, then the clips, scripts and controllers. The managers and
        // the script host come last, because destroying script objects still needs them.
        for (GameObject* go : m_Objects)
            DestroyObjectImmediate(go);
        GetDirectorManager().ProcessCommands();
        for (Object* o : m_Assets)
            DestroyObjectImmediate(o);
        DestroyObjectImmediate(m_Controller);
        DestroyObject(m_Manager);
        SetGameManager(kTimeManager, nullptr);
        DestroyObject(m_Time);
        // The process-wide settings made in SetUp are put back here, so a test that runs later
        // does not inherit the stepped clock or the clone function.
        SetVirtualClockStep(0.0);
        ResetStartupClock();
        SetCloneScriptFunction(nullptr);
        StopScriptHostEngine();
        LogCapture::End();
        xentra_set_unhandled_exception_abort(true);
    }

    // A looping clip from 0 to 1 second without curves. With that length, normalised time equals
    // seconds, which keeps the frame arithmetic of the tests simple. The fixture owns the clip.
    AnimationClip* NewClip(const char* name)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(0);
        muscle->m_StartTime = 0;
        muscle->m_StopTime = 1.0f;
        muscle->m_LoopTime = true;
        clip->SetMuscleClipSize(1);
        m_Assets.push_back(clip);
        return clip;
    }

    // A behaviour asset of the script class, made as a script's
    // ScriptableObject.CreateInstance makes it.
    MonoBehaviour* NewBehaviour(const char* className)
    {
        XentraClass* klass = xentra_class_from_name(ImageOf("SmbTestScripts.dll"), "SmbTests", className);
        VelmoEngine::ScriptableObject* instance = VelmoEngine::ScriptableObject::CreateInstance(xentra_class_get_type_object(klass));
        // Hands out the native half of the new script object. Without an instance the result is
        // null and nothing is recorded for TearDown, so a test should check it before use.
        MonoBehaviour* behaviour = instance ? static_cast<MonoBehaviour*>(instance->m_NativeObject) : nullptr;
        if (behaviour)
            m_Assets.push_back(behaviour);
        return behaviour;
    }

    // Attaches behaviours, in order, to a state of a layer.
    void Attach(const char* state, int layer, std::initializer_list<MonoBehaviour*> behaviours)
    {
        // "Base" is the name NewController gives the state machine. The hash is taken of the full
        // path, not of the state's name alone.
        Attach(GetStatePathHash("Base", state), layer, behaviours);
    }

    // Attaches behaviours to the state or state machine of a full path hash.
    void Attach(uint32_t fullPath, int layer, std::initializer_list<MonoBehaviour*> behaviours)
    {
        // Each call adds a run of indices and one range that points at it. Attaching three
        // behaviours to Idle and then one to Walk gives Idle start 0 and count 3, and Walk start 3
        // and count 1. An asset attached twice is listed twice.
        StateMachineBehaviourVectorDescription& d = m_Controller->GetStateMachineBehaviourVectorDescriptionForWrite();
        StateMachineBehaviourRangeEntry entry;
        entry.first.m_StateID = fullPath;
        entry.first.m_LayerIndex = layer;
        // Has to be read before the loop below, which makes the index list longer.
        entry.second.m_StartIndex = static_cast<uint32_t>(d.m_StateMachineBehaviourIndices.size());
        entry.second.m_Count = static_cast<uint32_t>(behaviours.size());
        for (MonoBehaviour* b : behaviours)
        {
            d.m_StateMachineBehaviourIndices.push_back(static_cast<uint32_t>(m_Controller->GetStateMachineBehaviours().size()));
            m_Controller->GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(b));
        }
        d.m_StateMachineBehaviourRanges.push_back(entry);
        // Keeps the ranges in key order whatever the order of the calls. Only the ranges move:
        // each carries its start index with it, so the index list stays valid.
        std::sort(d.m_StateMachineBehaviourRanges.begin(), d.m_StateMachineBehaviourRanges.end(),
                  [](const StateMachineBehaviourRangeEntry& a, const StateMachineBehaviourRangeEntry& b) { return a.first < b.first; });
    }

    // Plays m_Controller. The tests attach their behaviours before calling this, so the controller
    // is complete when the animator receives it.
    Animator* NewAnimator(const char* name)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "Animator"});
        m_Objects.push_back(go);
        Animator* animator = go->QueryComponent<Animator>();
        animator->SetRuntimeAnimatorController(m_Controller);
        return animator;
    }

    // A game object with an animator and a behaviour of the test script class.
    bool NewScriptedAnimator(const char* name, const char* className, GameObject*& go, MonoBehaviour*& behaviour)
    {
        // No controller is set, because the caller first needs the script's instance ID to bind
        // curves to it. When the script cannot be made, the result is false, go is already set and
        // owned by the fixture, and behaviour is left as it was.
        go = CreateGameObjectWithComponents(name, {"Transform", "Animator"});
        m_Objects.push_back(go);
        MonoScript* script = CreateMonoScriptForClass(xentra_class_from_name(ImageOf("SmbTestScripts.dll"), "SmbTests", className));
        if (!script)
            return false;
        m_Assets.push_back(script);
        behaviour =
            static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The script is set before the component joins the object, so the behaviour already has
        // its class when it is added. It belongs to the game object from then on and is not put in
        // m_Assets.
        behaviour->SetScript(script->GetInstanceID());
        go->AddComponent(behaviour);
        return true;
    }

    // Counts assets and animator copies alike, so a number means something only when compared with
    // one taken earlier in the same test.
    static size_t CountBehaviours()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        FindObjectsOfType(TypeOf<MonoBehaviour>(), found);
        return found.size();
    }

    // Plays n frames by hand. In each one the time moves first, then the director begins the frame
    // and runs its pending commands, and then each phase is evaluated before its output callbacks
    // run. Changing this order could move messages to other frames than the tests expect.
    void Frames(int n)
    {
        DirectorManager& d = GetDirectorManager();
        for (int i = 0; i < n; ++i)
        {
            ++s_Frame;
            m_Time->Update();
            d.BeginFrame();
            d.ProcessCommands();
            for (int phase : {3, 4})
            {
                d.EvaluatePhase(phase);
                d.RunOutputCallbacks(phase);
            }
        }
    }

    MonoManager* m_Manager = nullptr;
    TimeManager* m_Time = nullptr;
    AnimatorController* m_Controller = nullptr;
    // The fixture's two ownership lists. Game objects are kept apart from assets because TearDown
    // destroys them first and lets the director process its commands in between.
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(StateMachineBehaviourTest, StateMessagesArriveInTheirFramesOnlyForEnabledHandlers)
{
    MonoBehaviour* watcher = NewBehaviour("Watcher");
    MonoBehaviour* muted = NewBehaviour("Muted");
    MonoBehaviour* odd = NewBehaviour("Odd");
    ASSERT_TRUE(watcher && muted && odd);
    muted->SetEnabled(false);
    Attach("Idle", 0, {watcher, muted, odd});
    Attach("Walk", 0, {watcher});
    Animator* animator = NewAnimator("hero");
    Frames(2);
    // Set between two calls of Frames, so frame 3 is the first to see it.
    animator->SetTrigger(AnimatorStringToHash("Go"));
    Frames(4);
    // Layer 1 shares the state machine but has no behaviours of its own;
    // the disabled behaviour and the mistyped "OnStateEnter" stay silent,
    // and the parameterless "OnStateUpdate" is a handler.
    // The trigger set after frame 2 starts the transition in frame 3, where
    // Walk enters as the next state; Idle keeps updating until the
    // transition ends two frames later, and then hears its exit.
    const std::vector<std::string> expected = {"W enter Idle L0 @1",
                                               "W update Idle L0 @2", "odd update",
                                               "W update Idle L0 @3", "odd update", "W enter Walk L0 @3",
                                               "W update Idle L0 @4", "odd update", "W update Walk L0 @4",
                                               "W exit+playable Idle L0 @5", "W update Walk L0 @5",
                                               "W update Walk L0 @6"};
    // The whole log is compared, so an extra, missing or reordered line fails. A state hears no
    // update in the frame it enters: Idle enters in frame 1 and first updates in frame 2, Walk in
    // frames 3 and 4. In frame 5 the exit of Idle comes before the update of Walk.
    EXPECT_EQ(s_Log, expected);
}

TEST_F(StateMachineBehaviourTest, ACallThatRaisesIsLoggedAndTheNextBehaviourStillRuns)
{
    MonoBehaviour* thrower = NewBehaviour("Thrower");
    MonoBehaviour* watcher = NewBehaviour("Watcher");
    // The thrower has to come first: a line from the watcher then shows that the calls went on
    // after the exception.
    Attach("Idle", 0, {thrower, watcher});
    NewAnimator("hero");
    Frames(1);
    EXPECT_TRUE(LogCapture::Contains("thrown on enter"));
    // Stops the test here when nothing was logged, as the next line reads the first entry.
    ASSERT_FALSE(s_Log.empty());
    EXPECT_EQ(s_Log[0], "W enter Idle L0 @1");
}

TEST_F(StateMachineBehaviourTest, EachAnimatorGetsHiddenCopiesUnlessTheClassIsShared)
{
    MonoBehaviour* watcher = NewBehaviour("Watcher");
    MonoBehaviour* shared = NewBehaviour("Shared");
    Attach("Idle", 0, {watcher, shared});
    Animator* a = NewAnimator("a");
    Animator* b = NewAnimator("b");
    Frames(1);
    AnimatorControllerPlayable* pa = a->GetControllerPlayable();
    AnimatorControllerPlayable* pb = b->GetControllerPlayable();
    ASSERT_TRUE(pa && pb);
    ASSERT_EQ(pa->GetStateMachineBehaviours().size(), 2u);
    ASSERT_EQ(pb->GetStateMachineBehaviours().size(), 2u);
    // The playable lists its behaviours in the order they were attached: entry 0 is the copy of
    // the watcher, entry 1 the shared asset. IDs are kept rather than pointers, because they can
    // still be looked up after the copy is destroyed.
    const int32_t copyA = pa->GetStateMachineBehaviours()[0];
    const int32_t copyB = pb->GetStateMachineBehaviours()[0];
    EXPECT_NE(copyA, watcher->GetInstanceID());
    EXPECT_NE(copyA, copyB);
    EXPECT_EQ(Object::IDToPointer(copyA)->GetHideFlags(), 61);
    EXPECT_EQ(pa->GetStateMachineBehaviours()[1], shared->GetInstanceID());
    EXPECT_EQ(pb->GetStateMachineBehaviours()[1], shared->GetInstanceID());
    // Two equal lines, one from each animator's own copy, since both copies write to the same log.
    EXPECT_EQ(std::count(s_Log.begin(), s_Log.end(), "W enter Idle L0 @1"), 2);
    // The animation module marked both script classes' caches as they were built.
    ASSERT_TRUE(watcher->GetScriptCache() && shared->GetScriptCache());
    EXPECT_TRUE(watcher->GetScriptCache()->isStateMachineBehaviour);
    EXPECT_FALSE(watcher->GetScriptCache()->sharedBetweenAnimators);
    EXPECT_TRUE(shared->GetScriptCache()->isStateMachineBehaviour);
    EXPECT_TRUE(shared->GetScriptCache()->sharedBetweenAnimators);

    // Taking the controller away destroys the copies, never the shared one.
    a->SetRuntimeAnimatorController(nullptr);
    GetDirectorManager().ProcessCommands();
    EXPECT_EQ(Object::IDToPointer(copyA), nullptr);
    EXPECT_NE(Object::IDToPointer(copyB), nullptr);
    EXPECT_NE(Object::IDToPointer(shared->GetInstanceID()), nullptr);
}

// A copy's Awake that empties the controller's list: the walk goes on over
// its own copy of the ids, the copies made are destroyed, and the animator
// does not play.
TEST_F(StateMachineBehaviourTest, AResetDuringAwakeDestroysTheCopiesAndLogs)
{
    MonoBehaviour* watcher = NewBehaviour("Watcher");
    MonoBehaviour* resetter = NewBehaviour("Resetter");
    // A second watcher after the resetter gives the walk something left to copy once the list has
    // been emptied.
    MonoBehaviour* second = NewBehaviour("Watcher");
    Attach("Idle", 0, {watcher, resetter, second});
    // Taken after the three assets are made and before any animator exists, so an equal count at
    // the end means that no copy survived.
    const size_t before = CountBehaviours();
    // Set only now, with the assets created and attached, so that just the copy's Awake empties
    // the list.
    s_ResetController = m_Controller;
    Animator* animator = NewAnimator("hero");
    Frames(2);
    EXPECT_TRUE(LogCapture::Contains("An animator Reset was caused during Resetter::Awake. This will lead to undefined behaviour"));
    AnimatorControllerPlayable* p = animator->GetControllerPlayable();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->HasStateMachineBehaviours());
    EXPECT_FALSE(p->IsValid());
    EXPECT_EQ(CountBehaviours(), before);
    EXPECT_TRUE(s_Log.empty());
}

TEST_F(StateMachineBehaviourTest, ACombinedEventValueWarnsAndCallsNothing)
{
    MonoBehaviour* watcher = NewBehaviour("Watcher");
    Attach("Idle", 0, {watcher});
    Animator* animator = NewAnimator("hero");
    Frames(1);
    // Drops the enter line of frame 1, so an empty log below can only mean that the event called
    // nothing.
    s_Log.clear();
    AnimatorControllerPlayable* p = animator->GetControllerPlayable();
    ASSERT_NE(p, nullptr);
    AnimatorStateInfo info;
    ASSERT_TRUE(p->GetAnimatorStateInfo(0, 0, info));
    // The value 3 has the bits 1 and 2 both set and is refused as a whole. The same call with 1
    // alone then succeeds and adds one line, which shows that the player and the state record were
    // in order.
    EXPECT_FALSE(SendStateEvent(p->GetBehaviourPlayer(), info, 0, 3));
    EXPECT_TRUE(LogCapture::Contains("Unknow Message ID: 3"));
    EXPECT_TRUE(s_Log.empty());
    EXPECT_TRUE(SendStateEvent(p->GetBehaviourPlayer(), info, 0, 1));
    EXPECT_EQ(s_Log.size(), 1u);
}

TEST_F(StateMachineBehaviourTest, StateMachineMessagesCarryTheMachinesHashAndThePlayable)
{
    MonoBehaviour* watcher = NewBehaviour("MachineWatcher");
    ASSERT_TRUE(watcher);
    // The controller has no machine of this name. The hash serves only as the key under which the
    // behaviour is attached, and the events are sent by hand with the same key.
    const uint32_t machine = AnimatorStringToHash("Base.Sub");
    Attach(machine, 0, {watcher});
    Animator* animator = NewAnimator("hero");
    Frames(1);
    AnimatorControllerPlayable* p = animator->GetControllerPlayable();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(SendStateMachineEvent(p->GetBehaviourPlayer(), machine, 0, 32));
    EXPECT_TRUE(SendStateMachineEvent(p->GetBehaviourPlayer(), machine, 0, 64));
    const std::vector<std::string> expected = {"enter animator " + std::to_string(machine), "exit animator " + std::to_string(machine) + " playable"};
    // The first event value produces the "enter" line and the second the "exit" line. Nothing else
    // may be in the log, so the frame played before them must have written nothing.
    EXPECT_EQ(s_Log, expected);
}

// The script-facing creation of scriptable objects.
TEST_F(StateMachineBehaviourTest, ScriptableObjectsAreMadeByCreateInstanceOrWithAHintByNew)
{
    XentraClass* klass = xentra_class_from_name(ImageOf("SmbTestScripts.dll"), "SmbTests", "Shared");
    VelmoEngine::ScriptableObject* made = VelmoEngine::ScriptableObject::CreateInstance(xentra_class_get_type_object(klass));
    ASSERT_NE(made, nullptr);
    MonoBehaviour* native = static_cast<MonoBehaviour*>(made->m_NativeObject);
    ASSERT_NE(native, nullptr);
    // The link is checked in both directions: the managed object leads to the native one, and that
    // one leads back to the same managed object.
    EXPECT_EQ(native->GetInstance(), made);
    EXPECT_EQ(native->GetGameObjectPtr(), nullptr);
    // Has to stand before the object made with new below, which writes this very message to the
    // captured log.
    EXPECT_FALSE(LogCapture::Contains("must be instantiated using"));
    m_Assets.push_back(native);

    // A script's new: constructed by the runtime without a native side.
    XentraObject* fresh = xentra_object_new(klass);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(xentra_runtime_object_init(fresh), nullptr);
    EXPECT_TRUE(LogCapture::Contains("SmbTests.Shared must be instantiated using the ScriptableObject.CreateInstance method instead of new Shared."));
    // After the constructor has run, the object has a native side despite the complaint in the
    // log. The test hands that side to the fixture, like the one from CreateInstance.
    MonoBehaviour* bound = static_cast<MonoBehaviour*>(static_cast<VelmoEngine::Object*>(fresh)->m_NativeObject);
    ASSERT_NE(bound, nullptr);
    m_Assets.push_back(bound);
    EXPECT_EQ(VelmoEngine::ScriptableObject::CreateInstance(nullptr), nullptr);
}

TEST_F(StateMachineBehaviourTest, ClipCurvesDriveTheFieldsOfAScript)
{
    GameObject* go = nullptr;
    MonoBehaviour* behaviour = nullptr;
    ASSERT_TRUE(NewScriptedAnimator("mover", "Mover", go, behaviour));
    Mover* mover = static_cast<Mover*>(behaviour->GetInstance());
    ASSERT_NE(mover, nullptr);
    // The curves are bound to the script by this ID, so the scripted object must exist before the
    // clip is built.
    const int32_t script = behaviour->GetScriptInstanceID();
    ASSERT_NE(script, 0);
    const TypeRecord* type = TypeOf<MonoBehaviour>();
    // The reference curve picks one of two clips, the second after half the loop.
    AnimationClip* early = NewClip("early");
    AnimationClip* late = NewClip("late");
    AnimationClip* clip = NewDenseClip("drive", {{kinetra::CreateGenericBinding("", "speed", type, script, false), [](float t) { return 4 * t; }},
                                                 {kinetra::CreateGenericBinding("", "steps", type, script, false), [](float t) { return 10 * t; }},
                                                 {kinetra::CreateGenericBinding("", "running", type, script, false),
                                                  [](float t) { return t > 0.5f ? 1.0f : 0.0f; }},
                                                 {kinetra::CreateGenericBinding("", "gait", type, script, false), [](float t) { return std::floor(3 * t); }},
                                                 // Another script's field of that name binds nothing here.
                                                 {kinetra::CreateGenericBinding("", "speed", type, script + 1000, false), [](float) { return 9.0f; }},
                                                 {kinetra::CreateGenericBinding("", "pose", type, script, true), [](float t) { return t < 0.45f ? 0.0f : 1.0f; }}},
                                        {early, late});
    m_Assets.push_back(clip);
    // The bindings are read by their position in the list above: 3 is "gait" and 1 is "steps".
    // Inserting a curve before them shifts these numbers.
    EXPECT_EQ(clip->GetBindingConstant().genericBindings[3].isEnumCurve, 1) << "an enum field takes an int curve";
    EXPECT_EQ(clip->GetBindingConstant().genericBindings[1].isEnumCurve, 0);
    // Idle plays the clip.
    AnimatorController* controller = NewController(clip, clip);
    m_Assets.push_back(controller);
    Animator* animator = go->QueryComponent<Animator>();
    animator->SetRuntimeAnimatorController(controller);

    ASSERT_TRUE(animator->IsBoundWithGenericBindings());
    // Six curves are bound, but the one with the other script's ID finds no target, which leaves
    // five.
    EXPECT_EQ(kinetra::GetAnimatorPropertyBoundCount(animator->GetBindingState().genericBindings->properties), 5);
    // The "speed" curve is never negative, so the first comparison with this start value passes.
    float last = -1;
    for (int step : {3, 3, 3})
    {
        Frames(step);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetAnimatorStateInfo(0, 0, info));
        // Keeps only the fraction, the place within the current loop, since the normalised time
        // goes on counting whole loops.
        const float t = info.m_NormalizedTime - std::floor(info.m_NormalizedTime);
        EXPECT_NEAR(mover->speed, 4 * t, 1e-3f) << t;
        // Integer fields take the nearest whole number: at a t of 0.3 the curve gives about 3, and
        // adding a half before the floor keeps a value just under 3 from becoming 2.
        EXPECT_EQ(mover->steps, static_cast<int32_t>(std::floor(10 * t + 0.5f))) << t;
        EXPECT_EQ(mover->running, t > 0.5f) << t;
        // An int curve truncates between its samples: the earlier step holds.
        EXPECT_EQ(static_cast<int>(mover->gait), static_cast<int>(std::floor(3 * std::floor(t * 10) / 10))) << t;
        EXPECT_NE(mover->speed, last) << "the field changes from frame to frame";
        ASSERT_NE(mover->pose, nullptr) << t;
        // The curve switches at 0.45, between the samples at 0.4 and 0.5, so a small rounding
        // error in a sample's time cannot change its clip. From the sample at 0.5 on, the later
        // clip is expected.
        EXPECT_EQ(ManagedWrapperGetInstanceID(reinterpret_cast<ScriptingObjectPtr>(mover->pose)), (t < 0.5f ? early : late)->GetInstanceID()) << t;
        last = mover->speed;
    }
}

// An event of a clip an animator plays reaches a handler that takes the
// event record as sent by the animator, with the playing state's record and
// the clip's record (the clip and its weight) copied in.
TEST_F(StateMachineBehaviourTest, AnAnimatorsClipEventCarriesItsStateAndClipRecords)
{
    GameObject* go = nullptr;
    MonoBehaviour* behaviour = nullptr;
    ASSERT_TRUE(NewScriptedAnimator("listener", "Listener", go, behaviour));
    AnimationClip* idle = NewClip("Idle");
    AnimationEvent event;
    // Four frames of 0.1 seconds pass this time once and stay well inside the one-second loop, so
    // each layer sends the event a single time.
    event.time = 0.25f;
    event.functionName = "Heard";
    idle->GetEvents().push_back(event);
    AnimatorController* controller = NewController(idle, NewClip("Walk"));
    m_Assets.push_back(controller);
    Animator* animator = go->QueryComponent<Animator>();
    animator->SetRuntimeAnimatorController(controller);
    // Both layers play the state machine: the clip sends its event once
    // for each, with the layer's weight.
    animator->SetLayerWeight(1, 0.5f);

    Frames(4);
    // Two layers, one call each. The test stops on another count because the entries are read by
    // index below.
    ASSERT_EQ(s_Heard.size(), 2u);
    for (const HeardAnimatorEvent& heard : s_Heard)
    {
        EXPECT_TRUE(heard.byAnimator);
        EXPECT_FALSE(heard.byLegacy);
        EXPECT_EQ(static_cast<uint32_t>(heard.state), AnimatorStringToHash("Idle"));
        EXPECT_FLOAT_EQ(heard.stateLength, 1.0f);
        EXPECT_EQ(heard.clip, idle->GetInstanceID());
    }
    // The records come in layer order: the base layer with its full weight, then layer 1 with the
    // 0.5 set above.
    EXPECT_FLOAT_EQ(s_Heard[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(s_Heard[1].weight, 0.5f);
}

namespace
{
// Keeps the helpers of the fixture above, such as NewScriptedAnimator and Frames, for the test
// below.
typedef WithAnimationInterface<StateMachineBehaviourTest> AnimatedEnabledFlagTest;
} // namespace

// A curve on a script's "m_Enabled" goes through the behaviour's own
// binding: the script is disabled and enabled as a script would do it, with
// its OnDisable and OnEnable, and it leaves and joins the update lists.
TEST_F(AnimatedEnabledFlagTest, ACurveOnTheEnabledFlagDisablesAndEnablesTheScript)
{
    GameObject* go = nullptr;
    MonoBehaviour* behaviour = nullptr;
    ASSERT_TRUE(NewScriptedAnimator("toggled", "Toggled", go, behaviour));
    // Adding the component has already enabled the script once. This is the starting count, before
    // the curve changes anything.
    ASSERT_EQ(GetEnabledFlagCounts().enables, 1);
    const int32_t script = behaviour->GetScriptInstanceID();
    // Enabled in the first half of the loop, disabled in the second.
    AnimationClip* clip = NewDenseClip(
        "toggle", {{kinetra::CreateGenericBinding("", "m_Enabled", TypeOf<MonoBehaviour>(), script, false), [](float t) { return t < 0.5f ? 1.0f : 0.0f; }}},
        {});
    m_Assets.push_back(clip);
    AnimatorController* controller = NewController(clip, clip);
    m_Assets.push_back(controller);
    Animator* animator = go->QueryComponent<Animator>();
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsBoundWithGenericBindings());

    // The shared check is given the fixture's way of playing frames as a function, so it can move
    // the clip on by itself and look at the script in between.
    ExpectEnabledFlagCurveToggles(*behaviour, [&](int n) { Frames(n); });
}

}  // namespace state_machine_behaviour_tests
