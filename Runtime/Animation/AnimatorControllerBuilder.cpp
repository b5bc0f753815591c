/*
 * Turns a controller description into a blob by running the same fill code twice, first over a
 * measuring allocator and then inside the controller. FillController is the root of each pass: it
 * registers the parameters, then descends through state machines, states, transitions and blend
 * trees, and ends with the layers. The steps share one BuildContext, which gathers the names, the
 * known parameters and the first error. A bad name does not stop a pass; the error is read after
 * the measuring pass, before the controller is touched. The measured size fits only if both passes
 * request the same memory in the same order.
 */
#include "Runtime/Animation/AnimatorControllerBuilder.h"

#include <cmath>
#include <map>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Animation/AnimatorController.h"

using namespace kinetra;

namespace
{
// Counts the bytes a build takes, with the padding a bump allocator adds.
class SizingAllocator : public memory::Allocator
{
public:
    // The blocks live until here because the measuring pass really writes its records into them
    // and links them together.
    ~SizingAllocator() override
    {
        for (void* p : m_Blocks)
            VELMO_FREE(kMemTempAlloc, p);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Rounds the running size up to the alignment, which must be a power of two for the mask
        // to work. With 10 bytes taken and an alignment of 8, (10 + 7) & ~7 gives 16, so 6 bytes
        // of padding are counted.
        m_Size = (m_Size + alignment - 1) & ~(alignment - 1);
        m_Size += size;
        // Each request gets a block of its own, so the raised alignment and the one byte for an
        // empty request do not enter m_Size.
        void* p = VELMO_MALLOC_ALIGNED(kMemTempAlloc, size ? size : 1, alignment < 16 ? 16 : alignment);
        m_Blocks.push_back(p);
        return p;
    }
    // Nothing is given back early: the destructor frees the blocks, and m_Size only grows, as in a
    // bump allocator.
    void Deallocate(void*) override {}
    size_t GetSize() const { return m_Size; }

private:
    size_t m_Size = 0;
    std::vector<void*> m_Blocks;
};

// The state of one pass. It holds the description by reference, so the description must outlive
// it, and each pass needs a fresh context to start with an empty table and no error.
struct BuildContext
{
    const AnimatorControllerDescription& description;
    TOSMap tos;
    std::map<std::string, std::pair<uint32_t, uint32_t>> parameters; // name -> (id, type)
    // Empty as long as nothing has failed.
    std::string error;

    // Hashes a name and enters it in the table of names. An empty name gives 0 and is not entered;
    // when an identifier is already there, emplace keeps the first name.
    uint32_t Hash(const std::string& name)
    {
        if (name.empty())
            return 0;
        const uint32_t id = ComputeNameHash(name.c_str());
        tos.emplace(id, core::string(name.c_str()));
        return id;
    }
    // Keeps the first message only, so that later failures do not hide the one that came first.
    bool Fail(const std::string& message)
    {
        if (error.empty())
            error = message;
        return false;
    }
    // Resolves a reference to a parameter; FillController must have registered the parameters
    // before. An unknown name leaves an error but still returns its hash, so the pass goes on. An
    // empty name means no parameter and gives 0, which callers that need kNoneIndex must handle
    // themselves.
    uint32_t Parameter(const std::string& name)
    {
        if (name.empty())
            return 0;
        if (!parameters.count(name))
            Fail("unknown parameter \"" + name + "\"");
        return Hash(name);
    }
};

// Makes an array of pointers, each to a new record. The count is raised only once all records
// exist, so after a failed allocation the array reads as empty, and callers bound their loops by
// array.Size() as well as by the description.
template<class T>
T* FillPointers(BlobArray<OffsetPtr<T>>& array, size_t count)
{
    array.count = 0;
    if (count == 0)
        return nullptr;
    OffsetPtr<T>* pointers = NewBlobElements<OffsetPtr<T>>(static_cast<uint32_t>(count));
    if (!pointers)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        T* record = NewBlobRecord<T>();
        if (!record)
            return nullptr;
        pointers[i].Set(record);
    }
    array.count = static_cast<uint32_t>(count);
    array.data.Set(pointers);
    return pointers[0].Get();
}

