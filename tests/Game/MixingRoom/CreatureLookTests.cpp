// The creature look's layers blended in process.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/MixingRoom/CreatureLook.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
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
} // namespace
