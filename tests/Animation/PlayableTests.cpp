// Playable graphs: traversal of speeds, delays and play states, handles and
// port storage, graph commands applied by the director, and graphs
// evaluated by the director's phases frame after frame.

#include <thread>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/TimeManager.h"
#include "tests/Animation/AnimationTestSupport.h"

namespace
{
// A playable that records which notifications and traversal steps reach it. The prepare and
// forward overrides still call the base class, so the graph is traversed as usual while it is
// being observed.
class RecordingPlayable : public Playable
{
public:
    RecordingPlayable() : Playable(nullptr, 3) {}
    void OnPlayStateChanged(int32_t state) override
    {
        states.push_back(state);
        // A ping-pong playable answers every start with a stop and every
        // stop with a start, one command per batch.
        if (pingPong && GetGraph())
        {
            // The command is only posted, not applied from inside this notification, so it lands
            // in the next batch. Every state other than playing, paused or delayed, is answered
            // with a play.
            if (state == kPlayStatePlaying)
                GetDirectorManager().PostStop(GetGraph()->GetHandle());
            else
                GetDirectorManager().PostPlay(GetGraph()->GetHandle());
        }
    }
    bool pingPong = false;
    void PrepareFrame(PlayableTraversalStep& step) override
    {
        ++prepareFrames;
        // The delta is read before the base class handles the step, so it is the value the
        // traversal handed in.
        lastDelta = step.delta;
        Playable::PrepareFrame(step);
    }
    void PrepareData(PlayableTraversalStep& step) override
    {
        ++prepareDatas;
        Playable::PrepareData(step);
    }
    void OnPlayerPause(bool paused) override { pauses.push_back(paused); }
    // The two untyped pointers must be a vector of RecordingPlayable pointers and an int counter,
    // since they are cast without a check. The node adds itself before the base class goes on to
    // the inputs, which gives parent-first order.
    void ForwardToInputs(void* first, void* second) override
    {
        static_cast<std::vector<RecordingPlayable*>*>(first)->push_back(this);
        ++*static_cast<int*>(second);
        Playable::ForwardToInputs(first, second);
    }
    std::vector<int32_t> states;
    std::vector<bool> pauses;
    int prepareFrames = 0;
    int prepareDatas = 0;
    // The negative start value tells "never prepared" apart from a frame with a delta of zero.
    double lastDelta = -1;
};

struct CallbackCall
{
    size_t outputs;
    int phase;
};
// The evaluation callback is a static function without an output instance, so its calls are
// gathered here. SetUp empties the list for each test.
std::vector<CallbackCall> s_Calls;

// Every instance registers the same static callback, which lets the outputs of one evaluation be
// handed over together in a single call.
class RecordingOutput : public PlayableOutput
{
public:
    explicit RecordingOutput(PlayableGraph* graph) : PlayableOutput(0x1234u, graph) {}
    int32_t GetAcceptedKind() const override { return 7; }
    void GetEvaluationCallbacks(OutputCallbackList& list) const override { list.push_back(OutputEvaluationCallback{&Callback, 2}); }
    void OnConnectionsChanged() override { ++connectionChanges; }
    static void Callback(const dynamic_array<PlayableOutput*>& outputs, int phase) { s_Calls.push_back(CallbackCall{outputs.size(), phase}); }
    int connectionChanges = 0;
};
}

class PlayableTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        // A fresh director per test: its pools start as at engine start.
        DestroyDirectorManager();
        // The director is created after the base set-up has run, and TearDown takes the two down
        // in the opposite order.
        CreateDirectorManager();
        s_Calls.clear();
        m_Graph = GetDirectorManager().CreateGraph();
    }
    void TearDown() override
    {
        if (m_Graph)
        {
            GetDirectorManager().DestroyGraph(m_Graph->GetHandle());
            // Destroying a graph makes its handle stale at once but leaves its playables alive
            // until the commands are processed. This call finishes the job while the director
            // still exists.
            GetDirectorManager().ProcessCommands();
        }
        DestroyDirectorManager();
        AnimationTest::TearDown();
    }
    // The playable belongs to the graph from here on. Tests destroy it through its handle or leave
    // it to the graph, and never delete it themselves.
    RecordingPlayable* Add()
    {
        RecordingPlayable* p = VELMO_NEW(RecordingPlayable, kMemDirector);
        m_Graph->AddPlayable(*p);
        return p;
    }
    // A null source is allowed and leaves the output unconnected, with no connection change
    // flagged.
    RecordingOutput* AddOutput(Playable* source)
    {
        RecordingOutput* o = VELMO_NEW(RecordingOutput, kMemDirector, m_Graph);
        m_Graph->AddOutput(*o);
        o->SetSourcePlayable(source);
        return o;
    }
    PlayableGraph* m_Graph = nullptr;
};