// Copies a vector into the blob, converting each element to the blob's type. The count stays 0
// until the elements are written, so a failed allocation leaves an empty array.
template<class T, class S>
void FillValues(BlobArray<T>& array, const std::vector<S>& values)
{
    array.count = 0;
    T* elements = NewBlobElements<T>(static_cast<uint32_t>(values.size()));
    if (!elements)
        return;
    for (size_t i = 0; i < values.size(); ++i)
        elements[i] = static_cast<T>(values[i]);
    array.count = static_cast<uint32_t>(values.size());
    array.data.Set(elements);
}

void FillConditions(BuildContext& context, BlobArray<OffsetPtr<ConditionConstant>>& array, const std::vector<AnimatorConditionDescription>& conditions)
{
    FillPointers(array, conditions.size());
    for (size_t i = 0; i < conditions.size() && i < array.Size(); ++i)
    {
        ConditionConstant& c = *array.Begin()[i].Get();
        c.m_ConditionMode = static_cast<uint32_t>(conditions[i].mode);
        c.m_EventID = context.Parameter(conditions[i].parameter);
        c.m_EventThreshold = conditions[i].threshold;
    }
}

// Gives the destination as one number: a state's index in its machine, or a selector's index
// offset by kSelectorStateEncoding, so that both share one field. A selector index of 0 or more
// wins over a state name. With neither, the result is kNoneIndex and no error.
uint32_t ResolveDestination(BuildContext& context, const AnimatorStateMachineDescription& machine, const std::string& state, int selector)
{
    if (selector >= 0)
    {
        if (static_cast<size_t>(selector) >= machine.selectors.size())
            context.Fail("transition to a missing selector");
        return kSelectorStateEncoding + static_cast<uint32_t>(selector);
    }
    if (state.empty())
        return kNoneIndex;
    // The first state of that name wins. The index is the position in the description, which
    // FillStateMachine keeps in the blob, so a transition may point to a state that is not filled
    // yet.
    for (size_t i = 0; i < machine.states.size(); ++i)
        if (machine.states[i].name == state)
            return static_cast<uint32_t>(i);
    context.Fail("transition to unknown state \"" + state + "\"");
    return kNoneIndex;
}

// The machine is passed along because destinations are names or indices within that machine;
// states and the any-state list both come through here.
void FillTransitions(BuildContext& context, const AnimatorStateMachineDescription& machine, BlobArray<OffsetPtr<TransitionConstant>>& array,
                     const std::vector<AnimatorTransitionDescription>& transitions)
{
    FillPointers(array, transitions.size());
    for (size_t i = 0; i < transitions.size() && i < array.Size(); ++i)
    {
        const AnimatorTransitionDescription& d = transitions[i];
        TransitionConstant& t = *array.Begin()[i].Get();
        FillConditions(context, t.m_ConditionConstantArray, d.conditions);
        t.m_DestinationState = ResolveDestination(context, machine, d.destination, d.destinationSelector);
        t.m_ID = context.Hash(d.name);
        // Transitions have no path of their own in the description, so the full path identifier
        // repeats the name's.
        t.m_FullPathID = t.m_ID;
        t.m_TransitionDuration = d.duration;
        t.m_TransitionOffset = d.offset;
        t.m_ExitTime = d.exitTime;
        t.m_HasExitTime = d.hasExitTime;
        t.m_HasFixedDuration = d.hasFixedDuration;
        t.m_InterruptionSource = d.interruptionSource;
        t.m_OrderedInterruption = d.orderedInterruption;
        t.m_CanTransitionToSelf = d.canTransitionToSelf;
    }
}

