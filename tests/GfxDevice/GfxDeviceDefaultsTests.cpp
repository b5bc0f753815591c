// The base behaviour a backend inherits when it does not override an operation.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Jobs/JobSystem.h"
#include "TestGfxDevice.h"

namespace
{
// Plugin callbacks are plain function pointers without a test object, so they leave what they
// received in these statics.
int s_PluginEvent = -1;
void* s_PluginData = nullptr;
void PluginWithData(int eventID, void* data)
{
    s_PluginEvent = eventID;
    s_PluginData = data;
}
void Plugin(int eventID) { s_PluginEvent = eventID; }
}

TEST(GfxDeviceDefaults, NeutralAnswersOfUnsupportedOperations)
{
    TestGfxDevice device;
    // Starting at 0 shows that the call really writes the 1 by 1 tile size, and does not just
    // leave the outputs alone.
    int32_t tileWidth = 0, tileHeight = 0;
    device.CreateSparseTexture(TextureID(11), 64, 64, 8, 1, &tileWidth, &tileHeight);
    EXPECT_EQ(1, tileWidth);
    EXPECT_EQ(1, tileHeight);

    EXPECT_EQ(0, device.GetDeviceLevel());
    EXPECT_EQ(1, device.GetMaxAsyncCommandJobs());
    EXPECT_EQ(128, device.GetMinAsyncCommandJobSize());
    EXPECT_EQ(0, device.GetDefaultRenderTextureFormat());
    EXPECT_EQ(2, device.GetDefaultHDRRenderTextureFormat());
    EXPECT_EQ(nullptr, device.GetNativeDevicePointer());
    EXPECT_EQ(0, device.GetNativeTexturePointer(TextureID(11)));
    EXPECT_EQ(nullptr, device.GetVertexDeclaration(VertexChannelsLayout{}));
    EXPECT_EQ(nullptr, device.CreateGPUSkinPoseBuffer());
    EXPECT_EQ(nullptr, device.CreateComputeProgram(nullptr, 0));
    EXPECT_EQ(nullptr, device.CreateSurfaceWrapper());
    EXPECT_EQ(nullptr, device.InertHook188());
    EXPECT_FALSE(device.InertHook192());
    EXPECT_EQ(nullptr, device.GetDisplayHandle());
    EXPECT_FALSE(device.HasActiveRandomWriteTarget());
    EXPECT_TRUE(device.IsValidState());
    EXPECT_TRUE(device.HandleInvalidState());
    // No fence 7 was ever inserted, yet it counts as passed, so code that polls a fence on such a
    // device does not wait forever.
    EXPECT_TRUE(device.HasGPUFencePassed(7));
    EXPECT_TRUE(device.SupportsStereoQuery());
    EXPECT_TRUE(device.EndsFrameInRender());
    EXPECT_EQ(0u, device.InsertCPUFence());
    EXPECT_EQ(0u, device.GetNextCPUFence());
    EXPECT_EQ(0, device.GetPresentSyncValue());
    EXPECT_EQ(nullptr, device.GetDisplayHandleForIndex(1));

    RenderSurfaceBase surface = {};
    EXPECT_EQ(&surface, device.GetRealRenderSurface(&surface));

    void* wrapper = nullptr;
    device.WrapSurface(&surface, &wrapper, 7);
    EXPECT_EQ(&surface, wrapper);
    // The wrapper is the surface itself, which lives on this stack. Releasing it must therefore
    // clear the caller's pointer and not free the memory.
    device.ReleaseSurfaceWrapper(&wrapper);
    EXPECT_EQ(nullptr, wrapper);

    // This call ends up in the ordinary present, which the test device counts.
    device.PresentFrameTo(-1);
    EXPECT_EQ(1, device.presents);
}

