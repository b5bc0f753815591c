// The controller asset's stored form: the blob with its state machines and
// blend trees, the table of names, the clips and the behaviour ranges
// survive a write and a read through both stream kinds; damaged or
// inconsistent data leaves a controller without a blob and a logged error.

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "tests/Animator/AnimatorTestSupport.h"
#include "tests/Support/StoredForm.h"

using namespace kinetra;

namespace
{
// NewEmpty gives the target of a read and Rich the description of a source that fills many kinds
// of record.
class ControllerStoredFormTest : public AnimatorTest
{
protected:
    // Produces the object without building it from a description, so it has no controller constant
    // until data is read into it.
    AnimatorController* NewEmpty()
    {
        return static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // A controller with every kind of record: two layers (the second
    // additive with a skeleton mask), a blend tree of each kind, selectors
    // and any-state transitions.
    AnimatorControllerDescription Rich()
    {
        // The added records come after those of the base description, so its states keep indices 0
        // and 1 and the state added below becomes index 2.
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        d.parameters.push_back({"X", 1});
        d.parameters.push_back({"Y", 1});
        d.parameters.push_back({"Count", 3, 0, 7});
        AnimatorLayerDescription upper;
        upper.name = "Upper";
        upper.blendingMode = 1;
        upper.defaultWeight = 0.3f;
        upper.skeletonMask = {{"Hips/Spine", 1.0f}, {"Hips/Leg", 0.0f}};
        d.layers.push_back(upper);
        // A reference into the list of states: adding another state while it is in use could move
        // the element it refers to.
        AnimatorStateDescription& blend = d.stateMachines[0].states.emplace_back();
        blend.name = "Blend";
        blend.motionSets = {0};
        AnimatorMotionDescription tree;
        tree.nodes.resize(4);
        tree.nodes[0].blendType = kBlendFreeformCartesian2D;
        tree.nodes[0].parameter = "X";
        tree.nodes[0].parameterY = "Y";
        // Node 0 is the root, and its children are indices into the same node list. Positions go
        // with children by order, so node 2 sits at (1, 0).
        tree.nodes[0].children = {1, 2, 3};
        tree.nodes[0].positions = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
        // Nodes 1, 2 and 3 play clips 1, 0 and 1, so a controller built from this description
        // needs two clips.
        for (int i = 1; i < 4; ++i)
            tree.nodes[i].clip = i % 2;
        blend.motions = {tree};
        AnimatorTransitionDescription any;
        // Leads to selector 0 instead of a state. In the built constant this destination reads as
        // 30000, apart from the plain state indices.
        any.destinationSelector = 0;
        any.conditions = {{3, "Count", 8}};
        d.stateMachines[0].anyStateTransitions = {any};
        AnimatorSelectorDescription entry;
        entry.fullPath = "Base.Sub";
        // The first transition depends on Count, the second has no condition and leads to Idle,
        // state 0.
        entry.transitions = {{"Blend", -1, {{6, "Count", 9}}}, {"Idle"}};
        d.stateMachines[0].selectors = {entry};
        return d;
    }
};

// Follows the machine table and then its state table. The result is const, so a test that changes
// an array inside the state has to cast.
const StateConstant& StateOf(const ControllerConstant& c, uint32_t machine, uint32_t state)
{
    return *BlobAt(BlobAt(c.m_StateMachineArray, machine)->m_StateConstantArray, state);
}

TEST_F(ControllerStoredFormTest, ABuiltControllerSurvivesBothStreamsAndWritesTheSameBytesAgain)
{
    AnimationClip* idle = NewClip("idle", 1);
    AnimationClip* walk = NewClip("walk", 2);
    AnimatorController* source = NewController(Rich(), {idle, walk});
    ASSERT_NE(source->GetControllerConstant(true), nullptr);
    // Both copies below are read from these bytes, so a difference between them comes from the way
    // of reading.
    const dynamic_array<UInt8> bytes = WriteBinary(*source);

    AnimatorController* binary = NewEmpty();
    ReadBinary(*binary, bytes);
    AnimatorController* typed = NewEmpty();
    TypeTree tree;
    {
        // The type tree is recorded from the source object itself, by running its transfer with a
        // builder in place of a stream.
        TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, source, sizeof(*source));
        source->VirtualRedirectTransfer(builder);
    }
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *typed));

    for (AnimatorController* copy : {binary, typed})
    {
        const ControllerConstant* c = copy->GetControllerConstant(true);
        ASSERT_NE(c, nullptr);
        // Writing the copy again compares every stored field at once, and the checks below then
        // look at single records. The sizes are asserted first because memcmp reads the full
        // length from both buffers.
        const dynamic_array<UInt8> again = WriteBinary(*copy);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size()), 0) << "the read controller writes the same bytes";
        ASSERT_EQ(c->m_LayerArray.Size(), 2u);
        const LayerConstant* upper = BlobAt(c->m_LayerArray, 1);
        EXPECT_EQ(upper->m_LayerBlendingMode, 1);
        EXPECT_FLOAT_EQ(upper->m_DefaultWeight, 0.3f);
        ASSERT_EQ(upper->m_SkeletonMask->m_Data.Size(), 2u);
        EXPECT_EQ(upper->m_SkeletonMask->m_Data.Begin()[0].m_PathHash, ComputeNameHash("Hips/Spine"));
        const StateConstant& idleState = StateOf(*c, 0, 0);
        EXPECT_EQ(idleState.m_NameID, ComputeNameHash("Idle"));
        // The state keeps just the hash of its name; the text comes from the stored name table. An
        // id without an entry, such as 12345, gives an empty string.
        EXPECT_EQ(copy->GetNameFromID(idleState.m_NameID), "Idle");
        EXPECT_EQ(copy->GetNameFromID(12345), "");
        const TransitionConstant* go = BlobAt(idleState.m_TransitionConstantArray, 0);
        EXPECT_EQ(go->m_DestinationState, 1u);
        EXPECT_FLOAT_EQ(go->m_TransitionDuration, 0.25f);
        EXPECT_EQ(BlobAt(go->m_ConditionConstantArray, 0)->m_EventID, ComputeNameHash("Go"));
        const BlendTreeNodeConstant* root = BlobAt(BlobAt(StateOf(*c, 0, 2).m_BlendTreeConstantArray, 0)->m_NodeArray, 0);
        ASSERT_NE(root->m_Blend2dData.Get(), nullptr);
        // The freeform blend keeps one vector for each ordered pair of children: 3 children give 3
        // x 3 = 9. With three children, the third has the other two as neighbours.
        EXPECT_EQ(root->m_Blend2dData->m_ChildPairVectorArray.Size(), 9u);
        EXPECT_EQ(root->m_Blend2dData->m_ChildNeighborListArray.Begin()[2].m_NeighborArray.Size(), 2u);
        const SelectorStateConstant* selector = BlobAt(BlobAt(c->m_StateMachineArray, 0)->m_SelectorStateConstantArray, 0);
        EXPECT_EQ(BlobAt(selector->m_TransitionConstantArray, 1)->m_Destination, 0u);
        EXPECT_EQ(BlobAt(BlobAt(c->m_StateMachineArray, 0)->m_AnyStateTransitionConstantArray, 0)->m_DestinationState, 30000u);
        ASSERT_EQ(c->m_DefaultValues->m_IntValues.Size(), 1u);
        // Count is the single int parameter, so its default of 7 is int value 0; the 0.5 below
        // comes from the base description.
        EXPECT_EQ(c->m_DefaultValues->m_IntValues.Begin()[0], 7);
        EXPECT_FLOAT_EQ(c->m_DefaultValues->m_FloatValues.Begin()[0], 0.5f);
        EXPECT_EQ(copy->GetAnimationClips().size(), 2u);
    }
}

