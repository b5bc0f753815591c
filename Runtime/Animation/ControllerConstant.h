/*
 * Records refer to one another in two ways: a parent holds its detail records through OffsetPtr or
 * BlobArray, while other references are plain numbers that must lie within the target array.
 * Reading starts at ControllerConstant, goes from a layer by m_StateMachineIndex to a state
 * machine, then to its states, transitions and blend trees. BlobAt turns such a number into a
 * pointer or null. ValidateControllerConstant has to succeed first, because code working from
 * these records dereferences without testing.
 */
#pragma once
// The read-only description of an animator controller: layers with their
// masks, state machines with states, transitions, conditions and selectors,
// blend trees, and the parameters with their default values. One blob in the
// controller's block allocator; every record is reached through a
// self-relative offset and nothing is freed on its own.

#include <cstdint>

#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Math/Vector2.h"

namespace kinetra
{
enum { kSelectorStateEncoding = 30000 };
// The largest uint32_t is below no array size, so a bounds test such as the one in BlobAt turns
// this marker into null without a special case.
const uint32_t kNoneIndex = 0xFFFFFFFFu;

// These numbers are compared with the m_Type stored in the value description, so existing ones
// must keep their meaning; 2 and 5 are not assigned here.
enum ValueType
{
    kValueTypeFloat = 1,
    kValueTypeInt = 3,
    kValueTypeBool = 4,
    kValueTypePosition = 6,
    kValueTypeQuaternion = 7,
    kValueTypeScale = 8,
    kValueTypeTrigger = 9
};

// Ends with the signature of Transfer and no body, so the semicolon after each use completes a
// member template declaration. The definition has to be supplied separately for every record type.
#define KINETRA_BLOB_RECORD(name)                                  \
    static const char* GetTypeString() { return name; }            \
    static bool MightContainPPtr() { return false; }               \
    template<class TransferFunction> void Transfer(TransferFunction& transfer)

struct HumanPoseMask
{
    KINETRA_BLOB_RECORD("HumanPoseMask");
    uint32_t word0 = 0, word1 = 0, word2 = 0;
};

struct SkeletonMaskElement
{
    KINETRA_BLOB_RECORD("SkeletonMaskElement");
    uint32_t m_PathHash = 0;
    float m_Weight = 0;
};

struct SkeletonMask
{
    KINETRA_BLOB_RECORD("SkeletonMask");
    BlobArray<SkeletonMaskElement> m_Data;
};

struct LayerConstant
{
    KINETRA_BLOB_RECORD("LayerConstant");
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0; // 1 additive, else override
    float m_DefaultWeight = 0;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
};

// Numbering starts at 1, so a zero in m_ConditionMode matches none of the modes; a
// default-constructed condition is kConditionIf.
enum ConditionMode
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionExitTime = 5,
    kConditionEquals = 6,
    kConditionNotEqual = 7
};

struct ConditionConstant
{
    KINETRA_BLOB_RECORD("ConditionConstant");
    uint32_t m_ConditionMode = kConditionIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0;
    float m_ExitTime = 0;
};

struct TransitionConstant
{
    KINETRA_BLOB_RECORD("TransitionConstant");
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
};

struct SelectorTransitionConstant
{
    KINETRA_BLOB_RECORD("SelectorTransitionConstant");
    uint32_t m_Destination = 0;
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
};

struct SelectorStateConstant
{
    KINETRA_BLOB_RECORD("SelectorStateConstant");
    BlobArray<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct Blend1dDataConstant
{
    KINETRA_BLOB_RECORD("Blend1dDataConstant");
    BlobArray<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    KINETRA_BLOB_RECORD("MotionNeighborList");
    BlobArray<uint32_t> m_NeighborArray;
};

struct Blend2dDataConstant
{
    KINETRA_BLOB_RECORD("Blend2dDataConstant");
    BlobArray<Vector2f> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    BlobArray<Vector2f> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectDataConstant
{
    KINETRA_BLOB_RECORD("BlendDirectDataConstant");
    BlobArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
};

enum BlendTreeType
{
    kBlendSimple1D = 0,
    kBlendSimpleDirectional2D = 1,
    kBlendFreeformDirectional2D = 2,
    kBlendFreeformCartesian2D = 3,
    kBlendDirect = 4
};

struct BlendTreeNodeConstant
{
    KINETRA_BLOB_RECORD("BlendTreeNodeConstant");
    // Holds a BlendTreeType as a raw number. The default 0 equals kBlendSimple1D, so a node left
    // untouched reads as a 1D blend and not as untyped.
    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = kNoneIndex;
    uint32_t m_BlendEventYID = kNoneIndex;
    BlobArray<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // Starts as kNoneIndex because 0 would be a usable clip number.
    uint32_t m_ClipID = kNoneIndex;
    float m_Duration = 0;
    float m_CycleOffset = 0;
    bool m_Mirror = false;
};

struct BlendTreeConstant
{
    KINETRA_BLOB_RECORD("BlendTreeConstant");
    BlobArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
};

struct StateConstant
{
    KINETRA_BLOB_RECORD("StateConstant");
    BlobArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // Signed, unlike the other index fields: a negative entry passed on as uint32_t becomes a huge
    // number, -1 for example 0xFFFFFFFF, and fails a bounds test.
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_TimeParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;
};

struct StateMachineConstant
{
    KINETRA_BLOB_RECORD("StateMachineConstant");
    BlobArray<OffsetPtr<StateConstant>> m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    BlobArray<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    // The default 0 is in range only when the machine has at least one state.
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
};

// One array per storage type. The same layout serves as the defaults inside the blob and as the
// live values of a ControllerState, which lets ValueArrayCopy fill the second from the first.
struct ValueArray
{
    KINETRA_BLOB_RECORD("ValueArray");
    BlobArray<float3> m_PositionValues;
    BlobArray<float4> m_QuaternionValues;
    BlobArray<float3> m_ScaleValues;
    BlobArray<float> m_FloatValues;
    BlobArray<int32_t> m_IntValues;
    BlobArray<bool> m_BoolValues;
};

struct ControllerConstant
{
    KINETRA_BLOB_RECORD("ControllerConstant");
    BlobArray<OffsetPtr<LayerConstant>> m_LayerArray;
    BlobArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    // May be null: MakeControllerState then skips the copy and keeps the values as
    // CreateValueArray made them.
    OffsetPtr<ValueArray> m_DefaultValues;
};

// Blob arrays read as plain C++: element i, or null past the end.
template<class T>
inline T* BlobAt(const BlobArray<OffsetPtr<T>>& array, uint32_t i)
{
    // With three entries, 2 gives the last and 3 gives null. An entry in range can itself hold a
    // null offset, so callers that dereference directly rely on validation as well as on their
    // loop bound.
    return i < array.Size() ? array.Begin()[i].Get() : nullptr;
}

// Checks every index the evaluation code follows without testing it: layer
// to state machine and motion set, value indices, default states, blend-tree
// indices and children, clip ids, table sizes. False with the first problem
// in `reason`; such a controller does not play.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, core::string& reason);
} // namespace kinetra
