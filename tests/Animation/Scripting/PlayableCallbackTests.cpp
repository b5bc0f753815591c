// Playable behaviour callbacks: the director's cache (one record per class
// that has any of the ten, -1 for a class with none, indices that go stale
// when the cache is cleared) and the callbacks a graph's passes invoke.

#include <gtest/gtest.h>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "tests/Support/LogCapture.h"

namespace CallbackCacheScripts
{
// Root of the test scripts. It has no callbacks of its own, so what the director finds on a
// subclass comes from the classes below.
class Behaviour : public XentraObject
{
};

class Silent : public Behaviour
{
public:
    // A method that is not one of the callbacks, so the class has something to search through and
    // still gets no record.
    void Unrelated() {}
};

class CreateOnly : public Behaviour
{
public:
    void OnPlayableCreate() {}
};

class Framed : public Behaviour
{
public:
    void PrepareFrame() {}
    void OnGraphStop() {}
};

// Declares nothing itself, so a record for it can only be filled from the methods of its base
// class.
class FramedChild : public Framed
{
};

// Counts what the director calls; the handle and frame info arrive by
// reference, read here only as addresses.
struct Counts
{
    int starts = 0, stops = 0, plays = 0, pauses = 0, frames = 0, destroys = 0;
};
// Global, because the director calls the Counter methods and the test has no hold on the objects.
// The graph test resets it at its start.
Counts s_Counts;
// When set, each PrepareFrame evaluates this graph from inside the running evaluation. It has to
// be null again before the next ordinary frame.
PlayableGraph* s_Reenter = nullptr;

class Counter : public Behaviour
{
public:
    void OnGraphStart(void*) { ++s_Counts.starts; }
    void OnGraphStop(void*) { ++s_Counts.stops; }
    void OnBehaviourPlay(void*, void*) { ++s_Counts.plays; }
    void OnBehaviourPause(void*, void*) { ++s_Counts.pauses; }
    void OnPlayableDestroy(void*) { ++s_Counts.destroys; }
    void PrepareFrame(void*, void*)
    {
        // Counted before the nested call, so a refused inner evaluation still leaves exactly one
        // count per playable and frame.
        ++s_Counts.frames;
        if (s_Reenter)
            s_Reenter->Evaluate(0.0);
    }
};

// Each base is registered before the classes that derive from it. The strings have to match the
// callback names exactly, since the director looks the methods up by name.
void Register(XentraImage* image)
{
    XentraClassBuilder<Behaviour, XentraObject>(image, "CacheTests", "Behaviour");
    XentraClassBuilder<Silent, Behaviour>(image, "CacheTests", "Silent").Method("Unrelated", &Silent::Unrelated);
    XentraClassBuilder<CreateOnly, Behaviour>(image, "CacheTests", "CreateOnly").Method("OnPlayableCreate", &CreateOnly::OnPlayableCreate);
    XentraClassBuilder<Framed, Behaviour>(image, "CacheTests", "Framed")
        .Method("PrepareFrame", &Framed::PrepareFrame)
        .Method("OnGraphStop", &Framed::OnGraphStop);
    XentraClassBuilder<FramedChild, Framed>(image, "CacheTests", "FramedChild");
    XentraClassBuilder<Counter, Behaviour>(image, "CacheTests", "Counter")
        .Method("OnGraphStart", &Counter::OnGraphStart)
        .Method("OnGraphStop", &Counter::OnGraphStop)
        .Method("OnBehaviourPlay", &Counter::OnBehaviourPlay)
        .Method("OnBehaviourPause", &Counter::OnBehaviourPause)
        .Method("OnPlayableDestroy", &Counter::OnPlayableDestroy)
        .Method("PrepareFrame", &Counter::PrepareFrame);
}
}

namespace
{
XentraImage* CacheScriptsImage()
{
    // Declares the assembly on the first call in the process, while the image itself is opened on
    // every call.
    static bool declared = [] {
        xentra_domain_get();
        xentra_declare_assembly("CallbackCacheScripts.dll", &CallbackCacheScripts::Register);
        return true;
    }();
    (void)declared;
    return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "CallbackCacheScripts.dll"));
}

// The least an output needs to stand at the end of the chain: it adds no evaluation callbacks and
// ignores connection changes. The accepted kind 3 is the same number the test gives its playables.
class CountingOutput : public PlayableOutput
{
public:
    explicit CountingOutput(PlayableGraph* graph) : PlayableOutput(0x51u, graph) {}
    int32_t GetAcceptedKind() const override { return 3; }
    void GetEvaluationCallbacks(OutputCallbackList&) const override {}
    void OnConnectionsChanged() override {}
};
}