TEST_F(ControllerStoredFormTest, AControllerWithoutLayersReadsBackWithEmptyValueRecords)
{
    AnimatorController* source = NewController(AnimatorControllerDescription());
    AnimatorController* copy = NewEmpty();
    ReadBinary(*copy, WriteBinary(*source));
    const ControllerConstant* c = copy->GetControllerConstant(true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_LayerArray.Size(), 0u);
    // The value records must exist even when their lists are empty, so that code can follow the
    // pointers without a layer or parameter being present.
    ASSERT_NE(c->m_Values.Get(), nullptr);
    EXPECT_EQ(c->m_Values->m_ValueArray.Size(), 0u);
    ASSERT_NE(c->m_DefaultValues.Get(), nullptr);
    EXPECT_EQ(c->m_DefaultValues->m_BoolValues.Size(), 0u);
    EXPECT_TRUE(copy->GetMultiThreadedStateMachine());
}

TEST_F(ControllerStoredFormTest, AControllerWithoutABlobWritesAnEmptyRootAndStaysWithoutOne)
{
    AnimatorController* blobless = NewEmpty();
    ASSERT_EQ(blobless->GetControllerConstant(true), nullptr);
    const dynamic_array<UInt8> bytes = WriteBinary(*blobless);
    EXPECT_EQ(blobless->GetControllerConstant(true), nullptr) << "writing leaves the source as it was";

    // The same bytes as a built controller without layers, parameters or
    // clips: the size field, two empty lists and both empty value records.
    AnimatorController* built = NewController(AnimatorControllerDescription());
    // Size, name and name table are stored outside the controller constant. They are cleared here
    // so that the comparison is decided by the constant and the lists.
    built->SetControllerSize(0);
    built->SetName("");
    built->SetTOS(TOSMap());
    const dynamic_array<UInt8> expected = WriteBinary(*built);
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(memcmp(bytes.data(), expected.data(), bytes.size()), 0);

    AnimatorController* copy = NewEmpty();
    // The empty root is read as a real one: the copy gets a constant with empty tables, although
    // the object that wrote the bytes had none.
    ReadBinary(*copy, bytes);
    const ControllerConstant* c = copy->GetControllerConstant(true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_StateMachineArray.Size(), 0u);
    ASSERT_NE(c->m_Values.Get(), nullptr);
    ASSERT_NE(c->m_DefaultValues.Get(), nullptr);
    EXPECT_EQ(c->m_DefaultValues->m_PositionValues.Size(), 0u);
}

