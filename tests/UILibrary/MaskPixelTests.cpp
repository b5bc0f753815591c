// Masking drawn on the real device, headless: stencil masks and rect masks
// cut what the graphics below them draw, read back as pixels; the stencil
// material cache and the masks' stencil settings; culling by a rect mask.

#include "Managed/VelmoEngine.UI/UI/Graphics/MaskUtilities.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Masks.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/UILibrary/UIPixelFixture.h"

namespace mask_pixel_tests
{

using namespace UIPixels;

namespace
{
using VE::UI::Mask;
using VE::UI::MaskableGraphic;
using VE::UI::RectMask2D;
using VE::UI::StencilMaterial;

// A graphic that switches itself off once its rect mask culls it, as a
// script listening to its cull state may.
class CullShyGraphic : public PixelGraphic
{
public:
    void SetVerticesDirty() override
    {
        if (get_isActiveAndEnabled() && get_canvasRenderer()->get_cull())
            set_enabled(false);
        PixelGraphic::SetVerticesDirty();
    }
};

void RegisterMaskTestClasses(XentraImage* image)
{
    XentraClassBuilder<PixelGraphic, MaskableGraphic>(image, "UITests", "PixelGraphic")
        .VirtualMethod("get_mainTexture", &PixelGraphic::get_mainTexture);
    XentraClassBuilder<CullShyGraphic, PixelGraphic>(image, "UITests", "CullShyGraphic");
}

const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterMaskTestClasses), true);


class MaskPixelTest : public UIPixelTest
{
protected:
    // An empty 20 x 20 box at (10, 10) under the canvas, for a rect mask.
    VE::GameObject* NewViewport()
    {
        VE::GameObject* viewport = NewUIObject("viewport", m_CanvasObject);
        Managed([&] {
            VE::RectTransform* rect = RectOf(viewport);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 0});
            rect->set_anchoredPosition({10, 10});
            rect->set_sizeDelta({20, 20});
        });
        return viewport;
    }
    // Masks each inside the one before, on red graphics, under the canvas.
    std::vector<VE::GameObject*> MaskChain(int count)
    {
        std::vector<VE::GameObject*> chain;
        VE::GameObject* parent = m_CanvasObject;
        for (int depth = 0; depth < count; ++depth)
        {
            VE::GameObject* go = nullptr;
            NewGraphic(("m" + std::to_string(depth)).c_str(), parent, {0, 0, 40, 40}, kRed, &go);
            AddScript(go, UIClass("VelmoEngine.UI", "Mask"));
            chain.push_back(go);
            parent = go;
        }
        return chain;
    }
};
} // namespace

TEST_F(MaskPixelTest, AStencilMaskCutsItsChildrenToItsShape)
{
    VE::GameObject* maskObject = nullptr;
    NewGraphic("mask", m_CanvasObject, {10, 10, 20, 20}, kRed, &maskObject);
    auto* mask = static_cast<Mask*>(AddScript(maskObject, UIClass("VelmoEngine.UI", "Mask")));
    // The child reaches far beyond the mask on every side.
    PixelGraphic* child = NewGraphic("child", maskObject, {-10, -10, 40, 25}, kGreen);
    Draw();
    EXPECT_EQ(kGreenPx, At(15, 15)) << "the child inside the mask";
    EXPECT_EQ(kRedPx, At(15, 27)) << "the mask's own graphic where the child does not reach";
    EXPECT_EQ(kBlue, At(5, 5)) << "the child outside the mask is cut";
    EXPECT_EQ(kBlue, At(35, 12)) << "right of the mask";

    // Without its graphic shown the mask still cuts, and draws no colour.
    Managed([&] { mask->set_showMaskGraphic(false); });
    Draw();
    EXPECT_EQ(kGreenPx, At(15, 15));
    EXPECT_EQ(kBlue, At(15, 27));
    EXPECT_EQ(kBlue, At(5, 5));

    // A disabled mask lets the child draw everywhere and drops the pop material.
    Managed([&] { mask->set_enabled(false); });
    Draw();
    EXPECT_EQ(kGreenPx, At(5, 5));
    EXPECT_EQ(kGreenPx, At(35, 12));
    EXPECT_EQ(kRedPx, At(15, 27));
    EXPECT_EQ(0, Native(maskObject)->QueryComponent<UI::CanvasRenderer>()->GetPopMaterialCount());
    (void)child;
}