TEST(PlayableCallbackTest, RecordsPerClassAndStaleIndicesAfterAClear)
{
    XentraImage* image = CacheScriptsImage();
    ASSERT_NE(image, nullptr);
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    auto klass = [&](const char* name) { return xentra_class_from_name(image, "CacheTests", name); };
    DirectorManager& director = GetDirectorManager();
    // The director is shared by the whole process, so records left by another test are dropped
    // first.
    director.ClearScriptCallbackCache();

    EXPECT_EQ(director.GetScriptCallbacksIndex(klass("Silent")), -1);
    EXPECT_EQ(director.GetScriptCallbacksIndex(klass("Silent")), -1) << "the miss is cached";

    const int16_t create = director.GetScriptCallbacksIndex(klass("CreateOnly"));
    // Records have indices above 0, which keeps them apart from the -1 of a class without
    // callbacks.
    ASSERT_GT(create, 0) << "OnPlayableCreate alone earns a record";
    EXPECT_NE(director.GetScriptCallbacks(create).methods[kScriptOnPlayableCreate], nullptr);
    EXPECT_EQ(director.GetScriptCallbacks(create).methods[kScriptPrepareFrame], nullptr);

    const int16_t framed = director.GetScriptCallbacksIndex(klass("Framed"));
    ASSERT_GT(framed, 0);
    EXPECT_NE(framed, create);
    EXPECT_EQ(director.GetScriptCallbacksIndex(klass("Framed")), framed);
    const int16_t child = director.GetScriptCallbacksIndex(klass("FramedChild"));
    ASSERT_GT(child, 0);
    EXPECT_NE(director.GetScriptCallbacks(child).methods[kScriptPrepareFrame], nullptr) << "inherited methods are found";
    EXPECT_NE(director.GetScriptCallbacks(child).methods[kScriptOnGraphStop], nullptr);
    EXPECT_EQ(director.GetScriptCallbacks(child).methods[kScriptOnGraphStart], nullptr);

    director.ClearScriptCallbackCache();
    // A stale index is still allowed as an argument: it gives a record without methods, so a
    // holder of an old index finds nothing to call.
    EXPECT_EQ(director.GetScriptCallbacks(framed).methods[kScriptPrepareFrame], nullptr) << "indices from before the clear are stale";
    // Framed is the first class asked for after the clear, so its record takes the place that
    // CreateOnly had before.
    const int16_t again = director.GetScriptCallbacksIndex(klass("Framed"));
    ASSERT_GT(again, 0);
    EXPECT_NE(again, create) << "the generation moved on: the first record's place has a new index";
    EXPECT_NE(director.GetScriptCallbacks(again).methods[kScriptPrepareFrame], nullptr);
    // Asks for PrepareFrame because Framed has it and CreateOnly does not. If the old index
    // reached the new record, this method would be found.
    EXPECT_EQ(director.GetScriptCallbacks(create).methods[kScriptPrepareFrame], nullptr)
        << "a stale index does not reach the record now in its place";
    director.ClearScriptCallbackCache();
    LogCapture::End();
}

// Start, play, frame, pause, stop and destroy reach a chain of two script
// playables once each; a second start without a stop announces nothing, and
// a callback that evaluates its own graph again is refused.
TEST(PlayableCallbackTest, GraphPassesInvokeTheBehavioursCallbacks)
{
    XentraImage* image = CacheScriptsImage();
    ASSERT_NE(image, nullptr);
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    DirectorManager& director = GetDirectorManager();
    director.ClearScriptCallbackCache();
    CallbackCacheScripts::s_Counts = CallbackCacheScripts::Counts();
    XentraClass* counter = xentra_class_from_name(image, "CacheTests", "Counter");
    PlayableGraph* graph = director.CreateGraph();
    Playable* a = VELMO_NEW(Playable, kMemDirector, counter, 3);
    Playable* b = VELMO_NEW(Playable, kMemDirector, counter, 3);
    graph->AddPlayable(*a);
    graph->AddPlayable(*b);
    a->SetInputCount(0);
    // Makes b an input of a, and a is the source of the output below, so b is reached through a
    // alone.
    ASSERT_TRUE(Playable::Connect(b, a, 0, -1));
    CountingOutput* output = VELMO_NEW(CountingOutput, kMemDirector, graph);
    graph->AddOutput(*output);
    ASSERT_TRUE(output->SetSourcePlayable(a));
    EXPECT_FALSE(a->CanRunInJob());

    // A reference to the global, so each check reads the count as it stands at that moment.
    const CallbackCacheScripts::Counts& n = CallbackCacheScripts::s_Counts;
    graph->Play();
    // Play queues the start; the callbacks run when the director processes its commands. Stop and
    // DestroyGraph below need the same call before their counts can be checked.
    director.ProcessCommands();
    EXPECT_EQ(n.starts, 2);
    EXPECT_EQ(n.plays, 2);
    EXPECT_EQ(n.frames, 0) << "a start pass only announces";
    graph->Evaluate(0.1);
    EXPECT_EQ(n.starts, 2) << "no second start without a stop";
    EXPECT_EQ(n.frames, 2);
    EXPECT_EQ(n.plays, 2) << "play-state callbacks fire on changes only";
    // The step given to Evaluate reaches the far end of the chain, not just the playable at the
    // output.
    EXPECT_NEAR(b->GetTime(), 0.1, 1e-9);

    // Set for this one evaluation. Both playables try to evaluate the graph again, so the message
    // is logged twice, while the frame count rises by the usual 2, from 2 to 4.
    CallbackCacheScripts::s_Reenter = graph;
    graph->Evaluate(0.1);
    CallbackCacheScripts::s_Reenter = nullptr;
    EXPECT_EQ(n.frames, 4) << "the refused inner evaluation leaves the outer one whole";
    EXPECT_EQ(LogCapture::Count("A PlayableGraph is being directly or indirectly evaluated recursively."), 2);

    graph->Stop();
    director.ProcessCommands();
    EXPECT_EQ(n.pauses, 2);
    EXPECT_EQ(n.stops, 2);

    // The graph is named by its handle, and after the commands have run the pointer must not be
    // used again. The checks that follow read the counters alone.
    director.DestroyGraph(graph->GetHandle());
    director.ProcessCommands();
    EXPECT_EQ(n.destroys, 2);
    EXPECT_EQ(n.stops, 2) << "the stop was announced already";
    EXPECT_EQ(n.pauses, 2);
    director.ClearScriptCallbackCache();
    LogCapture::End();
}
