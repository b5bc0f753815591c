// Stored forms of animator controllers and of the Animator component. A seed
// controller (parameters of every type, two layers, states with clips, a 1D
// and a freeform blend tree, any-state and selector transitions) is built
// from a description over two clips that move a child transform, and written
// in its stored form; the input's edits are applied (a 16-bit length that may
// cut the form short, then pairs of a 16-bit offset and a byte) and the
// result read into a fresh controller, woken as a load does, and played by
// an Animator for a few frames with parameters changing. The first byte
// picks whether the Animator's own stored form is edited instead, and
// whether the bytes are read through their type tree or the binary reader,
// and whether an override controller's stored form over the seed is edited.

#include <cstdint>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerBuilder.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::ApplyEdits;
using fuzzsupport::WriteStoredForm;

// Set for each input before anything is read, and applies to whichever stored form that input
// edits.
bool s_ThroughTypeTree = false;

// Fills the object from the bytes by one of two readers that should accept the same form. Waking
// the object is left to the caller.
void ReadStoredForm(Object& object, const dynamic_array<UInt8>& bytes)
{
    if (s_ThroughTypeTree)
    {
        TypeTree tree(kMemTempAlloc);
        // The tree is generated from the object's own type and is not edited. The edits therefore
        // change the data the tree is laid over, never the layout.
        GenerateObjectTypeTree(object, tree, kNoTransferInstructionFlags);
        MemoryCacheReader cacher(bytes);
        TypeTreeReader reader(kNoTransferInstructionFlags, kMemBaseObject);
        reader.InitRead(tree.Root(), cacher, 0, bytes.size());
        object.VirtualRedirectTransfer(reader);
        reader.End();
        return;
    }
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferInstructionFlags, kMemDefault);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// The object comes back without being woken; the caller wakes it when its data is in place and
// destroys it.
template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A clip moving "Hips" along x with dense samples.
AnimationClip* MakeClip(const char* name, float speed)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(name);
    kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(0);
    // A clip without muscle data is still returned, with its name but no binding.
    if (!muscle)
        return clip;
    muscle->m_StopTime = 1;
    muscle->m_LoopTime = true;
    kinetra::Clip* data = static_cast<kinetra::Clip*>(clip->GetBlobAllocator().Allocate(sizeof(kinetra::Clip), alignof(kinetra::Clip)));
    // 33 floats are 11 frames of 3 curves; the loop, the counts and the array length below all
    // rely on that product.
    float* samples = static_cast<float*>(clip->GetBlobAllocator().Allocate(sizeof(float) * 33, 4));
    // Both blocks are needed. If either is missing, m_Clip stays unset but the clip still gets its
    // binding.
    if (data && samples)
    {
        new (data) kinetra::Clip();
        for (int f = 0; f < 11; ++f)
        {
            // Samples lie frame by frame, three values each. The first rises evenly to speed: with
            // speed 2, frame 5 holds 1 and frame 10 holds 2.
            samples[f * 3] = speed * f / 10.0f;
            samples[f * 3 + 1] = 1;
            samples[f * 3 + 2] = 0;
        }
        // 11 frames at 10 per second put the last one at exactly 1 second, the stop time set
        // above.
        data->m_DenseClip.m_FrameCount = 11;
        data->m_DenseClip.m_CurveCount = 3;
        data->m_DenseClip.m_SampleRate = 10;
        data->m_DenseClip.m_SampleArray.data.Set(samples);
        data->m_DenseClip.m_SampleArray.count = 33;
        muscle->m_Clip.Set(data);
    }
    clip->SetMuscleClipSize(1);
    GenericBinding b;
    // The path is bound by its CRC-32 over the four letters without a terminator. It must name the
    // child that Play creates, or the clip moves nothing.
    b.path = Crc32Finalize(Crc32Update(Crc32Init(), "Hips", 4));
    b.attribute = 1;
    b.typeID = 4;
    clip->GetBindingConstant().genericBindings.push_back(b);
    return clip;
}

// A tree of one leaf. The number is an index into the controller's clip list, where 0 is the idle
// clip and 1 the walk clip.
AnimatorMotionDescription ClipMotion(int clip)
{
    AnimatorMotionDescription m;
    m.nodes.resize(1);
    m.nodes[0].clip = clip;
    return m;
}

