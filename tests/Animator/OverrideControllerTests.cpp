// Override controllers: the base's clip list with overrides applied, the
// links to override clips, composition over another override controller,
// the stored form, and an Animator that plays the override clips and
// rebinds when the overrides or the base change.

#include "Runtime/Animation/AnimatorOverrideController.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "tests/Animator/AnimatorTestSupport.h"

using namespace kinetra;

namespace
{
class OverrideControllerTest : public AnimatorTest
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
        for (Object* o : m_Objects)
            DestroyObjectImmediate(o);
        m_Objects.clear();
        GetDirectorManager().ProcessCommands();
        DestroyDirectorManager();
        AnimatorTest::TearDown();
    }

    // A clip holding "Hips" at x.
    AnimationClip* HoldClip(const char* name, float x)
    {
        AnimationClip* clip = NewClip(name, 1.0f);
        ClipMuscleConstant* muscle = clip->GetMuscleClip();
        Clip* data = static_cast<Clip*>(clip->GetBlobAllocator().Allocate(sizeof(Clip), 16));
        new (data) Clip();
        float* values = static_cast<float*>(clip->GetBlobAllocator().Allocate(sizeof(float) * 3, 16));
        values[0] = x;
        values[1] = values[2] = 0;
        data->m_ConstantClip.data.data.Set(values);
        data->m_ConstantClip.data.count = 3;
        muscle->m_Clip.Set(data);
        GenericBinding b;
        b.path = Crc32Finalize(Crc32Update(Crc32Init(), "Hips", 4));
        b.attribute = 1;
        b.typeID = 4;
        clip->GetBindingConstant().genericBindings.push_back(b);
        m_Objects.push_back(clip);
        return clip;
    }
    AnimatorOverrideController* NewOverride(RuntimeAnimatorController* base, std::initializer_list<std::pair<AnimationClip*, AnimationClip*>> clips)
    {
        AnimatorOverrideController* o = static_cast<AnimatorOverrideController*>(Object::Produce(
            TypeOf<AnimatorOverrideController>(), TypeOf<AnimatorOverrideController>(), 0, kMemBaseObject, kCreateObjectDefault));
        o->SetName("override");
        for (const auto& c : clips)
            o->GetClips().push_back({PPtr<AnimationClip>(c.first), PPtr<AnimationClip>(c.second)});
        o->SetBase(base);
        m_Objects.push_back(o);
        return o;
    }
    AnimatorController* Controller(std::initializer_list<AnimationClip*> clips)
    {
        AnimatorController* c = NewController(TwoStatesAndATrigger(), clips);
        m_Objects.push_back(c);
        return c;
    }
    static std::vector<int32_t> IDs(const dynamic_array<PPtr<AnimationClip>>& clips)
    {
        std::vector<int32_t> ids;
        for (const PPtr<AnimationClip>& c : clips)
            ids.push_back(c.GetInstanceID());
        return ids;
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
    std::vector<Object*> m_Objects;
};

TEST_F(OverrideControllerTest, OverridesApplyToTheBaseListFirstMatchWinning)
{
    AnimationClip *a = HoldClip("A", 1), *b = HoldClip("B", 2), *c = HoldClip("C", 3), *d = HoldClip("D", 4), *x = HoldClip("X", 5);
    AnimatorController* base = Controller({a, b, a});
    const int32_t A = a->GetInstanceID(), B = b->GetInstanceID(), C = c->GetInstanceID();
    struct Case
    {
        const char* what;
        std::vector<std::pair<AnimationClip*, AnimationClip*>> overrides;
        std::vector<int32_t> effective;
    };
    const Case cases[] = {
        {"one override, duplicates kept", {{a, c}}, {C, B, C}},
        {"the first of two overrides wins", {{a, c}, {a, d}}, {C, B, C}},
        {"an override to none plays the original", {{a, nullptr}}, {A, B, A}},
        {"an original outside the base has no effect", {{x, c}}, {A, B, A}},
    };
    for (const Case& k : cases)
    {
        AnimatorOverrideController* o = NewOverride(base, {});
        for (const auto& p : k.overrides)
            o->GetClips().push_back({PPtr<AnimationClip>(p.first), PPtr<AnimationClip>(p.second)});
        o->OverridesChanged();
        EXPECT_EQ(IDs(o->GetAnimationClips()), k.effective) << k.what;
        EXPECT_NE(o->GetClipBindingSet(), nullptr) << k.what;
        EXPECT_EQ(o->GetControllerConstant(false), base->GetControllerConstant(false)) << k.what;
    }
    // Links: one entry per distinct base clip in id order, the override or none.
    AnimatorOverrideController* o = NewOverride(base, {{a, c}});
    const std::vector<int32_t> linked = IDs(o->GetLinkedClips());
    EXPECT_EQ(linked, A < B ? (std::vector<int32_t>{C, 0}) : (std::vector<int32_t>{0, C}));
    o->GetClipBindingSet();
    EXPECT_EQ(o->GetClipLinkCount(), 1);
}

