// The music machine room played as a child plays it, from a bundle whose
// boot scene loads the room, with the room's probe reporting the notes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/Corridors/RunSound.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/GameBundle.h"

namespace
{
GameRun PlayMusicRoom(GameHome& home)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("MusicMachineRoom", "level12", "MusicRoomProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/music-machine-room.txt";
    options.frames = 780;
    options.screenshotEvery = 30;
    return home.Play(options);
}

// The lines of one note's reports ("note <i> ..."), without the prefix.
std::vector<std::string> NoteLines(const GameRun& run, int note)
{
    std::vector<std::string> out;
    const std::string prefix = "PROBE note " + std::to_string(note) + " ";
    for (const std::string& line : run.Lines(prefix))
        out.push_back(line.substr(line.find(prefix) + prefix.size()));
    return out;
}

// The states a note went through, in order ("2 0 1 2 3 ...").
std::string StatesOf(const GameRun& run, int note)
{
    std::string states;
    for (const std::string& line : NoteLines(run, note))
        if (line.rfind("state ", 0) == 0)
            states += (states.empty() ? "" : " ") + line.substr(6, 1);
    return states;
}

bool IsNoteYellow(const std::vector<int>& p) { return p.size() == 3 && p[0] > 90 && p[1] > 80 && p[2] < p[0] / 2; }
} // namespace

