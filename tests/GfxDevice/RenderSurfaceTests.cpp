// Surface records, validated render-target selection and render passes.

#include <gtest/gtest.h>

#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/VR/StereoModule.h"
#include "TestGfxDevice.h"

namespace
{
// Makes its own device the current one for the length of each test and keeps the surfaces built by
// its helpers, so that a test can stop at a failed assertion without leaving them behind.
class RenderSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&device); }
    void TearDown() override
    {
        // Taken by reference because DestroyRenderSurface clears the pointer it is given. Entries
        // that a test has destroyed are null by now and must be accepted. The registry goes last,
        // since destroying a scalable surface removes it from there.
        for (RenderSurfaceBase*& surface : made)
            device.DestroyRenderSurface(surface);
        SetGfxDevice(nullptr);
        DestroyScaledRenderSurfaceRegistry();
    }

    // The record is also kept in made, which destroys it later. To destroy one early a test has to
    // go through its entry in made, not the returned copy, or TearDown would destroy it again.
    RenderSurfaceBase* Color(int width, int height, int samples = 1, uint32_t flags = 0)
    {
        made.push_back(device.CreateRenderColorSurface(device.CreateTextureID(), width, height, samples, 1, 2, 8, flags));
        return made.back();
    }
    RenderSurfaceBase* Depth(int width, int height, uint32_t flags = 0)
    {
        made.push_back(device.CreateRenderDepthSurface(device.CreateTextureID(), width, height, 1, 1, 0, 2, flags));
        return made.back();
    }

    // Fills in the surface and actions alone. Clear values and the subresource keep their defaults
    // until a test sets them.
    static AttachmentDesc Attachment(RenderSurfaceBase* surface, int load, int store)
    {
        AttachmentDesc a;
        a.surface = surface;
        a.loadAction = load;
        a.storeAction = store;
        return a;
    }

    // The numbers are positions in the pass's attachment list, not surfaces, so they mean
    // something only together with that list.
    static SubPassDesc SubPass(std::initializer_list<int> colors, std::initializer_list<int> inputs = {})
    {
        SubPassDesc s;
        for (int c : colors)
            s.colors.push_back(c);
        for (int i : inputs)
            s.inputs.push_back(i);
        return s;
    }

    TestGfxDevice device;
    std::vector<RenderSurfaceBase*> made;
};
}

TEST_F(RenderSurfaceTest, CreationFillsTheRecordAndFlagsFailures)
{
    RenderSurfaceBase* color = Color(256, 128, 4);
    EXPECT_EQ(256, color->width);
    EXPECT_EQ(128, color->height);
    EXPECT_EQ(4, color->samples);
    EXPECT_EQ(1, color->isColor);
    EXPECT_EQ(0u, color->flags & kSurfaceCreateFailed);

    // When the backend fails, the caller still gets a record, marked with the failure flag, and
    // not null. It has to be destroyed like any other, but it is kept out of the scaling registry
    // even though scaling was asked for.
    device.platformSucceeds = false;
    RenderSurfaceBase* failed = Depth(64, 64, kSurfaceCreateDynamicScale);
    EXPECT_EQ(0, failed->isColor);
    EXPECT_NE(0u, failed->flags & kSurfaceCreateFailed);
    EXPECT_FALSE(GetScaledRenderSurfaceRegistry().IsRegistered(failed));
}

TEST_F(RenderSurfaceTest, MemorylessActionsOnlyWhereSupported)
{
    // Without the capability the memoryless flag has no effect and the load action stays 0. With
    // it the record gets load action 2 and store action 3.
    EXPECT_EQ(0, Color(8, 8, 1, kSurfaceCreateMemoryless)->loadAction);
    GetGraphicsCaps()->hasMemorylessRenderSurfaces = 1;
    RenderSurfaceBase* memoryless = Color(8, 8, 1, kSurfaceCreateMemoryless);
    // Put back before the checks, because the caps are process-wide. The actions were already
    // written into the record at creation.
    GetGraphicsCaps()->hasMemorylessRenderSurfaces = 0;
    EXPECT_EQ(2, memoryless->loadAction);
    EXPECT_EQ(3, memoryless->storeAction);
}