TEST_F(OverrideControllerTest, WithoutABaseThereIsNothingToOverride)
{
    AnimationClip *a = HoldClip("A", 1), *c = HoldClip("C", 3);
    AnimatorOverrideController* o = NewOverride(nullptr, {{a, c}});
    EXPECT_EQ(o->GetControllerConstant(true), nullptr);
    EXPECT_EQ(o->GetClipBindingSet(), nullptr);
    EXPECT_TRUE(o->GetAnimationClips().empty());
    EXPECT_TRUE(o->GetClips().empty());
    EXPECT_TRUE(o->GetNameFromID(ComputeNameHash("Idle")).empty());
    EXPECT_FALSE(o->GetMultiThreadedStateMachine());

    // Bases that come back round count as none.
    AnimatorOverrideController* p = NewOverride(nullptr, {});
    AnimatorOverrideController* q = NewOverride(p, {});
    p->SetBase(q);
    EXPECT_EQ(p->GetControllerConstant(true), nullptr);
    EXPECT_EQ(q->GetControllerConstant(true), nullptr);
}

TEST_F(OverrideControllerTest, AnOverrideOfAnOverrideAppliesTheOuterLast)
{
    AnimationClip *a = HoldClip("A", 1), *b = HoldClip("B", 2), *c = HoldClip("C", 3), *d = HoldClip("D", 4);
    AnimatorController* base = Controller({a, b});
    AnimatorOverrideController* inner = NewOverride(base, {{a, c}});
    AnimatorOverrideController* outer = NewOverride(inner, {{c, d}, {b, a}});
    EXPECT_EQ(IDs(outer->GetAnimationClips()), (std::vector<int32_t>{d->GetInstanceID(), a->GetInstanceID()}));
    EXPECT_EQ(outer->GetNameFromID(ComputeNameHash("Walk")), "Walk");
}

TEST_F(OverrideControllerTest, TheStoredFormKeepsTheBaseAndTheOverrides)
{
    AnimationClip *a = HoldClip("A", 1), *b = HoldClip("B", 2), *c = HoldClip("C", 3);
    AnimatorController* base = Controller({a, b});
    AnimatorOverrideController* o = NewOverride(base, {{b, c}});
    AnimatorOverrideController* copy = NewOverride(nullptr, {});
    ReadBinary(*copy, WriteBinary(*o));
    copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(copy->GetBase(), base);
    EXPECT_EQ(IDs(copy->GetAnimationClips()), (std::vector<int32_t>{a->GetInstanceID(), c->GetInstanceID()}));
}

// An animator plays the override clips, and follows changes of the
// overrides and of the base's clips.
TEST_F(OverrideControllerTest, AnAnimatorPlaysTheOverrideClips)
{
    AnimationClip *idle = HoldClip("Idle", 1), *walk = HoldClip("Walk", 2), *sneak = HoldClip("Sneak", 7), *rest = HoldClip("Rest", 9);
    AnimatorController* base = Controller({idle, walk});
    AnimatorOverrideController* o = NewOverride(base, {{idle, sneak}});
    GameObject* root = CreateGameObjectWithComponents("Root", {"Transform", "Animator"});
    m_Objects.insert(m_Objects.begin(), root);
    GameObject* hips = CreateGameObjectWithComponents("Hips", {"Transform"});
    hips->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    Animator* animator = root->QueryComponent<Animator>();
    animator->SetRuntimeAnimatorController(o);
    Frames(2);
    Transform& t = *hips->QueryComponent<Transform>();
    EXPECT_FLOAT_EQ(t.GetLocalPosition().x, 7.0f);

    o->GetClips()[0].m_OverrideClip = PPtr<AnimationClip>(rest);
    o->OverridesChanged();
    Frames(1);
    EXPECT_FLOAT_EQ(t.GetLocalPosition().x, 9.0f);

    // The base's clip list changes: the override controller hears it through
    // the base and the animator rebinds.
    o->GetClips().clear();
    o->OverridesChanged();
    base->GetAnimationClips()[0] = PPtr<AnimationClip>(walk);
    base->NotifyUsers(GetDidModifyAnimatorControllerMessage());
    Frames(1);
    EXPECT_FLOAT_EQ(t.GetLocalPosition().x, 2.0f);

    // A destroyed base leaves the animator without a controller to play.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), base));
    DestroyObjectImmediate(base);
    EXPECT_EQ(o->GetControllerConstant(true), nullptr);
    Frames(1);
}

