#include <algorithm>
#include <atomic>
#include <set>
#include <string>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/CurrentThread.h"
#include "tests/Camera/CameraTestSupport.h"

namespace
{
std::atomic<int> s_CleanupCalls;

void CountCleanup(RenderNodeQueue&, uint32_t)
{
    ++s_CleanupCalls;
}

// The test kind's extractors: one node per item, skipping renderers on
// layer 5; the job form defers those on layer 6 to the main thread. The kind
// value tells which form wrote a node (1 main, 2 job).
void ExtractTestNodes(RenderNodeExtractionJob& job, bool onJob)
{
    const int type = job.CurrentSceneNode().renderer->GetRendererType();
    while (job.currentItem < job.endItem && job.CurrentSceneNode().renderer->GetRendererType() == type)
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        if ((sceneNode.flags & RenderSceneNode::kRemovedWhileLocked) == 0 && sceneNode.layer != 5)
        {
            if (sceneNode.layer == 6 && onJob)
                RenderNodeQueue::DeferToMainThread(job);
            else
            {
                RenderNode& node = job.nodes[job.nextOutputIndex++];
                BaseRenderer::FillRenderNodeBase(*sceneNode.renderer, node, job.CurrentLODFade());
                node.kindValue = onJob ? 2u : 1u;
                node.cleanup = &CountCleanup;
            }
        }
        ++job.currentItem;
    }
}

void ExtractOnMain(RenderNodeExtractionJob& job)
{
    ExtractTestNodes(job, false);
}

void ExtractOnJob(RenderNodeExtractionJob& job)
{
    ExtractTestNodes(job, true);
}

class RenderNodeQueueTest : public CameraTest
{
protected:
    bool WantsJobSystem() const override { return true; }
    void SetUp() override
    {
        CameraTest::SetUp();
        s_CleanupCalls = 0;
        RegisterRenderNodeExtractor(kRendererMesh, &ExtractOnMain, &ExtractOnJob, nullptr, nullptr);
        m_Camera = MakeCamera("Camera");
    }
    void TearDown() override
    {
        UnregisterRenderNodeExtractor(kRendererMesh);
        CameraTest::TearDown();
    }
    template<class T>
    T* Make(const std::string& name, int layer = 0)
    {
        GameObject* go = CreateGameObjectWithComponents(name.c_str(), {"Transform", T::GetTypeStatic()->GetName()});
        go->SetLayer(layer);
        T* renderer = go->QueryComponent<T>();
        renderer->OnLayersChanged();
        renderer->SetWorldAABB(AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f)));
        return renderer;
    }
    // The names of the nodes' renderers, in node order.
    static std::vector<std::string> Names(const RenderNodeQueue& queue)
    {
        std::vector<std::string> names;
        for (int i = 0; i < queue.GetNodeCount(); ++i)
        {
            const BaseRenderer* renderer = queue.GetNode(i).renderer;
            names.push_back(renderer ? static_cast<const Renderer*>(renderer)->GetGameObject().GetName() : "<gap>");
        }
        return names;
    }
    Camera* m_Camera = nullptr;
};
}

TEST_F(RenderNodeQueueTest, JobNodesFirstThenMainThreadFallbackWithoutGaps)
{
    for (int i = 0; i < 15; ++i)
        Make<TestRenderer>("Mesh" + std::to_string(i));
    Make<OtherTestRenderer>("Other");
    CullingResults results;
    m_Camera->Cull(results);
    ASSERT_EQ(16, results.visible[1].count);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        EXPECT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
        ASSERT_EQ(16, queue.GetNodeCount());
        EXPECT_EQ(0, queue.GetExtraNodeCount());
        EXPECT_EQ(16, queue.GetTotalNodeCount());
        const std::vector<std::string> names = Names(queue);
        EXPECT_EQ("Other", names.back());
        for (int i = 0; i < 15; ++i)
        {
            EXPECT_EQ(kRendererMesh, queue.GetNode(i).GetRendererType());
            EXPECT_EQ("Mesh" + std::to_string(i), names[static_cast<size_t>(i)]);
        }
        // The fallback is the renderer's own fill: its one empty slot gets
        // the default material, and there are no callbacks.
        const RenderNode& other = queue.GetNode(15);
        EXPECT_EQ(kRendererSkinnedMesh, other.GetRendererType());
        EXPECT_EQ(nullptr, other.drawSingle);
        ASSERT_EQ(1, other.materialCount);
        EXPECT_EQ(-1, other.materials[0].customRenderQueue);
        EXPECT_EQ(static_cast<const Renderer*>(other.renderer)->GetInstanceID(), other.rendererInstanceID);
        EXPECT_EQ(0x80008000u, other.sortingKey);
    }
    // Each node's cleanup ran once.
    EXPECT_EQ(15, s_CleanupCalls.load());
}

