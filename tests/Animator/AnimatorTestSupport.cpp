/*
 * Starts and stops a small object runtime around each animator test, and supplies the clips,
 * controllers and probe components those tests work with. The probes turn engine messages into
 * calls on static function hooks, so a test listens by assigning a lambda and the handlers
 * registered during set-up look the hook up at each message. The description builders return plain
 * data that a test can still edit before it is turned into a controller. Clips are referred to by
 * index throughout, so a description and the clip list passed with it must agree on order.
 */
#include "tests/Animator/AnimatorTestSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "tests/Support/Runtime/TestRuntime.h"

TypeRecord IKProbe::s_TypeRecord;
// The hook is shared by every IKProbe, and the receiver passed as first argument tells instances
// apart.
std::function<void(IKProbe&, int)> IKProbe::onAnimatorIK;
void IKProbe::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<IKProbe>("IKProbe", "", 19001, 0)); }
TypeRecord MoveProbe::s_TypeRecord;
std::function<void(MoveProbe&)> MoveProbe::onAnimatorMove;
void MoveProbe::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<MoveProbe>("MoveProbe", "", 19003, 0)); }
TypeRecord BodyProbe::s_TypeRecord;
std::function<void(BodyProbe&, const BuiltinRootMotionData&)> BodyProbe::onMoveBuiltin;
void BodyProbe::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<BodyProbe>("BodyProbe", "", 19004, 0)); }

namespace
{
void ProbeAnimatorIK(void* receiver, int, MessageData& data)
{
    // An empty std::function throws when called, so an unset hook makes the message a no-op. The
    // layer travels as the integer payload of the message.
    if (IKProbe::onAnimatorIK)
        IKProbe::onAnimatorIK(*static_cast<IKProbe*>(receiver), static_cast<int>(data.data));
}

void ProbeAnimatorMove(void* receiver, int messageIndex, MessageData&)
{
    // This is registered as a default callback rather than for one message, so the index has to be
    // compared before acting.
    if (MoveProbe::onAnimatorMove && messageIndex == kAnimatorMove.messageIndex)
        MoveProbe::onAnimatorMove(*static_cast<MoveProbe*>(receiver));
}

void ProbeMoveBuiltin(void* receiver, int, MessageData& data)
{
    // The payload here is the address of the sender's record, not a number, so setting handled
    // below is visible to the sender.
    BuiltinRootMotionData& record = *reinterpret_cast<BuiltinRootMotionData*>(data.data);
    // A record that is already handled is left alone, so with two listening BodyProbes on one
    // record only the first runs the hook. With no hook set, the record stays unhandled.
    if (!BodyProbe::onMoveBuiltin || record.handled)
        return;
    BodyProbe::onMoveBuiltin(*static_cast<BodyProbe*>(receiver), record);
    record.handled = true;
}

// Handles "OnAnimatorMove" only while a test listens, as a script that
// implements it would.
bool ProbeHandlesAnimatorMove(void*, int messageIndex, MessageData&)
{
    return MoveProbe::onAnimatorMove && messageIndex == kAnimatorMove.messageIndex;
}
} // namespace

void AnimatorTest::SetUp()
{
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        Behaviour::RegisterClass();
        RegisterCameraModuleClasses();
        RegisterAnimationModuleClasses();
        RegisterMeshRendererClasses();
        TimeManager::RegisterClass();
        IKProbe::RegisterClass();
        MoveProbe::RegisterClass();
        BodyProbe::RegisterClass();
    };
    // The base type is looked up by type, so this waits until the registered classes have been
    // indexed.
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    GetMessageHandler().SetMessageCallback(TypeOf<IKProbe>(), kAnimatorIK, &ProbeAnimatorIK, kAnimatorIK.parameterType);
    // MoveProbe takes a pair of callbacks so that whether it handles the message is decided at run
    // time by the hook. The other two probes are bound to their message permanently and test the
    // hook inside the handler.
    GetMessageHandler().SetDefaultCallbacks(TypeOf<MoveProbe>(), &ProbeAnimatorMove, &ProbeHandlesAnimatorMove);
    GetMessageHandler().SetMessageCallback(TypeOf<BodyProbe>(), kAnimatorMoveBuiltin, &ProbeMoveBuiltin, kAnimatorMoveBuiltin.parameterType);
    GetMessageHandler().Initialize();
    ResetStartupClock();
    // Time advances by a fixed step instead of real time, which keeps frame deltas repeatable.
    SetVirtualClockStep(kFrameTime);
    m_Time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
    SetGameManager(kTimeManager, m_Time);
    m_Time->SetFixedDeltaTime(kFrameTime);
    // The cap is ten times the 0.1 frame step, so ordinary frames stay well below it.
    m_Time->SetMaximumDeltaTime(1.0f);
}