TEST_F(PlayableTest, SpeedsMultiplyDownTheChain)
{
    RecordingPlayable* a = Add();
    RecordingPlayable* b = Add();
    a->SetInputCount(0);
    // The arguments are source, consumer, output port and input port. An input port of -1 appends
    // a new input to the consumer.
    ASSERT_TRUE(Playable::Connect(b, a, 0, -1));
    a->SetSpeed(2.0);
    b->SetSpeed(0.5);
    AddOutput(a);
    m_Graph->Evaluate(0.1);
    EXPECT_NEAR(a->GetTime(), 0.2, 1e-9);
    EXPECT_NEAR(b->GetTime(), 0.1, 1e-9);
    m_Graph->Evaluate(0.1);
    EXPECT_NEAR(a->GetTime(), 0.4, 1e-9);
    EXPECT_NEAR(b->GetTime(), 0.2, 1e-9);
}

TEST_F(PlayableTest, DestroyingANodeWhoseInputsShrankCutsTheDroppedSourcesLinks)
{
    RecordingPlayable* node = Add();
    RecordingPlayable* kept = Add();
    RecordingPlayable* dropped = Add();
    node->SetInputCount(0);
    ASSERT_TRUE(Playable::Connect(kept, node, 0, -1));
    ASSERT_TRUE(Playable::Connect(dropped, node, 0, -1));
    // Port 1, which held the dropped source, goes away, while that source still names the node as
    // its consumer.
    node->SetInputCount(1);
    // Shrinking leaves the dropped source's link as it was.
    EXPECT_EQ(dropped->GetOutputPort(0).playable, node);

    // This only marks the node. The links are cut when the pending list is destroyed, and that
    // must also reach sources the node no longer lists as inputs.
    m_Graph->DestroyPlayable(node->GetHandle());
    m_Graph->DestroyPendingPlayables();
    EXPECT_EQ(dropped->GetOutputPort(0).playable, nullptr);
    EXPECT_EQ(kept->GetOutputPort(0).playable, nullptr);
    // Destroying the source afterwards reaches no freed consumer.
    m_Graph->DestroyPlayable(dropped->GetHandle());
    m_Graph->DestroyPendingPlayables();
    // Of the three playables only the kept one is left.
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1);
}

// The delay of 0.25 is used up by deltas of 0.1: 0.15 is left after the first frame and 0.05 after
// the second. The third frame spends 0.05 on the delay and plays the remaining 0.05.
TEST_F(PlayableTest, DelayedChildStartsPlayingWithTheRestOfTheDelta)
{
    RecordingPlayable* a = Add();
    RecordingPlayable* b = Add();
    ASSERT_TRUE(Playable::Connect(b, a, 0, -1));
    b->SetDelay(0.25);
    AddOutput(a);

    m_Graph->Evaluate(0.1);
    EXPECT_EQ(b->states, (std::vector<int32_t>{kPlayStateDelayed}));
    // A delayed playable gets PrepareData instead of PrepareFrame, so its local time stands still.
    EXPECT_EQ(b->prepareDatas, 1);
    EXPECT_EQ(b->prepareFrames, 0);
    m_Graph->Evaluate(0.1);
    // Still one entry: a state is announced when it changes, not on every frame.
    EXPECT_EQ(b->states.size(), 1u);
    EXPECT_EQ(b->prepareDatas, 2);
    EXPECT_DOUBLE_EQ(b->GetTime(), 0.0);
    m_Graph->Evaluate(0.1);
    EXPECT_EQ(b->states, (std::vector<int32_t>{kPlayStateDelayed, kPlayStatePlaying}));
    EXPECT_EQ(b->prepareFrames, 1);
    EXPECT_NEAR(b->GetTime(), 0.05, 1e-9);
    EXPECT_NEAR(b->lastDelta, 0.05, 1e-9);
    EXPECT_NEAR(a->GetTime(), 0.3, 1e-9);
}

// The pause of a reaches b although b itself was never paused. For c its own delay takes
// precedence over the inherited pause.
TEST_F(PlayableTest, PausedParentPausesChildrenAndDelayedChildReadsDelayed)
{
    RecordingPlayable* a = Add();
    RecordingPlayable* b = Add();
    RecordingPlayable* c = Add();
    ASSERT_TRUE(Playable::Connect(b, a, 0, -1));
    ASSERT_TRUE(Playable::Connect(c, a, 0, -1));
    c->SetDelay(1.0);
    a->Pause();
    AddOutput(a);
    m_Graph->Evaluate(0.1);
    EXPECT_EQ(a->states, (std::vector<int32_t>{kPlayStatePaused}));
    EXPECT_EQ(b->states, (std::vector<int32_t>{kPlayStatePaused}));
    EXPECT_EQ(c->states, (std::vector<int32_t>{kPlayStateDelayed}));
    EXPECT_DOUBLE_EQ(a->GetTime(), 0.0);
    EXPECT_DOUBLE_EQ(b->GetTime(), 0.0);
    // Nothing below a paused parent gets a PrepareFrame.
    EXPECT_EQ(b->prepareFrames, 0);
}

