// The Animator on a game object: it builds its own graph and output, binds
// the clips' transform curves below it, and the director's phases move the
// transforms from the controller's states. Frames run on the virtual clock.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/RunAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Crc32.h"
#include "tests/Animator/AnimatorTestSupport.h"
#include "tests/Animator/Clips/DenseClip.h"
#include "tests/Animator/HumanoidRig.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Animation/AnimatorHumanoid.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MuscleClipBuilder.h"
#include "Runtime/Animation/SkinMatrixJob.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "tests/Support/StoredForm.h"

using namespace kinetra;

namespace
{
GameObject* HumanoidFigure(const AvatarDescription& rig, std::vector<GameObject*>& roots, Avatar*& avatar);

uint32_t PathHash(const char* path) { return Crc32Finalize(Crc32Update(Crc32Init(), path, strlen(path))); }

GenericBinding PositionOf(const char* path)
{
    GenericBinding b;
    b.path = PathHash(path);
    b.attribute = 1;
    b.typeID = 4;
    return b;
}

template<class T>
T* BlobArrayOf(AnimationClip& clip, size_t count)
{
    return static_cast<T*>(clip.GetBlobAllocator().Allocate(sizeof(T) * count, alignof(T)));
}

class AnimatorComponentTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        DestroyDirectorManager();
        CreateDirectorManager();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectImmediate(go);
        m_Objects.clear();
        GetDirectorManager().ProcessCommands();
        DestroyDirectorManager();
        AnimatorTest::TearDown();
    }

    // A humanoid figure of the test rig playing the controller for three
    // frames; the avatar is the caller's to destroy.
    Animator* PlayHumanoid(AnimatorController* controller, Avatar*& avatar)
    {
        GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
        Animator* animator = figure->QueryComponent<Animator>();
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller);
        Frames(3);
        return animator;
    }

    // A clip moving `path` along x: dense samples x = t * speed at 10 per
    // second, or one constant position when speed is 0.
    AnimationClip* MovingClip(const char* name, const char* path, float length, float speed, float constantX = 0)
    {
        AnimationClip* clip = NewClip(name, length);
        ClipMuscleConstant* muscle = clip->GetMuscleClip();
        Clip* data = BlobArrayOf<Clip>(*clip, 1);
        new (data) Clip();
        if (speed != 0)
        {
            const int frames = static_cast<int>(std::lround(length * 10)) + 1;
            float* samples = BlobArrayOf<float>(*clip, frames * 3);
            for (int f = 0; f < frames; ++f)
            {
                samples[f * 3 + 0] = speed * f / 10.0f;
                samples[f * 3 + 1] = 1;
                samples[f * 3 + 2] = 0;
            }
            data->m_DenseClip.m_FrameCount = frames;
            data->m_DenseClip.m_CurveCount = 3;
            data->m_DenseClip.m_SampleRate = 10;
            data->m_DenseClip.m_SampleArray.data.Set(samples);
            data->m_DenseClip.m_SampleArray.count = static_cast<uint32_t>(frames * 3);
        }
        else
        {
            float* values = BlobArrayOf<float>(*clip, 3);
            values[0] = constantX;
            values[1] = 1;
            values[2] = 0;
            data->m_ConstantClip.data.data.Set(values);
            data->m_ConstantClip.data.count = 3;
        }
        muscle->m_Clip.Set(data);
        clip->GetBindingConstant().genericBindings.push_back(PositionOf(path));
        return clip;
    }

    // The clip's start and stop values (x, y, z of its one position) and,
    // when given, its reference pose, as a clip writer records them.
    void EndValues(AnimationClip& clip, const Vector3f& start, const Vector3f& stop, const Vector3f* reference = nullptr)
    {
        ClipMuscleConstant* muscle = clip.GetMuscleClip();
        ValueDelta* deltas = BlobArrayOf<ValueDelta>(clip, 3);
        for (int i = 0; i < 3; ++i)
            deltas[i] = ValueDelta{start[i], stop[i]};
        muscle->m_ValueArrayDelta.data.Set(deltas);
        muscle->m_ValueArrayDelta.count = 3;
        if (!reference)
            return;
        float* pose = BlobArrayOf<float>(clip, 3);
        for (int i = 0; i < 3; ++i)
            pose[i] = (*reference)[i];
        muscle->m_ValueArrayReferencePose.data.Set(pose);
        muscle->m_ValueArrayReferencePose.count = 3;
    }

    // A looping clip whose motion curves walk the root along x at `speed`
    // per second (dense "MotionT.x", constant "MotionQ.w"), with the start
    // and stop values a clip writer records.
    AnimationClip* MotionClip(const char* name, float length, float speed)
    {
        AnimationClip* clip = NewClip(name, length);
        ClipMuscleConstant* muscle = clip->GetMuscleClip();
        Clip* data = BlobArrayOf<Clip>(*clip, 1);
        new (data) Clip();
        const int frames = static_cast<int>(std::lround(length * 10)) + 1;
        float* samples = BlobArrayOf<float>(*clip, frames);
        for (int f = 0; f < frames; ++f)
            samples[f] = speed * f / 10.0f;
        data->m_DenseClip.m_FrameCount = frames;
        data->m_DenseClip.m_CurveCount = 1;
        data->m_DenseClip.m_SampleRate = 10;
        data->m_DenseClip.m_SampleArray.data.Set(samples);
        data->m_DenseClip.m_SampleArray.count = static_cast<uint32_t>(frames);
        float* w = BlobArrayOf<float>(*clip, 1);
        w[0] = 1;
        data->m_ConstantClip.data.data.Set(w);
        data->m_ConstantClip.data.count = 1;
        muscle->m_Clip.Set(data);
        for (const char* channel : {"MotionT.x", "MotionQ.w"})
        {
            GenericBinding b;
            b.attribute = static_cast<uint32_t>(FindAnimatorBindingIndex(ComputeNameHash(channel)));
            b.typeID = 95;
            b.customType = 8;
            clip->GetBindingConstant().genericBindings.push_back(b);
        }
        muscle->m_IndexArray[0] = 0;
        muscle->m_IndexArray[6] = 1;
        ValueDelta* deltas = BlobArrayOf<ValueDelta>(*clip, 2);
        deltas[0] = ValueDelta{0, speed * length};
        deltas[1] = ValueDelta{1, 1};
        muscle->m_ValueArrayDelta.data.Set(deltas);
        muscle->m_ValueArrayDelta.count = 2;
        return clip;
    }

    GameObject* NewObject(const char* name, GameObject* parent, std::initializer_list<const char*> components)
    {
        GameObject* go = CreateGameObjectWithComponents(name, components);
        if (parent)
            go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
        else
            m_Objects.push_back(go);
        return go;
    }

    // A character "Root" with a child "Hips" and its Animator playing the
    // two-state controller: Idle holds Hips at x = 5, Walk moves it at 2/s.
    Animator* Character(const char* name = "Root")
    {
        GameObject* root = NewObject(name, nullptr, {"Transform", "Animator"});
        NewObject("Hips", root, {"Transform"});
        if (!m_Controller)
        {
            AnimationClip* idle = MovingClip("Idle", "Hips", 1.0f, 0, 5.0f);
            AnimationClip* walk = MovingClip("Walk", "Hips", 1.0f, 2.0f);
            m_Controller = NewController(TwoStatesAndATrigger(), {idle, walk});
        }
        Animator* animator = root->QueryComponent<Animator>();
        animator->SetRuntimeAnimatorController(m_Controller);
        return animator;
    }

    Transform& Hips(Animator& a) { return *a.GetGameObject().QueryComponent<Transform>()->GetChild(0); }

    // A new playable of the graph.
    template<class T>
    static T* NewPlayable(PlayableGraph& graph)
    {
        T* p = VELMO_NEW(T, kMemDirector);
        graph.AddPlayable(*p);
        return p;
    }

    // A script graph's output from `source` to the animator, the graph
    // playing in the scaled-time update phase.
    AnimationPlayableOutput* PlayScriptGraph(PlayableGraph& graph, Playable& source, Animator& target)
    {
        AnimationPlayableOutput* output = VELMO_NEW(AnimationPlayableOutput, kMemDirector, PathHash("Script"), &graph);
        graph.AddOutput(*output);
        output->SetSourcePlayable(&source);
        output->SetTarget(&target);
        graph.SetTimeSource(kTimeSourceScaledTime);
        graph.SetUpdatePhase(3);
        graph.Play();
        return output;
    }

    // The end of one run of a test that plays its frames several ways: the
    // steps back in jobs, its change system gone, its objects destroyed.
    void EndRun(int& system)
    {
        SetAnimatorFrameStepsOnMainThread(false);
        GetTransformChangeDispatch().UnregisterSystem(&system);
        for (GameObject* go : m_Objects)
            DestroyObjectImmediate(go);
        m_Objects.clear();
        GetDirectorManager().ProcessCommands();
    }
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

    std::string Current(const Animator& a)
    {
        AnimatorStateInfo info;
        if (!a.GetAnimatorStateInfo(0, 0, info))
            return "?";
        for (const char* name : {"Idle", "Walk"})
            if (static_cast<uint32_t>(info.m_Name) == ComputeNameHash(name))
                return name;
        return "unknown";
    }

    std::vector<GameObject*> m_Objects;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(AnimatorComponentTest, ANewAnimatorHasItsDefaultsAndItsOwnOutput)
{
    GameObject* go = NewObject("Root", nullptr, {"Transform", "Animator"});
    Animator* a = go->QueryComponent<Animator>();
    EXPECT_EQ(a->GetCullingMode(), kAnimateAlways);
    EXPECT_EQ(a->GetUpdateMode(), kUpdateNormal);
    EXPECT_FALSE(a->GetApplyRootMotion());
    EXPECT_FALSE(a->GetLinearVelocityBlending());
    EXPECT_TRUE(a->GetHasTransformHierarchy());
    EXPECT_TRUE(a->GetAllowConstantClipSamplingOptimization());
    ASSERT_NE(a->GetOutput(), nullptr);
    EXPECT_EQ(a->GetOutput()->GetNameHash(), PathHash("AnimatorOuput"));
    EXPECT_EQ(a->GetOutput()->GetTarget(), a);
    EXPECT_EQ(a->GetControllerPlayable(), nullptr);
    // Without a controller nothing answers.
    bool value = true;
    EXPECT_EQ(a->SetTrigger(AnimatorStringToHash("Go")), kParameterNoBoundOutput);
    EXPECT_EQ(a->GetBool(AnimatorStringToHash("Go"), value), kParameterNoBoundOutput);
    EXPECT_FALSE(value);
    EXPECT_EQ(AnimatorStringToHash(""), 0u);
    EXPECT_EQ(AnimatorStringToHash(nullptr), 0u);
}

TEST_F(AnimatorComponentTest, TwoStatesAndATriggerMoveTheChild)
{
    Animator* a = Character();
    ASSERT_NE(a->GetControllerPlayable(), nullptr);
    EXPECT_TRUE(a->HasBoundPlayables());
    Frames(2);
    EXPECT_EQ(Current(*a), "Idle");
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().y, 1.0f, 1e-5f);

    EXPECT_EQ(a->SetTrigger(AnimatorStringToHash("Go")), kParameterDone);
    Frames(2);
    EXPECT_TRUE(a->IsInTransition(0));
    const float during = Hips(*a).GetLocalPosition().x;
    EXPECT_LT(during, 5.0f) << "the cross-fade mixes the two clips";
    EXPECT_GT(during, 0.5f);
    Frames(5);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_EQ(Current(*a), "Walk");
    AnimatorStateInfo info;
    ASSERT_TRUE(a->GetAnimatorStateInfo(0, 0, info));
    const float expected = 2.0f * (info.m_NormalizedTime - std::floor(info.m_NormalizedTime));
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, expected, 1e-3f);

    bool triggered = true;
    EXPECT_EQ(a->GetBool(AnimatorStringToHash("Go"), triggered), kParameterDone);
    EXPECT_FALSE(triggered) << "the transition consumed the trigger";
    EXPECT_EQ(a->SetBool(AnimatorStringToHash("Stop"), true), kParameterDone);
    Frames(1);
    EXPECT_EQ(Current(*a), "Idle");
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f) << "a transition without duration lands at once";
}

// A state's clip time: a negative state speed plays the clip backwards, the
// clip's own cycle offset shifts a looping clip, and a clip that does not
// loop ignores the state's cycle offset.
TEST_F(AnimatorComponentTest, AStateSamplesItsClipByDirectionAndCycleOffset)
{
    struct Case
    {
        float stateSpeed, clipOffset, stateOffset;
        bool loop;
    };
    // The hips' x after three frames: the clip moves x = 10 per normalized unit.
    auto play = [&](const Case& c) {
        AnimationClip* clip = MovingClip("Sweep", "Hips", 1.0f, 10.0f);
        clip->GetMuscleClip()->m_LoopTime = c.loop;
        clip->GetMuscleClip()->m_CycleOffset = c.clipOffset;
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        d.stateMachines[0].states[0].speed = c.stateSpeed;
        d.stateMachines[0].states[0].cycleOffset = c.stateOffset;
        m_Controller = NewController(d, {clip, clip});
        Animator* a = Character();
        Frames(3);
        const float x = Hips(*a).GetLocalPosition().x;
        m_Controller = nullptr;
        return x;
    };
    // The first animator of the test starts on the clock's first frame.
    play({1, 0, 0, true});
    const float forward = play({1, 0, 0, true});
    ASSERT_GT(forward, 0.5f);
    ASSERT_LT(forward, 4.5f);
    EXPECT_NEAR(play({-1, 0, 0, true}), 10.0f - forward, 1e-3f) << "backwards";
    EXPECT_NEAR(play({1, 0.5f, 0, true}), forward + 5.0f, 1e-3f) << "the clip's own cycle offset";
    EXPECT_NEAR(play({1, 0, 0.5f, false}), forward, 1e-3f) << "a clip that does not loop";
}

// An interrupted cross-fade blends away from the pose the layer showed when
// it was interrupted: Idle (x 5) part way to Walk (x 1), then Walk -> Run
// (x -3) interrupts; the blend to Run starts from that mixed pose, not from
// Idle's.
TEST_F(AnimatorComponentTest, AnInterruptionStartsFromTheLayersLastPose)
{
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.parameters.push_back({"Jump", 9});
    AnimatorStateMachineDescription& m = d.stateMachines[0];
    m.states[0].transitions[0].duration = 1.0f;
    m.states[0].transitions[0].interruptionSource = 2;
    AnimatorStateDescription run;
    run.name = "Run";
    run.motionSets = {0};
    run.motions = {ClipMotion(2)};
    m.states.push_back(run);
    AnimatorTransitionDescription jump;
    jump.destination = "Run";
    jump.duration = 1.0f;
    jump.conditions = {{1, "Jump"}};
    m.states[1].transitions.push_back(jump);
    m_Controller = NewController(d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), MovingClip("Walk", "Hips", 1.0f, 0, 1.0f),
                                     MovingClip("Run", "Hips", 1.0f, 0, -3.0f)});
    Animator* a = Character();
    Frames(2);
    ASSERT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f);
    a->SetTrigger(AnimatorStringToHash("Go"));
    Frames(5);
    ASSERT_TRUE(a->IsInTransition(0));
    const float mixed = Hips(*a).GetLocalPosition().x;
    ASSERT_LT(mixed, 4.0f);
    ASSERT_GT(mixed, 2.0f);
    a->SetTrigger(AnimatorStringToHash("Jump"));
    Frames(1);
    ASSERT_TRUE(a->IsInTransition(0));
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, mixed, 1e-4f) << "the interrupted frame holds the mixed pose";
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 0.9f * mixed + 0.1f * -3.0f, 1e-3f) << "a tenth of the way to Run";
}

// An additive layer adds its clip relative to the clip's reference pose:
// Hips at (5, 1) below, a clip holding (2, 3) with reference (1, 1) on top
// gives (6, 3); without a reference pose the start values stand for it.
TEST_F(AnimatorComponentTest, AnAdditiveLayerAddsItsClipRelativeToTheReferencePose)
{
    AnimationClip* lift = MovingClip("Lift", "Hips", 1.0f, 0, 2.0f);
    float* held = const_cast<float*>(lift->GetMuscleClip()->m_Clip.Get()->m_ConstantClip.data.Begin());
    held[1] = 3;
    const Vector3f reference(1, 1, 0);
    EndValues(*lift, Vector3f(2, 3, 0), Vector3f(2, 3, 0), &reference);
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    AddUpperLayer(d, "Lift", 2);
    d.layers[1].blendingMode = 1;
    m_Controller = NewController(d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), MovingClip("Walk", "Hips", 1.0f, 2.0f), lift});
    Animator* a = Character();
    Frames(2);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 6.0f, 1e-5f);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().y, 3.0f, 1e-5f);

    lift->GetMuscleClip()->m_ValueArrayReferencePose.count = 0;
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f) << "relative to its start: adds nothing";
    EXPECT_NEAR(Hips(*a).GetLocalPosition().y, 1.0f, 1e-5f);
}

// A loop-blended clip drifts from its stop back to its start through the
// cycle: x = 2t ending at 2 is pulled back by 2u, so it holds 0.
TEST_F(AnimatorComponentTest, ALoopBlendedClipMeetsItsStartAtTheSeam)
{
    AnimationClip* walk = MovingClip("Walk", "Hips", 1.0f, 2.0f);
    EndValues(*walk, Vector3f(0, 1, 0), Vector3f(2, 1, 0));
    walk->GetMuscleClip()->m_LoopBlend = true;
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.stateMachines[0].defaultState = "Walk";
    m_Controller = NewController(d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), walk});
    Animator* a = Character();
    for (int i = 0; i < 4; ++i)
    {
        Frames(1);
        EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 0.0f, 1e-4f) << i;
        EXPECT_NEAR(Hips(*a).GetLocalPosition().y, 1.0f, 1e-5f) << i;
    }
}

// The root-motion pass writes the root transform's values (and the floats
// asked for) with the same end corrections: here the Hips position stands
// for the root.
TEST_F(AnimatorComponentTest, TheRootPassLoopBlendsTheRootValues)
{
    AnimationClip* walk = MovingClip("Walk", "Hips", 1.0f, 2.0f);
    EndValues(*walk, Vector3f(0, 1, 0), Vector3f(2, 1, 0));
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.stateMachines[0].defaultState = "Walk";
    m_Controller = NewController(d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), walk});
    Animator* a = Character();
    Frames(3);
    PlayableEvalSetup setup = a->GetEvaluationSetup();
    setup.hasRootCurves = true;
    setup.root = TransformValueIndices{0, -1, -1};
    AnimatorControllerPlayable& playable = *a->GetControllerPlayable();
    ASSERT_TRUE(BindAnimationPlayables(playable, setup, true));
    memory::OrvaneAllocator allocator(kMemAnimation);
    PoseNode* node = MakePoseNode(setup.values, setup.rootMotion, setup.human, setup.singleLayer, allocator);
    ASSERT_NE(node, nullptr);
    ValueMask* select = CreateValueMask(setup.values, allocator);
    ValueMaskSetTransform(setup.root, *select, true);
    PlayableEvalRequest request;
    request.evaluateValues = true;
    request.valueMask = select;
    PoseNodeRef ref{node, 0};
    for (bool loopBlend : {false, true})
    {
        walk->GetMuscleClip()->m_LoopBlend = loopBlend;
        playable.EvaluateRootMotion(request, ref);
        ASSERT_TRUE(node->mask->m_PositionValues.Begin()[0]);
        const float x = node->values->m_PositionValues.Begin()[0].x;
        if (loopBlend)
            EXPECT_NEAR(x, 0.0f, 1e-4f);
        else
            EXPECT_GT(x, 0.1f);
    }
    DestroyValueMask(select, allocator);
    FreePoseNode(node, allocator);
}

