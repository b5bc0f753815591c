// Animator clips driving values on renderers: a shader colour in the
// renderer's own property sheet and a blend-shape weight (pixels read back
// headless), a material slot and a sprite swapped by object-reference
// curves. Frames run on the virtual clock through the director's phases.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerBuilder.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimatorCurveBinding.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Animator/Clips/DenseClip.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace kinetra;

namespace
{
// Four channels, red, green, blue and alpha, on a 0 to 255 scale; ExpectPixel checks the size
// before it indexes them.
typedef std::vector<int> RGBA;
// One frame's step in seconds. The clips loop over one second, so ten frames make a full loop and
// seven frames end about two thirds through it.
const float kFrameTime = 0.1f;

// A test builds objects with Root and Child, attaches a clip with Animate, advances time with
// Frames, then compares what the renderer holds or draws with ClipTime. Expected values come from
// the animator's own state time, not from a frame count, so a frame of delay at the start does not
// matter.
class AnimatorPropertyCurveTest : public MeshRendererDrawTest
{
protected:
    // The tests create the Animator by name and the sprites and the time manager by type, so their
    // classes are registered here in addition to the base fixture's.
    void RegisterExtraClasses() override
    {
        RegisterAnimationModuleClasses();
        RegisterSpriteClasses();
        TimeManager::RegisterClass();
    }

    void SetUp() override
    {
        MeshRendererDrawTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so its outcome is tested
        // here before anything is built on the device.
        if (device == nullptr || HasFatalFailure())
            return;
        LogCapture::KeepOffConsole();
        ResetStartupClock();
        // The step equals kFrameTime, as does the fixed delta below, so a frame advances by the
        // same amount however long the machine takes to run it.
        SetVirtualClockStep(kFrameTime);
        m_Time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kTimeManager, m_Time);
        m_Time->SetFixedDeltaTime(kFrameTime);
        // The cap is ten times the frame step, so it does not shorten a frame.
        m_Time->SetMaximumDeltaTime(1.0f);
        // Destroying first gives each test a new director, without graphs or queued commands from
        // an earlier one.
        DestroyDirectorManager();
        CreateDirectorManager();
    }

    void TearDown() override
    {
        if (device == nullptr)
            return;
        // The order matters: objects go first, then the director processes the commands still
        // queued, and only then is it destroyed.
        for (GameObject* go : m_Objects)
            DestroyObjectImmediate(go);
        GetDirectorManager().ProcessCommands();
        DestroyDirectorManager();
        // The manager slot is emptied before the object is destroyed, so it does not point at a
        // dead time manager.
        SetGameManager(kTimeManager, nullptr);
        DestroyObject(m_Time);
        // The clock step is shared by the whole process; it goes back to zero so that later tests
        // do not inherit this one.
        SetVirtualClockStep(0.0);
        ResetStartupClock();
        MeshRendererDrawTest::TearDown();
    }

    // A curve pairs a binding with a function of clip time. For an object-reference curve the
    // function returns a row index into `references`, not a value to write.
    AnimationClip* DenseClip(const std::vector<DenseClipCurve>& curves, const std::vector<Object*>& references = {})
    {
        return NewDenseClip("curves", curves, references);
    }

    // An animator on `go` playing the clip in its only state.
    Animator* Animate(GameObject& go, AnimationClip* clip)
    {
        AnimatorControllerDescription d;
        d.layers.resize(1);
        d.layers[0].name = "Base Layer";
        d.stateMachines.resize(1);
        d.stateMachines[0].name = "Base";
        // The default state is found by name, so this must match the name given to states[0]
        // below.
        d.stateMachines[0].defaultState = "Play";
        d.stateMachines[0].states.resize(1);
        AnimatorStateDescription& state = d.stateMachines[0].states[0];
        state.name = "Play";
        state.motionSets = {0};
        state.motions.resize(1);
        state.motions[0].nodes.resize(1);
        // An index into the controller's clip list; the call below passes a list of one, so 0 is
        // the clip.
        state.motions[0].nodes[0].clip = 0;
        return Animate(go, d, {clip});
    }

    // The clip list is filled in the order given, because the description's nodes refer to clips
    // by index. The controller is then built and awakened before the animator receives it.
    Animator* Animate(GameObject& go, const AnimatorControllerDescription& d, std::initializer_list<AnimationClip*> clips)
    {
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetName("controller");
        for (AnimationClip* clip : clips)
            controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
        std::string error;
        // EXPECT rather than ASSERT, since a googletest ASSERT can only be used in a function
        // returning void.
        EXPECT_TRUE(BuildAnimatorController(d, *controller, error)) << error;
        controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        AddComponentByName(go, "Animator", nullptr);
        Animator* animator = go.QueryComponent<Animator>();
        animator->SetRuntimeAnimatorController(controller);
        return animator;
    }