TEST_F(ControllerStoredFormTest, TruncatedBytesLeaveNoBlobAndAnError)
{
    AnimatorController* source = NewController(Rich(), {NewClip("a", 1), NewClip("b", 1)});
    const dynamic_array<UInt8> bytes = WriteBinary(*source);
    // The last cut drops just 5 bytes. They lie behind the controller constant, which is stored
    // before the names, clips and behaviours, so damage after a complete constant must still
    // discard it.
    for (size_t cut : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 5})
    {
        dynamic_array<UInt8> damaged(kMemTempAlloc);
        damaged.assign(bytes.begin(), bytes.begin() + cut);
        // Cleared for each cut, otherwise the message of an earlier cut would satisfy the search
        // below.
        LogCapture::Clear();
        AnimatorController* copy = NewEmpty();
        ReadBinary(*copy, damaged);
        EXPECT_EQ(copy->GetControllerConstant(true), nullptr) << "cut at " << cut;
        bool logged = false;
        // Searches all entries, since the message need not be the last one logged.
        for (const CapturedLog& entry : LogCapture::Entries())
            logged = logged || entry.message.find("has damaged data") != std::string::npos;
        EXPECT_TRUE(logged) << "cut at " << cut;
    }
}

// Each case breaks one index the evaluation follows without checking.
struct Corruption
{
    const char* name;
    // Changes the built constant in place before it is written. The bytes are therefore well
    // formed, and just the index is wrong, so the failure must come from the check of indices and
    // not from a short stream.
    void (*apply)(ControllerConstant&);
};