TEST_F(RenderSurfaceTest, ScalableSurfacesRegisterAndUnregister)
{
    RenderSurfaceBase* color = Color(32, 32, 1, kSurfaceCreateDynamicScale);
    // Asks for scaling like its neighbours but has no depth to scale, so it is not registered.
    RenderSurfaceBase* noDepth = Depth(32, 32, kSurfaceCreateDynamicScale | kSurfaceCreateNoDepth);
    RenderSurfaceBase* depth = Depth(32, 32, kSurfaceCreateDynamicScale);
    ScaledRenderSurfaceRegistry& registry = GetScaledRenderSurfaceRegistry();
    EXPECT_TRUE(registry.IsRegistered(color));
    EXPECT_FALSE(registry.IsRegistered(noDepth));
    EXPECT_TRUE(registry.IsRegistered(depth));
    EXPECT_EQ(1, device.scaleRecords);

    // An alias is a record of its own, with its own id and its own registration. Destroying it
    // leaves the original registered, and it is not in made, so it is destroyed here.
    RenderSurfaceBase* alias = device.CreateRenderSurfaceAlias(TextureID(900), *color);
    EXPECT_EQ(900, alias->textureID.m_ID);
    EXPECT_EQ(color->textureID, device.aliasedFrom);
    EXPECT_TRUE(registry.IsRegistered(alias));
    device.DestroyRenderSurface(alias);
    EXPECT_EQ(nullptr, alias);

    // Goes through made so that the entry becomes null for TearDown. Afterwards color is an old
    // address and serves only as a key for the lookup.
    device.DestroyRenderSurface(made[0]);
    EXPECT_FALSE(registry.IsRegistered(color));
    // Of the three registered surfaces, colour, depth and alias, just the depth surface is left.
    EXPECT_EQ(1u, registry.GetSurfaceCount());
}

TEST_F(RenderSurfaceTest, ScaleRecordsCycleThroughFiveEntries)
{
    ScaledRenderSurfaceRegistry& registry = GetScaledRenderSurfaceRegistry();
    // Records come from a ring of five: after the first, four calls give other records and the
    // next returns to it. A reference is therefore good until five more records have been taken.
    const RenderScaleRecord* first = &registry.NextScaleRecord();
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(first, &registry.NextScaleRecord());
    EXPECT_EQ(first, &registry.NextScaleRecord());
    EXPECT_EQ(1.0f, first->widthScale);
}

TEST_F(RenderSurfaceTest, BackBufferRecordsAreNeverDestroyed)
{
    RenderSurfaceBase* color = Color(100, 50);
    RenderSurfaceBase* depth = Depth(100, 50);
    // The device copies the two records into its own and marks the copies as back buffers. The
    // originals stay with the test, which destroys them as usual.
    device.SetBackBufferColorDepthSurface(color, depth);
    RenderSurfaceBase* backColor = device.GetBackBufferColorSurface();
    ASSERT_NE(nullptr, backColor);
    EXPECT_NE(color, backColor);
    EXPECT_EQ(100, backColor->width);
    EXPECT_EQ(1, backColor->isBackBuffer);
    EXPECT_EQ(1, device.GetBackBufferDepthSurface()->isBackBuffer);
    const int destroys = device.platformDestroys;
    // Refused without a call to the backend. Unlike for other surfaces, the pointer passed in is
    // not cleared, as the next check shows.
    device.DestroyRenderSurface(backColor);
    EXPECT_EQ(device.GetBackBufferColorSurface(), backColor);
    EXPECT_EQ(destroys, device.platformDestroys);
}

