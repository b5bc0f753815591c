// The toy room's two hidden finds, played from game/input/toy-room-found.txt:
// the bell (collectible 11) from the box's rainbow series on the eleventh
// quick tap, and the crown (collectible 9) once each of the box's three
// lobes has been pulled and a slime of each of the kinds 1, 2 and 3 blown
// out of it. The crank's trip saves both as found.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"

namespace
{
// The script to its end and the landing after the crank's trip.
constexpr int kFrames = 3000;

// The probe's "stretch held" flags of the box's four lobes, as seen at any
// frame of the play: lobe i counts when some line shows it held.
std::string LobesEverHeld(const GameRun& run)
{
    std::string seen = "0000";
    for (const std::string& line : run.Lines("PROBE box frame "))
    {
        const size_t at = line.find(" stretch held ");
        if (at == std::string::npos)
            continue;
        for (int i = 0; i < 4; ++i)
            if (line[at + 14 + i] == '1')
                seen[i] = '1';
    }
    return seen;
}
} // namespace

TEST(ToyRoomFinds, TheSeriesRingsTheBellAndThreeLobesWithThreeKindsBlownOutFindTheCrown)
{
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-found.txt";
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ToyRoom", "level8", "ToyRoomSceneProbe", kFrames, run, options));
    // The three lobes that count were each held (the bottom one never is).
    EXPECT_EQ("1110", LobesEverHeld(run)) << run.log;
    // Three slimes blown out, one of each counted kind.
    const std::vector<std::string> bell = run.Lines("PROBE analytics Collectible Found collectible=Bell");
    const std::vector<std::string> crown = run.Lines("PROBE analytics Collectible Found collectible=Crown");
    EXPECT_EQ(1u, bell.size()) << run.log;
    ASSERT_EQ(1u, crown.size()) << run.log;
    // The bell rings with the series, long before the last slime is out.
    EXPECT_LT(run.log.find(bell.empty() ? crown[0] : bell[0]), run.log.find(crown[0]));
    ASSERT_TRUE(run.Logged("TravelTarget: travelling to Landing")) << run.log;
    ASSERT_TRUE(run.Logged("WorldRoot: saved at")) << run.log;
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    ASSERT_FALSE(plain.empty()) << ReadFileBytes(home.SavePath()).size();
    const auto listed = [&](const std::string& record) {
        return std::search(plain.begin(), plain.end(), record.begin(), record.end()) != plain.end();
    };
    EXPECT_TRUE(listed(std::string("\x05" "Crown") + '\x01'));
    EXPECT_TRUE(listed(std::string("\x04" "Bell") + '\x01'));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A lobe pulled while the box still flashes from a tap clears that tap's
// triggers under the running reaction (a held lobe resets the taps): the
// flash gives way at once, so the taps after it flash one each and the
// series rings the bell. Held waiting instead, the box would lag one tap
// behind and keep the series' trigger pending for good.
TEST(ToyRoomFinds, ALobePulledDuringATapsFlashLeavesTheSeriesToRingTheBell)
{
    std::string script = "3.00 began 0 888 142\n3.10 ended 0 888 142\n"
                         "3.25 began 1 932 142\n3.35 moved 1 960 145\n3.45 moved 1 1000 150\n3.60 ended 1 1000 150\n";
    // Twelve quick taps 0.9 s apart: the first after the pull starts a new
    // series (the pull reset the count), the twelfth is its eleventh tap.
    for (int k = 0; k < 12; ++k)
    {
        char line[96];
        const double t = 5.0 + 0.9 * k;
        std::snprintf(line, sizeof line, "%.2f began %d 888 142\n%.2f ended %d 888 142\n", t, k + 2, t + 0.1, k + 2);
        script += line;
    }
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomScriptWithProbe(home, "ToyRoom", "level8", "ToyRoomSceneProbe", script, 1100, run));
    EXPECT_EQ(1u, run.Lines("PROBE analytics Collectible Found collectible=Bell").size()) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
