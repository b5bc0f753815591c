// The Game Center layer over the local service: what reaches the scripts'
// platform class (immediate calls and queued ones, one per frame), the
// progress rules of the achievement cache, reset, scores and leaderboards,
// persistence across service instances, the not-supported paths and damaged
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GameCenter/GameCenterBridge.h"
#include "Platform/GameCenter/GameCenterService.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

namespace
{
// An absent string prints as a bare null, while a present one is quoted, so a missing text and the
// text "null" give different lines.
std::string Describe(const GameCenterString& s) { return s ? "\"" + *s + "\"" : "null"; }

// The visitor that turns one argument of a managed call into text. std::visit needs an overload
// for each type an argument can hold, so a type added to the arguments needs one here too. The L
// and u suffixes keep integer types apart: 1 and 1u fail to compare equal, so a call that passes
// the right number in the wrong type is caught.
struct Describer
{
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(int64_t v) const { return std::to_string(v) + "L"; }
    std::string operator()(uint32_t v) const { return std::to_string(v) + "u"; }
    std::string operator()(double v) const { return std::to_string(v); }
    std::string operator()(const GameCenterString& s) const { return Describe(s); }
    std::string operator()(GameCenterTextureRef t) const { return "tex" + std::to_string(t.object); }
    std::string operator()(GameCenterCallbackRef c) const { return "cb" + std::to_string(c.handle); }
    std::string operator()(const GcUserProfileData& u) const
    {
        return "user{" + Describe(u.userName) + " " + Describe(u.userID) + " " + std::to_string(u.isFriend) + "}";
    }
    std::string operator()(const GcAchievementDescriptionData& d) const
    {
        // Just these three fields are printed, so a difference in any other field of a description
        // does not show in the compared lines.
        return "desc{" + Describe(d.identifier) + " " + Describe(d.title) + " " + std::to_string(d.points) + "}";
    }
    std::string operator()(const std::vector<GcAchievementData>& a) const
    {
        std::string s = "[";
        // The percentage is cut to a whole number, so 90.5 would read 90, and a completed entry
        // gets an exclamation mark. Each entry ends in a space, which is why expected lists read
        // [... ] with a space before the bracket and an empty list reads [].
        for (const auto& e : a)
            s += Describe(e.identifier) + ":" + std::to_string(int(e.percentCompleted)) + (e.completed ? "!" : "") + " ";
        return s + "]";
    }
    std::string operator()(const std::vector<GcScoreData>& a) const
    {
        std::string s = "[";
        for (const auto& e : a)
            s += (*this)(e) + " ";
        return s + "]";
    }
    std::string operator()(const GcScoreData& e) const
    {
        // Inside a score the value has no type suffix: rank 1 with 30 points prints as #1 "L:1"
        // 30.
        return "#" + std::to_string(e.rank) + " " + Describe(e.playerID) + " " + std::to_string(e.value);
    }
};

// Records every call into managed code as one line.
class RecordingManagedSide : public GameCenterManagedSide
{
public:
    std::vector<std::string> calls;
    // Neither Take nor Frames clears this, so a test that compares it sees the releases of the
    // whole test so far, in order.
    std::vector<intptr_t> released;
    std::vector<bool> focus;
    int textures = 0;
    std::vector<std::pair<int, int>> textureSizes;

