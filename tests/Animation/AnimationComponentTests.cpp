/*
 * Drives the Animation component frame by frame and checks the transform values, state lists and
 * log messages that come out. Most tests follow one path: build clips from short curves, attach
 * them to a new animated object, start or weight states, then either advance the clock through
 * Frames or call Sample directly, and compare the result with hand-worked numbers. A frame moves
 * playback by 0.1 seconds, so frame counts translate straight into curve times. Later parts read
 * culling settings back from stored data, compare sampled floats bit for bit against direct curve
 * evaluation, and push the table of contributing states past its 32 slots.
 */
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Word.h"
#include "tests/Animation/AnimationTestSupport.h"
#include "tests/Support/StoredForm.h"

namespace
{

// Builds a unit quaternion for a turn about the y axis. The degrees are converted to radians and
// halved, because a quaternion holds the sine and cosine of half the angle: 90 degrees gives about
// (0, 0.7071, 0, 0.7071).
Quaternionf YawDegrees(float degrees)
{
    const float half = degrees * 0.017453292f * 0.5f;
    return Quaternionf(0, std::sin(half), 0, std::cos(half));
}

::testing::AssertionResult NearRotation(const Quaternionf& a, const Quaternionf& b)
{
    // q and -q are the same rotation.
    const float d = std::fabs(Dot(a, b));
    // Both inputs must be of unit length for the dot product to measure an angle. A dot product
    // within 0.0001 of 1 lets through rotations up to about 1.6 degrees apart, so this check is
    // for coarse agreement and not for rounding.
    if (std::fabs(d - 1) < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z
                                         << ", " << b.w << ")";
}

// Two keys of equal value one second apart hold x still while giving the clip a length of 1, so it
// can loop and blend like a moving one. The empty default path addresses the component's own
// object; a name such as "Arm" addresses a child.
void AddConstantX(AnimationClip& clip, float x, const char* path = "")
{
    AddPositionCurve(clip, path, LinearVector(0, Vector3f(x, 0, 0), 1, Vector3f(x, 0, 0)));
}
}

class AnimationComponentTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        // Frame times from here on are multiples of kFrameTime.
        AdvanceTime();
        AdvanceTime();
        m_Start = Now();
    }
    // Frames of the time manager, each updating the component.
    void Frames(Animation& animation, int count)
    {
        // The clock moves before the update, so n calls after Play leave a state of normal speed
        // at n tenths of a second. Updating first would shift every expected value in these tests
        // by one frame.
        for (int i = 0; i < count; ++i)
        {
            AdvanceTime();
            animation.UpdateAnimation(Now());
        }
    }
    double Elapsed() const { return Now() - m_Start; }
    double m_Start = 0;
};

// Covers the four curve kinds in one clip: position and scale on the root, Euler angles on "Head"
// and a quaternion on "Arm". The children are created after the component but before the first
// update, which is when the paths are bound.
TEST_F(AnimationComponentTest, CurvesDriveTheTransformAfterNFrames)
{
    AnimationClip* clip = NewClip("move", kWrapModeLoop);
    AddPositionCurve(*clip, "", LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(1, 2, 3)));
    Vector3Curve scale;
    scale.curve = LinearVector(0, Vector3f(1, 1, 1), 1, Vector3f(3, 1, 1));
    clip->GetScaleCurves().push_back(scale);
    Vector3Curve euler;
    euler.path = "Head";
    euler.curve = LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(0, 90, 0));
    clip->GetEulerCurves().push_back(euler);
    QuaternionCurve rotation;
    rotation.path = "Arm";
    rotation.curve = RotationCurve(0, YawDegrees(40), 1, YawDegrees(40));
    clip->GetRotationCurves().push_back(rotation);
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);

    Animation* animation = NewAnimated("walker", {clip});
    GameObject* head = NewObject("Head", &animation->GetGameObject());
    GameObject* arm = NewObject("Arm", &animation->GetGameObject());
    ASSERT_TRUE(animation->Play("move", kStopSameLayer));
    Frames(*animation, 6);
    // Six frames of 0.1 seconds. At this time the position is (0.6, 1.2, 1.8), the x scale is 1 +
    // 2 * 0.6 = 2.2 and the head has turned 54 degrees.
    const float t = 0.6f;
    EXPECT_TRUE(NearVector(TransformOf(*animation).GetLocalPosition(), Vector3f(t, 2 * t, 3 * t)));
    EXPECT_TRUE(NearVector(TransformOf(*animation).GetLocalScale(), Vector3f(1 + 2 * t, 1, 1)));
    EXPECT_TRUE(NearRotation(TransformOf(*head).GetLocalRotation(), YawDegrees(90 * t)));
    EXPECT_TRUE(NearRotation(TransformOf(*arm).GetLocalRotation(), YawDegrees(40)));
    EXPECT_EQ(animation->GetAnimatedTransforms().size(), 1u) << "the root is the topmost animated transform";
    // Past the end the loop starts again.
    Frames(*animation, 6);
    // Twelve frames in all make 1.2 seconds, which wraps to 0.2 in a loop of length 1. The count
    // of rebinds must still be 1, as wrapping is no reason to bind again.
    EXPECT_TRUE(NearVector(TransformOf(*animation).GetLocalPosition(), Vector3f(0.2f, 0.4f, 0.6f)));
    EXPECT_EQ(animation->GetStats().rebinds, 1);
}