TEST_F(ControllerStoredFormTest, IndicesOutsideTheirTablesMakeTheControllerInvalid)
{
    // Each value lies outside its table. For example, the controller gets two clips, so ids 0 and
    // 1 are valid and the clip case uses 2.
    const Corruption cases[] = {
        {"layer state machine", [](ControllerConstant& c) { BlobAt(c.m_LayerArray, 0)->m_StateMachineIndex = 3; }},
        {"layer motion set", [](ControllerConstant& c) { BlobAt(c.m_LayerArray, 0)->m_StateMachineMotionSetIndex = 1; }},
        {"default state", [](ControllerConstant& c) { BlobAt(c.m_StateMachineArray, 0)->m_DefaultState = 9; }},
        {"motion set count", [](ControllerConstant& c) { BlobAt(c.m_StateMachineArray, 0)->m_MotionSetCount = 2; }},
        {"blend tree index", [](ControllerConstant& c) {
             // StateOf gives a const state whose index array yields const elements, hence the
             // cast. The clip case needs none, as it reaches the node through pointers.
             const_cast<int32_t*>(StateOf(c, 0, 0).m_BlendTreeConstantIndexArray.Begin())[0] = 4;
         }},
        {"clip id", [](ControllerConstant& c) { BlobAt(BlobAt(StateOf(c, 0, 1).m_BlendTreeConstantArray, 0)->m_NodeArray, 0)->m_ClipID = 2; }},
        {"parameter index", [](ControllerConstant& c) { c.m_Values->m_ValueArray.Begin()[2].m_Index = 5; }},
    };
    AnimationClip* a = NewClip("a", 1);
    AnimationClip* b = NewClip("b", 1);
    for (const Corruption& corruption : cases)
    {
        // A new source for each case keeps the damage of one from carrying over into the next.
        AnimatorController* source = NewController(TwoStatesAndATrigger(), {a, b});
        corruption.apply(*source->GetControllerConstant(true));
        const dynamic_array<UInt8> bytes = WriteBinary(*source);
        LogCapture::Clear();
        AnimatorController* copy = NewEmpty();
        ReadBinary(*copy, bytes);
        EXPECT_EQ(copy->GetControllerConstant(true), nullptr) << corruption.name;
        // Asserted first because back() on an empty list is undefined.
        ASSERT_FALSE(LogCapture::Entries().empty()) << corruption.name;
        EXPECT_NE(LogCapture::Entries().back().message.find("will not play"), std::string::npos) << corruption.name;
    }
}

TEST_F(ControllerStoredFormTest, BehaviourRangesAreFoundByStateAndLayer)
{
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {NewClip("a", 1), NewClip("b", 1)});
    StateMachineBehaviourVectorDescription& d = controller->GetStateMachineBehaviourVectorDescriptionForWrite();
    // A range is a key of state and layer, then a start and a count in the index list. State 5 on
    // layer 0 owns entry 0, the 7; on layer 1 it owns entries 1 and 2, the 8 and 9.
    d.m_StateMachineBehaviourRanges.push_back({{5, 0}, {0, 1}});
    d.m_StateMachineBehaviourRanges.push_back({{5, 1}, {1, 2}});
    for (uint32_t i : {7u, 8u, 9u})
        d.m_StateMachineBehaviourIndices.push_back(i);
    StateRange range;
    ASSERT_TRUE(d.FindRange({5, 1}, range));
    EXPECT_EQ(range.m_StartIndex, 1u);
    EXPECT_EQ(range.m_Count, 2u);
    // Near misses: a known state on a layer without a range, then a state without ranges on a
    // known layer. Both parts of the key must match.
    EXPECT_FALSE(d.FindRange({5, 2}, range));
    EXPECT_FALSE(d.FindRange({4, 0}, range));

    AnimatorController* copy = NewEmpty();
    ReadBinary(*copy, WriteBinary(*controller));
    ASSERT_TRUE(copy->GetStateMachineBehaviourVectorDescription().FindRange({5, 0}, range));
    EXPECT_EQ(range.m_Count, 1u);
    EXPECT_EQ(copy->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices.size(), 3u);
}

// Older stored states, as their writers laid them out: version 1 kept a
// cycle offset that no longer applies, versions up to 2 named clips by
// identifier through a leaf table, and the path was stored as "m_ID".
struct OldLeafInfo
{
    dynamic_array<uint32_t> ids{kMemTempAlloc};
    // Clip index of the leaf's first identifier; identifier k of the leaf stands for clip offset +
    // k.
    uint32_t offset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ids, "m_IDArray");
        transfer.Transfer(offset, "m_IndexOffset");
    }
};

// The stored shape of a blend tree whose nodes know only their clip.
struct OldTreeNode
{
    uint32_t clip = 0;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 2 is the current one for nodes, so the conversion of version 1 thresholds stays
        // out of this case.
        transfer.SetVersion(2);
        transfer.Transfer(clip, "m_ClipID");
    }
};

// Carries the type and field names of the current tree record, so that a read matches it by name
// although its nodes hold less.
struct OldTree
{
    BlobArray<OffsetPtr<OldTreeNode>> nodes;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobPointers(transfer, nodes, "m_NodeArray"); }
};

