// The slimes' rules, driven from code on copies of the toy room's slime
// (probe SlimeLogicProbe in level8, no input): pitch offsets, clusters and
// their leader and mass, the touch module's taps, centre and fling, a stay
// in the box, a vacuum's hold, and the room's arrangement kept and put
// back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"

namespace
{
// To the room's frame 205 and the snapshot's restore (the room begins at
// the play's frame 120), and the morphs, the tug and the other slime rules
// after it: one play of the probe serves the slimes', the machine's and
// the creature box's tests.
constexpr int kSlimeLogicFrames = 480;
} // namespace

TEST(SlimeRules, ClustersTouchesTheBoxAndTheVacuumsHoldFollowTheirRules)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ToyRoom", "level8", "SlimeLogicProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.frames = kSlimeLogicFrames;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    // The room's slime began first, its seven other slimes after it (two in
    // the creature box); copies of kinds 0, 0, 3, 2, 0 follow (the count at
    // 8 to 12, by fours 0 1 . . 0): the count runs on through kinds 3 (8)
    // and 2 (-2).
    EXPECT_EQ(1, run.Count("PROBE logic pitch 0 0 1 8 -2 0 clusters 13")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic merge self 1 none 1 alone 1"));
    // Slimes leave a running vacuum alone; kind 99 names no kind; the room
    // is active for under 2 s after its last touch.
    // No music plays in this run: the beat value reads 0, and no slime is
    // on the beat (a value of 0 would hold every slime in its dance's
    // first pose).
    EXPECT_EQ(1, run.Count("PROBE logic beat music 0 on 0 value 0.00")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic vacuum on usable 0 reached 0 off usable 1 reached 1 | kind 99 0 | active 1.9 s on 1 2 s on 0")) << run.log;
    // The toy tuning keeps each collider's toy by its instance id, a null
    // for a component without one too: asked again, nothing is searched or
    // added.
    EXPECT_EQ(1, run.Count("PROBE logic toy cache own 1 none 1 added 2 again 1 added 0")) << run.log;
    // A grab joins the two clusters; the held slime's toy lists one hold in
    // each list; the grabbing slime takes a new free arm.
    EXPECT_EQ(1, run.Count("PROBE logic grab together 1 members 2 lists 1/1/1 arms 2 free 1"));
    // Of two kind-1 slimes the higher one, 0.3 to the left, leads; the
    // one without gravity adds nothing to the mass (1.5 of the other).
    EXPECT_EQ(1, run.Count("PROBE logic leader second 1 mass 1.50"));
    // A slime listed twice in the old cluster is met once in each new one:
    // the pair keeps both members and the mass once, the later place
    // starts a cluster of its own.
    EXPECT_EQ(1, run.Count("PROBE logic rebuild twice listed clusters +1 members 2 1 mass 1.50 1.50 places 0 0")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic rebuild toys own 1 1 second 1")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic rebuild forty places made 39 first 1 second 1 toys 1 1 mass 30.00 places 0 0")) << run.log;
    // A null entry in a slime's arms raises where it crashed.
    EXPECT_EQ(1, run.Count("PROBE logic rebuild missing arm raised 1 1 places 0")) << run.log;
    // A rebuild that raises part way (the second slime's own toy gone)
    // has made the first one's cluster and marks no slime as met.
    EXPECT_EQ(1, run.Count("PROBE logic rebuild raised 1 made 2 places 0 0")) << run.log;
    // A toy's hold list grown past the room it was made with is read grown.
    EXPECT_EQ(1, run.Count("PROBE logic rebuild grown holds made 1 together 1")) << run.log;
    // A cluster made empty holds its first four members in its own block
    // and grows out of it keeping each, in order; a rebuild of four read
    // from there: the held pair together, the other two alone.
    EXPECT_EQ(1, run.Count("PROBE logic new cluster room 4 in place 1 1 rebuilt made 3 members 4 joined 4 gone 1 grown 6 out 1 order 6 found 5"))
        << run.log;
    // The hold ends: two clusters of one, the lists empty, no grab for 0.2 s.
    EXPECT_EQ(1, run.Count("PROBE logic split apart 1 members 1 1 lists 0/0/0 cooldown 0.20"));
    // Two quick single-finger lifts let go of what the slime holds; a
    // finger that just landed is not a long hold.
    EXPECT_EQ(1, run.Count("PROBE logic taps held long 0 held 1 after 0 taps 2"));
    // Three fingers a, b, c: the centre is ((a + b) / 2 + c) / 2.
    EXPECT_EQ(1, run.Count("PROBE logic centre off 0.0000 pinched 1"));
    // Lifting one of two fingers 0.5 from their centre drops both and
    // flings the slime by 500 x the offset toward the centre; within 0.1
    // only the lifted finger goes.
    EXPECT_EQ(1, run.Count("PROBE logic fling touches 0 impulse -250.0 0.0")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic close lift touches 1 first kept 1 held long 1"));
    // Out of the box the slime casts one shadow: the one pinned when it
    // went in is given back, not left on the floor.
    EXPECT_EQ(1, run.Count("PROBE logic box shadows before 1 after 1")) << run.log;
    // The vacuum's first hold begins the suction at time 0 (the skin is
    // drawn in); the next updates it with the amount of the skin's
    // suction curve's duration.
    EXPECT_EQ(1, run.Count("PROBE logic suck first time 0.000 sucked 1"));
    EXPECT_EQ(1, run.Count("PROBE logic suck second time 0.0167 amount 0.0167 duration 1.00")) << run.log;
    // Held on by the vacuum for 0.73 s, the slime's face has fallen to the
    // suction curve's 0.27 and its body is drawn wide and flat in that
    // shape (Lerp(1.5, 1, 0.54), Lerp(0.5, 1, 0.54)).
    EXPECT_EQ(1, run.Count("sucking 1 expression 0.27 shape 1.23 0.77 body 1.23 0.77")) << run.log;
    // Left with a slime holding a toy, scattered (every free slime in the
    // box, which then holds its two, the room's six and the probe's six
    // copies; the machine's toys stored; a block lifted 3) and restored:
    // every toy and slime back where it stood, the hold taken again, the
    // box as full as before, the machine's loose toys out of it again.
    const std::vector<std::string> scattered = run.Lines("PROBE logic snapshot scattered ");
    ASSERT_EQ(1u, scattered.size()) << run.log;
    EXPECT_NE(std::string::npos, scattered[0].find("box 14 machine loose 0 holds -")) << scattered[0];
    const std::vector<std::string> restored = run.Lines("PROBE logic snapshot restored ");
    ASSERT_EQ(1u, restored.size()) << run.log;
    int box = 0, boxBefore = 0, loose = 0, looseBefore = 0;
    float off = 1.0f;
    ASSERT_EQ(5, std::sscanf(restored[0].c_str() + restored[0].find("restored "), "restored off %f box %d of %d machine loose %d of %d", &off, &box,
                             &boxBefore, &loose, &looseBefore))
        << restored[0];
    EXPECT_LT(off, 0.0001f) << restored[0];
    EXPECT_EQ(boxBefore, box);
    EXPECT_EQ(looseBefore, loose);
    EXPECT_GE(looseBefore, 1);
    EXPECT_NE(std::string::npos, restored[0].find(" holds Yellow Block")) << restored[0];
    // A morph asked while one is pending keeps the first and answers its
    // remaining delay; one into the slime's own kind is no request.
    EXPECT_EQ(1, run.Count("PROBE logic morph first -1.00 second 0.05 kept 1 own -1.00 none 1 circles 1")) << run.log;
    // Into a kind with a polygon collider (a new one's five default points)
    // the slime gains one polygon of those points and keeps its circle;
    // back, a new circle becomes its collider.
    EXPECT_EQ(1, run.Count("PROBE logic morph to polygon kind 7 polygons 1 circles 1 points 5 of 5")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic morph back kind 0 polygons 1 circles 2 circle now 1")) << run.log;
    // Morphed into a larger kind, the slime's skin and model take the
    // prototype's sizes and its model's mount rests at the prototype's place.
    EXPECT_EQ(1, run.Count("PROBE logic morph size skin 2.00 of 2.00 model 0.20 of 0.20 mount off 0.0000")) << run.log;
    // Each morph's sound goes a semitone up, back to the base after 8.
    EXPECT_EQ(1, run.Count("PROBE logic morph steps 1 2 3 4 5 6 7 8 0 1")) << run.log;
    // Held long, the slime tugs at its dragged ball pulled to 1.2 of the
    // hold distance without counting toward a tear; let go, the tug stays
    // as it was; held again with the ball at 2, the ball is torn off once
    // more than half a second has passed above 1.3 (the tug still active
    // on that frame), and the next held frame ends the tug.
    EXPECT_EQ(1, run.Count("PROBE logic tug pulled active 1 timer 0.00 amount 0.00 pull 1.20")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic tug let go active 1 timer 0.00 pull 1.20 toy 1")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic tug torn after 0.50 over half 1 amount over 1 1 active 1 lists 0/0/0")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic tug ended active 0 toy 0 amount 0.00")) << run.log;
    // The tentacle factory keeps its template disabled at y -42 and makes
    // arms at y -666, out of the room; a kind's material takes its colour,
    // an unknown kind has none.
    EXPECT_EQ(1, run.Count("PROBE logic factory template y -42.0 active 0 arm y -666.0 kind 1 colour 1 unknown 1")) << run.log;
    // A slime's one-shot within 0.1 s of its last is dropped; its sounds
    // pan from -0.4 at the screen's left edge to 0.4 at its right.
    EXPECT_EQ(1, run.Count("PROBE logic voice within 0.1 dropped 1 later played 1 pan left -0.40 right 0.40")) << run.log;
    // A sticky slime stuck at a point below it stops there, anchored, with
    // its impact curve's force; pulled sideways past a unit it comes loose
    // with the impulse 20 straight up, along the way it stuck.
    EXPECT_EQ(1, run.Count("PROBE logic stick stuck 1 joint 1 anchor off 0.0000 speed 0.00 force at curve 1 direction 0.00 1.00")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic stick released stuck 0 joint 0 impulse 0.00 20.00")) << run.log;
    // A slime reaches for a dragged block 1.4 away rather than a plain ball
    // 0.1 away, and of two dragged toys for the farther one.
    EXPECT_EQ(1, run.Count("PROBE logic reach dragged far over plain near 1")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE logic reach of two dragged the farther 1")) << run.log;
    // A touched ball straight in front of a slime, nearer the camera, holds
    // its eyes after the wait of one beside it: the distance is flat.
    EXPECT_EQ(1, run.Count("PROBE logic gaze interest in front taken 1")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The toy machine's rules, in the same play (frame 100): eleven stored and
// the star block loose; intervalCurve(30 / 11) clamps at its last key, 4,
// for 0.4 s; the toy of a kind comes from the room first, then from the
// store, none for an unknown kind; at the cap it dispenses only while a
// toy can be recycled, and never under eleven stored; a gulp starts only
// from an idle lid; the flights last 1, 0.1 and 0.01 s by mode; a stored
// toy registered again stays stored once. Then the lid's hysteresis and a
// launch.
TEST(ToyRecycler, CountsCapsTheLidsGulpAndFlightsFollowTheirRules)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ToyRoom", "level8", "SlimeLogicProbe", kSlimeLogicFrames, run));
    EXPECT_EQ(1, run.Count("PROBE machine counts stored 11 active 1 recyclable 1 busy 0 free 30 interval 0.40 can 1")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE machine kind active 1 stored Stock Toy 1 now 10/2 none 1")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE machine cap recyclable 1 none 0 few 0 back 11")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE machine lid gulp 5 closing 3 flights 1.00 0.10 0.01 0.01 registered again 11")) << run.log;
    // Let go at 80 degrees the lid stays wide open below 70 and is cleared
    // only under 8.4; a toy thrown from the launch point (its right axis 30
    // degrees below the screen's left: 28 x (0.87, -0.5), each part scaled
    // by 0.9 to 1.1 and moved by -3 to 3) spins at 0.9 to 1.1 turns of 720
    // and lands along the path.
    const std::vector<std::string> launch = run.Lines("PROBE machine lid wide ");
    ASSERT_EQ(1u, launch.size()) << run.log;
    int wide = 0, landing = 0;
    float cleared = 0, vx = 0, vy = 0, spin = 0;
    ASSERT_EQ(6, std::sscanf(launch[0].c_str() + launch[0].find("below 70"), "below 70 %d cleared at %f launch vx %f vy %f spin %f landing %d", &wide,
                             &cleared, &vx, &vy, &spin, &landing))
        << launch[0];
    EXPECT_EQ(1, wide);
    EXPECT_LT(cleared, 8.4f);
    EXPECT_GT(cleared, 7.0f);
    EXPECT_GE(vx, 28.0f * 0.866f * 0.9f - 3.0f);
    EXPECT_LE(vx, 28.0f * 0.866f * 1.1f + 3.0f);
    EXPECT_GE(vy, -14.0f * 1.1f - 3.0f);
    EXPECT_LE(vy, -14.0f * 0.9f + 3.0f);
    EXPECT_GE(spin, 648.0f);
    EXPECT_LE(spin, 792.0f);
    EXPECT_EQ(1, landing);
}

// The creature box's rules, in the same play (frame 137): its two slimes
// taken out in their order of entry (their pupils and mouths shown again),
// then nothing; a slime added twice is listed twice and removed once,
// placed up to two units from the box in its plane, stowed, no morph
// asked, and none of its parts hidden (a copy of a live slime carries
// material instances, which match no swap; the room's play sees the
// box's own slimes' parts hidden); with a preset to add it asks the slime's morph
// to that kind once (one listener). At the mechanism's reference stop the
// box takes no touches. A vertical swipe or a fast upward move flicks (the
// first sends the mechanism to stop 2), a horizontal swipe or a slow move
// does not. A poke while the pulse runs moves only the target; the swarm
// may move unless the mechanism travels to stop 0; a slime that was never
// in the box is left as it is.
TEST(CreatureBox, TakesAddsGatesFlicksAndPokesByItsRules)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ToyRoom", "level8", "SlimeLogicProbe", kSlimeLogicFrames, run));
    // The box makes its modules in a fixed order (touch, attention, grab,
    // material, gaze, stretch handles, followers, animator and last the
    // look-and-reach rig, which reads the others); its listeners keep it.
    EXPECT_EQ(1, run.Count("PROBE box modules tagmzsfnl listeners agmsl")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE box take 2 Box Slime 1 Box Slime 2 none 1 shown 6 of first back")) << run.log;
    const std::vector<std::string> twice = run.Lines("PROBE box twice ");
    ASSERT_EQ(1u, twice.size()) << run.log;
    float placed = -1.0f;
    ASSERT_EQ(1, std::sscanf(twice[0].c_str() + twice[0].find("placed "), "placed %f", &placed)) << twice[0];
    EXPECT_GE(placed, 0.0f);
    EXPECT_LE(placed, 2.0f);
    EXPECT_NE(std::string::npos, twice[0].find("box twice 2 after remove 1 same 1 placed")) << twice[0];
    EXPECT_NE(std::string::npos, twice[0].find("z 0.00 simulated 0 hidden 0 pending 0")) << twice[0];
    EXPECT_EQ(1, run.Count("PROBE box preset asked 1 kind 2")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE box gate shut 0 open 1 flick vertical 1 target 2 horizontal 0 fast 1 slow 0")) << run.log;
    // Handles 1 to 4 stand at the box's screen left, right, top and bottom
    // (world x -1.1 is the screen's right): a finger far to the world's left
    // takes handle 2, one at each other edge its own; grabbed in one moment,
    // the first held in the handles' order leads; a fifth finger finds
    // none; lifting the bottom one frees only it.
    EXPECT_EQ(1, run.Count("PROBE box grab leads Box Handle 2 Box Handle 1 Box Handle 1 Box Handle 1 fifth none 1 joints 4 after lift held 3 lead "
                           "Box Handle 1"))
        << run.log;
    // The attention module: a follower per boxed slime, in the box's order;
    // the level by the larger timer, clamped (a timer below zero is none);
    // a reported side is active alone; two followers at one point steer to
    // a finite velocity; one past the outer radius (3.2) is put back on the
    // circle and slides on upwards at its speed.
    EXPECT_EQ(1, run.Count("PROBE box attention followers 2 same 1 levels 0.00 0.50 1.00 touched a 10 b 01 same spot finite 1 circle 3.20 "
                           "speed 2.00 up 1"))
        << run.log;
    // The skin keeps one swap entry per slime that was ever boxed: the first
    // visit's layout routes every slime through the box; restoring a stranger
    // adds none.
    EXPECT_EQ(1, run.Count("PROBE box poke jump 0.50 stays 0.50 target -0.50 active to 2 1 to 0 0 standing 1 entries 9 after stranger 9 shown 6"))
        << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The vacuums' rules, driven from code on the room's two vacuums (probe
// VacuumLogicProbe in level8, no input) once they hang still.
TEST(VacuumRules, BulgesParticlesTheBlowPassAndThePowerRampFollowTheirRules)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ToyRoom", "level8", "VacuumLogicProbe", 300, run));
    // Four bones (three steps): the curve value picks the bone counted from
    // bone 0 in either direction and the fraction toward the next; only the
    // fraction turns for a bulge from the far end (x = 0 sits at bone 0
    // with progress 1). A fourth bulge is refused; a reversed one swaps its
    // ends, turns, runs at 10 and travels freely.
    EXPECT_EQ(1, run.Count("PROBE vacuum logic bulges 0:0.00 0:0.75 1:0.50 2:0.97 3:0.00 | 0:1.00 0:0.25 1:0.50 2:0.03 3:1.00 | refused 1 "
                           "count 3 reversed 3 0 -1 speed 10 progress -1"))
        << run.log;
    // Blowing at half power: each blowing rate at a quarter of its 30; held
    // with the power at 0: suction at 40 %; idle: all off.
    EXPECT_EQ(1, run.Count("PROBE vacuum logic blowing half suck 0.00 blow 7.50 7.50 playing 0 1"));
    EXPECT_EQ(1, run.Count("PROBE vacuum logic holding still suck 12.00 blow 0.00 playing 1 0"));
    EXPECT_EQ(1, run.Count("PROBE vacuum logic idle suck 0.00 blow 0.00 playing 0 0"));
    // The stream angle is 90 + 28.65 x the nozzle's forward x; the height
    // factor 1 - clamp01(y / 6); at full level the effectors run.
    EXPECT_EQ(1, run.Count("PROBE vacuum logic blow angle off 0.0000 height off 0.0000 effectors 1"));
    // The ramp runs 1 / rampTime (0.5 s) a second either way and coasts back
    // as fast; a coast stops at 0. Each obstacle halves the force.
    // A handler other than the nozzle's 2D spring drag is refused.
    EXPECT_EQ(1, run.Count("PROBE vacuum logic other handler refused 1 offset 1 2 3")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE vacuum logic ramp per second up 2.00 down -2.00 coast 2.00 from below 0.00 obstacles 1.000 0.500 0.250 0.125"))
        << run.log;
    // Only a slime is caught, and only while the vacuum is on (not while it
    // coasts); let go while reeling it in, the vacuum drops it with its body
    // and colliders back. A toy at the nozzle is not caught. A toy caught all
    // the same wears the dissolve material, its pull point half a second on
    // as far from its centre as the reach curve allows, and is given
    // back whole, in its own material, when the dissolve switches it off.
    EXPECT_EQ(1, run.Count("PROBE vacuum logic catch toy held 0 slime held 1 coasting held 0 let go dropped 1 | dissolve swapped 1 Standard to "
                           "Velmo/VacuumDissolve"))
        << run.log;
    EXPECT_EQ(1, run.Count("PROBE vacuum logic dissolve pulled 0.73 of 0.73 strength 1")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE vacuum logic given back held 0 active 1 simulated 1 collider 1 boxed 0 swapped 0 shader Standard"))
        << run.log;
    // A slime caught at the nozzle holds the rest of the same pass to the
    // hold factor: a toy pulled after it in that pass gets half the pull.
    EXPECT_EQ(1, run.Count("PROBE vacuum logic pull beside a catch 0.50 of alone, hold factor 0.50, caught 1, slime before toy 1")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
