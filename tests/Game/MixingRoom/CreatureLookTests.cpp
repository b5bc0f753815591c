// The creature look's layers, the maker's look building and the creature
// modules' own tables, in process.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/MixingRoom/CreatureAnimatorModule.h"
#include "Managed/Game/MixingRoom/CreatureEvents.h"
#include "Managed/Game/MixingRoom/CreatureLook.h"
#include "Managed/Game/MixingRoom/CreatureMaker.h"
#include "Managed/Game/MixingRoom/LookAtModule.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
#include "Managed/Game/Levels/TransitionScreen.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using namespace Game;
using VelmoEngine::Vector3;

class CreatureLookTest : public ::testing::Test
{
protected:
    void SetUp() override { StartGameRuntime(); }
};

BoneOffset* Offset(const char* bone, Vector3 position, Vector3 scale, bool followsInverse = false)
{
    BoneOffset* b = xentra_new<BoneOffset>();
    b->boneName = xentra_string_new(bone);
    b->position = position;
    b->scale = scale;
    b->positionFollowsInverse = followsInverse;
    return b;
}

CreatureLook* PoseLook(std::initializer_list<BoneOffset*> offsets, ValueSource* intensity = nullptr)
{
    CreatureLook* look = CreatureLook::New();
    look->pose->set = true;
    look->pose->intensity = intensity;
    look->pose->offsets = NewArray<BoneOffset*>(static_cast<int32_t>(offsets.size()));
    int32_t i = 0;
    for (BoneOffset* b : offsets)
        look->pose->offsets.At(i++) = b;
    return look;
}

ValueSource* Constant(float v)
{
    ValueSource* s = xentra_new<ValueSource>();
    s->kind = ValueSource::kFloat;
    s->floatValue = v;
    return s;
}

std::string Bones(PoseLayer* layer)
{
    std::string text;
    for (uint32_t i = 0; layer->offsets && i < layer->offsets.Length(); ++i)
    {
        BoneOffset* b = layer->offsets.At(static_cast<int32_t>(i));
        char one[96];
        snprintf(one, sizeof one, "%s%s %.2f %.2f", i ? ", " : "", xentra_string_to_utf8(b->boneName).c_str(), b->position.x, b->scale.x);
        text += one;
    }
    return text;
}

// Three pose layers concatenate their offsets in blend order; a set layer
// without offsets leaves them; an intensity scales only the copied entries
// (the inverse-following position by 1 - d), and 0 counts as 1; the
// authored offsets are never changed.
TEST_F(CreatureLookTest, PoseLayersConcatenateAndScaleOnlyWhatTheyCopy)
{
    ASSERT_EQ("", RaisedBy([] {
                  CreatureLook* look = CreatureLook::New();
                  BoneOffset* ear = Offset("Ear", Vector3{1, 0, 0}, Vector3{2, 2, 2});
                  look->Blend(PoseLook({ear}), 1.0f);
                  look->Blend(PoseLook({Offset("Tail", Vector3{1, 0, 0}, Vector3{1, 1, 1}),
                                        Offset("Nose", Vector3{1, 0, 0}, Vector3{1, 1, 1}, true)},
                                       Constant(0.25f)),
                              0.5f);
                  look->Blend(PoseLook({}), 0.7f);
                  look->Blend(PoseLook({Offset("Horn", Vector3{2, 0, 0}, Vector3{3, 3, 3})}, Constant(0.0f)), 0.9f);
                  EXPECT_EQ("Ear 1.00 2.00, Tail 0.25 0.25, Nose 0.75 0.25, Horn 2.00 3.00", Bones(look->pose));
                  EXPECT_FLOAT_EQ(0.9f, look->pose->weight);
                  EXPECT_TRUE(look->pose->set);
                  // The copy, not the authored entry, was kept.
                  EXPECT_NE(ear, look->pose->offsets.At(0));
                  look->pose->offsets.At(0)->scale = Vector3{5, 5, 5};
                  EXPECT_FLOAT_EQ(2.0f, ear->scale.x);
                  // An unset layer adds nothing.
                  CreatureLook* unset = PoseLook({Offset("Fin", Vector3{}, Vector3{})});
                  unset->pose->set = false;
                  look->Blend(unset, 0.1f);
                  EXPECT_EQ(4u, look->pose->offsets.Length());
              }));
}