TEST_F(RenderNodeQueueTest, SkippedItemsAreClosedUpFromTheLastBatches)
{
    // Enough items for several batches when workers exist; every third is
    // skipped and every seventh (not skipped) goes to the main thread.
    const int count = 1000;
    std::set<std::string> expected;
    for (int i = 0; i < count; ++i)
    {
        const int layer = i % 3 == 0 ? 5 : (i % 7 == 0 ? 6 : 0);
        const std::string name = "R" + std::to_string(i);
        Make<TestRenderer>(name, layer);
        if (layer != 5)
            expected.insert(name);
    }
    CullingResults results;
    m_Camera->Cull(results);
    ASSERT_EQ(count, results.visible[1].count);
    RenderNodeQueue queue(kMemTempAlloc);
    EXPECT_TRUE(RenderNodeQueue::ExtractCullingResults(results, kExtractProbeData, queue));
    const std::vector<std::string> names = Names(queue);
    EXPECT_EQ(expected.size(), names.size());
    EXPECT_EQ(expected, std::set<std::string>(names.begin(), names.end()));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "<gap>"));
    int mainThreadNodes = 0;
    for (int i = 0; i < queue.GetNodeCount(); ++i)
        mainThreadNodes += queue.GetNode(i).kindValue == 1u ? 1 : 0;
    EXPECT_EQ(count / 7 - count / 21, mainThreadNodes);
    // The deferred ones come after everything the jobs wrote.
    for (int i = queue.GetNodeCount() - mainThreadNodes; i < queue.GetNodeCount(); ++i)
        EXPECT_EQ(1u, queue.GetNode(i).kindValue) << i;
    // Which thread ran a batch is the scheduler's choice (a waiting main
    // thread may run batches itself), so only the kinds are checked.
    // A second extraction overwrites from index 0 with the same result.
    EXPECT_FALSE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    EXPECT_EQ(static_cast<int>(expected.size()), queue.GetNodeCount());
}

TEST_F(RenderNodeQueueTest, RemovedWhileLockedAndEmptySets)
{
    TestRenderer* kept = Make<TestRenderer>("Kept");
    OtherTestRenderer* removedOther = Make<OtherTestRenderer>("RemovedOther");
    TestRenderer* removed = Make<TestRenderer>("Removed");
    CullingResults results;
    m_Camera->Cull(results);
    ASSERT_EQ(3, results.visible[1].count);
    RendererScene& scene = GetRendererScene();
    scene.SetLocked(true);
    removed->SetEnabled(false);
    removedOther->SetEnabled(false);
    RenderNodeQueue queue(kMemTempAlloc);
    EXPECT_TRUE(RenderNodeQueue::ExtractCullingResults(results, kExtractProjectionEntries, queue));
    scene.SetLocked(false);
    scene.ApplyPendingChanges();
    EXPECT_EQ(std::vector<std::string>({"Kept"}), Names(queue));
    // No projection entries: nothing extra.
    EXPECT_EQ(0, queue.GetExtraNodeCount());
    EXPECT_EQ(kept, queue.GetNode(0).renderer);

    // An empty visible set makes no record and keeps the queue as it was.
    m_Camera->SetCullingMask(0);
    CullingResults none;
    m_Camera->Cull(none);
    EXPECT_FALSE(RenderNodeQueue::ExtractCullingResults(none, 0, queue));
    EXPECT_FALSE(RenderNodeQueue::EndExtraction(nullptr));
    EXPECT_EQ(1, queue.GetNodeCount());
}

// A job's reserve hands out references from blocks on the records it meets
// again and gives back exactly what it did not hand out: the counters end
// at the references really taken, whichever record was pushed out of its
// slots on the way.
TEST(RenderNodeReferenceReserve, CountersEndAtTheReferencesHandedOut)
{
    std::atomic<int32_t> counters[6];
    for (std::atomic<int32_t>& c : counters)
        c = 1; // the owner's own
    const int takes[] = {0, 0, 0, 1, 2, 3, 4, 0, 5, 0, 0, 1, 1, 5};
    int32_t handedOut[6] = {};
    RenderNodeReferenceReserve reserve;
    for (int k = 0; k < 200; ++k)
        for (int t : takes)
        {
            reserve.Take(counters[t]);
            ++handedOut[t];
            // Never fewer than the owner's and those handed out.
            ASSERT_GE(counters[t].load(), 1 + handedOut[t]);
        }
    reserve.GiveBack();
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(1 + handedOut[c], counters[c].load()) << c;
    // Given back, the reserve starts empty: one more take is one reference.
    reserve.Take(counters[0]);
    reserve.GiveBack();
    EXPECT_EQ(2 + handedOut[0], counters[0].load());
}
