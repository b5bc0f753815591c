// The graphic base over real canvases and canvas renderers: the dirty
// protocol, the default quad, materials, the registry and raycast filters.

#include <cmath>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace graphic_tests
{

namespace
{
namespace VE = VelmoEngine;
using VE::UI::CanvasUpdateRegistry;
using VE::UI::Graphic;
using VE::UI::GraphicRegistry;

// Adds nothing to Graphic, so every result the tests see comes from the base class. It exists to
// give the base a concrete class that can be registered and found by name.
class TestGraphic : public Graphic
{
};

// Needs a graphic of its own class and itself (the second is already met).
class NeedsGraphic : public VE::MonoBehaviour
{
};

// Both classes are built into the image before their type objects are asked for, because the
// requirement list below names TestGraphic and NeedsGraphic themselves.
void RegisterGraphicTestClasses(XentraImage* image)
{
    XentraClassBuilder<TestGraphic, Graphic>(image, "UITests", "TestGraphic");
    // This builder is a named variable, unlike the temporary above, because Requires still needs
    // it in the next statement.
    XentraClassBuilder<NeedsGraphic, VE::MonoBehaviour> needs(image, "UITests", "NeedsGraphic");
    VE::UI::Requires(needs, xentra_class_get_type_object(XentraClassOf<TestGraphic>::Get()),
                     xentra_class_get_type_object(XentraClassOf<NeedsGraphic>::Get()));
}

// The comma operator runs AddTestClasses for its effect and then yields true, so the registration
// happens during static initialisation and the constant only serves to trigger it.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterGraphicTestClasses), true);

// Gives each test a fresh object with a canvas, under which it builds its graphics. The tests mix
// native calls with script-side ones, and the latter run inside Managed.
class GraphicTest : public UILibraryTest
{
protected:
    void SetUp() override
    {
        UILibraryTest::SetUp();
        // Runs one pass before the test creates anything, so elements still queued from earlier
        // work are dealt with before a test looks at the queue or counts logged messages.
        Managed([] { CanvasUpdateRegistry::PerformUpdateOnInstance(); });
        m_CanvasObject = NewUIObject("canvas");
        m_Canvas = static_cast<UI::Canvas*>(AddComponents(*Native(m_CanvasObject), TypeOf<UI::Canvas>(), nullptr));
    }
    // Gives the engine object behind a script-side one, for the calls that take native types. It
    // reads the pointer without a check, so go must not be null.
    static ::GameObject* Native(VE::GameObject* go) { return static_cast<::GameObject*>(go->m_NativeObject); }
    // Adds the canvas renderer by hand before the script, because AddScript does not bring the
    // components a class requires. Without it get_canvasRenderer gives null and a rebuild throws.
    // Pass holder when the test also needs the object, for example to size its rect.
    TestGraphic* NewGraphic(const char* name, VE::GameObject* parent, VE::GameObject** holder = nullptr)
    {
        VE::GameObject* go = NewUIObject(name, parent);
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        if (holder)
            *holder = go;
        return static_cast<TestGraphic*>(AddScript(go, TestClass("TestGraphic")));
    }
    // Looks only in the graphic rebuild queue, so an element waiting for layout alone does not
    // count as queued.
    static bool Queued(Graphic* g) { return CanvasUpdateRegistry::get_instance()->m_GraphicRebuildQueue->Contains(g); }

    VE::GameObject* m_CanvasObject = nullptr;
    UI::Canvas* m_Canvas = nullptr;
};

TEST_F(GraphicTest, TheDefaultQuadCoversTheRect)
{
    VE::GameObject* holder = nullptr;
    TestGraphic* graphic = NewGraphic("quad", m_CanvasObject, &holder);
    Managed([&] {
        VE::RectTransform* rect = RectOf(holder);
        rect->set_sizeDelta({30, 40});
        rect->set_pivot({0, 0});
        rect->set_anchoredPosition({0, 0});
        VE::UI::VertexHelper* vh = VE::UI::VertexHelper::New();
        graphic->OnPopulateMesh(vh);
        const VE::Rect r = rect->get_rect();
        // Position and uv of each corner, going round from the lower left: up, right, then down.
        // With the pivot at 0 and a size of 30 by 40 the corners are (0, 0), (0, 40), (30, 40) and
        // (30, 0).
        const std::vector<std::vector<float>> expected = {
            {r.x, r.y, 0, 0}, {r.x, r.y + 40, 0, 1}, {r.x + 30, r.y + 40, 1, 1}, {r.x + 30, r.y, 1, 0}};
        // A failed ASSERT returns from the lambda only, which is enough here: the vertex reads
        // below are skipped when there are not four to read.
        ASSERT_EQ(vh->get_currentVertCount(), 4);
        for (int32_t i = 0; i < 4; ++i)
        {
            VE::UIVertex v{};
            vh->PopulateUIVertex(&v, i);
            EXPECT_EQ((std::vector<float>{v.position.x, v.position.y, v.uv0.x, v.uv0.y}), expected[static_cast<size_t>(i)]) << i;
            // Full red comes from the graphic's default colour, as the test sets none.
            EXPECT_EQ(v.color.r, 255);
        }
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < vh->m_Indices.Count(); ++i)
            indices.push_back(vh->m_Indices.At(i));
        // Two triangles, 0-1-2 and 2-3-0, which share the diagonal from the lower left to the
        // upper right corner.
        EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));

        // A negative width gives an empty mesh on the current path.
        graphic->set_useLegacyMeshGeneration(false);
        rect->set_sizeDelta({-5, 40});
        graphic->UpdateGeometry();
        // The worker mesh is static and shared by all graphics, so it has to be read straight
        // after the UpdateGeometry call that filled it.
        EXPECT_EQ(Graphic::get_workerMesh()->get_vertices().Length(), 0u);
        rect->set_sizeDelta({30, 40});
        graphic->UpdateGeometry();
        // Going back to a valid size fills the same mesh again, so the empty result does not
        // stick.
        EXPECT_EQ(Graphic::get_workerMesh()->get_vertices().Length(), 4u);
    });
}