// The skin layer takes the index source and weight only from a set layer,
// but masks accumulate and a missing material or pattern keeps the one
// held; the shape layer follows set layers; reaction keys of -1 keep, and
// a fresh look starts at 0.
TEST_F(CreatureLookTest, SkinShapeAndReactionLayersBlendByTheirRules)
{
    ASSERT_EQ("", RaisedBy([] {
                  CreatureLook* look = CreatureLook::New();
                  EXPECT_EQ(0, look->reaction->reactionKey);
                  EXPECT_EQ(0, look->reaction->moodKey);
                  CreatureLook* a = CreatureLook::New();
                  a->skin->set = true;
                  a->skin->skinIndex = Constant(3.0f);
                  a->skin->shapeSetMask = 1;
                  a->shape->set = true;
                  a->shape->blendWeight = Constant(0.5f);
                  a->reaction->reactionKey = 4;
                  a->reaction->moodKey = 2;
                  look->Blend(a, 0.6f);
                  CreatureLook* b = CreatureLook::New();
                  b->skin->skinIndex = Constant(9.0f);
                  b->skin->shapeSetMask = 4;
                  b->skin->accessoryMask = 8;
                  b->reaction->reactionKey = -1;
                  b->reaction->moodKey = 7;
                  look->Blend(b, 0.2f);
                  EXPECT_TRUE(look->skin->set);
                  EXPECT_EQ(a->skin->skinIndex, look->skin->skinIndex);
                  EXPECT_FLOAT_EQ(0.6f, look->skin->weight);
                  EXPECT_EQ(5, look->skin->shapeSetMask);
                  EXPECT_EQ(8, look->skin->accessoryMask);
                  EXPECT_EQ(a->shape->blendWeight, look->shape->blendWeight);
                  EXPECT_FLOAT_EQ(0.6f, look->shape->weight);
                  EXPECT_EQ(4, look->reaction->reactionKey);
                  EXPECT_EQ(7, look->reaction->moodKey);
              }));
    // A layer of another kind is the failed downcast's null reference.
    EXPECT_EQ("NullReferenceException", RaisedBy([] {
                  CreatureLook* look = CreatureLook::New();
                  look->skin->Blend(look->pose, 1.0f);
              }));
}

MixRecipe* Poured(std::initializer_list<int32_t> flags)
{
    MixRecipe* r = MixRecipe::New();
    for (int32_t f : flags)
        r->AddIngredient(f);
    return r;
}

// A look whose skin layer is set, told apart by its index source.
CreatureLook* SkinLook(float index)
{
    CreatureLook* look = CreatureLook::New();
    look->skin->set = true;
    look->skin->skinIndex = Constant(index);
    return look;
}

TraitEntry* Trait(int32_t mask, CreatureLook* look)
{
    TraitEntry* t = xentra_new<TraitEntry>();
    t->mask = mask;
    t->look = look;
    return t;
}

BaseLookRule* Rule(std::initializer_list<int32_t> flags, bool ordered, CreatureLook* look)
{
    BaseLookRule* rule = xentra_new<BaseLookRule>();
    rule->flags = NewList<int32_t>();
    for (int32_t f : flags)
        ListAdd(rule->flags, f);
    rule->ordered = ordered;
    rule->look = look;
    return rule;
}

// A base rule matches the exact flags (in order when ordered, else as a
// multiset, repeats counted).
TEST_F(CreatureLookTest, BaseRulesMatchExactlyTheirFlags)
{
    ASSERT_EQ("", RaisedBy([] {
                  const struct
                  {
                      std::initializer_list<int32_t> rule;
                      bool ordered;
                      std::initializer_list<int32_t> recipe;
                      bool matches;
                  } cases[] = {
                      {{1, 2}, true, {1, 2}, true},    {{1, 2}, true, {2, 1}, false},   {{1, 2}, false, {2, 1}, true},
                      {{1, 1, 2}, false, {1, 2, 2}, false}, {{1, 1, 2}, false, {2, 1, 1}, true}, {{1, 2}, false, {1, 2, 4}, false},
                      {{}, false, {}, true},            {{4}, false, {}, false},
                  };
                  for (const auto& c : cases)
                      EXPECT_EQ(c.matches, Rule(c.rule, c.ordered, nullptr)->Matches(Poured(c.recipe)))
                          << "ordered " << c.ordered << " rule size " << c.rule.size() << " recipe size " << c.recipe.size();
              }));
}

