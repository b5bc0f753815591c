// The room snapshot over a catalogue of toys and a registry of movable
// items made in the first room, taken as a room is left and restored as it
// is entered again.
#include <gtest/gtest.h>

#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
using RoomProbes::Probed;

// Toys come first in the recorded order, then the unpinned items; an
// attached object that is not recorded is dropped. After the room is
// scattered, released and reset, every toy and item comes back to its place
// (the two items of one kind in registry order), the pooled toy stays in the
// pool, the pinned item stays where it was left, and the attachments and the
// item's content hang on again.
TEST(RoomSnapshot, LeavingAndEnteringPutsToysAndItemsBackWithWhatHangsOnThem)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 30;
    const GameRun run = RoomProbes::PlayWithProbe(home, "RoomSnapshotProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("toys 0 items 0", Probed(run, "snapshot empty")) << run.log;
    EXPECT_EQ("toys 2 items 3 indices 0 1 2 3 4 attached [1] [4] []", Probed(run, "snapshot captured")) << run.log;
    EXPECT_EQ("items on 0 0 1 0 toys in play 0 pooled 3", Probed(run, "snapshot released")) << run.log;
    EXPECT_EQ("toys 7 8 pooled 1 on 1 1 0 items on 1 1 1 1", Probed(run, "snapshot restored")) << run.log;
    EXPECT_EQ("toy7 1.0 0.0 5.0 toy8 2.0 0.0 5.0 item0 0.0 1.0 5.0 item1 0.0 2.0 5.0 pinned 5.0 5.0 5.0 item3 0.0 4.0 5.0",
              Probed(run, "snapshot places"))
        << run.log;
    EXPECT_EQ("toy8 on item0 1 item3 on item1 1 loose on item3 0 content shown 1 ids 40 41 43", Probed(run, "snapshot holds")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace
