#pragma once
// The playback state of one clip inside one legacy Animation component:
// unwrapped and wrapped time, speed, weight and its fade, layer, wrap and
// blend modes, the per-binding curve table and the event cursor.

#include <cstdint>
#include <map>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

class Animation;
class Transform;

enum WrapMode
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8
};

enum AnimationBlendMode
{
    kAnimationBlendModeBlend = 0,
    kAnimationBlendModeAdditive = 1
};

// Maps a time into the clip range by the wrap mode.
float WrapTime(float start, float end, int32_t wrapMode, float t);
// The binding layer's clearing of a destroyed state's managed wrapper.
void SetAnimationStateWrapperClearFunction(void (*clear)(ScriptingObjectPtr wrapper));

class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kAutoCleanup = 0x8,
        kOwnsCurves = 0x10,
        kFadeOutStarted = 0x20,
        kDestroy = 0x40,
        kHasEvents = 0x80,
        kClone = 0x100,
        kCursorMask = 0x600,
        kCursorReseek = 0x200,
        kCursorNotFound = 0x400,
        kCursorParked = 0x600
    };
    enum DirtyBits
    {
        kRebind = 1,
        kResort = 2
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool clone, double globalTime);
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    void SetTime(double seconds);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetWrappedTime(float t) { m_WrappedTime = t; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetFadeOutLength(float seconds) { m_FadeOutLength = seconds; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    void FadeTo(bool stopWhenFaded, float target, float length);
    void SetWeightImmediate(bool stopWhenFaded, float weight);
    // The weight alone: a running fade continues from it.
    void SetWeight(float weight) { m_Weight = weight; }
    float GetWeight() const { return m_Weight; }
    void Stop();
    bool UpdateAnimationState(double globalTime, Animation& owner);
    bool UpdateFading(float dt);
    void BeginFinalSample();
    void EndFinalSample();

    void AddMixingTransform(Transform& transform, bool recursive);
    bool IsMixingTransform(Transform& transform) const;
    bool HasMixingTransforms() const { return !m_MixingTransforms.empty(); }

    void AllocateCurves(int count);
    void ReleaseCurves();
    void CopyCurvesFrom(AnimationState& other);
    const void** GetCurves() const { return m_Curves; }
    void SetCurve(int index, const void* curve) { m_Curves[index] = curve; }
    int GetCurveCount() const { return m_CurveCount; }

    // Clip changes through the clip's state list.
    void OnClipChanged(bool destroyed);

    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer) { m_Layer = layer; m_DirtyMask |= kResort; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    uint16_t GetFlags() const { return m_Flags; }
    void SetFlags(uint16_t flags) { m_Flags = flags; }
    bool IsMarkedForDestroy() const { return (m_Flags & kDestroy) != 0; }
    void MarkForDestroy() { m_Flags |= kDestroy; }
    void SetAutoCleanup() { m_Flags |= kAutoCleanup; }
    bool IsClone() const { return (m_Flags & kClone) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    int32_t TakeDirtyMask() { const int32_t mask = m_DirtyMask; m_DirtyMask = 0; return mask; }
    void SetDirtyMask(int32_t mask) { m_DirtyMask = mask; }
    void RequestReseek() { m_Flags = static_cast<uint16_t>((m_Flags & ~kCursorMask) | kCursorReseek); }

    AnimationClip* GetClip() const { return m_Clip; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeEnd() const { return m_RangeEnd; }
    float GetLength() const { return m_RangeEnd; }
    float GetStopTime() const { return m_StopTime; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const core::string& name) { m_ParentName = name; }
    ScriptingGCHandle& GetManagedWrapper() { return m_Wrapper; }
    int32_t GetEventIndex() const { return m_EventIndex; }

private:
    friend struct AnimationEventWindows;
    void RecomputeStopTime();
    void ReadClipRange();
    bool StepFade(bool finish, float step);
    bool FireEventWindows(Animation& owner, float w0, float w, float delta);
    bool FireEvents(Animation& owner, bool forward, bool reversed, float windowEnd, float c, float d);

    ScriptingGCHandle m_Wrapper;
    const void** m_Curves;
    int m_CurveCount;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastGlobalTime;
    int32_t m_Layer;
    float m_Speed;
    float m_EffectiveSpeed;
    float m_StopTime;
    float m_FadeOutLength;
    float m_FadeTarget;
    uint16_t m_Flags;
    int32_t m_EventIndex;
    int32_t m_DirtyMask;
    int32_t m_WrapMode;
    int32_t m_BlendMode;
    float m_FadeSpeed;
    float m_StopWrappedTime;
    float m_SavedWeight;
    float m_RangeStart;
    float m_RangeEnd;
    AnimationClip* m_Clip;
    AnimationStateLink m_ClipLink;
    core::string m_Name;
    core::string m_ParentName;
    std::map<int32_t, bool> m_MixingTransforms;
};