    void Invoke(const char* method, intptr_t target, const GameCenterArguments& args) override
    {
        // A nonzero target means a call on a particular managed object, marked obj.; a zero target
        // prints the method name alone.
        std::string line = (target ? "obj." : "") + std::string(method) + "(";
        for (size_t i = 0; i < args.size(); ++i)
            line += (i ? ", " : "") + std::visit(Describer(), args[i]);
        calls.push_back(line + ")");
    }
    void ReleaseCallback(GameCenterCallbackRef c) override { released.push_back(c.handle); }
    // The pixels are ignored and just the size is kept. Numbers start at 1, so each texture
    // differs from the one before and none has object 0.
    GameCenterTextureRef NewTexture(int w, int h, const std::vector<uint8_t>*) override
    {
        textureSizes.push_back({w, h});
        return GameCenterTextureRef{++textures};
    }
    void SetPlayerFocus(bool f) override { focus.push_back(f); }
    std::vector<std::string> Take()
    {
        // The swap leaves the record empty, so each check sees just the calls made since the
        // previous Take.
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

typedef std::vector<std::string> Calls;

// The layer under test keeps its state outside the fixture, so it is reset both before and after
// each test. A test begins with the recorder in place and no service; it calls NewService when it
// wants one.
class GameCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGameCenterManagedSide(&managed);
        SetGameCenterService(nullptr);
        ResetGameCenterState();
    }
    void TearDown() override
    {
        // The layer was given plain pointers to the recorder and the service, which die with the
        // fixture. Both are taken back here, before the members are destroyed.
        ResetGameCenterState();
        SetGameCenterService(nullptr);
        SetGameCenterManagedSide(nullptr);
    }
    // Delivers the queue, one record per frame; the calls it made.
    Calls Frames(int n)
    {
        // Calls recorded before the first frame are dropped, so the result holds queued deliveries
        // alone. A test that cares about the immediate calls must Take them before it calls
        // Frames. Asking for more frames than there are records is harmless: the extra ones add no
        // line.
        managed.calls.clear();
        for (int i = 0; i < n; ++i)
            DeliverNextGameCenterCallback();
        return managed.Take();
    }
    // Each call replaces the service with a new one on the same save folder and description file,
    // so a second call in a test acts as the next run of the game. The old instance is destroyed
    // by the reset, and the layer must not be used until it has been given the new pointer.
    GameCenterService* NewService()
    {
        service.reset(new GameCenterService(folder.path() + "/save", descriptions, GameCenterPlayer{"Ada", "L:1", false}));
        // A fixed clock keeps the service's time the same from run to run.
        service->SetNowForTesting(1700000000);
        SetGameCenterService(service.get());
        return service.get();
    }
    // The stream is a temporary that closes at the end of the statement, so the whole text is in
    // the file before the next call reads it. Earlier content is replaced.
    void WriteDescriptions(const std::string& text) { std::ofstream(descriptions) << text; }

    // The folder is declared before the path below because that path's initializer uses it;
    // members are initialized in the order of declaration.
    TempFolder folder{"gamecenter"};
    std::string descriptions = folder / "GameCenter.json";
    RecordingManagedSide managed;
    std::unique_ptr<GameCenterService> service;
};
} // namespace

