/*
 * Moves an animator controller between a stream and a blob of records linked by self-relative
 * offsets, and checks the result before use. One Transfer per record serves both reading and
 * writing, starting at ControllerConstant and descending through layers, state machines, states
 * and blend trees. Memory for the blob comes from the allocator of the innermost BlobTransferScope
 * on the current thread, so a scope has to be open while reading. Data of older versions is
 * converted as it is read. ValidateControllerConstant then walks the finished blob and reports the
 * first broken link or index as text.
 */
#include "Runtime/Animation/ControllerConstant.h"

#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Utilities/Word.h"

namespace kinetra
{
namespace
{
// Kept per thread, so transfers running on different threads each allocate from their own scope.
thread_local BlobTransferScope* t_CurrentScope = nullptr;

// A neighbour list travels through a plain array: the blob's own lists hold
// self-relative offsets and cannot be copied element by element.
struct NeighborListTemp
{
    dynamic_array<uint32_t> neighbors{kMemTempAlloc};
    static const char* GetTypeString() { return "MotionNeighborList"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 4; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(neighbors, "m_NeighborArray"); }
};

// Carries the neighbour lists of a 2D blend through temporary arrays in both directions. Writing
// copies the blob's lists out first; reading fills the temporaries and then builds new blob lists
// from them.
struct NeighborListsRef
{
    BlobArray<MotionNeighborList>* array;
    static const char* GetTypeString() { return "vector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<NeighborListTemp> temp(kMemTempAlloc);
        if (!transfer.IsReading())
        {
            temp.resize_initialized(array->Size());
            for (uint32_t i = 0; i < array->Size(); ++i)
            {
                const BlobArray<uint32_t>& n = array->Begin()[i].m_NeighborArray;
                if (n.Size())
                    temp[i].neighbors.assign(n.Begin(), n.Begin() + n.Size());
            }
        }
        transfer.TransferSTLStyleArray(temp);
        if (!transfer.IsReading())
            return;
        // The array is emptied before anything is allocated, and it gets its count and data only
        // after the last list is filled. If an allocation fails on the way, the early return
        // therefore leaves an empty array rather than a count with unfilled lists behind it.
        array->count = 0;
        array->data.Set(nullptr);
        MotionNeighborList* lists = NewBlobElements<MotionNeighborList>(static_cast<uint32_t>(temp.size()));
        if (!lists)
            return;
        for (size_t i = 0; i < temp.size(); ++i)
        {
            const uint32_t n = static_cast<uint32_t>(temp[i].neighbors.size());
            uint32_t* items = NewBlobElements<uint32_t>(n);
            // A null pointer counts as failure only when there are items to store; an empty list
            // may have none.
            if (n && !items)
                return;
            for (uint32_t k = 0; k < n; ++k)
                items[k] = temp[i].neighbors[k];
            lists[i].m_NeighborArray.count = n;
            // The offset is set on the list in its final place, since it is measured from its own
            // address and would point elsewhere if the list were moved afterwards.
            lists[i].m_NeighborArray.data.Set(items);
        }
        array->count = static_cast<uint32_t>(temp.size());
        array->data.Set(lists);
    }
};

// The obsolete per-state table of clip identifiers of older states.
struct LeafInfoTemp
{
    dynamic_array<uint32_t> ids{kMemTempAlloc};
    uint32_t indexOffset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ids, "m_IDArray");
        transfer.Transfer(indexOffset, "m_IndexOffset");
    }
};

// Older states named clips by identifier; the leaf table turns each
// identifier into its index. The comparison uses the value as read, so the
// last match wins. The walk is bounded by the table's own count.
void RemapLeafClipIDs(StateConstant& state, const dynamic_array<LeafInfoTemp>& leaves)
{
    for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.Size(); ++t)
    {
        BlendTreeConstant* tree = state.m_BlendTreeConstantArray.Begin()[t].Get();
        if (!tree)
            continue;
        for (uint32_t n = 0; n < tree->m_NodeArray.Size(); ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray.Begin()[n].Get();
            if (!node)
                continue;
            // Take a leaf table with identifiers 4 and 10 and an index offset of 10. A stored 4
            // matches the first entry and becomes 10. Comparing the updated value instead would
            // then match the second entry and turn it into 11. An identifier found in no table
            // stays as it was.
            const uint32_t stored = node->m_ClipID;
            for (const LeafInfoTemp& leaf : leaves)
                for (size_t l = 0; l < leaf.ids.size(); ++l)
                    if (leaf.ids[l] == stored)
                        node->m_ClipID = leaf.indexOffset + static_cast<uint32_t>(l);
        }
    }
}
// A value array that records whether the stream had it.
template<class T>
struct FoundValuesRef
{
    BlobArray<T>* array;
    // Set only when the transfer enters this wrapper, so the caller has to start it as false and
    // can then tell an absent field from an empty array.
    bool* found;
    static const char* GetTypeString() { return "vector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        *found = true;
        BlobValuesRef<T>{array}.Transfer(transfer);
    }
};
} // namespace

