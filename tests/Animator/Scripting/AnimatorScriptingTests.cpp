// The managed Animator as scripts use it: parameters by name and by hash,
// state records, layers and the name hash, through the internal calls.

#include <gtest/gtest.h>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/PlayableAnimationStructs.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerBuilder.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "tests/Support/LogCapture.h"

namespace animator_scripting_tests
{

namespace
{
// Handed to StartScriptHostEngine as a callback, so the camera and animation classes are
// registered as part of the engine start, before the fixture creates an Animator by name.
void RegisterMore()
{
    RegisterCameraModuleClasses();
    RegisterAnimationModuleClasses();
}

// Starts a script host for each test, builds a controller with two layers and puts it on an
// Animator whose managed wrapper the tests call. Nothing advances by itself: a test that needs the
// state machines to move calls Step.
class AnimatorScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A local static is initialized once per process, so the domain, the assembly and the
        // internal calls are set up by the first test alone, while the engine below starts and
        // stops with every test.
        static bool declared = [] {
            xentra_domain_get();
            DeclareVelmoEngineAssembly();
            RegisterAllInternalCalls();
            return true;
        }();
        (void)declared;
        // A managed exception should not end the whole test program; the tear-down switches the
        // abort on again.
        xentra_set_unhandled_exception_abort(false);
        // Capture begins before the engine starts, so the log also holds start-up messages; a test
        // that checks for silence clears it first.
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        StartScriptHostEngine(&RegisterMore);
        // Created only when there is none yet, so a manager that already exists is kept.
        if (!GetDirectorManagerPtr())
            CreateDirectorManager();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.AnimationModule.dll"};
        // The count has to match the length of the array above.
        m_Manager = CreateScriptHostMonoManager(assemblies, 3);

        AnimatorControllerDescription d;
        // Speed is given a default of 0.5, which a test reads back before setting it. The other
        // three leave theirs out.
        d.parameters = {{"Go", 9}, {"Stop", 4}, {"Mode", 3}, {"Speed", 1, 0.5f}};
        d.layers.resize(2);
        // Gives the second layer a state machine of its own, so Base and Upper run side by side.
        d.layers[1].stateMachine = 1;
        d.stateMachines.resize(2);
        d.stateMachines[0].name = "Base";
        d.stateMachines[0].defaultState = "Idle";
        d.stateMachines[0].states.resize(2);
        d.stateMachines[0].states[0].name = "Idle";
        d.stateMachines[0].states[0].tag = "Calm";
        d.stateMachines[0].states[0].motionSets = {-1};
        AnimatorTransitionDescription go;
        go.destination = "Walk";
        // Long enough that the transition is still under way after the two steps of 0.1 that a
        // test takes once Go is set.
        go.duration = 0.5f;
        go.conditions = {{1, "Go"}};
        d.stateMachines[0].states[0].transitions = {go};
        d.stateMachines[0].states[1].name = "Walk";
        d.stateMachines[0].states[1].motionSets = {-1};
        d.stateMachines[1].name = "Upper";
        d.stateMachines[1].defaultState = "Rest";
        d.stateMachines[1].states.resize(1);
        d.stateMachines[1].states[0].name = "Rest";
        d.stateMachines[1].states[0].motionSets = {-1};
        m_Controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        std::string error;
        ASSERT_TRUE(BuildAnimatorController(d, *m_Controller, error)) << error;
        // The controller was produced in memory and not loaded, so the awake step is called by
        // hand before the animator gets it.
        m_Controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Object = CreateGameObjectWithComponents("hero", {"Transform", "Animator"});
        m_Animator = m_Object->QueryComponent<Animator>();
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        // The managed object wraps the native component just made, so a value set through one can
        // be read through the other.
        m_Managed = static_cast<VelmoEngine::Animator*>(GetOrCreateManagedWrapper(m_Animator));
    }
    // The game object goes before the controller its animator uses. The director then works off
    // its queued commands while the script host is still up, and log capture ends after the engine
    // has stopped.
    void TearDown() override
    {
        DestroyObjectImmediate(m_Object);
        DestroyObjectImmediate(m_Controller);
        GetDirectorManager().ProcessCommands();
        DestroyObject(m_Manager);
        StopScriptHostEngine();
        LogCapture::End();
        xentra_set_unhandled_exception_abort(true);
    }