// A mask whose graphic was destroyed has no graphic: toggling it raises
// nothing, and disabling it still lets go of its stencil materials.
TEST_F(MaskPixelTest, AMaskWhoseGraphicWasDestroyedStillReleasesItsMaterials)
{
    VE::GameObject* maskObject = nullptr;
    PixelGraphic* graphic = NewGraphic("mask", m_CanvasObject, {10, 10, 20, 20}, kRed, &maskObject);
    auto* mask = static_cast<Mask*>(AddScript(maskObject, UIClass("VelmoEngine.UI", "Mask")));
    Draw();
    Managed([&] {
        EXPECT_EQ(2, StencilMaterial::Entries().Count()) << "the mask's write and pop materials";
        VE::Object::DestroyImmediate(graphic);
    });
    XentraException* raised = RunAsInternalCall([&] {
        mask->set_showMaskGraphic(false);
        mask->set_enabled(false);
        mask->set_enabled(true);
    });
    EXPECT_EQ(nullptr, raised) << ExceptionClassName(raised);
    Managed([&] {
        EXPECT_FALSE(mask->MaskEnabled());
        EXPECT_EQ(0, StencilMaterial::Entries().Count());
    });
}

TEST_F(MaskPixelTest, NestedMasksTestEveryBitAboveAndTheCacheSharesTheirCopies)
{
    VE::GameObject* outer = nullptr;
    VE::GameObject* inner = nullptr;
    VE::GameObject* leaf = nullptr;
    NewGraphic("outer", m_CanvasObject, {0, 0, 40, 40}, kRed, &outer);
    AddScript(outer, UIClass("VelmoEngine.UI", "Mask"));
    NewGraphic("inner", outer, {20, 20, 40, 20}, kRed, &inner);
    AddScript(inner, UIClass("VelmoEngine.UI", "Mask"));
    PixelGraphic* a = NewGraphic("a", inner, {-30, -30, 100, 100}, kGreen, &leaf);
    PixelGraphic* b = NewGraphic("b", inner, {-30, -30, 100, 100}, kGreen);
    Draw();
    // Only where both masks drew.
    EXPECT_EQ(kGreenPx, At(30, 30));
    EXPECT_EQ(kRedPx, At(10, 10)) << "outer only";
    EXPECT_EQ(kBlue, At(50, 30)) << "inner only, outside the outer mask";

    VE::Material* leafMaterial = nullptr;
    VE::Material* innerMask = nullptr;
    Managed([&] {
        leafMaterial = a->get_materialForRendering();
        EXPECT_EQ(leafMaterial, b->get_materialForRendering()) << "one copy for both";
        innerMask = static_cast<Mask*>(VE::Generic::GetComponent<Mask>(static_cast<VE::Component*>(RectOf(inner))))->m_MaskMaterial;
    });
    // Equal, colour 15, read mask 3, write mask 0 below two masks.
    EXPECT_EQ((std::vector<int>{3, 0, 3, 15, 3, 0}), StencilOf(leafMaterial));
    EXPECT_EQ((std::vector<int>{3, 2, 3, 15, 1, 3}), StencilOf(innerMask));
    int count = 0;
    Managed([&] {
        XentraListRef<StencilMaterial::Entry*> entries = StencilMaterial::Entries();
        for (int32_t i = 0; i < entries.Count(); ++i)
            if (entries.At(i)->customMaterial == leafMaterial)
                count = entries.At(i)->count;
    });
    EXPECT_EQ(2, count) << "each graphic holds one reference";
    // Letting go of one keeps the copy; the second destroys it.
    Managed([&] { a->set_enabled(false); });
    EXPECT_TRUE(VE::Object::op_Implicit(leafMaterial));
    Managed([&] { b->set_enabled(false); });
    Managed([&] {
        XentraListRef<StencilMaterial::Entry*> entries = StencilMaterial::Entries();
        for (int32_t i = 0; i < entries.Count(); ++i)
            EXPECT_NE(leafMaterial, entries.At(i)->customMaterial) << "the last user let go";
    });
    (void)leaf;
}

TEST_F(MaskPixelTest, StencilMaterialAddFollowsItsRules)
{
    Managed([&] {
        using VE::Rendering::CompareFunction;
        using VE::Rendering::StencilOp;
        EXPECT_EQ(m_Material, StencilMaterial::AddFull(m_Material, 0, StencilOp::Keep, CompareFunction::Always, 15)) << "nothing to do";
        EXPECT_EQ(0, StencilMaterial::Entries().Count());
        VE::Material* colourless = StencilMaterial::AddFull(m_Material, 0, StencilOp::Keep, CompareFunction::Always, 0);
        EXPECT_NE(m_Material, colourless);
        EXPECT_EQ(1, StencilMaterial::Entries().Count());
        EXPECT_EQ(61, static_cast<int>(static_cast<::Object*>(colourless->m_NativeObject)->GetHideFlags()));
        EXPECT_EQ(nullptr, StencilMaterial::AddFull(nullptr, 1, StencilOp::Keep, CompareFunction::Always, 15));
        // A material of a shader without the stencil properties.
        VE::Material* plain = Wrap<VE::Material>(::Material::CreateMaterial(Shader::GetDefault(), 0));
        EXPECT_EQ(plain, StencilMaterial::AddFull(plain, 1, StencilOp::Replace, CompareFunction::Always, 15));
        StencilMaterial::Remove(nullptr);
        StencilMaterial::Remove(m_Material); // not a cached copy
        EXPECT_EQ(1, StencilMaterial::Entries().Count());
    });
    EXPECT_EQ(1, CountLogged("doesn't have _Stencil property"));
}