// The polar and cartesian gradient-band tables of a 2D node: pair (i, j) at
// j * n + i.
void FillBlend2d(Blend2dDataConstant& data, const AnimatorBlendNodeDescription& d)
{
    const size_t n = d.positions.size();
    std::vector<float> magnitudes(n);
    for (size_t i = 0; i < n; ++i)
        magnitudes[i] = std::sqrt(d.positions[i].x * d.positions[i].x + d.positions[i].y * d.positions[i].y);
    // Entries with i equal to j are skipped below and keep these zeros.
    std::vector<Vector2f> pairs(n * n, Vector2f(0, 0));
    std::vector<float> inverse(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
        {
            if (i == j)
                continue;
            const Vector2f& a = d.positions[i];
            const Vector2f& b = d.positions[j];
            // With three children, the pair from child 1 to child 2 is at 1 + 2 * 3 = 7.
            const size_t k = i + j * n;
            if (d.blendType == kBlendFreeformCartesian2D)
            {
                // The vector from a to b, with the inverse of its squared length. For a = (1, 0)
                // and b = (3, 0) that is (2, 0) and 0.25, so the point (2, 0) projects to (1 * 2)
                // * 0.25 = 0.5, halfway between them. Children at the same place get 0 rather than
                // a division by zero.
                pairs[k] = Vector2f(b.x - a.x, b.y - a.y);
                const float lengthSquared = pairs[k].x * pairs[k].x + pairs[k].y * pairs[k].y;
                inverse[k] = lengthSquared > 0 ? 1.0f / lengthSquared : 0.0f;
            }
            else
            {
                float angle = 0;
                // A child at the origin has no direction, so its pairs keep an angle of 0 and
                // differ by magnitude alone.
                if (magnitudes[i] > 0 && magnitudes[j] > 0)
                {
                    float cosine = (a.x * b.x + a.y * b.y) / (magnitudes[i] * magnitudes[j]);
                    // Rounding can push the quotient slightly past 1 or -1, where acos would
                    // return NaN.
                    cosine = std::fmax(-1.0f, std::fmin(1.0f, cosine));
                    angle = std::acos(cosine);
                    // acos gives no sign; the cross product does. The angle is positive when b
                    // lies counter-clockwise from a.
                    if (a.x * b.y - a.y * b.x < 0)
                        angle = -angle;
                }
                const float average = 0.5f * (magnitudes[i] + magnitudes[j]);
                inverse[k] = average > 0 ? 1.0f / average : 0.0f;
                // Angle, and difference of magnitudes relative to their average. For a = (1, 0)
                // and b = (0, 3) the average is 2 and its inverse 0.5, which gives an angle of pi
                // / 2 and (3 - 1) * 0.5 = 1.
                pairs[k] = Vector2f(angle, (magnitudes[j] - magnitudes[i]) * inverse[k]);
            }
        }
    FillValues(data.m_ChildPositionArray, d.positions);
    FillValues(data.m_ChildMagnitudeArray, magnitudes);
    FillValues(data.m_ChildPairVectorArray, pairs);
    FillValues(data.m_ChildPairAvgMagInvArray, inverse);
    MotionNeighborList* lists = NewBlobElements<MotionNeighborList>(static_cast<uint32_t>(n));
    if (!lists)
        return;
    // Every other child counts as a neighbour: with three children, child 1 gets {0, 2}.
    for (size_t i = 0; i < n; ++i)
    {
        std::vector<uint32_t> neighbors;
        for (size_t j = 0; j < n; ++j)
            if (j != i)
                neighbors.push_back(static_cast<uint32_t>(j));
        FillValues(lists[i].m_NeighborArray, neighbors);
    }
    data.m_ChildNeighborListArray.count = static_cast<uint32_t>(n);
    data.m_ChildNeighborListArray.data.Set(lists);
}

// Nodes refer to their children by index in the same motion, so the order of the description is
// kept.
void FillBlendTree(BuildContext& context, BlendTreeConstant& tree, const AnimatorMotionDescription& motion)
{
    FillPointers(tree.m_NodeArray, motion.nodes.size());
    for (size_t i = 0; i < motion.nodes.size() && i < tree.m_NodeArray.Size(); ++i)
    {
        const AnimatorBlendNodeDescription& d = motion.nodes[i];
        BlendTreeNodeConstant& node = *tree.m_NodeArray.Begin()[i].Get();
        node.m_BlendType = static_cast<uint32_t>(d.blendType);
        // An absent blend parameter must be kNoneIndex here, not the 0 that Parameter gives for an
        // empty name.
        node.m_BlendEventID = d.parameter.empty() ? kNoneIndex : context.Parameter(d.parameter);
        node.m_BlendEventYID = d.parameterY.empty() ? kNoneIndex : context.Parameter(d.parameterY);
        FillValues(node.m_ChildIndices, d.children);
        node.m_ClipID = d.clip >= 0 ? static_cast<uint32_t>(d.clip) : kNoneIndex;
        node.m_Duration = d.duration;
        node.m_CycleOffset = d.cycleOffset;
        node.m_Mirror = d.mirror;
        // Leaves carry a clip and no blend data, whatever their blend type says.
        if (d.children.empty())
            continue;
        // Only the record that belongs to the blend type is made. The 1D type has to be tested
        // before the range check that follows, which takes the remaining types up to
        // kBlendFreeformCartesian2D as 2D.
        if (d.blendType == kBlendSimple1D)
        {
            node.m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>());
            if (node.m_Blend1dData.Get())
                FillValues(node.m_Blend1dData->m_ChildThresholdArray, d.thresholds);
        }
        else if (d.blendType <= kBlendFreeformCartesian2D)
        {
            node.m_Blend2dData.Set(NewBlobRecord<Blend2dDataConstant>());
            if (node.m_Blend2dData.Get())
                FillBlend2d(*node.m_Blend2dData.Get(), d);
        }
        else if (d.blendType == kBlendDirect)
        {
            node.m_BlendDirectData.Set(NewBlobRecord<BlendDirectDataConstant>());
            if (BlendDirectDataConstant* direct = node.m_BlendDirectData.Get())
            {
                std::vector<uint32_t> ids;
                // The identifiers stay in the order of the names; an empty name keeps its place as
                // kNoneIndex, so the later ones do not shift.
                for (const std::string& name : d.directParameters)
                    ids.push_back(name.empty() ? kNoneIndex : context.Parameter(name));
                FillValues(direct->m_ChildBlendEventIDArray, ids);
                direct->m_NormalizedBlendValues = d.normalizedBlendValues;
            }
        }
    }
}