// The scope that was current is saved before this one replaces it, which lets scopes nest. They
// have to end in reverse order on the thread that opened them, because the destructor simply puts
// the saved one back.
BlobTransferScope::BlobTransferScope(memory::Allocator& allocator) : m_Allocator(allocator), m_Previous(t_CurrentScope)
{
    t_CurrentScope = this;
}

BlobTransferScope::~BlobTransferScope() { t_CurrentScope = m_Previous; }

BlobTransferScope* BlobTransferScope::Current() { return t_CurrentScope; }

// Returns null in two cases: no scope is open on this thread, or the allocator has no memory to
// give. Only the second marks the scope as failed, which lets the scope's owner learn of a failure
// deep inside a nested Transfer without each level passing it up.
void* AllocateBlobMemory(size_t size, size_t alignment)
{
    BlobTransferScope* scope = t_CurrentScope;
    if (!scope)
        return nullptr;
    void* memory = scope->GetAllocator().Allocate(size, alignment);
    if (!memory)
        scope->MarkFailed();
    return memory;
}

template<class TransferFunction>
void HumanPoseMask::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(word0, "word0");
    transfer.Transfer(word1, "word1");
    transfer.Transfer(word2, "word2");
}

template<class TransferFunction>
void SkeletonMaskElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PathHash, "m_PathHash");
    transfer.Transfer(m_Weight, "m_Weight");
}

template<class TransferFunction>
void SkeletonMask::Transfer(TransferFunction& transfer)
{
    TransferBlobValues(transfer, m_Data, "m_Data");
}

template<class TransferFunction>
void LayerConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
    transfer.Transfer(m_BodyMask, "m_BodyMask");
    TransferBlobPointer(transfer, m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(m_Binding, "m_Binding");
    // The cast inside the string is part of the field name given to the transfer, not code that
    // runs. Tidying it would name a different field.
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(m_IKPass, "m_IKPass");
    transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    // Padding is part of the stream layout. The order of the calls and each Align have to stay as
    // they are, or the fields that follow would be read from the wrong position.
    transfer.Align();
}

template<class TransferFunction>
void ConditionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ConditionMode, "m_ConditionMode");
    transfer.Transfer(m_EventID, "m_EventID");
    transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
}

template<class TransferFunction>
void TransitionConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobPointers(transfer, m_ConditionConstantArray, "m_ConditionConstantArray");
    transfer.Transfer(m_DestinationState, "m_DestinationState");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_UserID, "m_UserID");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
    transfer.Transfer(m_HasExitTime, "m_HasExitTime");
    transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
    // The flags above may end off an aligned position, so the stream is padded here before the
    // interruption source and again after the last two flags.
    transfer.Align();
    transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
    transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
    transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
    transfer.Align();
}

template<class TransferFunction>
void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Destination, "m_Destination");
    TransferBlobPointers(transfer, m_ConditionConstantArray, "m_ConditionConstantArray");
}

template<class TransferFunction>
void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobPointers(transfer, m_TransitionConstantArray, "m_TransitionConstantArray");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_IsEntry, "m_IsEntry");
    transfer.Align();
}

template<class TransferFunction>
void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobValues(transfer, m_ChildThresholdArray, "m_ChildThresholdArray");
}

template<class TransferFunction>
void MotionNeighborList::Transfer(TransferFunction& transfer)
{
    TransferBlobValues(transfer, m_NeighborArray, "m_NeighborArray");
}