TEST_F(PlayableTest, SharedPlayableIsPreparedOncePerFrame)
{
    RecordingPlayable* a = Add();
    RecordingPlayable* shared = Add();
    // An output port can feed only one input, so a playable with two consumers needs two ports.
    shared->SetOutputCount(2);
    RecordingPlayable* b = Add();
    ASSERT_TRUE(Playable::Connect(shared, a, 0, -1));
    ASSERT_TRUE(Playable::Connect(shared, b, 1, -1));
    AddOutput(a);
    AddOutput(b);
    m_Graph->Evaluate(0.1);
    // The second path to the shared node, through b, must not advance it again: its time would be
    // 0.2 instead of 0.1.
    EXPECT_EQ(shared->prepareFrames, 1);
    EXPECT_NEAR(shared->GetTime(), 0.1, 1e-9);
    // The output callbacks of a manual evaluation get both outputs at once.
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].outputs, 2u);
    EXPECT_EQ(s_Calls[0].phase, 2);
}

// The exact count of 128 relies on SetUp having made a fresh director and on no playable having
// been added yet, because each handle taken earlier would use up a pooled node.
TEST_F(PlayableTest, HandleNodesComeFromThePoolAndGoStale)
{
    std::vector<PlayableHandleNode*> nodes;
    for (int i = 0; i < 128; ++i)
    {
        nodes.push_back(AcquirePlayableHandleNode());
        EXPECT_EQ(nodes.back()->version, 11);
    }
    // The pool is empty now, so this node is newly made. It shows in the version, which is 10 here
    // and 11 for the pooled ones.
    PlayableHandleNode* fresh = AcquirePlayableHandleNode();
    EXPECT_EQ(fresh->version, 10);
    EXPECT_EQ(fresh->target, nullptr);
    nodes.push_back(fresh);
    // The nodes were taken without a playable, so the test has to give them back itself.
    for (PlayableHandleNode* n : nodes)
        ReleaseHandleNode(kPlayableHandlePool, n);

    RecordingPlayable* p = Add();
    PlayableHandle old = p->GetHandle();
    EXPECT_TRUE(old.IsValid());
    m_Graph->DestroyPlayable(old);
    EXPECT_TRUE(old.IsValid()) << "a marked playable keeps its handle until the pending list is destroyed";
    m_Graph->DestroyPendingPlayables();
    EXPECT_FALSE(old.IsValid());
    RecordingPlayable* q = Add();
    PlayableHandle reused = q->GetHandle();
    // The new playable may receive the very node the old handle points at. The old handle must
    // stay invalid all the same, which is what the version is for.
    EXPECT_FALSE(old.IsValid());
    EXPECT_TRUE(reused.IsValid());
    EXPECT_FALSE(PlayableHandle::Null().IsValid());
    EXPECT_FALSE(PlayableGraphHandle::Null().IsValid());
}

TEST_F(PlayableTest, PortStorageGrowsIntoTheNextClassAtTheFourthInput)
{
    RecordingPlayable* mixer = Add();
    for (int i = 0; i < 4; ++i)
    {
        // Read before the connection is made, so the last pass still sees the small class with
        // three inputs. Adding the fourth input moves the ports to the next class.
        EXPECT_EQ(mixer->GetPortStorage()->sizeClass, 0) << i;
        ASSERT_TRUE(Playable::Connect(Add(), mixer, 0, -1));
    }
    EXPECT_EQ(mixer->GetPortStorage()->sizeClass, 1);
    EXPECT_EQ(mixer->GetInputCount(), 4);
    // A new connection starts with weight 1, and asking for an input that does not exist gives -1.
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(3), 1.0f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(9), -1.0f);
    // A negative weight is not taken over: the input still reads 1 afterwards.
    mixer->SetInputWeight(1, -2.0f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), 1.0f);
}

