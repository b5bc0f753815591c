// The activity room's parts played in the first room by probes: the
// activity base with probe steps, the layered music's masks, the reveal
// display, the progress indicator, the highlight copies and the touch
// module; the carousel's delivery and return; the creature trio, the
// consumable items and the tray; the consume sequence; the room characters
// and the six-step activity's steps.
#include <gtest/gtest.h>

#include "tests/Game/Helpers/ProbeRun.h"

namespace
{
class ActivityFrame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Home = new GameHome();
        GameBundle bundle;
        s_Run = new GameRun(PlayProbe(*s_Home, bundle, "ActivityFrameProbe", 40));
    }
    static void TearDownTestSuite()
    {
        delete s_Run;
        delete s_Home;
    }
    const GameRun& run() { return *s_Run; }

    static GameHome* s_Home;
    static GameRun* s_Run;
};
GameHome* ActivityFrame::s_Home = nullptr;
GameRun* ActivityFrame::s_Run = nullptr;

TEST_F(ActivityFrame, StepsRunInTurnAndEachFinishedStepIsReported)
{
    ASSERT_EQ(0, s_Run->status) << run().output;
    // Step 0 runs at once; the reveal takes the activity's mode and value,
    // the indicator its style and the curve's value at 0.
    EXPECT_EQ("1/10 0/00 0/00 0/00 0/00 0/00 | reveal 2 value 4 | progress 0.00 style 7", ProbeText(run(), "start six")) << run().log;
    // The first step is done after its two frames (the activity's first
    // update comes with the probe's third); the music's second mask comes
    // with the second step; the indicator's bar starts easing toward the
    // curve's value for step 1 of 5.
    EXPECT_EQ("step 1 2/11 1/10 0/00 0/00 0/00 0/00 | music index 1 mask 2 | bar 0.009", ProbeText(run(), "six at 5"));
    // After the last step every step is reset, the modules hear the end, the
    // mask stays the last step's; the last step hid the reveal; the sixth
    // step found collectible 1; the bar keeps easing toward the full value.
    EXPECT_EQ("step 6 running 0 0/11 0/11 0/11 0/11 0/11 0/11 | endings 1 | music index 6 mask 32 | reveal 6 | collectible 1 | bar 0.641",
              ProbeText(run(), "six at 20"));
    EXPECT_EQ("step -1 flag 0 -> 1", ProbeText(run(), "completed"));

    std::vector<std::string> six, twelve;
    for (const std::string& line : run().Lines("PROBE stepevent"))
        (line.find(" | activity=SixStepActivity | ") != std::string::npos ? six : twelve).push_back(line);
    ASSERT_EQ(6u, six.size()) << run().log;
    EXPECT_NE(std::string::npos, six[0].find("Activity Step Done | level=")) << six[0];
    EXPECT_NE(std::string::npos, six[0].find(" | activity=SixStepActivity | step=step 1")) << six[0];
    EXPECT_NE(std::string::npos, six[5].find(" | step=step 6")) << six[5];
    // Past the table of eleven labels a step is named by its number.
    ASSERT_EQ(12u, twelve.size()) << run().log;
    EXPECT_NE(std::string::npos, twelve[10].find(" | activity=Contraption | step=step 11")) << twelve[10];
    EXPECT_NE(std::string::npos, twelve[11].find(" | activity=Contraption | step=step 12")) << twelve[11];
    EXPECT_EQ(0, run().Count("Exception")) << run().log;
}

TEST_F(ActivityFrame, OneStepSkipsAndAMissingStepListEndWithoutFaults)
{
    ASSERT_EQ(0, s_Run->status) << run().output;
    // One step: it is the last at once, so the reveal hides; its progress
    // fraction is whole, not 0/0.
    EXPECT_EQ("step 0 reveal 6 progress finite 1", ProbeText(run(), "single"));
    // Skipping past the end stops on the last step with the earlier ones
    // done once each; a skip backwards returns at once.
    EXPECT_EQ("step 3 2/11 2/11 2/11 1/10 | back to 1 step 3", ProbeText(run(), "skip 99"));
    // Without steps: a skip does nothing, a start ends the activity at once.
    EXPECT_EQ("skip -1 start 0 running 0", ProbeText(run(), "empty"));
    EXPECT_EQ("null list mask 8 -> 8 index 0 | cleared 16 | ignoring 16", ProbeText(run(), "music"));
}

TEST_F(ActivityFrame, HighlightCopiesComeAndGoAndAForeignMaterialStays)
{
    ASSERT_EQ(0, s_Run->status) << run().output;
    EXPECT_EQ("copied 1 queue 2006 other off 1 same copy 1 restored 1 other on 1 foreign kept 1", ProbeText(run(), "highlight"));
}

