// Animator clips on fields of engine components and on game objects' active
// states: fields are found by the hash of their dotted path, fields marked
// not animatable stay unbound, the animated root's own active state is never
// bound, and destroyed targets are forgotten.

#include <cmath>
#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorCurveBinding.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/RectTransformServices.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Animator/AnimatorTestSupport.h"
#include "tests/Animator/Clips/DenseClip.h"

using namespace kinetra;

namespace
{
// Fixture that plays clips against real engine objects under a director manager created afresh for
// each test. Make builds the hierarchy, Frames advances time and runs the director's evaluation by
// hand, and ClipTime reports where playback stands, so a test can compute the value a curve should
// have written.
class AnimatorFieldCurveTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and comes down last, so the director manager lives
        // strictly inside its lifetime. Replacing the manager keeps playback left by an earlier
        // test out of this one.
        AnimatorTest::SetUp();
        DestroyDirectorManager();
        CreateDirectorManager();
    }
    void TearDown() override
    {
        // Only parentless objects are listed, so destroying a root has to take its children along.
        // A child destroyed within a test is therefore not destroyed again here.
        for (GameObject* go : m_Objects)
            DestroyObjectImmediate(go);
        // Runs while the manager still exists, so commands queued up to and including the object
        // destruction are handled before it goes away.
        GetDirectorManager().ProcessCommands();
        DestroyDirectorManager();
        AnimatorTest::TearDown();
    }

    // Creates an object and either parents it or records it for TearDown. With a parent given,
    // both objects must have a Transform, because the query results are used unchecked.
    GameObject* Make(const char* name, GameObject* parent, std::initializer_list<const char*> components)
    {
        GameObject* go = CreateGameObjectWithComponents(name, components);
        if (parent)
            go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
        else
            m_Objects.push_back(go);
        return go;
    }

    // Runs n whole frames. Time moves first so that the evaluation sees the new delta, queued
    // commands are applied before any phase, and each phase is evaluated before its output
    // callbacks run.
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

    static float ClipTime(const Animator& a)
    {
        AnimatorStateInfo info;
        EXPECT_TRUE(a.GetAnimatorStateInfo(0, 0, info));
        // Keeps only the fraction, dropping completed loops: 2.25 becomes 0.25. The result lies in
        // [0, 1) and serves as the argument of the curve functions.
        return info.m_NormalizedTime - std::floor(info.m_NormalizedTime);
    }

    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(AnimatorFieldCurveTest, CurvesDriveFieldsByTheirDottedPathsAndChildrenActiveStates)
{
    GameObject* root = Make("Rig", nullptr, {"Transform", "Animator"});
    Camera* eye = Make("Eye", root, {"Transform", "Camera"})->QueryComponent<Camera>();
    GameObject* lamp = Make("Lamp", root, {"Transform"});
    // Remembered before any frame runs, as the reference for showing that the curve holding 3
    // never reaches this field.
    const int renderingPath = eye->GetRenderingPathSetting();
    const TypeRecord* camera = TypeOf<Camera>();
    const TypeRecord* gameObject = TypeOf<GameObject>();
    AnimationClip* clip = NewDenseClip(
        "fields", {{CreateGenericBinding("Eye", "field of view", camera, 0, false), [](float t) { return 30 + 30 * t; }},
                   {CreateGenericBinding("Eye", "m_BackGroundColor.g", camera, 0, false), [](float t) { return t; }},
                   {CreateGenericBinding("Eye", "orthographic", camera, 0, false), [](float t) { return t > 0.5f ? 1.0f : 0.0f; }},
                   // Marked not animatable: no binding.
                   {CreateGenericBinding("Eye", "m_RenderingPath", camera, 0, false), [](float) { return 3.0f; }},
                   {CreateGenericBinding("Lamp", "m_IsActive", gameObject, 0, false), [](float t) { return t > 0.5f ? 0.0f : 1.0f; }},
                   // The animated root's own active state is never bound.
                   {CreateGenericBinding("", "m_IsActive", gameObject, 0, false), [](float) { return 0.0f; }}});
    Animator* a = root->QueryComponent<Animator>();
    // Both clip slots hold the same clip, so the expected values don't depend on which of them is
    // playing.
    a->SetRuntimeAnimatorController(NewController(TwoStatesAndATrigger(), {clip, clip}));

    for (int step : {3, 3, 3})
    {
        Frames(step);
        const float t = ClipTime(*a);
        // The step curves jump at 0.5, so a sample too close to it can't be judged reliably. A
        // fraction of 0.53 stops the test, as 0.03 is not above 0.05, while 0.6 goes on.
        ASSERT_GT(std::fabs(t - 0.5f), 0.05f) << "each check sees the switches well on one side " << step;
        // At a fraction of 0.25 the field of view should be 37.5. This relies on the clip's own
        // time and the normalized fraction being the same number within a loop.
        EXPECT_NEAR(eye->GetFieldOfView(), 30 + 30 * t, 1e-3f) << t;
        EXPECT_NEAR(eye->GetBackgroundColor().g, t, 1e-3f) << t;
        EXPECT_EQ(eye->GetOrthographic(), t > 0.5f) << t;
        // The lamp's curve is the inverse of the orthographic one: at 0.6 the camera is
        // orthographic and the lamp is inactive.
        EXPECT_EQ(lamp->IsSelfActive(), t < 0.5f) << t;
        EXPECT_EQ(eye->GetRenderingPathSetting(), renderingPath);
        // The root's curve is 0 throughout, so binding it would switch off the very object that
        // carries the animator.
        EXPECT_TRUE(root->IsActive());
    }
    // Six curves less the two that must stay unbound.
    EXPECT_EQ(GetAnimatorPropertyBoundCount(a->GetBindingState().genericBindings->properties), 4);

    // A destroyed target is dropped from the bindings; the frames go on.
    DestroyObjectImmediate(&eye->GetGameObject());
    // Three of the four bound properties pointed into the destroyed camera, leaving the lamp's.
    // The eye pointer dangles from here on and must not be used again.
    Frames(2);
    EXPECT_TRUE(a->IsBoundWithGenericBindings());
}

