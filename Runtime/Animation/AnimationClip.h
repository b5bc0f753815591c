#pragma once
// One animation: the curve sets the legacy Animation component samples
// (rotation, Euler, position, scale, float and object-reference curves), the
// compiled muscle clip of the animator runtime with its binding tables, the
// events, bounds, sample rate and wrap mode.

#include <cstdint>

#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/AnimationCurve.h"

class AnimationState;

class MonoScript;
struct TypeRecord;
namespace Velmo { class Component; }




struct QuaternionCurve
{
    static const char* GetTypeString() { return "QuaternionCurve"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string path;
    AnimationCurveQuaternion curve;
    int32_t hash = 0;
};

struct Vector3Curve
{
    static const char* GetTypeString() { return "Vector3Curve"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string path;
    AnimationCurveVector3 curve;
    int32_t hash = 0;
};

struct FloatCurve
{
    static const char* GetTypeString() { return "FloatCurve"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string path;
    core::string attribute;
    const TypeRecord* classID = nullptr;
    PPtr<Object> script; // a MonoScript
    AnimationCurve curve;
    int32_t hash = 0;
};

struct PPtrKeyframe
{
    static const char* GetTypeString() { return "PPtrKeyframe"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    float time = 0;
    PPtr<Object> value;
};

struct PPtrCurve
{
    static const char* GetTypeString() { return "PPtrCurve"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string path;
    core::string attribute;
    const TypeRecord* classID = nullptr;
    PPtr<Object> script;
    dynamic_array<PPtrKeyframe> curve;
};

struct AnimatorStateInfo;
struct AnimatorClipInfo;

struct AnimationEvent
{
    static const char* GetTypeString() { return "AnimationEvent"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    float time = 0;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Filled while the event is being sent.
    AnimationState* stateSender = nullptr;
    const AnimatorStateInfo* animatorStateInfo = nullptr;
    const AnimatorClipInfo* animatorClipInfo = nullptr;
};

struct GenericBinding
{
    static const char* GetTypeString() { return "GenericBinding"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    int32_t typeID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
    // Run time only.
    uint8_t isEnumCurve = 0;
};

struct AnimationClipBindingConstant
{
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};
};

// What the animator recorded of one state's pass over a clip.
struct AnimationClipEventSpan
{
    AnimationClip* clip = nullptr;
    float currentTime = 0;
    float previousTime = 0;
    const AnimatorStateInfo* stateInfo = nullptr;
    const AnimatorClipInfo* clipInfo = nullptr;
    float speed = 1;
    bool keepTimeZeroEventsInLastLoop = false;
};

// An intrusive ring of the legacy states that play a clip.
struct AnimationStateLink
{
    AnimationStateLink* previous = this;
    AnimationStateLink* next = this;
    AnimationState* owner = nullptr;

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        previous->next = next;
        next->previous = previous;
        previous = next = this;
    }
    void InsertBefore(AnimationStateLink& head)
    {
        Unlink();
        previous = head.previous;
        next = &head;
        head.previous->next = this;
        head.previous = this;
    }
};

class AnimationClip : public Motion
{
    DECLARE_OBJECT_CLASS(AnimationClip, Motion)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<QuaternionCurve> QuaternionCurves;
    typedef dynamic_array<Vector3Curve> Vector3Curves;
    typedef dynamic_array<FloatCurve> FloatCurves;
    typedef dynamic_array<PPtrCurve> PPtrCurves;
    typedef dynamic_array<AnimationEvent> Events;

    AnimationClip(MemLabelId label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void SetName(const char* name) override;

    float GetMuscleDuration() const override;
    float GetMuscleAngularSpeed() const override;
    Vector3f GetMuscleVelocity() const override;
    float GetMuscleApparentSpeed() const override;
    bool AnimatesHumanoid() const override;
    bool LoopsTime() const override;
    bool IsLegacyClip() const override { return m_Legacy; }
    dynamic_array<PPtr<AnimationClip>> CollectClips();

    // The stop time of the range, not its length.
    float GetLength();
    // (start, stop); cached until the next change notification.
    void GetRange(float& start, float& stop);
    void InvalidateRange();

    bool HasMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
    kinetra::ClipMuscleConstant* GetMuscleClip() const { return HasMuscleClip() ? m_MuscleClip : nullptr; }
    kinetra::ClipMuscleConstant* GetMuscleClipPointer() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    void SetMuscleClipSize(uint32_t size) { m_MuscleClipSize = size; }
    orvane::memory::ChainedAllocator& GetBlobAllocator() { return m_BlobAllocator; }
    // Makes a default muscle clip in one reserved block of the given size.
    kinetra::ClipMuscleConstant* CreateMuscleClip(uint32_t reserveSize);

    void ClearCurves();
    void MarkModified(bool dropRuntimeData);
    // The clip-changed callback, when installed, with this clip.
    void NotifyStatesOfChange();
    void SendEventsInSpan(const AnimationClipEventSpan& span, Velmo::Component& receiver);

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    Events& GetEvents() { return m_Events; }
    const Events& GetEvents() const { return m_Events; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    AnimationStateLink& GetLegacyStateList() { return m_LegacyStates; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetLegacy() const { return m_Legacy; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    // The message "Animation Clip %s contains negative time keys..." once
    // per call, for the first rotation curve that starts below -0.00001.
    void WarnNegativeRotationKeys() const;
    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed) const;
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed);

    // False when the muscle clip got no memory: the read then fails.
    template<class TransferFunction> bool TransferMuscleClip(TransferFunction& transfer);

private:
    orvane::memory::ChainedAllocator m_BlobAllocator;
    AnimationStateLink m_LegacyStates;
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy;
    kinetra::ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    AnimationClipBindingConstant m_ClipBindingConstant;
    float m_CachedRangeStart;
    float m_CachedRangeStop;
    AABB m_Bounds;
    // Runtime only: a clip too short to send its events says so once.
    bool m_TooShortForEventsLogged = false;
};

// Copies the curves of the source between the two times into the
// destination, shifted to start at 0, optionally with a loop frame.
void CopyAnimationClipRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float timeA, float timeB);

// Called with the clip (null when it goes away) and its legacy state list
// whenever the clip changes; installed by the animation module
// (UpdateAnimationStatesForClip), null while the module is not started.
typedef void (*AnimationClipChangedCallback)(AnimationClip* clip, AnimationStateLink& states);
void SetAnimationClipChangedCallback(AnimationClipChangedCallback callback);
AnimationClipChangedCallback GetAnimationClipChangedCallback();

// The event dispatch the clip's span sending uses; installed by the module
// that dispatches events to scripts.
typedef bool (*FireAnimationEventFunction)(AnimationEvent& event, Velmo::Component& receiver, AnimationState* state,
                                           const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);
void SetFireAnimationEventFunction(FireAnimationEventFunction function);

void RegisterAnimationClipClasses();