void FillState(BuildContext& context, const AnimatorStateMachineDescription& machine, StateConstant& state, const AnimatorStateDescription& d)
{
    FillTransitions(context, machine, state.m_TransitionConstantArray, d.transitions);
    std::vector<int32_t> sets(d.motionSets.begin(), d.motionSets.end());
    // Exactly one entry per motion set of the machine: missing ones become -1, for no motion, and
    // surplus ones are cut. With three sets, {0} becomes {0, -1, -1}.
    sets.resize(static_cast<size_t>(machine.motionSetCount), -1);
    FillValues(state.m_BlendTreeConstantIndexArray, sets);
    FillPointers(state.m_BlendTreeConstantArray, d.motions.size());
    for (size_t i = 0; i < d.motions.size() && i < state.m_BlendTreeConstantArray.Size(); ++i)
        FillBlendTree(context, *state.m_BlendTreeConstantArray.Begin()[i].Get(), d.motions[i]);
    state.m_NameID = context.Hash(d.name);
    // A state "Idle" of machine "Base" is hashed as "Base.Idle". GetStatePathHash builds the same
    // string, and the two must stay alike for lookups by path to match.
    state.m_PathID = context.Hash(machine.name + "." + d.name);
    state.m_FullPathID = state.m_PathID;
    state.m_TagID = context.Hash(d.tag);
    state.m_SpeedParamID = context.Parameter(d.speedParameter);
    state.m_MirrorParamID = context.Parameter(d.mirrorParameter);
    state.m_CycleOffsetParamID = context.Parameter(d.cycleOffsetParameter);
    state.m_TimeParamID = context.Parameter(d.timeParameter);
    state.m_Speed = d.speed;
    state.m_CycleOffset = d.cycleOffset;
    state.m_IKOnFeet = d.ikOnFeet;
    state.m_WriteDefaultValues = d.writeDefaultValues;
    state.m_Loop = d.loop;
    state.m_Mirror = d.mirror;
}