struct OldState
{
    // Set by each case before writing. It goes into the type tree, where the read finds it, and it
    // also decides whether the leaf table is written.
    int version = 3;
    BlobArray<OffsetPtr<OldTree>> trees;
    uint32_t id = 7;
    float cycleOffset = 0.25f;
    dynamic_array<OldLeafInfo> leaves{kMemTempAlloc};
    static const char* GetTypeString() { return "StateConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TransferBlobPointers(transfer, trees, "m_BlendTreeConstantArray");
        // Uses the former field name; the read puts the value into m_PathID.
        transfer.Transfer(id, "m_ID");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
        transfer.Align();
        // A version 3 state has no leaf table, so its clip ids are already final and must come
        // through unchanged.
        if (version <= 2)
            transfer.Transfer(leaves, "m_LeafInfoArray");
    }
};

// A version-1 node kept its 1D thresholds itself and knew no event or clip
// fields.
struct OldNode
{
    dynamic_array<float> thresholds{kMemTempAlloc};
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version tells the read to look for thresholds in the node itself and move them into
        // a 1D blend record.
        transfer.SetVersion(1);
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
    }
};

TEST_F(ControllerStoredFormTest, OlderStatesAndNodesReadIntoTheCurrentRecords)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    // NewBlobRecord and NewBlobElements take no allocator and use the one of this scope. It must
    // be in place before the first of them and outlive the records, which are not freed one by
    // one.
    BlobTransferScope scope(allocator);
    struct Case
    {
        int version;
        float cycleOffset;
        uint32_t clips[4]; // the node clip ids after the read
    };
    // In versions 1 and 2 the leaf table turns identifiers into indices: 100 and 200 are leaf 0 at
    // offset 0, giving 0 and 1, and 300 is leaf 1 at offset 2, giving 2. No leaf lists 999, so it
    // stays. Version 1 also drops the stored cycle offset of 0.25 to 0.
    const Case cases[] = {{1, 0.0f, {0, 1, 2, 999}}, {2, 0.25f, {0, 1, 2, 999}}, {3, 0.25f, {100, 200, 300, 999}}};
    for (const Case& c : cases)
    {
        OldState old;
        old.version = c.version;
        OldTree* tree = NewBlobRecord<OldTree>();
        OffsetPtr<OldTreeNode>* nodes = NewBlobElements<OffsetPtr<OldTreeNode>>(4);
        const uint32_t stored[] = {100, 200, 300, 999};
        for (int i = 0; i < 4; ++i)
        {
            nodes[i].Set(NewBlobRecord<OldTreeNode>());
            nodes[i].Get()->clip = stored[i];
        }
        tree->nodes.count = 4;
        tree->nodes.data.Set(nodes);
        OffsetPtr<OldTree>* trees = NewBlobElements<OffsetPtr<OldTree>>(1);
        trees[0].Set(tree);
        old.trees.count = 1;
        old.trees.data.Set(trees);
        old.leaves.push_back(OldLeafInfo());
        old.leaves.back().ids.push_back(100);
        old.leaves.back().ids.push_back(200);
        old.leaves.push_back(OldLeafInfo());
        old.leaves.back().ids.push_back(300);
        old.leaves.back().offset = 2;
        TypeTree typeTree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(old, "StateConstant", typeTree, bytes);
        StateConstant* state = NewBlobRecord<StateConstant>();
        ASSERT_TRUE(ReadValueThroughTypeTree(typeTree, bytes, *state, "StateConstant")) << c.version;
        EXPECT_EQ(state->m_PathID, 7u) << "a stored m_ID is the path";
        EXPECT_FLOAT_EQ(state->m_Speed, 1.0f) << "absent fields keep their defaults";
        EXPECT_FLOAT_EQ(state->m_CycleOffset, c.cycleOffset) << c.version;
        // The sizes are asserted before the elements are followed, as a read that lost the tree
        // would leave nothing to index.
        ASSERT_EQ(state->m_BlendTreeConstantArray.Size(), 1u);
        const BlendTreeConstant& read = *state->m_BlendTreeConstantArray.Begin()[0].Get();
        ASSERT_EQ(read.m_NodeArray.Size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read.m_NodeArray.Begin()[i].Get()->m_ClipID, c.clips[i]) << c.version << " node " << i;
    }

    OldNode node;
    node.thresholds.push_back(0.0f);
    node.thresholds.push_back(1.0f);
    TypeTree typeTree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(node, "BlendTreeNodeConstant", typeTree, bytes);
    BlendTreeNodeConstant* read = NewBlobRecord<BlendTreeNodeConstant>();
    ASSERT_TRUE(ReadValueThroughTypeTree(typeTree, bytes, *read, "BlendTreeNodeConstant"));
    // The old node stored neither field, so both keep the default with all bits set and not 0,
    // which would be a valid clip index.
    EXPECT_EQ(read->m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(read->m_ClipID, 0xFFFFFFFFu);
    // The old node had no such record: the read has to create it to hold the two thresholds.
    ASSERT_NE(read->m_Blend1dData.Get(), nullptr);
    ASSERT_EQ(read->m_Blend1dData.Get()->m_ChildThresholdArray.Size(), 2u);
    EXPECT_FLOAT_EQ(read->m_Blend1dData.Get()->m_ChildThresholdArray.Begin()[1], 1.0f);
    // Nothing is read into this transition. Its values show that a new blob record is constructed
    // with its defaults and not just zeroed.
    TransitionConstant* transition = NewBlobRecord<TransitionConstant>();
    EXPECT_FLOAT_EQ(transition->m_ExitTime, 0.9f);
    EXPECT_TRUE(transition->m_OrderedInterruption);
}