// A playable made in a block takes its ports into the block after it: the
// record with room for its first ports, then more room there for inputs
// added while the block has it, the heap past that. The block stays while
// its owner, the playable or the record holds it (the sanitizers see a use
// after it went).
TEST_F(PlayableTest, PortsInABlockGrowInItWhileItHasRoomAndOnTheHeapPastIt)
{
    PlayableBlock* block = NewPlayableBlock(1024);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // The range covers 64 bytes at the start of the block plus its capacity, so a pointer inside
    // it was carved from this block and not from the heap.
    auto inBlock = [&](const void* p) { return reinterpret_cast<uintptr_t>(p) > start && reinterpret_cast<uintptr_t>(p) < start + 64 + block->capacity; };
    // The playable is carved out before its ports are moved, which puts the port record behind it
    // in the block.
    RecordingPlayable* mixer = new (CarvePlayable(*block, sizeof(RecordingPlayable), alignof(RecordingPlayable))) RecordingPlayable();
    // The playable now holds a reference of its own, so the block outlives the owner's release
    // further down.
    mixer->SetBlock(block);
    // The two outputs are set before the move, so that the move has existing ports to carry over.
    mixer->SetOutputCount(2);
    mixer->MovePortsInto(*block);
    m_Graph->AddPlayable(*mixer);
    const PlayablePortStorage* ports = mixer->GetPortStorage();
    EXPECT_EQ(ports->block, block);
    EXPECT_TRUE(inBlock(ports));
    EXPECT_GT(reinterpret_cast<uintptr_t>(ports), reinterpret_cast<uintptr_t>(mixer)) << "made after its playable";
    EXPECT_TRUE(inBlock(ports->outputs.data()));
    EXPECT_EQ(mixer->GetOutputCount(), 2) << "the ports moved along";
    EXPECT_EQ(block->references, 3) << "the owner, the playable and its record";

    bool grewInBlock = false;
    std::vector<RecordingPlayable*> sources;
    for (int i = 0; i < 48; ++i)
    {
        sources.push_back(Add());
        ASSERT_TRUE(Playable::Connect(sources.back(), mixer, 0, -1)) << i;
        // Each input gets a weight of its own, so a slip in copying the ports during any growth
        // shows up in the final loop.
        mixer->SetInputWeight(i, 0.01f * static_cast<float>(i));
        // The first four inputs are not counted, so the flag can only be set by storage that was
        // in use after further inputs had been added.
        if (i >= 4 && inBlock(mixer->GetPortStorage()->inputs.data()))
            grewInBlock = true;
    }
    // The record keeps its address and only its arrays move, which is why `ports` may still be
    // read after 48 connections.
    EXPECT_EQ(mixer->GetPortStorage(), ports) << "a block's record grows in place";
    EXPECT_TRUE(grewInBlock) << "past the first room, while the block has room";
    EXPECT_FALSE(inBlock(ports->inputs.data())) << "past the block's room, on the heap";
    ASSERT_EQ(mixer->GetInputCount(), 48);
    for (int i = 0; i < 48; ++i)
    {
        EXPECT_EQ(mixer->GetInput(i).playable, sources[static_cast<size_t>(i)]) << i;
        EXPECT_FLOAT_EQ(mixer->GetInputWeight(i), 0.01f * static_cast<float>(i)) << i;
    }
    // The owner lets go while the mixer is alive. The count drops from 3 to 2, and the playable
    // and its record keep the block.
    ReleasePlayableBlock(block);
    EXPECT_EQ(block->references, 2);
    m_Graph->DestroyPlayable(mixer->GetHandle());
    // The mixer and its port record let go of the block here, so neither `block` nor `ports` may
    // be used after this line.
    m_Graph->DestroyPendingPlayables();
    // The 48 sources have storage of their own and remain; only the mixer is gone.
    EXPECT_EQ(m_Graph->GetPlayableCount(), 48);
    for (RecordingPlayable* source : sources)
        EXPECT_EQ(source->GetOutputPort(0).playable, nullptr);
}

TEST_F(PlayableTest, ForwardedRequestsReachLinkedInputsInPortOrder)
{
    RecordingPlayable* root = Add();
    RecordingPlayable* left = Add();
    RecordingPlayable* right = Add();
    RecordingPlayable* leaf = Add();
    ASSERT_TRUE(Playable::Connect(left, root, 0, -1));
    root->SetInputCount(3); // an empty port between the two is skipped
    ASSERT_TRUE(Playable::Connect(right, root, 0, 2));
    ASSERT_TRUE(Playable::Connect(leaf, left, 0, -1));
    std::vector<RecordingPlayable*> visits;
    int calls = 0;
    root->ForwardToInputs(&visits, &calls);
    // Depth first: leaf hangs below left at port 0, so it is visited before right at port 2.
    EXPECT_EQ(visits, (std::vector<RecordingPlayable*>{root, left, leaf, right}));
    EXPECT_EQ(calls, 4);
}

TEST_F(PlayableTest, ConnectionErrorsAreLogged)
{
    RecordingPlayable* source = Add();
    RecordingPlayable* first = Add();
    RecordingPlayable* second = Add();
    ASSERT_TRUE(Playable::Connect(source, first, 0, -1));
    LogCapture::Clear();
    // The output is already taken, so the connection is refused before the consumer changes: it
    // does not even gain an empty input.
    EXPECT_FALSE(Playable::Connect(source, second, 0, -1));
    EXPECT_EQ(LogCapture::Count("Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"), 1);
    EXPECT_EQ(second->GetInputCount(), 0);
    // The consumer has a single input, so index 5 is reported and nothing is disconnected.
    Playable::Disconnect(first, 5);
    EXPECT_EQ(LogCapture::Count("Attempt to disconnect invalid input (5)"), 1);
    // This frees output 0, which lets the connection refused above succeed on the next line.
    Playable::Disconnect(first, 0);
    EXPECT_TRUE(Playable::Connect(source, second, 0, -1));
    // The source has only output 0, so port 4 is refused with a message rather than created.
    EXPECT_FALSE(source->SetOutputConnection(second, 4));
    EXPECT_EQ(LogCapture::Count("attempting to explicitely set an output connection to a non-existing port"), 1);
}