// A fade drives the renderer's colour, not the graphic's: an alpha fade keeps
// the renderer's red, green and blue, a fade towards the colour it already has
// changes nothing, and one with both channel groups off does nothing.
TEST_F(GraphicTest, CrossFadesDriveTheRendererColourByChannelGroup)
{
    TestGraphic* graphic = NewGraphic("fading", m_CanvasObject);
    Managed([&] {
        VE::CanvasRenderer* renderer = graphic->get_canvasRenderer();
        renderer->SetColor({1, 0.5f, 0.25f, 1});
        // A duration of 0 applies the target at once, so the colour can be read on the next line
        // without letting time pass.
        graphic->CrossFadeAlpha(0.5f, 0, true);
        // Reads the renderer afresh on each call. The exact comparison of floats is sound because
        // 0.25, 0.5 and 1 have exact binary forms.
        auto channels = [&] {
            const VE::Color c = renderer->GetColor();
            return std::vector<float>{c.r, c.g, c.b, c.a};
        };
        EXPECT_EQ(channels(), (std::vector<float>{1, 0.5f, 0.25f, 0.5f}));
        // The last two arguments switch the alpha and the colour group. With both off, even a
        // target of all zeros leaves the renderer as it was.
        graphic->CrossFadeColorRGB({0, 0, 0, 0}, 0, true, false, false);
        EXPECT_EQ(channels(), (std::vector<float>{1, 0.5f, 0.25f, 0.5f}));
        // Alpha is switched off here, so red, green and blue become 0, 1, 0 while the target's
        // 0.25 is ignored and the earlier 0.5 stays.
        graphic->CrossFadeColor({0, 1, 0, 0.25f}, 0, true, false);
        EXPECT_EQ(channels(), (std::vector<float>{0, 1, 0, 0.5f}));
        graphic->CrossFadeColorRGB({0, 1, 0, 0.5f}, 0, true, true, true);
        EXPECT_EQ(channels(), (std::vector<float>{0, 1, 0, 0.5f}));
        // The renderer now has alpha 0.5, yet the graphic's own colour still has 1, since no fade
        // wrote to it.
        EXPECT_EQ(graphic->get_color().a, 1.0f);
    });
}

