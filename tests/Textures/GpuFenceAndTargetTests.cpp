// The GPU fence pool (release on the last reference, pending fences kept
// until the device passes them) and binding render targets from surfaces,
// which hands the surfaces' pending load and store actions to the setup.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Graphics/RenderTargetsFromSurfaces.h"
#include "tests/Textures/TextureGLTestSupport.h"

namespace
{
const TextureDimension kRGBA8Dimension = static_cast<TextureDimension>(2);
const GraphicsFormat kRGBA8 = static_cast<GraphicsFormat>(8);
const DepthBufferFormat kDepth24 = static_cast<DepthBufferFormat>(2);

// A device whose fences pass when their handle is in `passed`, and which
// keeps the last render-target setup it was given.
class FenceDevice : public GfxDeviceGLES
{
public:
    FenceDevice() : GfxDeviceGLES(kMemGfxDevice) {}
    bool HasGPUFencePassed(GPUFenceHandle fence) override { return passed.count(fence) != 0; }
    void ReleaseGPUFence(GPUFenceHandle fence) override { released.push_back(fence); }
    // Keeps a copy for the tests and still passes the setup on, as the checks on the active
    // surfaces need the real binding to happen.
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        lastSetup = setup;
        GfxDeviceGLES::SetRenderTargetsImpl(setup);
    }
    std::set<GPUFenceHandle> passed;
    std::vector<GPUFenceHandle> released;
    RenderTargetSetup lastSetup = {};
};

class FenceAndTargetTest : public TextureGLTest
{
protected:
    void SetUp() override
    {
        TextureGLTest::SetUp();
        // Without a base device fenceDevice stays null, and TearDown then skips its own part.
        if (device == nullptr)
            return;
        fenceDevice = VELMO_NEW(FenceDevice, kMemGfxDevice);
        fenceDevice->Init(kGLContextLevelES30);
        SetGfxDevice(fenceDevice);
        SetRealGfxDevice(fenceDevice);
    }
    void TearDown() override
    {
        if (fenceDevice != nullptr)
        {
            // The base device is put back before fenceDevice is deleted, so the current device is
            // not a deleted object.
            SetGfxDevice(device);
            SetRealGfxDevice(device);
            VELMO_DELETE(fenceDevice, kMemGfxDevice);
        }
        TextureGLTest::TearDown();
    }
    // A free record handed out with a handle and one reference, pending.
    GpuFence* Pend(GpuFencePool& pool, GPUFenceHandle handle)
    {
        GpuFence* fence = static_cast<GpuFence*>(pool.freeList->Pop());
        EXPECT_NE(nullptr, fence);
        fence->handle = handle;
        fence->refCount = 1;
        // Pushed last, once the handle and count are set, since processing reads the records it
        // finds on this stack.
        pool.pendingInUse->Push(fence);
        return fence;
    }
    // Counts by popping until the list gives null, then puts each record back. This reverses their
    // order, which the count does not depend on.
    static int FreeCount(GpuFencePool& pool)
    {
        std::vector<LockFreeNode*> taken;
        while (LockFreeNode* node = pool.freeList->Pop())
            taken.push_back(node);
        for (LockFreeNode* node : taken)
            pool.freeList->Push(node);
        return static_cast<int>(taken.size());
    }

    FenceDevice* fenceDevice = nullptr;
};
} // namespace

TEST_F(FenceAndTargetTest, PassedFencesReturnToTheFreeListAndTheOthersWait)
{
    GpuFencePool* pool = CreateGpuFencePool();
    ASSERT_EQ(pool, GetGpuFencePool());
    EXPECT_EQ(32, FreeCount(*pool));
    GpuFence* first = Pend(*pool, 11);
    GpuFence* second = Pend(*pool, 12);
    GpuFence* third = Pend(*pool, 13);
    fenceDevice->passed = {11, 13};
    LockFreeStack* before = pool->pendingInUse;
    // Processing switches pendingInUse to the other of two stacks and drains the old one. Fences
    // 11 and 13 have passed and are released; 12 moves to the new stack and keeps waiting.
    ProcessPendingGpuFences(pool);
    EXPECT_NE(before, pool->pendingInUse);
    EXPECT_TRUE(before->IsEmpty());
    // The stack gives back the last fence first, so 13 is released before 11.
    EXPECT_EQ((std::vector<GPUFenceHandle>{13, 11}), fenceDevice->released);
    // A finished fence stands at a completion count of 2 with its handle zeroed, while the waiting
    // one is at 1 and keeps its handle. The records can still be read because they stay part of
    // the pool on the free list.
    EXPECT_EQ(2, first->completionCount);
    EXPECT_EQ(2, third->completionCount);
    EXPECT_EQ(0u, first->handle);
    EXPECT_EQ(1, second->completionCount);
    EXPECT_EQ(12u, second->handle);
    // 32 records less the one still waiting.
    EXPECT_EQ(31, FreeCount(*pool));

    // Once the device passes it, the waiting fence goes too.
    fenceDevice->passed.insert(12);
    ProcessPendingGpuFences(pool);
    EXPECT_TRUE(pool->pendingA->IsEmpty());
    EXPECT_TRUE(pool->pendingB->IsEmpty());
    EXPECT_EQ(32, FreeCount(*pool));
    DestroyGpuFencePool();
    EXPECT_EQ(nullptr, GetGpuFencePool());
}