TEST_F(AnimatorComponentTest, ParameterCallsAnswerTheirCodes)
{
    Animator* a = Character();
    struct Case
    {
        const char* name;
        int (*call)(Animator&, uint32_t);
        int expected;
    };
    const Case cases[] = {
        {"Stop", [](Animator& x, uint32_t id) { return x.SetBool(id, true); }, kParameterDone},
        {"Speed", [](Animator& x, uint32_t id) { return x.SetFloat(id, 2.0f); }, kParameterDone},
        {"Speed", [](Animator& x, uint32_t id) { return x.SetBool(id, true); }, kParameterTypeMismatch},
        {"Missing", [](Animator& x, uint32_t id) { return x.SetInteger(id, 3); }, kParameterNotFound},
        {"Go", [](Animator& x, uint32_t id) { return x.ResetTrigger(id); }, kParameterDone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(*a, AnimatorStringToHash(c.name)), c.expected) << c.name;
    float speed = 0;
    EXPECT_EQ(a->GetFloat(AnimatorStringToHash("Speed"), speed), kParameterDone);
    EXPECT_FLOAT_EQ(speed, 2.0f);

    LogCapture::Clear();
    a->ReportParameterResult(kParameterNotFound, "Missing");
    a->ReportParameterResult(kParameterDone | kParameterNotFound, "Both");
    a->ReportParameterHashError(kParameterTypeMismatch, -17);
    EXPECT_TRUE(LogCapture::Contains("Parameter 'Missing' does not exist."));
    EXPECT_TRUE(LogCapture::Contains("Parameter type 'Hash -17' does not match."));
    EXPECT_FALSE(LogCapture::Contains("Both"));
}

// A script graph's controller beside the animator's own: setters reach both
// and or their codes; the scripts' layer count is the first's (the own
// one), the animator's own the most layers among them.
TEST_F(AnimatorComponentTest, ParameterCallsFanOutAndLayerQueriesReadTheFirstController)
{
    Animator* a = Character();
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.parameters = {{"Go", 9}, {"Speed", 1, 0.5f}};
    d.stateMachines[0].states[1].transitions.clear();
    AddUpperLayer(d, "Wag", 2);
    AnimatorController* other = NewController(
        d, {MovingClip("Idle2", "Hips", 1.0f, 0, 1.0f), MovingClip("Walk2", "Hips", 1.0f, 1.0f), MovingClip("Wag", "Tail", 1.0f, 0, 2.0f)});
    Frames(1);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimatorControllerPlayable* playable = VELMO_NEW(AnimatorControllerPlayable, kMemDirector);
    graph->AddPlayable(*playable);
    playable->SetAnimatorController(other);
    AnimationPlayableOutput* output = VELMO_NEW(AnimationPlayableOutput, kMemDirector, PathHash("Script"), graph);
    graph->AddOutput(*output);
    output->SetSourcePlayable(playable);
    output->SetTarget(a);
    ASSERT_EQ(a->GetControllerPlayables().size(), 2u);
    ASSERT_EQ(a->GetControllerPlayables()[1], playable);
    EXPECT_EQ(a->SetBool(AnimatorStringToHash("Stop"), true), kParameterDone | kParameterNotFound);
    EXPECT_EQ(a->SetTrigger(AnimatorStringToHash("Go")), kParameterDone);
    EXPECT_EQ(a->GetControllerPlayables()[0]->GetLayerCount(), 1) << "the scripts' layer count: the first controller's";
    EXPECT_EQ(a->GetLayerCount(), 2) << "the most layers among the controllers, for the IK pass";
    output->SetTarget(nullptr);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
}

// A clip curve on the animator's own "Speed" drives that parameter: the
// parameter takes the curve's value each frame and refuses script writes.
TEST_F(AnimatorComponentTest, AClipCurveDrivesItsParameterAndRefusesWrites)
{
    GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
    NewObject("Hips", root, {"Transform"});
    GenericBinding speedCurve;
    speedCurve.attribute = AnimatorStringToHash("Speed");
    speedCurve.typeID = 95;
    AnimationClip* walk = NewDenseClip("Walk", {{speedCurve, [](float t) { return 1 + 3 * t; }}});
    Animator* a = root->QueryComponent<Animator>();
    a->SetRuntimeAnimatorController(NewController(TwoStatesAndATrigger(), {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), walk}));
    const uint32_t speed = AnimatorStringToHash("Speed");
    Frames(2);
    // Idle has no such curve: the parameter keeps its value.
    float value = 0;
    EXPECT_EQ(a->SetFloat(speed, 2.0f), kParameterDrivenByCurve);
    EXPECT_EQ(a->GetFloat(speed, value), kParameterDone);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(a->SetBool(AnimatorStringToHash("Stop"), false), kParameterDone);

    a->SetTrigger(AnimatorStringToHash("Go"));
    Frames(5);
    ASSERT_EQ(Current(*a), "Walk");
    AnimatorStateInfo info;
    ASSERT_TRUE(a->GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(a->GetFloat(speed, value), kParameterDone);
    EXPECT_NEAR(value, 1 + 3 * info.m_NormalizedTime, 1e-4f);
    EXPECT_EQ(a->SetFloat(speed, 0.0f), kParameterDrivenByCurve);
}

TEST_F(AnimatorComponentTest, DisablingStopsTheGraphAndKeepsTheBindings)
{
    Animator* a = Character();
    Frames(1);
    ASSERT_TRUE(a->IsBoundWithGenericBindings());
    a->SetEnabled(false);
    GetDirectorManager().ProcessCommands();
    EXPECT_FALSE(a->GetGraph()->IsPlaying());
    EXPECT_TRUE(a->IsBoundWithGenericBindings());
    Hips(*a).SetLocalPosition(Vector3f(-1, 0, 0));
    Frames(2);
    EXPECT_FLOAT_EQ(Hips(*a).GetLocalPosition().x, -1.0f) << "a disabled animator writes nothing";
    a->SetEnabled(true);
    Frames(1);
    EXPECT_TRUE(a->GetGraph()->IsPlaying());
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f);
}

TEST_F(AnimatorComponentTest, ADestroyedChildIsDroppedFromTheBindings)
{
    Animator* a = Character();
    Frames(1);
    DestroyObjectImmediate(&Hips(*a).GetGameObject());
    Frames(2);
    ASSERT_NE(a->GetBindingState().genericBindings, nullptr);
    for (const AnimatorTransformTarget& t : a->GetBindingState().genericBindings->transforms)
        EXPECT_EQ(t.transform, nullptr);
}

TEST_F(AnimatorComponentTest, TheRebindAllListBindsEveryAnimatorAgain)
{
    Animator* a = Character();
    Frames(1);
    DestroyObjectImmediate(&Hips(*a).GetGameObject());
    GameObject* root = &a->GetGameObject();
    NewObject("Hips", root, {"Transform"});
    Frames(1);
    EXPECT_FLOAT_EQ(Hips(*a).GetLocalPosition().x, 0.0f) << "the new child is not bound yet";
    GetEngineCallbacks().rebindAllAnimators.Invoke();
    EXPECT_EQ(a->GetPassFlags() & Animator::kRebindingAll, 0);
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f);
}

TEST_F(AnimatorComponentTest, ChangingTheControllerRebindsAndDestroyingItUnbinds)
{
    Animator* a = Character();
    Frames(1);
    AnimatorControllerPlayable* first = a->GetControllerPlayable();
    ASSERT_NE(first, nullptr);
    DestroyObjectImmediate(m_Controller);
    m_Controller = nullptr;
    EXPECT_EQ(a->GetControllerPlayable(), nullptr);
    EXPECT_FALSE(a->IsBoundWithGenericBindings());
    Frames(1);
    EXPECT_EQ(a->SetTrigger(AnimatorStringToHash("Go")), kParameterNoBoundOutput) << "the own output has no source";
}

// The controller's subgraph lies in blocks of its own, in the order it was
// made, whatever the heap placed before; another controller makes its own,
// and the old block goes once the graph has deleted the old playables (the
// sanitizers see a playable or a block used after it went).
TEST_F(AnimatorComponentTest, TheControllersPlayablesLieTogetherInTheOrderTheyWereMade)
{
    Animator* a = Character();
    Frames(1);
    AnimatorControllerPlayable* c = a->GetControllerPlayable();
    ASSERT_NE(c, nullptr);
    Playable* layers = c->GetInput(0).playable;
    ASSERT_NE(layers, nullptr);
    Playable* machine = layers->GetInput(0).playable;
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(c->GetBlock(), nullptr) << "the controller playable itself is the graph's, on the heap";
    ASSERT_NE(layers->GetBlock(), nullptr);
    EXPECT_EQ(machine->GetBlock(), layers->GetBlock());
    EXPECT_GT(reinterpret_cast<uintptr_t>(machine), reinterpret_cast<uintptr_t>(layers)) << "made after the layer mixer, placed after it";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(machine) % 64, 0u);

    a->SetRuntimeAnimatorController(NewController(TwoStatesAndATrigger(), {MovingClip("Idle", "Hips", 1.0f, 0, 3.0f), MovingClip("Walk", "Hips", 1.0f, 2.0f)}));
    Frames(2);
    c = a->GetControllerPlayable();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->GetInput(0).playable, nullptr);
    EXPECT_NE(c->GetInput(0).playable->GetBlock(), nullptr);
    EXPECT_EQ(Current(*a), "Idle");
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 3.0f, 1e-5f) << "the new controller's subgraph plays";
}

// Each playable of the controller's subgraph has its port record and its
// ports in its block, after it and before the next playable made: the
// traversal reads a playable's ports right after the playable.
TEST_F(AnimatorComponentTest, TheSubgraphsPortsLieAfterTheirPlayablesInTheirBlocks)
{
    Animator* a = Character();
    Frames(1);
    AnimatorControllerPlayable* c = a->GetControllerPlayable();
    ASSERT_NE(c, nullptr);
    // The subgraph in the order it was made: the layer mixer, the state
    // machine mixer, then each side's mixer with its clips and pose, then
    // the interruption pose.
    std::vector<const Playable*> made;
    const Playable* layers = c->GetInput(0).playable;
    ASSERT_NE(layers, nullptr);
    const Playable* machine = layers->GetInput(0).playable;
    ASSERT_NE(machine, nullptr);
    made = {layers, machine};
    ASSERT_EQ(machine->GetInputCount(), 3);
    for (int side = 0; side < 2; ++side)
    {
        const Playable* mixer = machine->GetInput(side).playable;
        ASSERT_NE(mixer, nullptr) << side;
        made.push_back(mixer);
        for (int i = 0; i < mixer->GetInputCount(); ++i)
            made.push_back(mixer->GetInput(i).playable);
    }
    made.push_back(machine->GetInput(2).playable);
    for (size_t i = 0; i < made.size(); ++i)
    {
        const Playable* p = made[i];
        ASSERT_NE(p, nullptr) << i;
        const PlayablePortStorage* ports = p->GetPortStorage();
        EXPECT_EQ(ports->block, p->GetBlock()) << i;
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const uintptr_t next = i + 1 < made.size() && made[i + 1]->GetBlock() == p->GetBlock() ? reinterpret_cast<uintptr_t>(made[i + 1]) : UINTPTR_MAX;
        EXPECT_GT(next, at) << i << ": made later, placed later";
        for (const void* part : {static_cast<const void*>(ports), static_cast<const void*>(ports->inputs.data()), static_cast<const void*>(ports->outputs.data())})
        {
            if (!part)
                continue; // no inputs
            EXPECT_GT(reinterpret_cast<uintptr_t>(part), at) << i;
            EXPECT_LT(reinterpret_cast<uintptr_t>(part), next) << i;
        }
    }
    EXPECT_EQ(c->GetPortStorage()->block, nullptr) << "the controller playable's own ports are the pool's";
}

// The animator's default values come from its runs; binding again after a
// controller swap makes them anew there and frees the old (the sanitizers
// see a use of a freed allocation or run).
TEST_F(AnimatorComponentTest, TheAnimatorsValuesComeFromItsRunsAndGoWithARebind)
{
    using orvane::memory::RunAllocator;
    Animator* a = Character();
    AnimationClip* three = MovingClip("Three", "Hips", 1.0f, 0, 3.0f);
    for (int round = 0; round < 3; ++round)
    {
        if (round > 0)
            a->SetRuntimeAnimatorController(NewController(TwoStatesAndATrigger(), {round == 1 ? three : MovingClip("Five", "Hips", 1.0f, 0, 5.0f), three}));
        Frames(1);
        const AnimatorGenericBindings* g = a->GetBindingState().genericBindings;
        ASSERT_NE(g, nullptr) << round;
        ASSERT_NE(g->defaults, nullptr) << round;
        const RunAllocator::Run* run = RunAllocator::RunOf(g->defaults);
        ASSERT_NE(run, nullptr) << round;
        EXPECT_GE(run->references, 2) << round << ": the allocator's and the values'";
        EXPECT_NEAR(Hips(*a).GetLocalPosition().x, round == 1 ? 3.0f : 5.0f, 1e-4f) << round;
    }
}

// A script graph mixes a controller playable, whose subgraph lies in
// blocks, with a clip playable of the script's own: the controller swapped
// twice in one frame (the first new subgraph goes before the graph ever ran
// it), then the clip playable removed, then the graph destroyed. Each block
// goes with the last playable or port record in it; the sanitizers see any
// use after that.
TEST_F(AnimatorComponentTest, SwappingAControllerAndRemovingAScriptPlayableLeaveTheRestPlaying)
{
    AnimationClip* five = MovingClip("Five", "Hips", 1.0f, 0, 5.0f);
    AnimationClip* three = MovingClip("Three", "Hips", 1.0f, 0, 3.0f);
    AnimationClip* seven = MovingClip("Seven", "Hips", 1.0f, 0, 7.0f);
    GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
    Transform& hips = *NewObject("Hips", root, {"Transform"})->QueryComponent<Transform>();
    Animator* a = root->QueryComponent<Animator>();
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimationMixerPlayable* mixer = NewPlayable<AnimationMixerPlayable>(*graph);
    mixer->SetInputCount(2);
    AnimatorControllerPlayable* controller = NewPlayable<AnimatorControllerPlayable>(*graph);
    controller->SetAnimatorController(NewController(TwoStatesAndATrigger(), {five, three}));
    AnimationClipPlayable* clip = NewPlayable<AnimationClipPlayable>(*graph);
    clip->SetClip(seven);
    ASSERT_TRUE(Playable::Connect(controller, mixer, 0, 0));
    ASSERT_TRUE(Playable::Connect(clip, mixer, 0, 1));
    mixer->SetInputWeight(0, 1);
    mixer->SetInputWeight(1, 0);
    AnimationPlayableOutput* output = PlayScriptGraph(*graph, *mixer, *a);
    Frames(2);
    EXPECT_NEAR(hips.GetLocalPosition().x, 5.0f, 1e-4f);
    const int32_t playables = graph->GetPlayableCount();

    controller->SetAnimatorController(NewController(TwoStatesAndATrigger(), {seven, five}));
    controller->SetAnimatorController(NewController(TwoStatesAndATrigger(), {three, five}));
    Frames(1);
    // The swapped subgraphs' playables, and with them their blocks, go.
    graph->DestroyPendingPlayables();
    EXPECT_EQ(graph->GetPlayableCount(), playables);
    Frames(1);
    EXPECT_NEAR(hips.GetLocalPosition().x, 3.0f, 1e-4f) << "the last controller's subgraph plays";
    ASSERT_NE(controller->GetInput(0).playable, nullptr);
    EXPECT_NE(controller->GetInput(0).playable->GetBlock(), nullptr);

    mixer->SetInputWeight(0, 0);
    mixer->SetInputWeight(1, 1);
    Frames(2);
    EXPECT_NEAR(hips.GetLocalPosition().x, 7.0f, 1e-4f) << "the script's clip plays";
    graph->DestroyPlayable(clip->GetHandle());
    graph->DestroyPendingPlayables();
    mixer->SetInputWeight(0, 1);
    Frames(2);
    EXPECT_EQ(graph->GetPlayableCount(), playables - 1);
    EXPECT_EQ(mixer->GetInput(1).playable, nullptr);
    EXPECT_NEAR(hips.GetLocalPosition().x, 3.0f, 1e-4f) << "the controller plays on without the script's clip";
    controller->SetTrigger(AnimatorStringToHash("Go"));
    Frames(30);
    EXPECT_NEAR(hips.GetLocalPosition().x, 5.0f, 1e-4f) << "its second state plays";
    output->ReleaseTarget(a);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
}

TEST_F(AnimatorComponentTest, TheStoredFormKeepsItsOptions)
{
    GameObject* go = NewObject("Root", nullptr, {"Transform", "Animator"});
    Animator* a = go->QueryComponent<Animator>();
    a->SetCullingMode(kSkipPoseWhenInvisible);
    a->SetUpdateMode(kUpdateUnscaled);
    a->SetApplyRootMotion(true);
    dynamic_array<UInt8> bytes = WriteBinary(*a);
    GameObject* other = NewObject("Other", nullptr, {"Transform", "Animator"});
    Animator* b = other->QueryComponent<Animator>();
    ReadBinary(*b, bytes);
    EXPECT_EQ(b->GetCullingMode(), kSkipPoseWhenInvisible);
    EXPECT_EQ(b->GetUpdateMode(), kUpdateUnscaled);
    EXPECT_TRUE(b->GetApplyRootMotion());
}

// A script graph's mixer playing a clip that does not move the root says it
// has no root motion, so the walker's own stride is not diluted by it.
TEST_F(AnimatorComponentTest, AMixerOfClipsWithoutMotionLeavesTheRootMotionAlone)
{
    AnimationClip* stride = MotionClip("Stride", 1.0f, 2.0f);
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {stride, stride});
    GameObject* root = NewObject("Walker", nullptr, {"Transform", "Animator"});
    NewObject("Spine", root, {"Transform"});
    Transform& t = *root->QueryComponent<Transform>();
    Animator* a = root->QueryComponent<Animator>();
    a->SetRuntimeAnimatorController(controller);
    a->SetApplyRootMotion(true);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimationMixerPlayable* mixer = VELMO_NEW(AnimationMixerPlayable, kMemDirector);
    graph->AddPlayable(*mixer);
    mixer->SetInputCount(1);
    AnimationClipPlayable* bend = VELMO_NEW(AnimationClipPlayable, kMemDirector);
    graph->AddPlayable(*bend);
    bend->SetClip(MovingClip("Bend", "Spine", 1.0f, 0, 3.0f));
    Playable::Connect(bend, mixer, 0, 0);
    mixer->SetInputWeight(0, 1);
    AnimationPlayableOutput* output = VELMO_NEW(AnimationPlayableOutput, kMemDirector, PathHash("Script"), graph);
    graph->AddOutput(*output);
    output->SetSourcePlayable(mixer);
    output->SetTarget(a);
    output->SetWeight(0.5f);
    graph->SetTimeSource(kTimeSourceScaledTime);
    graph->SetUpdatePhase(3);
    graph->Play();
    Frames(2);
    const Vector3f start = t.GetPosition();
    Frames(4);
    EXPECT_NEAR(t.GetPosition().x, start.x + 4 * 2.0f * kFrameTime, 1e-3f);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
}

// A state played backwards walks its character backwards: the root moves
// against the clip's motion as fast as the clip forwards moves it ahead.
TEST_F(AnimatorComponentTest, AStatePlayedBackwardsMovesTheRootBackwards)
{
    auto walk = [&](float speed) {
        AnimationClip* stride = MotionClip("Stride", 1.0f, 2.0f);
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        d.stateMachines[0].states[0].speed = speed;
        AnimatorController* controller = NewController(d, {stride, stride});
        GameObject* root = NewObject("Walker", nullptr, {"Transform", "Animator"});
        Animator* a = root->QueryComponent<Animator>();
        a->SetRuntimeAnimatorController(controller);
        a->SetApplyRootMotion(true);
        Frames(2);
        const float before = root->QueryComponent<Transform>()->GetPosition().x;
        Frames(5);
        return root->QueryComponent<Transform>()->GetPosition().x - before;
    };
    const float ahead = walk(1);
    EXPECT_NEAR(ahead, 1.0f, 1e-3f) << "2 per second for half a second";
    EXPECT_NEAR(walk(-1), -ahead, 1e-3f);
}

// A state that does not write defaults leaves the values its clip does not
// animate as the layers left them: Idle holds Hips at x 5, Walk animates
// only the spine; after the cross-fade Hips stays at 5 unless Walk writes
// defaults (Hips' default x 0). One layer reads them from its own buffer,
// several from the animator's last pose.
TEST_F(AnimatorComponentTest, AStateThatDoesNotWriteDefaultsKeepsWhatItDoesNotAnimate)
{
    struct Case
    {
        int layers;
        bool writeDefaults;
        float hipsX;
    };
    for (const Case& c : {Case{1, true, 0}, Case{1, false, 5}, Case{2, true, 0}, Case{2, false, 5}})
    {
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        d.stateMachines[0].states[1].writeDefaultValues = c.writeDefaults;
        if (c.layers == 2)
        {
            AddUpperLayer(d, "Wag", 2);
        }
        AnimatorController* controller = NewController(
            d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), MovingClip("Bend", "Spine", 1.0f, 0, 3.0f), MovingClip("Wag", "Tail", 1.0f, 0, 2.0f)});
        GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
        Transform& hips = *NewObject("Hips", root, {"Transform"})->QueryComponent<Transform>();
        Transform& spine = *NewObject("Spine", root, {"Transform"})->QueryComponent<Transform>();
        NewObject("Tail", root, {"Transform"});
        Animator* a = root->QueryComponent<Animator>();
        a->SetRuntimeAnimatorController(controller);
        Frames(2);
        ASSERT_NEAR(hips.GetLocalPosition().x, 5.0f, 1e-5f);
        a->SetTrigger(AnimatorStringToHash("Go"));
        Frames(6);
        ASSERT_EQ(Current(*a), "Walk");
        ASSERT_FALSE(a->IsInTransition(0));
        EXPECT_NEAR(spine.GetLocalPosition().x, 3.0f, 1e-5f);
        EXPECT_NEAR(hips.GetLocalPosition().x, c.hipsX, 1e-5f) << c.layers << " layers, write defaults " << c.writeDefaults;
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), root));
        DestroyObjectImmediate(root);
    }
}