// The bindings are checked again only after some object left the registry:
// an unrelated one leaves them bound, the bound child's replacement under the
// same path is bound and driven from the next frame.
TEST_F(AnimationComponentTest, BindingsHoldUntilABoundObjectIsDestroyedThenTheReplacementIsDriven)
{
    AnimationClip* clip = NewClip("reach", kWrapModeLoop);
    AddPositionCurve(*clip, "Arm", LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(1, 0, 0)));
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Animation* animation = NewAnimated("walker", {clip});
    GameObject* arm = NewObject("Arm", &animation->GetGameObject());
    ASSERT_TRUE(animation->Play("reach", kStopSameLayer));
    Frames(*animation, 3);
    EXPECT_EQ(animation->GetStats().rebinds, 1);

    DestroyObjectImmediate(NewObject("Elsewhere"));
    Frames(*animation, 2);
    EXPECT_EQ(animation->GetStats().rebinds, 1);
    EXPECT_TRUE(NearVector(TransformOf(*arm).GetLocalPosition(), Vector3f(0.5f, 0, 0)));

    DestroyObjectImmediate(arm);
    // The replacement is created before the next update, so that update finds a live "Arm" and one
    // further rebind is enough. Playback time is not reset by it: 3 + 2 + 2 frames put the new
    // child at 0.7.
    GameObject* replacement = NewObject("Arm", &animation->GetGameObject());
    Frames(*animation, 2);
    EXPECT_EQ(animation->GetStats().rebinds, 2);
    EXPECT_TRUE(NearVector(TransformOf(*replacement).GetLocalPosition(), Vector3f(0.7f, 0, 0)));
}

// A sits at x = 0 and B at x = 1, so the sampled x is exactly B's share of the blend. Within a
// layer the weights are divided by their sum, as in 0.5 / 1.5 = 1/3; across layers the higher one
// takes its weight first and leaves the rest to the lower, as in 0.6 * 1 + 0.4 * 0 = 0.6.
TEST_F(AnimationComponentTest, LayerWeights)
{
    struct Case
    {
        float weightA, weightB;
        int layerA, layerB;
        float expectedX;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 0.5f},           // half and half
        {1, 0.5f, 0, 0, 1.0f / 3},    // two thirds and one third
        {1, 0.6f, 0, 1, 0.6f},        // the higher layer takes 0.6
        {1, 1, 0, 1, 1.0f},           // a full higher layer hides the lower
        {0, 0.2f, 0, 0, 1.0f},        // a single light state applies fully
    };
    for (const Case& c : cases)
    {
        AnimationClip* a = NewClip("A", kWrapModeLoop);
        AddConstantX(*a, 0);
        AnimationClip* b = NewClip("B", kWrapModeLoop);
        AddConstantX(*b, 1);
        Animation* animation = NewAnimated("blend", {a, b});
        AnimationState* sa = animation->GetState("A");
        AnimationState* sb = animation->GetState("B");
        sa->SetLayer(c.layerA);
        sb->SetLayer(c.layerB);
        sa->SetEnabled(c.weightA > 0);
        sa->SetWeight(c.weightA);
        sb->SetEnabled(true);
        sb->SetWeight(c.weightB);
        // Sample applies the states as they stand, without moving the clock, so no frame has to
        // pass before the weights show up in the transform.
        animation->Sample();
        EXPECT_NEAR(TransformOf(*animation).GetLocalPosition().x, c.expectedX, 1e-5f) << c.weightA << "/" << c.weightB;
    }
}

TEST_F(AnimationComponentTest, RotationsBlendAcrossTheHemisphere)
{
    AnimationClip* a = NewClip("A", kWrapModeLoop);
    QuaternionCurve ra;
    ra.curve = RotationCurve(0, YawDegrees(30), 1, YawDegrees(30));
    a->GetRotationCurves().push_back(ra);
    AnimationClip* b = NewClip("B", kWrapModeLoop);
    QuaternionCurve rb;
    const Quaternionf q = YawDegrees(30);
    // All four components are negated, which gives the same rotation on the opposite side of the
    // hypersphere. A plain weighted sum of the two equal states would cancel to zero, so the blend
    // has to flip one of them before adding.
    rb.curve = RotationCurve(0, Quaternionf(-q.x, -q.y, -q.z, -q.w), 1, Quaternionf(-q.x, -q.y, -q.z, -q.w));
    b->GetRotationCurves().push_back(rb);
    Animation* animation = NewAnimated("spin", {a, b});
    for (AnimationState* s : {animation->GetState("A"), animation->GetState("B")})
    {
        s->SetEnabled(true);
        s->SetWeight(1);
    }
    animation->Sample();
    EXPECT_TRUE(NearRotation(TransformOf(*animation).GetLocalRotation(), q));
}