TEST(MusicMachineRoom, NotesFlyInRestLeaveOnATapAndSoundWhileHeld)
{
    GameHome home;
    const GameRun run = PlayMusicRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    EXPECT_FALSE(run.Logged("NoteSpawner: the note template")) << run.log;
    // The door on the left leads back to the landing, which places the
    // view at its door to this room.
    EXPECT_TRUE(run.Logged("EntranceDoor: entering Landing (scene 6)")) << run.log;
    EXPECT_TRUE(run.Logged("ArrivalContent: placed at the door back to MusicMachineRoom")) << run.log;

    // A press on the machine's right half engages the song selector one
    // song on; the machine switches songs once the finger lifts, and a
    // switch marks the machine's collectible.
    EXPECT_EQ(1, run.Count("SongSelectorTouch: press 1 steps 1 at 8.78 s")) << run.log;
    EXPECT_EQ(1, run.Count("SongSelectorTouch: let go after 0.50 s")) << run.log;
    EXPECT_EQ(1, run.Count("SongSelectorTouch: the machine switched songs at 9.29 s")) << run.log;

    // Five notes, each made waiting at its spawn point, flown in to rest.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(0u, StatesOf(run, i).rfind("0 1 2", 0)) << i << ": " << StatesOf(run, i) << "\n" << run.log;
    // The quick taps send the top, right, rightmost, second and leftmost
    // notes away; each comes back at once (the spawner calls a respawned
    // note in the frame it waits). The held note (1.5 s) and the pressed
    // one (0.3 s) stay until their own tap.
    EXPECT_EQ("0 1 2 3 1 2", StatesOf(run, 2).substr(0, 11));
    EXPECT_EQ("0 1 2 3 1 2", StatesOf(run, 3).substr(0, 11));
    const std::vector<std::string> held = NoteLines(run, 1);
    std::string heldTouches;
    for (const std::string& line : held)
        if (line.rfind("touched", 0) == 0)
            heldTouches += line.substr(8, 1) + "@" + line.substr(line.find("state ") + 6) + " ";
    // Touched and released at rest twice: the hold leaves it, the tap sends it away.
    EXPECT_EQ("1@2 0@2 1@2 0@3 ", heldTouches) << run.log;

    // Respawns over all notes share the spawner's nine semitones: the
    // first five are the initial ones, the tenth gets the first again.
    std::map<int, int> semitoneOf;
    for (const std::string& line : run.Lines("PROBE note "))
    {
        const size_t at = line.find(" respawn ");
        if (at == std::string::npos)
            continue;
        int n = 0, semitone = 0;
        ASSERT_EQ(2, std::sscanf(line.c_str() + at, " respawn %d semitone %d", &n, &semitone)) << line;
        semitoneOf[n] = semitone;
    }
    ASSERT_GE(semitoneOf.size(), 10u) << run.log;
    // Kinds 1 and 2 take the room's low and high note loops; a type of
    // another kind (the fourth type) keeps the sound the note had.
    int keptSounds = 0;
    for (int note = 0; note < 5; ++note)
    {
        std::string previous;
        for (const std::string& line : NoteLines(run, note))
        {
            if (line.rfind("respawn", 0) != 0)
                continue;
            const std::string sound = line.substr(line.find(" sound ") + 7, line.find(" pitch") - line.find(" sound ") - 7);
            if (line.find(" kind 1 ") != std::string::npos)
                EXPECT_EQ("Note Low", sound) << line;
            else if (line.find(" kind 2 ") != std::string::npos)
                EXPECT_EQ("Note High", sound) << line;
            else
            {
                EXPECT_EQ(previous, sound) << line;
                ++keptSounds;
            }
            previous = sound;
        }
    }
    EXPECT_GE(keptSounds, 1);
    const int expected[] = {0, 2, 4, 5, 7, 9, 11, 12, 7, 0};
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(expected[n - 1], semitoneOf[n]) << "respawn " << n;

    // A wave runs along the row: 20 frames later each note has the height
    // its left neighbour had (speed 0.5, neighbours a sixth apart).
    std::istringstream early(run.Lines("PROBE wave frame 400").at(0).substr(run.Lines("PROBE wave frame 400").at(0).find("400") + 3));
    std::istringstream late(run.Lines("PROBE wave frame 420").at(0).substr(run.Lines("PROBE wave frame 420").at(0).find("420") + 3));
    std::map<std::string, double> before, after;
    for (std::string item; early >> item;)
        before[item.substr(0, item.find(':'))] = std::stod(item.substr(item.find(':') + 1));
    for (std::string item; late >> item;)
        after[item.substr(0, item.find(':'))] = std::stod(item.substr(item.find(':') + 1));
    ASSERT_EQ(7u, before.size());
    const std::vector<std::string> row = {"0.00", "0.17", "0.33", "0.50", "0.67", "0.83", "1.00"};
    for (size_t i = 0; i + 1 < row.size(); ++i)
        EXPECT_NEAR(before[row[i + 1]], after[row[i]], 2e-3) << row[i];
    double spread = 0.0;
    for (const auto& [key, h] : before)
        spread = std::max(spread, std::fabs(h));
    EXPECT_GT(spread, 0.3);
    // A tap on an arriving note changes only its touch state.
    EXPECT_EQ(1, run.Count("PROBE tapped arriving note")) << run.log;
    EXPECT_NE(std::string::npos, run.Lines("PROBE tapped arriving note").at(0).find("state 1 touched 0"));
    // The spawner's path mode moves the bobbing notes onto its second path
    // from the next frame on, and back to their rest places.
    for (const std::string& line : run.Lines("PROBE bob frame "))
    {
        int frame = 0, mode = 0;
        double fromPath = 0.0, fromHome = 0.0;
        ASSERT_EQ(4, std::sscanf(line.c_str() + line.find("bob frame"), "bob frame %d mode %d from path %lf from home %lf", &frame, &mode,
                                 &fromPath, &fromHome))
            << line;
        EXPECT_LT(mode ? fromPath : fromHome, 1e-3) << line;
        EXPECT_GT(mode ? fromHome : fromPath, 0.5) << line;
    }
    EXPECT_EQ(6, run.Count("PROBE bob frame ")) << run.log;
    // A bobbing note set to start at phase 1.25 begins at 0.25: a quarter
    // ahead of the one starting at 0, after the same frames.
    std::map<std::string, double> bob;
    for (const std::string& line : run.Lines("PROBE bob start "))
    {
        char start[16] = {};
        double phase = 0.0;
        ASSERT_EQ(2, std::sscanf(line.c_str() + line.find("bob start"), "bob start %15s phase %lf", start, &phase)) << line;
        bob[start] = phase;
    }
    ASSERT_EQ(3u, bob.size()) << run.log;
    EXPECT_NEAR(0.25, bob["1.25"] - bob["0.00"], 1e-4);
    EXPECT_NEAR(0.5, bob["0.50"] - bob["0.00"], 1e-4);

    // The screenshots (a frame a 60th of a second of the script): the top
    // note at rest before its tap, gone just after it and not back yet.
    EXPECT_TRUE(IsNoteYellow(ReadRunPixel(run, 240, 512, 212)));
    for (int frame : {270, 300})
        EXPECT_FALSE(IsNoteYellow(ReadRunPixel(run, frame, 512, 212))) << frame;
    // The recording after the intro movie's sound follows the room's clock.
    // The machine plays its bass (110 Hz) and melody (330 Hz) throughout;
    // the held note sounds at its pitch while the finger stays (3.1 s to
    // 4.6 s): type 1 is the high note (784 Hz), two semitones up 880 Hz.
    const RunSound::Recording sound = RunSound::After(RunSound::Read(run), kIntroMovieSeconds);
    for (double t : {3.0, 4.0})
        EXPECT_GT(RunSound::ToneLevel(sound, t, 880), 0.05) << t;
    for (double t : {2.5, 5.5})
        EXPECT_LT(RunSound::ToneLevel(sound, t, 880), 0.01) << t;
    for (double t : {1.0, 3.0, 6.0})
    {
        EXPECT_GT(RunSound::ToneLevel(sound, t, 110), 0.1) << t;
        EXPECT_GT(RunSound::ToneLevel(sound, t, 330), 0.05) << t;
    }
}

// Two runs of the room's script give the same log, screenshots, sound and
// save file: the notes' draws come from the fixed seed, the sound from the
// virtual clock.
TEST(MusicMachineRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayMusicRoom(home);
    const GameRun second = PlayMusicRoom(other);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}