    GameObject* Root(const char* name, const std::vector<const char*>& components)
    {
        GameObject* go = MakeObject(name, components);
        m_Objects.push_back(go);
        return go;
    }

    // The child is not added to m_Objects; it belongs to the hierarchy of its parent, whose root
    // TearDown destroys.
    GameObject* Child(GameObject& parent, const char* name, const std::vector<const char*>& components)
    {
        GameObject* go = MakeObject(name, components);
        go->QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
        return go;
    }

    // Time moves first, so that the evaluation sees the new frame's delta, and commands are
    // processed before the phases. Each phase is evaluated before its output callbacks run.
    // Successive calls add up: Frames(3) then Frames(4) leaves the clip seven frames in.
    void Frames(int n)
    {
        DirectorManager& d = GetDirectorManager();
        for (int i = 0; i < n; ++i)
        {
            m_Time->Update();
            d.BeginFrame();
            d.ProcessCommands();
            for (int phase : {3, 4})
            {
                d.EvaluatePhase(phase);
                d.RunOutputCallbacks(phase);
            }
        }
    }

    // The state's time within the clip's one-second loop.
    static float ClipTime(const Animator& a)
    {
        AnimatorStateInfo info;
        EXPECT_TRUE(a.GetAnimatorStateInfo(0, 0, info));
        // The normalized time keeps counting across loops, so the whole part is dropped: 1.2
        // becomes 0.2, which is also 0.2 seconds in a one-second clip.
        return info.m_NormalizedTime - std::floor(info.m_NormalizedTime);
    }

    // Corners run from (x0, y0) through (x1, y0) and (x1, y1) to (x0, y1), so vertices 2 and 3 are
    // the edge at y1. The blend-shape test relies on that numbering.
    Mesh* Quad(float x0, float y0, float x1, float y1)
    {
        return MakeMesh({x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    }

    // Clearing first means the pixels read afterwards come from this draw alone. The tests expect
    // a result of 1 from DrawDirect.
    template<class R> int Draw(R& renderer)
    {
        Clear();
        ShaderPassContext context;
        return renderer.DrawDirect(*device, context);
    }

    TimeManager* m_Time = nullptr;
    // Root objects only, destroyed in TearDown.
    std::vector<GameObject*> m_Objects;
};

void ExpectPixel(const RGBA& expected, const RGBA& actual, int tolerance, const std::string& where)
{
    // This leaves only the helper when it fails, not the calling test, but it keeps the loop from
    // reading past a short result.
    ASSERT_EQ(4u, actual.size());
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[static_cast<size_t>(c)], actual[static_cast<size_t>(c)], tolerance) << where << " channel " << c;
}
} // namespace

TEST_F(AnimatorPropertyCurveTest, AShaderColourCurveDrawsOverTheMaterial)
{
    GameObject* go = Root("Quad", {"MeshFilter", "MeshRenderer"});
    go->QueryComponent<MeshFilter>()->SetSharedMesh(Quad(0, 0, 32, 32));
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(ColorMaterial(1, 0, 0)->GetInstanceID(), 0);
    // The renderer's own colour rises in green over the second and keeps
    // alpha at 1; red and blue stay at the sheet's 0. A channel the binding
    // does not know stays unbound.
    const TypeRecord* type = TypeOf<MeshRenderer>();
    AnimationClip* clip = DenseClip({{CreateGenericBinding("", "material._Color.g", type, 0, false), [](float t) { return t; }},
                                     {CreateGenericBinding("", "material._Color.a", type, 0, false), [](float) { return 1.0f; }},
                                     {CreateGenericBinding("", "material._Color.q", type, 0, false), [](float) { return 1.0f; }}});
    // The renderer's target takes the custom binding's index as its kind.
    const GenericBinding& green = clip->GetBindingConstant().genericBindings[0];
    CurveTarget target;
    // The binding's path is empty, so it resolves on the root transform itself, to the renderer
    // beside the animator.
    ASSERT_NE(BindCurve(green, *go->QueryComponent<Transform>(), target), nullptr);
    EXPECT_GE(green.customType, 20);
    EXPECT_LE(green.customType, 30);
    EXPECT_EQ(target.Kind(), green.customType);
    EXPECT_EQ(target.object, renderer);
    Animator* animator = Animate(*go, clip);
    // Assigning the controller must not write anything yet: until a frame is evaluated the
    // material's red shows.
    ASSERT_EQ(1, Draw(*renderer));
    ExpectPixel({255, 0, 0, 255}, Pixel(16, 16), 1, "before any frame");

    for (int step : {3, 4})
    {
        Frames(step);
        const float g = ClipTime(*animator);
        // The bounds keep the check meaningful: above 0.05 the expected green is at least 12, well
        // beyond the tolerance of 2, and below 0.95 the time is clear of the loop's wrap.
        ASSERT_GT(g, 0.05f);
        ASSERT_LT(g, 0.95f);
        ASSERT_EQ(1, Draw(*renderer));
        // At clip time 0.2 the expected green is 0.2 * 255 = 51. Red falls to 0 because the
        // renderer's sheet replaces the material's whole colour, not just the animated channels.
        ExpectPixel({0, static_cast<int>(std::lround(g * 255)), 0, 255}, Pixel(16, 16), 2, "at clip time " + std::to_string(g));
    }
    // Deactivating the animator drops the renderer's animated overrides:
    // the material's red draws again.
    go->SetActive(false);
    EXPECT_EQ(renderer->GetPropertySheet(), nullptr);
    // No frame runs between reactivation and the draw, so the animator has had no chance to write
    // the colour again.
    go->SetActive(true);
    ASSERT_EQ(1, Draw(*renderer));
    ExpectPixel({255, 0, 0, 255}, Pixel(16, 16), 1, "after the animator was deactivated");
}