template<class TransferFunction>
void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobValues(transfer, m_ChildPositionArray, "m_ChildPositionArray");
    TransferBlobValues(transfer, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
    TransferBlobValues(transfer, m_ChildPairVectorArray, "m_ChildPairVectorArray");
    TransferBlobValues(transfer, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
    // The neighbour lists are arrays inside an array, each with its own offset, so they go through
    // the wrapper instead of the plain value transfer used for the four tables above.
    NeighborListsRef lists{&m_ChildNeighborListArray};
    transfer.Transfer(lists, "m_ChildNeighborListArray");
}

template<class TransferFunction>
void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobValues(transfer, m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
    transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
    transfer.Align();
}

template<class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    // Version 2 moved the 1D thresholds into the Blend1dDataConstant record. Data of version 1 is
    // recognised by this number at the end of the method.
    transfer.SetVersion(2);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferBlobValues(transfer, m_ChildIndices, "m_ChildIndices");
    TransferBlobPointer(transfer, m_Blend1dData, "m_Blend1dData");
    TransferBlobPointer(transfer, m_Blend2dData, "m_Blend2dData");
    TransferBlobPointer(transfer, m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    // Older nodes kept the 1D thresholds on the node.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        // This array lives on the stack, and its offset is relative to that address. Copying it
        // into the node as it stands would point at the wrong memory, so further down the count is
        // copied and the offset is set anew from the absolute address.
        BlobArray<float> thresholds;
        bool found = false;
        FoundValuesRef<float> ref{&thresholds, &found};
        transfer.Transfer(ref, "m_ChildThresholdArray");
        if (found)
        {
            // A record already read for this node is reused and only its thresholds are replaced.
            // If a new record cannot be allocated, Get returns null and the thresholds are left
            // out.
            if (!m_Blend1dData.Get())
                m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>());
            if (Blend1dDataConstant* data = m_Blend1dData.Get())
            {
                data->m_ChildThresholdArray.count = thresholds.Size();
                data->m_ChildThresholdArray.data.Set(thresholds.Begin());
            }
        }
    }
}

template<class TransferFunction>
void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobPointers(transfer, m_NodeArray, "m_NodeArray");
}

template<class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    // Two older layouts are still read: up to version 1 the cycle offset is discarded, and up to
    // version 2 a table of clip identifiers follows the flags.
    transfer.SetVersion(3);
    TransferBlobPointers(transfer, m_TransitionConstantArray, "m_TransitionConstantArray");
    TransferBlobValues(transfer, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
    TransferBlobPointers(transfer, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_TimeParamID, "m_TimeParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    // The field is still read from version 1 data, which keeps the stream position right, and only
    // then is its value replaced by zero.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_CycleOffset = 0;
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
    {
        dynamic_array<LeafInfoTemp> leaves(kMemTempAlloc);
        transfer.Transfer(leaves, "m_LeafInfoArray");
        // This has to run after the blend trees are read, since it rewrites the clip identifiers
        // in their nodes. The table is needed only for that and is dropped at the end of the
        // block.
        RemapLeafClipIDs(*this, leaves);
    }
}

template<class TransferFunction>
void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobPointers(transfer, m_StateConstantArray, "m_StateConstantArray");
    TransferBlobPointers(transfer, m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
    TransferBlobPointers(transfer, m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
    transfer.Transfer(m_DefaultState, "m_DefaultState");
    transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
}

template<class TransferFunction>
void ValueArray::Transfer(TransferFunction& transfer)
{
    TransferBlobValues(transfer, m_PositionValues, "m_PositionValues");
    TransferBlobValues(transfer, m_QuaternionValues, "m_QuaternionValues");
    TransferBlobValues(transfer, m_ScaleValues, "m_ScaleValues");
    TransferBlobValues(transfer, m_FloatValues, "m_FloatValues");
    TransferBlobValues(transfer, m_IntValues, "m_IntValues");
    TransferBlobValues(transfer, m_BoolValues, "m_BoolValues");
    transfer.Align();
}

namespace
{
struct ValueArrayConstantRecord
{
    // Refers to the table instead of holding it, so a read fills the record that the pointer
    // wrapper chose.
    ValueArrayConstant* value;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobValues(transfer, value->m_ValueArray, "m_ValueArray"); }
};

// The parameter table is a record of the clip's family; it travels through
// a wrapper so that its own transfer stays where the clip defines it.
struct ValueArrayConstantPointerRef
{
    OffsetPtr<ValueArrayConstant>* pointer;
    static const char* GetTypeString() { return "OffsetPtr"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Stands in when there is no table. On writing, a null pointer is stored as an empty
        // table, so it comes back as a record with no entries rather than as null. On reading, it
        // takes the data when the record could not be allocated, so the stream still moves past
        // the field.
        ValueArrayConstant fallback;
        ValueArrayConstant* target = pointer->Get();
        if (!target && transfer.IsReading())
        {
            target = NewBlobRecord<ValueArrayConstant>();
            pointer->Set(target);
        }
        ValueArrayConstantRecord record{target ? target : &fallback};
        transfer.Transfer(record, "data");
    }
};
} // namespace

template<class TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobPointers(transfer, m_LayerArray, "m_LayerArray");
    TransferBlobPointers(transfer, m_StateMachineArray, "m_StateMachineArray");
    ValueArrayConstantPointerRef values{&m_Values};
    transfer.Transfer(values, "m_Values");
    TransferBlobPointer(transfer, m_DefaultValues, "m_DefaultValues");
    transfer.Align();
}