    // Drives the controller playable directly, without a player loop: first the state machines
    // advance by dt, then the first-evaluation state does. Without a controller playable it does
    // nothing.
    void Step(float dt)
    {
        if (AnimatorControllerPlayable* p = m_Animator->GetControllerPlayable())
        {
            p->UpdateStateMachines(dt);
            p->AdvanceFirstEval();
        }
    }

    // The managed calls take managed strings, so literals pass through here.
    XentraString* Text(const char* s) { return xentra_string_new(s); }

    MonoManager* m_Manager = nullptr;
    AnimatorController* m_Controller = nullptr;
    GameObject* m_Object = nullptr;
    Animator* m_Animator = nullptr;
    VelmoEngine::Animator* m_Managed = nullptr;
};

// 0xCBF43926 is the published check value of CRC-32 for the digits 1 to 9. Its top bit is set, so
// the managed int is negative, hence the cast. Null hashes like the empty string, to 0.
TEST_F(AnimatorScriptingTest, TheNameHashIsTheStandardCrc32)
{
    EXPECT_EQ(VelmoEngine::Animator::StringToHash(Text("123456789")), static_cast<int32_t>(0xCBF43926u));
    EXPECT_EQ(VelmoEngine::Animator::StringToHash(Text("")), 0);
    EXPECT_EQ(VelmoEngine::Animator::StringToHash(nullptr), 0);
}

TEST_F(AnimatorScriptingTest, ParametersByNameAndByHashActAlike)
{
    ASSERT_TRUE(m_Managed->get_hasBoundPlayables());
    EXPECT_EQ(m_Managed->get_layerCount(), 2);
    const int32_t stop = VelmoEngine::Animator::StringToHash(Text("Stop"));
    // Set by name and read by hash, then the other way round, which works only if both forms reach
    // the same parameter.
    m_Managed->SetBoolString(Text("Stop"), true);
    EXPECT_TRUE(m_Managed->GetBoolID(stop));
    m_Managed->SetBoolID(stop, false);
    EXPECT_FALSE(m_Managed->GetBoolString(Text("Stop")));
    // Missing or mistyped parameters change nothing and report nothing.
    LogCapture::Clear();
    m_Managed->SetTriggerString(Text("Missing"));
    // Stop is false at this point and 3 is nonzero, so an integer written into the bool would show
    // as true in the next check.
    m_Managed->SetIntegerString(Text("Stop"), 3);
    EXPECT_FALSE(m_Managed->GetBoolString(Text("Stop")));
    EXPECT_FALSE(m_Managed->GetBoolString(Text("Missing")));
    m_Managed->SetTriggerID(VelmoEngine::Animator::StringToHash(Text("Go")));
    // A trigger can be read as a bool, and it stays set here because no step runs that could use
    // it up.
    EXPECT_TRUE(m_Managed->GetBoolString(Text("Go")));
    // Floats start at their default; a float call on a bool changes nothing.
    EXPECT_FLOAT_EQ(m_Managed->GetFloatString(Text("Speed")), 0.5f);
    m_Managed->SetFloatString(Text("Speed"), 1.5f);
    EXPECT_FLOAT_EQ(m_Managed->GetFloatID(VelmoEngine::Animator::StringToHash(Text("Speed"))), 1.5f);
    m_Managed->SetFloatID(VelmoEngine::Animator::StringToHash(Text("Speed")), 0.25f);
    EXPECT_FLOAT_EQ(m_Managed->GetFloatString(Text("Speed")), 0.25f);
    // The float call must not reach the bool's storage, and reading the bool as a float gives 0.
    m_Managed->SetFloatString(Text("Stop"), 1.0f);
    EXPECT_FALSE(m_Managed->GetBoolString(Text("Stop")));
    EXPECT_EQ(m_Managed->GetFloatString(Text("Stop")), 0.0f);
    m_Managed->ResetTriggerString(Text("Go"));
    EXPECT_FALSE(m_Managed->GetBoolString(Text("Go")));
    // The log was cleared before the calls with missing and mistyped names, so any entry here
    // comes from the calls since then and fails the test with its text.
    for (const CapturedLog& entry : LogCapture::Entries())
        ADD_FAILURE() << "logged: " << entry.message;
}