// A script graph's output aimed at the animator joins its own: both are
// kept in order, one frame record mixes them by their weights, and removing
// the script's output leaves the animator's own.
// Several outputs blend one after the other over the default pose, each by
// its weight: x = d + w (v - d) per output in list order, where a value an
// output does not animate counts as its default in that output's part.
TEST_F(AnimatorComponentTest, TwoOutputsDriveOneAnimatorByTheirWeights)
{
    Animator* a = Character();
    GameObject& spine = *NewObject("Spine", &a->GetGameObject(), {"Transform"});
    AnimationClip* walk = MovingClip("Solo", "Hips", 1.0f, 2.0f);
    AnimationClip* bend = MovingClip("Bend", "Spine", 1.0f, 0, 3.0f);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    // The script's output mixes walking Hips (input 0) or bending Spine (1).
    AnimationMixerPlayable* mixer = NewPlayable<AnimationMixerPlayable>(*graph);
    mixer->SetInputCount(2);
    AnimationClipPlayable* clip = nullptr;
    for (AnimationClip* c : {walk, bend})
    {
        AnimationClipPlayable* p = NewPlayable<AnimationClipPlayable>(*graph);
        p->SetClip(c);
        Playable::Connect(p, mixer, 0, c == walk ? 0 : 1);
        clip = clip ? clip : p;
    }
    mixer->SetInputWeight(0, 1);
    mixer->SetInputWeight(1, 0);
    AnimationPlayableOutput* output = PlayScriptGraph(*graph, *mixer, *a);
    ASSERT_EQ(a->GetBoundOutputs().size(), 2u);
    EXPECT_EQ(a->GetBoundOutputs()[0].output.GetOutput(), a->GetOutput()) << "the animator's own output stays first";
    auto walkX = [&] {
        const double t = clip->GetTime();
        return 2.0f * static_cast<float>(t - std::floor(t));
    };
    const float d = 0; // Hips' default x
    a->GetOutput()->SetWeight(0.5f);
    output->SetWeight(0.5f);
    Frames(4);
    const float afterIdle = d + 0.5f * (5.0f - d);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, afterIdle + 0.5f * (walkX() - afterIdle), 1e-3f);

    output->SetWeight(0.25f);
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, afterIdle + 0.25f * (walkX() - afterIdle), 1e-3f);

    // The second output animates only the spine: its Hips part is the default.
    mixer->SetInputWeight(0, 0);
    mixer->SetInputWeight(1, 1);
    output->SetWeight(0.5f);
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, afterIdle + 0.5f * (d - afterIdle), 1e-4f);
    EXPECT_NEAR(spine.QueryComponent<Transform>()->GetLocalPosition().x, 0.5f * 3.0f, 1e-4f) << "the first output left the spine at its default";

    // The animator built its own binding set from the script's clips: a
    // change of one of them reaches it, and it binds again before its next
    // frame.
    ASSERT_TRUE(a->IsBoundWithGenericBindings());
    bend->NotifyUsers(GetDidModifyMotionMessage());
    EXPECT_FALSE(a->IsBoundWithGenericBindings());
    Hips(*a).SetLocalPosition(Vector3f(d, 0, 0)); // what the defaults are read from again
    Frames(1);
    EXPECT_TRUE(a->IsBoundWithGenericBindings());

    output->ReleaseTarget(a);
    ASSERT_EQ(a->GetBoundOutputs().size(), 1u);
    EXPECT_EQ(a->GetBoundOutputs()[0].output.GetOutput(), a->GetOutput());
    // One output below weight 1 blends over the defaults too; at weight 1
    // it is the pose itself.
    a->GetOutput()->SetWeight(0.999f);
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, d + 0.999f * (5.0f - d), 1e-5f);
    a->GetOutput()->SetWeight(1.0f);
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
}

// A script graph's mixers on an animator of its own: an input waiting for
// its delay takes no part until the delay has run, and a layer mixer weighs
// every layer by its input weight, the first too (Hips' default x is 0).
TEST_F(AnimatorComponentTest, ScriptMixersWeighTheirInputsAndWaitForDelays)
{
    struct Case
    {
        const char* what;
        bool layers;
        float weights[2];
        double delay; // of input 0
        float during, after; // Hips x after 2 frames, and after 3 more
    };
    const Case cases[] = {
        {"a mixer's delayed input", false, {1, 0}, 0.25, 0, 3},
        {"a layer mixer's delayed layer", true, {1, 0}, 0.25, 0, 3},
        {"a layer mixer's first layer at half weight", true, {0.5f, 0}, 0, 1.5f, 1.5f},
    };
    for (const Case& k : cases)
    {
        GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
        Transform& hips = *NewObject("Hips", root, {"Transform"})->QueryComponent<Transform>();
        Animator* a = root->QueryComponent<Animator>();
        PlayableGraph* graph = GetDirectorManager().CreateGraph();
        AnimationPlayable* top = nullptr;
        if (k.layers)
        {
            AnimationLayerMixerPlayable* layers = VELMO_NEW(AnimationLayerMixerPlayable, kMemDirector);
            layers->SetLayerCount(2);
            top = layers;
        }
        else
            top = VELMO_NEW(AnimationMixerPlayable, kMemDirector);
        graph->AddPlayable(*top);
        top->SetInputCount(2);
        for (int i = 0; i < 2; ++i)
        {
            AnimationClipPlayable* p = VELMO_NEW(AnimationClipPlayable, kMemDirector);
            graph->AddPlayable(*p);
            p->SetClip(MovingClip(i == 0 ? "Three" : "Seven", "Hips", 1.0f, 0, i == 0 ? 3.0f : 7.0f));
            if (i == 0)
                p->SetDelay(k.delay);
            Playable::Connect(p, top, 0, i);
            top->SetInputWeight(i, k.weights[i]);
        }
        PlayScriptGraph(*graph, *top, *a);
        Frames(2);
        EXPECT_NEAR(hips.GetLocalPosition().x, k.during, 1e-4f) << k.what;
        Frames(3);
        EXPECT_NEAR(hips.GetLocalPosition().x, k.after, 1e-4f) << k.what;
        GetDirectorManager().DestroyGraph(graph->GetHandle());
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), root));
        DestroyObjectImmediate(root);
        GetDirectorManager().ProcessCommands();
    }
}

// An additive layer's blend whose weights sum below 1 adds only its weighted
// differences: it is not completed with the defaults, which would add them
// again (Hips' default x 4 here).
TEST_F(AnimatorComponentTest, AnAdditiveBlendIsNotCompletedWithTheDefaults)
{
    AnimationClip* lift = MovingClip("Lift", "Hips", 1.0f, 0, 2.0f);
    float* held = const_cast<float*>(lift->GetMuscleClip()->m_Clip.Get()->m_ConstantClip.data.Begin());
    held[1] = 3;
    const Vector3f reference(1, 1, 0);
    EndValues(*lift, Vector3f(2, 3, 0), Vector3f(2, 3, 0), &reference);
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.parameters.push_back({"W", 1, 0.5f});
    d.layers.resize(2);
    d.layers[1].stateMachine = 1;
    d.layers[1].blendingMode = 1;
    d.stateMachines.resize(2);
    d.stateMachines[1].name = "Upper";
    d.stateMachines[1].defaultState = "Lift";
    d.stateMachines[1].states.resize(1);
    AnimatorMotionDescription half;
    half.nodes.resize(2);
    half.nodes[0].blendType = kBlendDirect;
    half.nodes[0].children = {1};
    half.nodes[0].directParameters = {"W"};
    half.nodes[1].clip = 2;
    d.stateMachines[1].states[0].name = "Lift";
    d.stateMachines[1].states[0].motions = {half};
    d.stateMachines[1].states[0].motionSets = {0};
    m_Controller = NewController(d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), MovingClip("Walk", "Hips", 1.0f, 2.0f), lift});
    GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
    Transform& hips = *NewObject("Hips", root, {"Transform"})->QueryComponent<Transform>();
    hips.SetLocalPosition(Vector3f(4, 0, 0));
    Animator* a = root->QueryComponent<Animator>();
    a->SetRuntimeAnimatorController(m_Controller);
    Frames(2);
    // Idle holds (5, 1); half of Lift's (1, 2) from its reference.
    EXPECT_NEAR(hips.GetLocalPosition().x, 5.5f, 1e-4f);
    EXPECT_NEAR(hips.GetLocalPosition().y, 2.0f, 1e-4f);
}

// A playable whose bindings went is bound again before either pass reads it.
TEST_F(AnimatorComponentTest, AnOutputWhoseBindingsWentIsBoundAgainBeforeItIsEvaluated)
{
    Animator* a = Character();
    AnimationClip* walk = MovingClip("Solo", "Hips", 1.0f, 2.0f);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimationClipPlayable* clip = VELMO_NEW(AnimationClipPlayable, kMemDirector);
    graph->AddPlayable(*clip);
    clip->SetClip(walk);
    AnimationPlayableOutput* output = PlayScriptGraph(*graph, *clip, *a);
    a->GetOutput()->SetWeight(0.0f);
    Frames(3);
    ASSERT_GT(Hips(*a).GetLocalPosition().x, 0.1f);
    clip->DeallocateBindings();
    Frames(1);
    EXPECT_TRUE(clip->HasBindings());
    const double t = clip->GetTime();
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 2.0f * static_cast<float>(t - std::floor(t)), 1e-4f);
    output->ReleaseTarget(a);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
}

// A clip playable taken out of the tree keeps the bindings it had; when the
// animator has bound again meanwhile and the script puts it back, it binds
// again with the animator's new binding set before it plays.
TEST_F(AnimatorComponentTest, AClipPlayablePutBackIntoTheTreeBindsAgain)
{
    Animator* a = Character();
    AnimationClip* walk = MovingClip("Away", "Hips", 1.0f, 2.0f);
    AnimationClip* hold = MovingClip("Hold", "Hips", 1.0f, 0, 7.0f);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimationMixerPlayable* mixer = NewPlayable<AnimationMixerPlayable>(*graph);
    mixer->SetInputCount(1);
    AnimationClipPlayable* clips[2] = {NewPlayable<AnimationClipPlayable>(*graph), NewPlayable<AnimationClipPlayable>(*graph)};
    clips[0]->SetClip(walk);
    clips[1]->SetClip(hold);
    auto play = [&](int i) {
        Playable::Disconnect(mixer, 0);
        Playable::Connect(clips[i], mixer, 0, 0);
        mixer->SetInputWeight(0, 1);
    };
    play(0);
    AnimationPlayableOutput* output = PlayScriptGraph(*graph, *mixer, *a);
    a->GetOutput()->SetWeight(0.0f);
    Frames(3);
    ASSERT_TRUE(clips[0]->HasBindings());
    play(1);
    Frames(2);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 7.0f, 1e-4f);
    play(0);
    Frames(2);
    const double t = clips[0]->GetTime();
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 2.0f * static_cast<float>(t - std::floor(t)), 1e-4f);
    output->ReleaseTarget(a);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
}

// The clip that a script graph's clip playable, or the controller that a
// script graph's controller playable runs, plays is destroyed: the playable
// lets it go, the animator binds again without it, and the controller's
// other states play on.
TEST_F(AnimatorComponentTest, AScriptPlayableLetsADestroyedClipGo)
{
    for (bool viaController : {false, true})
    {
        AnimationClip* idle = MovingClip("Idle", "Hips", 1.0f, 0, 5.0f);
        AnimationClip* walk = MovingClip("Walk", "Hips", 1.0f, 0, 3.0f);
        GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
        Transform& hips = *NewObject("Hips", root, {"Transform"})->QueryComponent<Transform>();
        Animator* a = root->QueryComponent<Animator>();
        PlayableGraph* graph = GetDirectorManager().CreateGraph();
        AnimationClipPlayable* clip = nullptr;
        AnimatorControllerPlayable* controller = nullptr;
        if (viaController)
        {
            controller = NewPlayable<AnimatorControllerPlayable>(*graph);
            controller->SetAnimatorController(NewController(TwoStatesAndATrigger(), {idle, walk}));
        }
        else
        {
            clip = NewPlayable<AnimationClipPlayable>(*graph);
            clip->SetClip(idle);
        }
        AnimationPlayableOutput* output = PlayScriptGraph(*graph, viaController ? static_cast<Playable&>(*controller) : *clip, *a);
        Frames(2);
        EXPECT_NEAR(hips.GetLocalPosition().x, 5.0f, 1e-4f) << viaController;
        DestroyObjectImmediate(idle);
        Frames(2);
        // Without its only clip the script's clip playable leaves nothing to bind.
        EXPECT_EQ(a->IsBoundWithGenericBindings(), viaController);
        EXPECT_NEAR(hips.GetLocalPosition().x, 5.0f, 1e-4f) << viaController << ": Hips stays where the animator bound again";
        if (clip)
            EXPECT_EQ(clip->GetClip(), nullptr);
        if (controller)
        {
            controller->SetTrigger(AnimatorStringToHash("Go"));
            Frames(30);
            EXPECT_NEAR(hips.GetLocalPosition().x, 3.0f, 1e-4f) << "Walk plays its clip";
        }
        output->ReleaseTarget(a);
        GetDirectorManager().DestroyGraph(graph->GetHandle());
    }
}

// Constant curves whose values the transforms hold already are dropped from
// the bindings; a transform moved by hand before binding keeps its curve.
TEST_F(AnimatorComponentTest, ConstantCurvesMatchingTheTransformsAreDropped)
{
    AnimationClip* still = MovingClip("Still", "Hips", 1.0f, 0, 0.0f);
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {still, still});
    for (float x : {0.0f, 3.0f})
    {
        GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
        GameObject* hips = NewObject("Hips", root, {"Transform"});
        hips->QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, 1, 0));
        Animator* a = root->QueryComponent<Animator>();
        a->SetRuntimeAnimatorController(controller);
        const AnimatorGenericBindings* g = a->GetBindingState().genericBindings;
        ASSERT_NE(g, nullptr) << x;
        EXPECT_EQ(g->transforms.size(), x == 0 ? 0u : 1u) << x;
        EXPECT_EQ(g->constantCurvesDropped, x == 0) << x;
        Frames(1);
        EXPECT_NEAR(hips->QueryComponent<Transform>()->GetLocalPosition().x, 0.0f, 1e-6f) << x;
    }
}

// The layout of version 2, which said whether the animator runs with physics.
struct OldAnimator
{
    static const char* GetTypeString() { return "Animator"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(avatar, "m_Avatar");
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(updateMode, "m_UpdateMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        transfer.Align();
    }
    PPtr<GameObject> gameObject;
    UInt8 enabled = 1;
    AvatarReference avatar;
    PPtr<RuntimeAnimatorController> controller;
    int32_t cullingMode = 1;
    int32_t updateMode = 2;
    bool applyRootMotion = true;
    bool animatePhysics = true;
};

// An animator that animates with physics runs in the fixed-step phases only,
// and its writes reach the change systems that follow animation-driven
// moves (a kinematic body then moves instead of jumping).
TEST_F(AnimatorComponentTest, AnimatingWithPhysicsRunsInTheFixedStepAndMarksItsMoves)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int system = dispatch.RegisterSystem(kInterestAnimation);
    Animator* a = Character();
    a->SetEnabled(false);
    a->SetUpdateMode(kUpdateWithPhysics);
    a->SetEnabled(true);
    Hips(*a).SetLocalPosition(Vector3f(-1, 0, 0));
    // As a kinematic body's transform is.
    const TransformAccess hips = Hips(*a).GetTransformAccess();
    dispatch.SetSystemInterested(*hips.hierarchy, hips.index, system, true);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch.GetChangedTransforms(system, changed);
    Frames(2);
    EXPECT_FLOAT_EQ(Hips(*a).GetLocalPosition().x, -1.0f) << "not in the frame phases";
    DirectorManager& d = GetDirectorManager();
    for (int frame = 0; frame < 2; ++frame)
    {
        m_Time->Update();
        d.BeginFrame();
        d.ProcessCommands();
        for (int phase : {0, 1})
        {
            d.EvaluatePhase(phase);
            d.RunOutputCallbacks(phase);
        }
    }
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f);
    EXPECT_NE(a->GetChangeMask(), 0u);
    dispatch.GetChangedTransforms(system, changed);
    bool marked = false;
    for (const TransformAccess& t : changed)
        marked = marked || t.hierarchy->transforms[t.index] == &Hips(*a);
    EXPECT_TRUE(marked) << "the write marked the animation-interested system";
    dispatch.UnregisterSystem(&system);
}

TEST_F(AnimatorComponentTest, OlderDataThatAnimatedPhysicsRunsInTheFixedStep)
{
    for (bool physics : {true, false})
    {
        OldAnimator old;
        old.animatePhysics = physics;
        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(old, "Animator", tree, bytes);
        GameObject* go = NewObject("Old", nullptr, {"Transform", "Animator"});
        Animator* a = go->QueryComponent<Animator>();
        ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *a));
        EXPECT_EQ(a->GetUpdateMode(), physics ? kUpdateWithPhysics : kUpdateNormal) << "the stored update mode 2 is overridden";
        EXPECT_EQ(a->GetCullingMode(), kSkipPoseWhenInvisible);
        EXPECT_TRUE(a->GetApplyRootMotion());
        EXPECT_TRUE(a->GetHasTransformHierarchy()) << "absent fields keep their defaults";
    }
}

// Pausing while invisible: no renderer of the hierarchy is visible, so the
// pose is not written; a renderer that becomes visible resumes it, and a
// destroyed renderer leaves the list.
TEST_F(AnimatorComponentTest, PauseWhenInvisibleFollowsTheWatchedRenderers)
{
    Animator* a = Character();
    GameObject& hips = Hips(*a).GetGameObject();
    Renderer* renderer = static_cast<Renderer*>(AddComponentByName(hips, "MeshRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    a->SetCullingMode(kPauseWhenInvisible);
    EXPECT_EQ(a->GetWatchedRendererCount(), 1);
    EXPECT_FALSE(a->IsVisible());
    Hips(*a).SetLocalPosition(Vector3f(-1, 0, 0));
    Frames(3);
    EXPECT_FLOAT_EQ(Hips(*a).GetLocalPosition().x, -1.0f) << "an invisible animator writes no pose";
    EXPECT_EQ(a->GetControllerPlayable()->GetPlayState(), kPlayStatePaused);

    renderer->BecameVisible();
    renderer->SetSceneHandle(0);
    renderer->InvokeEventCallbacks(kRendererBecameVisibleEvent);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_EQ(a->GetControllerPlayable()->GetPlayState(), kPlayStatePlaying);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f) << "shown again, the pose is evaluated at once";
    Hips(*a).SetLocalPosition(Vector3f(-1, 0, 0));
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f);

    DestroyObjectImmediate(renderer);
    EXPECT_EQ(a->GetWatchedRendererCount(), 0);
    EXPECT_FALSE(a->IsVisible());

    // A renderer added to the animator's own object is watched from then on.
    ASSERT_NE(AddComponentByName(a->GetGameObject(), "MeshRenderer", nullptr), nullptr);
    EXPECT_EQ(a->GetWatchedRendererCount(), 1);
}

// Leaving the pause for "animate always" while hidden resumes the sources:
// no renderer is watched any more to resume them later.
TEST_F(AnimatorComponentTest, AnimatingAlwaysAgainResumesSourcesPausedWhileInvisible)
{
    Animator* a = Character();
    ASSERT_NE(AddComponentByName(Hips(*a).GetGameObject(), "MeshRenderer", nullptr), nullptr);
    a->SetCullingMode(kPauseWhenInvisible);
    ASSERT_FALSE(a->IsVisible());
    ASSERT_EQ(a->GetControllerPlayable()->GetPlayState(), kPlayStatePaused);

    a->SetCullingMode(kAnimateAlways);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_EQ(a->GetWatchedRendererCount(), 0);
    EXPECT_EQ(a->GetControllerPlayable()->GetPlayState(), kPlayStatePlaying);
    Hips(*a).SetLocalPosition(Vector3f(-1, 0, 0));
    Frames(1);
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f) << "the pose is written again";
}

// A hidden animator that skips its pose still moves its own transform by
// its curves: what moves it back into view keeps moving.
TEST_F(AnimatorComponentTest, AHiddenAnimatorSkippingItsPoseStillMovesItsOwnTransform)
{
    AnimationClip* slide = MovingClip("Slide", "", 1.0f, 2.0f);
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {slide, slide});
    Animator* movers[2];
    for (int i = 0; i < 2; ++i)
    {
        GameObject* root = NewObject(i == 0 ? "Shown" : "Hidden", nullptr, {"Transform", "Animator"});
        NewObject("Body", root, {"Transform", "MeshRenderer"});
        movers[i] = root->QueryComponent<Animator>();
        movers[i]->SetRuntimeAnimatorController(controller);
    }
    movers[1]->SetCullingMode(kSkipPoseWhenInvisible);
    ASSERT_FALSE(movers[1]->IsVisible());
    Frames(4);
    const Transform& shown = *movers[0]->GetGameObject().QueryComponent<Transform>();
    const Transform& hidden = *movers[1]->GetGameObject().QueryComponent<Transform>();
    ASSERT_GT(shown.GetLocalPosition().x, 0.1f);
    EXPECT_NEAR(hidden.GetLocalPosition().x, shown.GetLocalPosition().x, 1e-5f);
    EXPECT_NEAR(hidden.GetLocalPosition().y, 1.0f, 1e-5f);
}

static int s_EventsHeard = 0;
static bool CountEvent(AnimationEvent&, Velmo::Component&, AnimationState*, const AnimatorStateInfo*, const AnimatorClipInfo*)
{
    ++s_EventsHeard;
    return true;
}