TEST_F(AnimationComponentTest, CrossFadeCompletesOverItsLength)
{
    AnimationClip* a = NewClip("A", kWrapModeLoop);
    AddConstantX(*a, 0);
    AnimationClip* b = NewClip("B", kWrapModeLoop);
    AddConstantX(*b, 1);
    Animation* animation = NewAnimated("fader", {a, b});
    animation->Play("A", kStopSameLayer);
    Frames(*animation, 2);
    animation->CrossFade("B", 0.5f, kStopSameLayer);
    AnimationState* sa = animation->GetState("A");
    AnimationState* sb = animation->GetState("B");
    Frames(*animation, 2);
    // Two frames into a fade of 0.5 seconds is 0.2 / 0.5 = 0.4 for the incoming state and 0.6 for
    // the outgoing one. The weights sum to 1, so x is B's weight as well.
    EXPECT_NEAR(sb->GetWeight(), 0.4f, 1e-4f);
    EXPECT_NEAR(sa->GetWeight(), 0.6f, 1e-4f);
    EXPECT_NEAR(TransformOf(*animation).GetLocalPosition().x, 0.4f, 1e-4f);
    Frames(*animation, 4);
    EXPECT_TRUE(sb->GetEnabled());
    EXPECT_FALSE(sa->GetEnabled()) << "the faded-out state stops";
    EXPECT_EQ(sb->GetWeight(), 1.0f);
    // The stopped state's last sample weighs 0.0001001 beside B's 1.
    EXPECT_NEAR(TransformOf(*animation).GetLocalPosition().x, 1.0f, 2e-4f);

    // A fade of 0.001 or less is a switch.
    animation->CrossFade("A", 0.001f, kStopSameLayer);
    // No frame runs between the call and these checks: the switch has to happen inside CrossFade
    // itself, not at the next update.
    EXPECT_FALSE(sb->GetEnabled());
    EXPECT_EQ(sa->GetWeight(), 1.0f);
}

// B is queued behind a clip of one second that plays once. The queued play runs on a clone, so the
// component holds three states until the clone has finished, and the ordinary state "B" stays
// disabled throughout.
TEST_F(AnimationComponentTest, QueuedPlaysWaitForTheLayerToFinish)
{
    AnimationClip* a = NewClip("A", kWrapModeOnce);
    AddPositionCurve(*a, "", LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(1, 0, 0)));
    AnimationClip* b = NewClip("B", kWrapModeOnce);
    AddPositionCurve(*b, "", LinearVector(0, Vector3f(5, 0, 0), 1, Vector3f(6, 0, 0)));
    Animation* animation = NewAnimated("queue", {a, b});
    animation->Play("A", kStopSameLayer);
    AnimationState* clone = animation->QueueCrossFade("B", kCompleteOthers, kStopSameLayer, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "B - Queued Clone");
    EXPECT_EQ(animation->GetStateCount(), 3);
    Frames(*animation, 5);
    EXPECT_FALSE(clone->GetEnabled());
    // The name "B" is asked for here, not the clone's own name. The same query turns true once the
    // clone runs, although the state found under "B" is still disabled, so IsPlaying has to count
    // queued clones under the name they were queued by.
    EXPECT_FALSE(animation->IsPlaying("B"));
    Frames(*animation, 6);
    EXPECT_TRUE(clone->GetEnabled()) << "A has ended";
    EXPECT_TRUE(animation->IsPlaying("B"));
    EXPECT_FALSE(animation->GetState("B")->GetEnabled());
    Frames(*animation, 4);
    EXPECT_GT(TransformOf(*animation).GetLocalPosition().x, 5.0f);
    // Ten more frames carry the clone past its length of one second. The last value it wrote was
    // for time 0.9, which is where the 5.9 below comes from. The clone pointer must not be used
    // after this point, because the state is freed.
    Frames(*animation, 10);
    EXPECT_EQ(animation->GetStateCount(), 2) << "the finished clone is freed";
    // A clone that stops is freed without a final sample.
    EXPECT_NEAR(TransformOf(*animation).GetLocalPosition().x, 5.9f, 1e-4f);
}