TEST(GfxDeviceDefaults, StoredSettings)
{
    TestGfxDevice device;
    device.SetMaxBufferedFrames(4);
    device.SetStencilRefDefault(3);
    device.SetGlobalDepthBias(1.5f, -2.0f);
    device.SetActiveGraphicsTier(1);
    float bias = 0, slope = 0;
    device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(4, device.GetMaxBufferedFrames());
    EXPECT_EQ(3, device.GetDefaultStencilRef());
    EXPECT_EQ(1.5f, bias);
    EXPECT_EQ(-2.0f, slope);
    EXPECT_EQ(1, GetGraphicsCaps()->activeTier);
    // The tier is stored in the global caps and not in the device, so it would outlive this test
    // if it were not set again by hand.
    GetGraphicsCaps()->activeTier = 2;
    // Without double-wide stereo the viewport to restore is the viewport.
    device.SetViewport(RectInt(1, 2, 30, 40));
    EXPECT_TRUE(device.GetNonStereoViewport() == RectInt(1, 2, 30, 40));

    // A new device already counts as changed, so the flag has to be cleared first for the check
    // after SetStereoActiveEye to mean anything.
    device.SetStateChanged(false);
    device.SetStereoActiveEye(1);
    EXPECT_EQ(1, device.GetStereoActiveEye());
    EXPECT_TRUE(device.IsStateChanged());
}

TEST(GfxDeviceDefaults, InitialStateAfterConstruction)
{
    TestGfxDevice device;
    EXPECT_EQ(-1, device.GetActiveCubeFace());
    EXPECT_EQ(3, device.GetStereoActiveEye());
    EXPECT_EQ(-1, device.GetForceCullMode());
    EXPECT_TRUE(device.IsStateChanged());
    EXPECT_FALSE(device.IsInsideRenderPass());
    EXPECT_EQ(DynamicVBOChunkHandle::kNoChunk, device.GetDynamicBatchState().chunk.chunkNumber);
    EXPECT_EQ(0, device.GetDynamicBatchState().inBatch);
    EXPECT_EQ(64, device.GetFrameStats().limits[0]);
    EXPECT_EQ(0xC000u, device.GetFrameStats().limitBytes);
    // Offsets 7 and 8 straddle the end of the eight light positions: the last of them starts with
    // x = 1, and the vector after it stays 0.
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[kShaderVecLightPosition0 + 7].x);
    EXPECT_EQ(0.0f, device.GetBuiltinParamValues().vectors[kShaderVecLightPosition0 + 8].x);
    EXPECT_EQ(0xFFFFFFFF00000000ull, device.GetBuiltinParamValues().textures[22].GetWord(2));
    EXPECT_EQ(1u, device.GetBuiltinParamValues().textures[0].GetWord(1));
}

TEST(GfxDeviceDefaults, InvalidateStateAndPluginRenderingForgetCullState)
{
    TestGfxDevice device;
    // Both cull settings are moved away from their defaults and the changed flag is cleared, so
    // each check below can pass only if EndPluginRendering reset that value.
    device.SetInvertCulling(true);
    device.SetForceCullMode(2);
    device.SetStateChanged(false);
    device.EndPluginRendering();
    EXPECT_FALSE(device.GetInvertCulling());
    EXPECT_EQ(-1, device.GetForceCullMode());
    EXPECT_TRUE(device.IsStateChanged());
}

TEST(GfxDeviceDefaults, PluginEventsRunOnTheCallingThreadAroundPluginRendering)
{
    TestGfxDevice device;
    int record = 0;
    // This variant takes no event number from the caller and passes 6. The data pointer must
    // arrive unchanged. The result is read straight after the call, so the callback has to run
    // before it returns.
    device.IssuePluginEventWithRecord(&PluginWithData, &record);
    EXPECT_EQ(6, s_PluginEvent);
    EXPECT_EQ(&record, s_PluginData);

    device.IssuePluginEventAndData(&PluginWithData, 9, nullptr, 0);
    EXPECT_EQ(9, s_PluginEvent);
    // Neither of the two calls that carry data wraps the callback in BeginPluginRendering and
    // EndPluginRendering; the plain IssuePluginEvent below does so exactly once.
    EXPECT_EQ(0, device.pluginBegins);

    device.IssuePluginEvent(&Plugin, 5);
    EXPECT_EQ(5, s_PluginEvent);
    EXPECT_EQ(1, device.pluginBegins);
    EXPECT_EQ(1, device.pluginEnds);
}