// Parts refer to each other by name (states, parameters) or by index (state machines, clips, tree
// nodes), so renaming or reordering one means changing its users too.
AnimatorControllerDescription SeedDescription()
{
    AnimatorControllerDescription d;
    // The second value is the parameter's type and has to fit the setter Play uses: Go is a
    // trigger, Stop a bool, Mode an integer, and Speed, X and Y are floats. Speed starts at 0.5.
    d.parameters = {{"Go", 9}, {"Stop", 4}, {"Speed", 1, 0.5f}, {"Mode", 3}, {"X", 1}, {"Y", 1}};
    d.layers.resize(2);
    d.layers[0].name = "Base Layer";
    d.layers[1].name = "Upper";
    // An index into stateMachines: the second layer runs its own machine, not the one of the base
    // layer.
    d.layers[1].stateMachine = 1;
    d.layers[1].blendingMode = 1;
    d.layers[1].defaultWeight = 0.5f;
    d.layers[1].skeletonMask = {{"Hips", 1.0f}};
    d.stateMachines.resize(2);
    AnimatorStateMachineDescription& m = d.stateMachines[0];
    m.name = "Base";
    m.defaultState = "Idle";
    m.states.resize(3);
    m.states[0].name = "Idle";
    m.states[0].motionSets = {0};
    m.states[0].motions = {ClipMotion(0)};
    AnimatorTransitionDescription go;
    go.destination = "Walk";
    go.duration = 0.25f;
    go.conditions = {{1, "Go"}};
    AnimatorTransitionDescription blend;
    blend.destination = "Blend";
    // Needs both the exit time and its condition on Mode, unlike the transition to Walk, which
    // depends on the trigger alone.
    blend.hasExitTime = true;
    blend.exitTime = 0.5f;
    blend.conditions = {{3, "Mode", 1}};
    m.states[0].transitions = {go, blend};
    m.states[1].name = "Walk";
    // The playback speed follows the parameter, which Play moves between 0 (standing still) and 2
    // (double speed).
    m.states[1].speedParameter = "Speed";
    m.states[1].motionSets = {0};
    m.states[1].motions = {ClipMotion(1)};
    AnimatorTransitionDescription stop;
    stop.destination = "Idle";
    stop.conditions = {{1, "Stop"}};
    m.states[1].transitions = {stop};
    m.states[2].name = "Blend";
    m.states[2].motionSets = {0};
    AnimatorMotionDescription tree;
    tree.nodes.resize(3);
    // Node 0 blends its two children by Speed, with one threshold per child. At 0.5 both clips
    // weigh the same; Play also goes up to 2, beyond the last threshold.
    tree.nodes[0].blendType = 0;
    tree.nodes[0].parameter = "Speed";
    tree.nodes[0].children = {1, 2};
    tree.nodes[0].thresholds = {0, 1};
    tree.nodes[1].clip = 0;
    tree.nodes[2].clip = 1;
    m.states[2].motions = {tree};
    AnimatorTransitionDescription any;
    any.destination = "Idle";
    // Belongs to the machine rather than to a state, so it can also interrupt Walk and Blend. Play
    // does reach -1 for Mode.
    any.conditions = {{4, "Mode", -1}};
    m.anyStateTransitions = {any};
    AnimatorStateMachineDescription& u = d.stateMachines[1];
    u.name = "Upper";
    u.defaultState = "Plane";
    u.states.resize(1);
    u.states[0].name = "Plane";
    u.states[0].motionSets = {0};
    AnimatorMotionDescription plane;
    plane.nodes.resize(4);
    // Blends over a plane by X and Y, with one position per child, so children and positions must
    // stay the same length.
    plane.nodes[0].blendType = 3;
    plane.nodes[0].parameter = "X";
    plane.nodes[0].parameterY = "Y";
    plane.nodes[0].children = {1, 2, 3};
    plane.nodes[0].positions = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    // Two leaves share clip 0, so one clip is sampled through different nodes of the tree.
    plane.nodes[1].clip = 0;
    plane.nodes[2].clip = 1;
    plane.nodes[3].clip = 0;
    u.states[0].motions = {plane};
    return d;
}

uint32_t Hash(const char* name) { return AnimatorStringToHash(name); }