TEST_F(AnimatorScriptingTest, StateRecordsOfTheCurrentAndNextState)
{
    // One step before reading, so that the layer has entered its default state.
    Step(0.1f);
    VelmoEngine::AnimatorStateInfo current = m_Managed->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(current.get_nameID(), VelmoEngine::Animator::StringToHash(Text("Idle")));
    EXPECT_EQ(current.get_tagID(), VelmoEngine::Animator::StringToHash(Text("Calm")));
    EXPECT_EQ(current.get_tagHash(), current.get_tagID());
    // No transition is running yet, so the record of the next state is all zeros and not a copy of
    // the current one.
    VelmoEngine::AnimatorStateInfo none = m_Managed->GetNextAnimatorStateInfo(0);
    EXPECT_EQ(none.get_nameID(), 0);
    EXPECT_EQ(none.m_Length, 0.0f);
    // The controller has two layers; an index past them gives an empty record.
    EXPECT_EQ(m_Managed->GetCurrentAnimatorStateInfo(7).get_nameID(), 0) << "a layer that does not exist";
    m_Managed->SetTriggerID(VelmoEngine::Animator::StringToHash(Text("Go")));
    // Together the two steps cover 0.2 of the transition's 0.5, so Walk is still the next state
    // and has not become the current one.
    Step(0.1f);
    Step(0.1f);
    EXPECT_EQ(m_Managed->GetNextAnimatorStateInfo(0).get_nameID(), VelmoEngine::Animator::StringToHash(Text("Walk")));
    m_Managed->SetLayerWeight(1, 0.25f);
    // Read from the native animator, to show that the managed call reached it.
    EXPECT_FLOAT_EQ(m_Animator->GetLayerWeight(1), 0.25f);
}
} // namespace

namespace
{
// Copies the node pointer and the version. Both are needed, as a managed handle is valid only
// while its version matches the node's.
VelmoEngine::PlayableHandle ManagedHandle(const PlayableHandle& native)
{
    VelmoEngine::PlayableHandle h;
    h.m_Handle = native.node;
    h.m_Version = native.version;
    return h;
}
} // namespace

// Playable handles: the null values, equality by pointer and version, the
// boxed form, the hash, and the playable's managed type.
TEST_F(AnimatorScriptingTest, PlayableHandlesCompareAndTellTheirType)
{
    using VelmoEngine::PlayableHandle;
    using VelmoEngine::PlayableOutputHandle;
    PlayableHandle null = PlayableHandle::get_Null();
    EXPECT_EQ(null.m_Handle, nullptr);
    // The two null handles differ: a playable's carries version 10, an output's the largest 32-bit
    // signed integer.
    EXPECT_EQ(null.m_Version, 10);
    EXPECT_EQ(PlayableOutputHandle::get_Null().m_Version, 0x7fffffff);
    EXPECT_TRUE(PlayableHandle::op_Equality(null, PlayableHandle::get_Null()));
    // Both pointers are null here, so only the version can tell the two apart.
    EXPECT_FALSE(PlayableHandle::op_Equality(null, PlayableHandle{nullptr, 11}));
    EXPECT_TRUE(VelmoEngine::Playable::get_Null().GetHandle().Equals(null));
    EXPECT_TRUE(VelmoEngine::PlayableOutput::get_Null().GetHandle().Equals(PlayableOutputHandle::get_Null()));

    ::PlayableHandle native = m_Animator->GetControllerPlayable()->GetHandle();
    PlayableHandle h = ManagedHandle(native);
    EXPECT_TRUE(h.IsValid());
    EXPECT_TRUE(h.IsPlayableOfType<VelmoEngine::AnimatorControllerPlayable>());
    EXPECT_FALSE(h.IsPlayableOfType<VelmoEngine::AnimationClipPlayable>());
    PlayableHandle copy = h;
    // Equal handles must hash alike, or a hashed collection could not find a copy of its key.
    EXPECT_EQ(h.GetHashCode(), copy.GetHashCode());
    EXPECT_NE(h.GetHashCode(), null.GetHashCode());

    // Equals(object): only a boxed handle can be equal.
    XentraObject* boxed = xentra_value_box(XentraClassBinding<PlayableHandle>::klass, &copy);
    // Has the same pointer and version as the playable handle, so only the class of the boxed
    // value can make the comparison below fail.
    PlayableOutputHandle output{copy.m_Handle, copy.m_Version};
    XentraObject* boxedOutput = xentra_value_box(XentraClassBinding<PlayableOutputHandle>::klass, &output);
    EXPECT_TRUE(h.EqualsObject(boxed));
    EXPECT_FALSE(h.EqualsObject(boxedOutput));
    // The boxed form of the type test answers for the handle inside.
    EXPECT_TRUE(PlayableHandle::IsPlayableOfType<VelmoEngine::AnimatorControllerPlayable>(boxed));
    EXPECT_FALSE(PlayableHandle::IsPlayableOfType<VelmoEngine::AnimationClipPlayable>(boxed));
    EXPECT_FALSE(h.EqualsObject(nullptr));
    // Compares a null handle with a boxed valid one: the box has the right class, but its contents
    // differ.
    EXPECT_FALSE(null.EqualsObject(boxed));
    EXPECT_TRUE(output.EqualsObject(boxedOutput));

    // A destroyed node's handle is no longer valid and has no type.
    PlayableHandle stale = h;
    // The node itself is still alive. Raising the version alone has to make the handle invalid, as
    // happens when a handle outlives its node.
    stale.m_Version += 1;
    EXPECT_FALSE(stale.IsValid());
    // The type must come back as null even though the pointer still leads to a living playable.
    EXPECT_EQ(stale.GetPlayableType(), nullptr);
    EXPECT_FALSE(stale.IsPlayableOfType<VelmoEngine::AnimatorControllerPlayable>());
    EXPECT_FALSE(null.IsValid());
    EXPECT_EQ(null.GetPlayableType(), nullptr);
}