TEST_F(AnimatorPropertyCurveTest, ABlendShapeCurveMovesTheVertices)
{
    // The channel's one frame at weight 100 raises the quad's top edge from
    // y 8 by 24.
    Mesh* mesh = Quad(0, 0, 16, 8);
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    MeshBlendShape shape;
    // This range counts entries of shapes.vertices, not mesh vertices; each entry's index names
    // the mesh vertex it moves.
    shape.firstVertex = 0;
    shape.vertexCount = 2;
    for (uint32_t v : {2u, 3u})
    {
        BlendShapeVertex delta;
        delta.vertex = Vector3f(0, 24, 0);
        delta.index = v;
        shapes.vertices.push_back(delta);
    }
    shapes.shapes.push_back(shape);
    MeshBlendShapeChannel channel;
    channel.name = "Lift";
    channel.nameHash = BlendShapeNameHash("Lift");
    // The channel's frames are a range into the shapes, and fullWeights holds the weight at which
    // a frame applies completely, here 100 for the only one.
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);

    GameObject* root = Root("Character", {});
    GameObject* face = Child(*root, "Face", {"SkinnedMeshRenderer"});
    SkinnedMeshRenderer* renderer = face->QueryComponent<SkinnedMeshRenderer>();
    renderer->SetMesh(mesh);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(ColorMaterial(1, 1, 1)->GetInstanceID(), 0);
    // The path is relative to the animator's object, so "Face" must match the child's name, and
    // "Lift" the channel's.
    AnimationClip* clip = DenseClip(
        {{CreateGenericBinding("Face", "blendShape.Lift", TypeOf<SkinnedMeshRenderer>(), 0, false), [](float t) { return 100.0f * t; }}});
    Animator* animator = Animate(*root, clip);

    for (int step : {2, 5})
    {
        Frames(step);
        const float weight = 100.0f * ClipTime(*animator);
        EXPECT_NEAR(renderer->GetBlendShapeWeight(0), weight, 0.01f);
        // Skinning is run explicitly, because the draw shows the vertices it produces and not the
        // weight itself.
        ASSERT_TRUE(Skinning::SkinNow(*renderer));
        ASSERT_EQ(1, Draw(*renderer));
        // At weight 20 the edge stands at 8 + 4.8 = 12.8, so the pixels at y 10 and y 14 are
        // tested. The two-pixel margin keeps the edge's rounding out of the result.
        const float top = 8.0f + 24.0f * weight / 100.0f;
        const std::string at = "weight " + std::to_string(weight);
        ExpectPixel({255, 255, 255, 255}, Pixel(8, static_cast<int>(top) - 2), 1, at + ", below the top");
        ExpectPixel({0, 0, 0, 255}, Pixel(8, static_cast<int>(top) + 2), 1, at + ", above the top");
    }
    ASSERT_GT(renderer->GetBlendShapeWeight(0), 50.0f) << "the second check sees the edge well above where it started";
}