TEST_F(GameCenterTest, WithoutTheServiceEveryCallAnswersAtOnceWithItsFailure)
{
    GameCenterAuthenticate();
    EXPECT_EQ(managed.Take(), (Calls{"AuthenticateCallbackWrapper(0, \"GameCenter is not supported\")"}));
    EXPECT_FALSE(GameCenterIsAuthenticated());
    EXPECT_EQ(GameCenterGetUserName(), "");

    // The callbacks are numbered 1 to 8 in the order of the calls, so the lines below show which
    // request each answer belongs to. The reset takes no callback and answers with a bare 0.
    GameCenterLoadFriends({1});
    GameCenterLoadUsers({"x"}, {2});
    GameCenterLoadAchievementDescriptions({3});
    GameCenterLoadAchievements({4});
    GameCenterReportProgress("a", 50, {5});
    GameCenterResetAllAchievements();
    GameCenterReportScore(7, "board", {6});
    GameCenterLoadScores("board", {7});
    GcLeaderboardHandle* board = GcLeaderboardCreate(99);
    GcLeaderboardLoadScores(board, nullptr, "board", 1, 10, 0, 2, {8});
    // Friends and users are cleared at once, while the clearing of the achievement descriptions
    // waits in the queue with the answers and shows up among the frames below.
    EXPECT_EQ(managed.Take(), (Calls{"ClearFriends(0)", "ClearUsers(0)"}));
    EXPECT_EQ(Frames(12), (Calls{"TriggerFriendsCallbackWrapper(cb1, 0)", "TriggerUsersCallbackWrapper(cb2)",
                                 "ClearAchievementDescriptions(0)", "TriggerAchievementDescriptionCallback(cb3)",
                                 "AchievementCallbackWrapper(cb4, [])", "ProgressCallbackWrapper(cb5, 0)",
                                 "TriggerResetAchievementCallback(0)", "ScoreCallbackWrapper(cb6, 0)",
                                 "ScoreLoaderCallbackWrapper(cb7, [])", "LeaderboardCallbackWrapper(cb8, 0)"}));
    // Each callback handle is released once, in the order of delivery, also when the answer is a
    // failure.
    EXPECT_EQ(managed.released, (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    GcLeaderboardDispose(board);
}

TEST_F(GameCenterTest, AuthenticationQueuesOnceThenAnswersAtOnce)
{
    GameCenterTextureRef a = GameCenterGetUserImage(), b = GameCenterGetUserImage();
    EXPECT_NE(a.object, b.object) << "a fresh blank image before authentication";
    NewService();
    GameCenterAuthenticate();
    // The first authentication with a service makes no immediate call; its answer waits for a
    // frame. The second, below, is answered before any frame.
    EXPECT_TRUE(managed.Take().empty());
    EXPECT_EQ(Frames(2), (Calls{"AuthenticateCallbackWrapper(1, null)"}));
    GameCenterAuthenticate();
    EXPECT_EQ(managed.Take(), (Calls{"AuthenticateCallbackWrapper(1, null)"}));
    EXPECT_TRUE(GameCenterIsAuthenticated());
    EXPECT_EQ(GameCenterGetUserName(), "Ada");
    EXPECT_EQ(GameCenterGetUserID(), "L:1");
    EXPECT_FALSE(GameCenterIsUnderage());
    // Once the player is authenticated, both calls return the same texture, unlike the two
    // separate blank ones at the top.
    EXPECT_EQ(GameCenterGetUserImage().object, GameCenterGetUserImage().object);
    EXPECT_EQ(managed.textureSizes.back(), std::make_pair(76, 76));
}

TEST_F(GameCenterTest, ProgressRulesResetAndPersistenceAcrossRuns)
{
    NewService();
    GameCenterAuthenticate();
    Frames(1);
    GameCenterSetShowDefaultAchievementBanner(true);
    // The first report loads the achievements (none yet), then reports.
    GameCenterReportProgress("first", 80, {1});
    // The cache holds 80 from the report above, and a report must be greater than the cached value
    // to be passed on: 50 and the second 80 are refused, the later 90 is accepted.
    GameCenterReportProgress("first", 50, {2});   // lower: skipped
    GameCenterReportProgress("first", 80, {3});   // equal: skipped
    GameCenterReportProgress("whole", 100, {4});  // new
    GameCenterReportProgress("whole", 100, {5});  // complete: skipped
    GameCenterReportProgress("first", 90, {6});
    // A skipped report still answers, with 0, so its callback is not left waiting. The answers
    // keep the order of the reports.
    EXPECT_EQ(Frames(6), (Calls{"ProgressCallbackWrapper(cb1, 1)", "ProgressCallbackWrapper(cb2, 0)",
                                "ProgressCallbackWrapper(cb3, 0)", "ProgressCallbackWrapper(cb4, 1)",
                                "ProgressCallbackWrapper(cb5, 0)", "ProgressCallbackWrapper(cb6, 1)"}));

    // Another run on the same files sees the progress.
    ResetGameCenterState();
    // The earlier instance is gone and the layer's cache was reset, so the progress seen below can
    // come just from the saved files.
    NewService();
    GameCenterAuthenticate();
    Frames(1);
    // The capture starts after the authentication, so the count below covers what loading the
    // achievements prints and nothing earlier.
    LogCapture::Scope capture;
    GameCenterLoadAchievements({7});
    EXPECT_EQ(managed.Take(), (Calls{"AchievementCallbackWrapper(cb7, [\"first\":90 \"whole\":100! ])"}));
    EXPECT_EQ(LogCapture::ConsoleAtLevel(kConsolePrintLevel).size(), 2u);

    // Reset empties the service but not the cache: a report not above the
    // cached progress is still skipped.
    GameCenterResetAllAchievements();
    // The cache still has 90 for this achievement, so 60 is refused although the service no longer
    // holds any progress.
    GameCenterReportProgress("first", 60, {8});
    EXPECT_EQ(Frames(3), (Calls{"TriggerResetAchievementCallback(1)", "ProgressCallbackWrapper(cb8, 0)"}));
    EXPECT_EQ(GameCenterCachedProgress("first"), 90.0);
    // Loading asks the service, not the cache, hence an empty list right after the cached 90 was
    // read.
    GameCenterLoadAchievements({9});
    EXPECT_EQ(managed.Take(), (Calls{"AchievementCallbackWrapper(cb9, [])"}));
}

TEST_F(GameCenterTest, ScoresRankAndReachLeaderboardsAndPersist)
{
    // Just "runs" is described here. The score for "other" below is accepted all the same, so a
    // leaderboard needs no description to take scores.
    WriteDescriptions(R"({"achievements": [], "leaderboards": [{"identifier": "runs", "title": "Longest run"}]})");
    NewService();
    GameCenterAuthenticate();
    Frames(1);
    // The player's best score stands: after 10, 30 and 20 the board has one row with 30, and the
    // later, lower 20 does not replace it.
    GameCenterReportScore(10, "runs", {1});
    GameCenterReportScore(30, "runs", {2});
    GameCenterReportScore(20, "runs", {3});
    GameCenterReportScore(5, "other", {4});
    EXPECT_EQ(Frames(4), (Calls{"ScoreCallbackWrapper(cb1, 1)", "ScoreCallbackWrapper(cb2, 1)",
                                "ScoreCallbackWrapper(cb3, 1)", "ScoreCallbackWrapper(cb4, 1)"}));

    ResetGameCenterState();
    NewService();
    GameCenterAuthenticate();
    Frames(1);
    LogCapture::Scope capture;
    GameCenterLoadScores("runs", {5});
    EXPECT_EQ(managed.Take(), (Calls{"ScoreLoaderCallbackWrapper(cb5, [#1 \"L:1\" 30 ])"}));
    // The nonzero number is passed back as the target of the calls on the leaderboard object,
    // which gives them their obj. prefix.
    GcLeaderboardHandle* board = GcLeaderboardCreate(42);
    const std::vector<std::string> ids{"L:1"};
    GcLeaderboardLoadScores(board, &ids, "runs", 1, 10, 0, 2, {6});
    // The load is over by the time the call returns; what is still to come is the script's
    // callback.
    EXPECT_FALSE(GcLeaderboardIsLoading(board));
    // The object receives its scores, local score, range and title at once, and the callback comes
    // a frame later, so a script finds the object filled when it is told of the result.
    EXPECT_EQ(managed.Take(), (Calls{"obj.SetScores([#1 \"L:1\" 30 ])", "obj.SetLocalScore(#1 \"L:1\" 30)",
                                     "obj.SetMaxRange(1u)", "obj.SetTitle(\"Longest run\")"}));
    EXPECT_EQ(Frames(1), (Calls{"LeaderboardCallbackWrapper(cb6, 1)"}));
    // A failed load: no scores, the failure queued.
    GcLeaderboardLoadScores(board, nullptr, "", 1, 10, 0, 2, {7});
    // Nothing is called on the leaderboard object when the load fails; the script learns of it
    // through the 0 in its callback.
    EXPECT_TRUE(managed.Take().empty());
    EXPECT_EQ(Frames(1), (Calls{"LeaderboardCallbackWrapper(cb7, 0)"}));
    GcLeaderboardDispose(board);
}

TEST_F(GameCenterTest, DescriptionsUsersAndFriends)
{
    // A one-pixel PNG header is enough for the image's size.
    const unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                   0, 0, 0, 2, 0, 0, 0, 3};
    // The 24 bytes are the PNG signature, the length and name of the IHDR chunk, then width 2 and
    // height 3 as big-endian numbers. They end right after the height, so there is no image data
    // to decode.
    std::ofstream(folder / "star.png", std::ios::binary).write(reinterpret_cast<const char*>(png), 24);
    WriteDescriptions(R"({"achievements": [
        {"identifier": "first", "title": "First", "points": 10, "image": ")" + folder / "star.png" + R"("},
        {"identifier": "hidden", "title": "Secret", "hidden": true, "points": 5, "image": "missing.png"}]})");
    NewService();
    GameCenterAuthenticate();
    Frames(1);
    GameCenterLoadAchievementDescriptions({1});
    // The picture set for entry 0 is the last texture made. Entry 1 names a file that does not
    // exist, so it gets its description but no image call.
    EXPECT_EQ(managed.Take(), (Calls{"ClearAchievementDescriptions(2)", "SetAchievementDescription(desc{\"first\" \"First\" 10}, 0)",
                                     "SetAchievementDescriptionImage(tex" + std::to_string(managed.textures) + ", 0)",
                                     "SetAchievementDescription(desc{\"hidden\" \"Secret\" 5}, 1)"}));
    EXPECT_EQ(managed.textureSizes.back(), std::make_pair(2, 3));
    EXPECT_EQ(Frames(2), (Calls{"TriggerAchievementDescriptionCallback(cb1)"}));

    // An unknown ID among known ones is left out: two are asked for, ClearUsers announces 1, and
    // the known player takes index 0.
    GameCenterLoadUsers({"L:1", "nobody"}, {2});
    Calls users = managed.Take();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0], "ClearUsers(1)");
    EXPECT_EQ(users[1], "SetUser(user{\"Ada\" \"L:1\" 0}, 0)");
    // rfind with position 0 tests whether the line starts with this text; the texture's number is
    // left open.
    EXPECT_EQ(users[2].rfind("SetUserImage(tex", 0), 0u) << users[2];
    EXPECT_EQ(Frames(1), (Calls{"TriggerUsersCallbackWrapper(cb2)"}));
    // With no known player at all, not even ClearUsers is called, but the callback still comes.
    GameCenterLoadUsers({"nobody"}, {3});
    EXPECT_TRUE(managed.Take().empty()) << "no known player: the operation ends";
    EXPECT_EQ(Frames(1), (Calls{"TriggerUsersCallbackWrapper(cb3)"}));
    GameCenterLoadFriends({4});
    // The empty friends list counts as a success here: the callback gets 1, where it gets 0
    // without a service.
    EXPECT_EQ(managed.Take(), (Calls{"ClearFriends(0)"}));
    EXPECT_EQ(Frames(1), (Calls{"TriggerFriendsCallbackWrapper(cb4, 1)"}));
}