// Lays an additive state on a higher layer over a constant base and limits it to the arm. Both
// clips have curves for the root and the arm, so a root that stays at y = 0 shows that the mixing
// set, and not a lack of curves, kept the wave out.
TEST_F(AnimationComponentTest, AdditiveStatesAndMixingTransforms)
{
    AnimationClip* base = NewClip("Base", kWrapModeLoop);
    AddConstantX(*base, 1);
    AddConstantX(*base, 1, "Arm");
    AnimationClip* wave = NewClip("Wave", kWrapModeLoop);
    AddPositionCurve(*wave, "", LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(0, 1, 0)));
    AddPositionCurve(*wave, "Arm", LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(0, 1, 0)));
    Animation* animation = NewAnimated("mixer", {base, wave});
    GameObject* arm = NewObject("Arm", &animation->GetGameObject());
    animation->Play("Base", kStopSameLayer);
    AnimationState* additive = animation->GetState("Wave");
    additive->SetLayer(1);
    additive->SetBlendMode(kAnimationBlendModeAdditive);
    additive->AddMixingTransform(TransformOf(*arm), false);
    additive->SetEnabled(true);
    additive->SetWeight(2); // applied as 1
    Frames(*animation, 5);
    // After five frames the wave has reached y = 0.5. With the weight of 2 taken as given, y would
    // be 1, so this value also proves the limit of 1. The x of 1 is from the base layer, which an
    // additive state adds to and does not replace.
    EXPECT_TRUE(NearVector(TransformOf(*arm).GetLocalPosition(), Vector3f(1, 0.5f, 0)));
    EXPECT_TRUE(NearVector(TransformOf(*animation).GetLocalPosition(), Vector3f(1, 0, 0))) << "the root is not in the mixing set";
}

TEST_F(AnimationComponentTest, WrapModesAtAndPastTheEnd)
{
    struct Case
    {
        int32_t mode;
        int frames;
        float expectedX;
        bool stillPlaying;
    };
    // Twelve frames reach 1.2 seconds in a clip of length 1. Loop wraps to 0.2, ping-pong runs
    // back to 2 - 1.2 = 0.8, and the others hold the end value of 1. Of those, clamp-forever still
    // counts as playing, while once and default have stopped.
    const Case cases[] = {
        {kWrapModeOnce, 12, 1.0f, false},         {kWrapModeDefault, 12, 1.0f, false}, {kWrapModeLoop, 12, 0.2f, true},
        {kWrapModePingPong, 12, 0.8f, true},      {kWrapModeClampForever, 12, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        AnimationClip* clip = NewClip("W", c.mode);
        AddPositionCurve(*clip, "", LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(1, 0, 0)));
        Animation* animation = NewAnimated("wrap", {clip});
        animation->Play("W", kStopSameLayer);
        Frames(*animation, c.frames);
        EXPECT_NEAR(TransformOf(*animation).GetLocalPosition().x, c.expectedX, 1e-4f) << "mode " << c.mode;
        EXPECT_EQ(animation->IsPlaying(), c.stillPlaying) << "mode " << c.mode;
    }
}

// Two edge cases of time wrapping: a mode value the component does not know, and a clip whose
// first and last key are the same, so that its range has no length.
TEST_F(AnimationComponentTest, UnknownWrapModeAndEmptyRange)
{
    AnimationClip* odd = NewClip("Odd", 3);
    AddConstantX(*odd, 1);
    Animation* animation = NewAnimated("odd", {odd});
    animation->Play("Odd", kStopSameLayer);
    LogCapture::Clear();
    Frames(*animation, 2);
    // The message is logged at each update and not just the first time, hence two for two frames.
    // The capture is cleared just before so that nothing logged during setup is counted.
    EXPECT_EQ(LogCapture::Count("Unknown wrapMode"), 2);
    EXPECT_NEAR(animation->GetState("Odd")->GetTime(), 0.2, 1e-6) << "the time still advances";

    for (int32_t mode : {kWrapModeLoop, kWrapModePingPong})
    {
        AnimationClip* point = NewClip("Point", mode);
        Vector3Curve c;
        // A single key at time 0 makes the range start and end at 0. Loop and ping-pong both
        // reduce the time by the length of the range, so a length of zero needs its own handling.
        c.curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(2, 0, 0)));
        point->GetPositionCurves().push_back(c);
        AddEventAt(*point, 0, "Never");
        point->AwakeAfterLoad(kDefaultAwakeFromLoad);
        Animation* still = NewAnimated("still", {point});
        still->Play("Point", kStopSameLayer);
        Frames(*still, 3);
        // The comparison is exact on purpose. A division by the zero length could yield a NaN,
        // which compares unequal to 0 and would fail here.
        EXPECT_EQ(still->GetState("Point")->GetWrappedTime(), 0.0f) << mode;
        EXPECT_TRUE(NearVector(TransformOf(*still).GetLocalPosition(), Vector3f(2, 0, 0)));
    }
}