// An override clip that changes under a playing animator: the state keeps
// playing where it was, now with the new clip.
TEST_F(OverrideControllerTest, AnOverrideClipChangeKeepsTheStatePlayingWithTheNewClip)
{
    AnimationClip *idle = HoldClip("Idle", 1), *walk = HoldClip("Walk", 2), *run = HoldClip("Run", 6);
    AnimatorController* base = Controller({idle, walk});
    AnimatorOverrideController* o = NewOverride(base, {});
    GameObject* root = CreateGameObjectWithComponents("Root", {"Transform", "Animator"});
    m_Objects.insert(m_Objects.begin(), root);
    GameObject* hips = CreateGameObjectWithComponents("Hips", {"Transform"});
    hips->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    Animator* animator = root->QueryComponent<Animator>();
    animator->SetRuntimeAnimatorController(o);
    Frames(2);
    animator->SetTrigger(ComputeNameHash("Go"));
    Frames(5);
    Transform& t = *hips->QueryComponent<Transform>();
    AnimatorStateInfo before;
    ASSERT_TRUE(animator->GetAnimatorStateInfo(0, 0, before));
    ASSERT_EQ(static_cast<uint32_t>(before.m_Name), ComputeNameHash("Walk"));
    ASSERT_FLOAT_EQ(t.GetLocalPosition().x, 2.0f);

    o->GetClips().push_back({PPtr<AnimationClip>(walk), PPtr<AnimationClip>(run)});
    o->ClearCaches();
    MessageData data;
    SendMessageToObject(*animator, GetDidModifyOverrideClipMessage(), data);
    Frames(1);
    AnimatorStateInfo after;
    ASSERT_TRUE(animator->GetAnimatorStateInfo(0, 0, after));
    EXPECT_EQ(static_cast<uint32_t>(after.m_Name), ComputeNameHash("Walk"));
    EXPECT_NEAR(after.m_NormalizedTime, before.m_NormalizedTime + kFrameTime, 1e-4f) << "the state played on";
    EXPECT_FLOAT_EQ(t.GetLocalPosition().x, 6.0f);
}
} // namespace

TEST_F(OverrideControllerTest, TheBindingSetFollowsOverridesSwappedAfterItWasBuilt)
{
    // The set is built from the effective list; swapping an override (or the
    // base changing its clips) drops it, and the next request builds it from
    // the new list.
    AnimationClip *a = HoldClip("A", 1), *b = HoldClip("B", 2), *c = HoldClip("C", 3), *d = HoldClip("D", 4);
    AnimatorController* base = Controller({a, b});
    AnimatorOverrideController* o = NewOverride(base, {{a, c}});
    auto clipsOf = [](kinetra::ClipSetBindings* set) {
        std::vector<AnimationClip*> clips;
        if (set && set->clipSet)
            for (int32_t i = 0; i < set->clipSet->clipCount; ++i)
                clips.push_back(set->clipSet->clips[i].clip);
        return clips;
    };
    EXPECT_EQ(clipsOf(o->GetClipBindingSet()), (std::vector<AnimationClip*>{c, b}));
    o->GetClips()[0].m_OverrideClip = PPtr<AnimationClip>(d);
    o->OverridesChanged();
    EXPECT_EQ(clipsOf(o->GetClipBindingSet()), (std::vector<AnimationClip*>{d, b}));
    // The base's change notice reaches the override the same way.
    o->GetClipBindingSet();
    base->GetAnimationClips()[1] = PPtr<AnimationClip>(a);
    MessageData data;
    SendMessageToObject(*o, GetDidModifyAnimatorControllerMessage(), data);
    EXPECT_EQ(clipsOf(o->GetClipBindingSet()), (std::vector<AnimationClip*>{d, d}));
}