// Vertex colours clamp each channel to [0, 1] and truncate; a channel that is
// not a number (a script's 0/0) gives 0.
TEST_F(GraphicTest, VertexColoursClampEachChannelAndANaNChannelGivesZero)
{
    TestGraphic* graphic = NewGraphic("colour", m_CanvasObject);
    Managed([&] {
        graphic->set_color({2, -1, std::nanf(""), 0.5f});
        VE::UI::VertexHelper* vh = VE::UI::VertexHelper::New();
        graphic->OnPopulateMesh(vh);
        VE::UIVertex v{};
        vh->PopulateUIVertex(&v, 0);
        // Red 2 clamps to 1 and gives 255, green -1 clamps to 0, and blue is the NaN. Alpha 0.5 *
        // 255 is 127.5, which truncates to 127; rounding up would give 128.
        EXPECT_EQ((std::vector<int>{v.color.r, v.color.g, v.color.b, v.color.a}), (std::vector<int>{255, 0, 0, 127}));
    });
}

TEST_F(GraphicTest, ChangesOnlyFlagAndQueueAndThePassClearsTheFlags)
{
    TestGraphic* graphic = NewGraphic("g", m_CanvasObject);
    Managed([&] {
        EXPECT_TRUE(Queued(graphic)); // enabling dirtied everything
        // Empties the queue and clears the flags set by enabling, so what is seen below comes from
        // the colour changes alone.
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        EXPECT_FALSE(graphic->m_VertsDirty);
        EXPECT_FALSE(graphic->m_MaterialDirty);
        // White is already the graphic's colour, and setting an equal value must not queue a
        // rebuild.
        graphic->set_color({1, 1, 1, 1});
        EXPECT_FALSE(Queued(graphic));
        graphic->set_color({1, 0, 0, 1});
        EXPECT_TRUE(Queued(graphic));
        EXPECT_TRUE(graphic->m_VertsDirty);
        // A colour change touches the vertices only; the material stays valid.
        EXPECT_FALSE(graphic->m_MaterialDirty);
        // A culled graphic keeps its flags through the pass.
        graphic->get_canvasRenderer()->set_cull(true);
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        // This is the flag set by the change to red above: the pass ran but did not rebuild the
        // geometry.
        EXPECT_TRUE(graphic->m_VertsDirty);
        // Clearing the material does not leave the graphic without one, because the getter falls
        // back to the default material.
        graphic->set_material(nullptr);
        EXPECT_EQ(graphic->get_material(), graphic->get_defaultMaterial());
    });
}

TEST_F(GraphicTest, TheRegistryKeepsTheEnabledGraphicsOfEachCanvas)
{
    TestGraphic* a = NewGraphic("a", m_CanvasObject);
    TestGraphic* b = NewGraphic("b", m_CanvasObject);
    Managed([&] {
        VE::Canvas* canvas = a->get_canvas();
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(canvas)->Count(), 2);
        a->set_enabled(false);
        b->set_enabled(false);
        EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(canvas)->Count(), 0);
        // The canvas's entry is erased with its last graphic, not kept as an empty list. As the
        // lookup above has just run, this also shows that asking about an unknown canvas does not
        // create an entry.
        EXPECT_EQ(GraphicRegistry::get_instance()->m_Graphics.count(canvas), 0u);
    });
}