TEST_F(RenderSurfaceTest, SetRenderTargetsRejectsSwappedKinds)
{
    RenderSurfaceBase* color = Color(64, 64);
    RenderSurfaceBase* depth = Depth(64, 64);
    LogCollector log;

    RenderTargetSetup setup = {};
    setup.colorCount = 2;
    setup.color[0] = color;
    setup.color[1] = depth;
    device.SetRenderTargets(setup);
    EXPECT_EQ(1u, log.Count("SetRenderTargets: Cannot set a depth surface as a color render target"));

    // Slot 1 still holds the depth surface, but a count of 1 keeps it from being looked at. The
    // message is then about the depth slot alone.
    setup.colorCount = 1;
    setup.depth = color;
    device.SetRenderTargets(setup);
    EXPECT_EQ(1u, log.Count("SetRenderTargets: Cannot set a color surface as a depth render target"));

    // More colours than the setup holds, or a negative count, reach no backend.
    setup.depth = nullptr;
    // The count must be checked before the colour array is read, since a count one above the
    // maximum would run past its end.
    for (int count : {kMaxSupportedRenderTargets + 1, -1})
    {
        setup.colorCount = count;
        device.SetRenderTargets(setup);
    }
    EXPECT_EQ(2u, log.Count("SetRenderTargets: Invalid number of color render targets"));
    // The test device records the setups that reach its backend. The four refused ones left no
    // trace there.
    EXPECT_TRUE(device.setups.empty());

    setup.colorCount = 1;
    setup.depth = depth;
    setup.cubeFace = 3;
    setup.mipLevel = 2;
    device.SetRenderTargets(setup);
    ASSERT_EQ(1u, device.setups.size());
    // The active face and mip level come from the setup that was accepted.
    EXPECT_EQ(3, device.GetActiveCubeFace());
    EXPECT_EQ(2, device.GetActiveMipLevel());
}

TEST_F(RenderSurfaceTest, ActiveTargetQueriesAndFullViewport)
{
    RenderSurfaceBase* color = Color(256, 128);
    RenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.mipLevel = 2;
    device.SetRenderTargets(setup);
    // Width and height are those of the whole surface even though mip level 2 is bound.
    EXPECT_EQ(256, device.GetActiveRenderTargetWidth());
    EXPECT_EQ(128, device.GetActiveRenderTargetHeight());
    EXPECT_FALSE(device.IsActiveRenderTargetBackBuffer());
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    // Starts as a non-null pointer, so the null found later proves that the query writes the depth
    // slot when no depth is bound.
    RenderSurfaceBase* depth = color;
    EXPECT_EQ(1, device.GetActiveRenderTargets(colors, &depth));
    EXPECT_EQ(color, colors[0]);
    EXPECT_EQ(nullptr, depth);

    // Full means covering the bound mip level from the origin: 256 by 128 shifted down twice is 64
    // by 32. The base size therefore does not count as full at this level, nor does a rectangle
    // moved by one pixel.
    device.SetViewport(RectInt(0, 0, 64, 32));
    EXPECT_TRUE(device.IsFullTargetViewport());
    device.SetViewport(RectInt(1, 0, 64, 32));
    EXPECT_FALSE(device.IsFullTargetViewport());
    device.SetViewport(RectInt(0, 0, 256, 128));
    EXPECT_FALSE(device.IsFullTargetViewport());

    // A stereo module that claims the question answers it; one that does
    // not leaves the viewport rule; forwarded viewport values reach it.
    struct Stereo : IStereoModule
    {
        void* QueryStereo() override { return nullptr; }
        // Packs both values so that their order shows: 3 and 4 give 304, while swapped they would
        // give 403.
        void ForwardStereoViewport(int a, int b) override { forwarded = a * 100 + b; }
        bool AnswersFullTargetViewport(bool& full) override
        {
            full = answer;
            return claims;
        }
        bool claims = true;
        bool answer = true;
        int forwarded = 0;
    } stereo;
    SetStereoModuleInterface(&stereo);
    // The viewport is still 256 by 128, which the ordinary rule calls not full, so true can only
    // come from the module. Once claims is false its answer is still written but must be ignored.
    EXPECT_TRUE(device.IsFullTargetViewport());
    stereo.claims = false;
    EXPECT_FALSE(device.IsFullTargetViewport());
    device.ForwardStereoViewport(3, 4);
    EXPECT_EQ(304, stereo.forwarded);
    // The module lives on this test's stack, so the global pointer has to be cleared before it
    // goes.
    SetStereoModuleInterface(nullptr);
}