TEST_F(OverrideControllerTest, ClipsAndBasesReachTheirUsersThroughMutualLinks)
{
    AnimationClip *a = HoldClip("A", 1), *b = HoldClip("B", 2), *walk = HoldClip("Walk", 3);
    AnimatorController* base = Controller({a, b, a});
    AnimatorController* other = Controller({b, b});
    AnimatorOverrideController* o = NewOverride(base, {});
    // One link per entry: a clip listed twice is linked twice, and linking
    // again leaves the same links.
    EXPECT_EQ(base->GetClipLinkCount(), 3);
    EXPECT_EQ(a->GetUserCount(), 2);
    EXPECT_EQ(b->GetUserCount(), 3);
    base->UpdateClipLinks();
    EXPECT_EQ(base->GetClipLinkCount(), 3);
    EXPECT_EQ(a->GetUserCount(), 2);
    EXPECT_EQ(base->GetOverrideLinks().size(), 1u);

    // A renamed clip tells the base, which tells the override controller:
    // it drops its cached clip list and sees the base's new one.
    EXPECT_EQ(IDs(o->GetAnimationClips()), (std::vector<int32_t>{a->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID()}));
    base->GetAnimationClips()[0] = PPtr<AnimationClip>(walk);
    b->SetName("B2");
    EXPECT_EQ(IDs(o->GetAnimationClips()), (std::vector<int32_t>{walk->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID()}));

    // A new base takes the override controller's node from the old one.
    o->SetBase(other);
    EXPECT_EQ(base->GetOverrideLinks().size(), 0u);
    EXPECT_EQ(other->GetOverrideLinks().size(), 1u);

    // A destroyed clip leaves the controllers' links; a destroyed controller
    // leaves the clips' user lists and the override controller's node.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), b));
    DestroyObjectImmediate(b);
    EXPECT_EQ(base->GetClipLinkCount(), 2);
    EXPECT_EQ(other->GetClipLinkCount(), 0);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), other));
    DestroyObjectImmediate(other);
    EXPECT_EQ(o->GetBase(), nullptr);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), base));
    DestroyObjectImmediate(base);
    EXPECT_EQ(a->GetUserCount(), 0);
}

// A clip's destruction tells its users and unlinks them where it starts, on
// the destroying thread: its memory may be freed later on another thread,
// which must not touch the users' lists.
TEST_F(OverrideControllerTest, AClipLeavesItsUsersWhenItsDestructionStarts)
{
    AnimationClip *a = HoldClip("A", 1), *b = HoldClip("B", 2), *c = HoldClip("C", 3);
    AnimatorController* base = Controller({a, b});
    AnimatorOverrideController* o = NewOverride(base, {{a, c}});
    ASSERT_EQ(IDs(o->GetAnimationClips()), (std::vector<int32_t>{c->GetInstanceID(), b->GetInstanceID()}));
    ASSERT_EQ(base->GetClipLinkCount(), 2);
    ASSERT_EQ(o->GetClipLinkCount(), 1);
    ASSERT_EQ(c->GetUserCount(), 1);
    static_cast<Object*>(c)->CleanupBeforeDestroy();
    EXPECT_EQ(c->GetUserCount(), 0);
    EXPECT_EQ(o->GetClipLinkCount(), 0);
    EXPECT_EQ(base->GetClipLinkCount(), 2) << "the other clips' links stay";
    static_cast<Object*>(a)->CleanupBeforeDestroy();
    EXPECT_EQ(a->GetUserCount(), 0);
    EXPECT_EQ(base->GetClipLinkCount(), 1);
}

// A controller playable of a script graph running an override controller
// plays the base's blob: when the base is destroyed it lets the blob go.
TEST_F(OverrideControllerTest, APlayableOfTheOverrideLetsGoWhenTheBaseIsDestroyed)
{
    AnimatorController* base = Controller({HoldClip("Idle", 1), HoldClip("Walk", 2)});
    AnimatorOverrideController* o = NewOverride(base, {});
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    AnimatorControllerPlayable* p = VELMO_NEW(AnimatorControllerPlayable, kMemDirector);
    graph->AddPlayable(*p);
    p->SetAnimatorController(o);
    ASSERT_TRUE(p->IsValid());
    p->UpdateStateMachines(kFrameTime);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), base));
    DestroyObjectImmediate(base);
    EXPECT_FALSE(p->IsValid());
    p->UpdateStateMachines(kFrameTime);
    EXPECT_EQ(p->SetTrigger(ComputeNameHash("Go")), kParameterNotValid);
    // The override itself keeps working without the playable.
    EXPECT_EQ(o->GetControllerConstant(true), nullptr);
    GetDirectorManager().DestroyGraph(graph->GetHandle());
}