TEST_F(ActivityFrame, TheTouchModuleTakesNewUnclaimedTouchesWhileRunning)
{
    ASSERT_EQ(0, s_Run->status) << run().output;
    // Taken and reported as began in the same dispatch, ended and let go;
    // a claimed touch is not taken, nor one while the activity has ended;
    // the centroid of two touches is the midpoint of their plane points.
    EXPECT_EQ("began 2 moved 0 ended 1 held 1 after end 0 | claimed taken 0 | not running taken 0 | midpoint 1", ProbeText(run(), "touches"));
    // More touches than the point array holds: the mean of the first 20.
    EXPECT_EQ("mean of first 20 1 | none 0.0 0.0 0.0", ProbeText(run(), "many touches"));
}
} // namespace

namespace
{
// A tap on the machine at 1.0 s, a tap on the skip button at 3.0 s.
TEST(ActivityCarousel, ATapDeliversTheActivityAndTheMachineComesBack)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "CarouselProbe", 260, "1.00 began 0 512 384\n1.05 ended 0 512 384\n3.00 began 0 150 150\n3.05 ended 0 150 150\n");
    ASSERT_EQ(0, run.status) << run.output;

    // The toy character is done, so the machine starts on the six-step
    // activity; it is hidden until the room has begun, then spins.
    EXPECT_EQ("state 1 current 0 id 2 completed 0 1", ProbeText(run, "carousel start")) << run.log;
    const std::vector<std::string> marks = run.Lines("PROBE carousel at");
    ASSERT_EQ(5u, marks.size()) << run.log;
    EXPECT_NE(std::string::npos, marks[0].find("state 2 delivered none shown 0 active 0 step -1")) << marks[0];
    // Confirmed by the tap: launching; shown once the launch passes 0.4 s.
    EXPECT_NE(std::string::npos, marks[1].find("state 3 delivered Six Step shown 0 active 0 step -1")) << marks[1];
    EXPECT_NE(std::string::npos, marks[2].find("state 3 delivered Six Step shown 1 active 1 step -1")) << marks[2];
    // Started at the end of the flight; the skip button moves it one step.
    EXPECT_NE(std::string::npos, marks[3].find("shown 1 active 1 step 0")) << marks[3];
    EXPECT_NE(std::string::npos, marks[4].find("shown 1 active 1 step 1")) << marks[4];
    // Called back: home at once and spinning toward the one not done; with
    // both done no variant is chosen.
    EXPECT_NE(std::string::npos, ProbeText(run, "carousel returned").find("state 2 delivered none shown 1 active 0")) << run.log;
    EXPECT_NE(std::string::npos, ProbeText(run, "carousel returned").find("current id 2"));
    EXPECT_EQ("state 2 current 0", ProbeText(run, "carousel all done"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace

namespace
{
TEST(ActivityTrio, CreaturesFollowTheirItemsAndTheShow)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "TrioProbe", 660);
    ASSERT_EQ(0, run.status) << run.output;

    // Switched on without items: empty, the activation transition from 0.
    EXPECT_EQ("1 1 1 blend 0.00 previous 0", ProbeText(run, "trio active")) << run.log;
    // The item left while the near transition stood at 0.3 or more: back to
    // empty, running back from where it stood.
    EXPECT_EQ("state 1 previous 2 reversed from 1", ProbeText(run, "trio left"));
    // Placed while shown near: no transition (the frame after); all three
    // hold ready items.
    EXPECT_EQ("state 4 blend -1.0 ready 3", ProbeText(run, "trio placed"));
    EXPECT_EQ("1", ProbeText(run, "trio ready long enough"));
    // One busy item stops the count at once.
    EXPECT_EQ("0 timer 0.00", ProbeText(run, "trio one busy long enough"));
    // Each item is consumed at the target of its kind, automatically except
    // by creature 3, which has no particles; creature 2's item has a kind
    // without a target: no consume and no particles.
    EXPECT_EQ("1 0 1 target 1 1 automatic 1 0 | particles 1 0 0 | show state 3", ProbeText(run, "trio present begun"));
    // The particles stop 2.5 s after the show ends: they stop emitting and
    // those in the air live out their half second, their object still on.
    EXPECT_EQ("1 playing 1 finished 1", ProbeText(run, "trio before stop particles"));
    EXPECT_EQ("1 playing 0 | find 1 0 | top 0.5 away -5.0", ProbeText(run, "trio after stop particles"));
    // The room's clip events: index 3 and -1 do nothing; index 0 addresses
    // the third member (highlight, then release: a flash and its highlight
    // off); the highlight of all lights every member.
    EXPECT_EQ("out of range 000000 | highlight 0 -> 001 | release 0 -> 001 000 | all 111", ProbeText(run, "trio events"));
    // A consumable item through the trio's interface: placed at its holder
    // or where it stands, busy only while its sequence runs, let go on reset.
    EXPECT_EQ("moved 0.0 0.0 kept 8.0 20.0 | holder 1 state 4 | busy 0 1 0 ready while busy 0 | held 1 -> 0 | present 1 fetch 1",
              ProbeText(run, "consumable"));
    // The tray: ids, lookups out of range, the last free item placed (no
    // more after it), a reset that leaves the objects when it does not
    // manage them, entry i into creature i, and a fourth entry without a
    // creature left free with an error.
    // A flag character is finished from its showing on; completing it
    // places the room's activity tray; hiding it clears the flag.
    EXPECT_EQ("ids 10 30 | find 11 | get 111 | next 1 more 0 holder 1 | unmanaged reset held 0 shown 3 | placed held 3 holders 3"
              " | reset shown 0 | flag 01 completed held 3 holders 3 hidden 0 | long tray held 3",
              ProbeText(run, "tray"));
    EXPECT_EQ(1, run.Count("ItemTray: no creature for entry 3; its item stays free"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace

namespace
{
TEST(ActivityConsume, ItemsFlyToTheTargetAndAreUsedUpInStages)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "ConsumeProbe", 660);
    ASSERT_EQ(0, run.status) << run.output;

    const std::vector<std::string> marks = run.Lines("PROBE consume at");
    ASSERT_EQ(7u, marks.size()) << run.log;
    // Arriving past a fifth of the path; the tapped item waits for taps.
    EXPECT_NE(std::string::npos, marks[0].find("auto state 2 stages 0 at target 0 visual 1 mesh 1 | taps state 2 progress off")) << marks[0];
    // Consuming at the target; the stages follow a quarter of the progress.
    EXPECT_NE(std::string::npos, marks[1].find("auto state 3 stages 0 at target 1")) << marks[1];
    EXPECT_NE(std::string::npos, marks[2].find("auto state 3 stages 1 at target 1")) << marks[2];
    // The last stage hides the stage mesh. A tap step raises the progress
    // for its second, then it eases back (to about 0.1, where the easing
    // meets the progress clock).
    EXPECT_NE(std::string::npos, marks[3].find("auto state 3 stages 2 at target 1 visual 1 mesh 0 | taps state 2 progress up")) << marks[3];
    EXPECT_EQ("1 tapped 1", ProbeText(run, "consume finished"));
    // Shrunk away by the scale factor curve.
    EXPECT_NE(std::string::npos, marks[5].find("auto state 4 stages 2 at target 1 visual 0 mesh 0 | taps state 2 progress low")) << marks[5];
    // Its finish delay was set to exactly 0: the wobble ran all the same.
    EXPECT_EQ("1", ProbeText(run, "consume wobble"));
    EXPECT_EQ("state 0 0 visual 1", ProbeText(run, "consume reset"));
    // Begun again after its reset, the automatic item does not take up the
    // finish armed before it (no wobble), and the tapped item, begun again
    // automatic, listens to no touch after its reset.
    EXPECT_EQ("wobble 0 handlers 0", ProbeText(run, "consume again"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace

namespace
{
TEST(ActivityCharacter, CharactersStartHiddenShowWithShadowsAndPlayTheReward)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "CharacterProbe", 150);
    ASSERT_EQ(0, run.status) << run.output;

    // Hidden from their begin on; a shadow only under a shadow target; a
    // pinned shadow is let go on completion, the other one on hiding.
    EXPECT_EQ("hidden at start 0 | shown 1 hooks 100 shadows 110 manager 1 | completed shadows 01 | hidden 0 hooks 111 shadow 0",
              ProbeText(run, "character")) << run.log;
    EXPECT_EQ("1 2 3 shown 1 loop 1", ProbeText(run, "reward at"));
    // A second reward within the second restarts the loop's second.
    EXPECT_EQ("loop 1", ProbeText(run, "reward restarted"));
    EXPECT_EQ("loop 0", ProbeText(run, "reward over"));
    // The six-step activity runs its character steps in the order 1, 5, 2,
    // 3, 4, 6; at the end they are hidden and the idle object shows; an
    // ended touch still reaches the character, a began one does not.
    EXPECT_EQ("order 152346 running 0 step 6 idle 1 characters shown 0 | touches after the end began 0 ended 1", ProbeText(run, "six steps"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace

// The show's pieces in a probe scene: a variant id no variant has gives the
// first variant; a clear fader keeps its renderer off and a fade turns it
// on; a zoom item without a reference camera leaves the game camera as it
// is, one with a camera zooms half a second in and half a second back;
// stopped with its colour renderer inactive, an item leaves the item fader
// alone and hides; a state without a delay acts on the next frame, one
// without a timing record at once (with an error logged).
TEST(ActivityShow, VariantsFadersZoomItemsAndStateTimings)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "ShowProbe", 120);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("unknown 5 seven 7", ProbeText(run, "show variants")) << run.log;
    EXPECT_EQ("hidden at begin 00 renderer at start 0", ProbeText(run, "show items"));
    EXPECT_EQ("zoom fov change 0.00 fader off 1", ProbeText(run, "show plain"));
    EXPECT_EQ("fader on 1 alpha 0.4 zoom -10.0", ProbeText(run, "show halfway"));
    EXPECT_EQ("zoom 0.0 stopped hidden 1 fader kept 1 | cleared", ProbeText(run, "show returned"));
    EXPECT_EQ("off 1 t 1.0", ProbeText(run, "show cleared"));
    EXPECT_EQ("state 2 timer -10.0", ProbeText(run, "show timed"));
    EXPECT_EQ("state 9 timer 0.0", ProbeText(run, "show untimed"));
    EXPECT_TRUE(run.Logged("ShowController: no timing for state 9; it acts at once"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The relay chain's rules, by hand on pads in the first room: see the
// probe's comments for each line.
TEST(ActivityRelay, WalksStopAfterOneRoundAndTheFarthestGroupIsMeasuredFlat)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "RelayRulesProbe", 10);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("1", ProbeText(run, "relay rules slots none")) << run.log;
    EXPECT_EQ("--- not riding", ProbeText(run, "relay rules ring")) << run.log;
    EXPECT_EQ("----- not riding | ---R- riding | other ----- not riding | ---R- riding | ----- riding", ProbeText(run, "relay rules walk"));
    EXPECT_EQ("3.0 0.0 4.0 links far 1 | none 0.0 0.0 0.0 links kept 1", ProbeText(run, "relay rules farthest"));
    EXPECT_EQ("stand 0 pop 0.50 pushed 0 | push 0 pop 0.00 pushed 1 count 1 | busy 1 body 0 travel 0.00 passed 1 finale 0.00 end -1.00",
              ProbeText(run, "relay rules advance"));
    EXPECT_EQ("part zero shown 0 | part 1.0 0.0 1.0 shown 1 | body 0.0 0.0 0.0 anchor 1 | zero anchor 0", ProbeText(run, "relay rules scales"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The block puzzle's rules on boards laid out by hand (pushes along +x from
// the origin), its cell heights, and a countdown board played frame by
// frame: two blocks pushed out leave one in place, one put back a second
// later cancels the countdown, pushed out again it restarts, and two
// seconds on the dropper carries the part off and the reward plays once
// (restart: the timer after its first frame of 1/60 s).
TEST(ActivityPuzzle, PushesMoveOnlyRealChangesAndTheRewardFollowsTheDrop)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "PuzzleProbe", 420);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("none 0 - 0 | alone 0 - 0 | support 1 o- 1 at 1.00 0.00 0.00 | high support 1 o- 1 | out support 0 o- 1 | in blocker 0 -o 1 | "
              "out blocker 1 -o 1 at 0.00 0.00 0.00 | held 0 --- 0 | held beside 1 o--- 1 | held under 1 o--- 1",
              ProbeText(run, "puzzle rules")) << run.log;
    EXPECT_EQ("2.00 1.00 0.00 0.00 | 2.00 0.00", ProbeText(run, "puzzle heights"));
    EXPECT_EQ("11 o-o 2", ProbeText(run, "puzzle lifted"));
    EXPECT_EQ("timer 1.0 back 1 --o 1 timer -1.0", ProbeText(run, "puzzle cancel"));
    EXPECT_EQ("at 5.0 dropper done 1 finished 1", ProbeText(run, "puzzle reward"));
    EXPECT_EQ("rewards 1 restart 0.02 height 1.00 finished 1 reward 7.00 3.00 0.00 | still 1.00 2.00 3.00 nan 0", ProbeText(run, "puzzle end"));
    EXPECT_EQ("--- 0 first at 20.00 0.00 0.00 finished 1 timer -1.0", ProbeText(run, "puzzle reset"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