// Follows the list of states from before it exists, through building, adding and replacing. Asking
// whether something plays does not build the list, while asking for the count does, and that is
// when a clip not marked as legacy is refused with a message.
TEST_F(AnimationComponentTest, ClipsStatesAndLookups)
{
    AnimationClip* walk = NewClip("Walk", kWrapModeLoop);
    AddConstantX(*walk, 1);
    AnimationClip* generic = NewClip("Generic");
    generic->SetLegacy(false);
    Animation* animation = NewAnimated("lookup", {walk, generic});
    EXPECT_FALSE(animation->IsPlaying()) << "states are not built by the query";
    LogCapture::Clear();
    // Only "Walk" becomes a state, since "Generic" is left out. Index 1 is therefore past the end
    // and must give null, not a placeholder for the refused clip.
    EXPECT_EQ(animation->GetStateCount(), 1);
    EXPECT_EQ(LogCapture::Count("The AnimationClip 'Generic' used by the Animation component 'lookup' must be marked as Legacy."), 1);
    EXPECT_EQ(animation->GetStateAtIndex(1), nullptr);
    EXPECT_EQ(animation->GetState("Missing"), nullptr);

    animation->AddClip(walk, "Run");
    EXPECT_EQ(animation->GetStateCount(), 2);
    AnimationState* run = animation->GetState("Run");
    ASSERT_NE(run, nullptr);
    EXPECT_NE(run->GetClip(), walk) << "a new name makes a copy";
    EXPECT_EQ(run->GetClip()->GetPositionCurves().size(), 1u);
    run->SetEnabled(true);
    // Adding under a name already in use replaces the state, so the run pointer taken above must
    // not be used afterwards. The old state was enabled and the new one starts disabled, which is
    // why nothing plays below.
    animation->AddClip(walk, "Run", 0, 15);
    ASSERT_EQ(animation->GetStateCount(), 2) << "the state of that name is replaced at once";
    EXPECT_EQ(animation->GetStateAtIndex(1), animation->GetState("Run"));
    EXPECT_FALSE(animation->IsPlaying());

    LogCapture::Clear();
    animation->Play("Nope", kStopSameLayer);
    EXPECT_EQ(LogCapture::Count("The animation state Nope could not be played because it couldn't be found!\nPlease attach an animation clip "
                                "with the name 'Nope' or call this function only for existing animations."),
              1);
}

// A component that animates with physics marks its writes for the systems
// that follow animation-driven moves; one that does not leaves them alone.
TEST_F(AnimationComponentTest, AnimatingWithPhysicsMarksItsMoves)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int system = dispatch.RegisterSystem(kInterestAnimation);
    AnimationClip* clip = NewClip("move", kWrapModeLoop);
    AddPositionCurve(*clip, "", LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(1, 0, 0)));
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    for (bool physics : {false, true})
    {
        Animation* animation = NewAnimated(physics ? "physics" : "frame", {clip});
        animation->SetAnimatePhysics(physics);
        const TransformAccess access = TransformOf(*animation).GetTransformAccess();
        // Interest is recorded per transform, at its place in the hierarchy. Without this call the
        // system would hear of no change for this object, whichever way the physics flag is set.
        dispatch.SetSystemInterested(*access.hierarchy, access.index, system, true);
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        // This first query is made before playback, so that changes noted while the object was
        // being set up are not taken for writes by the animation.
        dispatch.GetChangedTransforms(system, changed);
        ASSERT_TRUE(animation->Play("move", kStopSameLayer));
        Frames(*animation, 2);
        changed.clear();
        dispatch.GetChangedTransforms(system, changed);
        bool marked = false;
        for (const TransformAccess& t : changed)
            marked = marked || t.hierarchy->transforms[t.index] == &TransformOf(*animation);
        EXPECT_EQ(physics, marked) << physics;
    }
    dispatch.UnregisterSystem(&system);
}

// Follows one component's list node as its settings change. Playing links it, culling by renderers
// with none visible keeps it out, animating with physics puts it in the physics list, and
// deactivating its object unlinks it.
TEST_F(AnimationComponentTest, ModuleWalksOnlyLinkedComponents)
{
    AnimationClip* clip = NewClip("Loop", kWrapModeLoop);
    AddPositionCurve(*clip, "", LinearVector(0, Vector3f(0, 0, 0), 1, Vector3f(1, 0, 0)));
    Animation* normal = NewAnimated("normal", {clip});
    Animation* culled = NewAnimated("culled", {clip});
    culled->SetCullingType(kAnimationBasedOnRenderers);
    normal->Play("Loop", kStopSameLayer);
    culled->Play("Loop", kStopSameLayer);
    EXPECT_TRUE(normal->GetListNode().IsLinked());
    EXPECT_FALSE(culled->GetListNode().IsLinked()) << "no renderer under it is visible";
    normal->SetAnimatePhysics(true);
    AnimationLists* lists = GetAnimationLists();
    ASSERT_NE(lists, nullptr);
    // The node is the first in the physics list, so changing the flag moves an already linked
    // component at once, with no update in between.
    EXPECT_EQ(lists->physics.next, &normal->GetListNode());
    normal->GetGameObject().SetActive(false);
    EXPECT_FALSE(normal->GetListNode().IsLinked());
}

namespace
{
// The culling fields of an older stored component.
struct OldAnimation
{
    // The version and the flags are set per case and decide which fields are written at all, so
    // one struct can stand in for several stored layouts. The field names in Transfer have to
    // match those the component reads, since the type tree pairs them by name.
    int version = 3;
    bool hasOnlyIfVisible = false, onlyIfVisible = false;
    bool hasCulling = false;
    int32_t culling = 0;
    static const char* GetTypeString() { return "Animation"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        if (hasOnlyIfVisible)
        {
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            // The bool takes one byte; aligning after it puts the 32-bit field that may follow
            // back on its boundary.
            transfer.Align();
        }
        if (hasCulling)
            transfer.Transfer(culling, "m_CullingType");
    }
};
}