// Fills the states, then the any-state transitions, then the selectors. Destinations are resolved
// against the description and not the blob, so selectors and states may refer to each other in
// either direction.
void FillStateMachine(BuildContext& context, StateMachineConstant& machine, const AnimatorStateMachineDescription& d)
{
    FillPointers(machine.m_StateConstantArray, d.states.size());
    for (size_t i = 0; i < d.states.size() && i < machine.m_StateConstantArray.Size(); ++i)
        FillState(context, d, *machine.m_StateConstantArray.Begin()[i].Get(), d.states[i]);
    FillTransitions(context, d, machine.m_AnyStateTransitionConstantArray, d.anyStateTransitions);
    FillPointers(machine.m_SelectorStateConstantArray, d.selectors.size());
    for (size_t s = 0; s < d.selectors.size() && s < machine.m_SelectorStateConstantArray.Size(); ++s)
    {
        SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray.Begin()[s].Get();
        const AnimatorSelectorDescription& sd = d.selectors[s];
        selector.m_FullPathID = context.Hash(sd.fullPath);
        selector.m_IsEntry = sd.isEntry;
        FillPointers(selector.m_TransitionConstantArray, sd.transitions.size());
        for (size_t t = 0; t < sd.transitions.size() && t < selector.m_TransitionConstantArray.Size(); ++t)
        {
            SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray.Begin()[t].Get();
            transition.m_Destination = ResolveDestination(context, d, sd.transitions[t].destination, sd.transitions[t].destinationSelector);
            FillConditions(context, transition.m_ConditionConstantArray, sd.transitions[t].conditions);
        }
    }
    machine.m_MotionSetCount = static_cast<uint32_t>(d.motionSetCount);
    // Stays 0, the first state, when no name matches.
    machine.m_DefaultState = 0;
    for (size_t i = 0; i < d.states.size(); ++i)
        if (d.states[i].name == d.defaultState)
            machine.m_DefaultState = static_cast<uint32_t>(i);
    // The index alone cannot tell a match on state 0 from no match, so the name is compared again.
    // With states "Idle" and "Run" and the default "Walk", the index is 0, "Idle" differs from
    // "Walk", and the build fails. The test for an empty list comes first to guard the indexing.
    if (!d.defaultState.empty() && (d.states.empty() || d.states[machine.m_DefaultState].name != d.defaultState))
        context.Fail("unknown default state \"" + d.defaultState + "\"");
}

// Stores each parameter's type and its index, with the defaults in one array per kind of value.
// The index counts within that array: a float, an int, a second float and a trigger get 0, 0, 1
// and 0.
void FillParameters(BuildContext& context, ControllerConstant& root)
{
    const std::vector<AnimatorParameterDescription>& parameters = context.description.parameters;
    ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>();
    ValueArray* defaults = NewBlobRecord<ValueArray>();
    if (!values || !defaults)
        return;
    root.m_Values.Set(values);
    root.m_DefaultValues.Set(defaults);
    std::vector<float> floats;
    std::vector<int32_t> ints;
    // Bytes instead of bool, because std::vector<bool> packs its elements into bits.
    std::vector<uint8_t> bools;
    ValueConstant* entries = NewBlobElements<ValueConstant>(static_cast<uint32_t>(parameters.size()));
    for (size_t i = 0; i < parameters.size() && entries; ++i)
    {
        const AnimatorParameterDescription& p = parameters[i];
        ValueConstant& entry = entries[i];
        entry.m_ID = context.Hash(p.name);
        entry.m_Type = static_cast<uint32_t>(p.type);
        switch (p.type)
        {
            case kValueTypeFloat: entry.m_Index = static_cast<uint32_t>(floats.size()); floats.push_back(p.defaultFloat); break;
            case kValueTypeInt: entry.m_Index = static_cast<uint32_t>(ints.size()); ints.push_back(p.defaultInt); break;
            case kValueTypeBool:
            // Triggers share the array of the bools, so the two kinds are numbered together.
            case kValueTypeTrigger: entry.m_Index = static_cast<uint32_t>(bools.size()); bools.push_back(p.defaultBool); break;
            default: context.Fail("parameter \"" + p.name + "\" has an unknown type"); break;
        }
    }
    if (entries)
    {
        values->m_ValueArray.count = static_cast<uint32_t>(parameters.size());
        values->m_ValueArray.data.Set(entries);
    }
    FillValues(defaults->m_FloatValues, floats);
    FillValues(defaults->m_IntValues, ints);
    bool* b = NewBlobElements<bool>(static_cast<uint32_t>(bools.size()));
    for (size_t i = 0; i < bools.size() && b; ++i)
        b[i] = bools[i] != 0;
    if (b)
    {
        defaults->m_BoolValues.count = static_cast<uint32_t>(bools.size());
        defaults->m_BoolValues.data.Set(b);
    }
}