TEST_F(MaskPixelTest, MaskStencilSettingsFollowTheDepthTableUpToTheLimit)
{
    // Nine masks in a chain; each mask's own material at its depth.
    const std::vector<VE::GameObject*> chain = MaskChain(9);
    Draw();
    auto maskOf = [&](int depth) {
        Mask* m = nullptr;
        Managed([&] { m = VE::Generic::GetComponent<Mask>(static_cast<VE::Component*>(RectOf(chain[depth]))); });
        return m;
    };
    struct Row
    {
        int depth;
        std::vector<int> mask, unmask;
    };
    const Row rows[] = {{0, {1, 2, 8, 15, 255, 255}, {1, 1, 8, 0, 255, 255}},
                        {1, {3, 2, 3, 15, 1, 3}, {1, 2, 3, 0, 1, 3}},
                        {2, {7, 2, 3, 15, 3, 7}, {3, 2, 3, 0, 3, 7}},
                        {7, {255, 2, 3, 15, 127, 255}, {127, 2, 3, 0, 127, 255}}};
    for (const Row& row : rows)
    {
        Mask* m = maskOf(row.depth);
        EXPECT_EQ(row.mask, StencilOf(m->m_MaskMaterial)) << "mask at depth " << row.depth;
        EXPECT_EQ(row.unmask, StencilOf(m->m_UnmaskMaterial)) << "unmask at depth " << row.depth;
    }
    EXPECT_EQ(nullptr, maskOf(8)->m_MaskMaterial) << "a ninth mask draws unmasked";
    EXPECT_GE(CountLogged("stencil mask with depth"), 1);
}

// Past the stencil's eight bits a graphic's depth still gives the test
// value the stencil material is asked for (the shift count taken modulo
// 32, as the managed code computes it): no shift of 32 places and no
// signed overflow, which are undefined in native code.
TEST_F(MaskPixelTest, AGraphicBelowThirtyTwoMasksStillGetsItsMaterial)
{
    const std::vector<VE::GameObject*> chain = MaskChain(32);
    PixelGraphic* below31 = NewGraphic("below31", chain[30], {0, 0, 40, 40}, kGreen);
    PixelGraphic* below32 = NewGraphic("below32", chain[31], {0, 0, 40, 40}, kGreen);
    Draw();
    Managed([&] {
        VE::Material* base = below32->get_material();
        EXPECT_EQ(31, below31->m_StencilValue);
        EXPECT_EQ(32, below32->m_StencilValue);
        EXPECT_NE(base, below31->get_materialForRendering()) << "all 31 bits tested";
        EXPECT_EQ(base, below32->get_materialForRendering()) << "a shift of 32 is a shift of 0: nothing to test";
    });
}

TEST_F(MaskPixelTest, ARectMaskClipsItsGraphicsAndCullsThoseOutside)
{
    VE::GameObject* maskObject = NewViewport();
    auto* rectMask = static_cast<RectMask2D*>(AddScript(maskObject, UIClass("VelmoEngine.UI", "RectMask2D")));
    PixelGraphic* partly = NewGraphic("partly", maskObject, {-10, -10, 40, 25}, kGreen);
    PixelGraphic* outside = NewGraphic("outside", maskObject, {25, 0, 10, 10}, kRed);
    Draw();
    EXPECT_EQ(kGreenPx, At(15, 15)) << "inside the mask";
    EXPECT_EQ(kBlue, At(5, 5)) << "clipped left and below";
    EXPECT_EQ(kBlue, At(15, 32)) << "clipped above";
    EXPECT_EQ(kBlue, At(40, 12)) << "the culled graphic draws nothing";
    Managed([&] {
        EXPECT_FALSE(partly->get_canvasRenderer()->get_cull());
        EXPECT_TRUE(outside->get_canvasRenderer()->get_cull());
        EXPECT_EQ(rectMask, partly->m_ParentMask);
    });
    // Pointers outside the active mask are refused; a disabled one passes all.
    Managed([&] {
        EXPECT_TRUE(rectMask->IsRaycastLocationValid({15, 15}, nullptr));
        EXPECT_FALSE(rectMask->IsRaycastLocationValid({5, 5}, nullptr));
    });

    // Disabled, the mask lets its graphics go: unclipped and un-culled.
    Managed([&] { rectMask->set_enabled(false); });
    Draw();
    EXPECT_EQ(kGreenPx, At(5, 5));
    EXPECT_EQ(kRedPx, At(40, 12));
    Managed([&] {
        EXPECT_FALSE(outside->get_canvasRenderer()->get_cull());
        EXPECT_EQ(nullptr, partly->m_ParentMask);
        EXPECT_TRUE(rectMask->IsRaycastLocationValid({5, 5}, nullptr));
    });
}