// The class as the registry holds it.
TEST_F(ControllerStoredFormTest, TheControllerClassIsRegisteredInTheCoreModule)
{
    const TypeRecord* type = TypeOf<AnimatorController>();
    EXPECT_STREQ("AnimatorController", type->GetName());
    // The persistent id is a fixed number that must not change with the order of registration.
    EXPECT_EQ(91, type->persistentTypeID);
    EXPECT_EQ(TypeOf<RuntimeAnimatorController>(), type->base);
    ASSERT_NE(nullptr, type->module);
    EXPECT_STREQ("Core", type->module);
}

TEST_F(ControllerStoredFormTest, NameHashesAreTheStandardCrc32)
{
    // Compared with zlib's crc32 over the same bytes, without the closing zero. Hashing is by
    // exact bytes, so correcting the spelling of one of these names would change its hash.
    for (const char* name : {"", "AnimatorOuput", "m_IsActive", "GravityWeight", "MotionT.x", "RootQ.w", "Base Layer.Idle"})
        EXPECT_EQ(ComputeNameHash(name), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), strlen(name)))) << name;
    // A fixed number besides the comparison with zlib. The null name below must give 0 without
    // being read.
    EXPECT_EQ(ComputeNameHash("AnimatorOuput"), 0x2E09C37Cu);
    EXPECT_EQ(ComputeNameHash(nullptr), 0u);
}
} // namespace

namespace
{
// A layer of an older controller: a few fields only, in a list of the
// former name.
struct OldLayer
{
    uint32_t machine = 0;
    // The values are set to be recognised after the read: the blending mode 2 and the weight 0.5
    // must arrive in the current layer record.
    int32_t blending = 2;
    float weight = 0.5f;
    static const char* GetTypeString() { return "LayerConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(machine, "m_StateMachineIndex");
        // The cast is part of the stored field name. Fields are matched by name, so it must be
        // spelled exactly like this.
        transfer.Transfer(blending, "(int&)m_LayerBlendingMode");
        transfer.Transfer(weight, "m_DefaultWeight");
    }
};

// Has the type name of the current controller constant but a single field, the layer list under
// its former name. The read must accept that name and give the remaining fields their defaults.
struct OldControllerConstant
{
    BlobArray<OffsetPtr<OldLayer>> layers;
    static const char* GetTypeString() { return "ControllerConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobPointers(transfer, layers, "m_HumanLayerArray"); }
};
}

TEST_F(ControllerStoredFormTest, AFormerLayerListNameReadsIntoTheLayersWithTheirDefaults)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    // Needed by the old records and by the constant read below, which both allocate from the
    // current scope.
    BlobTransferScope scope(allocator);
    OldControllerConstant old;
    OffsetPtr<OldLayer>* layers = NewBlobElements<OffsetPtr<OldLayer>>(1);
    layers[0].Set(NewBlobRecord<OldLayer>());
    old.layers.count = 1;
    old.layers.data.Set(layers);
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "ControllerConstant", tree, bytes);
    ControllerConstant* read = NewBlobRecord<ControllerConstant>();
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, *read, "ControllerConstant"));
    // Finding one layer shows that the former name was recognised; an unknown name would leave the
    // list empty and the access below without an element.
    ASSERT_EQ(read->m_LayerArray.Size(), 1u);
    const LayerConstant& layer = *read->m_LayerArray.Begin()[0].Get();
    EXPECT_EQ(layer.m_LayerBlendingMode, 2);
    EXPECT_FLOAT_EQ(layer.m_DefaultWeight, 0.5f);
    EXPECT_TRUE(layer.m_IKPass) << "absent fields keep their defaults";
    EXPECT_FALSE(layer.m_SyncedLayerAffectsTiming);
    EXPECT_EQ(layer.m_SkeletonMask.Get(), nullptr) << "a mask not stored stays null";
    EXPECT_EQ(layer.m_BodyMask.word0, 0u);
}

