// Stored forms of avatars. A seed humanoid avatar (legs, spine, head and arms
// with default joint frames) or a generic one over the same rig is built from
// a rig description and written in its stored form; the input's edits are
// applied (a 16-bit length that may cut the form short, then pairs of a
// 16-bit offset and a byte) and the result read into a fresh avatar. A
// figure with one transform per rig node and an Animator then plays a muscle
// clip through that avatar for a few frames, with IK goals, hints and look-at
// set from the input in "OnAnimatorIK". The first byte picks the generic or
// humanoid seed, the type-tree or binary reader, and which IK parts are set.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerBuilder.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Animator/HumanoidRig.h"

// Hears "OnAnimatorIK" and sets the goals the input gives.
class FuzzIKReceiver : public Velmo::Component
{
    // Takes part only as a receiver: its message handler is the free function OnAnimatorIK below,
    // bound to this type in LLVMFuzzerInitialize.
    DECLARE_OBJECT_CLASS(FuzzIKReceiver, Velmo::Component)
public:
    FuzzIKReceiver(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};
TypeRecord FuzzIKReceiver::s_TypeRecord;

namespace
{
using fuzzsupport::ApplyEdits;
using fuzzsupport::WriteStoredForm;

// Borrowed from the caller for one run and not owned. It points past the mode byte, at the same
// bytes that are also applied as edits to the avatar.
const uint8_t* s_Input = nullptr;
size_t s_InputSize = 0;
// Bit 1 picks the generic rig and 2 the type-tree reader. Bits 4, 8, 16 and 32 turn on position
// goals, rotation goals, hints and look-at.
uint8_t s_Mode = 0;

// Indices wrap, so callers may use offsets without a range check: with 10 bytes, index 103 reads
// byte 3. With no bytes after the mode byte every index gives 0.
uint8_t InputByte(size_t i) { return s_InputSize ? s_Input[i % s_InputSize] : 0; }

// Values across the range that matters, with a few that do not belong.
float InputValue(size_t i)
{
    const uint8_t b = InputByte(i);
    switch (b & 0xf0)
    {
    case 0xf0: return b & 1 ? 1e30f : -1e-30f;
    case 0xe0: return b & 1 ? __builtin_nanf("") : __builtin_inff();
    // Bytes 0 to 223 map evenly to -2.8 up to 2.775, with 112 giving 0. An empty input therefore
    // yields -2.8 everywhere, not zero.
    default: return (static_cast<int>(b) - 112) / 40.0f;
    }
}

void OnAnimatorIK(void* receiver, int, MessageData& data)
{
    FuzzIKReceiver& r = *static_cast<FuzzIKReceiver*>(receiver);
    // MakeFigure puts the Animator and this receiver on the same root object, which is why a
    // lookup on the receiver's own object finds it.
    Animator* a = r.GetGameObject().QueryComponent<Animator>();
    if (!a)
        return;
    // The message's payload shifts the window, so calls with different payloads read different
    // bytes: payload 0 starts at 3, payload 1 at 10.
    const size_t base = static_cast<size_t>(data.data) * 7 + 3;
    for (int goal = kinetra::kLeftFootGoal; goal <= kinetra::kRightHandGoal; ++goal)
    {
        // Each goal has a stride of 11 bytes. With payload 1, goal value 2 starts at 10 + 22 = 32.
        const size_t at = base + goal * 11;
        if (s_Mode & 4)
        {
            a->SetIKPosition(goal, Vector3f(InputValue(at), InputValue(at + 1), InputValue(at + 2)));
            // Weights go in as they come from InputValue, so they may be negative, above one,
            // infinite or NaN.
            a->SetIKPositionWeight(goal, InputValue(at + 3));
        }
        if (s_Mode & 8)
        {
            a->SetIKRotation(goal, Quaternionf(InputValue(at + 4), InputValue(at + 5), InputValue(at + 6), InputValue(at + 7)));
            a->SetIKRotationWeight(goal, InputValue(at + 8));
        }
        if (s_Mode & 16)
        {
            // The hint needs four values but only two bytes of the stride are left, so its z and
            // its weight reuse the bytes of the position goal's x and y.
            a->SetIKHintPosition(goal, Vector3f(InputValue(at + 9), InputValue(at + 10), InputValue(at)));
            a->SetIKHintPositionWeight(goal, InputValue(at + 1));
        }
    }
    if (s_Mode & 32)
    {
        a->SetLookAtPosition(Vector3f(InputValue(base + 50), InputValue(base + 51), InputValue(base + 52)));
        a->SetLookAtWeight(InputValue(base + 53), InputValue(base + 54), InputValue(base + 55), InputValue(base + 56), InputValue(base + 57));
    }
}

// Both branches drive the same transfer method and differ only in the reader. The object must be
// freshly made; AwakeAfterLoad is left to the caller.
void ReadStoredForm(Object& object, const dynamic_array<UInt8>& bytes, bool throughTypeTree)
{
    if (throughTypeTree)
    {
        TypeTree tree(kMemTempAlloc);
        // The tree is generated from the object itself, so it describes the layout of the current
        // type while the bytes may have been cut or changed. It is declared before the reader,
        // which uses its root, and so outlives it.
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

// The static cast holds because the type asked for is T's own. No owner is attached: the caller
// ends each object with DestroyObjectImmediate.
template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A constant muscle clip: the body stands, and a handful of muscles take
// values from the input.
AnimationClip* MakeMuscleClip()
{
    // The order matters: entry i names the channel of values[i], and the first two entries get
    // fixed values in the loop below.
    static const char* const kChannels[] = {"RootT.y", "RootQ.w", "Spine Front-Back", "Head Nod Down-Up", "Left Upper Leg Front-Back",
                                            "Left Lower Leg Stretch", "Right Arm Down-Up", "Right Forearm Stretch", "Left Hand In-Out",
                                            "LeftFootT.x", "RightHandQ.y"};
    const size_t n = sizeof(kChannels) / sizeof(kChannels[0]);
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("Pose");
    kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(0);
    if (!muscle)
        return clip;
    muscle->m_StopTime = 1;
    muscle->m_LoopTime = true;
    // Both blocks come from the clip's own blob allocator, so nothing here frees them. If either
    // is null, the clip is returned without curve data.
    kinetra::Clip* data = static_cast<kinetra::Clip*>(clip->GetBlobAllocator().Allocate(sizeof(kinetra::Clip), alignof(kinetra::Clip)));
    float* values = static_cast<float*>(clip->GetBlobAllocator().Allocate(sizeof(float) * n, 4));
    if (data && values)
    {
        // The allocator hands out raw memory, so the Clip is constructed in place. The floats need
        // no such step, as the loop assigns each one.
        new (data) kinetra::Clip();
        // An empty first name is taken as the sign that the name table has not been built. The
        // lookups in the loop depend on it, so this comes first.
        if (kinetra::GetAnimatorBindingName(0).empty())
            kinetra::BuildAnimatorBindingNames();
        for (size_t i = 0; i < n; ++i)
        {
            // Root height and the rotation's w stay at 1 whatever the input is. The others read
            // from byte 100 + i, so "Spine Front-Back" at index 2 takes byte 102, wrapped to the
            // input's size.
            values[i] = i == 0 ? 1.0f : i == 1 ? 1.0f : InputValue(100 + i);
            GenericBinding b;
            // The attribute holds the name's index in the binding table, found through its hash,
            // and not the hash itself.
            b.attribute = static_cast<uint32_t>(kinetra::FindAnimatorBindingIndex(kinetra::ComputeNameHash(kChannels[i])));
            b.typeID = 95;
            b.customType = 8;
            clip->GetBindingConstant().genericBindings.push_back(b);
        }
        data->m_ConstantClip.data.data.Set(values);
        data->m_ConstantClip.data.count = static_cast<uint32_t>(n);
        muscle->m_Clip.Set(data);
    }
    clip->SetMuscleClipSize(1);
    return clip;
}

AnimatorControllerDescription OneStateController()
{
    AnimatorControllerDescription d;
    d.parameters = {{"Go", 9}};
    d.layers.resize(2);
    d.layers[0].name = "Base Layer";
    d.layers[1].name = "Arms";
    d.layers[1].stateMachine = 1;
    d.layers[1].blendingMode = 1;
    d.layers[1].defaultWeight = 0.5f;
    // Sized before the reference to element 0 is taken, since a later resize could move the
    // elements and leave m dangling.
    d.stateMachines.resize(2);
    AnimatorStateMachineDescription& m = d.stateMachines[0];
    m.name = "Base";
    m.defaultState = "Pose";
    m.states.resize(1);
    m.states[0].name = "Pose";
    m.states[0].motionSets = {0};
    AnimatorMotionDescription motion;
    motion.nodes.resize(1);
    // Refers to the controller's clip list by index; LLVMFuzzerTestOneInput puts its single clip
    // there before building.
    motion.nodes[0].clip = 0;
    m.states[0].motions = {motion};
    // Copied only once the first machine is complete, so both layers play the same state and only
    // the name differs.
    d.stateMachines[1] = m;
    d.stateMachines[1].name = "Arms";
    return d;
}

// Nodes must be listed parent first, with the root under the empty path, because each parent is
// looked up in byPath and used at once.
GameObject* MakeFigure(const AvatarDescription& rig)
{
    std::map<std::string, GameObject*> byPath;
    for (const AvatarNodeDescription& n : rig.nodes)
    {
        // For a path "A/B" the slash is at 1, giving name "B" and parent "A". A path "A" has no
        // slash, so it keeps its whole name and hangs under the root.
        const size_t slash = n.path.rfind('/');
        const std::string name = n.path.empty() ? "Figure" : n.path.substr(slash == std::string::npos ? 0 : slash + 1);
        GameObject* go = n.path.empty() ? CreateGameObjectWithComponents(name.c_str(), {"Transform", "Animator", "FuzzIKReceiver"})
                                        : CreateGameObjectWithComponents(name.c_str(), {"Transform"});
        if (!n.path.empty())
        {
            const std::string parent = slash == std::string::npos ? std::string() : n.path.substr(0, slash);
            go->QueryComponent<Transform>()->SetParent(byPath[parent]->QueryComponent<Transform>());
        }
        // Set after parenting, so the offset is relative to the final parent and SetParent cannot
        // alter it afterwards.
        go->QueryComponent<Transform>()->SetLocalPosition(Vector3f(n.t[0], n.t[1], n.t[2]));
        byPath[n.path] = go;
    }
    return byPath[""];
}

void Play(Avatar& avatar, AnimatorController& controller, const AvatarDescription& rig)
{
    GameObject* root = MakeFigure(rig);
    Animator* animator = root->QueryComponent<Animator>();
    // The avatar and controller are assigned while the figure is still inactive, so the Animator
    // already has both when Activate runs.
    animator->SetAvatar(&avatar);
    animator->SetRuntimeAnimatorController(&controller);
    root->Activate();
    for (int frame = 0; frame < 6; ++frame)
    {
        if (InputByte(frame) & 1)
            animator->SetTrigger(AnimatorStringToHash("Go"));
        // Frame 3 advances by zero to cover an update without elapsed time; the other five add up
        // to 0.5. The playable may be null, and then the frame pass still runs.
        if (AnimatorControllerPlayable* p = animator->GetControllerPlayable())
            p->UpdateStateMachines(frame == 3 ? 0.0f : 0.1f);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        if (AnimationPlayableOutput* output = animator->GetOutput())
            outputs.push_back(output);
        AnimatorFramePass(outputs, true, true, false);
        animator->IsHuman();
    }
    // The figure goes before Play returns, because the caller then destroys the controller, clip
    // and avatar it was using. Director commands are processed in between.
    DestroyObjectImmediate(root);
    GetDirectorManager().ProcessCommands();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    RegisterAnimationModuleClasses();
    // The receiver's type has to be registered before indices are assigned, and its message
    // callback set before the message handler is initialized below.
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FuzzIKReceiver>("FuzzIKReceiver", "", 19002, 0));
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().SetMessageCallback(TypeOf<FuzzIKReceiver>(), kAnimatorIK, &OnAnimatorIK, kAnimatorIK.parameterType);
    GetMessageHandler().Initialize();
    if (!GetDirectorManagerPtr())
        CreateDirectorManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    s_Mode = data[0];
    const bool generic = (s_Mode & 1) != 0;
    const bool throughTypeTree = (s_Mode & 2) != 0;
    // The mode byte is consumed here, so byte 0 for the edits and for InputByte is the second byte
    // of the input.
    ++data;
    --size;
    s_Input = data;
    s_InputSize = size;

    AvatarDescription rig = HumanoidRigDescription(1.0f, 0.7f);
    // Only the bone mapping is dropped. The nodes remain, so MakeFigure builds the same hierarchy
    // for both kinds.
    if (generic)
        rig.bones.clear();
    Avatar* seed = Make<Avatar>();
    seed->SetName("seed");
    std::string error;
    BuildAvatarFromDescription(rig, *seed, error);
    dynamic_array<UInt8> bytes = WriteStoredForm(*seed);
    // The stored bytes are all that is needed from the seed, so it can go before the edited form
    // is read.
    DestroyObjectImmediate(seed);
    ApplyEdits(bytes, data, size);
    Avatar* avatar = Make<Avatar>();
    ReadStoredForm(*avatar, bytes, throughTypeTree);
    avatar->AwakeAfterLoad(kDefaultAwakeFromLoad);

    AnimationClip* clip = MakeMuscleClip();
    AnimatorController* controller = Make<AnimatorController>();
    // Pushed before the build, as the description refers to this clip by index 0.
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    BuildAnimatorController(OneStateController(), *controller, error);
    controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Play(*avatar, *controller, rig);
    DestroyObjectImmediate(controller);
    DestroyObjectImmediate(clip);
    DestroyObjectImmediate(avatar);
    // The input buffer belongs to the caller and is valid only during this call, so no pointer to
    // it is kept.
    s_Input = nullptr;
    s_InputSize = 0;
    return 0;
}
