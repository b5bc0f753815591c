/*
 * Tests two bump allocators, one chaining blocks as needed and one carving up a buffer it is
 * given, and then animation clips. The clip tests build clips in code from curves, events or a
 * muscle clip and check the length, range, events and copied keys that follow. Events reach the
 * tests through a process-wide callback that records their times in a shared list, so a test
 * installs it before sending and must remove it at the end.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "tests/Animation/AnimationTestSupport.h"

using orvane::memory::ChainedAllocator;

TEST(ChainedAllocator, BlocksGrowAsAskedAndReserveStartsItsOwn)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    // A request above the default of 4096 gets a block of just its size. It fills that block, so
    // the next 16 bytes open a second one of the default size.
    void* big = allocator.Allocate(5000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(allocator.GetFirstBlock()->capacity, 5000u);
    allocator.Allocate(16, 16);
    ASSERT_NE(allocator.GetFirstBlock()->next, nullptr);
    EXPECT_EQ(allocator.GetCurrentBlock()->capacity, 4096u);

    // Reserve opens a new block although the current one has 4080 bytes left. The 200 bytes then
    // do not fit into its 100 and start another default block.
    allocator.Reserve(100);
    EXPECT_EQ(allocator.GetCurrentBlock()->capacity, 100u);
    allocator.Allocate(200, 4);
    EXPECT_EQ(allocator.GetCurrentBlock()->capacity, 4096u);
    allocator.Reset();
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
}

TEST(ChainedAllocator, LargeAlignmentsStayInsideTheirBlock)
{
    for (size_t alignment : {32u, 64u, 256u, 4096u})
    {
        // The default block size equals the request, so padding for an alignment above 16 has to
        // be added to the block.
        ChainedAllocator allocator(64, kMemAnimation);
        uint8_t* p = static_cast<uint8_t*>(allocator.Allocate(64, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        // Writing the whole allocation stays inside the block (the
        // sanitizer reports otherwise).
        memset(p, 0xAB, 64);
    }
}

TEST(ChainedAllocator, EveryBlockStartsOnSixteenBytesWhateverTheAlignment)
{
    ChainedAllocator allocator(32, kMemAnimation);
    for (size_t alignment : {1u, 2u, 4u, 8u})
    {
        // Reserve opens an 8-byte block and the 4 bytes start it; the next 8 no longer fit and
        // open a 32-byte block; the 32 after them do not fit into the remaining 24 and open
        // another. Both checked addresses are thus the first in their block.
        allocator.Reserve(8);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(allocator.Allocate(4, alignment)) % 16, 0u) << "a reserved block, alignment " << alignment;
        allocator.Allocate(8, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(allocator.Allocate(32, alignment)) % 16, 0u) << "a new block, alignment " << alignment;
    }
    ChainedAllocator fresh(4096, kMemAnimation);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh.Allocate(3, 1)) % 16, 0u) << "the first block";
}

TEST(InPlaceAllocator, RequestsThatDoNotFitGiveNullAndMoveNothing)
{
    alignas(16) uint8_t buffer[80];
    // The allocator covers offsets 8 to 72. Aligning to 16 skips 8 bytes, so the first request
    // takes 16 to 24 and the second 24 to 72.
    orvane::memory::InPlaceAllocator allocator(buffer + 8, 64);
    EXPECT_EQ(allocator.Allocate(8, 16), buffer + 16);
    EXPECT_EQ(allocator.Allocate(48, 8), buffer + 24) << "ends exactly at the buffer's end";
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
    orvane::memory::InPlaceAllocator other(buffer, 16);
    EXPECT_EQ(other.Allocate(32, 4), nullptr);
    EXPECT_EQ(other.Allocate(16, 4), buffer) << "the failed request left the position where it was";
}

class AnimationClipTest : public AnimationTest
{
};

TEST_F(AnimationClipTest, LengthAndRange)
{
    // Produce alone leaves the length at 0; AwakeAfterLoad sets it, and a clip with no content
    // gets 1.
    AnimationClip* fresh = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(fresh->GetLength(), 0.0f);
    fresh->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(fresh->GetLength(), 1.0f);
    AnimationClip* clip = NewClip("c");
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(clip->GetLength(), 1.0f);

    FloatCurve curve;
    curve.attribute = "m_Value";
    curve.curve = LinearFloat(0.5f, 0, 2, 1);
    clip->GetFloatCurves().push_back(curve);
    AddEventAt(*clip, 3, "Done");
    float start, stop;
    clip->GetRange(start, stop);
    EXPECT_EQ(start, 0.5f);
    EXPECT_EQ(stop, 3.0f);
    // A change without notification keeps the cached range; a rename
    // tells the users but leaves the range alone.
    clip->GetEvents().clear();
    clip->GetRange(start, stop);
    EXPECT_EQ(stop, 3.0f);
    clip->SetName("renamed");
    clip->GetRange(start, stop);
    EXPECT_EQ(stop, 3.0f);

    AnimationClip* pptr = NewClip("p");
    pptr->SetSampleRate(30);
    PPtrCurve refs;
    // The last reference key, at 1, counts as held for one sample, 1/30 s at this rate, so the
    // stop is about 1.0333. The event at infinity must not stretch the range.
    refs.curve.push_back(PPtrKeyframe{0, PPtr<Object>()});
    refs.curve.push_back(PPtrKeyframe{1, PPtr<Object>()});
    pptr->GetPPtrCurves().push_back(refs);
    AddEventAt(*pptr, std::numeric_limits<float>::infinity(), "Never");
    pptr->GetRange(start, stop);
    EXPECT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(stop, 1.0f + 1.0f / 30);
}

TEST_F(AnimationClipTest, MuscleQueriesWithoutAndWithMuscleClip)
{
    AnimationClip* clip = NewClip("c");
    EXPECT_EQ(clip->GetMuscleDuration(), 0.0f);
    EXPECT_FALSE(clip->LoopsTime());
    EXPECT_TRUE(clip->IsLegacyClip());
    kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(0);
    ASSERT_NE(muscle, nullptr);
    muscle->m_AverageSpeed = kinetra::float3{3, 0, 4};
    muscle->m_AverageAngularSpeed = 2;
    EXPECT_EQ(clip->GetMuscleApparentSpeed(), 0.0f) << "a muscle clip of size 0 does not count";

    // Without a muscle clip, a curve on the Animator naming a humanoid
    // binding (past the motion and root channels) makes the clip humanoid.
    AnimationClip* curves = NewClip("h");
    // A muscle name counts only on the Animator: the same attribute on the Transform does not, nor
    // does the root channel RootT.x.
    const struct
    {
        const char* attribute;
        bool onAnimator;
        bool humanoid;
    } cases[] = {{"RootT.x", true, false}, {"Spine Front-Back", true, true}, {"Spine Front-Back", false, false}};
    for (const auto& c : cases)
    {
        curves->GetFloatCurves().clear();
        FloatCurve curve;
        curve.attribute = c.attribute;
        curve.classID = c.onAnimator ? FindTypeByName("Animator") : TypeOf<Transform>();
        curves->GetFloatCurves().push_back(curve);
        EXPECT_EQ(c.humanoid, curves->AnimatesHumanoid()) << c.attribute << " " << c.onAnimator;
    }
}

namespace
{
// Times of the events sent, in order. The callback has no parameter for user data, so the list
// lives here and is cleared before each check.
std::vector<float> s_Sent;
bool RecordEvent(AnimationEvent& event, Velmo::Component&, AnimationState*, const AnimatorStateInfo*, const AnimatorClipInfo*)
{
    s_Sent.push_back(event.time);
    return true;
}
}

TEST_F(AnimationClipTest, EventsOverASpanOfALoopingClip)
{
    AnimationClip* clip = NewClip("c");
    AddEventAt(*clip, 0.5f, "Half");
    // A stored muscle clip of duration 1 that loops.
    clip->GetBlobAllocator().Reset();
    kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(64);
    muscle->m_LoopTime = true;
    AnimationClipEventSpan span;
    span.clip = clip;
    GameObject* go = NewObject("receiver");
    Velmo::Component& receiver = *go->QueryComponent<Transform>();
    SetFireAnimationEventFunction(&RecordEvent);

    struct Case
    {
        float previous, current, speed;
        bool keep;
        std::vector<float> sent;
    };
    auto run = [&](const Case& c) {
        s_Sent.clear();
        span.previousTime = c.previous;
        span.currentTime = c.current;
        span.speed = c.speed;
        span.keepTimeZeroEventsInLastLoop = c.keep;
        clip->SendEventsInSpan(span, receiver);
        EXPECT_EQ(s_Sent, c.sent) << c.previous << " -> " << c.current;
    };
    // Without a stored size the clip has no muscle clip: duration 0, one pass.
    for (const Case& c : {Case{0.9f, 2.1f, 1, false, {}}, Case{0.4f, 0.6f, 1, false, {0.5f}}, Case{0.6f, 0.4f, 1, false, {0.5f}}})
        run(c);
    // From here the muscle clip counts and the span is cut into loops of length 1. Going from 0.2
    // to 3.7 passes 0.5, 1.5, 2.5 and 3.5, so the event goes out four times.
    clip->SetMuscleClipSize(64);
    // Looping, duration 1: the event once per loop passed, either way.
    for (const Case& c : {Case{0.9f, 2.1f, 1, false, {0.5f}}, Case{2.1f, 0.9f, 1, false, {0.5f}}, Case{0.9f, 0.9f, 1, false, {}},
                          Case{0.9f, 2.1f, -1, false, {}}, Case{0.2f, 3.7f, 1, false, {0.5f, 0.5f, 0.5f, 0.5f}},
                          Case{3.7f, 0.2f, 1, false, {0.5f, 0.5f, 0.5f, 0.5f}}})
        run(c);
    // An event at 0 falls on the loop starts 1 and 2 within 0.9 to 2.1. The one at 2 opens the
    // last loop and is sent only when the flag asks for it.
    clip->GetEvents()[0].time = 0;
    for (const Case& c : {Case{0.9f, 2.1f, 1, false, {0}}, Case{0.9f, 2.1f, 1, true, {0, 0}}})
        run(c);
    SetFireAnimationEventFunction(nullptr);
}

TEST_F(AnimationClipTest, AClipFarTooShortForItsSpanSkipsItsEventsWithOneError)
{
    GameObject* go = NewObject("receiver");
    Velmo::Component& receiver = *go->QueryComponent<Transform>();
    SetFireAnimationEventFunction(&RecordEvent);
    // Durations whose loop count overflows an int, and one that would
    // walk a hundred million loops.
    for (float duration : {1e-30f, 1e-8f})
    {
        AnimationClip* clip = NewClip("tiny");
        AddEventAt(*clip, 0, "Start");
        clip->GetBlobAllocator().Reset();
        kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(64);
        muscle->m_LoopTime = true;
        // The loop count is the span of 1 s over this duration: 1e30, past the int limit of about
        // 2.1e9, or 1e8, which still fits.
        muscle->m_StopTime = duration;
        clip->SetMuscleClipSize(64);
        AnimationClipEventSpan span;
        span.clip = clip;
        span.previousTime = 0;
        span.currentTime = 1;
        span.speed = 1;
        s_Sent.clear();
        LogCapture::Clear();
        clip->SendEventsInSpan(span, receiver);
        // The second send must stay quiet: the error comes once per clip, not once per call.
        clip->SendEventsInSpan(span, receiver);
        EXPECT_TRUE(s_Sent.empty()) << duration;
        EXPECT_EQ(LogCapture::Count("Animation Clip 'tiny' is too short"), 1) << duration;
    }
    SetFireAnimationEventFunction(nullptr);
}

TEST_F(AnimationClipTest, AnOverrideTakesEffectOnlyWhileItsClipLives)
{
    AnimationClip* original = NewClip("walk");
    AnimationClip* replacement = NewClip("run");
    AnimationClipOverride pair;
    pair.m_OriginalClip = PPtr<AnimationClip>(original);
    EXPECT_EQ(pair.GetEffectiveClip(), PPtr<AnimationClip>(original)) << "no override";
    pair.m_OverrideClip = PPtr<AnimationClip>(replacement);
    EXPECT_EQ(pair.GetEffectiveClip(), PPtr<AnimationClip>(replacement));
    // The reference keeps its value but no longer leads to a live clip, so the pair falls back to
    // the original.
    DestroyObjectImmediate(replacement);
    EXPECT_EQ(pair.GetEffectiveClip(), PPtr<AnimationClip>(original)) << "a destroyed override";
    EXPECT_EQ(pair.GetOverrideClip(), pair.m_OverrideClip) << "the override reference itself stays";
}

TEST_F(AnimationClipTest, WrapTimeAtAndPastTheEnd)
{
    struct Case
    {
        int32_t mode;
        float t, expected;
    };
    // On the range 0 to 2, loop wraps the end itself to 0. Ping-pong mirrors 2.5 to 1.5 and
    // repeats after 4, so 4.5 gives 0.5. Once holds -1 at the start, while the default mode lets 7
    // through unchanged.
    const Case cases[] = {
        {kWrapModeLoop, 2, 0},      {kWrapModeOnce, 2, 2},        {kWrapModeClampForever, 2, 2}, {kWrapModePingPong, 2, 2},
        {kWrapModeDefault, 2, 2},   {kWrapModeLoop, 2.5f, 0.5f},  {kWrapModePingPong, 2.5f, 1.5f}, {kWrapModeOnce, -1, 0},
        {kWrapModeDefault, 7, 7},   {kWrapModeLoop, -0.5f, 1.5f}, {kWrapModePingPong, 4.5f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapTime(0, 2, c.mode, c.t), c.expected) << "mode " << c.mode << " t " << c.t;
    // An empty range wraps to its start without dividing by its length.
    for (int32_t mode : {kWrapModeLoop, kWrapModePingPong, kWrapModeOnce, kWrapModeClampForever})
        EXPECT_EQ(WrapTime(1, 1, mode, 3.5f), 1.0f) << mode;
}

TEST_F(AnimationClipTest, CopyRangeWithLoopFrame)
{
    AnimationClip* source = NewClip("src");
    source->SetSampleRate(30);
    AddPositionCurve(*source, "", LinearVector(0, Vector3f(0, 0, 0), 3, Vector3f(3, 0, 0)));
    AnimationClip* destination = NewClip("dst");
    // Start 2 and stop 1 come in falling order and still give one second, moved to begin at 0. The
    // loop frame adds 1/30 s at the end and repeats the first key's value there, so the last key
    // lies at about 1.0333.
    CopyAnimationClipRange(*source, *destination, true, 2, 1);
    ASSERT_EQ(destination->GetPositionCurves().size(), 1u);
    const AnimationCurveVector3& copied = destination->GetPositionCurves()[0].curve;
    ASSERT_GE(copied.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(copied.GetKey(0).time, 0);
    EXPECT_FLOAT_EQ(copied.GetKey(copied.GetKeyCount() - 1).time, 1 + 1.0f / 30);
    EXPECT_TRUE(NearVector(copied.GetKey(copied.GetKeyCount() - 1).value, copied.GetKey(0).value));

    AnimationClip* tiny = NewClip("tiny");
    // Half a millisecond is too short a range to copy, so no curve is made at all.
    CopyAnimationClipRange(*source, *tiny, false, 1, 1.0005f);
    EXPECT_TRUE(tiny->GetPositionCurves().empty());
}