namespace
{
// The type tree as lines: depth, type and name, then the version where it
// is not 1 and the meta flags below the alignment marks where there are any.
std::vector<std::string> DescribeTree(const TypeTree& tree)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        // Two spaces per level: a node at level 4 starts after 8 spaces, so a line also fixes the
        // depth of its field.
        std::string line(node.m_Level * 2, ' ');
        line += std::string(tree.GetString(node.m_TypeStrOffset)) + " " + tree.GetString(node.m_NameStrOffset);
        if (node.m_Version != 1)
            line += " v" + std::to_string(node.m_Version);
        // The alignment marks are masked out first, so a node that has no other flags gets no
        // suffix.
        if (const UInt32 flags = node.m_MetaFlag & ~static_cast<UInt32>(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag))
        {
            // Large enough for the space, the f, eight hex digits and the closing zero, 11
            // characters in all. A flag of 0x200000 prints as f200000.
            char text[16];
            snprintf(text, sizeof text, " f%x", flags);
            line += text;
        }
        lines.push_back(line);
    }
    return lines;
}

// Compares whole lines, leading spaces included, so a field of the right name at another depth is
// not found.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST_F(ControllerStoredFormTest, TheTypeTreeNamesEveryFieldWithItsTypeVersionAndFlags)
{
    AnimatorController* source = NewController(Rich(), {NewClip("a", 1), NewClip("b", 1)});
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, source, sizeof(*source));
    source->VirtualRedirectTransfer(builder);
    const std::vector<std::string> lines = DescribeTree(tree);
    ASSERT_FALSE(lines.empty());
    // The root is at level 0 and so has no indent; the version is shown because it is not 1.
    EXPECT_EQ(lines[0], "AnimatorController Base v5");

    std::vector<std::string> fields;
    // Two spaces followed by another character is exactly level 1, the controller's own fields;
    // deeper lines have a space in third place. The size is tested first so that line[2] exists.
    for (const std::string& line : lines)
        if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ')
            fields.push_back(line.substr(2));
    const std::vector<std::string> expected = {"string m_Name f1",
                                               "unsigned int m_ControllerSize",
                                               "ControllerConstant m_Controller",
                                               "map m_TOS",
                                               "vector m_AnimationClips",
                                               "StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription",
                                               "vector m_StateMachineBehaviours",
                                               "bool m_MultiThreadedStateMachine f1"};
    // Comparing the lists as a whole fixes the order as well as the names. The order matters
    // because a binary stream carries no names to find a field by.
    EXPECT_EQ(fields, expected);

    // Offset pointers hold their record as "data"; records keep their
    // versions; vector values are marked as value types.
    for (const char* line : {"        OffsetPtr data", "          LayerConstant data", "            int (int&)m_LayerBlendingMode",
                             "                  StateConstant data v3", "                                  BlendTreeNodeConstant data v2",
                             "    OffsetPtr m_DefaultValues", "            float3 data f200000", "            float4 data f200000",
                             "                                            Vector2f data f200000", "      pair data", "        string second",
                             "          StateKey first", "      PPtr<AnimationClip> data"})
        EXPECT_TRUE(HasLine(lines, line)) << line;
}