// Each animation playable answers to its managed class; a state-machine
// mixer answers as a mixer, and every type test also takes the plain
// playable class.
TEST_F(AnimatorScriptingTest, AnimationPlayablesTellTheirManagedTypes)
{
    PlayableGraph* graph = m_Animator->GetGraph();
    ASSERT_NE(graph, nullptr);
    // The four playables are handed to the animator's graph, which gives them handles; at the end
    // they are destroyed through the graph, not deleted here.
    AnimationClipPlayable* clip = VELMO_NEW(AnimationClipPlayable, kMemDirector);
    AnimationMixerPlayable* mixer = VELMO_NEW(AnimationMixerPlayable, kMemDirector);
    AnimationLayerMixerPlayable* layers = VELMO_NEW(AnimationLayerMixerPlayable, kMemDirector);
    AnimationStateMachineMixerPlayable* machine = VELMO_NEW(AnimationStateMachineMixerPlayable, kMemDirector);
    for (Playable* p : std::initializer_list<Playable*>{clip, mixer, layers, machine})
        graph->AddPlayable(*p);
    EXPECT_TRUE(ManagedHandle(clip->GetHandle()).IsPlayableOfType<VelmoEngine::AnimationClipPlayable>());
    EXPECT_FALSE(ManagedHandle(clip->GetHandle()).IsPlayableOfType<VelmoEngine::AnimationMixerPlayable>());
    EXPECT_TRUE(ManagedHandle(mixer->GetHandle()).IsPlayableOfType<VelmoEngine::AnimationMixerPlayable>());
    // The one case where the managed type is not the playable's own: there is a separate native
    // class, but scripts see the plain mixer.
    EXPECT_TRUE(ManagedHandle(machine->GetHandle()).IsPlayableOfType<VelmoEngine::AnimationMixerPlayable>());
    EXPECT_TRUE(ManagedHandle(layers->GetHandle()).IsPlayableOfType<VelmoEngine::AnimationLayerMixerPlayable>());
    // A layer mixer is not taken for a mixer, despite the similar role.
    EXPECT_FALSE(ManagedHandle(layers->GetHandle()).IsPlayableOfType<VelmoEngine::AnimationMixerPlayable>());
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ASSERT_TRUE(core && core->playable);
    for (Playable* p : std::initializer_list<Playable*>{clip, mixer, layers, machine})
    {
        EXPECT_TRUE(p->IsScriptClass(p->GetScriptClass()));
        EXPECT_TRUE(p->IsScriptClass(core->playable));
        // Taking the plain playable class in the type test must not mean reporting it: the
        // playable names its more specific class.
        EXPECT_NE(p->GetScriptClass(), core->playable);
        EXPECT_FALSE(p->IsScriptClass(nullptr));
    }
    // Two specific classes do not match each other; the plain class is the common one.
    EXPECT_FALSE(clip->IsScriptClass(mixer->GetScriptClass()));
    // Destroyed by handle, so the animator's graph is left without the test's extra nodes.
    for (Playable* p : std::initializer_list<Playable*>{clip, mixer, layers, machine})
        graph->DestroyPlayable(p->GetHandle());
}