TEST_F(RenderSurfaceTest, RenderSurfaceSupportFollowsTheCapsLimit)
{
    GetGraphicsCaps()->maxRenderTextureSize = 4096;
    // The limit is inclusive and holds for each side on its own: 4096 passes, and a height of 4097
    // fails although the width fits.
    EXPECT_TRUE(device.CheckRenderSurfaceSupport(4096, 4096, 8, 0));
    EXPECT_FALSE(device.CheckRenderSurfaceSupport(4096, 4097, 8, 0));
    GetGraphicsCaps()->maxRenderTextureSize = 128;
}

TEST_F(RenderSurfaceTest, BeginRenderPassValidation)
{
    // A surface of size 0 by 0 takes no part in the resolution check. In the row that puts it
    // first, the size to match is therefore the 256 by 256 of attachment 1, and the 128 by 128 of
    // attachment 2 is reported.
    RenderSurfaceBase* zero = Color(0, 0);
    RenderSurfaceBase* big = Color(256, 256);
    RenderSurfaceBase* small = Color(128, 128);
    RenderSurfaceBase* multisampled = Color(256, 256, 4);
    RenderSurfaceBase* depth = Depth(256, 256);

    // Each row breaks one rule and names the single message expected. In the mixed rows
    // depthAttachment decides the case: 0 points at the colour surface, while 1 is valid and
    // leaves the subpass using depth as colour.
    struct Case
    {
        std::vector<AttachmentDesc> attachments;
        std::vector<SubPassDesc> subPasses;
        int depthAttachment;
        const char* message;
    };
    const Case cases[] = {
        {{}, {SubPass({0})}, -1, "BeginRenderPass: No attachments specified"},
        {{Attachment(big, 0, 0)}, {}, -1, "BeginRenderPass: No subpasses specified"},
        {{Attachment(big, 0, 0), Attachment(nullptr, 0, 0)}, {SubPass({0})}, -1, "BeginRenderPass: Attachment surface == NULL"},
        {{Attachment(zero, 0, 0), Attachment(big, 0, 0), Attachment(small, 0, 0)}, {SubPass({1})}, -1,
         "BeginRenderPass: Attachment resolutions must match: (256x256) vs (128x128) in attachment 2"},
        {{Attachment(big, 0, 0), Attachment(multisampled, 0, 0)}, {SubPass({0})}, -1,
         "BeginRenderPass: Attachment AA sample counts must match"},
        {{Attachment(big, 0, 0), Attachment(depth, 0, 0)}, {SubPass({0})}, 0,
         "BeginRenderPass: Cannot use color surface as depth attachment"},
        {{Attachment(big, 0, 0), Attachment(depth, 0, 0)}, {SubPass({1})}, 1,
         "BeginRenderPass: Cannot use depth surface as color attachment"},
        {{Attachment(big, 0, 0)}, {SubPass({3})}, -1, "BeginRenderPass: Color attachment index out of range"},
        {{Attachment(big, 0, 0)}, {SubPass({0}, {5})}, -1, "BeginRenderPass: Input attachment index out of range"},
        {{Attachment(big, 0, 0)}, {SubPass({0})}, 4, "BeginRenderPass: Depth attachment index out of range"},
    };
    for (const Case& c : cases)
    {
        RenderPassSetup pass;
        for (const AttachmentDesc& a : c.attachments)
            pass.attachments.push_back(a);
        for (const SubPassDesc& s : c.subPasses)
            pass.subPasses.push_back(s);
        pass.depthAttachment = c.depthAttachment;
        // A new collector for each row starts the count at zero. A refused pass must also not
        // count as begun, or the next row would start inside it.
        LogCollector log;
        device.BeginRenderPass(pass);
        EXPECT_EQ(1u, log.Count(c.message)) << c.message;
        EXPECT_FALSE(device.IsInsideRenderPass()) << c.message;
    }
    EXPECT_TRUE(device.setups.empty());
}