TEST_F(AnimatorFieldCurveTest, FieldWritesFollowTheirRoundingRules)
{
    // The accessors shared with legacy clips, on a plain bound float, bool
    // and int.
    struct Fields
    {
        float f = 0;
        uint8_t b = 0;
        int32_t i = 0;
    } fields;
    BoundCurve f, b, i;
    // The kind tells the accessors how to treat the untyped target, so it must match the field's
    // real type.
    f.kind = kBindFloat, f.target = &fields.f;
    b.kind = kBindBool, b.target = &fields.b;
    i.kind = kBindInt, i.target = &fields.i;
    // The cases run in order on shared fields, so each change flag depends on the value left by
    // the case before. Integer halves round upwards, as floor(x + 0.5) does: 2.5 gives 3 and -2.5
    // gives -2. NaN gives 0. A bool goes by magnitude, so -0.002 is true while 0.0005 is still
    // false.
    struct Case
    {
        BoundCurve* bound;
        float value;
        float stored;
        // Compares stored values, not inputs: -2.4 after -2.5 rounds to the same -2 and reports no
        // change.
        bool changed;
    } const cases[] = {
        {&i, 2.5f, 3, true},   {&i, -2.5f, -2, true}, {&i, -2.4f, -2, false}, {&i, NAN, 0, true},
        {&b, 0.0005f, 0, false}, {&b, -0.002f, 1, true}, {&b, 5, 1, false},
        {&f, 0.25f, 0.25f, true}, {&f, 0.25f, 0.25f, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SetCurveFloatValue(*c.bound, c.value), c.changed) << c.value;
        EXPECT_EQ(GetCurveFloatValue(*c.bound), c.stored) << c.value;
    }
}