// Checks that stored culling values are reduced to 0 or 1 on load, both through a type tree and
// through the plain binary stream.
TEST_F(AnimationComponentTest, StoredCullingTypesReadAsTheTwoKinds)
{
    struct Case
    {
        int version;
        bool hasOnlyIfVisible, onlyIfVisible, hasCulling;
        // In version 3 the values 1, 2 and 3 all read as 1, and 0 stays 0. In version 2 the old
        // bool decides, but only if no culling type is stored: with both present, the stored 0
        // wins over a true bool. From the last case, version 3 ignores the bool altogether.
        int32_t culling, expected;
    } const cases[] = {
        {3, false, false, true, 3, 1}, {3, false, false, true, 2, 1}, {3, false, false, true, 1, 1}, {3, false, false, true, 0, 0},
        {2, true, true, false, 0, 1},  {2, true, false, false, 0, 0}, {2, true, true, true, 0, 0},   {3, true, true, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        OldAnimation old;
        old.version = c.version;
        old.hasOnlyIfVisible = c.hasOnlyIfVisible;
        old.onlyIfVisible = c.onlyIfVisible;
        old.hasCulling = c.hasCulling;
        old.culling = c.culling;
        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(old, "Animation", tree, bytes);
        Animation* animation = NewAnimated("stored", {});
        ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *animation));
        EXPECT_EQ(c.expected, animation->GetCullingType()) << "version " << c.version << " culling " << c.culling;
    }

    // The streamed read converts too.
    Animation* written = NewAnimated("written", {});
    written->SetCullingType(3);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    {
        // The inner scope ends the writer and its cache before the bytes are read. CompleteWriting
        // has to come first, because the reader below takes its length from bytes.size().
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        written->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    Animation* read = NewAnimated("read", {});
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    read->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(1, read->GetCullingType());
}

// Adds a clip while no states exist yet. The clip list grows at once to two entries, IsPlaying
// leaves the states unbuilt, and the count then builds both, with "Run" second.
TEST_F(AnimationComponentTest, AClipAddedBeforeTheStatesAreBuiltJoinsThemWhenTheyAre)
{
    AnimationClip* walk = NewClip("Walk");
    AddConstantX(*walk, 1);
    Animation* animation = NewAnimated("late", {walk});
    animation->AddClip(walk, "Run");
    EXPECT_FALSE(animation->IsPlaying());
    ASSERT_EQ(2u, animation->GetClips().size()) << "the clip list changed";
    EXPECT_EQ(2, animation->GetStateCount());
    ASSERT_NE(nullptr, animation->GetState("Run"));
    EXPECT_EQ(animation->GetState("Run"), animation->GetStateAtIndex(1));

    // An enabled state of no weight writes nothing.
    AnimationState* run = animation->GetState("Run");
    run->SetEnabled(true);
    run->SetWeight(0);
    // The position is set by hand to a value no curve produces. If the state of weight zero were
    // sampled, or the transform reset to a default, x would no longer be 5.
    TransformOf(*animation).SetLocalPosition(Vector3f(5, 0, 0));
    animation->Sample();
    EXPECT_TRUE(NearVector(TransformOf(*animation).GetLocalPosition(), Vector3f(5, 0, 0)));
    run->SetWeight(1);
    animation->Sample();
    EXPECT_TRUE(NearVector(TransformOf(*animation).GetLocalPosition(), Vector3f(1, 0, 0)));
}

namespace
{
// Keys of one sampled-curve case: the time, the value and the two slopes,
// the same on all three axes but scaled per axis.
struct KeySpec
{
    float time, value, inSlope, outSlope;
};

AnimationCurveVector3 CurveOf(std::initializer_list<KeySpec> keys)
{
    AnimationCurveVector3 curve;
    for (const KeySpec& k : keys)
    {
        AnimationCurveVector3::Keyframe key;
        key.time = k.time;
        key.value = Vector3f(k.value, -2 * k.value, 0.5f * k.value);
        key.inSlope = Vector3f(k.inSlope, -2 * k.inSlope, 0.5f * k.inSlope);
        key.outSlope = Vector3f(k.outSlope, -2 * k.outSlope, 0.5f * k.outSlope);
        curve.AddKey(key);
    }
    return curve;
}

// Copies the bits instead of casting the pointer, which would break the aliasing rules. Comparing
// bits is stricter than comparing floats: 0 and -0 differ, and equal NaN patterns match.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// FNV-1a over the bits of the values.
void Digest(uint64_t& h, std::initializer_list<float> values)
{
    for (float v : values)
    {
        // A whole 32-bit word is mixed in at each step, not one byte at a time. The unsigned
        // product wraps at 64 bits, and the result depends on the order of the values as well as
        // on the values.
        h ^= Bits(v);
        h *= 1099511628211ull;
    }
}
}