TEST_F(RenderSurfaceTest, SubPassLoadStoreRules)
{
    RenderSurfaceBase* a = Color(64, 64);
    RenderSurfaceBase* b = Color(64, 64);
    RenderSurfaceBase* depth = Depth(64, 64);
    RenderPassSetup pass;
    // Attachments 0 and 1 are colours and 2 is depth. All ask to be cleared and not stored, so
    // each other action found below was derived from how the subpasses use them.
    pass.attachments.push_back(Attachment(a, kLoadActionClear, kStoreActionDontCare));
    pass.attachments.push_back(Attachment(b, kLoadActionClear, kStoreActionDontCare));
    pass.attachments.push_back(Attachment(depth, kLoadActionClear, kStoreActionDontCare));
    pass.attachments[0].clearValue[0] = 0.25f;
    // For a depth attachment the first clear value is the depth; the stencil value is set apart
    // from it.
    pass.attachments[2].clearValue[0] = 0.75f;
    pass.attachments[2].SetClearStencil(5);
    pass.attachments[0].subResource = AttachmentDesc::PackSubResource(-1, 1, 0);
    pass.subPasses.push_back(SubPass({0}));
    // Reads attachment 0 as an input while also drawing to it. That makes its contents needed
    // after subpass 0, so its store action changes from don't care to store.
    pass.subPasses.push_back(SubPass({0, 1}, {0}));
    pass.subPasses.back().depthReadOnly = 1;
    pass.depthAttachment = 2;

    // Works out the load and store actions for all subpasses first, then binds and clears the
    // targets of subpass 0.
    device.BeginRenderPass(pass);
    ASSERT_TRUE(device.IsInsideRenderPass());
    const dynamic_array<SubPassLoadStore>& records = device.GetSubPassLoadStore();
    ASSERT_EQ(2u, records.size());
    // Attachment 0: cleared when first used, loaded later; stored because it is an input.
    EXPECT_EQ(kLoadActionClear, records[0].colorLoad[0]);
    EXPECT_EQ(kStoreActionStore, records[0].colorStore[0]);
    EXPECT_EQ(kLoadActionLoad, records[1].colorLoad[0]);
    EXPECT_EQ(kStoreActionStore, records[1].colorStore[0]);
    // Attachment 1: first used in subpass 1, keeps its own store action.
    EXPECT_EQ(kLoadActionClear, records[1].colorLoad[1]);
    EXPECT_EQ(kStoreActionDontCare, records[1].colorStore[1]);
    EXPECT_EQ(kLoadActionClear, records[0].depthLoad);
    // Subpass 0 has already cleared the depth, so subpass 1 must load it; clearing again would
    // lose what was drawn.
    EXPECT_EQ(kLoadActionLoad, records[1].depthLoad);

    ASSERT_EQ(1u, device.setups.size());
    EXPECT_EQ(-1, device.setups[0].cubeFace);
    EXPECT_EQ(1, device.setups[0].mipLevel);
    ASSERT_EQ(1u, device.clears.size());
    // One clear covers colour and depth-stencil together, with values taken from attachments 0 and
    // 2.
    EXPECT_EQ(kGfxClearColor | kGfxClearDepthStencil, device.clears[0].flags);
    EXPECT_EQ(0.25f, device.clears[0].color[0]);
    EXPECT_EQ(0.75f, device.clears[0].depth);
    EXPECT_EQ(5u, device.clears[0].stencil);

    // Binds two colours, but just attachment 1 is used for the first time here, so the clear has
    // the colour flag and no depth flag. The subpass's read-only depth mark becomes a flag on the
    // setup.
    device.NextSubPass();
    ASSERT_EQ(2u, device.setups.size());
    EXPECT_EQ(2, device.setups[1].colorCount);
    EXPECT_EQ(kRenderTargetReadOnlyDepth, device.setups[1].flags & kRenderTargetReadOnlyDepth);
    ASSERT_EQ(2u, device.clears.size());
    EXPECT_EQ(kGfxClearColor, device.clears[1].flags);

    LogCollector log;
    // Going past the end logs a message and keeps the current index, so the pass can still be
    // ended normally.
    device.NextSubPass();
    EXPECT_EQ(1u, log.Count("NextSubPass: Already at the last subpass"));
    EXPECT_EQ(1, device.GetCurrentSubPass());
    device.EndRenderPass();
    EXPECT_FALSE(device.IsInsideRenderPass());
    // Outside a pass both calls log and do nothing else.
    device.EndRenderPass();
    device.NextSubPass();
    EXPECT_EQ(1u, log.Count("EndRenderPass: Not inside a renderpass"));
    EXPECT_EQ(1u, log.Count("NextSubPass: Not inside a renderpass"));
}