// A graphic that leaves its rect mask while the mask culls its graphics
// does not keep the others from being culled in the same pass.
TEST_F(MaskPixelTest, AGraphicLeavingItsRectMaskMidCullLeavesTheOthersCulled)
{
    VE::GameObject* maskObject = NewViewport();
    AddScript(maskObject, UIClass("VelmoEngine.UI", "RectMask2D"));
    PixelGraphic* shy = NewGraphic("shy", maskObject, {12, 12, 5, 5}, kGreen, nullptr, "CullShyGraphic");
    PixelGraphic* middle = NewGraphic("middle", maskObject, {12, 12, 5, 5}, kGreen);
    PixelGraphic* last = NewGraphic("last", maskObject, {12, 12, 5, 5}, kGreen);
    Draw();
    EXPECT_EQ(kGreenPx, At(24, 24));
    // Shrunk, the mask leaves all three wholly outside.
    Managed([&] { RectOf(maskObject)->set_sizeDelta({10, 10}); });
    Draw();
    Managed([&] {
        EXPECT_FALSE(shy->get_enabled());
        EXPECT_TRUE(middle->get_canvasRenderer()->get_cull());
        EXPECT_TRUE(last->get_canvasRenderer()->get_cull()) << "the graphic moved into the leaver's place was culled too";
    });
    EXPECT_EQ(kBlue, At(24, 24));
}

TEST_F(MaskPixelTest, NestedRectMasksClipToTheirOverlapAndAnEmptyOneCullsEverything)
{
    VE::GameObject* outer = NewUIObject("outer", m_CanvasObject);
    VE::GameObject* inner = NewUIObject("inner", outer);
    Managed([&] {
        for (auto [go, box] : {std::pair{outer, Box{0, 0, 30, 30}}, std::pair{inner, Box{20, 20, 30, 20}}})
        {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 0});
            rect->set_anchoredPosition({box.x, box.y});
            rect->set_sizeDelta({box.w, box.h});
        }
    });
    AddScript(outer, UIClass("VelmoEngine.UI", "RectMask2D"));
    AddScript(inner, UIClass("VelmoEngine.UI", "RectMask2D"));
    PixelGraphic* g = NewGraphic("g", inner, {-20, -20, 60, 60}, kGreen);
    Draw();
    EXPECT_EQ(kGreenPx, At(25, 25)) << "in both";
    EXPECT_EQ(kBlue, At(35, 25)) << "in the inner only";
    EXPECT_EQ(kBlue, At(10, 10)) << "in the outer only";

    // Moved apart, the masks overlap nowhere: the graphic is culled.
    Managed([&] { RectOf(inner)->set_anchoredPosition({35, 0}); });
    Draw();
    Managed([&] { EXPECT_TRUE(g->get_canvasRenderer()->get_cull()); });
    EXPECT_EQ(kBlue, At(37, 5));
}

// The corner converter of a clipper: no canvas gives the zero rectangle, a
// script's missing rect transform its null reference.
TEST_F(MaskPixelTest, TheVertexClipperNeedsACanvasAndARectTransform)
{
    VE::UI::RectangularVertexClipper* clipper = nullptr;
    VE::Canvas* canvas = nullptr;
    Managed([&] {
        clipper = VE::UI::RectangularVertexClipper::New();
        const VE::Rect none = clipper->GetCanvasRect(nullptr, nullptr);
        EXPECT_EQ((std::vector<float>{none.x, none.y, none.width, none.height}), (std::vector<float>{0, 0, 0, 0}));
        canvas = VE::Generic::GetComponent<VE::Canvas>(m_CanvasObject);
    });
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { clipper->GetCanvasRect(nullptr, canvas); })));
}

}  // namespace mask_pixel_tests