// The graphic sits below inner, inner below outer, and the raycast walks up from the graphic
// through both groups.
TEST_F(GraphicTest, RaycastsPassEveryCanvasGroupFilterAboveThem)
{
    VE::GameObject* outer = NewUIObject("outer", m_CanvasObject);
    VE::GameObject* inner = NewUIObject("inner", outer);
    TestGraphic* graphic = NewGraphic("g", inner);
    auto* outerGroup = static_cast<UI::CanvasGroup*>(AddComponents(*Native(outer), TypeOf<UI::CanvasGroup>(), nullptr));
    auto* innerGroup = static_cast<UI::CanvasGroup*>(AddComponents(*Native(inner), TypeOf<UI::CanvasGroup>(), nullptr));
    outerGroup->SetBlocksRaycasts(false);
    // Starts as the opposite of the expected result, so the check below can pass only if Raycast
    // really returned false.
    bool hit = true;
    Managed([&] { hit = graphic->Raycast({0, 0}, nullptr); });
    EXPECT_FALSE(hit);
    // The walk now stops at the inner group, which still blocks raycasts by default, so the outer
    // group's refusal is no longer reached.
    innerGroup->SetIgnoreParentGroups(true);
    Managed([&] { hit = graphic->Raycast({0, 0}, nullptr); });
    EXPECT_TRUE(hit);
    Managed([&] {
        graphic->set_enabled(false);
        EXPECT_FALSE(graphic->Raycast({0, 0}, nullptr));
    });
}
} // namespace

namespace
{
// Lists the components in the order they sit on the object, so comparing the list checks both
// which were added and which came first.
std::vector<std::string> ComponentNames(::GameObject* go)
{
    std::vector<std::string> names;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        ::Velmo::Component* c = go->GetComponentPtrAtIndex(i);
        auto* behaviour = dynamic_pptr_cast<::MonoBehaviour>(c);
        // Scripts share one native type, so they are named by their script class; other components
        // fail the cast and use their native type name.
        names.push_back(behaviour ? behaviour->GetScriptClassNameForMessages().c_str() : c->GetType()->className);
    }
    return names;
}
} // namespace

// Requirements are followed down the chain: NeedsGraphic needs TestGraphic, which through Graphic
// needs a CanvasRenderer, and the deepest one is added first. The class's requirement of itself
// must neither recurse nor add a second copy.
TEST_F(GraphicTest, AddingAScriptAddsTheComponentsItsClassRequiresFirst)
{
    VE::GameObject* go = NewUIObject("needs", m_CanvasObject);
    Managed([&] { go->AddComponent(xentra_class_get_type_object(TestClass("NeedsGraphic"))); });
    EXPECT_EQ(ComponentNames(Native(go)), (std::vector<std::string>{"RectTransform", "CanvasRenderer", "TestGraphic", "NeedsGraphic"}));
    // A second graphic finds its requirements there and adds nothing else.
    VE::GameObject* other = NewUIObject("other", m_CanvasObject);
    Managed([&] {
        other->AddComponent(xentra_class_get_type_object(TestClass("TestGraphic")));
        other->AddComponent(xentra_class_get_type_object(TestClass("NeedsGraphic")));
    });
    EXPECT_EQ(ComponentNames(Native(other)), (std::vector<std::string>{"RectTransform", "CanvasRenderer", "TestGraphic", "NeedsGraphic"}));
}

// An object holds at most one graphic and one selectable: a second of the
// kind, of any derived class, is refused with the engine's message.
TEST_F(GraphicTest, AnObjectHoldsOneGraphicOneSelectableAndOneMask)
{
    VE::GameObject* go = NewUIObject("one of each", m_CanvasObject);
    // Image brings the CanvasRenderer and takes the place of the one graphic, so Text is refused.
    // Button takes the place of the one selectable, so Toggle is refused. The first Mask is added
    // and the second refused.
    const char* const classes[] = {"Image", "Text", "Button", "Toggle", "Mask", "Mask"};
    Managed([&] {
        for (const char* name : classes)
            go->AddComponent(xentra_class_get_type_object(UIClass("VelmoEngine.UI", name)));
    });
    EXPECT_EQ(ComponentNames(Native(go)), (std::vector<std::string>{"RectTransform", "CanvasRenderer", "Image", "Button", "Mask"}));
    EXPECT_EQ(1, CountLogged("A GameObject can only contain one 'Graphic' component."));
    EXPECT_EQ(1, CountLogged("A GameObject can only contain one 'Selectable' component."));
    // Repeating the very same class gives a different message from a clash between two derived
    // classes, and it names the object.
    EXPECT_EQ(1, CountLogged("Can't add 'Mask' to one of each because a 'Mask' is already added to the game object!"));
}