TEST(GfxDeviceDefaults, SetShadersMainThreadOnThreadableDeviceIsRefused)
{
    TestGfxDevice device;
    LogCollector log;
    device.SetShadersMainThread(nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, log.Count("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

TEST(GfxDeviceDefaults, DynamicVBOIsCreatedOnceAndReceivesFrames)
{
    TestGfxDevice device;
    // This getter only reports the buffer and must not create it; GetDynamicVBO creates it on
    // first use.
    EXPECT_EQ(nullptr, device.GetDynamicVBOIfCreated());
    DynamicVBO& first = device.GetDynamicVBO();
    DynamicVBO& second = device.GetDynamicVBO();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(1, device.dynamicVBOCreates);
    device.BeginDynamicVBOFrame(42);
    EXPECT_EQ(42u, static_cast<TestDynamicVBO&>(first).lastFrame);
}

TEST(GfxDeviceDefaults, DynamicVBOCreationRacesMakeOneObject)
{
    TestGfxDevice device;
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start and each thread writes only its own
    // slot, so the results need no lock. They are read only after the joins.
    std::vector<DynamicVBO*> seen(4, nullptr);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { seen[i] = &device.GetDynamicVBO(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, device.dynamicVBOCreates);
    for (DynamicVBO* vbo : seen)
        EXPECT_EQ(seen[0], vbo);
}

TEST(GfxDeviceDefaults, TextureIdsStartAfterTenAndAreUniqueAcrossThreads)
{
    // The ID counters are shared by the whole process, so devices in earlier tests may have
    // advanced them. Without the reset the exact values below would depend on test order.
    ResetGfxDeviceIDCounters();
    TestGfxDevice device;
    EXPECT_EQ(11, device.CreateTextureID().m_ID);
    EXPECT_EQ(1, device.CreateComputeBufferID().m_ID);

    std::vector<std::vector<int>> ids(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i)
                ids[t].push_back(device.CreateTextureID().m_ID);
        });
    for (std::thread& t : threads)
        t.join();
    std::set<int> unique;
    for (const std::vector<int>& list : ids)
        unique.insert(list.begin(), list.end());
    // The set drops duplicates, so 4 threads times 1000 IDs leaves 4000 entries only if no ID was
    // handed out twice. The smallest is 12 because 11 was taken above.
    EXPECT_EQ(4000u, unique.size());
    EXPECT_EQ(12, *unique.begin());
}

TEST(GfxDeviceDefaults, NativeTexturesGoThroughTheTextureIdMap)
{
    // RegisterNativeTexture stores into this global map, so it has to exist before the first call
    // and is destroyed at the end.
    CreateTextureIDMap();
    TestGfxDevice device;
    device.RegisterNativeTexture(TextureID(20), 0x1234, 2);
    EXPECT_EQ(0x1234, GetTextureIdMap()->Find(TextureID(20)));
    // Registering an ID again replaces its pointer, and a single unregister then removes the
    // entry.
    device.RegisterNativeTexture(TextureID(20), 0x5678, 2);
    EXPECT_EQ(0x5678, GetTextureIdMap()->Find(TextureID(20)));
    EXPECT_TRUE(device.UnregisterNativeTexture(TextureID(20)));
    EXPECT_EQ(0, GetTextureIdMap()->Find(TextureID(20)));
    EXPECT_FALSE(device.UnregisterNativeTexture(TextureID(20))) << "no longer present";
    DestroyTextureIDMap();
}

TEST(GfxDeviceDefaults, SharedRecordsAreFreedByTheLastRelease)
{
    TestGfxDevice device;
    SharedTextureData* texture = VELMO_NEW(SharedTextureData, kMemTexture, kMemTexture);
    texture->data.resize_initialized(64);
    // A new record already holds one reference, so this makes two: the first release leaves 1 and
    // the second frees the record, after which it must not be touched.
    texture->refCount.fetch_add(1);
    device.ReleaseSharedTextureData(texture);
    EXPECT_EQ(1, texture->refCount.load());
    device.ReleaseSharedTextureData(texture); // freed here; the sanitizer reports a leak or a double free

    // The counter lives outside the object, so it can still be read after the last release has
    // destroyed the argument.
    struct CountingArg : GfxDeviceAsyncCommand::Arg
    {
        explicit CountingArg(int* counter) : Arg(kMemGfxDevice), destroyed(counter) {}
        ~CountingArg() override { ++*destroyed; }
        int* destroyed;
    };
    int destroyed = 0;
    CountingArg* arg = VELMO_NEW(CountingArg, kMemGfxDevice, &destroyed);
    // One initial reference plus two makes three, so the destructor must not run before the third
    // release.
    arg->refCount.fetch_add(2);
    device.ReleaseAsyncCommandArg(arg);
    device.ReleaseAsyncCommandArg(arg);
    EXPECT_EQ(0, destroyed);
    device.ReleaseAsyncCommandArg(arg);
    EXPECT_EQ(1, destroyed);

    SharedMeshData* mesh = VELMO_NEW(SharedMeshData, kMemGfxDevice, kMemGfxDevice);
    mesh->vertexData.resize_initialized(16);
    // The only reference is the initial one, so this single release frees the mesh data together
    // with its vertices.
    device.ReleaseSharedMeshData(mesh);
}

namespace
{
// Atomic because a worker thread may set it while the thread running the slices reads it.
std::atomic<bool> s_DependencyDone(false);
void SlowDependency(void*)
{
    // The delay keeps the dependency unfinished for a while after it is scheduled. Without it, a
    // device that failed to wait could still pass by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s_DependencyDone = true;
}

// Records both the run and the release of a slice in one shared list, so their relative order
// shows. The list has no lock, so slices must not run at the same time.
struct TraceScratch : GfxDeviceAsyncCommand::ArgScratch
{
    TraceScratch(std::vector<std::string>* trace, const char* name)
        : ArgScratch(kMemGfxDevice), trace(trace), name(name) {}
    void ReleaseContext() override { trace->push_back(std::string("release ") + name); }
    std::vector<std::string>* trace;
    const char* name;
};

struct TraceArgument : GfxDeviceAsyncCommand::Arg
{
    TraceArgument() : Arg(kMemGfxDevice) {}
    GfxDevice* expectedDevice = nullptr;
    bool sawDependency = true;
};

void RunTracedSlice(GfxDeviceAsyncCommand::ArgScratch* scratch, GfxDeviceAsyncCommand::Arg* argument)
{
    TraceScratch& traced = *static_cast<TraceScratch*>(scratch);
    TraceArgument& shared = *static_cast<TraceArgument*>(argument);
    // Starts true and is and-ed for each slice, so one slice that runs too early leaves it false
    // for good.
    shared.sawDependency = shared.sawDependency && s_DependencyDone;
    // The test never sets the device in the scratch, so this checks that ExecuteAsyncCommands
    // fills it in before calling the slice.
    traced.trace->push_back(std::string(scratch->device == shared.expectedDevice ? "run " : "run on another device ") +
                            traced.name);
}
}

TEST(GfxDeviceDefaults, AsyncCommandsRunEachSliceAfterTheDependency)
{
    CreateJobQueue("Test Jobs", "Worker Thread", 1);
    TestGfxDevice device;
    std::vector<std::string> trace;
    // The scratches and the argument live on this stack and the trace is read right after the
    // call, so ExecuteAsyncCommands must finish all slices before it returns.
    TraceScratch a(&trace, "a"), b(&trace, "b");
    GfxDeviceAsyncCommand::ArgScratch* scratches[2] = {&a, &b};
    TraceArgument argument;
    argument.expectedDevice = &device;
    s_DependencyDone = false;
    JobFence dependency;
    ScheduleJob(dependency, &SlowDependency, nullptr, kJobFlagImmediate);
    device.ExecuteAsyncCommands(2, &RunTracedSlice, scratches, &argument, dependency);
    EXPECT_TRUE(argument.sawDependency) << "no slice runs before its dependency is done";
    EXPECT_EQ((std::vector<std::string>{"run a", "release a", "run b", "release b"}), trace);
}

TEST(GfxDeviceDefaults, BuffersStayLinkedWhileTheyLive)
{
    TestGfxDevice device;
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* a = device.CreateBuffer(desc, nullptr);
    GfxBuffer* b = device.CreateBuffer(desc, nullptr);
    GfxBuffer* c = device.CreateBuffer(desc, nullptr);
    EXPECT_EQ(3u, device.GetBufferList().GetCount());
    device.DeleteBuffer(b);
    EXPECT_EQ(2u, device.GetBufferList().GetCount());
    // New buffers go to the front of the list, giving c, b, a. Deleting b from the middle must
    // join c directly to a.
    EXPECT_EQ(c, device.GetBufferList().GetFirst());
    EXPECT_EQ(a, GfxBufferList::GetNext(c));
    EXPECT_EQ(nullptr, GfxBufferList::GetNext(a));
    device.DeleteBuffer(a);
    device.DeleteBuffer(c);
    EXPECT_EQ(0u, device.GetBufferList().GetCount());
}

TEST(GfxDeviceDefaults, PendingJobFencesAreWaitedAndDropped)
{
    TestGfxDevice device;
    // Default-constructed fences have no job behind them, so the wait returns at once and the
    // check is about the list being emptied.
    device.GetPendingJobFences().push_back(JobFence());
    device.GetPendingJobFences().push_back(JobFence());
    device.WaitOnPendingJobFences();
    EXPECT_EQ(0u, device.GetPendingJobFences().size());
}

TEST(GfxDeviceDefaults, DefaultVertexBuffersGrowToPowersOfTwo)
{
    TestGfxDevice device;
    device.CreateDefaultVertexBuffers();
    EXPECT_EQ(2u, device.GetBufferList().GetCount());
    uint32_t stride = 0;
    // A request for 0 vertices still returns a buffer with one: 16 bytes at a stride of 16.
    GfxBuffer* one = device.GetDefaultVertexBuffer(0, 0, &stride);
    EXPECT_EQ(16u, stride);
    EXPECT_EQ(16u, one->GetSize());
    const uint8_t expected0[16] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};

    // Five vertices round up to 8, and 8 * 28 = 224 bytes.
    GfxBuffer* grown = device.GetDefaultVertexBuffer(1, 5, &stride);
    EXPECT_EQ(28u, stride);
    EXPECT_EQ(224u, grown->GetSize());
    // Must be an ASSERT: the copy below reads 28 bytes at offset 7 * 28 = 196, which stays inside
    // the data only if all 224 bytes are there.
    ASSERT_EQ(224u, device.lastBufferData.size());
    float vertex[7];
    std::memcpy(vertex, device.lastBufferData.data() + 7 * 28, sizeof(vertex));
    EXPECT_EQ(-1.0f, vertex[2]);
    EXPECT_EQ(1.0f, vertex[3]);
    EXPECT_EQ(-1.0f, vertex[6]);
    // Eight vertices fit exactly, so the same buffer comes back. The count stays at 2 because
    // growing replaced the old buffer.
    EXPECT_EQ(grown, device.GetDefaultVertexBuffer(1, 8, &stride));
    EXPECT_EQ(2u, device.GetBufferList().GetCount());

    GfxBuffer* big = device.GetDefaultVertexBuffer(0, 200, &stride);
    EXPECT_EQ(256u * 16u, big->GetSize());
    // 200 rounds up to 256, so vertex 255 is the last one; comparing it shows that the fill
    // reaches the end of the grown buffer.
    EXPECT_EQ(0, std::memcmp(expected0, device.lastBufferData.data() + 255 * 16, 16));
    EXPECT_EQ(nullptr, device.GetDefaultVertexBuffer(2, 1, &stride));

    device.DestroyDefaultBuffers();
    EXPECT_EQ(0u, device.GetBufferList().GetCount());
}

// With the caps turning default buffers off a request neither makes nor
// grows one: the current buffer (or null) comes back.
TEST(GfxDeviceDefaults, DefaultVertexBuffersStayAsTheyAreWhenTheCapsDisableThem)
{
    TestGfxDevice device;
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.disableDefaultVertexBuffers = 1;
    uint32_t stride = 0;
    EXPECT_EQ(nullptr, device.GetDefaultVertexBuffer(0, 4, &stride));
    // The stride is written even when no buffer is returned.
    EXPECT_EQ(16u, stride);
    EXPECT_EQ(0u, device.GetBufferList().GetCount());
    caps.disableDefaultVertexBuffers = 0;
    GfxBuffer* one = device.GetDefaultVertexBuffer(1, 1, &stride);
    caps.disableDefaultVertexBuffers = 1;
    // The request for 50 vertices gets the existing one-vertex buffer back, still 28 bytes, so
    // with this cap set the returned size need not cover the request.
    EXPECT_EQ(one, device.GetDefaultVertexBuffer(1, 50, &stride));
    EXPECT_EQ(28u, one->GetSize());
    // The caps are global, so the switch is put back for the tests that follow.
    caps.disableDefaultVertexBuffers = 0;
    device.DestroyDefaultBuffers();
}