// A frame's hierarchies reach the change dispatch alike whether the jobs or
// the main thread finish the frames: each listed once in write-back order,
// frame after frame while nothing collects them; changed again while still
// listed, or with the system left unlisted, their changes are noted alike.
TEST_F(AnimatorComponentTest, FinishedFramesQueueTheirHierarchiesAsTheMainThreadWould)
{
    const bool hadJobs = GetJobQueue() != nullptr;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Enough for the outputs to be looked at in jobs too.
    const int kCharacters = 40;
    auto run = [&](bool stepsOnMainThread) {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
        CreateJobQueue("Test Jobs", "Worker Thread", 3);
        SetAnimatorFrameStepsOnMainThread(stepsOnMainThread);
        int system = dispatch.RegisterSystem(kInterestPosition);
        std::vector<TransformHierarchy*> hierarchies;
        for (int i = 0; i < kCharacters; ++i)
        {
            Animator* a = Character("Root");
            const TransformAccess hips = Hips(*a).GetTransformAccess();
            dispatch.SetSystemInterested(*hips.hierarchy, hips.index, system, true);
            hierarchies.push_back(hips.hierarchy);
            // Walking, each frame moves the hips.
            a->SetTrigger(AnimatorStringToHash("Go"));
        }
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        std::vector<int64_t> seen;
        auto note = [&] {
            seen.push_back(static_cast<int64_t>(dispatch.GetAnyChanged()));
            for (TransformHierarchy* h : dispatch.GetQueuedHierarchies())
                seen.push_back(std::find(hierarchies.begin(), hierarchies.end(), h) - hierarchies.begin());
            seen.push_back(-1);
        };
        Frames(1);
        dispatch.GetChangedTransforms(system, changed);
        Frames(1);
        note();
        Frames(1);
        note();
        // Collected, then changed again while still listed for the other
        // systems' changes: the system finds every hips moved.
        for (int frame = 0; frame < 2; ++frame)
        {
            dispatch.GetChangedTransforms(system, changed);
            Frames(1);
            dispatch.GetChangedTransforms(system, changed);
            seen.push_back(static_cast<int64_t>(changed.size()));
            dispatch.SetUnqueuedSystems(uint64_t(1) << system);
        }
        dispatch.SetUnqueuedSystems(0);
        EndRun(system);
        return seen;
    };
    // The first frames after the fixture's start take a shorter delta.
    run(true);
    const std::vector<int64_t> reference = run(true);
    EXPECT_EQ(run(false), reference);
    // Each listed once in write-back order (here the order they were made
    // in), and not again in the second frame.
    ASSERT_GE(reference.size(), static_cast<size_t>(2 * (kCharacters + 2)));
    EXPECT_NE(reference[0], 0) << "changes noted";
    for (int i = 0; i < kCharacters; ++i)
        EXPECT_EQ(reference[1 + i], i);
    EXPECT_EQ(std::vector<int64_t>(reference.begin(), reference.begin() + kCharacters + 2),
              std::vector<int64_t>(reference.begin() + kCharacters + 2, reference.begin() + 2 * (kCharacters + 2)));
    ASSERT_EQ(reference.size(), static_cast<size_t>(2 * (kCharacters + 2) + 2));
    EXPECT_EQ(reference[2 * (kCharacters + 2)], kCharacters) << "changed while listed";
    ShutdownJobSystemThreads();
    CleanupJobSystem();
    if (hadJobs)
        InitializeJobSystem();
}

// The same characters (a few of them inside another's hierarchy, one moved
// into another's between two frames) advanced with one worker, with every
// worker, and with every step between the jobs on the main thread give the
// same frames: poses, state machines, avatar flags, root motion, the
// hierarchies queued for change dispatch, clip events and the scripts'
// "OnAnimatorMove" calls. Read after each frame.
TEST_F(AnimatorComponentTest, OneWorkerAllWorkersAndMainThreadStepsGiveTheSameFrames)
{
    const bool hadJobs = GetJobQueue() != nullptr;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Enough for the outputs to be looked at in jobs too.
    const int kCharacters = 40;
    struct Run
    {
        int workers;
        bool stepsOnMainThread;
    };
    // scripted: one character also hears "OnAnimatorMove", one walks by
    // root motion and one plays a clip with events, so the update passes
    // take the main thread's steps.
    Character();
    AnimationClip* stride = MotionClip("Stride", 1.0f, 2.0f);
    AnimatorController* striding = NewController(TwoStatesAndATrigger(), {stride, stride});
    AnimationClip* eventfulWalk = MovingClip("Walk", "Hips", 1.0f, 2.0f);
    AnimationEvent start, step;
    start.functionName = "Start";
    step.time = 0.45f;
    step.functionName = "Step";
    eventfulWalk->GetEvents().push_back(start);
    eventfulWalk->GetEvents().push_back(step);
    AnimatorController* eventful = NewController(TwoStatesAndATrigger(), {eventfulWalk, eventfulWalk});
    for (GameObject* go : m_Objects)
        DestroyObjectImmediate(go);
    m_Objects.clear();
    auto run = [&](const Run& how, bool scripted) {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
        CreateJobQueue("Test Jobs", "Worker Thread", how.workers);
        SetAnimatorFrameStepsOnMainThread(how.stepsOnMainThread);
        int system = dispatch.RegisterSystem(kInterestPosition);
        std::vector<Animator*> animators;
        for (int i = 0; i < kCharacters; ++i)
        {
            Animator* a = Character("Root");
            // Culled ones run their update only, and end it there.
            if (i % 5 == 4)
                a->SetCullingMode(1);
            // Some sit under the one before them: two animators writing one
            // hierarchy share its write-back.
            // (It then goes with the one above it.)
            if (i % 7 == 6)
            {
                a->GetGameObject().QueryComponent<Transform>()->SetParent(animators.back()->GetGameObject().QueryComponent<Transform>());
                m_Objects.pop_back();
            }
            animators.push_back(a);
            const TransformAccess hips = Hips(*a).GetTransformAccess();
            dispatch.SetSystemInterested(*hips.hierarchy, hips.index, system, true);
        }
        int moves = 0;
        s_EventsHeard = 0;
        if (scripted)
        {
            EXPECT_NE(AddComponentByName(animators[3]->GetGameObject(), "MoveProbe", nullptr), nullptr);
            MoveProbe::onAnimatorMove = [&](MoveProbe&) { ++moves; };
            for (AnimatorController* controller : {striding, eventful})
            {
                GameObject* root = NewObject(controller == striding ? "Walker" : "Eventful", nullptr, {"Transform", "Animator"});
                NewObject("Hips", root, {"Transform"});
                Animator* a = root->QueryComponent<Animator>();
                a->SetRuntimeAnimatorController(controller);
                a->SetApplyRootMotion(controller == striding);
                animators.push_back(a);
            }
            SetFireAnimationEventFunction(&CountEvent);
        }
        std::vector<float> frames;
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        dispatch.GetChangedTransforms(system, changed);
        for (int frame = 0; frame < 8; ++frame)
        {
            if (frame == 2)
                for (size_t i = 0; i < animators.size(); i += 2)
                    animators[i]->SetTrigger(AnimatorStringToHash("Go"));
            // From now on the two share one hierarchy and its write-back.
            if (frame == 5)
            {
                GameObject& moved = animators[10]->GetGameObject();
                moved.QueryComponent<Transform>()->SetParent(animators[11]->GetGameObject().QueryComponent<Transform>());
                m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &moved));
            }
            Frames(1);
            for (Animator* a : animators)
            {
                const Vector3f hips = Hips(*a).GetLocalPosition();
                const Vector3f root = a->GetGameObject().QueryComponent<Transform>()->GetPosition();
                AnimatorStateInfo info;
                const bool state = a->GetAnimatorStateInfo(0, 0, info);
                const AnimatorBindingState& b = a->GetBindingState();
                frames.insert(frames.end(), {hips.x, hips.y, hips.z, root.x, root.y, root.z, state ? static_cast<float>(info.m_Name) : -1.0f,
                                             state ? info.m_NormalizedTime : -1.0f, a->IsInTransition(0) ? 1.0f : 0.0f,
                                             b.avatarState.m_FirstEval ? 1.0f : 0.0f, b.avatarState.m_SkeletonPoseOutputReady ? 1.0f : 0.0f,
                                             static_cast<float>(a->GetControllerPlayable()->GetFirstEval()), a->GetDeltaPosition().x});
            }
            // Which characters' writes reached the change system.
            dispatch.GetChangedTransforms(system, changed);
            std::vector<float> marked(animators.size(), 0.0f);
            for (const TransformAccess& t : changed)
                for (size_t i = 0; i < animators.size(); ++i)
                    if (t.hierarchy->transforms[t.index] == &Hips(*animators[i]))
                        marked[i] = 1.0f;
            frames.insert(frames.end(), marked.begin(), marked.end());
            frames.push_back(static_cast<float>(GetAnimatorWriteGroupCount()));
            frames.push_back(static_cast<float>(moves));
            frames.push_back(static_cast<float>(s_EventsHeard));
        }
        SetFireAnimationEventFunction(nullptr);
        MoveProbe::onAnimatorMove = nullptr;
        EndRun(system);
        return frames;
    };
    // The first frames after the fixture's start take a shorter delta.
    run(Run{1, true}, false);
    for (bool scripted : {false, true})
    {
        const std::vector<float> reference = run(Run{1, true}, scripted);
        for (const Run& how : {Run{1, false}, Run{-1, false}, Run{-1, true}})
        {
            const std::vector<float> frames = run(how, scripted);
            ASSERT_EQ(frames.size(), reference.size());
            for (size_t i = 0; i < frames.size(); ++i)
                EXPECT_EQ(frames[i], reference[i]) << "workers " << how.workers << (how.stepsOnMainThread ? ", main-thread steps" : "")
                                                   << (scripted ? ", scripted" : "") << ", value " << i;
        }
        // The walkers moved from x = 5 and the changes reached the system.
        const size_t n = kCharacters + (scripted ? 2 : 0);
        const size_t perFrame = n * 13 + n + 3;
        const size_t last = 7 * perFrame;
        EXPECT_NEAR(reference[last + 13], 5.0f, 1e-5f) << "idle";
        EXPECT_LT(reference[last], reference[last + 13]) << "walking";
        EXPECT_EQ(reference[last + n * 13], 1.0f) << "a walker's write was queued";
        EXPECT_EQ(reference[last + perFrame - 2], scripted ? 8.0f : 0.0f) << "OnAnimatorMove calls";
        if (!scripted)
            continue;
        EXPECT_GE(reference[last + perFrame - 1], 2.0f) << "clip events heard";
        // The root motion walker's root went along x (its x at 3).
        EXPECT_NE(reference[last + kCharacters * 13 + 3], reference[kCharacters * 13 + 3]) << "root motion";
    }
    ShutdownJobSystemThreads();
    CleanupJobSystem();
    if (hadJobs)
        InitializeJobSystem();
}

// The write-back keeps its order from frame to frame while the animators'
// hierarchies stay: one moved into another's hierarchy shares its group
// from the next frame on, and one moved out has a group of its own again.
TEST_F(AnimatorComponentTest, WriteBackGroupsFollowHierarchyChanges)
{
    const bool hadJobs = GetJobQueue() != nullptr;
    ShutdownJobSystemThreads();
    CleanupJobSystem();
    CreateJobQueue("Test Jobs", "Worker Thread", -1);
    // Enough for the outputs to be looked at in jobs.
    std::vector<Animator*> animators;
    for (int i = 0; i < 40; ++i)
        animators.push_back(Character("Root"));
    Transform& moved = *animators[10]->GetGameObject().QueryComponent<Transform>();
    Frames(3);
    EXPECT_EQ(GetAnimatorWriteGroupCount(), 40u);
    moved.SetParent(animators[11]->GetGameObject().QueryComponent<Transform>());
    Frames(1);
    EXPECT_EQ(GetAnimatorWriteGroupCount(), 39u);
    EXPECT_NEAR(Hips(*animators[10]).GetLocalPosition().x, 5.0f, 1e-5f);
    Frames(2);
    EXPECT_EQ(GetAnimatorWriteGroupCount(), 39u);
    moved.SetParent(nullptr);
    Frames(1);
    EXPECT_EQ(GetAnimatorWriteGroupCount(), 40u);
    ShutdownJobSystemThreads();
    CleanupJobSystem();
    if (hadJobs)
        InitializeJobSystem();
}

// A humanoid figure of ours: one game object per rig node, placed at its
// reference transform, with an Avatar built from the same rig.
GameObject* HumanoidFigure(const AvatarDescription& rig, std::vector<GameObject*>& roots, Avatar*& avatar)
{
    std::map<std::string, GameObject*> byPath;
    for (const AvatarNodeDescription& n : rig.nodes)
    {
        const size_t slash = n.path.rfind('/');
        const std::string name = n.path.empty() ? "Figure" : n.path.substr(slash == std::string::npos ? 0 : slash + 1);
        GameObject* go = CreateGameObjectWithComponents(name.c_str(), n.path.empty() ? std::initializer_list<const char*>{"Transform", "Animator"}
                                                                                      : std::initializer_list<const char*>{"Transform"});
        if (!n.path.empty())
        {
            const std::string parent = slash == std::string::npos ? std::string() : n.path.substr(0, slash);
            go->QueryComponent<Transform>()->SetParent(byPath[parent]->QueryComponent<Transform>());
        }
        else
            roots.push_back(go);
        go->QueryComponent<Transform>()->SetLocalPosition(Vector3f(n.t[0], n.t[1], n.t[2]));
        byPath[n.path] = go;
    }
    avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::string error;
    EXPECT_TRUE(BuildAvatarFromDescription(rig, *avatar, error)) << error;
    return byPath[""];
}

// A muscle clip: constant humanoid channels on the Animator.
AnimationClip* MuscleClip(AnimatorTest& test, AnimationClip* clip, const std::vector<std::pair<const char*, float>>& channels)
{
    ClipMuscleConstant* muscle = clip->GetMuscleClip();
    Clip* data = BlobArrayOf<Clip>(*clip, 1);
    new (data) Clip();
    float* values = BlobArrayOf<float>(*clip, channels.size());
    for (size_t i = 0; i < channels.size(); ++i)
    {
        values[i] = channels[i].second;
        GenericBinding b;
        b.attribute = static_cast<uint32_t>(FindAnimatorBindingIndex(ComputeNameHash(channels[i].first)));
        b.typeID = 95;
        b.customType = 8;
        clip->GetBindingConstant().genericBindings.push_back(b);
    }
    data->m_ConstantClip.data.data.Set(values);
    data->m_ConstantClip.data.count = static_cast<uint32_t>(channels.size());
    muscle->m_Clip.Set(data);
    (void)test;
    return clip;
}

Transform* FindBelow(Transform& root, const char* name)
{
    for (size_t i = 0; i < root.GetChildrenCount(); ++i)
    {
        Transform* child = root.GetChild(static_cast<int>(i));
        if (strcmp(child->GetGameObject().GetName(), name) == 0)
            return child;
        if (Transform* found = FindBelow(*child, name))
            return found;
    }
    return nullptr;
}

// One muscle clip on two figures of different proportions: each figure's
// joints turn as its own axes and the clip's muscle values give, and its
// body centre stands at the clip's normalised height times its own scale.
TEST_F(AnimatorComponentTest, OneMuscleClipDrivesTwoHumanoidRigs)
{
    AnimationClip* clip = MuscleClip(*this, NewClip("Pose", 1.0f),
                                     {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Lower Leg Stretch", 0.5f}, {"Left Arm Twist In-Out", 0.4f},
                                      {"Spine Front-Back", -0.2f}});
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    // The clip has no foot goals: the muscles alone place the legs.
    d.stateMachines[0].states[0].ikOnFeet = false;
    AnimatorController* controller = NewController(d, {clip, clip});
    std::vector<Avatar*> avatars;
    for (float legs : {0.9f, 1.5f})
    {
        const AvatarDescription rig = HumanoidRigDescription(legs, 0.7f * legs);
        Avatar* avatar = nullptr;
        GameObject* figure = HumanoidFigure(rig, m_Objects, avatar);
        avatars.push_back(avatar);
        Animator* animator = figure->QueryComponent<Animator>();
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller);
        Frames(3);
        ASSERT_TRUE(animator->IsHuman());
        EXPECT_EQ(avatar->GetUserCount(), 1);

        const Human& human = *avatar->GetAsset()->m_Human.Get();
        const Skeleton& skeleton = *human.m_Skeleton.Get();
        auto axesOf = [&](int bone) { return &skeleton.m_AxesArray.Begin()[skeleton.m_Node.Begin()[human.m_HumanBoneIndex[bone]].m_AxesId]; };
        Transform& root = *figure->QueryComponent<Transform>();
        const Quaternionf knee = FindBelow(root, "LLeg")->GetLocalRotation();
        const float4 kneeExpected = AxesDoFToQuaternion(axesOf(kLeftLowerLeg), float3{0, 0, 0.5f});
        EXPECT_NEAR(std::fabs(knee.x * kneeExpected.x + knee.y * kneeExpected.y + knee.z * kneeExpected.z + knee.w * kneeExpected.w), 1.0f, 1e-4f);
        // Half the arm's twist is handed to the forearm.
        const Quaternionf arm = FindBelow(root, "LArm")->GetLocalRotation();
        const float4 armExpected = AxesDoFToQuaternion(axesOf(kLeftUpperArm), float3{0.2f, 0, 0});
        EXPECT_NEAR(std::fabs(arm.x * armExpected.x + arm.y * armExpected.y + arm.z * armExpected.z + arm.w * armExpected.w), 1.0f, 1e-4f);
        // The body centre of the written figure stands at the rig's scale.
        memory::ChainedAllocator allocator(4096, kMemAnimation);
        SkeletonPose* global = CreateSkeletonPose(skeleton, allocator);
        const int32_t* toAvatar = avatar->GetAsset()->m_HumanSkeletonIndexArray.Begin();
        const Skeleton& avatarSkeleton = *avatar->GetAsset()->m_AvatarSkeleton.Get();
        for (uint32_t i = 0; i < skeleton.GetNodeCount(); ++i)
        {
            const std::string path = avatar->GetBonePath(avatarSkeleton.m_ID.Begin()[toAvatar[i]]).c_str();
            Transform* t = path.empty() ? &root : FindBelow(root, path.substr(path.rfind('/') + 1).c_str());
            ASSERT_NE(t, nullptr) << path;
            const Vector3f p = t->GetPosition();
            global->m_X.Begin()[i].t = float3{p.x, p.y, p.z};
        }
        EXPECT_NEAR(HumanGetCenterOfMass(human, *global).t.y, human.m_Scale, 1e-3f);
    }
    EXPECT_GT(avatars[1]->GetAsset()->m_Human.Get()->m_Scale, avatars[0]->GetAsset()->m_Human.Get()->m_Scale + 0.3f);

    // A destroyed avatar unbinds its animators first.
    Animator* first = m_Objects[0]->QueryComponent<Animator>();
    DestroyObjectImmediate(avatars[0]);
    EXPECT_FALSE(first->IsHuman());
    Frames(1);
    EXPECT_FALSE(first->IsHuman());
    DestroyObjectImmediate(avatars[1]);
}

// "OnAnimatorIK" hears each layer with an IK pass; the goals it sets in world
// space are reached by the written transforms, and outside it they are
// refused.
// An override layer under a body mask writes only the parts it selects: the
// upper layer raises both arms, its mask lets only the right arm through,
// and the left arm keeps the base layer's pose.
TEST_F(AnimatorComponentTest, ABodyMaskLimitsAHumanoidLayerToItsParts)
{
    AnimationClip* base = MuscleClip(*this, NewClip("Base", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}});
    AnimationClip* arms = MuscleClip(*this, NewClip("Arms", 1.0f), {{"Left Arm Down-Up", 0.8f}, {"Right Arm Down-Up", 0.8f}});
    const int rightArm = FindAnimatorBindingIndex(ComputeNameHash("Right Arm Down-Up"));
    ASSERT_GE(rightArm, static_cast<int>(kBindingMuscleFirst));
    const int bit = 1 + rightArm - kBindingMuscleFirst;
    struct Case
    {
        bool masked;
        bool leftRaised, rightRaised;
    };
    for (const Case& c : {Case{false, true, true}, Case{true, false, true}})
    {
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        AddUpperLayer(d, "Raise", 1);
        if (c.masked)
        {
            d.layers[1].bodyMask[0] = d.layers[1].bodyMask[1] = d.layers[1].bodyMask[2] = 0;
            d.layers[1].bodyMask[bit / 32] = 1u << (bit % 32);
        }
        AnimatorController* controller = NewController(d, {base, arms});
        Avatar* avatar = nullptr;
        Animator* animator = PlayHumanoid(controller, avatar);
        ASSERT_TRUE(animator->IsHuman());
        Transform& root = *animator->GetGameObject().QueryComponent<Transform>();
        const Human& human = *avatar->GetAsset()->m_Human.Get();
        const Skeleton& skeleton = *human.m_Skeleton.Get();
        auto raised = [&](const char* node, int bone) {
            const Quaternionf q = FindBelow(root, node)->GetLocalRotation();
            const float4 rest = AxesDoFToQuaternion(&skeleton.m_AxesArray.Begin()[skeleton.m_Node.Begin()[human.m_HumanBoneIndex[bone]].m_AxesId],
                                                    float3{0, 0, 0});
            return std::fabs(q.x * rest.x + q.y * rest.y + q.z * rest.z + q.w * rest.w) < 0.999f;
        };
        EXPECT_EQ(raised("LArm", kLeftUpperArm), c.leftRaised) << "masked " << c.masked;
        EXPECT_EQ(raised("RArm", kRightUpperArm), c.rightRaised) << "masked " << c.masked;
        DestroyObjectImmediate(avatar);
    }
}