TEST_F(PlayableTest, OutputsAcceptTheirKindAndDropDestroyedSources)
{
    RecordingPlayable* p = Add();
    RecordingOutput* output = AddOutput(nullptr);
    EXPECT_FALSE(output->GetConnectionsChanged());
    EXPECT_TRUE(output->SetSourcePlayable(p));
    EXPECT_TRUE(output->GetConnectionsChanged());
    // The flag is cleared by hand so that the later check can show that losing a destroyed source
    // does not raise it again.
    output->SetConnectionsChanged(false);
    EXPECT_EQ(output->GetSourcePlayable(), p);
    m_Graph->DestroyPlayable(p->GetHandle());
    // The checked getter hides a source as soon as it is marked. The unchecked one returns it
    // until the pending list is destroyed, and only then is the output's pointer cleared.
    EXPECT_EQ(output->GetSourcePlayable(), nullptr);
    EXPECT_EQ(output->GetSourcePlayableUnchecked(), p);
    m_Graph->DestroyPendingPlayables();
    EXPECT_EQ(output->GetSourcePlayableUnchecked(), nullptr);
    EXPECT_FALSE(output->GetConnectionsChanged());
    EXPECT_EQ(m_Graph->GetPlayableCount(), 0);
    LogCapture::Clear();
    // An evaluation without outputs has nowhere to start its traversal, so it logs a message and
    // updates nothing.
    m_Graph->DestroyAllOutputs();
    m_Graph->Evaluate(0.1);
    EXPECT_EQ(LogCapture::Count("PlayableGraph being evaluated with no outputs. Playables will not be updated"), 1);
}

TEST_F(PlayableTest, DestroyingASubgraphTakesSharedInputsAlong)
{
    RecordingPlayable* top = Add();
    RecordingPlayable* other = Add();
    RecordingPlayable* shared = Add();
    shared->SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(shared, top, 0, -1));
    ASSERT_TRUE(Playable::Connect(shared, other, 1, -1));
    // The walk goes from top to its inputs and marks the shared node although another playable
    // still uses it. The node's link to that consumer is cut at once, before anything is freed.
    m_Graph->DestroySubgraph(top->GetHandle());
    EXPECT_TRUE(shared->GetFlags() & Playable::kMarkedForDestruction);
    EXPECT_TRUE(top->GetFlags() & Playable::kMarkedForDestruction);
    EXPECT_FALSE(other->GetFlags() & Playable::kMarkedForDestruction);
    EXPECT_EQ(other->GetInput(0).playable, nullptr);
    EXPECT_EQ(m_Graph->GetPendingCount(), 2);
    m_Graph->DestroyPendingPlayables();
    // Three playables less the two pending ones leaves `other`.
    EXPECT_EQ(m_Graph->GetPlayableCount(), 1);
}

TEST_F(PlayableTest, PlayAndStopInOneFrameAreAppliedInPostingOrder)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    DirectorManager& d = GetDirectorManager();
    m_Graph->Play();
    m_Graph->Play();
    m_Graph->Stop();
    m_Graph->Stop();
    d.ProcessCommands();
    // Four commands give two notifications, because a play on a playing graph and a stop on a
    // stopped one change nothing. A stop reaches the playable as the paused state.
    EXPECT_EQ(p->states, (std::vector<int32_t>{kPlayStatePlaying, kPlayStatePaused}));
    EXPECT_FALSE(m_Graph->IsPlaying());
    EXPECT_TRUE(d.GetActiveGraphs().IsEmpty());
    // The stopped graph has moved to the inactive list and is its first element.
    EXPECT_EQ(d.GetInactiveGraphs().next, static_cast<ListElement*>(m_Graph));
    EXPECT_TRUE(p->GetFlags() & Playable::kGraphStopNotified);
}

TEST_F(PlayableTest, DirectorEvaluatesAPlayingGraphEveryFrame)
{
    RecordingPlayable* p = Add();
    RecordingOutput* output = AddOutput(p);
    m_Graph->SetTimeSource(kTimeSourceScaledTime);
    m_Graph->SetUpdatePhase(2);
    m_Graph->Play();
    // The play has only been posted at this point, and the phase is already locked.
    m_Graph->SetUpdatePhase(4);
    EXPECT_EQ(m_Graph->GetUpdatePhase(), 2) << "the phase cannot change while playing";
    DirectorManager& d = GetDirectorManager();
    double expected = 0;
    for (int frame = 0; frame < 5; ++frame)
    {
        AdvanceTime();
        // The order within a frame counts: BeginFrame takes the new time, ProcessCommands applies
        // the posted play in the first pass, and only then does the phase find the graph in its
        // lists.
        d.BeginFrame();
        d.ProcessCommands();
        d.EvaluatePhase(2);
        d.RunOutputCallbacks(2);
        expected += m_Time->GetDeltaTime();
        EXPECT_NEAR(p->GetTime(), expected, 1e-6) << frame;
    }
    EXPECT_EQ(p->prepareFrames, 5);
    EXPECT_EQ(s_Calls.size(), 5u);
    EXPECT_EQ(output->connectionChanges, 1) << "announced after the first phase only";
    // The graph may run as a job or on the main thread. The sum accepts either, but requires that
    // it is listed exactly once.
    EXPECT_EQ(d.GetJobList(2).size() + d.GetMainThreadList(2).size(), 1u);
    EXPECT_EQ(d.GetOutputCallbacks(2).size(), 1u);
}