TEST(RenderSurfaceRects, FitRectKeepAspect)
{
    // Rows give the source size, target size and centred result. For 4:3 in 1920 by 1080 the
    // height limits: 1080 * 4 / 3 = 1440 wide, leaving (1920 - 1440) / 2 = 240 at the side. A
    // source of 0 by 0 gives height 0 and no division error. With -5 and -1 the ratio is 5, so the
    // width is 50 and x is -20.
    struct Case
    {
        int sw, sh, dw, dh;
        RectInt expected;
    } cases[] = {
        {4, 3, 1920, 1080, RectInt(240, 0, 1440, 1080)},
        {16, 9, 1024, 768, RectInt(0, 96, 1024, 576)},
        {1, 1, 100, 100, RectInt(0, 0, 100, 100)},
        {0, 0, 100, 50, RectInt(0, 25, 100, 0)},
        {-5, -1, 10, 10, RectInt(-20, 0, 50, 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FitRectKeepAspect(c.sw, c.sh, c.dw, c.dh)) << c.sw << "x" << c.sh;
}

TEST(RenderSurfaceRects, FlipRectToTopOrigin)
{
    RenderSurfaceBase back = {};
    back.height = 100;
    back.isBackBuffer = 1;
    RenderSurfaceBase plain = back;
    plain.isBackBuffer = 0;
    // For a back buffer of height 100 the new y is 100 - (10 + 20) = 70. In the second row 100 -
    // (90 + 30) is -20, so y is cut to 0 and the height loses 20, leaving 10. Other surfaces and
    // null leave the rectangle as it is.
    struct Case
    {
        const RenderSurfaceBase* surface;
        RectInt in;
        RectInt expected;
    } cases[] = {
        {&back, RectInt(0, 10, 50, 20), RectInt(0, 70, 50, 20)},
        {&back, RectInt(3, 90, 5, 30), RectInt(3, 0, 5, 10)},
        {&plain, RectInt(0, 10, 50, 20), RectInt(0, 10, 50, 20)},
        {nullptr, RectInt(0, 10, 50, 20), RectInt(0, 10, 50, 20)},
    };
    for (const Case& c : cases)
    {
        // The flip changes its argument, so it works on a copy of the row's rectangle.
        RectInt rect = c.in;
        FlipRectToTopOrigin(c.surface, rect);
        EXPECT_EQ(c.expected, rect);
    }
}

TEST(RenderSurfaceRects, AttachmentSubResourceWordIsSignExtended)
{
    AttachmentDesc a;
    // The three numbers share one word. Reading a field back has to extend its sign, or -1 and -2
    // would return as large positive numbers; the 3 between them shows that neighbouring negative
    // fields do not spill over.
    a.subResource = AttachmentDesc::PackSubResource(-1, 3, -2);
    EXPECT_EQ(-1, a.GetCubeFace());
    EXPECT_EQ(3, a.GetMipLevel());
    EXPECT_EQ(-2, a.GetDepthSlice());
}