TEST_F(AnimatorComponentTest, AnAdditiveLayerWhoseMaskTurnsOffALimbLeavesItToTheLayerBelow)
{
    // The base holds both arms at 0.2 and the left thumb at 0.3; the additive
    // layer adds 0.5 to both arms and 0.4 to the thumb, under a mask without
    // the left arm's muscles. This rig has no finger bones, so the hand bits
    // count for neither layer.
    AnimationClip* base = MuscleClip(*this, NewClip("Base", 1.0f),
                                     {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Arm Down-Up", 0.2f}, {"Right Arm Down-Up", 0.2f},
                                      {"LeftHand.Thumb.1 Stretched", 0.3f}});
    AnimationClip* wave = MuscleClip(*this, NewClip("Wave", 1.0f),
                                     {{"Left Arm Down-Up", 0.5f}, {"Right Arm Down-Up", 0.5f}, {"LeftHand.Thumb.1 Stretched", 0.4f}});
    const int leftArm = FindAnimatorBindingIndex(ComputeNameHash("Left Arm Down-Up")) - kBindingMuscleFirst;
    const int rightArm = FindAnimatorBindingIndex(ComputeNameHash("Right Arm Down-Up")) - kBindingMuscleFirst;
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    AddUpperLayer(d, "Wave", 1);
    d.layers[1].blendingMode = 1;
    d.layers[1].defaultWeight = 0.5f;
    // Every part but the left arm's muscles (the three "Left Arm" ones follow
    // "Left Arm Down-Up").
    for (int m = leftArm; m < leftArm + 3; ++m)
        d.layers[1].bodyMask[(1 + m) / 32] &= ~(1u << ((1 + m) % 32));
    AnimatorController* controller = NewController(d, {base, wave});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    Animator* animator = figure->QueryComponent<Animator>();
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_FALSE(avatar->GetAsset()->m_Human.Get()->m_HasLeftHand);
    Frames(3);
    ASSERT_TRUE(animator->IsHuman());
    const HumanPose& pose = *animator->GetBindingState().humanBindings->output->m_HumanPose;
    EXPECT_NEAR(pose.m_DoFArray[rightArm], 0.2f + 0.5f * 0.5f, 1e-5f) << "the layer adds by its weight";
    EXPECT_NEAR(pose.m_DoFArray[leftArm], 0.2f, 1e-5f) << "the masked-off limb keeps the base";
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[0], 0.0f) << "no hand: no finger muscles from any layer";
    DestroyObjectImmediate(avatar);
}