// The animator's output answers to the managed animation output class, and
// its type test also to the plain output class, nothing else.
TEST_F(AnimatorScriptingTest, TheAnimationOutputTellsItsManagedClass)
{
    AnimationPlayableOutput* output = m_Animator->GetOutput();
    ASSERT_NE(output, nullptr);
    const AnimationModuleScriptingClasses* animation = GetAnimationModuleScriptingClasses();
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    // Checked before the comparisons, because two null classes would compare equal and let the
    // test pass without showing anything.
    ASSERT_TRUE(animation && animation->animationPlayableOutput && core && core->playableOutput);
    EXPECT_EQ(output->GetScriptClass(), animation->animationPlayableOutput);
    EXPECT_TRUE(output->IsScriptClass(animation->animationPlayableOutput));
    EXPECT_TRUE(output->IsScriptClass(core->playableOutput));
    // An animation class all the same, but one of a playable and not of an output.
    EXPECT_FALSE(output->IsScriptClass(animation->animatorControllerPlayable));
    EXPECT_FALSE(output->IsScriptClass(nullptr));
}

}  // namespace animator_scripting_tests

#include "Managed/VelmoEngine/AnimationRecords.h"

namespace animator_scripting_tests
{

// Records that cross by value: strings as owned UTF-8 buffers freed by the
// clean-up, transition booleans as 4-byte integers.
TEST_F(AnimatorScriptingTest, BoneAndTransitionRecordsCrossByValue)
{
    VelmoEngine::SkeletonBone bone;
    bone.name = Text("Hips");
    bone.position = {1, 2, 3};
    bone.scale = {1, 1, 1};
    VelmoEngine::SkeletonBoneNative native;
    VelmoEngine::MarshalSkeletonBoneToNative(bone, native);
    ASSERT_NE(native.name, nullptr);
    EXPECT_STREQ(native.name, "Hips");
    // A managed string that was not set crosses as a null pointer, not as an empty buffer.
    EXPECT_EQ(native.parentName, nullptr);
    // The vectors lie flat in one float array that starts with the position, so index 1 is
    // position.y.
    EXPECT_EQ(native.values[1], 2.0f);
    // The way back makes a new managed string, while the native buffer stays with the native
    // record until the clean-up below.
    VelmoEngine::SkeletonBone back = VelmoEngine::MarshalSkeletonBoneFromNative(native);
    EXPECT_EQ(std::string(xentra_string_to_utf8(back.name).c_str()), "Hips");
    EXPECT_EQ(back.parentName, nullptr);
    EXPECT_EQ(back.position.z, 3.0f);
    VelmoEngine::CleanupSkeletonBoneNative(native);
    // Cleared along with the free, so the record keeps no pointer to the released buffer.
    EXPECT_EQ(native.name, nullptr);

    VelmoEngine::HumanBone human;
    human.m_HumanName = Text("Hips");
    // A field of the nested limit record, to show that it crosses together with the bone's
    // strings.
    human.limit.m_AxisLength = 0.5f;
    VelmoEngine::HumanBoneNative humanNative;
    VelmoEngine::MarshalHumanBoneToNative(human, humanNative);
    EXPECT_STREQ(humanNative.humanName, "Hips");
    EXPECT_EQ(humanNative.limit.m_AxisLength, 0.5f);
    VelmoEngine::CleanupHumanBoneNative(humanNative);
    EXPECT_EQ(humanNative.humanName, nullptr);

    // Only some fields are set; anyState keeps its default and must arrive as 0.
    VelmoEngine::AnimatorTransitionInfo info;
    info.m_Name = 7;
    info.m_HasFixedDuration = true;
    info.m_Duration = 0.25f;
    info.m_TransitionType = 3;
    VelmoEngine::AnimatorTransitionInfoNative n;
    VelmoEngine::AnimatorTransitionInfo::MarshalToNative(info, &n);
    EXPECT_EQ(n.hasFixedDuration, 1);
    EXPECT_EQ(n.anyState, 0);
    EXPECT_EQ(n.duration, 0.25f);
    n.anyState = 42; // any nonzero value reads as true
    VelmoEngine::AnimatorTransitionInfo r = VelmoEngine::AnimatorTransitionInfo::MarshalFromNative(&n);
    // The record went out with this flag false, so true can only come from the 42 written into the
    // native copy.
    EXPECT_TRUE(r.m_AnyState);
    EXPECT_TRUE(r.m_HasFixedDuration);
    EXPECT_EQ(r.m_Name, 7);
    EXPECT_EQ(r.m_TransitionType, 3);
}

}  // namespace animator_scripting_tests