// The first matching base rule gives its own look alone at weight 1; with
// none, each trait the recipe covers blends by its share (two kinds poured
// twice and once: 0.6), and an empty recipe keeps only mask-0 traits at 0.
TEST_F(CreatureLookTest, TheMakerBuildsFromTheFirstRuleElseFromTheTraitsShares)
{
    ASSERT_EQ("", RaisedBy([] {
                  TraitEntry* plain = Trait(0, SkinLook(1.0f));
                  XentraListRef<TraitEntry*> traits = NewList<TraitEntry*>();
                  CreatureLook* berry = SkinLook(8.0f);
                  CreatureLook* sunAndLeaf = SkinLook(3.0f);
                  CreatureLook* any = SkinLook(5.0f);
                  ListAdd(traits, Trait(8, berry));
                  ListAdd(traits, Trait(1 | 2, sunAndLeaf));
                  ListAdd(traits, Trait(0, any));
                  XentraListRef<BaseLookRule*> rules = NewList<BaseLookRule*>();
                  CreatureLook* starRule = SkinLook(12.0f);
                  ListAdd(rules, Rule({16, 16}, false, starRule));
                  ListAdd(rules, Rule({16, 16}, false, SkinLook(13.0f)));
                  auto build = [&](MixRecipe* r) { return CreatureMaker::ComposeLook(plain, rules, traits, r); };

                  CreatureLook* ruled = build(Poured({16, 16}));
                  EXPECT_EQ(starRule->skin->skinIndex, ruled->skin->skinIndex);
                  EXPECT_FLOAT_EQ(1.0f, ruled->skin->weight);

                  // Traits in order: the last set layer's source stays, with
                  // its share as the weight.
                  CreatureLook* mixed = build(Poured({1, 2, 1}));
                  EXPECT_EQ(any->skin->skinIndex, mixed->skin->skinIndex);
                  EXPECT_FLOAT_EQ(0.0f, mixed->skin->weight);
                  EXPECT_FLOAT_EQ(0.6f, CreatureMaker::GetMaskShare(Poured({1, 2, 1}), 1 | 2));
                  ListRemoveAt(traits, 2);
                  mixed = build(Poured({1, 2, 1}));
                  EXPECT_EQ(sunAndLeaf->skin->skinIndex, mixed->skin->skinIndex);
                  EXPECT_FLOAT_EQ(0.6f, mixed->skin->weight);
                  // Berry is not in the recipe: its trait stays out.
                  EXPECT_FLOAT_EQ(0.0f, CreatureMaker::GetMaskShare(Poured({1, 2, 1}), 8));

                  // An empty recipe: only the default (weight 0) and mask-0 traits.
                  ListAdd(traits, Trait(0, any));
                  CreatureLook* empty = build(Poured({}));
                  EXPECT_EQ(any->skin->skinIndex, empty->skin->skinIndex);
                  EXPECT_FLOAT_EQ(0.0f, empty->skin->weight);
                  // Five of one kind is a whole share.
                  EXPECT_FLOAT_EQ(1.0f, CreatureMaker::GetMaskShare(Poured({8, 8, 8, 8, 8}), 8));
              }));
}

ValueSource* Range(float lo, float hi)
{
    ValueSource* s = xentra_new<ValueSource>();
    s->kind = ValueSource::kRange;
    s->minimum = lo;
    s->maximum = hi;
    return s;
}

ValueSource* Integer(int32_t v)
{
    ValueSource* s = xentra_new<ValueSource>();
    s->kind = ValueSource::kInteger;
    s->intValue = v;
    return s;
}

KeyedValue* Keyed(int32_t key, ValueSource* source)
{
    KeyedValue* k = xentra_new<KeyedValue>();
    k->key = key;
    k->source = source;
    return k;
}

// Reactions and moods: the keyed entry's value, else an entry the seed
// draws; the mood entry that accepts a value (its range or its integer) and
// the layer of its key.
TEST_F(CreatureLookTest, ReactionEntriesAreFoundByKeyAndMoodsByTheValueTheyAccept)
{
    ASSERT_EQ("", RaisedBy([] {
                  XentraListRef<KeyedValue*> entries = NewList<KeyedValue*>();
                  ListAdd(entries, Keyed(0, Range(10.0f, 20.0f)));
                  ListAdd(entries, Keyed(1, Integer(4)));
                  ListAdd(entries, Keyed(1, Integer(6)));
                  EXPECT_EQ(4, CreatureAnimatorModule::PickKeyed(entries, 1, SeededRandom::New(9)));
                  // No entry with the key: the seed picks one, the same one
                  // every time.
                  const int32_t drawn = CreatureAnimatorModule::PickKeyed(entries, 7, SeededRandom::New(9));
                  EXPECT_EQ(drawn, CreatureAnimatorModule::PickKeyed(entries, 7, SeededRandom::New(9)));
                  EXPECT_TRUE(drawn == 4 || drawn == 6 || (drawn >= 10 && drawn <= 20)) << drawn;
                  EXPECT_EQ(entries.At(0), CreatureAnimatorModule::FindAccepting(entries, 15));
                  EXPECT_EQ(entries.At(2), CreatureAnimatorModule::FindAccepting(entries, 6));
                  EXPECT_EQ(nullptr, CreatureAnimatorModule::FindAccepting(entries, 5));
                  CreatureAnimatorModule* animator = xentra_new<CreatureAnimatorModule>();
                  animator->Ctor();
                  animator->moodLayer = 3;
                  EXPECT_EQ(1, animator->LayerForMood(0));
                  EXPECT_EQ(2, animator->LayerForMood(1));
                  EXPECT_EQ(3, animator->LayerForMood(2));
                  EXPECT_FLOAT_EQ(5.0f, animator->idleTimerA);
                  EXPECT_FLOAT_EQ(3.0f, animator->idleThresholdB);
              }));
    // An empty table has no entry for the seed to draw: the index error.
    EXPECT_EQ("IndexOutOfRangeException",
              RaisedBy([] { CreatureAnimatorModule::PickKeyed(NewList<KeyedValue*>(), 0, SeededRandom::New(9)); }));
}