// Only the root is instantiated by name. Its Transfer uses those of the nested records, so the
// compiler creates them from the definitions above, which therefore have to be visible in this
// source file.
INSTANTIATE_TEMPLATE_TRANSFER(ControllerConstant);

// ---- validation ---------------------------------------------------------------

namespace
{
struct Checker
{
    core::string& reason;
    // Stores the message and returns false, so that a check can report and leave in one return
    // statement. The reason is written only on failure; after a successful validation it still
    // holds whatever the caller had in it.
    bool Fail(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0)
    {
        reason = FormatString(format, a, b, c);
        return false;
    }
};

// Gives the number of default values a parameter of this type can index. Triggers share the array
// of the bools. The largest unsigned value marks a type without an array, and the caller then
// skips the index check.
uint32_t TypedCount(const ValueArray& values, uint32_t type)
{
    switch (type)
    {
        case kValueTypeFloat: return values.m_FloatValues.Size();
        case kValueTypeInt: return values.m_IntValues.Size();
        case kValueTypeBool:
        case kValueTypeTrigger: return values.m_BoolValues.Size();
        case kValueTypePosition: return values.m_PositionValues.Size();
        case kValueTypeQuaternion: return values.m_QuaternionValues.Size();
        case kValueTypeScale: return values.m_ScaleValues.Size();
        default: return 0xFFFFFFFFu; // belongs to no array
    }
}

// Checks one node: its children, its clip and the tables its blend type reads. The tables matter
// only when there are children, so a node without any passes whatever its blend type is.
bool ValidateBlendNode(const BlendTreeConstant& tree, uint32_t index, uint32_t clipCount, Checker& check)
{
    const BlendTreeNodeConstant* node = BlobAt(tree.m_NodeArray, index);
    if (!node)
        return check.Fail("blend-tree node %u is missing", index);
    const uint32_t nodeCount = tree.m_NodeArray.Size();
    const uint32_t n = node->m_ChildIndices.Size();
    for (uint32_t j = 0; j < n; ++j)
    {
        const uint32_t child = node->m_ChildIndices.Begin()[j];
        // A child has to come after its parent in the array. Node 2 of 5 may name 3 or 4, but not
        // itself or node 0. Each step down a tree thus raises the index, which rules out cycles
        // and bounds any descent.
        if (child >= nodeCount || child <= index)
            return check.Fail("blend-tree node %u names child %u of %u nodes", index, child, nodeCount);
    }
    // A node that plays no clip carries kNoneIndex, which has to be let through before the range
    // check.
    if (node->m_ClipID != kNoneIndex && node->m_ClipID >= clipCount)
        return check.Fail("blend-tree node %u plays clip %u of %u", index, node->m_ClipID, clipCount);
    if (n == 0)
        return true;
    switch (node->m_BlendType)
    {
        case kBlendSimple1D:
        {
            const Blend1dDataConstant* data = node->m_Blend1dData.Get();
            if (!data || data->m_ChildThresholdArray.Size() != n)
                return check.Fail("blend-tree node %u has %u children and no threshold for each", index, n);
            return true;
        }
        case kBlendSimpleDirectional2D:
        case kBlendFreeformDirectional2D:
        case kBlendFreeformCartesian2D:
        {
            const Blend2dDataConstant* data = node->m_Blend2dData.Get();
            if (!data || data->m_ChildPositionArray.Size() != n)
                return check.Fail("blend-tree node %u has %u children and no position for each", index, n);
            // The simple directional blend is checked for positions only; the magnitudes, pair
            // tables and neighbour lists are required for the two freeform types alone.
            if (node->m_BlendType == kBlendSimpleDirectional2D)
                return true;
            // The pair tables hold one entry for each ordered pair of children, so three children
            // need nine entries in both. The magnitudes and neighbour lists have one per child.
            if (data->m_ChildMagnitudeArray.Size() != n || data->m_ChildNeighborListArray.Size() != n ||
                data->m_ChildPairVectorArray.Size() != n * n || data->m_ChildPairAvgMagInvArray.Size() != n * n)
                return check.Fail("blend-tree node %u has pair tables that do not fit its %u children", index, n);
            for (uint32_t i = 0; i < n; ++i)
            {
                const BlobArray<uint32_t>& neighbors = data->m_ChildNeighborListArray.Begin()[i].m_NeighborArray;
                for (uint32_t k = 0; k < neighbors.Size(); ++k)
                    if (neighbors.Begin()[k] >= n)
                        return check.Fail("blend-tree node %u names neighbour %u of %u children", index, neighbors.Begin()[k], n);
            }
            return true;
        }
        case kBlendDirect:
        {
            const BlendDirectDataConstant* data = node->m_BlendDirectData.Get();
            if (!data || data->m_ChildBlendEventIDArray.Size() != n)
                return check.Fail("blend-tree node %u has %u children and no parameter for each", index, n);
            return true;
        }
        default:
            return check.Fail("blend-tree node %u has blend type %u", index, node->m_BlendType);
    }
}

// Shared by the any-state transitions of a machine and the transitions of each state. It makes
// sure that every transition and every one of its conditions leads to a record.
bool ValidateTransitions(const BlobArray<OffsetPtr<TransitionConstant>>& list, Checker& check)
{
    for (uint32_t t = 0; t < list.Size(); ++t)
    {
        const TransitionConstant* transition = BlobAt(list, t);
        if (!transition)
            return check.Fail("transition %u is missing", t);
        for (uint32_t c = 0; c < transition->m_ConditionConstantArray.Size(); ++c)
            if (!BlobAt(transition->m_ConditionConstantArray, c))
                return check.Fail("condition %u of transition %u is missing", c, t);
    }
    return true;
}

bool ValidateStateMachine(const StateMachineConstant& machine, uint32_t m, uint32_t clipCount, Checker& check)
{
    const uint32_t stateCount = machine.m_StateConstantArray.Size();
    // A machine without states has no state to start in, so its default state is checked only when
    // there is at least one.
    if (stateCount && machine.m_DefaultState >= stateCount)
        return check.Fail("state machine %u starts in state %u of %u", m, machine.m_DefaultState, stateCount);
    if (!ValidateTransitions(machine.m_AnyStateTransitionConstantArray, check))
        return false;
    for (uint32_t s = 0; s < machine.m_SelectorStateConstantArray.Size(); ++s)
    {
        const SelectorStateConstant* selector = BlobAt(machine.m_SelectorStateConstantArray, s);
        if (!selector)
            return check.Fail("selector %u of state machine %u is missing", s, m);
        for (uint32_t t = 0; t < selector->m_TransitionConstantArray.Size(); ++t)
        {
            const SelectorTransitionConstant* transition = BlobAt(selector->m_TransitionConstantArray, t);
            if (!transition)
                return check.Fail("selector %u transition %u is missing", s, t);
            for (uint32_t c = 0; c < transition->m_ConditionConstantArray.Size(); ++c)
                if (!BlobAt(transition->m_ConditionConstantArray, c))
                    return check.Fail("selector %u transition %u condition %u is missing", s, t, c);
        }
    }
    for (uint32_t s = 0; s < stateCount; ++s)
    {
        const StateConstant* state = BlobAt(machine.m_StateConstantArray, s);
        if (!state)
            return check.Fail("state %u of state machine %u is missing", s, m);
        if (!ValidateTransitions(state->m_TransitionConstantArray, check))
            return false;
        // Each state needs an entry for every motion set. Together with the check of a layer's
        // motion set index against the same count, this keeps the lookup of a layer's motion in
        // any state within the array.
        if (state->m_BlendTreeConstantIndexArray.Size() < machine.m_MotionSetCount)
            return check.Fail("state %u has %u motions for %u motion sets", s, state->m_BlendTreeConstantIndexArray.Size(), machine.m_MotionSetCount);
        const uint32_t treeCount = state->m_BlendTreeConstantArray.Size();
        for (uint32_t k = 0; k < state->m_BlendTreeConstantIndexArray.Size(); ++k)
        {
            const int32_t tree = state->m_BlendTreeConstantIndexArray.Begin()[k];
            // The value -1 is accepted as no tree. With two trees, -1, 0 and 1 pass while -2 and 2
            // fail. The sign is tested before the cast, and a rejected -2 shows up in the message
            // as 4294967294.
            if (tree < -1 || (tree >= 0 && static_cast<uint32_t>(tree) >= treeCount))
                return check.Fail("state %u names blend tree %u of %u", s, static_cast<uint32_t>(tree), treeCount);
        }
        for (uint32_t k = 0; k < treeCount; ++k)
        {
            const BlendTreeConstant* tree = BlobAt(state->m_BlendTreeConstantArray, k);
            if (!tree)
                return check.Fail("blend tree %u of state %u is missing", k, s);
            for (uint32_t n = 0; n < tree->m_NodeArray.Size(); ++n)
                if (!ValidateBlendNode(*tree, n, clipCount, check))
                    return false;
        }
    }
    return true;
}
} // namespace