// Has the signature of AnimatorController::BuildFunction, with the BuildContext as user data, so
// both passes run the same code.
void FillController(ControllerConstant& root, void* userData)
{
    BuildContext& context = *static_cast<BuildContext*>(userData);
    const AnimatorControllerDescription& d = context.description;
    // All parameters are registered before anything else is filled, because conditions, states and
    // blend trees check their names against this map.
    for (const AnimatorParameterDescription& p : d.parameters)
    {
        if (context.parameters.count(p.name))
            context.Fail("parameter \"" + p.name + "\" is described twice");
        context.parameters[p.name] = {ComputeNameHash(p.name.c_str()), static_cast<uint32_t>(p.type)};
    }
    FillParameters(context, root);
    FillPointers(root.m_StateMachineArray, d.stateMachines.size());
    for (size_t i = 0; i < d.stateMachines.size() && i < root.m_StateMachineArray.Size(); ++i)
    {
        // The result is dropped; the call only enters the machine's name in the table of names.
        // The layer names below are treated the same way.
        context.Hash(d.stateMachines[i].name);
        FillStateMachine(context, *root.m_StateMachineArray.Begin()[i].Get(), d.stateMachines[i]);
    }
    FillPointers(root.m_LayerArray, d.layers.size());
    for (size_t i = 0; i < d.layers.size() && i < root.m_LayerArray.Size(); ++i)
    {
        const AnimatorLayerDescription& ld = d.layers[i];
        LayerConstant& layer = *root.m_LayerArray.Begin()[i].Get();
        context.Hash(ld.name);
        layer.m_StateMachineIndex = static_cast<uint32_t>(ld.stateMachine);
        layer.m_StateMachineMotionSetIndex = static_cast<uint32_t>(ld.motionSet);
        layer.m_BodyMask = HumanPoseMask{ld.bodyMask[0], ld.bodyMask[1], ld.bodyMask[2]};
        layer.m_LayerBlendingMode = ld.blendingMode;
        layer.m_DefaultWeight = ld.defaultWeight;
        layer.m_IKPass = ld.ikPass;
        layer.m_SyncedLayerAffectsTiming = ld.syncedLayerAffectsTiming;
        // Each layer gets a mask record, even when the description lists no transforms for it.
        SkeletonMask* mask = NewBlobRecord<SkeletonMask>();
        layer.m_SkeletonMask.Set(mask);
        if (mask && !ld.skeletonMask.empty())
        {
            SkeletonMaskElement* elements = NewBlobElements<SkeletonMaskElement>(static_cast<uint32_t>(ld.skeletonMask.size()));
            // The paths are hashed directly, not through the context, so this step adds no entries
            // to the table of names.
            for (size_t k = 0; elements && k < ld.skeletonMask.size(); ++k)
                elements[k] = SkeletonMaskElement{ComputeNameHash(ld.skeletonMask[k].first.c_str()), ld.skeletonMask[k].second};
            if (elements)
            {
                mask->m_Data.count = static_cast<uint32_t>(ld.skeletonMask.size());
                mask->m_Data.data.Set(elements);
            }
        }
    }
}
} // namespace

unsigned GetStatePathHash(const std::string& machine, const std::string& state)
{
    return ComputeNameHash((machine + "." + state).c_str());
}

// An error found in the measuring pass returns before the controller is changed. The controller's
// clips must be in place beforehand, since the finished blob is checked against them at the end.
bool BuildAnimatorController(const AnimatorControllerDescription& description, AnimatorController& controller, std::string& error)
{
    // A first pass measures the blob so that the real one fills one block.
    size_t size = 0;
    {
        // Declared before the scope so that it outlives it. The trial blob is freed with this
        // block, and only the error or the size leaves it.
        SizingAllocator sizing;
        BlobTransferScope scope(sizing);
        BuildContext context{description, {}, {}, {}};
        ControllerConstant* root = NewBlobRecord<ControllerConstant>();
        if (root)
            FillController(*root, &context);
        if (!context.error.empty())
        {
            error = context.error;
            return false;
        }
        size = sizing.GetSize();
    }
    BuildContext context{description, {}, {}, {}};
    // Set ahead of the build, so the measured size is already in the controller when the blob is
    // made.
    controller.SetControllerSize(static_cast<uint32_t>(size));
    if (!controller.BuildController(&FillController, &context))
    {
        error = "no memory for the controller";
        return false;
    }
    // The names are complete only after the build, as FillController gathers them in the context
    // while it runs.
    controller.SetTOS(context.tos);
    controller.SetMultiThreadedStateMachine(description.multiThreadedStateMachine);
    if (!controller.ValidateController())
    {
        error = "the controller does not fit its clips";
        return false;
    }
    return true;
}