// Layout groups of any axis, the aspect fitter and the scroll rect are one per
// object; a canvas scaler brings the canvas it scales.
TEST_F(GraphicTest, LayoutControllersAreOnePerObjectAndAScalerBringsItsCanvas)
{
    VE::GameObject* go = NewUIObject("layout", m_CanvasObject);
    const char* const classes[] = {"HorizontalLayoutGroup", "VerticalLayoutGroup", "GridLayoutGroup", "AspectRatioFitter",
                                   "AspectRatioFitter",     "ScrollRect",          "ScrollRect"};
    // Created without a parent, so the only canvas it can end up with is the one the scaler
    // brings.
    VE::GameObject* root = NewUIObject("scaled root");
    Managed([&] {
        for (const char* name : classes)
            go->AddComponent(xentra_class_get_type_object(UIClass("VelmoEngine.UI", name)));
        root->AddComponent(xentra_class_get_type_object(UIClass("VelmoEngine.UI", "CanvasScaler")));
    });
    EXPECT_EQ(ComponentNames(Native(go)), (std::vector<std::string>{"RectTransform", "HorizontalLayoutGroup", "AspectRatioFitter", "ScrollRect"}));
    // The horizontal group came first and stays; the vertical and the grid group are each refused,
    // hence two messages.
    EXPECT_EQ(2, CountLogged("A GameObject can only contain one 'LayoutGroup' component."));
    EXPECT_EQ(1, CountLogged("Can't add 'AspectRatioFitter' to layout because a 'AspectRatioFitter' is already added to the game object!"));
    EXPECT_EQ(1, CountLogged("Can't add 'ScrollRect' to layout because a 'ScrollRect' is already added to the game object!"));
    EXPECT_EQ(ComponentNames(Native(root)), (std::vector<std::string>{"RectTransform", "Canvas", "CanvasScaler"}));
}

// A graphic loaded without the canvas renderer its class requires (a scene
// does not add required components) fails its rebuild with a null
// reference that the registry logs, and the pass goes on.
TEST_F(GraphicTest, AGraphicWithoutACanvasRendererFailsItsRebuildWithALoggedNullReference)
{
    // Built without NewGraphic on purpose, since that helper would add the canvas renderer.
    VE::GameObject* go = NewUIObject("bare", m_CanvasObject);
    auto* graphic = static_cast<TestGraphic*>(AddScript(go, TestClass("TestGraphic")));
    // A complete graphic queued in the same pass, whose rebuild shows that the failure of the
    // other did not end it.
    TestGraphic* drawn = NewGraphic("drawn", m_CanvasObject);
    Managed([&] {
        EXPECT_EQ(nullptr, graphic->get_canvasRenderer());
        EXPECT_TRUE(Queued(graphic));
        EXPECT_TRUE(Queued(drawn));
        CanvasUpdateRegistry::PerformUpdateOnInstance();
    });
    EXPECT_EQ(2, CountLogged("NullReferenceException")) << "once in each render stage";
    EXPECT_FALSE(drawn->m_VertsDirty) << "the other graphic was rebuilt";
    // Outside the pass there is no registry to catch the error: get_depth also needs the renderer,
    // and its exception reaches the caller.
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { graphic->get_depth(); })));
}

}  // namespace graphic_tests