// State machines are checked before layers because layers refer to them by index. It stops at the
// first problem, so the reason describes one fault even if the data has several.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, core::string& reason)
{
    Checker check{reason};
    const uint32_t machineCount = constant.m_StateMachineArray.Size();
    for (uint32_t m = 0; m < machineCount; ++m)
    {
        const StateMachineConstant* machine = BlobAt(constant.m_StateMachineArray, m);
        if (!machine)
            return check.Fail("state machine %u is missing", m);
        if (!ValidateStateMachine(*machine, m, clipCount, check))
            return false;
    }
    for (uint32_t l = 0; l < constant.m_LayerArray.Size(); ++l)
    {
        const LayerConstant* layer = BlobAt(constant.m_LayerArray, l);
        if (!layer)
            return check.Fail("layer %u is missing", l);
        if (layer->m_StateMachineIndex >= machineCount)
            return check.Fail("layer %u plays state machine %u of %u", l, layer->m_StateMachineIndex, machineCount);
        // No null check is needed here: the index was just compared with the machine count, and
        // the first loop has found every machine present.
        const StateMachineConstant* machine = BlobAt(constant.m_StateMachineArray, layer->m_StateMachineIndex);
        // A machine with no motion sets cannot be played by a layer, since no index is below zero.
        if (layer->m_StateMachineMotionSetIndex >= machine->m_MotionSetCount)
            return check.Fail("layer %u plays motion set %u of %u", l, layer->m_StateMachineMotionSetIndex, machine->m_MotionSetCount);
    }
    const ValueArrayConstant* values = constant.m_Values.Get();
    const ValueArray* defaults = constant.m_DefaultValues.Get();
    // Default values are required only when there are parameters; a missing or empty parameter
    // table passes without them.
    if (values && values->m_ValueArray.Size())
    {
        if (!defaults)
            return check.Fail("the %u parameters have no default values", values->m_ValueArray.Size());
        for (uint32_t i = 0; i < values->m_ValueArray.Size(); ++i)
        {
            const ValueConstant& value = values->m_ValueArray.Begin()[i];
            const uint32_t count = TypedCount(*defaults, value.m_Type);
            // The index counts within the values of the parameter's own type. With two floats and
            // one bool as defaults, a float parameter may use index 1, but a bool parameter may
            // use only 0.
            if (count != 0xFFFFFFFFu && value.m_Index >= count)
                return check.Fail("parameter %u has index %u of %u values of its type", i, value.m_Index, count);
        }
    }
    return true;
}
} // namespace kinetra