// A mirrored humanoid state plays its clip on the other side: the left
// arm's muscle raises the right arm, and a clip that is mirrored itself
// plays as it was made again.
TEST_F(AnimatorComponentTest, AMirroredHumanoidStatePlaysItsClipOnTheOtherSide)
{
    const int leftArm = FindAnimatorBindingIndex(ComputeNameHash("Left Arm Down-Up")) - kBindingMuscleFirst;
    const int rightArm = FindAnimatorBindingIndex(ComputeNameHash("Right Arm Down-Up")) - kBindingMuscleFirst;
    struct Case
    {
        bool stateMirror, clipMirror;
        float left, right;
    } cases[] = {{false, false, 0.6f, 0.0f}, {true, false, 0.0f, 0.6f}, {false, true, 0.0f, 0.6f}, {true, true, 0.6f, 0.0f}};
    for (const Case& c : cases)
    {
        AnimationClip* clip = MuscleClip(*this, NewClip("Wave", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Arm Down-Up", 0.6f}});
        clip->GetMuscleClip()->m_Mirror = c.clipMirror;
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        d.stateMachines[0].states[0].mirror = c.stateMirror;
        AnimatorController* controller = NewController(d, {clip, clip});
        Avatar* avatar = nullptr;
        Animator* animator = PlayHumanoid(controller, avatar);
        ASSERT_TRUE(animator->IsHuman());
        const HumanPose& pose = *animator->GetBindingState().humanBindings->output->m_HumanPose;
        EXPECT_NEAR(pose.m_DoFArray[leftArm], c.left, 1e-5f) << "state " << c.stateMirror << " clip " << c.clipMirror;
        EXPECT_NEAR(pose.m_DoFArray[rightArm], c.right, 1e-5f) << "state " << c.stateMirror << " clip " << c.clipMirror;
        DestroyObjectImmediate(avatar);
    }
}

// An additive humanoid layer turns the body by its clip's turn from the
// reference pose (a rotation relative to the reference's, not the
// difference of the quaternions' components), adds its muscles less the
// reference's, and moves no goal.
TEST_F(AnimatorComponentTest, AnAdditiveHumanoidLayerTurnsTheBodyRelativeToItsReferencePose)
{
    const float s = std::sin(0.5f * 30.0f * 0.017453293f), c = std::cos(0.5f * 30.0f * 0.017453293f);
    const int leftArm = FindAnimatorBindingIndex(ComputeNameHash("Left Arm Down-Up")) - kBindingMuscleFirst;
    // The pose with the lean layer, its clip moving the left foot's goal or not.
    auto play = [&](bool footGoal) {
        AnimationClip* base = MuscleClip(*this, NewClip("Base", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}});
        std::vector<std::pair<const char*, float>> channels = {{"RootT.y", 1.0f}, {"RootQ.x", 0.0f}, {"RootQ.y", s},
                                                               {"RootQ.z", 0.0f}, {"RootQ.w", c},    {"Left Arm Down-Up", 0.5f}};
        std::vector<float> start = {1, 0, s, 0, c, 0.5f}, reference = {1, 0, 0, 0, 1, 0.2f};
        if (footGoal)
        {
            channels.push_back({"LeftFootT.x", 0.3f});
            start.push_back(0.3f);
            reference.push_back(0.0f);
        }
        AnimationClip* lean = MuscleClip(*this, NewClip("Lean", 1.0f), channels);
        const size_t n = channels.size();
        ValueDelta* deltas = BlobArrayOf<ValueDelta>(*lean, n);
        float* pose = BlobArrayOf<float>(*lean, n);
        for (size_t i = 0; i < n; ++i)
        {
            deltas[i] = ValueDelta{start[i], start[i]};
            pose[i] = reference[i];
        }
        ClipMuscleConstant& muscle = *lean->GetMuscleClip();
        muscle.m_ValueArrayDelta.data.Set(deltas);
        muscle.m_ValueArrayDelta.count = static_cast<uint32_t>(n);
        muscle.m_ValueArrayReferencePose.data.Set(pose);
        muscle.m_ValueArrayReferencePose.count = static_cast<uint32_t>(n);
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        AddUpperLayer(d, "Lean", 1);
        d.layers[1].blendingMode = 1;
        d.layers[1].defaultWeight = 1.0f;
        AnimatorController* controller = NewController(d, {base, lean});
        Avatar* avatar = nullptr;
        Animator* animator = PlayHumanoid(controller, avatar);
        EXPECT_TRUE(animator->IsHuman());
        HumanPose out;
        HumanPoseInit(out);
        if (animator->IsHuman())
            out = *animator->GetBindingState().humanBindings->output->m_HumanPose;
        DestroyObjectImmediate(avatar);
        return out;
    };
    const HumanPose out = play(false);
    const float4 q = out.m_RootX.q;
    EXPECT_NEAR(std::fabs(q.y * s + q.w * c), 1.0f, 1e-4f) << "the body turns 30 degrees: " << q.x << " " << q.y << " " << q.z << " " << q.w;
    EXPECT_NEAR(out.m_DoFArray[leftArm], 0.3f, 1e-5f);
    const HumanPose withGoal = play(true);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR((&withGoal.m_GoalArray[0].m_X.t.x)[axis], (&out.m_GoalArray[0].m_X.t.x)[axis], 1e-5f) << "the left foot's goal stays, axis " << axis;
}

// With more than one layer the body is placed from the layers whose body
// mask has the root: an upper layer raising the arms under a mask without
// the root leaves the hips where the base layer puts them; with the root in
// its mask the raised arms move the body's centre, and the hips with it.
TEST_F(AnimatorComponentTest, AnUpperLayerWithoutTheRootLeavesTheBodyWhereTheBaseLayerPutsIt)
{
    AnimationClip* base = MuscleClip(*this, NewClip("Base", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}});
    AnimationClip* arms = MuscleClip(*this, NewClip("Arms", 1.0f),
                                     {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Arm Down-Up", 1.0f}, {"Right Arm Down-Up", 1.0f}});
    auto hips = [&](float weight, bool root) {
        AnimatorControllerDescription d = TwoStatesAndATrigger();
        AddUpperLayer(d, "Raise", 1);
        d.layers[1].defaultWeight = weight;
        if (!root)
            d.layers[1].bodyMask[0] &= ~1u;
        AnimatorController* controller = NewController(d, {base, arms});
        Avatar* avatar = nullptr;
        Animator* animator = PlayHumanoid(controller, avatar);
        EXPECT_TRUE(animator->IsHuman());
        const Vector3f p = FindBelow(*animator->GetGameObject().QueryComponent<Transform>(), "Hips")->GetPosition();
        DestroyObjectImmediate(avatar);
        return p;
    };
    const Vector3f still = hips(0, true);
    EXPECT_GT(Magnitude(hips(1, true) - still), 1e-3f) << "with the root the raised arms move the body";
    EXPECT_LT(Magnitude(hips(1, false) - still), 1e-5f) << "without the root the body stays";
}

TEST_F(AnimatorComponentTest, TwoOutputsMixAHumanoidsPoseByTheirWeights)
{
    // The controller's layers give one pose, a script's clip output another
    // through its values; each weighs half.
    AnimationClip* base = MuscleClip(*this, NewClip("Base", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Arm Down-Up", 0.2f}});
    AnimationClip* raise = MuscleClip(*this, NewClip("Raise", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Arm Down-Up", 0.8f}});
    const int leftArm = FindAnimatorBindingIndex(ComputeNameHash("Left Arm Down-Up")) - kBindingMuscleFirst;
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {base, raise});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    Animator* animator = figure->QueryComponent<Animator>();
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimationClipPlayable* clip = VELMO_NEW(AnimationClipPlayable, kMemDirector);
    graph->AddPlayable(*clip);
    clip->SetClip(raise);
    AnimationPlayableOutput* output = PlayScriptGraph(*graph, *clip, *animator);
    animator->GetOutput()->SetWeight(0.5f);
    output->SetWeight(0.5f);
    Frames(3);
    ASSERT_TRUE(animator->IsHuman());
    const HumanPose& pose = *animator->GetBindingState().humanBindings->output->m_HumanPose;
    // In turn from the reset pose (muscle 0): 0.5 of the way to 0.2, then
    // 0.5 of the way from there to 0.8.
    const float afterBase = 0.5f * 0.2f;
    EXPECT_NEAR(pose.m_DoFArray[leftArm], afterBase + 0.5f * (0.8f - afterBase), 1e-5f);
    output->ReleaseTarget(animator);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
    DestroyObjectImmediate(avatar);
}

// A blend of two clips turning the body by q and by -q (the same turn) keeps
// the turn: the mix accumulates the human poses' rotations sign-aligned, where
// their channel values alone would cancel out.
TEST_F(AnimatorComponentTest, ABlendOfOppositeSignedBodyTurnsKeepsTheTurn)
{
    const float h = std::sqrt(0.5f);
    AnimationClip* left = MuscleClip(*this, NewClip("Left", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.y", h}, {"RootQ.w", h}});
    AnimationClip* right = MuscleClip(*this, NewClip("Right", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.y", -h}, {"RootQ.w", -h}});
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.parameters.push_back({"A", 1, 0.5f});
    d.parameters.push_back({"B", 1, 0.5f});
    AnimatorMotionDescription both;
    both.nodes.resize(3);
    both.nodes[0].blendType = kBlendDirect;
    both.nodes[0].children = {1, 2};
    both.nodes[0].directParameters = {"A", "B"};
    both.nodes[1].clip = 0;
    both.nodes[2].clip = 1;
    d.stateMachines[0].states[0].motions = {both};
    AnimatorController* controller = NewController(d, {left, right});
    Avatar* avatar = nullptr;
    Animator* animator = PlayHumanoid(controller, avatar);
    ASSERT_TRUE(animator->IsHuman());
    const float4 q = animator->GetBindingState().humanBindings->output->m_HumanPose->m_RootX.q;
    EXPECT_NEAR(std::fabs(q.y * h + q.w * h), 1.0f, 1e-4f);
    DestroyObjectImmediate(avatar);
}

TEST_F(AnimatorComponentTest, OnAnimatorIKMovesTheHandToItsGoal)
{
    AnimationClip* clip = MuscleClip(*this, NewClip("Pose", 1.0f),
                                     {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Forearm Stretch", 0.2f}, {"Right Forearm Stretch", 0.2f}});
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {clip, clip});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    figure->QueryComponent<Transform>()->SetPosition(Vector3f(3, 0, -2));
    ASSERT_NE(AddComponentByName(*figure, "IKProbe", nullptr), nullptr);
    Animator* animator = figure->QueryComponent<Animator>();
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    Frames(1);
    Transform& hand = *FindBelow(*figure->QueryComponent<Transform>(), "LHand");
    const Vector3f goal = hand.GetPosition() + Vector3f(0.1f, 0.25f, 0.2f);
    std::vector<int> layers;
    IKProbe::onAnimatorIK = [&](IKProbe& probe, int layer) {
        layers.push_back(layer);
        Animator* a = probe.GetGameObject().QueryComponent<Animator>();
        a->SetIKPosition(kLeftHandGoal, goal);
        a->SetIKPositionWeight(kLeftHandGoal, 1);
    };
    Frames(2);
    EXPECT_EQ(layers, (std::vector<int>{0, 0}));
    const Vector3f reached = hand.GetPosition();
    EXPECT_NEAR(reached.x, goal.x, 2e-3f);
    EXPECT_NEAR(reached.y, goal.y, 2e-3f);
    EXPECT_NEAR(reached.z, goal.z, 2e-3f);

    IKProbe::onAnimatorIK = nullptr;
    LogCapture::Clear();
    animator->SetIKPositionWeight(kLeftHandGoal, 1);
    bool warned = false;
    for (const CapturedLog& e : LogCapture::Entries())
        warned = warned || e.message.find("can only be called from OnAnimatorIK") != std::string::npos;
    EXPECT_TRUE(warned);
    Frames(1);
    EXPECT_GT(std::fabs(hand.GetPosition().y - goal.y), 0.05f);
    DestroyObjectImmediate(avatar);
}

// A humanoid played by a script graph's controller playable alone hears
// "OnAnimatorIK" for the layers of that controller that ask for an IK pass.
TEST_F(AnimatorComponentTest, AScriptGraphsControllerGivesAHumanoidItsIKPass)
{
    AnimationClip* clip = MuscleClip(*this, NewClip("Pose", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Forearm Stretch", 0.2f}});
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    AddUpperLayer(d, "Raise", 1);
    d.layers[0].ikPass = false;
    AnimatorController* controller = NewController(d, {clip, clip});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    ASSERT_NE(AddComponentByName(*figure, "IKProbe", nullptr), nullptr);
    Animator* animator = figure->QueryComponent<Animator>();
    animator->SetAvatar(avatar);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimatorControllerPlayable* c = VELMO_NEW(AnimatorControllerPlayable, kMemDirector);
    graph->AddPlayable(*c);
    c->SetAnimatorController(controller);
    PlayScriptGraph(*graph, *c, *animator);
    std::vector<int> layers;
    IKProbe::onAnimatorIK = [&](IKProbe&, int layer) { layers.push_back(layer); };
    Frames(2);
    IKProbe::onAnimatorIK = nullptr;
    EXPECT_TRUE(animator->IsHuman());
    EXPECT_EQ(layers, (std::vector<int>{1, 1}));
    GetDirectorManager().DestroyGraph(graph->GetHandle());
    DestroyObjectImmediate(avatar);
}

// A state with foot IK makes its clip's foot goals the feet's IK goals: a
// goal moved by d moves the foot by d at the rig's scale. Without foot IK
// the feet stay where the muscles put them, whatever the goals say.
// "OnAnimatorIK" reads the bones where this frame's animation puts them,
// not where the last frame left them.
TEST_F(AnimatorComponentTest, OnAnimatorIKSeesThisFramesPose)
{
    AnimationClip* clip = MuscleClip(*this, NewClip("Pose", 1.0f),
                                     {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Forearm Stretch", -0.8f}, {"Left Arm Down-Up", 0.6f}});
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {clip, clip});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    ASSERT_NE(AddComponentByName(*figure, "IKProbe", nullptr), nullptr);
    Animator* animator = figure->QueryComponent<Animator>();
    Transform& hand = *FindBelow(*figure->QueryComponent<Transform>(), "LHand");
    const Vector3f rest = hand.GetPosition();
    std::vector<Vector3f> seen;
    IKProbe::onAnimatorIK = [&](IKProbe&, int) { seen.push_back(hand.GetPosition()); };
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    Frames(1);
    IKProbe::onAnimatorIK = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    const Vector3f posed = hand.GetPosition();
    ASSERT_GT(Magnitude(posed - rest), 0.01f) << "the clip moves the hand";
    EXPECT_NEAR(seen[0].x, posed.x, 1e-4f);
    EXPECT_NEAR(seen[0].y, posed.y, 1e-4f);
    EXPECT_NEAR(seen[0].z, posed.z, 1e-4f);
    DestroyObjectImmediate(avatar);
}

TEST_F(AnimatorComponentTest, FootIKMakesTheFeetFollowTheClipsFootGoals)
{
    const Vector3f lifts[] = {Vector3f(0, 0, 0), Vector3f(0.02f, 0.06f, 0.04f)};
    Vector3f feet[2][2];
    float scale = 0;
    for (int ik = 0; ik < 2; ++ik)
        for (int lift = 0; lift < 2; ++lift)
        {
            const Vector3f& d = lifts[lift];
            AnimationClip* clip = MuscleClip(*this, NewClip("Pose", 1.0f),
                                             {{"RootT.y", 1.0f},
                                              {"RootQ.w", 1.0f},
                                              {"Left Upper Leg Front-Back", 0.3f},
                                              {"Left Lower Leg Stretch", 0.3f},
                                              {"LeftFootT.x", -0.1f + d.x},
                                              {"LeftFootT.y", 0.15f + d.y},
                                              {"LeftFootT.z", 0.05f + d.z},
                                              {"LeftFootQ.w", 1.0f}});
            AnimatorControllerDescription description = TwoStatesAndATrigger();
            description.stateMachines[0].states[0].ikOnFeet = ik == 1;
            AnimatorController* controller = NewController(description, {clip, clip});
            Avatar* avatar = nullptr;
            Animator* animator = PlayHumanoid(controller, avatar);
            ASSERT_TRUE(animator->IsHuman());
            scale = avatar->GetAsset()->m_Human.Get()->m_Scale;
            feet[ik][lift] = FindBelow(*animator->GetGameObject().QueryComponent<Transform>(), "LFoot")->GetPosition();
            animator->SetAvatar(nullptr);
            DestroyObjectImmediate(avatar);
        }
    const Vector3f without = feet[0][1] - feet[0][0];
    EXPECT_LT(Magnitude(without), 1e-5f) << "no foot IK: the goals do nothing";
    const Vector3f with = feet[1][1] - feet[1][0];
    EXPECT_NEAR(with.x, scale * lifts[1].x, 2e-3f);
    EXPECT_NEAR(with.y, scale * lifts[1].y, 2e-3f);
    EXPECT_NEAR(with.z, scale * lifts[1].z, 2e-3f);
}

// The feet spacing parts the feet sideways in the world: a figure lying on
// its back (its up along the world's z) has that sideways step turned
// vertical, where it is dropped; standing, the step parts the feet.
TEST_F(AnimatorComponentTest, FeetSpacingPartsTheFeetInTheWorldsHorizontalPlane)
{
    AnimationClip* clip = MuscleClip(*this, NewClip("Pose", 1.0f),
                                     {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Upper Leg Front-Back", 0.3f}, {"LeftFootT.x", -0.1f},
                                      {"LeftFootT.y", 0.15f}, {"LeftFootT.z", 0.05f}, {"LeftFootQ.w", 1.0f}});
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {clip, clip});
    auto foot = [&](float spacing, const Quaternionf& rotation) {
        AvatarDescription rig = HumanoidRigDescription(1.0f, 0.7f);
        rig.feetSpacing = spacing;
        Avatar* avatar = nullptr;
        GameObject* figure = HumanoidFigure(rig, m_Objects, avatar);
        figure->QueryComponent<Transform>()->SetRotation(rotation);
        Animator* animator = figure->QueryComponent<Animator>();
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller);
        Frames(3);
        EXPECT_TRUE(animator->IsHuman());
        const Vector3f p = FindBelow(*figure->QueryComponent<Transform>(), "LFoot")->GetPosition();
        animator->SetAvatar(nullptr);
        DestroyObjectImmediate(avatar);
        return p;
    };
    const Quaternionf standing = Quaternionf::identity();
    const Quaternionf lying = EulerToQuaternion(Vector3f(-1.5707963f, 0, 0));
    EXPECT_GT(Magnitude(foot(0.1f, standing) - foot(0, standing)), 0.02f) << "standing, the feet part";
    EXPECT_LT(Magnitude(foot(0.1f, lying) - foot(0, lying)), 1e-3f) << "lying, the step is vertical and dropped";
}

// Root motion: motion curves that walk 2 units a second along the clip's x
// move the animator's object by each frame's step, turned by the object's
// own rotation. A component hearing "OnAnimatorMove" takes the motion over:
// the object stays and the step is there to read. Without root motion
// applied the object stays too.
TEST_F(AnimatorComponentTest, RootMotionMovesTheObjectUnlessOnAnimatorMoveTakesIt)
{
    AnimationClip* stride = MotionClip("Stride", 1.0f, 2.0f);
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {stride, stride});
    GameObject* root = NewObject("Walker", nullptr, {"Transform", "Animator", "MoveProbe"});
    Transform& t = *root->QueryComponent<Transform>();
    t.SetPosition(Vector3f(1, 0, 0));
    t.SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    Animator* a = root->QueryComponent<Animator>();
    a->SetRuntimeAnimatorController(controller);
    a->SetApplyRootMotion(true);
    Frames(2);
    const Vector3f start = t.GetPosition();
    Frames(4);
    const float step = 2.0f * kFrameTime;
    EXPECT_NEAR(t.GetPosition().z, start.z - 4 * step, 1e-3f);
    EXPECT_NEAR(t.GetPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(a->GetDeltaPosition().z, -step, 1e-4f);
    EXPECT_NEAR(a->GetVelocity().z, -2.0f, 1e-3f);
    EXPECT_NEAR(a->GetAngularVelocity().y, 0.0f, 1e-6f);

    int heard = 0;
    MoveProbe::onAnimatorMove = [&](MoveProbe& probe) {
        ++heard;
        EXPECT_EQ(probe.GetGameObject().QueryComponent<Animator>(), a);
        EXPECT_NE(GetDisallowedCallMask() & kDisallowImmediateDestruction, 0) << "scripts may not destroy immediately here";
    };
    const Vector3f held = t.GetPosition();
    Frames(3);
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(GetDisallowedCallMask() & kDisallowImmediateDestruction, 0);
    EXPECT_NEAR(t.GetPosition().z, held.z, 1e-6f);
    EXPECT_NEAR(a->GetDeltaPosition().z, -step, 1e-4f);

    MoveProbe::onAnimatorMove = nullptr;
    a->SetApplyRootMotion(false);
    Frames(2);
    EXPECT_NEAR(t.GetPosition().z, held.z, 1e-6f);
}

// With root motion applied, a body that moves itself (a rigid body's
// handler) takes the animator's move every frame, also when the clips carry
// no motion: a zero step at the animator's rotation and no gravity weight.
TEST_F(AnimatorComponentTest, ABodyTakesTheRootMotionOfClipsWithoutMotion)
{
    Animator* a = Character();
    a->GetGameObject().AddComponent(static_cast<BodyProbe*>(
        Object::Produce(TypeOf<BodyProbe>(), TypeOf<BodyProbe>(), 0, kMemBaseObject, kCreateObjectDefault)));
    Transform& t = *a->GetGameObject().QueryComponent<Transform>();
    const Quaternionf turned(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
    t.SetRotation(turned);
    a->SetApplyRootMotion(true);
    std::vector<BuiltinRootMotionData> heard;
    BodyProbe::onMoveBuiltin = [&](BodyProbe&, const BuiltinRootMotionData& d) { heard.push_back(d); };
    Frames(3);
    ASSERT_EQ(heard.size(), 3u);
    for (const BuiltinRootMotionData& d : heard)
    {
        EXPECT_EQ(d.deltaPosition, Vector3f(0, 0, 0));
        EXPECT_NEAR(std::fabs(Dot(d.rotation, turned)), 1.0f, 1e-5f);
        EXPECT_EQ(d.gravityWeight, 0.0f);
    }
    // Root motion off: no move to take.
    a->SetApplyRootMotion(false);
    Frames(2);
    EXPECT_EQ(heard.size(), 3u);
}

// Root motion tells a body how much of gravity to keep: all of it under a
// generic clip, or what the clip's "GravityWeight" curve says.
TEST_F(AnimatorComponentTest, TheRootMotionCarriesTheGravityWeightToTheBody)
{
    AnimationClip* stride = MotionClip("Stride", 1.0f, 2.0f);
    AnimationClip* hop = MotionClip("Hop", 1.0f, 2.0f);
    // Hop also has a constant "GravityWeight" curve of 0.25 after its
    // motion curves.
    {
        Clip* data = hop->GetMuscleClip()->m_Clip.Get();
        float* constants = BlobArrayOf<float>(*hop, 2);
        constants[0] = 1;
        constants[1] = 0.25f;
        data->m_ConstantClip.data.data.Set(constants);
        data->m_ConstantClip.data.count = 2;
        GenericBinding gravity;
        gravity.attribute = ComputeNameHash("GravityWeight");
        gravity.typeID = 95;
        hop->GetBindingConstant().genericBindings.push_back(gravity);
        ValueDelta* deltas = BlobArrayOf<ValueDelta>(*hop, 3);
        deltas[0] = ValueDelta{0, 2.0f};
        deltas[1] = ValueDelta{1, 1};
        deltas[2] = ValueDelta{0.25f, 0.25f};
        hop->GetMuscleClip()->m_ValueArrayDelta.data.Set(deltas);
        hop->GetMuscleClip()->m_ValueArrayDelta.count = 3;
    }
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {stride, hop});
    GameObject* root = NewObject("Walker", nullptr, {"Transform", "Animator", "BodyProbe"});
    Animator* a = root->QueryComponent<Animator>();
    a->SetRuntimeAnimatorController(controller);
    a->SetApplyRootMotion(true);
    std::vector<BuiltinRootMotionData> heard;
    BodyProbe::onMoveBuiltin = [&](BodyProbe&, const BuiltinRootMotionData& d) { heard.push_back(d); };
    Frames(3);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().gravityWeight, 1.0f);
    EXPECT_NEAR(heard.back().deltaPosition.x, 2.0f * kFrameTime, 1e-4f) << "the body moves itself";
    EXPECT_EQ(root->QueryComponent<Transform>()->GetPosition(), Vector3f(0, 0, 0));
    a->SetTrigger(ComputeNameHash("Go"));
    Frames(5);
    ASSERT_EQ(Current(*a), "Walk");
    EXPECT_NEAR(heard.back().gravityWeight, 0.25f, 1e-6f);
}

// A pass started inside another (an animator shown again is evaluated at
// once, here from a script's "OnAnimatorMove") leaves the outer pass its own
// animators: the walkers after the one whose script ran still move.
TEST_F(AnimatorComponentTest, APassStartedInsideAnotherLeavesTheOuterPassItsAnimators)
{
    AnimationClip* stride = MotionClip("Stride", 1.0f, 2.0f);
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {stride, stride});
    std::vector<Transform*> walkers;
    for (int i = 0; i < 3; ++i)
    {
        GameObject* root = i == 0 ? NewObject("Walker", nullptr, {"Transform", "Animator", "MoveProbe"})
                                  : NewObject("Walker", nullptr, {"Transform", "Animator"});
        Animator* a = root->QueryComponent<Animator>();
        a->SetRuntimeAnimatorController(controller);
        a->SetApplyRootMotion(true);
        walkers.push_back(root->QueryComponent<Transform>());
    }
    Animator* hidden = Character("Hidden");
    Renderer* renderer = static_cast<Renderer*>(AddComponentByName(Hips(*hidden).GetGameObject(), "MeshRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    hidden->SetCullingMode(kPauseWhenInvisible);
    Frames(2);
    ASSERT_FALSE(hidden->IsVisible());
    std::vector<Vector3f> before;
    for (Transform* t : walkers)
        before.push_back(t->GetPosition());

    bool shown = false;
    MoveProbe::onAnimatorMove = [&](MoveProbe&) {
        if (shown)
            return;
        shown = true;
        renderer->BecameVisible();
        renderer->SetSceneHandle(0);
        renderer->InvokeEventCallbacks(kRendererBecameVisibleEvent);
    };
    Frames(1);
    MoveProbe::onAnimatorMove = nullptr;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(hidden->IsVisible());
    EXPECT_NEAR(Hips(*hidden).GetLocalPosition().x, 5.0f, 1e-5f) << "shown again, the pose is evaluated at once";
    const float step = 2.0f * kFrameTime;
    for (size_t i = 0; i < walkers.size(); ++i)
    {
        const Vector3f d = walkers[i]->GetPosition() - before[i];
        const float moved = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        EXPECT_NEAR(moved, i == 0 ? 0.0f : step, 1e-4f) << "walker " << i;
    }
}
} // namespace

// A layer's skeleton mask keeps the transforms it weighs, and the root
// itself whenever it weighs anything.
TEST_F(AnimatorComponentTest, ASkeletonMaskPassesItsTransformsAndTheRoot)
{
    AnimationClip* base = MovingClip("Base", "", 1.0f, 0, 5.0f);
    AnimationClip* top = MovingClip("Top", "", 1.0f, 0, 8.0f);
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.stateMachines.push_back(d.stateMachines[0]);
    d.stateMachines[1].name = "Upper";
    d.stateMachines[1].states[0].motions = {ClipMotion(2)};
    AnimatorLayerDescription upper;
    upper.name = "Upper";
    upper.stateMachine = 1;
    d.layers.push_back(upper);
    struct Case
    {
        const char* mask;
        float weight, rootX;
    };
    const Case cases[] = {{"Hips", 1.0f, 8.0f}, {"Hips", 0.0f, 5.0f}, {"Spine", 1.0f, 8.0f}};
    for (const Case& c : cases)
    {
        d.layers[1].skeletonMask = {{c.mask, c.weight}};
        GameObject* root = NewObject("Masked", nullptr, {"Transform", "Animator"});
        NewObject("Hips", root, {"Transform"});
        Animator* a = root->QueryComponent<Animator>();
        a->SetRuntimeAnimatorController(NewController(d, {base, base, top}));
        Frames(2);
        EXPECT_NEAR(root->QueryComponent<Transform>()->GetLocalPosition().x, c.rootX, 1e-5f) << c.mask << " " << c.weight;
    }
}

// A layer above the base that has a skeleton mask moves the root only when
// its mask weighs the avatar's root-motion bone: without an avatar the base
// layer's stride is the character's; an unmasked layer at full weight takes
// the root over.
namespace
{
// The two-state controller with a second layer "Upper" whose state plays
// clip 2, blended by `blendingMode`.
AnimatorControllerDescription WithUpperLayer(int blendingMode)
{
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.stateMachines.push_back(d.stateMachines[0]);
    d.stateMachines[1].name = "Upper";
    d.stateMachines[1].states[0].motions = {ClipMotion(2)};
    AnimatorLayerDescription upper;
    upper.name = "Upper";
    upper.stateMachine = 1;
    upper.blendingMode = blendingMode;
    d.layers.push_back(upper);
    return d;
}
} // namespace

TEST_F(AnimatorComponentTest, AMaskedLayerLeavesTheRootMotionToTheBaseLayer)
{
    AnimationClip* stride = MotionClip("Stride", 1.0f, 2.0f);
    AnimationClip* dash = MotionClip("Dash", 1.0f, 6.0f);
    AnimatorControllerDescription d = WithUpperLayer(0);
    for (bool masked : {false, true})
    {
        d.layers[1].skeletonMask.clear();
        if (masked)
            d.layers[1].skeletonMask = {{"Hips", 1.0f}};
        AnimatorController* controller = NewController(d, {stride, stride, dash});
        GameObject* root = NewObject(masked ? "Masked" : "Open", nullptr, {"Transform", "Animator"});
        NewObject("Hips", root, {"Transform"});
        Animator* a = root->QueryComponent<Animator>();
        a->SetRuntimeAnimatorController(controller);
        a->SetApplyRootMotion(true);
        Frames(3);
        EXPECT_NEAR(a->GetVelocity().x, masked ? 2.0f : 6.0f, 1e-3f) << (masked ? "masked" : "open");
    }
}

// The clips of an additive layer give no step of their own: their motion
// records come out with no time, no velocity and identity step transforms,
// and the character moves by the base layer's stride.
TEST_F(AnimatorComponentTest, AnAdditiveLayersClipsGiveNoMotionStep)
{
    AnimationClip* stride = MotionClip("Stride", 1.0f, 2.0f);
    AnimationClip* dash = MotionClip("Dash", 1.0f, 6.0f);
    m_Controller = NewController(WithUpperLayer(1), {stride, stride, dash});
    Animator* a = Character();
    a->SetApplyRootMotion(true);
    Frames(3);
    EXPECT_NEAR(a->GetVelocity().x, 2.0f, 1e-3f);
    AnimatorControllerPlayable* controller = a->GetControllerPlayable();
    ASSERT_NE(controller, nullptr);
    ASSERT_GT(controller->GetInputCount(), 0);
    AnimationLayerMixerPlayable* layers = AnimationPlayableCast<AnimationLayerMixerPlayable>(controller->GetInput(0).playable);
    ASSERT_NE(layers, nullptr);
    for (int layer : {0, 1})
    {
        const PoseNode* buffer = layers->GetLayerBuffer(layer);
        ASSERT_TRUE(buffer && buffer->motion) << layer;
        const RootMotionRecord& m = *buffer->motion;
        if (layer == 0)
        {
            EXPECT_GT(m.deltaTime, 0.0f);
            continue;
        }
        EXPECT_EQ(m.deltaTime, 0.0f);
        EXPECT_EQ(m.velocity.x, 0.0f);
        EXPECT_EQ(m.motionStopX.t.x, 0.0f);
        EXPECT_EQ(m.motionStopX.q.w, 1.0f);
    }
}

namespace
{
// A humanoid walk: the body at its standing height goes forward 1.2 units a
// second and turns by `turn` radians over the clip, written as the data tool
// writes clips.
AnimationClip* HumanoidWalk(AnimatorTest& test, AnimationClip* clip, float turn = 0)
{
    MuscleClipDescription d;
    d.loopTime = true;
    d.sampleRate = 10;
    d.curves = {{"RootT.y", {{0, 1.0f}}},
                {"RootT.z", {{0, 0.0f}, {1, 1.2f}}},
                {"RootQ.y", {{0, 0.0f}, {1, std::sin(turn / 2)}}},
                {"RootQ.w", {{0, 1.0f}, {1, std::cos(turn / 2)}}},
                {"Spine Front-Back", {{0, -0.2f}}}};
    std::string error;
    EXPECT_TRUE(BuildMuscleClip(d, *clip, error)) << error;
    (void)test;
    return clip;
}
} // namespace

// Humanoid root motion: the object moves by the clip's body travel at the
// rig's scale while the hips keep their height above it; without root
// motion applied the figure walks in place.
TEST_F(AnimatorComponentTest, HumanoidRootMotionMovesTheObjectByTheBodyTravel)
{
    AnimationClip* walk = HumanoidWalk(*this, NewClip("Walk", 1.0f));
    const ClipMuscleConstant& m = *walk->GetMuscleClip();
    EXPECT_EQ(m.m_IndexArray[kBindingRootFirst + 1], 1); // RootT.y, the first constant after the dense RootT.z
    EXPECT_NEAR(m.m_ValueArrayDelta.Begin()[0].m_Stop, 1.2f, 1e-6f);
    EXPECT_NEAR(m.m_StopX.t.z, 1.2f, 1e-6f);
    EXPECT_NEAR(m.m_AverageSpeed.z, 1.2f, 1e-5f);
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {walk, walk});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    Transform& root = *figure->QueryComponent<Transform>();
    root.SetPosition(Vector3f(2, 0, 0));
    Animator* a = figure->QueryComponent<Animator>();
    a->SetAvatar(avatar);
    a->SetRuntimeAnimatorController(controller);
    a->SetApplyRootMotion(true);
    const float k = avatar->GetAsset()->m_Human.Get()->m_Scale;
    Frames(2);
    const Vector3f start = root.GetPosition();
    Transform& hips = *FindBelow(root, "Hips");
    const float height = hips.GetPosition().y;
    EXPECT_GT(height, 0.5f * k);
    const float offset = hips.GetPosition().z - start.z;
    Frames(5);
    EXPECT_NEAR(root.GetPosition().z - start.z, 5 * 1.2f * kFrameTime * k, 1e-3f);
    EXPECT_NEAR(root.GetPosition().x, 2.0f, 1e-4f);
    EXPECT_NEAR(a->GetVelocity().z, 1.2f * k, 1e-3f);
    // The hips ride along at their height.
    EXPECT_NEAR(hips.GetPosition().y, height, 1e-3f);
    EXPECT_NEAR(hips.GetPosition().z - root.GetPosition().z, offset, 1e-3f);

    a->SetApplyRootMotion(false);
    const Vector3f held = root.GetPosition();
    const float hipsZ = hips.GetPosition().z;
    Frames(4);
    EXPECT_NEAR(root.GetPosition().z, held.z, 1e-6f);
    EXPECT_NEAR(hips.GetPosition().z, hipsZ, 1e-3f);
    EXPECT_NEAR(hips.GetPosition().y, height, 1e-3f);
    DestroyObjectImmediate(avatar);
}

// A turning walk turns the object by the clip's heading change.
TEST_F(AnimatorComponentTest, HumanoidRootMotionTurnsTheObject)
{
    const float turn = 0.5f;
    AnimationClip* walk = HumanoidWalk(*this, NewClip("Turn", 1.0f), turn);
    EXPECT_NEAR(walk->GetMuscleClip()->m_AverageAngularSpeed, turn, 1e-5f);
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {walk, walk});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    Transform& root = *figure->QueryComponent<Transform>();
    Animator* a = figure->QueryComponent<Animator>();
    a->SetAvatar(avatar);
    a->SetRuntimeAnimatorController(controller);
    a->SetApplyRootMotion(true);
    Frames(2);
    const Quaternionf before = root.GetRotation();
    Frames(4);
    const Quaternionf after = root.GetRotation();
    const float angle = 2.0f * (std::atan2(after.y, after.w) - std::atan2(before.y, before.w));
    EXPECT_NEAR(angle, 4 * turn * kFrameTime, 2e-3f);
    // Linear keys on the quaternion turn it a little unevenly.
    EXPECT_NEAR(a->GetAngularVelocity().y, turn, 5e-3f);
    DestroyObjectImmediate(avatar);
}

// Curves on the components of a bone's transform, written as the data tool
// writes clips, move the bone: its scale grows along x, its tip slides and
// the bone turns about y by Euler angles, each at the clip's time.
TEST_F(AnimatorComponentTest, TransformComponentCurvesMoveTheBonesBelowTheAnimator)
{
    GameObject* root = NewObject("Rig", nullptr, {"Transform", "Animator"});
    Transform& bone = *NewObject("Bone", root, {"Transform"})->QueryComponent<Transform>();
    Transform& tip = *NewObject("Tip", bone.GetGameObjectPtr(), {"Transform"})->QueryComponent<Transform>();
    const TypeRecord* transform = TypeOf<Transform>();
    MuscleClipDescription d;
    d.loopTime = true;
    d.sampleRate = 10;
    // Components out of order and split by another curve still make one vector.
    d.curves = {{"", {{0, 2.0f}}, "Bone", transform, "m_LocalScale.y"},
                {"", {{0, 1.0f}, {1, 3.0f}}, "Bone", transform, "m_LocalScale.x"},
                {"", {{0, 0.0f}, {1, 90.0f}}, "Bone", transform, "m_LocalEuler.y"},
                {"RootT.y", {{0, 1.0f}}},
                {"", {{0, 0.5f}}, "Bone", transform, "m_LocalScale.z"},
                {"", {{0, 0.0f}}, "Bone", transform, "m_LocalEuler.x"},
                {"", {{0, 0.0f}}, "Bone", transform, "m_LocalEuler.z"},
                {"", {{0, 0.0f}, {1, -2.0f}}, "Bone/Tip", transform, "m_LocalPosition.z"},
                {"", {{0, 0.25f}}, "Bone/Tip", transform, "m_LocalPosition.y"},
                {"", {{0, 0.0f}}, "Bone/Tip", transform, "m_LocalPosition.x"},
                // A vector constant over the clip is stored with the constants.
                {"", {{0, 0.5f}}, "Bone/Tip", transform, "m_LocalScale.x"},
                {"", {{0, 0.75f}}, "Bone/Tip", transform, "m_LocalScale.y"},
                {"", {{0, 1.25f}}, "Bone/Tip", transform, "m_LocalScale.z"}};
    AnimationClip* clip = NewClip("Grow", 1.0f);
    std::string error;
    ASSERT_TRUE(BuildMuscleClip(d, *clip, error)) << error;
    root->QueryComponent<Animator>()->SetRuntimeAnimatorController(NewController(TwoStatesAndATrigger(), {clip, clip}));
    Animator& a = *root->QueryComponent<Animator>();
    for (int steps : {3, 4, 2})
    {
        Frames(steps);
        AnimatorStateInfo info;
        ASSERT_TRUE(a.GetAnimatorStateInfo(0, 0, info));
        const float t = info.m_NormalizedTime - std::floor(info.m_NormalizedTime);
        SCOPED_TRACE(t);
        const Vector3f scale = bone.GetLocalScale();
        EXPECT_NEAR(scale.x, 1 + 2 * t, 1e-4f);
        EXPECT_NEAR(scale.y, 2.0f, 1e-5f);
        EXPECT_NEAR(scale.z, 0.5f, 1e-5f);
        const Quaternionf q = bone.GetLocalRotation();
        const float half = 0.5f * 90.0f * t * 0.017453292f;
        EXPECT_NEAR(std::fabs(q.y), std::sin(half), 1e-4f);
        EXPECT_NEAR(std::fabs(q.w), std::cos(half), 1e-4f);
        const Vector3f at = tip.GetLocalPosition();
        EXPECT_NEAR(at.x, 0.0f, 1e-5f);
        EXPECT_NEAR(at.y, 0.25f, 1e-5f);
        EXPECT_NEAR(at.z, -2 * t, 1e-4f);
        const Vector3f tipScale = tip.GetLocalScale();
        EXPECT_NEAR(tipScale.x, 0.5f, 1e-5f);
        EXPECT_NEAR(tipScale.y, 0.75f, 1e-5f);
        EXPECT_NEAR(tipScale.z, 1.25f, 1e-5f);
    }
}

// The builder refuses what it cannot record.
TEST_F(AnimatorComponentTest, MuscleClipBuilderRefusesBadDescriptions)
{
    // Each case names the part of the message that says why.
    struct Case { const char* why; MuscleClipDescription d; };
    std::vector<Case> cases(5);
    cases[0] = {"unknown animator channel", {}};
    cases[0].d.curves = {{"Tail Wag", {{0, 1}}}};
    cases[1] = {"has two curves", {}};
    cases[1].d.curves = {{"RootT.x", {{0, 1}}}, {"RootT.x", {{0, 2}}}};
    cases[2] = {"has no keys", {}};
    cases[2].d.curves = {{"RootT.x", {}}};
    cases[3] = {"in time order", {}};
    cases[3].d.curves = {{"RootT.x", {{0.5f, 1}, {0.2f, 2}}}};
    cases[4] = {"stop time after its start", {}};
    cases[4].d.stopTime = 0;
    // 20 curves of a million frames: more samples than a clip may hold.
    cases.push_back({"2^24 samples", {}});
    cases[5].d.stopTime = 1000;
    cases[5].d.sampleRate = 1000;
    for (const char* channel : {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w", "MotionT.x", "MotionT.y", "MotionT.z",
                                "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w", "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right",
                                "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right"})
        cases[5].d.curves.push_back({channel, {{0, 0}, {1000, 1}}});
    // Transform curves: a vector missing a component, a field no transform
    // curve animates, a repeated component, a rotation given two ways.
    const TypeRecord* transform = TypeOf<Transform>();
    cases.push_back({"m_LocalScale.y, m_LocalScale.z has none", {}});
    cases.back().d.curves = {{"", {{0, 1}, {1, 2}}, "Bone", transform, "m_LocalScale.x"}};
    cases.push_back({"is no transform curve", {}});
    cases.back().d.curves = {{"", {{0, 1}}, "Bone", transform, "m_LocalScale"}};
    cases.push_back({"has two curves", {}});
    cases.back().d.curves = {{"", {{0, 1}}, "Bone", transform, "m_LocalPosition.x"}, {"", {{0, 2}}, "Bone", transform, "m_LocalPosition.x"}};
    cases.push_back({"both m_LocalRotation and m_LocalEuler", {}});
    for (const char* attribute : {"m_LocalEuler.x", "m_LocalEuler.y", "m_LocalEuler.z", "m_LocalRotation.w"})
        cases.back().d.curves.push_back({"", {{0, 0}}, "Bone", transform, attribute});
    for (const Case& c : cases)
    {
        AnimationClip* clip = NewClip("Bad", 1.0f);
        std::string error;
        EXPECT_FALSE(BuildMuscleClip(c.d, *clip, error)) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        DestroyObjectImmediate(clip);
    }
}

// A controller whose state machine must stay on the main thread takes its
// graph off the jobs before its first frame, so that frame still runs it.
TEST_F(AnimatorComponentTest, TheControllersThreadingDecidesWhereItsGraphRuns)
{
    Animator* a = Character();
    Frames(2);
    ASSERT_TRUE(a->GetGraph()->IsJobSafe());
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.multiThreadedStateMachine = false;
    AnimatorController* mainOnly = NewController(d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), MovingClip("Walk", "Hips", 1.0f, 2.0f)});
    a->SetRuntimeAnimatorController(mainOnly);
    Frames(1);
    EXPECT_FALSE(a->GetGraph()->IsJobSafe());
    AnimatorStateInfo info;
    ASSERT_TRUE(a->GetAnimatorStateInfo(0, 0, info));
    EXPECT_GT(info.m_NormalizedTime, 0.0f);
}

// Recording an animator's frames and playing one back restores its
// controller state: the state machine goes back to the recorded state.
TEST_F(AnimatorComponentTest, PlaybackRestoresARecordedState)
{
    Animator* a = Character();
    Frames(1);
    a->StartRecording(0);
    Frames(3);
    ASSERT_EQ(Current(*a), "Idle");
    a->SetTrigger(ComputeNameHash("Go"));
    Frames(4);
    ASSERT_EQ(Current(*a), "Walk");
    EXPECT_EQ(a->GetRecorder().GetFrames().size(), 7u);
    a->StartPlayback();
    EXPECT_NEAR(a->PlaybackAt(0.15f), 0.1f, 1e-5f);
    EXPECT_EQ(Current(*a), "Idle");
    AnimatorStateInfo restored;
    ASSERT_TRUE(a->GetAnimatorStateInfo(0, 0, restored));
    // While playing back, frames leave the restored state as recorded.
    Frames(2);
    AnimatorStateInfo held;
    ASSERT_TRUE(a->GetAnimatorStateInfo(0, 0, held));
    EXPECT_EQ(held.m_NormalizedTime, restored.m_NormalizedTime);
    a->StopRecording();
    // The state machine runs on from the restored state.
    Frames(1);
    EXPECT_EQ(Current(*a), "Idle");
    AnimatorStateInfo after;
    ASSERT_TRUE(a->GetAnimatorStateInfo(0, 0, after));
    EXPECT_GT(after.m_NormalizedTime, held.m_NormalizedTime);
}

namespace
{
int16_t AvatarNode(const Avatar& avatar, const char* path)
{
    const Skeleton& s = *avatar.GetAsset()->m_AvatarSkeleton.Get();
    for (uint32_t i = 0; i < s.GetNodeCount(); ++i)
        if (s.m_ID.Begin()[i] == PathHash(path))
            return static_cast<int16_t>(i);
    return -1;
}

bool IsIdentity(const Matrix4x4f& m, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m.m_Data[i] - ((i % 5) == 0 ? 1.0f : 0.0f)) > tolerance)
            return false;
    return true;
}

// The stored form of an animator whose hierarchy is optimised: only the
// transforms its avatar exposes exist, as children of its root.
struct OptimisedAnimatorForm
{
    static const char* GetTypeString() { return "Animator"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(avatar, "m_Avatar");
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(updateMode, "m_UpdateMode");
        transfer.Transfer(flags[0], "m_ApplyRootMotion");
        transfer.Transfer(flags[1], "m_LinearVelocityBlending");
        transfer.Align();
        transfer.Transfer(flags[2], "m_HasTransformHierarchy");
        transfer.Transfer(flags[3], "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
    PPtr<GameObject> gameObject;
    UInt8 enabled = 1;
    AvatarReference avatar;
    PPtr<RuntimeAnimatorController> controller;
    int32_t cullingMode = 0;
    int32_t updateMode = 0;
    bool flags[4] = {false, false, false, true};
};

void MakeOptimised(Animator& a)
{
    OptimisedAnimatorForm form;
    form.gameObject = PPtr<GameObject>(a.GetGameObjectPtr());
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(form, "Animator", tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, a));
    ASSERT_FALSE(a.GetHasTransformHierarchy());
}

AvatarNodeDescription RigNode(const char* path, float x, float y, float z)
{
    AvatarNodeDescription n;
    n.path = path;
    n.t[0] = x;
    n.t[1] = y;
    n.t[2] = z;
    return n;
}

// Root, hips, spine and hand; the hand 0.3 to the side of the spine.
Avatar* GenericRig()
{
    AvatarDescription rig;
    rig.nodes = {RigNode("", 0, 0, 0), RigNode("Hips", 0, 1, 0), RigNode("Hips/Spine", 0, 0.5f, 0), RigNode("Hips/Spine/Hand", 0.3f, 0, 0)};
    Avatar* avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
    avatar->SetName("Rig");
    std::string error;
    EXPECT_TRUE(BuildAvatarFromDescription(rig, *avatar, error)) << error;
    return avatar;
}

Vector3f SkinPosition(Animator& a, uint16_t node)
{
    const SkinnedMeshAnimatorHooks& hooks = GetSkinnedMeshAnimatorHooks();
    alignas(16) Matrix4x4f out[1];
    BoneMatrixJobData data = BoneMatrixJobData();
    data.animator = &a;
    data.boneMap = &node;
    data.boneCount = 1;
    data.worldSpace = true;
    data.output = out;
    hooks.boneMatrixJob(&data);
    return out[0].GetPosition();
}
} // namespace

// An optimised generic rig: its avatar's skeleton lives in the animator's
// pose, and the one transform it exposes (the hand, a child of the root)
// takes the pose of its node. Walking the hips moves the hand; the skinning
// hand-over maps the hand's bone and gives its world matrix.
TEST_F(AnimatorComponentTest, AnOptimisedRigWritesItsExposedTransformsFromThePose)
{
    Avatar* avatar = GenericRig();
    ASSERT_NE(avatar, nullptr);
    GameObject* root = NewObject("Rig", nullptr, {"Transform", "Animator"});
    Transform& hand = *NewObject("Hand", root, {"Transform"})->QueryComponent<Transform>();
    NewObject("Prop", root, {"Transform"}); // no node of the avatar: left alone
    root->QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    Animator* a = root->QueryComponent<Animator>();
    MakeOptimised(*a);
    AnimationClip* walk = MovingClip("Walk", "Hips", 1.0f, 2.0f);
    a->SetAvatar(avatar);
    a->SetRuntimeAnimatorController(NewController(TwoStatesAndATrigger(), {walk, walk}));
    ASSERT_TRUE(a->IsBoundWithGenericBindings());
    EXPECT_EQ(a->GetBindingState().exposed.size(), 1u);

    for (int frames : {3, 4})
    {
        Frames(frames);
        AnimatorStateInfo info;
        ASSERT_TRUE(a->GetAnimatorStateInfo(0, 0, info));
        const float x = 2.0f * (info.m_NormalizedTime - std::floor(info.m_NormalizedTime));
        EXPECT_NEAR(hand.GetLocalPosition().x, x + 0.3f, 1e-4f) << frames;
        EXPECT_NEAR(hand.GetLocalPosition().y, 1.5f, 1e-5f) << frames;
        EXPECT_NEAR(hand.GetLocalPosition().z, 0.0f, 1e-5f) << frames;
    }
    EXPECT_EQ(root->QueryComponent<Transform>()->GetChild(1)->GetLocalPosition(), Vector3f(0, 0, 0));

    // A skinned mesh maps the hand's bone and reads its world matrix.
    const SkinnedMeshAnimatorHooks& hooks = GetSkinnedMeshAnimatorHooks();
    ASSERT_NE(hooks.boneMatrixJob, nullptr);
    EXPECT_EQ(hooks.findAnimatorInParents(hand.GetGameObject()), a);
    const uint32_t handBone = PathHash("Hips/Spine/Hand");
    uint16_t node = 0;
    ASSERT_TRUE(hooks.mapBonesToSkeleton(a, &handBone, 1, &node));
    EXPECT_EQ(node, 3);
    const Vector3f world = SkinPosition(*a, node);
    EXPECT_NEAR(world.x, hand.GetPosition().x, 1e-4f);
    EXPECT_NEAR(world.y, hand.GetPosition().y, 1e-4f);
    DestroyObjectImmediate(avatar);
}

// Under a root scaled unevenly, the children of a turned node are sheared as
// a hierarchy of transforms shears them: an optimised rig composes its nodes
// as matrices, for its exposed transforms and its skin matrices alike.
TEST_F(AnimatorComponentTest, AnOptimisedRigComposesItsNodesAsMatrices)
{
    AvatarDescription rig;
    AvatarNodeDescription hips = RigNode("Hips", 0, 1, 0);
    hips.q[2] = hips.q[3] = std::sqrt(0.5f); // a quarter turn about z
    rig.nodes = {RigNode("", 0, 0, 0), hips, RigNode("Hips/Spine", 0, 0.5f, 0), RigNode("Hips/Spine/Hand", 0.3f, 0, 0)};
    Avatar* avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::string error;
    ASSERT_TRUE(BuildAvatarFromDescription(rig, *avatar, error)) << error;
    GameObject* root = NewObject("Rig", nullptr, {"Transform", "Animator"});
    Transform& hand = *NewObject("Hand", root, {"Transform"})->QueryComponent<Transform>();
    root->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 1, 1));
    Animator* a = root->QueryComponent<Animator>();
    MakeOptimised(*a);
    AnimationClip* hold = MovingClip("Hold", "Hips", 1.0f, 0, 0.25f);
    a->SetAvatar(avatar);
    a->SetRuntimeAnimatorController(NewController(TwoStatesAndATrigger(), {hold, hold}));
    Frames(2);
    // The hips at (0.25, 1, 0), doubled along x; the spine 0.5 along the
    // turned y (-x of the root), doubled; the hand 0.3 along the turned x
    // (+y of the root), not doubled.
    const Vector3f expected(0.5f - 1.0f, 1.0f + 0.3f, 0);
    EXPECT_NEAR(Magnitude(hand.GetPosition() - expected), 0.0f, 1e-4f);

    const SkinnedMeshAnimatorHooks& hooks = GetSkinnedMeshAnimatorHooks();
    const uint32_t handBone = PathHash("Hips/Spine/Hand");
    uint16_t node = 0;
    ASSERT_TRUE(hooks.mapBonesToSkeleton(a, &handBone, 1, &node));
    alignas(16) Matrix4x4f out[1];
    BoneMatrixJobData data = BoneMatrixJobData();
    data.animator = a;
    data.boneMap = &node;
    data.boneCount = 1;
    data.worldSpace = true;
    data.output = out;
    hooks.boneMatrixJob(&data);
    EXPECT_NEAR(Magnitude(out[0].GetPosition() - expected), 0.0f, 1e-4f);
    // The hand's x axis turned to +y keeps its length; its y axis turned to
    // -x is doubled.
    const Vector3f x(out[0].Get(0, 0), out[0].Get(1, 0), out[0].Get(2, 0)), y(out[0].Get(0, 1), out[0].Get(1, 1), out[0].Get(2, 1));
    EXPECT_NEAR(Magnitude(x - Vector3f(0, 1, 0)), 0.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(y - Vector3f(-2, 0, 0)), 0.0f, 1e-4f);
    DestroyObjectImmediate(avatar);
}

// Writing the default values puts a humanoid's bones back where they stood
// when the animator bound them.
TEST_F(AnimatorComponentTest, DefaultValuesPutAHumanoidsBonesBack)
{
    AnimationClip* clip = MuscleClip(*this, NewClip("Pose", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Arm Down-Up", 0.6f}});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    Animator* a = figure->QueryComponent<Animator>();
    a->SetAvatar(avatar);
    a->SetRuntimeAnimatorController(NewController(TwoStatesAndATrigger(), {clip, clip}));
    Transform& arm = *FindBelow(*figure->QueryComponent<Transform>(), "LArm");
    const Quaternionf bound = arm.GetLocalRotation();
    Frames(2);
    ASSERT_LT(std::fabs(Dot(arm.GetLocalRotation(), bound)), 0.9999f) << "the clip turned the arm";
    a->WriteDefaultValues();
    EXPECT_GT(std::fabs(Dot(arm.GetLocalRotation(), bound)), 0.99999f);
    DestroyObjectImmediate(avatar);
}

// Skinned meshes map their bones by path hash onto an optimised rig's
// skeleton; a full hierarchy's bones are transforms and map to nothing.
TEST_F(AnimatorComponentTest, BonesMapOntoTheSkeletonOfAnOptimisedRigOnly)
{
    Avatar* avatar = GenericRig();
    ASSERT_NE(avatar, nullptr);
    GameObject* go = NewObject("Rig", nullptr, {"Transform", "Animator"});
    Animator* a = go->QueryComponent<Animator>();
    a->SetAvatar(avatar);
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(animation, nullptr);
    const uint32_t hand = PathHash("Hips/Spine/Hand"), hips = PathHash("Hips"), spine = PathHash("Hips/Spine"), none = PathHash("Tail");
    int16_t out[3] = {77, 77, 77};
    const uint32_t two[] = {hand, hips};
    EXPECT_FALSE(animation->MapBonesToAvatarSkeleton(a, two, 2, out)) << "a full hierarchy";
    EXPECT_EQ(out[0], 77);

    MakeOptimised(*a);
    a->SetAvatar(avatar);
    LogCapture::Clear();
    EXPECT_TRUE(animation->MapBonesToAvatarSkeleton(a, two, 0, out));
    EXPECT_TRUE(animation->MapBonesToAvatarSkeleton(a, two, 2, out));
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 1);
    EXPECT_TRUE(LogCapture::Entries().empty());
    out[2] = 77;
    const uint32_t three[] = {hand, none, spine};
    EXPECT_FALSE(animation->MapBonesToAvatarSkeleton(a, three, 3, out));
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 77) << "the walk stops at the first bone it misses";
    ASSERT_EQ(LogCapture::Entries().size(), 1u);
    EXPECT_NE(LogCapture::Entries()[0].message.find("The input bones do not match the skeleton of the Avatar(Rig)."), std::string::npos);
    DestroyObjectImmediate(avatar);
}

// Skin matrices from a humanoid's own pose: an optimised figure's pose is
// the one a figure with its whole hierarchy shows; the global matrices as
// they are, relative to a root bone (the root bone itself gives the
// identity), times bind poses; an animator without a pose gives identities
// and one error.
TEST_F(AnimatorComponentTest, SkinMatricesComeFromTheAnimatorsPose)
{
    AnimationClip* clip = MuscleClip(*this, NewClip("Pose", 1.0f), {{"RootT.y", 1.0f}, {"RootQ.w", 1.0f}, {"Left Arm Down-Up", 0.3f}});
    AnimatorController* controller = NewController(TwoStatesAndATrigger(), {clip, clip});
    Avatar* avatar = nullptr;
    GameObject* figure = HumanoidFigure(HumanoidRigDescription(1.0f, 0.7f), m_Objects, avatar);
    Animator* full = figure->QueryComponent<Animator>();
    full->SetAvatar(avatar);
    full->SetRuntimeAnimatorController(controller);
    // The same rig optimised: only the hips and the left hand are exposed.
    GameObject* flat = NewObject("Flat", nullptr, {"Transform", "Animator"});
    Transform& exposedHand = *NewObject("LHand", flat, {"Transform"})->QueryComponent<Transform>();
    Transform& exposedHips = *NewObject("Hips", flat, {"Transform"})->QueryComponent<Transform>();
    Animator* a = flat->QueryComponent<Animator>();
    MakeOptimised(*a);
    a->SetAvatar(avatar);
    a->SetRuntimeAnimatorController(controller);
    Frames(2);
    Transform& root = *figure->QueryComponent<Transform>();
    const Vector3f handAt = FindBelow(root, "LHand")->GetPosition();
    const Vector3f hipsAt = FindBelow(root, "Hips")->GetPosition();
    EXPECT_NEAR(Magnitude(exposedHand.GetPosition() - handAt), 0.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(exposedHips.GetPosition() - hipsAt), 0.0f, 1e-4f);
    const int16_t hips = AvatarNode(*avatar, "Hips"), hand = AvatarNode(*avatar, "Hips/Spine/Chest/LArm/LForeArm/LHand");
    ASSERT_GE(hips, 0);
    ASSERT_GE(hand, 0);
    const int16_t bones[] = {hips, hand, -1};
    alignas(16) Matrix4x4f out[3];

    SkinMatrixJobData copy;
    copy.animator = a;
    copy.boneIndices = bones;
    copy.boneCount = 3;
    copy.copyGlobalMatrices = 1;
    copy.output = out;
    SkinMatrixJob(&copy);
    EXPECT_NEAR(out[1].GetPosition().x, handAt.x, 1e-4f);
    EXPECT_NEAR(out[1].GetPosition().y, handAt.y, 1e-4f);
    EXPECT_EQ(out[1].m_Data[3], 0.0f);
    EXPECT_EQ(out[1].m_Data[15], 1.0f);
    EXPECT_TRUE(IsIdentity(out[2], 0)); // a bone the avatar lacks

    SkinMatrixJobData relative = copy;
    relative.copyGlobalMatrices = 0;
    relative.rootBoneIndex = hips;
    SkinMatrixJob(&relative);
    EXPECT_TRUE(IsIdentity(out[0], 1e-5f));
    const Matrix4x4f handFromHips = out[1];
    // Bind poses multiply on the right: the inverse of the hand's matrix as
    // its bind pose gives the identity.
    Matrix4x4f bind[3];
    bind[0].SetIdentity();
    InvertMatrix4x4General3D(handFromHips.m_Data, bind[1].m_Data);
    bind[2].SetIdentity();
    relative.bindPoses = bind;
    SkinMatrixJob(&relative);
    EXPECT_TRUE(IsIdentity(out[1], 1e-4f));

    // A record the job releases, with no bones.
    SkinMatrixJobData* owned = VELMO_NEW(SkinMatrixJobData, kMemTempJobAlloc);
    owned->animator = a;
    owned->releaseWhenDone = 1;
    int released = 0;
    owned->sharedData = &released;
    owned->releaseSharedData = [](void* p) { ++*static_cast<int*>(p); };
    SkinMatrixJob(owned);
    EXPECT_EQ(released, 1);

    // A full hierarchy's bones are its transforms: no pose to skin from,
    // identities and one error.
    for (Matrix4x4f& m : out)
        m.m_Data[5] = 7;
    LogCapture::Clear();
    SkinMatrixJobData none = copy;
    none.animator = full;
    SkinMatrixJob(&none);
    int errors = 0;
    for (const CapturedLog& e : LogCapture::Entries())
        errors += e.message.find("no animated pose. thread failure.") != std::string::npos;
    EXPECT_EQ(errors, 1);
    for (const Matrix4x4f& m : out)
        EXPECT_TRUE(IsIdentity(m, 0));
    DestroyObjectImmediate(avatar);
}

namespace
{
struct HeardEvent
{
    std::string function;
    uint32_t state;
    int frame;
};
std::vector<HeardEvent> s_HeardEvents;
int s_EventFrame = 0;
bool HearEvent(AnimationEvent& event, Velmo::Component& receiver, AnimationState*, const AnimatorStateInfo* state, const AnimatorClipInfo*)
{
    EXPECT_NE(dynamic_pptr_cast<Animator>(&receiver), nullptr);
    s_HeardEvents.push_back({event.functionName.c_str(), state ? static_cast<uint32_t>(state->m_Name) : 0u, s_EventFrame});
    return true;
}
} // namespace

// Clip events of the states an animator plays reach its game object in the
// frames their times are passed, once per loop, with the state playing them;
// an event at time 0 fires on the state's first frame.
TEST_F(AnimatorComponentTest, ClipEventsFireInTheFramesTheirTimesArePassed)
{
    AnimationClip* idle = MovingClip("Idle", "Hips", 1.0f, 0, 5.0f);
    AnimationClip* walk = MovingClip("Walk", "Hips", 1.0f, 2.0f);
    AnimationEvent start, step;
    start.functionName = "Start";
    step.time = 0.45f;
    step.functionName = "Step";
    walk->GetEvents().push_back(start);
    walk->GetEvents().push_back(step);
    m_Controller = NewController(TwoStatesAndATrigger(), {idle, walk});
    Animator* a = Character();
    SetFireAnimationEventFunction(&HearEvent);
    s_HeardEvents.clear();
    Frames(2);
    EXPECT_TRUE(s_HeardEvents.empty()); // Idle has no events
    a->SetTrigger(ComputeNameHash("Go"));
    for (s_EventFrame = 0; s_EventFrame < 16; ++s_EventFrame)
        Frames(1);
    SetFireAnimationEventFunction(nullptr);
    ASSERT_GE(s_HeardEvents.size(), 3u);
    // Walk enters at time 0 on the trigger's frame, with "Start"; it passes
    // 0.45 s in frame 5 at 0.1 s a frame ("Step"); the loop brings "Start"
    // and "Step" back one clip length later.
    EXPECT_EQ(s_HeardEvents[0].function, "Start");
    EXPECT_EQ(s_HeardEvents[0].state, ComputeNameHash("Walk"));
    EXPECT_EQ(s_HeardEvents[1].function, "Step");
    EXPECT_EQ(s_HeardEvents[1].frame, 5);
    int steps = 0;
    for (const HeardEvent& e : s_HeardEvents)
        steps += e.function == "Step";
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(s_HeardEvents.back().function, "Step");
    EXPECT_EQ(s_HeardEvents.back().frame, 15);

    // With events off nothing is delivered.
    s_HeardEvents.clear();
    SetFireAnimationEventFunction(&HearEvent);
    a->SetFireEvents(false);
    Frames(12);
    SetFireAnimationEventFunction(nullptr);
    EXPECT_TRUE(s_HeardEvents.empty());
}

// A state played backwards fires its clip's events as its clip time comes
// down past them, once per loop, the loop's seam included.
TEST_F(AnimatorComponentTest, AStatePlayedBackwardsFiresItsEventsOncePerLoop)
{
    AnimationClip* sweep = MovingClip("Sweep", "Hips", 1.0f, 2.0f);
    AnimationEvent mark, edge;
    mark.time = 0.45f;
    mark.functionName = "Mark";
    edge.time = 0.98f;
    edge.functionName = "Edge";
    sweep->GetEvents().push_back(mark);
    sweep->GetEvents().push_back(edge);
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.stateMachines[0].states[0].speed = -1;
    m_Controller = NewController(d, {sweep, sweep});
    Character();
    SetFireAnimationEventFunction(&HearEvent);
    s_HeardEvents.clear();
    for (s_EventFrame = 0; s_EventFrame < 25; ++s_EventFrame)
        Frames(1);
    SetFireAnimationEventFunction(nullptr);
    std::vector<int> marks, edges;
    for (const HeardEvent& e : s_HeardEvents)
        (e.function == "Mark" ? marks : edges).push_back(e.frame);
    // At 0.1 s a frame from clip time 1: down past 0.45 in frame 7, past
    // 0.98 on the first frame and in each frame that crosses the seam.
    EXPECT_EQ(marks, (std::vector<int>{7, 17}));
    EXPECT_EQ(edges, (std::vector<int>{0, 11, 21}));
}

// A looping state left through a transition fires no events past the
// transition's end, though the frame that ends it steps beyond that: the
// trigger set at 0.3 is taken at 0.4, and the quarter-length transition ends
// at 0.65 inside the last frame's step from 0.6 to 0.7.
TEST_F(AnimatorComponentTest, ALeftStateFiresNoEventsPastItsTransitionEnd)
{
    AnimationClip* idle = MovingClip("Idle", "Hips", 1.0f, 0, 5.0f);
    AnimationClip* walk = MovingClip("Walk", "Hips", 1.0f, 2.0f);
    for (auto [name, time] : {std::pair{"Before", 0.62f}, std::pair{"After", 0.68f}})
    {
        AnimationEvent e;
        e.time = time;
        e.functionName = name;
        walk->GetEvents().push_back(e);
    }
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.stateMachines[0].states[1].transitions[0].duration = 0.25f;
    m_Controller = NewController(d, {idle, walk});
    Animator* a = Character();
    Frames(2);
    a->SetTrigger(ComputeNameHash("Go"));
    Frames(4);
    AnimatorStateInfo info;
    ASSERT_TRUE(a->GetAnimatorStateInfo(0, 0, info));
    ASSERT_EQ(static_cast<uint32_t>(info.m_Name), ComputeNameHash("Walk"));
    a->SetTrigger(ComputeNameHash("Stop"));
    SetFireAnimationEventFunction(&HearEvent);
    s_HeardEvents.clear();
    for (s_EventFrame = 0; s_EventFrame < 6; ++s_EventFrame)
        Frames(1);
    SetFireAnimationEventFunction(nullptr);
    ASSERT_EQ(s_HeardEvents.size(), 1u) << "at " << info.m_NormalizedTime;
    EXPECT_EQ(s_HeardEvents[0].function, "Before");
}

// A layer fading out towards a state without motion keeps its clip's events
// at the layer's own weight: the fade lowers the layer's pose in the mix,
// not the weight its events are gathered with.
TEST_F(AnimatorComponentTest, ALayerFadingToAnEmptyStateGathersEventsAtItsLayerWeight)
{
    AnimationClip* top = MovingClip("Top", "Hips", 1.0f, 2.0f);
    AnimationEvent late;
    late.time = 0.9f;
    late.functionName = "Late";
    top->GetEvents().push_back(late);
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    d.stateMachines.push_back(d.stateMachines[0]);
    AnimatorStateMachineDescription& upper = d.stateMachines[1];
    upper.name = "Upper";
    upper.states[0].motions = {ClipMotion(2)};
    upper.states[0].transitions[0].duration = 1.0f;
    upper.states[1].motionSets = {-1};
    upper.states[1].motions.clear();
    AnimatorLayerDescription layer;
    layer.name = "Upper";
    layer.stateMachine = 1;
    d.layers.push_back(layer);
    m_Controller = NewController(d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), MovingClip("Walk", "Hips", 1.0f, 2.0f), top});
    Animator* a = Character();
    Frames(2);
    a->SetTrigger(ComputeNameHash("Go"));
    Frames(3);
    ASSERT_TRUE(a->IsInTransition(1));
    dynamic_array<AnimatorClipEventInfo> events(kMemTempAlloc);
    a->GetControllerPlayable()->GatherClipEventInfos(events, 1.0f);
    int seen = 0;
    for (const AnimatorClipEventInfo& e : events)
        if (e.clip == top)
        {
            ++seen;
            EXPECT_FLOAT_EQ(e.weight, 1.0f);
        }
    EXPECT_EQ(seen, 1);
}

// A clip played by a script graph on its own counts its own first frame: an
// event at time 0 fires in the first frame that moves it, and only then.
// A layer of weight 0 above it sends nothing.
TEST_F(AnimatorComponentTest, AClipPlayedOnItsOwnFiresItsStartInItsFirstFrame)
{
    Animator* a = Character();
    AnimationClip* solo = MovingClip("Solo", "Hips", 1.0f, 2.0f);
    AnimationEvent start;
    start.functionName = "Start";
    solo->GetEvents().push_back(start);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimationClipPlayable* clip = VELMO_NEW(AnimationClipPlayable, kMemDirector);
    graph->AddPlayable(*clip);
    clip->SetClip(solo);
    AnimationPlayableOutput* output = PlayScriptGraph(*graph, *clip, *a);
    SetFireAnimationEventFunction(&HearEvent);
    s_HeardEvents.clear();
    for (s_EventFrame = 0; s_EventFrame < 5; ++s_EventFrame)
        Frames(1);
    SetFireAnimationEventFunction(nullptr);
    ASSERT_EQ(s_HeardEvents.size(), 1u);
    EXPECT_EQ(s_HeardEvents[0].frame, 0);
    EXPECT_EQ(clip->m_FirstEvaluation, 2);
    GetDirectorManager().DestroyGraph(graph->GetHandle());

    // Under a layer mixer, a layer of weight 0 sends none of its clip's
    // events, its first frame's neither.
    AnimationClip* muted = MovingClip("Muted", "Hips", 1.0f, 2.0f);
    AnimationEvent quiet;
    quiet.functionName = "Muted";
    muted->GetEvents().push_back(quiet);
    graph = GetDirectorManager().CreateGraph();
    AnimationLayerMixerPlayable* layers = VELMO_NEW(AnimationLayerMixerPlayable, kMemDirector);
    graph->AddPlayable(*layers);
    layers->SetLayerCount(2);
    layers->SetInputCount(2);
    for (AnimationClip* c : {solo, muted})
    {
        AnimationClipPlayable* p = VELMO_NEW(AnimationClipPlayable, kMemDirector);
        graph->AddPlayable(*p);
        p->SetClip(c);
        Playable::Connect(p, layers, 0, c == solo ? 0 : 1);
    }
    layers->SetInputWeight(0, 1);
    layers->SetInputWeight(1, 0);
    output = VELMO_NEW(AnimationPlayableOutput, kMemDirector, PathHash("Layers"), graph);
    graph->AddOutput(*output);
    output->SetSourcePlayable(layers);
    output->SetTarget(a);
    graph->SetTimeSource(kTimeSourceScaledTime);
    graph->SetUpdatePhase(3);
    graph->Play();
    SetFireAnimationEventFunction(&HearEvent);
    s_HeardEvents.clear();
    for (s_EventFrame = 0; s_EventFrame < 3; ++s_EventFrame)
        Frames(1);
    SetFireAnimationEventFunction(nullptr);
    ASSERT_EQ(s_HeardEvents.size(), 1u);
    EXPECT_EQ(s_HeardEvents[0].function, "Start");
    GetDirectorManager().DestroyGraph(graph->GetHandle());
}

// A state entered again starts its clip one frame's step before its new
// time, not from where the clip stood when the state was left: Idle, left
// 2.7 s into its one-second clip, comes back with its start event and
// nothing else, looping or not.
TEST_F(AnimatorComponentTest, AStateEnteredAgainStepsFromItsNewTime)
{
    for (bool loop : {true, false})
    {
        AnimationClip* idle = MovingClip("Idle", "Hips", 1.0f, 0, 5.0f);
        idle->GetMuscleClip()->m_LoopTime = loop;
        AnimationEvent start, mid;
        start.functionName = "Start";
        mid.time = 0.5f;
        mid.functionName = "Mid";
        idle->GetEvents().push_back(start);
        idle->GetEvents().push_back(mid);
        m_Controller = NewController(TwoStatesAndATrigger(), {idle, MovingClip("Walk", "Hips", 1.0f, 2.0f)});
        Animator* a = Character();
        SetFireAnimationEventFunction(&HearEvent);
        Frames(27);
        a->SetTrigger(ComputeNameHash("Go"));
        Frames(6);
        ASSERT_EQ(Current(*a), "Walk");
        s_HeardEvents.clear();
        s_EventFrame = 0;
        a->SetBool(ComputeNameHash("Stop"), true);
        Frames(1);
        SetFireAnimationEventFunction(nullptr);
        ASSERT_EQ(Current(*a), "Idle");
        ASSERT_EQ(s_HeardEvents.size(), 1u) << "loop " << loop;
        EXPECT_EQ(s_HeardEvents[0].function, "Start");
        EXPECT_EQ(s_HeardEvents[0].state, ComputeNameHash("Idle"));
        dynamic_array<AnimationClipPlayable*> clips(kMemTempAlloc);
        a->GetControllerPlayable()->CollectClipPlayables(clips);
        int found = 0;
        for (AnimationClipPlayable* c : clips)
            if (c->GetClip() == idle)
            {
                ++found;
                EXPECT_NEAR(c->GetTime() - c->GetPreviousTime(), kFrameTime, 1e-4) << "loop " << loop;
            }
        EXPECT_EQ(found, 1);
        GameObject* root = &a->GetGameObject();
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), root));
        DestroyObjectImmediate(root);
    }
}