TEST_F(AnimatorFieldCurveTest, AnimatorChannelsBindByTheirIndexInTheChannelTable)
{
    // Channels keep their table index and custom type 8; any other animator
    // attribute (a parameter) keeps its hash and is no channel.
    const TypeRecord* animator = TypeOf<Animator>();
    struct Case
    {
        const char* attribute;
        uint32_t attributeOut;
        uint8_t customType;
    } const cases[] = {{"MotionT.x", 0, 8}, {"RootQ.w", 13, 8}, {"Spine Front-Back", 42, 8}, {"RightHandTDOF.z", 199, 8},
                       {"speed", ComputeNameHash("speed"), 0}};
    GameObject* go = Make("Body", nullptr, {"Transform", "Animator"});
    for (const Case& c : cases)
    {
        const GenericBinding b = CreateGenericBinding("", c.attribute, animator, 0, false);
        EXPECT_EQ(b.attribute, c.attributeOut) << c.attribute;
        EXPECT_EQ(b.customType, c.customType) << c.attribute;
        EXPECT_EQ(IsAnimatorCurveBinding(b), c.customType == 8) << c.attribute;
        // The animator evaluates its channels itself: no custom binding
        // takes them. Its other curves are floats that bind no field of it.
        CurveTarget target;
        // The returned type and the target are separate results. A channel yields no type at all,
        // whereas a parameter yields the float type with a target that stays unbound.
        const TypeRecord* type = BindCurve(b, *go->QueryComponent<Transform>(), target);
        if (c.customType == 8)
            EXPECT_EQ(type, nullptr) << c.attribute;
        else
            EXPECT_EQ(type, GetPseudoType(kPseudoTypeFloat)) << c.attribute;
        EXPECT_EQ(target.Kind(), kUnbound) << c.attribute;
    }
    // Not even a field the animator stores.
    CurveTarget target;
    EXPECT_EQ(BindCurve(CreateGenericBinding("", "m_Enabled", animator, 0, false), *go->QueryComponent<Transform>(), target),
              GetPseudoType(kPseudoTypeFloat));
    EXPECT_EQ(target.Kind(), kUnbound);
}

namespace
{
// A custom binding of one float attribute, "recorded", kept in the binding.
class RecordingBinding : public IAnimationPropertyBinding
{
public:
    // The bound curve is ignored, so every target using this object shares the one value.
    float GetFloatValue(const AnimationBoundCurve&) const override { return value; }
    void SetFloatValue(const AnimationBoundCurve&, float v) const override { value = v; }
    void SetReferenceValue(const AnimationBoundCurve&, int32_t) const override {}
    int32_t GetReferenceValue(const AnimationBoundCurve&) const override { return 0; }
    // The return value alone decides acceptance; the attribute is filled in even for a refused
    // name.
    bool GenerateBinding(const char* attribute, int, AnimationGenericBinding& out) const override
    {
        out.attribute = 7;
        return std::string(attribute) == "recorded";
    }
    const TypeRecord* GetValueType(const AnimationGenericBinding&) const override { return GetPseudoType(kPseudoTypeFloat); }
    const char* PropertyPathToCurveAttribute(Object*, const char*) const override { return nullptr; }
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding&) const override { return nullptr; }
    // Mutable because the interface's setters are const.
    mutable float value = 0.0f;
};
} // namespace

// A custom target outlives its binding when the binding is unregistered
// (and freed) while bound: the target then writes and reads nothing.
TEST_F(AnimatorFieldCurveTest, ACustomTargetWhoseBindingIsUnregisteredWritesNothing)
{
    IRectTransformAnimationServices* services = GetRectTransformAnimationServices();
    ASSERT_NE(nullptr, services);
    KinetraAnimation animation;
    RecordingBinding* binding = new RecordingBinding;
    animation.RegisterAnimationBinding(TypeOf<Camera>(), 27, binding);
    GameObject* go = Make("Target", nullptr, {"Transform", "Camera"});
    const GenericBinding b = CreateGenericBinding("", "recorded", TypeOf<Camera>(), 0, false);
    // Getting the registered custom type back shows that the binding accepted the name; without it
    // the later steps would not reach the binding.
    ASSERT_EQ(27, b.customType);
    CurveTarget target;
    ASSERT_NE(nullptr, BindCurve(b, *go->QueryComponent<Transform>(), target));
    SetCurveFloatValue(target, 2.0f);
    EXPECT_EQ(2.0f, binding->value);
    EXPECT_EQ(2.0f, GetCurveFloatValue(target));

    // Has to precede the delete, while the registry still refers to the object. The test frees the
    // binding itself.
    services->UnregisterAnimationBinding(TypeOf<Camera>(), 27);
    delete binding;
    // The target was bound to the freed object, so this write must be dropped without touching it.
    // Reading 0 afterwards rules out both the earlier 2 and the new 3.
    SetCurveFloatValue(target, 3.0f);
    EXPECT_EQ(0.0f, GetCurveFloatValue(target));
}