// Runs a controller of either kind for eight frames. The input bytes drive the parameters in every
// mode; they edit the component only when asked to.
void Play(RuntimeAnimatorController& controller, const uint8_t* data, size_t size, bool editComponent)
{
    GameObject* root = CreateGameObjectWithComponents("root", {"Transform", "Animator"});
    GameObject* hips = CreateGameObjectWithComponents("Hips", {"Transform"});
    hips->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    Animator* animator = root->QueryComponent<Animator>();
    // Assigned before the stored form is written, so the edits below can also hit the reference to
    // the controller.
    animator->SetRuntimeAnimatorController(&controller);
    if (editComponent)
    {
        dynamic_array<UInt8> bytes = WriteStoredForm(*animator);
        ApplyEdits(bytes, data, size);
        ReadStoredForm(*animator, bytes);
        animator->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    // Comes after the edits, so the Animator starts up with the state that was read.
    root->Activate();
    for (int frame = 0; frame < 8; ++frame)
    {
        // Bytes are reused in turn: three bytes give frames 0 to 7 the bytes 0, 1, 2, 0, 1, 2, 0,
        // 1. Without input every frame uses 0, which also avoids a modulo by zero.
        const uint8_t b = size ? data[frame % size] : 0;
        // For example 0x47 sets the trigger, makes Stop true, Mode 0, Speed 4 / 30, X 0.5 and Y 0.
        if (b & 1) animator->SetTrigger(Hash("Go"));
        animator->SetBool(Hash("Stop"), (b & 2) != 0);
        // The top two bits give 0 to 3, shifted to -1 to 2, so both conditions on Mode can be met.
        animator->SetInteger(Hash("Mode"), static_cast<int>(b >> 6) - 1);
        // Bits 2 to 5 as a multiple of 4, at most 60 / 30 = 2. X and Y below reuse bits 2 and 3,
        // so they do not vary independently of Speed.
        animator->SetFloat(Hash("Speed"), (b & 0x3c) / 30.0f);
        animator->SetFloat(Hash("X"), (b & 4) ? 0.5f : -0.25f);
        animator->SetFloat(Hash("Y"), (b & 8) ? 1.5f : 0.0f);
        // An edited controller may leave no playable, hence the test. Eight steps of 0.13 make
        // 1.04 seconds, just past the end of the one-second clips.
        if (AnimatorControllerPlayable* p = animator->GetControllerPlayable())
            p->UpdateStateMachines(0.13f);
        // Stays empty when the Animator has no output; the frame pass is run all the same.
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        if (AnimationPlayableOutput* output = animator->GetOutput())
            outputs.push_back(output);
        AnimatorFramePass(outputs, true, true, false);
        AnimatorStateInfo info;
        animator->GetAnimatorStateInfo(0, 0, info);
        // The seed has two layers, but an edited controller may have fewer, so this also asks for
        // a layer that is not there.
        animator->GetAnimatorStateInfo(1, 1, info);
        animator->IsInTransition(0);
    }
    DestroyObjectImmediate(root);
    // Run after the root is gone and before the caller destroys the controller and clips, so
    // commands queued by then are handled while those objects still exist.
    GetDirectorManager().ProcessCommands();
}
} // namespace

// Runs once, before the first input. Classes are registered before type indices are assigned, and
// the message handler is initialised after the type callbacks.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    RegisterAnimationModuleClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    // Play needs a director manager, and one may already exist after the initialisation above, so
    // it is created only if absent.
    if (!GetDirectorManagerPtr())
        CreateDirectorManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Bit 0 takes precedence over bit 2: a first byte of 5 edits the component and leaves the
    // override controller out. Bit 1 combines with all modes.
    const bool editComponent = (data[0] & 1) != 0;
    s_ThroughTypeTree = (data[0] & 2) != 0;
    // The edits go to an override controller's stored form over the seed.
    const bool editOverride = (data[0] & 4) != 0;
    ++data;
    --size;
    AnimationClip* idle = MakeClip("Idle", 0.5f);
    AnimationClip* walk = MakeClip("Walk", 2.0f);
    AnimatorController* seed = Make<AnimatorController>();
    seed->SetName("seed");
    // This order defines the clip indices in the description: idle is 0 and walk is 1.
    seed->GetAnimationClips().push_back(PPtr<AnimationClip>(idle));
    seed->GetAnimationClips().push_back(PPtr<AnimationClip>(walk));
    std::string error;
    BuildAnimatorController(SeedDescription(), *seed, error);
    seed->AwakeAfterLoad(kDefaultAwakeFromLoad);
    AnimatorController* controller = seed;
    if (editOverride && !editComponent)
    {
        AnimatorOverrideController* authored = Make<AnimatorOverrideController>();
        // One pair of the seed's two clips, so the override list is not empty and its references
        // can be edited.
        authored->GetClips().push_back({PPtr<AnimationClip>(idle), PPtr<AnimationClip>(walk)});
        authored->SetBase(seed);
        dynamic_array<UInt8> bytes = WriteStoredForm(*authored);
        // Its bytes are a separate copy, so it can go at once. The seed must stay, because the
        // loaded override controller refers to it as its base.
        DestroyObjectImmediate(authored);
        ApplyEdits(bytes, data, size);
        AnimatorOverrideController* loaded = Make<AnimatorOverrideController>();
        ReadStoredForm(*loaded, bytes);
        loaded->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // Passes false because the edits already went into the override controller; the input now
        // only drives the parameters.
        Play(*loaded, data, size, false);
        // Users go before what they use: the override controller, then its base, then the clips.
        DestroyObjectImmediate(loaded);
        DestroyObjectImmediate(seed);
        DestroyObjectImmediate(idle);
        DestroyObjectImmediate(walk);
        return 0;
    }
    if (!editComponent)
    {
        // References to the clips are part of these bytes, so both clips stay alive while the
        // fresh controller is loaded and played.
        dynamic_array<UInt8> bytes = WriteStoredForm(*seed);
        ApplyEdits(bytes, data, size);
        controller = Make<AnimatorController>();
        ReadStoredForm(*controller, bytes);
        controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // Only the fresh controller is left. When the component is edited instead, controller is
        // still the seed, so the one destroy after Play fits both cases.
        DestroyObjectImmediate(seed);
    }
    Play(*controller, data, size, editComponent);
    DestroyObjectImmediate(controller);
    DestroyObjectImmediate(idle);
    DestroyObjectImmediate(walk);
    return 0;
}