TEST_F(FenceAndTargetTest, OnlyTheLastReferenceReleasesAFence)
{
    GpuFencePool* pool = CreateGpuFencePool();
    GpuFence* fence = static_cast<GpuFence*>(pool->freeList->Pop());
    fence->handle = 7;
    // The fence is on no pending stack here, so its release rests on the reference count alone:
    // going from 2 to 1 changes nothing else, and from 1 to 0 hands 7 to the device and returns
    // the record to the free list.
    fence->refCount = 2;
    ReleaseGpuFence(fence);
    EXPECT_TRUE(fenceDevice->released.empty());
    EXPECT_EQ(31, FreeCount(*pool));
    ReleaseGpuFence(fence);
    EXPECT_EQ((std::vector<GPUFenceHandle>{7}), fenceDevice->released);
    EXPECT_EQ(32, FreeCount(*pool));
    // A pool destroyed with fences still pending frees them too (ASan checks).
    Pend(*pool, 8);
    DestroyGpuFencePool();
}

TEST_F(FenceAndTargetTest, SurfacesHandTheirPendingActionsToTheSetup)
{
    RenderSurfaceBase* colors[2] = {
        fenceDevice->CreateRenderColorSurface(fenceDevice->CreateTextureID(), 8, 8, 1, 1, kRGBA8Dimension, kRGBA8, 0),
        fenceDevice->CreateRenderColorSurface(fenceDevice->CreateTextureID(), 8, 8, 1, 1, kRGBA8Dimension, kRGBA8, 0)};
    RenderSurfaceBase* depth =
        fenceDevice->CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, kDepth24, 0);
    ASSERT_TRUE(colors[0] && colors[1] && depth);
    // Each surface gets a different mix of actions, so one that landed in the wrong slot would
    // show.
    colors[0]->loadAction = kLoadActionClear;
    colors[1]->storeAction = kStoreActionDontCare;
    depth->loadAction = kLoadActionDontCare;
    depth->storeAction = kStoreActionDontCare;

    SetRenderTargetsFromSurfaces(*fenceDevice, 2, colors, depth, 0, -1, 0, 0);
    // A reference to lastSetup, which the next bind overwrites, so the first bind is checked in
    // full before it.
    const RenderTargetSetup& setup = fenceDevice->lastSetup;
    EXPECT_EQ(2, setup.colorCount);
    EXPECT_EQ(kLoadActionClear, setup.colorLoadAction[0]);
    EXPECT_EQ(kStoreActionDontCare, setup.colorStoreAction[1]);
    EXPECT_EQ(kLoadActionDontCare, setup.depthLoadAction);
    EXPECT_EQ(kStoreActionDontCare, setup.depthStoreAction);
    EXPECT_EQ(-1, setup.cubeFace);
    // Binding also resets both actions to 0 on each surface; the sum checks the two at once.
    for (RenderSurfaceBase* surface : {colors[0], colors[1], depth})
        EXPECT_EQ(0, surface->loadAction + surface->storeAction);
    EXPECT_EQ(colors[1], fenceDevice->GetActiveRenderColorSurface(1));
    EXPECT_EQ(depth, fenceDevice->GetActiveRenderDepthSurface());

    // Bound again, the actions were taken: the setup asks for plain loads.
    SetRenderTargetsFromSurfaces(*fenceDevice, 1, colors, nullptr, 0, -1, 0, 0);
    EXPECT_EQ(kLoadActionLoad, fenceDevice->lastSetup.colorLoadAction[0]);
    EXPECT_EQ(nullptr, fenceDevice->lastSetup.depth);
    // The back buffer is bound so that none of the three surfaces is still a render target when it
    // is destroyed.
    RenderSurfaceBase* back[1] = {fenceDevice->GetBackBufferColorSurface()};
    SetRenderTargetsFromSurfaces(*fenceDevice, 1, back, fenceDevice->GetBackBufferDepthSurface(), 0, -1, 0, 0);
    for (RenderSurfaceBase* surface : {colors[0], colors[1], depth})
        fenceDevice->DestroyRenderSurface(surface);
}
