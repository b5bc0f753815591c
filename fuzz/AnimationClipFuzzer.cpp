// Stored forms of animation clips and of the Animation component. A seed
// clip with every curve kind, events and a compiled muscle clip (streamed,
// dense and constant data) is written in its stored form; the input's edits
// are applied (a 16-bit length that may cut the form short, then pairs of a
// 16-bit offset and a byte) and the result read into a fresh clip, woken as
// a load does, and played by an Animation component on an animated
// hierarchy. The first byte picks compressed rotations, the muscle clip and
// whether the component's own stored form is edited instead.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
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
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::ApplyEdits;
using fuzzsupport::WriteStoredForm;

// Overwrites the object's fields from the bytes. It does not wake the object: each caller follows
// it with AwakeAfterLoad. The bytes must stay alive until End, as the reader works on them through
// the cacher.
void ReadStoredForm(Object& object, const dynamic_array<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferInstructionFlags, kMemDefault);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// Creates an object of exactly type T that has not been woken. The caller owns it and ends it with
// DestroyObjectImmediate.
template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Two keys at 0 and 1, so every seed curve spans one second. Only time and value are set; the rest
// of a key keeps what its constructor gave it.
template<class Curve, class Value>
void AddKeys(Curve& curve, const Value& a, const Value& b)
{
    typename Curve::Keyframe k0, k1;
    k0.time = 0;
    k0.value = a;
    k1.time = 1;
    k1.value = b;
    curve.AddKey(k0);
    curve.AddKey(k1);
}

// The memory comes from the clip's own blob allocator and is not freed here. If the allocation
// fails the array is left as it was.
template<class T>
void FillBlob(AnimationClip& clip, BlobArray<T>& array, uint32_t count, T value)
{
    T* data = static_cast<T*>(clip.GetBlobAllocator().Allocate(sizeof(T) * count, alignof(T)));
    if (!data)
        return;
    for (uint32_t i = 0; i < count; ++i)
        data[i] = value;
    // Count and pointer are set together, after the elements are filled, so the array never
    // announces elements that are not there.
    array.count = count;
    array.data.Set(data);
}