// In a controller's blend tree a clip of weight 0 follows the controller's
// first evaluation like its weighted sibling: its first advance is no entry,
// so it has no events to report, while the weighted clip enters.
TEST_F(AnimatorComponentTest, AnUnweightedBlendTreeClipReportsNoEventsOnItsFirstAdvance)
{
    AnimationClip* loud = MovingClip("Loud", "Hips", 1.0f, 2.0f);
    AnimationClip* quiet = MovingClip("Quiet", "Hips", 1.0f, 0, 5.0f);
    for (AnimationClip* c : {loud, quiet})
    {
        AnimationEvent e;
        e.functionName = c == loud ? "Loud" : "Quiet";
        c->GetEvents().push_back(e);
    }
    AnimatorControllerDescription d = TwoStatesAndATrigger();
    AnimatorMotionDescription blend;
    blend.nodes.resize(3);
    blend.nodes[0].parameter = "Speed";
    blend.nodes[0].children = {1, 2};
    blend.nodes[0].thresholds = {0.5f, 1};
    blend.nodes[1].clip = 0;
    blend.nodes[2].clip = 1;
    d.stateMachines[0].states[0].motions = {blend};
    m_Controller = NewController(d, {loud, quiet});
    Animator* a = Character();
    SetFireAnimationEventFunction(&HearEvent);
    s_HeardEvents.clear();
    s_EventFrame = 0;
    Frames(1);
    SetFireAnimationEventFunction(nullptr);
    ASSERT_EQ(s_HeardEvents.size(), 1u);
    EXPECT_EQ(s_HeardEvents[0].function, "Loud");

    ASSERT_NE(a->GetControllerPlayable(), nullptr);
    dynamic_array<AnimationClipPlayable*> clips(kMemTempAlloc);
    a->GetControllerPlayable()->CollectClipPlayables(clips);
    int seen = 0;
    for (AnimationClipPlayable* c : clips)
    {
        if (c->GetClip() != quiet)
            continue;
        ++seen;
        dynamic_array<AnimatorClipEventInfo> events(kMemTempAlloc);
        c->GatherClipEventInfos(events, 0.0f);
        EXPECT_TRUE(events.empty()) << "a weight-0 clip took its first advance for an entry";
        EXPECT_EQ(c->m_FirstEvaluation, 2);
    }
    EXPECT_EQ(seen, 1);
}