TEST_F(AnimatorPropertyCurveTest, ReferenceCurvesSwapAMaterialAndASprite)
{
    GameObject* root = Root("Board", {"MeshFilter", "MeshRenderer"});
    root->QueryComponent<MeshFilter>()->SetSharedMesh(Quad(0, 0, 32, 32));
    MeshRenderer* renderer = root->QueryComponent<MeshRenderer>();
    Material* red = ColorMaterial(1, 0, 0);
    Material* blue = ColorMaterial(0, 0, 1);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(red->GetInstanceID(), 0);
    GameObject* badge = Child(*root, "Badge", {"SpriteRenderer"});
    SpriteRenderer* sprites = badge->QueryComponent<SpriteRenderer>();
    // The sprites stay empty: the test compares their instance IDs and draws only the mesh
    // renderer.
    Sprite* first = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    Sprite* second = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprites->SetSprite(first->GetInstanceID());

    // Rows of the reference table: red, blue, first, second. The material
    // turns blue for the second half of the loop, the sprite for the first.
    auto half = [](float t, float early, float late) { return t < 0.45f ? early : late; };
    // The last argument of the bindings is true for reference curves. At 0.2 the rows are 0 and 3,
    // red and the second sprite; at 0.7 they are 1 and 2, blue and the first. The renderer starts
    // with red and the first sprite, so in the opening step only the sprite proves that the clip
    // wrote.
    AnimationClip* clip = DenseClip(
        {{CreateGenericBinding("", "m_Materials.Array.data[0]", TypeOf<MeshRenderer>(), 0, true), [&](float t) { return half(t, 0, 1); }},
         {CreateGenericBinding("Badge", "m_Sprite", TypeOf<SpriteRenderer>(), 0, true), [&](float t) { return half(t, 3, 2); }}},
        {red, blue, first, second});
    ASSERT_EQ(clip->GetBindingConstant().genericBindings[0].customType, 21);
    ASSERT_EQ(clip->GetBindingConstant().genericBindings[1].customType, 23);
    Animator* animator = Animate(*root, clip);

    struct Step
    {
        int frames;
        // Frames accumulate to 3, 7 and 12. The last step passes the end of the loop, so both
        // references must also swap back.
        bool blue;
    } const steps[] = {{3, false}, {4, true}, {5, false}};
    for (const Step& s : steps)
    {
        Frames(s.frames);
        const float t = ClipTime(*animator);
        // Confirms that the frames landed in the intended half, so that a failure below points at
        // the swap and not at the timing.
        ASSERT_EQ(s.blue, t > 0.5f) << "clip time " << t;
        const std::string at = "clip time " + std::to_string(t);
        EXPECT_EQ(renderer->GetMaterial(0), (s.blue ? blue : red)->GetInstanceID()) << at;
        EXPECT_EQ(sprites->GetSpriteID(), (s.blue ? first : second)->GetInstanceID()) << at;
        ASSERT_EQ(1, Draw(*renderer));
        ExpectPixel(s.blue ? RGBA{0, 0, 255, 255} : RGBA{255, 0, 0, 255}, Pixel(16, 16), 1, at);
    }
}

// A layer's skeleton mask holds back the object references on the paths it
// does not weigh, as it holds back their transforms: the upper layer swaps
// the badge's sprite only when its mask weighs the badge.
TEST_F(AnimatorPropertyCurveTest, ASkeletonMaskHoldsBackReferenceCurvesOffItsPaths)
{
    struct Case
    {
        const char* path;
        bool swapped;
    };
    for (const Case& c : {Case{"Badge", true}, Case{"Other", false}})
    {
        GameObject* root = Root("Board", {});
        SpriteRenderer* sprites = Child(*root, "Badge", {"SpriteRenderer"})->QueryComponent<SpriteRenderer>();
        // The second case masks this path: it exists in the hierarchy, but no curve drives it.
        Child(*root, "Other", {});
        Sprite* first = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        Sprite* second = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        sprites->SetSprite(first->GetInstanceID());
        // A clip that holds the badge's sprite at one row of the table throughout: row 0 is the
        // first sprite, row 1 the second.
        auto hold = [&](float row) {
            return DenseClip({{CreateGenericBinding("Badge", "m_Sprite", TypeOf<SpriteRenderer>(), 0, true), [row](float) { return row; }}},
                             {first, second});
        };
        AnimatorControllerDescription d;
        d.layers.resize(2);
        // The upper layer runs the second state machine; the base layer keeps its default and has
        // no mask set.
        d.layers[1].stateMachine = 1;
        d.layers[1].skeletonMask = {{c.path, 1.0f}};
        d.stateMachines.resize(2);
        for (int l = 0; l < 2; ++l)
        {
            AnimatorStateMachineDescription& m = d.stateMachines[l];
            m.name = l == 0 ? "Base" : "Upper";
            m.defaultState = "Hold";
            m.states.resize(1);
            m.states[0].name = "Hold";
            m.states[0].motionSets = {0};
            m.states[0].motions.resize(1);
            m.states[0].motions[0].nodes.resize(1);
            // Machine 0 plays hold(0) and machine 1 plays hold(1), following the order of the list
            // passed to Animate.
            m.states[0].motions[0].nodes[0].clip = l;
        }
        Animate(*root, d, {hold(0), hold(1)});
        Frames(3);
        // The base layer holds the first sprite in both cases, so the second can only come from
        // the upper layer getting through its mask.
        EXPECT_EQ(sprites->GetSpriteID(), (c.swapped ? second : first)->GetInstanceID()) << c.path;
    }
}