// The curve paths "a" and "a/b" must match the names and nesting of the objects that Play creates,
// or the curves would find nothing to animate.
AnimationClip* MakeSeedClip(bool compressed, bool muscle)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("seed");
    clip->SetLegacy(true);
    clip->SetCompressed(compressed);
    QuaternionCurve rotation;
    rotation.path = "a";
    // From no rotation to 90 degrees about y: 0.7071068 is both the sine and the cosine of the 45
    // degree half angle.
    AddKeys(rotation.curve, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0.7071068f, 0, 0.7071068f));
    clip->GetRotationCurves().push_back(rotation);
    Vector3Curve position;
    position.path = "a/b";
    AddKeys(position.curve, Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    clip->GetPositionCurves().push_back(position);
    Vector3Curve euler;
    // The same path as the quaternion curve, so two kinds of rotation curve compete for one
    // transform.
    euler.path = "a";
    AddKeys(euler.curve, Vector3f(0, 0, 0), Vector3f(0, 90, 0));
    clip->GetEulerCurves().push_back(euler);
    Vector3Curve scale;
    scale.path = "";
    AddKeys(scale.curve, Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    clip->GetScaleCurves().push_back(scale);
    FloatCurve active;
    active.path = "a/b";
    // Falls from 1 to 0 over the second, so playback also drives the active flag of a game object,
    // not only transforms.
    active.attribute = "m_IsActive";
    active.classID = TypeOf<GameObject>();
    AddKeys(active.curve, 1.0f, 0.0f);
    clip->GetFloatCurves().push_back(active);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Half";
    event.data = "text";
    clip->GetEvents().push_back(event);
    if (muscle)
    {
        kinetra::ClipMuscleConstant* constant = clip->CreateMuscleClip(1024);
        // Without a muscle constant, or without memory for its data below, the clip goes on with
        // its ordinary curves.
        if (constant)
        {
            kinetra::Clip* data = static_cast<kinetra::Clip*>(clip->GetBlobAllocator().Allocate(sizeof(kinetra::Clip), alignof(kinetra::Clip)));
            if (data)
            {
                // The allocator returns raw memory, so the constructor has to run before any
                // member is written.
                new (data) kinetra::Clip();
                FillBlob<uint32_t>(*clip, data->m_StreamedClip.data, 8, 0x3F800000u);
                data->m_StreamedClip.curveCount = 2;
                // Six samples are three frames of two curves. The frame and curve counts set next
                // must multiply to this length.
                FillBlob<float>(*clip, data->m_DenseClip.m_SampleArray, 6, 0.25f);
                data->m_DenseClip.m_FrameCount = 3;
                data->m_DenseClip.m_CurveCount = 2;
                data->m_DenseClip.m_SampleRate = 30;
                FillBlob<float>(*clip, data->m_ConstantClip.data, 3, 1.0f);
                // Linked only after its three parts are filled.
                constant->m_Clip.Set(data);
            }
            constant->m_LoopTime = true;
            clip->SetMuscleClipSize(1024);
        }
    }
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return clip;
}

// Plays the clip on the chain root, a, b. The input is used here only when the component's stored
// form is edited.
void Play(AnimationClip& clip, const uint8_t* data, size_t size, bool editComponent)
{
    GameObject* root = CreateGameObjectWithComponents("root", {"Transform", "Animation"});
    GameObject* a = CreateGameObjectWithComponents("a", {"Transform"});
    GameObject* b = CreateGameObjectWithComponents("b", {"Transform"});
    a->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    b->QueryComponent<Transform>()->SetParent(a->QueryComponent<Transform>());
    Animation* animation = root->QueryComponent<Animation>();
    animation->SetClip(&clip);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(&clip));
    // The clip is both the default clip and in the list, and is then played by its name as read,
    // so an edited name is looked up in its edited form.
    animation->SetClips(clips);
    if (editComponent)
    {
        // Written after the clip was assigned, so the edits can also hit the component's
        // references to it.
        dynamic_array<UInt8> bytes = WriteStoredForm(*animation);
        ApplyEdits(bytes, data, size);
        ReadStoredForm(*animation, bytes);
        animation->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    // Activated only now, so the component starts up with the edited state.
    root->Activate();
    // Immediate play, a cross-fade and a queued cross-fade of the same clip, so the states they
    // create overlap.
    animation->Play(clip.GetName(), 0);
    animation->CrossFade(clip.GetName(), 0.2f, 0);
    animation->QueueCrossFade(clip.GetName(), 0, 0, 0.1f);
    // The times are 0, 0.3, 0.6, 0.9, 1.2 and 1.5. For the unedited clip they step over the event
    // at 0.5 and the last key at 1.
    for (int frame = 0; frame < 6; ++frame)
        animation->UpdateAnimation(frame * 0.3);
    animation->Sample();
    const Vector3f p = b->QueryComponent<Transform>()->GetLocalPosition();
    (void)p;
    // The clip is left alone: it belongs to the caller, which destroys it after this returns.
    DestroyObjectImmediate(root);
}
}

// Called once by libFuzzer before the first input. The order matters: all classes are registered
// before type indices are assigned, and the message handler is initialised last, when the types
// and their callbacks are in place.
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Bit 0 is compression, bit 1 the muscle clip, bit 2 the component. A value of 5 gives a
    // compressed clip without muscle data and edits the component.
    const uint8_t mode = data[0];
    // The mode byte is dropped, so the edits begin with the second byte of the input.
    ++data;
    --size;
    AnimationClip* seed = MakeSeedClip((mode & 1) != 0, (mode & 2) != 0);
    const bool editComponent = (mode & 4) != 0;
    // When the component is edited, the seed itself is played unchanged.
    AnimationClip* clip = seed;
    if (!editComponent)
    {
        dynamic_array<UInt8> bytes = WriteStoredForm(*seed);
        ApplyEdits(bytes, data, size);
        clip = Make<AnimationClip>();
        ReadStoredForm(*clip, bytes);
        clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // The bytes are a separate copy, so the seed can go once the fresh clip is loaded. From
        // here on there is one clip to destroy in either case.
        DestroyObjectImmediate(seed);
    }
    float start = 0, stop = 0;
    // Asked before playback, so range and length are also computed straight from the curves as
    // loaded.
    clip->GetRange(start, stop);
    (void)clip->GetLength();
    Play(*clip, data, size, editComponent);
    DestroyObjectImmediate(clip);
    return 0;
}