TEST_F(GameCenterTest, AScriptWithoutACallbackStillGetsItsAnswerWithANullOne)
{
    // The wrappers take the callback first: left out, the method would not
    // be found and the answer (the friends list, for one) would be lost.
    NewService();
    GameCenterAuthenticate();
    Frames(1);
    // Empty braces make a callback with handle 0, which prints as cb0.
    GameCenterLoadFriends({});
    GameCenterReportScore(5, "board", {});
    managed.Take();
    EXPECT_EQ(Frames(2), (Calls{"TriggerFriendsCallbackWrapper(cb0, 1)", "ScoreCallbackWrapper(cb0, 1)"}));
    // Handle 0 stands for no callback, so there is nothing to release.
    EXPECT_TRUE(managed.released.empty());
}

TEST_F(GameCenterTest, DamagedFilesAreLoggedAndReadAsEmpty)
{
    NewService();
    GameCenterAuthenticate();
    Frames(1);
    // An output stream does not create directories, so the save folder is made first in case the
    // service has not done so.
    std::filesystem::create_directories(folder / "save");
    // The identifier is a number where a text belongs. The file is written after the
    // authentication and the damage is still noticed, so the achievements are read when they are
    // loaded.
    std::ofstream(folder / "save/achievements.json") << R"({"achievements": [{"identifier": 3}]})";
    WriteDescriptions("{\"achievements\": [");
    LogCapture::Scope capture;
    GameCenterLoadAchievements({1});
    EXPECT_EQ(managed.Take(), (Calls{"AchievementCallbackWrapper(cb1, [])"}));
    EXPECT_TRUE(LogCapture::Contains("is damaged (bad achievement entry 0)"));
    GameCenterLoadAchievementDescriptions({2});
    // Damaged descriptions are answered through the queue, with a clear to 0 and then the
    // callback; the damaged progress file above was answered at once with an empty list.
    EXPECT_TRUE(managed.Take().empty());
    EXPECT_EQ(Frames(2), (Calls{"ClearAchievementDescriptions(0)", "TriggerAchievementDescriptionCallback(cb2)"}));

    // The table of damaged texts: each refused with a reason.
    const char* damaged[] = {"", "[]", "{\"achievements\": 1}", "{\"achievements\": [1]}",
                             "{\"achievements\": [{\"identifier\": \"a\", \"percentComplete\": 101}]}",
                             "{\"achievements\": [{\"identifier\": \"a\", \"percentComplete\": \"x\"}]}",
                             "{\"achievements\": [{\"identifier\": \"a\", \"lastReportedDate\": 1e30}]}"};
    for (const char* text : damaged)
    {
        // The outputs are fresh for each text, so an error or entry left from one case cannot
        // decide the next. A refused text must give a reason and no entries.
        std::vector<GameCenterAchievement> out;
        std::string error;
        EXPECT_FALSE(ParseGameCenterAchievements(text, out, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.empty());
    }
    std::vector<GameCenterScore> scores;
    std::string error;
    // A score is a whole number, so a value with a fraction is refused and not rounded.
    EXPECT_FALSE(ParseGameCenterScores("{\"scores\": [{\"leaderboard\": \"a\", \"player\": \"p\", \"value\": 1.5}]}", scores, error));
}

TEST_F(GameCenterTest, ScreensTakeTheFocusAndCloseAtTheNextFrame)
{
    NewService();
    LogCapture::Scope capture;
    GameCenterShowAchievementsUI();
    EXPECT_TRUE(GameCenterIsScreenShown());
    // Opening the screen takes the focus from the player even though nobody has been authenticated
    // in this test.
    EXPECT_EQ(managed.focus, (std::vector<bool>{false}));
    DeliverNextGameCenterCallback(); // the frame it opened in
    EXPECT_TRUE(GameCenterIsScreenShown());
    DeliverNextGameCenterCallback();
    EXPECT_FALSE(GameCenterIsScreenShown());
    // The whole history is compared: the focus goes away once and comes back once, with no repeats
    // in between.
    EXPECT_EQ(managed.focus, (std::vector<bool>{false, true}));
    EXPECT_EQ(LogCapture::ConsoleAtLevel(kConsolePrintLevel).size(), 1u);
}

TEST_F(GameCenterTest, PicturesComeFromTheFilesTheDescriptionNames)
{
    // Paths are the description file's neighbours unless they are absolute.
    std::ofstream(folder / "me.png", std::ios::binary) << "PHOTO";
    // Plain text is enough as a picture here, because the service hands over a file's bytes
    // without decoding them.
    std::ofstream(folder / "badge.png", std::ios::binary) << "BADGE";
    WriteDescriptions(R"({"player": {"photo": "me.png"}, "achievements": [
        {"identifier": "a", "title": "A", "points": 1, "image": "badge.png"}]})");
    NewService();
    std::vector<uint8_t> png;
    ASSERT_TRUE(service->LoadPhoto("L:1", png));
    EXPECT_EQ("PHOTO", std::string(png.begin(), png.end()));
    EXPECT_FALSE(service->LoadPhoto("someone else", png));
    // The vector still held the bytes of the first photo, so this shows that a failed load empties
    // it.
    EXPECT_TRUE(png.empty());
    std::string error;
    ASSERT_TRUE(service->Authenticate(error));
    // From here this name hides the fixture's path of the description file; WriteDescriptions
    // would still use the path.
    std::vector<GameCenterAchievementDescription> descriptions;
    ASSERT_TRUE(service->LoadAchievementDescriptions(descriptions, error));
    ASSERT_EQ(1u, descriptions.size());
    EXPECT_EQ(folder / "badge.png", descriptions[0].imagePath);

    // Bytes whose header cannot be read still reach the managed side, at the
    // size of the error image they decode to.
    std::ofstream(folder / "badge.png", std::ios::binary | std::ios::trunc) << "not a picture";
    // The service was authenticated directly above, but loading through the layer goes by the
    // layer's own authentication, whose queued answer the next call delivers and drops.
    GameCenterAuthenticate();
    Frames(1);
    GameCenterLoadAchievementDescriptions({1});
    // A file that exists but is no picture still gives a texture, whereas a missing file gives
    // none.
    EXPECT_EQ(managed.textureSizes.back(), std::make_pair(8, 8));
    // A description without a photo, or with a malformed one.
    std::string photo;
    // Leaving the photo out is valid and yields an empty path; a player entry that is not an
    // object is an error.
    EXPECT_TRUE(ParseGameCenterPlayerPhoto(R"({"achievements": []})", photo));
    EXPECT_TRUE(photo.empty());
    EXPECT_FALSE(ParseGameCenterPlayerPhoto(R"({"player": 3})", photo));
}