// A listed graph's frame counter grows by one each frame; stopped, it
// keeps its count and stops growing; played again, it goes on from there.
// Each command applied to it counts one more.
TEST_F(PlayableTest, AGraphsFrameCounterGrowsOncePerFrameWhileListed)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    m_Graph->SetTimeSource(kTimeSourceScaledTime);
    DirectorManager& d = GetDirectorManager();
    PlayableGraph* other = d.CreateGraph();
    other->SetTimeSource(kTimeSourceScaledTime);
    // This graph's phase is never evaluated by the frames below, so its counter shows that
    // counting depends on being listed and not on being evaluated.
    other->SetUpdatePhase(4);
    const uint64_t start = m_Graph->GetFrameCounter();
    m_Graph->Play();
    other->Play();
    d.ProcessCommands();
    ASSERT_EQ(m_Graph->GetFrameCounter(), start + 1) << "the play command counts one";
    const uint64_t otherStart = other->GetFrameCounter();
    auto frame = [&] {
        AdvanceTime();
        d.BeginFrame();
        d.ProcessCommands();
        d.EvaluatePhase(2);
    };
    for (int i = 0; i < 3; ++i)
        frame();
    // One for the play command and three for the frames: start + 1 + 3.
    EXPECT_EQ(m_Graph->GetFrameCounter(), start + 4);
    EXPECT_EQ(other->GetFrameCounter(), otherStart + 3);
    EXPECT_EQ(p->prepareFrames, 3) << "each frame's traversal has an id of its own";
    m_Graph->Stop();
    // The graph is still listed when the frame begins, so it counts once for the frame and once
    // more when the stop is applied, going from start + 4 to start + 6.
    frame();
    const uint64_t stopped = m_Graph->GetFrameCounter();
    EXPECT_EQ(stopped, start + 6) << "the frame before the stop, and the stop";
    frame();
    EXPECT_EQ(m_Graph->GetFrameCounter(), stopped);
    m_Graph->Evaluate(0.0);
    EXPECT_EQ(m_Graph->GetFrameCounter(), stopped + 2) << "a direct evaluation counts one before and one after";
    m_Graph->Play();
    frame();
    EXPECT_EQ(m_Graph->GetFrameCounter(), stopped + 3) << "the play command, before the graph is listed";
    frame();
    EXPECT_EQ(m_Graph->GetFrameCounter(), stopped + 4);
    // The helper has run seven times: three frames, the stop, one idle frame, the play and one
    // more. The direct evaluation in between does not touch this graph.
    EXPECT_EQ(other->GetFrameCounter(), otherStart + 7) << "the other graph counted every frame";
    // TearDown destroys only m_Graph, so the second graph has to be cleaned up here.
    d.DestroyGraph(other->GetHandle());
    d.ProcessCommands();
}

// A command that leaves the phase lists as they are (a job-safety refresh
// that finds the flag unchanged) leaves the graph counting its frames, so
// its playables are still visited every frame.
TEST_F(PlayableTest, AGraphKeepsCountingFramesAfterACommandThatChangesNoList)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    m_Graph->SetTimeSource(kTimeSourceScaledTime);
    DirectorManager& d = GetDirectorManager();
    m_Graph->Play();
    d.ProcessCommands();
    auto frame = [&] {
        AdvanceTime();
        d.BeginFrame();
        d.ProcessCommands();
        d.EvaluatePhase(2);
    };
    frame();
    // The first refresh may set the flag and rebuild the lists; the second
    // finds it as the first left it.
    m_Graph->RefreshJobSafety();
    frame();
    m_Graph->RefreshJobSafety();
    frame();
    // The baseline is taken after both refresh commands have been applied, since each of them adds
    // to the counter as well.
    const uint64_t before = m_Graph->GetFrameCounter();
    const int prepared = p->prepareFrames;
    frame();
    frame();
    EXPECT_EQ(m_Graph->GetFrameCounter(), before + 2);
    EXPECT_EQ(p->prepareFrames, prepared + 2) << "each frame still gets a traversal id of its own";
}