// Every frame's position and scale of a clip playing alone is its curve's
// value at the state's wrapped time, to the bit: constant, stepped, steep and
// uneven slopes, one key; each clip wrap mode; frames of uneven length, then
// a jump back in time. The digest covers these and a two-state blend, a
// light single state and a rotation, as sampled before the one-state path.
TEST_F(AnimationComponentTest, SampledValuesAreTheCurvesValuesToTheBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::initializer_list<KeySpec> shapes[] = {
        {{0, 1.5f, 0, 0}, {1, 1.5f, 0, 0}},                                      // constant
        {{0, 0, 0, inf}, {0.4f, 1, inf, inf}, {0.7f, -3, inf, 0}, {1, 2, 0, 0}}, // stepped
        {{0, 0, 0, 9}, {0.3f, 2, -14, 3}, {0.35f, -1, 40, -40}, {1, 0.25f, 7, -5}}, // steep, uneven
        {{0.5f, -0.75f, 0, 0}},                                                  // one key
        {{0.25f, 0, 0, 0}},                                                      // one key of zeros (-0 on y)
    };
    const int32_t modes[] = {kWrapModeLoop, kWrapModePingPong, kWrapModeClampForever, kWrapModeOnce};
    const float steps[] = {0.1f, 0.05f, 0.13f, 0.021f, 0.3f, 0.1f};
    uint64_t digest = 14695981039346656037ull;
    for (int32_t mode : modes)
        for (int variant = 0; variant < 3; ++variant)
        {
            // 0: one full state; 1: one state of weight 0.3; 2: two states blended.
            AnimationClip* clip = NewClip("Sampled", mode);
            std::vector<AnimationCurveVector3> references;
            for (size_t s = 0; s < std::size(shapes); ++s)
            {
                const std::string path = "c" + std::to_string(s);
                AddPositionCurve(*clip, path.c_str(), CurveOf(shapes[s]));
                Vector3Curve scale;
                scale.path = path.c_str();
                // The scale uses the next shape in the table, wrapping from the last to the first,
                // so position and scale of one child never share a curve. The references go in as
                // pairs: position at 2 * s, scale at 2 * s + 1.
                scale.curve = CurveOf(shapes[(s + 1) % std::size(shapes)]);
                clip->GetScaleCurves().push_back(scale);
                references.push_back(CurveOf(shapes[s]));
                references.push_back(scale.curve);
            }
            QuaternionCurve rotation;
            rotation.path = "c0";
            rotation.curve = RotationCurve(0, YawDegrees(10), 1, YawDegrees(130));
            clip->GetRotationCurves().push_back(rotation);
            clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
            AnimationClip* other = NewClip("Other", kWrapModeLoop);
            AddPositionCurve(*other, "c1", LinearVector(0, Vector3f(4, 0, -1), 1, Vector3f(-2, 3, 1)));
            Animation* animation = NewAnimated("sampled", {clip, other});
            std::vector<Transform*> children;
            for (size_t s = 0; s < std::size(shapes); ++s)
                children.push_back(&TransformOf(*NewObject(("c" + std::to_string(s)).c_str(), &animation->GetGameObject())));
            ASSERT_TRUE(animation->Play("Sampled", kStopSameLayer));
            AnimationState* state = animation->GetState("Sampled");
            if (variant == 1)
                state->SetWeight(0.3f);
            if (variant == 2)
            {
                AnimationState* second = animation->GetState("Other");
                second->SetEnabled(true);
                second->SetWeight(0.6f);
            }
            // Time is counted here and handed to UpdateAnimation directly, because Frames can only
            // take even steps. Six steps add up to 0.701 seconds, so the tenth frame, at 1.002, is
            // the first past the end of the clip.
            double time = Now();
            for (int frame = 0; frame < 40; ++frame)
            {
                time += steps[frame % std::size(steps)];
                if (frame == 30)
                    state->SetTime(0.2); // a jump back
                animation->UpdateAnimation(time);
                for (size_t s = 0; s < children.size(); ++s)
                {
                    const Vector3f p = children[s]->GetLocalPosition(), k = children[s]->GetLocalScale();
                    const Quaternionf r = children[s]->GetLocalRotation();
                    // Taken for all variants and even after the state has stopped: 4 modes, 3
                    // variants, 40 frames, 5 children and 10 floats make 24000 values. A change in
                    // the order of the loops or the values changes the digest without any change
                    // in sampling.
                    Digest(digest, {p.x, p.y, p.z, k.x, k.y, k.z, r.x, r.y, r.z, r.w});
                    // Direct comparison holds only for one state at full weight, since the other
                    // variants scale or blend. A stopped state is skipped too, because the
                    // transform then keeps an earlier sample that its wrapped time need not match.
                    if (variant != 0 || !state->GetEnabled())
                        continue;
                    const float at = state->GetWrappedTime();
                    // Adding to zero is not idle: it turns -0 into +0, as sampling does when it
                    // sums into a zeroed value. For the curve with a single key of zeros, y
                    // evaluates to -0, and the bits would differ without it.
                    const Vector3f expectedP = Vector3f(0, 0, 0) + references[2 * s].EvaluateClamp(at);
                    const Vector3f expectedK = Vector3f(0, 0, 0) + references[2 * s + 1].EvaluateClamp(at);
                    for (int i = 0; i < 3; ++i)
                    {
                        // Steps from x to y and z by index, which relies on the three floats lying
                        // next to each other in the vector.
                        ASSERT_EQ(Bits((&expectedP.x)[i]), Bits((&p.x)[i])) << "mode " << mode << " curve " << s << " frame " << frame;
                        ASSERT_EQ(Bits((&expectedK.x)[i]), Bits((&k.x)[i])) << "mode " << mode << " curve " << s << " frame " << frame;
                    }
                }
            }
        }
    EXPECT_EQ(digest, 8719090810304464704ull);
}