void AnimatorTest::TearDown()
{
    // The hooks are static and outlive the fixture. Clearing them keeps a lambda that captured a
    // finished test's locals from being called by the next test.
    IKProbe::onAnimatorIK = nullptr;
    MoveProbe::onAnimatorMove = nullptr;
    BodyProbe::onMoveBuiltin = nullptr;
    // The manager slot is emptied before the object is destroyed, so it never holds a dangling
    // pointer.
    SetGameManager(kTimeManager, nullptr);
    DestroyObject(m_Time);
    m_Time = nullptr;
    SetVirtualClockStep(0.0);
    ResetStartupClock();
    StopTestRuntime();
    LogCapture::End();
}

AnimationClip* AnimatorTest::NewClip(const char* name, float length, bool loop)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(0);
    muscle->m_StartTime = 0;
    muscle->m_StopTime = length;
    muscle->m_LoopTime = loop;
    clip->SetMuscleClipSize(1);
    return clip;
}

AnimatorController* AnimatorTest::NewController(const AnimatorControllerDescription& description, std::initializer_list<AnimationClip*> clips)
{
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    controller->SetName("controller");
    // List order gives the indices: ClipMotion(1) plays the second clip. The clips are added
    // before the build, which runs against this controller.
    for (AnimationClip* clip : clips)
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    std::string error;
    // EXPECT is used because ASSERT cannot return from a function with a result. After a failed
    // build the test is marked failed but still gets the controller.
    EXPECT_TRUE(BuildAnimatorController(description, *controller, error)) << error;
    controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return controller;
}

AnimatorMotionDescription ClipMotion(int clip)
{
    AnimatorMotionDescription motion;
    // A motion of one node plays its clip directly, without blending.
    motion.nodes.resize(1);
    motion.nodes[0].clip = clip;
    return motion;
}

void AddUpperLayer(AnimatorControllerDescription& d, const char* state, int clip)
{
    // Resizing keeps the existing first layer and state machine. Layer 1 then refers to state
    // machine 1 by index, so both lists must grow together.
    d.layers.resize(2);
    d.layers[1].stateMachine = 1;
    d.stateMachines.resize(2);
    d.stateMachines[1].name = "Upper";
    d.stateMachines[1].defaultState = state;
    d.stateMachines[1].states.resize(1);
    d.stateMachines[1].states[0].name = state;
    d.stateMachines[1].states[0].motions = {ClipMotion(clip)};
    d.stateMachines[1].states[0].motionSets = {0};
}

AnimatorControllerDescription TwoStatesAndATrigger()
{
    AnimatorControllerDescription d;
    d.parameters = {{"Go", 9}, {"Stop", 4}, {"Speed", 1, 0.5f}};
    d.layers.resize(1);
    d.layers[0].name = "Base Layer";
    d.stateMachines.resize(1);
    AnimatorStateMachineDescription& m = d.stateMachines[0];
    m.name = "Base";
    m.defaultState = "Idle";
    m.states.resize(2);
    m.states[0].name = "Idle";
    m.states[0].motionSets = {0};
    m.states[0].motions = {ClipMotion(0)};
    AnimatorTransitionDescription go;
    go.destination = "Walk";
    // Durations are fractions of the source state's length: with a 2 second Idle clip, 0.25 blends
    // for 0.5 seconds.
    go.duration = 0.25f;
    go.conditions = {{1, "Go"}};
    m.states[0].transitions = {go};
    m.states[1].name = "Walk";
    m.states[1].motionSets = {0};
    m.states[1].motions = {ClipMotion(1)};
    AnimatorTransitionDescription stop;
    stop.destination = "Idle";
    stop.conditions = {{1, "Stop"}};
    m.states[1].transitions = {stop};
    return d;
}

dynamic_array<UInt8> WriteBinary(Object& object)
{
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    // Writing is completed before the bytes are returned, since the writer works through a cache.
    writer.GetCachedWriter().CompleteWriting();
    return bytes;
}

void ReadBinary(Object& object, const dynamic_array<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferInstructionFlags, kMemDefault);
    // The reader covers exactly the whole array, and the transfer then overwrites the fields of
    // the existing object in place.
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

AnimatorControllerDescription InterruptibleWalk(bool runFirst, float runDuration)
{
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    AnimatorStateMachineDescription& m = d.stateMachines[0];
    m.states.resize(3);
    m.states[2].name = "Run";
    m.states[2].motionSets = {0};
    m.states[2].motions = {ClipMotion(2)};
    // This is a copy, not a reference, because the list it comes from is replaced below. It keeps
    // the "Walk" destination and the "Go" condition and changes only duration and interruption.
    AnimatorTransitionDescription walk = m.states[0].transitions[0];
    walk.duration = 1.0f;
    walk.interruptionSource = 1;
    AnimatorTransitionDescription run;
    run.destination = "Run";
    run.duration = runDuration;
    run.conditions = {{1, "Stop"}};
    // List position is the point of runFirst: it lets a test compare Run listed ahead of the
    // running Walk transition with Run listed behind it.
    m.states[0].transitions = runFirst ? std::vector<AnimatorTransitionDescription>{run, walk} : std::vector<AnimatorTransitionDescription>{walk, run};
    return d;
}