// No time source is chosen and no audio clock is installed, so the graph is played and evaluated
// but its time stays at zero.
TEST_F(PlayableTest, AudioClockGraphsGetNoTimeWithoutAudio)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    m_Graph->Play();
    DirectorManager& d = GetDirectorManager();
    for (int frame = 0; frame < 3; ++frame)
    {
        AdvanceTime();
        d.BeginFrame();
        d.ProcessCommands();
        d.EvaluatePhase(2);
    }
    EXPECT_DOUBLE_EQ(p->GetTime(), 0.0);
    EXPECT_EQ(d.GetFrameTime().audioTime, 0u);
}

TEST_F(PlayableTest, ManualGraphsAreNotInThePhaseLists)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    m_Graph->SetTimeSource(kTimeSourceManual);
    m_Graph->Play();
    DirectorManager& d = GetDirectorManager();
    d.ProcessCommands();
    EXPECT_TRUE(m_Graph->IsPlaying());
    // A manual graph reads as playing but is kept out of the active list, so no phase moves it.
    // Only the direct evaluation below advances its time.
    EXPECT_TRUE(d.GetActiveGraphs().IsEmpty());
    m_Graph->Evaluate(0.25);
    EXPECT_NEAR(p->GetTime(), 0.25, 1e-9);
}

TEST_F(PlayableTest, DestroyedGraphHandlesGoStaleAtOnce)
{
    DirectorManager& d = GetDirectorManager();
    // A graph separate from the fixture's, which leaves m_Graph intact for TearDown.
    PlayableGraph* graph = d.CreateGraph();
    RecordingPlayable* p = VELMO_NEW(RecordingPlayable, kMemDirector);
    graph->AddPlayable(*p);
    PlayableGraphHandle handle = graph->GetHandle();
    PlayableHandle ph = p->GetHandle();
    graph->Play();
    d.ProcessCommands();
    d.DestroyGraph(handle);
    EXPECT_FALSE(handle.IsValid());
    // Destruction has two steps: the graph's handle is cut at once, while its playables live on
    // until the command is processed.
    EXPECT_TRUE(ph.IsValid());
    d.ProcessCommands();
    EXPECT_FALSE(ph.IsValid());
    EXPECT_TRUE(d.GetActiveGraphs().IsEmpty());
}

TEST_F(PlayableTest, LoopAndClampExtrapolation)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    p->SetDuration(0.25);
    p->SetExtrapolation(kExtrapolationLoop);
    m_Graph->Evaluate(0.1);
    m_Graph->Evaluate(0.1);
    m_Graph->Evaluate(0.1);
    // Three steps of 0.1 reach 0.3, which wraps around the duration to 0.3 - 0.25 = 0.05.
    EXPECT_NEAR(p->GetTime(), 0.05, 1e-9);
    EXPECT_TRUE(p->GetFlags() & Playable::kLooped);
    p->SetExtrapolation(kExtrapolationClamp);
    m_Graph->Evaluate(0.3);
    // From 0.05 the step leads to 0.35, which is cut back to the duration of 0.25.
    EXPECT_DOUBLE_EQ(p->GetTime(), 0.25);
    EXPECT_TRUE(p->GetFlags() & Playable::kReachedDuration);
    // The next evaluation uses up this setting instead of adding its delta, so the time stays 0.1
    // and the advanced flag is clear.
    p->SetTime(0.1);
    m_Graph->Evaluate(0.1);
    EXPECT_DOUBLE_EQ(p->GetTime(), 0.1) << "a time set by hand is kept for one frame";
    EXPECT_FALSE(p->GetFlags() & Playable::kTimeAdvanced);
}

// Each applied command makes the playable post the opposite one, so the queue would never run dry
// by itself. One call handles ten batches and leaves the rest for the next.
TEST_F(PlayableTest, CommandsBeyondTheTenthBatchStayQueued)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    DirectorManager& d = GetDirectorManager();
    p->pingPong = true;
    d.PostPlay(m_Graph->GetHandle());
    d.ProcessCommands();
    EXPECT_EQ(p->states.size(), 10u) << "ten batches, one command each";
    // With the answers switched off the leftover command posts nothing new, and the last call
    // finds an empty queue.
    p->pingPong = false;
    d.ProcessCommands();
    EXPECT_EQ(p->states.size(), 11u) << "the command posted by the tenth batch is applied by the next call";
    d.ProcessCommands();
    EXPECT_EQ(p->states.size(), 11u);
}

TEST_F(PlayableTest, CommandsPostedFromAnotherThreadApplyInPostingOrder)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    DirectorManager& d = GetDirectorManager();
    const PlayableGraphHandle handle = m_Graph->GetHandle();
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
        {
            d.PostPlay(handle);
            d.PostStop(handle);
        }
        d.PostPlay(handle);
    });
    // Joining first guarantees that all seven commands are queued before they are applied, so the
    // result does not depend on timing.
    poster.join();
    d.ProcessCommands();
    // Plays and stops alternate, so each one changes the state and none is swallowed. The last is
    // a play, which leaves the graph in the active list.
    EXPECT_EQ(p->states, (std::vector<int32_t>{kPlayStatePlaying, kPlayStatePaused, kPlayStatePlaying, kPlayStatePaused,
                             kPlayStatePlaying, kPlayStatePaused, kPlayStatePlaying}));
    EXPECT_EQ(d.GetActiveGraphs().next, static_cast<ListElement*>(m_Graph));
}