// A changed clip of the controller reaches the animators that play it
// through the controller, whose own binding set stays as it is.
TEST_F(AnimatorComponentTest, AChangedClipReachesTheAnimatorThroughItsController)
{
    Animator* a = Character();
    Frames(2);
    ASSERT_TRUE(a->IsBound());
    const kinetra::ClipSetBindings* set = m_Controller->GetClipBindingSet();
    ASSERT_NE(set, nullptr);
    m_Controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Controller->GetClipBindingSet(), set) << "a second awake builds nothing";

    AnimationClip* idle = m_Controller->GetAnimationClips()[0];
    ASSERT_NE(idle, nullptr);
    idle->NotifyUsers(GetDidModifyMotionMessage());
    EXPECT_FALSE(a->IsBound());
    EXPECT_EQ(m_Controller->GetClipBindingSet(), set);
    Frames(1);
    EXPECT_TRUE(a->IsBound());
    EXPECT_NEAR(Hips(*a).GetLocalPosition().x, 5.0f, 1e-5f);
}

// Curves on the animator's own transform (root motion off) keep it where
// the states put it through an interruption: the frozen pose holds the
// root's values as its layer left them, not the defaults.
TEST_F(AnimatorComponentTest, AnInterruptedTransitionKeepsTheRootWhereItsStatesPutIt)
{
    // Idle -> Walk over a whole loop, interrupted by Idle -> Run.
    const AnimatorControllerDescription d = InterruptibleWalk(true, 1.0f);
    GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
    Animator* a = root->QueryComponent<Animator>();
    a->SetRuntimeAnimatorController(
        NewController(d, {MovingClip("Idle", "", 1.0f, 0, 5.0f), MovingClip("Walk", "", 1.0f, 0, 5.0f), MovingClip("Run", "", 1.0f, 0, 5.0f)}));
    Transform& t = *root->QueryComponent<Transform>();
    Frames(2);
    EXPECT_NEAR(t.GetLocalPosition().x, 5.0f, 1e-4f);
    a->SetTrigger(AnimatorStringToHash("Go"));
    Frames(2);
    EXPECT_NEAR(t.GetLocalPosition().x, 5.0f, 1e-4f);
    a->SetBool(AnimatorStringToHash("Stop"), true);
    for (int i = 0; i < 4; ++i)
    {
        Frames(1);
        ASSERT_TRUE(a->IsInTransition(0));
        EXPECT_NEAR(t.GetLocalPosition().x, 5.0f, 1e-4f) << "interrupted " << i << " frames ago";
    }
}

// A controller playable inside a script graph, below a mixer: the states it
// enters later play their clips (the animator binds every clip of the
// controller), an interruption freezes the layer's pose (the mixer at the
// top hears that the state machines changed), and the controller's
// destruction leaves the playable without it.
TEST_F(AnimatorComponentTest, AControllerBelowAScriptMixerPlaysItsStatesAndFreezesAnInterruptedPose)
{
    // Idle -> Walk over a whole loop, interrupted by Idle -> Run.
    const AnimatorControllerDescription d = InterruptibleWalk(true, 1.0f);
    AnimatorController* controller =
        NewController(d, {MovingClip("Idle", "Hips", 1.0f, 0, 5.0f), MovingClip("Walk", "Hips", 1.0f, 0, 5.0f), MovingClip("Run", "Hips", 1.0f, 0, 5.0f)});
    GameObject* root = NewObject("Root", nullptr, {"Transform", "Animator"});
    Transform& hips = *NewObject("Hips", root, {"Transform"})->QueryComponent<Transform>();
    Animator* a = root->QueryComponent<Animator>();
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimationMixerPlayable* top = VELMO_NEW(AnimationMixerPlayable, kMemDirector);
    graph->AddPlayable(*top);
    top->SetInputCount(1);
    AnimatorControllerPlayable* c = VELMO_NEW(AnimatorControllerPlayable, kMemDirector);
    graph->AddPlayable(*c);
    c->SetAnimatorController(controller);
    Playable::Connect(c, top, 0, 0);
    top->SetInputWeight(0, 1);
    PlayScriptGraph(*graph, *top, *a);
    Frames(2);
    EXPECT_NEAR(hips.GetLocalPosition().x, 5.0f, 1e-4f);
    c->SetTrigger(AnimatorStringToHash("Go"));
    Frames(2);
    ASSERT_TRUE(c->IsLayerInTransition(0));
    EXPECT_NEAR(hips.GetLocalPosition().x, 5.0f, 1e-4f) << "Walk plays its clip";
    c->SetBool(AnimatorStringToHash("Stop"), true);
    for (int i = 0; i < 4; ++i)
    {
        Frames(1);
        ASSERT_TRUE(c->IsLayerInTransition(0));
        EXPECT_NEAR(hips.GetLocalPosition().x, 5.0f, 1e-4f) << "interrupted " << i << " frames ago";
    }
    // The controller destroyed under the running graph: the playable lets
    // its blob go and plays nothing more.
    DestroyObjectImmediate(controller);
    EXPECT_FALSE(c->IsValid());
    Frames(2);
    EXPECT_EQ(c->SetBool(AnimatorStringToHash("Stop"), false), kParameterNotValid);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), root));
    DestroyObjectImmediate(root);
    GetDirectorManager().ProcessCommands();
}
