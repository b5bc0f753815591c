/*
 * Lays out a muscle clip as plain records meant to sit in a single blob. ClipMuscleConstant is the
 * root: through m_Clip it reaches the streamed, dense and constant curve data, and beside that it
 * holds the start and stop poses, the loop flags and the per-curve deltas used for root motion.
 * m_IndexArray ties these together, since it turns a channel number into a position that serves
 * both the sampled values and m_ValueArrayDelta. Links are distances from their own field, so the
 * blob can move only as a whole.
 */
#pragma once
// The compiled form of a clip that the animator runtime plays: one blob in
// the clip's block allocator whose nested records and arrays are reached
// through self-relative offsets.

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/SerializeUtility.h"

// A signed offset from the offset field to its target; 0 is null.
template<class T>
struct OffsetPtr
{
    int64_t offset = 0;

    bool IsNull() const { return offset == 0; }
    T* Get() const { return offset ? reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + offset) : nullptr; }
    // The distance is taken from this field's own address, so Set has to run on the field where it
    // will stay. Copying one OffsetPtr elsewhere keeps the distance, not the target: a field at
    // 100 pointing to 160 holds 60, and its copy at 200 would point to 260.
    void Set(T* target) { offset = target ? reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this) : 0; }
    T* operator->() const { return Get(); }
};

// An element count and the first element.
template<class T>
struct BlobArray
{
    uint32_t count = 0;
    OffsetPtr<T> data;

    T* Begin() const { return data.Get(); }
    // A null data pointer gives 0 whatever count says, so a loop bounded by Size does not touch a
    // missing array.
    uint32_t Size() const { return data.IsNull() ? 0 : count; }
};

namespace kinetra
{
struct float3
{
    static const char* GetTypeString() { return "float3"; }
    static bool MightContainPPtr() { return false; }
    static constexpr TransferMetaFlags GetTransferMetaFlags() { return kTransferAsValueType; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    float x = 0, y = 0, z = 0;
};
struct float4
{
    static const char* GetTypeString() { return "float4"; }
    static bool MightContainPPtr() { return false; }
    static constexpr TransferMetaFlags GetTransferMetaFlags() { return kTransferAsValueType; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    float x = 0, y = 0, z = 0, w = 0;
};
// The defaults form the identity, which the root motion code relies on when it starts a product
// from a fresh xform.
struct xform
{
    static const char* GetTypeString() { return "xform"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    float3 t;
    float4 q{0, 0, 0, 1};
    float3 s{1, 1, 1};
};

struct HumanGoal
{
    static const char* GetTypeString() { return "HumanGoal"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    xform m_X;
    float m_WeightT = 0;
    float m_WeightR = 0;
    float3 m_HintT;
    float m_HintWeightT = 0;
};

struct HandPose
{
    static const char* GetTypeString() { return "HandPose"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    enum { kDoFCount = 20 };
    xform m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0, m_CloseOpen = 0, m_InOut = 0, m_Grab = 0;
};

struct HumanPose
{
    static const char* GetTypeString() { return "HumanPose"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    enum { kGoalCount = 4, kDoFCount = 55, kTDoFCount = 21 };
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    // Root motion takes elements 0 and 1 as the left and right foot.
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};
    float3 m_TDoFArray[kTDoFCount];
};

struct ValueConstant
{
    static const char* GetTypeString() { return "ValueConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_ID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;
};
struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;
};
struct StreamedClip
{
    BlobArray<uint32_t> data;
    uint32_t curveCount = 0;
};
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0;
    float m_BeginTime = 0;
    BlobArray<float> m_SampleArray;
};
struct ConstantClip
{
    BlobArray<float> data;
};
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
};
// The value of one curve at the start and at the stop of the clip.
struct ValueDelta
{
    static const char* GetTypeString() { return "ValueDelta"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    float m_Start = 0;
    float m_Stop = 0;
};

struct ClipMuscleConstant
{
    enum { kIndexArrayCapacity = 200 };
    ClipMuscleConstant();

    // The change that closes the loop, leading from the stop pose back to the start pose. Its
    // goals are composed onto the feet in proportion to the loop time.
    HumanPose m_DeltaPose;
    xform m_StartX, m_StopX, m_LeftFootStartX, m_RightFootStartX;
    float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0;
    float m_StopTime = 1;
    float m_OrientationOffsetY = 0;
    float m_Level = 0;
    float m_CycleOffset = 0;
    float m_AverageAngularSpeed = 0;
    // Maps a channel to its value position. A negative or too large entry means the clip lacks
    // that channel, and readers then use a default.
    int32_t m_IndexArray[kIndexArrayCapacity];
    BlobArray<ValueDelta> m_ValueArrayDelta;
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
};
} // namespace kinetra