namespace
{
// An audio device whose clock the test sets.
uint64_t s_DeviceClock = 0;
uint32_t FakeSampleRate() { return 48000; }
uint32_t FakeBufferSize() { return 1024; }
// The clock counts in samples, so at the rate above 48000 make one second.
uint64_t FakeDeviceClock() { return s_DeviceClock; }
const DirectorAudioClockSource kFakeAudio = {&FakeSampleRate, &FakeBufferSize, &FakeDeviceClock};
}

// The clock is taken through its cases in turn: first contact, normal drift, a large jump, a pause
// and a scene clean-up. Each step builds on the clock values left by the one before.
TEST_F(PlayableTest, TheAudioClockFollowsTheDeviceAndStartsOverAfterAPause)
{
    RecordingPlayable* p = Add();
    AddOutput(p);
    m_Graph->SetTimeSource(kTimeSourceAudioClock);
    m_Graph->SetUpdatePhase(2);
    m_Graph->Play();
    DirectorManager& d = GetDirectorManager();
    SetDirectorAudioClockSource(&kFakeAudio);
    // The device clock is moved before BeginFrame, which is where the director reads it.
    auto frame = [&](uint64_t deviceAdvance) {
        s_DeviceClock += deviceAdvance;
        AdvanceTime();
        d.BeginFrame();
        d.ProcessCommands();
        d.EvaluatePhase(2);
    };

    // The first frame takes the device's clock as it is.
    s_DeviceClock = 100000;
    frame(0);
    // This is a reference, so the checks further down see the values of the latest frame without
    // fetching them again.
    const DirectorFrameTime& t = d.GetFrameTime();
    EXPECT_EQ(100000u, t.audioTime);
    EXPECT_EQ(100000u, t.realTimeSamples) << "real time snaps to a clock far away";
    EXPECT_EQ(0.0f, t.audioDelta);
    EXPECT_EQ(48000u, t.sampleRate);
    EXPECT_EQ(1024u, t.bufferSize);

    // A device that keeps pace with real time: the graph advances by real
    // time, and by a share of the drift the clock sees (half the device's
    // lead, above half a buffer) to catch up.
    const double realDelta = t.realDelta;
    const uint64_t step = static_cast<uint64_t>(48000.0 * realDelta);
    frame(step);
    const double drift = 0.5 * static_cast<double>(step);
    // Guards the expected value below: the drift is only corrected when it exceeds half of the
    // 1024-sample buffer.
    ASSERT_GT(drift, 512.0);
    // For a real delta of 0.1 the step is 4800 and the drift 2400, so the correction is 2400 * 0.1
    // * 0.5 = 120. The clock then reads 100000 + 4800 + 120 = 104920, a delta of 0.1025 seconds.
    const uint64_t expected = 100000u + step + static_cast<uint64_t>(drift * realDelta * 0.5);
    EXPECT_EQ(expected, t.audioTime);
    EXPECT_NEAR((expected - 100000u) / 48000.0, t.audioDelta, 1e-6);
    EXPECT_NEAR(p->GetTime(), t.audioDelta, 1e-6);

    // A device far ahead pulls real time to it.
    frame(step + 5000);
    EXPECT_EQ(s_DeviceClock, t.realTimeSamples);

    // The fixed steps get no audio time.
    EXPECT_EQ(0.0f, d.GetFixedTime().audioDelta);

    // Resuming starts the audio clock again from the device: no time on that frame.
    d.SetPaused(true);
    // Each of the two calls is passed on to the playables, and afterwards the audio clock reads
    // zero.
    d.SetPaused(false);
    EXPECT_EQ((std::vector<bool>{true, false}), p->pauses);
    EXPECT_EQ(0u, t.audioTime);
    const double before = p->GetTime();
    // As on the very first frame, the device's clock is taken over as it is and gives no delta, so
    // the graph does not leap over the pause.
    frame(step);
    EXPECT_EQ(s_DeviceClock, t.audioTime);
    EXPECT_EQ(0.0f, t.audioDelta);
    EXPECT_DOUBLE_EQ(before, p->GetTime());

    // The scene clean-up clears the clock without telling the graphs of a pause.
    GetEngineCallbacks().beforeSceneObjectsCleanup.Invoke();
    EXPECT_EQ(0u, t.audioTime);
    EXPECT_EQ(0u, t.lastDeviceClock);
    // Still the two entries from the explicit pause and resume: the clean-up has not added one.
    EXPECT_EQ((std::vector<bool>{true, false}), p->pauses);
    // The source is set for the director as a whole and not for this graph, so it is taken out
    // again before the test ends.
    SetDirectorAudioClockSource(nullptr);
}