// A gesture's number is its value truncated toward zero; a value no int32
// holds converts as the runtime converts instead of undefined.
TEST_F(CreatureLookTest, GestureNumbersTruncateAndSaturate)
{
    struct Case
    {
        float value;
        int32_t number;
    };
    for (const Case c : {Case{2.9f, 2}, Case{-7.8f, -7}, Case{3.0e9f, INT32_MAX}, Case{-3.0e9f, INT32_MIN},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0}})
    {
        SCOPED_TRACE(c.value);
        ASSERT_EQ("", RaisedBy([&] {
                      GestureEntry* entry = xentra_new<GestureEntry>();
                      entry->source = Constant(c.value);
                      EXPECT_EQ(c.number, CreatureAnimatorModule::GestureNumber(entry));
                  }));
    }
}

// Event texts match exactly (case too); the first row wins; texts a
// receiver lacks play nothing.
TEST_F(CreatureLookTest, SoundEventTextsMapToTheirReceiversSounds)
{
    using E = CreatureSoundEvents;
    using S = MixRoomSettings;
    ASSERT_EQ("", RaisedBy([] {
                  const E::Row rows[] = {{"munch", &S::mouthMunchSound}, {"munch", &S::voiceMunchSound}, {"hop", &S::mouthHopSound}};
                  EXPECT_TRUE(E::Lookup(rows, 3, xentra_string_new("munch")) == &S::mouthMunchSound);
                  EXPECT_TRUE(E::Lookup(rows, 3, xentra_string_new("hop")) == &S::mouthHopSound);
                  EXPECT_TRUE(E::Lookup(rows, 3, xentra_string_new("Hop")) == nullptr);
                  EXPECT_TRUE(E::Lookup(rows, 3, nullptr) == nullptr);
              }));
}

// Script code reaches the look, rail camera and transition screen
// operations by name, the look's angles with their out values: without hold
// time both come back 0 and the look stops.
TEST_F(CreatureLookTest, ScriptCodeReachesTheLookRailAndScreenOperations)
{
    const struct
    {
        XentraClass* klass;
        const char* name;
        int parameters;
        bool isStatic;
    } rows[] = {{XentraClassBinding<LookAtModule>::klass, "ComputeAngles", 2, false},
                {XentraClassBinding<RailCamera>::klass, "TouchHook", 0, false},
                {XentraClassBinding<TransitionScreen>::klass, "GetInstance", 0, true}};
    for (const auto& row : rows)
    {
        ASSERT_NE(nullptr, row.klass) << row.name;
        const XentraMethod* method = row.klass->FindMethod(row.name, row.parameters);
        ASSERT_NE(nullptr, method) << row.name;
        EXPECT_EQ(row.isStatic, method->IsStatic()) << row.name;
    }
    ASSERT_EQ("", RaisedBy([] {
                  LookAtModule* look = xentra_new<LookAtModule>();
                  look->holdTime = 0.0f;
                  look->isLooking = true;
                  float yaw = 7.0f, pitch = 7.0f;
                  void* args[2] = {&yaw, &pitch};
                  XentraException* raised = nullptr;
                  xentra_runtime_invoke(XentraClassBinding<LookAtModule>::klass->FindMethod("ComputeAngles", 2), look, args, &raised);
                  if (raised)
                      xentra_raise_exception(raised);
                  EXPECT_EQ(0.0f, yaw);
                  EXPECT_EQ(0.0f, pitch);
                  EXPECT_FALSE(look->isLooking);
              }));
}
} // namespace