// The table of contributing states holds 32: the fast path takes it only
// when the 32nd is the last state of the list; otherwise every bound value
// is blended over the whole list, where a state whose normalised weight is
// at most 0.0001 stays out.
TEST_F(AnimationComponentTest, TheThirtySecondContributingStateMustEndTheListForTheFastPath)
{
    // Both rounds enable the same 32 states. They differ only in whether a 33rd, never enabled,
    // follows in the list, which decides the path taken.
    for (bool trailing : {false, true})
    {
        std::vector<AnimationClip*> clips;
        dynamic_array<PPtr<AnimationClip>> refs;
        for (int k = 0; k < 33; ++k)
        {
            // Names sort the states in creation order (descending names).
            AnimationClip* clip = NewClip(FormatString("n%02d", 99 - k).c_str(), kWrapModeLoop);
            // State 31, the 32nd, is light and far away.
            AddConstantX(*clip, k == 31 ? 1e6f : 0);
            clips.push_back(clip);
            refs.push_back(PPtr<AnimationClip>(clip));
        }
        // Drops the 33rd clip, so that the 32nd state is also the last of the list.
        if (!trailing)
            refs.pop_back();
        Animation* animation = NewAnimated(trailing ? "trailing" : "last", {});
        animation->SetClips(refs);
        for (int k = 0; k < 32; ++k)
        {
            AnimationState* state = animation->GetState(clips[k]->GetName());
            ASSERT_NE(nullptr, state);
            state->SetEnabled(true);
            // Of a total weight of 31.0002 this state holds about 0.00000645, well under the limit
            // of 0.0001. The huge x of its clip makes that share visible: 6.45 if it counts, 0 if
            // it is left out.
            state->SetWeight(k == 31 ? 0.0002f : 1);
        }
        animation->Sample();
        // 0.0002 / 31.0002 of 1e6 on the fast path; nothing on the other.
        const float expected = trailing ? 0.0f : 0.0002f / 31.0002f * 1e6f;
        EXPECT_NEAR(TransformOf(*animation).GetLocalPosition().x, expected, 1e-3f) << (trailing ? "trailing" : "last");
    }
}

// A sampling with more contributing states than the table holds leaves the
// table part filled; a later one with as many states as before, in the slots
// that pass filled, still rebuilds the masks of its states.
TEST_F(AnimationComponentTest, AnOverfullTableIsBuiltAgainWhenFewerStatesPlay)
{
    std::vector<AnimationClip*> clips;
    dynamic_array<PPtr<AnimationClip>> refs;
    Animation* animation = NewAnimated("root", {});
    GameObject* q = NewObject("q", &animation->GetGameObject());
    for (int k = 0; k < 33; ++k)
    {
        AnimationClip* clip = NewClip(FormatString("n%02d", 99 - k).c_str(), kWrapModeLoop);
        // The first state alone drives "q"; the others the root.
        if (k == 0)
            AddConstantX(*clip, 7, "q");
        else
            AddConstantX(*clip, 1);
        clips.push_back(clip);
        refs.push_back(PPtr<AnimationClip>(clip));
    }
    animation->SetClips(refs);
    // Enables the states from first up to but not including end, then samples once. The child is
    // put back to x = -1 before each sampling, so a 7 at the end can only have been written by the
    // last call.
    auto play = [&](int first, int end) {
        for (int k = 0; k < 33; ++k)
        {
            AnimationState* state = animation->GetState(clips[k]->GetName());
            state->SetEnabled(k >= first && k < end);
            state->SetWeight(1);
        }
        TransformOf(*q).SetLocalPosition(Vector3f(-1, 0, 0));
        animation->Sample();
    };
    // The order of the three calls is the test. The first builds masks without "q" for five
    // states, the second fills the table's slots from state 0 on and overflows, and the third has
    // five states again, matching those slots. If count and slots alone were compared, the masks
    // of the first call would be kept and "q" would stay at -1.
    play(1, 6);  // five states without a "q" curve
    play(0, 33); // too many for the table
    play(0, 5);  // five again, the first with the "q" curve
    EXPECT_TRUE(NearVector(TransformOf(*q).GetLocalPosition(), Vector3f(7, 0, 0)));
    EXPECT_TRUE(NearVector(TransformOf(*animation).GetLocalPosition(), Vector3f(1, 0, 0)));
}
