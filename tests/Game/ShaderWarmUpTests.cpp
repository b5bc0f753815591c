// The game's shader warm-up: the graphics settings' preloaded collections
// draw every variant the rooms draw once before the first scene, so a room
// played with -log-shader-variants first draws none of its own variants
// after the start-up loader hands over to it (the software rasteriser
// would otherwise build a program's code in the middle of a frame).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
const char kFirstDrawn[] = "Shader variant first drawn: ";
const char kHandOver[] = "StartupLoader: loading ";

// A variant as the log names it: "Name" pass type N keywords "A B".
std::string VariantOf(const std::string& line)
{
    const size_t at = line.find(kFirstDrawn);
    const size_t end = line.find(" (Filename");
    return line.substr(at + sizeof(kFirstDrawn) - 1, end == std::string::npos ? std::string::npos : end - at - sizeof(kFirstDrawn) + 1);
}

// The variants the bundle's collections list, in the log's form.
std::set<std::string> ListedVariants()
{
    std::set<std::string> listed;
    std::ifstream in(std::string(VELMO_GAME_SOURCE) + "/../scripts/game_rooms/shader_variants.txt");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        listed.insert("\"" + line.substr(a + 1, b - a - 1) + "\" pass type " + line.substr(0, a) + " keywords \"" + line.substr(b + 1) + "\"");
    }
    return listed;
}

struct RoomCase
{
    const char* room;
    const char* input;
    int frames; // past the room's first draws of each kind
};

class ShaderWarmUp : public ::testing::TestWithParam<RoomCase>
{
};

TEST_P(ShaderWarmUp, DrawsEveryVariantOfTheRoomOnceBeforeTheFirstScene)
{
    const RoomCase& c = GetParam();
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn(c.room, error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/" + c.input;
    options.frames = c.frames;
    options.drawEveryFrame = true; // the log sees only the draws made
    options.audio = false;
    options.extra = {"--screen-size", "1136x640", "-log-shader-variants"};
    GameHome home;
    GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;

    const std::set<std::string> listed = ListedVariants();
    ASSERT_FALSE(listed.empty());
    std::set<std::string> before;
    std::vector<std::string> after;
    bool handedOver = false;
    for (const std::string& line : run.Lines(""))
    {
        if (line.find(kHandOver) != std::string::npos)
            handedOver = true;
        else if (line.find(kFirstDrawn) != std::string::npos)
        {
            const std::string variant = VariantOf(line);
            if (handedOver)
                after.push_back(variant);
            else
                before.insert(variant);
        }
    }
    ASSERT_TRUE(handedOver) << "the loader never loaded " << c.room;
    // The warm-up ran before the first scene: every listed variant drawn.
    for (const std::string& variant : listed)
        EXPECT_TRUE(before.count(variant)) << variant << " was not warmed up before the first scene";
    for (const std::string& variant : after)
        ADD_FAILURE() << c.room << " first drew " << variant
                      << " after the start-up (scripts/record-shader-variants adds it to the warm-up)";
}

INSTANTIATE_TEST_SUITE_P(Rooms, ShaderWarmUp,
                         ::testing::Values(RoomCase{"ToyRoom", "toy-room.txt", 960}, RoomCase{"ActivityRoom", "activity-room.txt", 900},
                                           RoomCase{"CreatureRoom", "creature-room.txt", 1260}),
                         [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.room); });
} // namespace
