// The liquid vessel's transfers, in process.
#include <gtest/gtest.h>

#include "Managed/Game/MixingRoom/LiquidVessel.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using Game::LiquidColour;
using VelmoEngine::Color;

// Counts the two notifications a vessel sends, so a test can check how often each fired; the value
// passed to OnAmountChanged is ignored.
class CountingVessel : public Game::LiquidVessel
{
public:
    int32_t ended = 0;
    int32_t changes = 0;
    void OnReceiveEnded() override { ++ended; }
    void OnAmountChanged(float) override { ++changes; }
};

void RegisterVessel(XentraImage* image)
{
    XentraClassBuilder<CountingVessel, Game::LiquidVessel>(image, "VesselTests", "CountingVessel");
}

class LiquidVesselTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartGameRuntime();
        // The static's initialiser runs once per process, so later tests reuse the same
        // registration, or the same failure. The assembly is declared before it is opened by name.
        static bool registered = [] {
            xentra_declare_assembly("VesselTests.dll", &RegisterVessel);
            return xentra_domain_assembly_open(xentra_domain_get(), "VesselTests") != nullptr;
        }();
        // A fatal failure here keeps the test body from running, so no vessel is created without
        // its class.
        ASSERT_TRUE(registered);
    }

    // Ctor is called explicitly after the allocation, and the capacity and liquid are set after it
    // so that it cannot overwrite them. The fill level is left as Ctor leaves it.
    static CountingVessel* NewVessel(float capacity)
    {
        CountingVessel* v = xentra_new<CountingVessel>();
        v->Ctor();
        v->capacity = capacity;
        v->liquid = LiquidColour::New();
        return v;
    }

    static LiquidColour* Of(Color c)
    {
        LiquidColour* l = LiquidColour::New();
        l->colour = c;
        return l;
    }
};

TEST_F(LiquidVesselTest, PoursClampToCapacityAndDrainsReportWhatLeft)
{
    // An empty string means the lambda raised nothing; the checks inside it report on their own.
    ASSERT_EQ("", RaisedBy([] {
                  CountingVessel* v = NewVessel(1.0f);
                  LiquidColour* red = Of(Color{1, 0, 0, 1});
                  EXPECT_FLOAT_EQ(0.5f, v->PourIn(red, nullptr, 0.5f));
                  // Only 0.5 of the capacity is still free, so 0.8 asked for returns 0.5 and the
                  // level stops at 1.0.
                  EXPECT_FLOAT_EQ(0.5f, v->PourIn(red, nullptr, 0.8f));
                  EXPECT_FLOAT_EQ(1.0f, v->fillLevel);
                  EXPECT_TRUE(v->IsFull());
                  EXPECT_TRUE(v->get_IsReceiving());
                  // A zero step ends the receiving period once.
                  v->Transfer(nullptr, 0.0f);
                  v->Transfer(nullptr, 0.0f);
                  EXPECT_EQ(1, v->ended);
                  EXPECT_FALSE(v->get_IsReceiving());
                  // Two pours and two zero steps: a step that moves nothing still counts as a
                  // change, while the end is reported once.
                  EXPECT_EQ(4, v->changes);

                  CountingVessel* small = NewVessel(1.0f);
                  small->fillLevel = 0.3f;
                  // Asked for 5.0 with 0.3 held, the drain returns 0.3. Its first argument becomes
                  // the content state, which the next pour sets back to 0.
                  EXPECT_FLOAT_EQ(0.3f, small->Drain(2, 5.0f));
                  EXPECT_TRUE(small->IsEmpty());
                  EXPECT_EQ(2, small->contentState);

                  // A pour with a recipe copies it into the vessel.
                  Game::MixRecipe* mix = Game::MixRecipe::New();
                  mix->AddIngredient(8);
                  small->PourIn(red, mix, 0.1f);
                  EXPECT_EQ(8, small->mix->Mask);
                  EXPECT_EQ(0, small->contentState);
              }));
}

TEST_F(LiquidVesselTest, QueuedTransfersFitTheFreeVolume)
{
    ASSERT_EQ("", RaisedBy([] {
                  CountingVessel* v = NewVessel(1.0f);
                  v->fillLevel = 0.25f;
                  v->QueueTransfer(Of(Color{0, 0, 1, 1}), 10.0f);
                  // Of the 10.0 asked for, only 1.0 - 0.25 = 0.75 fits.
                  EXPECT_FLOAT_EQ(0.75f, v->pendingAmount);
              }));
}

TEST_F(LiquidVesselTest, ColoursBlendByTenTimesTheShareAndAVesselWithoutCapacityStaysClean)
{
    ASSERT_EQ("", RaisedBy([] {
                  LiquidColour* c = Of(Color{0, 0, 0, 1});
                  c->BlendToward(Of(Color{1, 1, 1, 1}), 0.05f);
                  // 10 x 0.05 = 0.5, halfway from black to white. The next share, 0.1, gives 1 and
                  // replaces the colour outright, hence the exact comparisons.
                  EXPECT_FLOAT_EQ(0.5f, c->colour.r);
                  c->BlendToward(Of(Color{0, 1, 0, 1}), 0.1f);
                  EXPECT_EQ(0.0f, c->colour.r);
                  EXPECT_EQ(1.0f, c->colour.g);
                  EXPECT_EQ(c->colour.g, c->Clone()->colour.g);

                  // A full vessel still takes the colour of what is poured on it.
                  CountingVessel* full = NewVessel(1.0f);
                  full->fillLevel = 1.0f;
                  full->PourIn(Of(Color{0, 0, 1, 1}), nullptr, 0.2f);
                  // Ten times 0.2 is 2, yet blue must end at exactly 1: the blend may not run past
                  // the poured colour.
                  EXPECT_EQ(1.0f, full->liquid->colour.b);

                  // Capacity 0: nothing held, fraction 0 and no colour blend (no NaN).
                  CountingVessel* none = NewVessel(0.0f);
                  EXPECT_EQ(0.0f, none->PourIn(Of(Color{1, 1, 1, 1}), nullptr, 0.5f));
                  EXPECT_EQ(0.0f, none->GetFillFraction());
                  EXPECT_EQ(0.0f, none->liquid->colour.r);
                  // Full and a fill fraction of 0 hold together here, so one cannot be inferred
                  // from the other.
                  EXPECT_TRUE(none->IsFull());
              }));
}
} // namespace
