// Game Center as scripts see it: the platform class over the native layer
// and the local service, its sign-in rule, answers delivered by the player
// loop's slot one per frame, and the records it hands to scripts.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/GameCenterModule.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Platform/GameCenter/GameCenterBridge.h"
#include "Platform/GameCenter/GameCenterService.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"
#include "tests/Support/TempFolder.h"

namespace SP = VelmoEngine::SocialPlatforms;
namespace GC = VelmoEngine::SocialPlatforms::GameCenter;

namespace
{
class Callback : public XentraMulticastDelegate
{
};

// What the script's callbacks received, as text.
std::vector<std::string> g_Answers;

std::string Text(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : "null"; }

class Recorder : public XentraObject
{
public:
    static void OnBool(bool success) { g_Answers.push_back(success ? "true" : "false"); }
    static void OnAuth(bool success, XentraString* error) { g_Answers.push_back((success ? "true " : "false ") + Text(error)); }
    // Each element's text form, joined by '|'.
    static void OnArray(XentraArray* items)
    {
        std::string all = "[";
        XentraObject** objects = items ? static_cast<XentraObject**>(items->GetElements()) : nullptr;
        for (uint32_t i = 0; items && i < items->GetLength(); ++i)
        {
            const XentraMethod* toString = xentra_object_get_class(objects[i])->FindMethod("ToString", 0);
            XentraException* e = nullptr;
            all += (i ? "|" : "") + Text(reinterpret_cast<XentraString*>(xentra_runtime_invoke(toString, objects[i], nullptr, &e)));
        }
        g_Answers.push_back(all + "]");
    }
};

XentraClass* RecorderClass()
{
    static XentraClass* klass = [] {
        xentra_declare_assembly("GameCenterTest.dll", [](XentraImage* image) {
            XentraClassBuilder<Callback, XentraMulticastDelegate>(image, "Tests", "Callback", kXentraTypeAttrPublic | kXentraTypeAttrSealed);
            XentraClassBuilder<Recorder, XentraObject>(image, "Tests", "Recorder")
                .Method("OnBool", &Recorder::OnBool)
                .Method("OnAuth", &Recorder::OnAuth)
                .Method("OnArray", &Recorder::OnArray);
        });
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "GameCenterTest"));
        return xentra_class_from_name(image, "Tests", "Recorder");
    }();
    return klass;
}

XentraDelegate* On(const char* method, int parameters)
{
    return xentra_delegate_new(XentraClassOf<Callback>::Get(), nullptr, RecorderClass()->FindMethod(method, parameters));
}

class GameCenterScriptingTest : public RenderingApiTest
{
protected:
    void SetUp() override
    {
        RenderingApiTest::SetUp();
        if (device == nullptr)
            return;
        RecorderClass();
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.GameCenterModule.dll");
        std::ofstream(folder / "GameCenter.json") << R"({"achievements": [
            {"identifier": "room.entered", "title": "Welcome", "achievedDescription": "In.", "unachievedDescription": "Enter.", "points": 10}],
            "leaderboards": [{"identifier": "room.time", "title": "Time in the room"}]})";
        StartService();
        RegisterGameCenterModule();
        GetModuleCallbacks().initialize.Invoke();
        platform = xentra_new<GC::GameCenterPlatform>();
        g_Answers.clear();
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            GetModuleCallbacks().cleanup.Invoke();
            GC::GameCenterPlatform::m_LocalUser = nullptr;
            GC::GameCenterPlatform::s_AuthenticateCallback = nullptr;
            SetGameCenterService(nullptr);
        }
        RenderingApiTest::TearDown();
    }

    void StartService()
    {
        service.reset(new GameCenterService(folder.path(), folder / "GameCenter.json", GameCenterPlayer{"Tester", "G:tester"}));
        SetGameCenterService(service.get());
    }

    // One player-loop frame of the Game Center slot.
    void Frame() { ASSERT_EQ(nullptr, RunAsInternalCall([] { GetPlayerLoopCallbacks().slots[109](); })); }

    void Script(const std::function<void()>& body) { ASSERT_EQ(nullptr, RunAsInternalCall(body)); }

    TempFolder folder{"gamecenter-scripting"};
    std::unique_ptr<GameCenterService> service;
    GC::GameCenterPlatform* platform = nullptr;
};
} // namespace

TEST_F(GameCenterScriptingTest, SignInThenProgressAndScoresReachScriptsFrameByFrameAndPersist)
{
    // Before sign-in: no native call, the empty answer at once.
    Script([&] { platform->LoadAchievements(On("OnArray", 1)); });
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"[]"}));
    EXPECT_EQ(0u, GetQueuedGameCenterCallbackCount());

    // Sign-in answers through the queue; the local user is refreshed first.
    Script([&] { platform->Authenticate(platform->get_localUser(), On("OnAuth", 2)); });
    EXPECT_EQ(1u, g_Answers.size()) << "answered before its frame";
    Frame();
    ASSERT_EQ(2u, g_Answers.size());
    EXPECT_EQ("true null", g_Answers[1]);
    SP::LocalUser* user = nullptr;
    Script([&] { user = platform->get_localUser(); });
    EXPECT_TRUE(user->m_Authenticated);
    EXPECT_EQ("Tester", Text(user->m_UserName));
    EXPECT_EQ("G:tester", Text(user->m_ID));
    // No photo here: the blank 76 x 76 player texture.
    ASSERT_NE(nullptr, user->m_Image);
    int32_t width = 0, height = 0;
    Script([&] { width = user->m_Image->get_width(), height = user->m_Image->get_height(); });
    EXPECT_EQ(76, width);
    EXPECT_EQ(76, height);

    // Progress: reported; a lower report is skipped and answers false; read back.
    g_Answers.clear();
    Script([&] {
        platform->ReportProgress(xentra_string_new("room.entered"), 50.0, On("OnBool", 1));
        platform->ReportProgress(xentra_string_new("room.entered"), 20.0, On("OnBool", 1));
        platform->ReportScore((int64_t(1) << 32) + 7, xentra_string_new("room.time"), On("OnBool", 1));
    });
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(size_t(i), g_Answers.size()) << "one answer a frame";
        Frame();
    }
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"true", "false", "true"}));
    g_Answers.clear();
    Script([&] { platform->LoadAchievements(On("OnArray", 1)); });
    ASSERT_EQ(1u, g_Answers.size());
    EXPECT_EQ(0u, g_Answers[0].find("[room.entered - 50 - False - False - ")) << g_Answers[0];

    // The scores persist: a new service over the same folder loads them,
    // the 64-bit value whole.
    StartService();
    g_Answers.clear();
    Script([&] { platform->Authenticate(platform->get_localUser(), On("OnAuth", 2)); });
    Frame();
    Script([&] { platform->LoadScores(xentra_string_new("room.time"), On("OnArray", 1)); });
    Frame();
    ASSERT_EQ(2u, g_Answers.size());
    EXPECT_EQ(0u, g_Answers[1].find("[Rank: '1' Value: '4294967303' Category: 'room.time' PlayerID: 'G:tester'")) << g_Answers[1];
}

TEST_F(GameCenterScriptingTest, TheStaticScreenMembersAnswerScriptsByNameWithoutSignIn)
{
    XentraClass* klass = XentraClassOf<GC::GameCenterPlatform>::Get();
    const XentraMethod* banner = klass->FindMethod("ShowDefaultAchievementBanner", 1);
    const XentraMethod* board = klass->FindMethod("ShowSpecificLeaderboardUI", 2);
    ASSERT_NE(nullptr, banner);
    ASSERT_NE(nullptr, board);
    ASSERT_FALSE(GameCenterIsScreenShown());
    XentraString* id = xentra_string_new("room.time");
    int32_t scope = 2;
    void* args[] = {id, &scope};
    XentraException* e = nullptr;
    Script([&] { xentra_runtime_invoke(board, nullptr, args, &e); });
    EXPECT_EQ(nullptr, e);
    EXPECT_TRUE(GameCenterIsScreenShown());
}

TEST_F(GameCenterScriptingTest, WithoutTheServiceSignInFailsAtOnceAndRecordsKeepTheirRules)
{
    SetGameCenterService(nullptr);
    Script([&] { platform->Authenticate(platform->get_localUser(), On("OnAuth", 2)); });
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"false GameCenter is not supported"}));
    // The success-only form hands the script's callback the flag alone.
    Script([&] { platform->AuthenticateSuccessOnly(platform->get_localUser(), On("OnBool", 1)); });
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"false GameCenter is not supported", "false"}));

    // A new leaderboard and its text; a score of two halves; the friends
    // array kept for the same count and replaced for another.
    SP::Leaderboard* board = nullptr;
    SP::Score* score = nullptr;
    Script([&] {
        board = platform->CreateLeaderboard();
        GC::GcScoreData data;
        data.m_ValueLow = -1;
        data.m_ValueHigh = 1;
        score = data.ToScore();
        GC::GameCenterPlatform::ClearFriends(3);
    });
    EXPECT_EQ(1, board->m_Range.from);
    EXPECT_EQ(10, board->m_Range.count);
    EXPECT_EQ(SP::TimeScope::AllTime, board->m_TimeScope);
    EXPECT_NE(std::string::npos, Text(board->ToString()).find("Range: [1,10] MaxRange: '0' Scores: '0'"));
    // A scope a script set to a value without a name reads as its number.
    board->m_TimeScope = static_cast<SP::TimeScope>(7);
    EXPECT_NE(std::string::npos, Text(board->ToString()).find("TimeScope: '7'"));
    EXPECT_EQ((int64_t(1) << 32) + 0xFFFFFFFFll, score->m_Value);
    XentraArray* friends = GC::GameCenterPlatform::s_friends.Get();
    Script([] { GC::GameCenterPlatform::ClearFriends(3); });
    EXPECT_EQ(friends, GC::GameCenterPlatform::s_friends.Get());
    Script([] { GC::GameCenterPlatform::ClearFriends(2); });
    EXPECT_NE(friends, GC::GameCenterPlatform::s_friends.Get());
    EXPECT_EQ(2u, GC::GameCenterPlatform::s_friends.Length());
}

// A leaderboard's loader loaded again keeps its one native record, where
// a fresh record each time would leave the first behind; disposing frees it.
TEST_F(GameCenterScriptingTest, ALoaderLoadedAgainKeepsItsOneNativeRecord)
{
    Script([&] { platform->Authenticate(platform->get_localUser(), On("OnAuth", 2)); });
    Frame();
    Script([&] {
        SP::Leaderboard* board = platform->CreateLeaderboard();
        board->set_id(xentra_string_new("room.time"));
        platform->LoadScoresOfBoard(board, On("OnBool", 1));
    });
    ASSERT_LT(0u, GC::GameCenterPlatform::m_GcBoards.Length());
    GC::GcLeaderboard* loader = GC::GameCenterPlatform::m_GcBoards.Data()[GC::GameCenterPlatform::m_GcBoards.Length() - 1];
    void* record = loader->m_InternalLeaderboard;
    ASSERT_NE(nullptr, record);
    Script([&] {
        loader->Internal_LoadScores(xentra_string_new("room.time"), 1, 10, XentraArrayRef<XentraString*>(), 0, 2, On("OnBool", 1));
    });
    EXPECT_EQ(record, loader->m_InternalLeaderboard);
    Script([&] { loader->Dispose(); });
    EXPECT_EQ(nullptr, loader->m_InternalLeaderboard);

    // A loader the collector finalises frees its native record too.
    Script([&] {
        loader->Internal_LoadScores(xentra_string_new("room.time"), 1, 10, XentraArrayRef<XentraString*>(), 0, 2, On("OnBool", 1));
    });
    ASSERT_NE(nullptr, loader->m_InternalLeaderboard);
    Script([&] { loader->Finalize(); });
    EXPECT_EQ(nullptr, loader->m_InternalLeaderboard);
}

TEST_F(GameCenterScriptingTest, AnswersBeforeAnyLocalUserReadMakeTheLocalUser)
{
    // No script has read localUser: the sign-in answer and the friends
    // trigger make it instead of raising and losing the callback.
    ASSERT_EQ(nullptr, GC::GameCenterPlatform::m_LocalUser);
    Script([&] { platform->Authenticate(nullptr, On("OnAuth", 2)); });
    Frame();
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"true null"}));
    ASSERT_NE(nullptr, GC::GameCenterPlatform::m_LocalUser);
    EXPECT_TRUE(GC::GameCenterPlatform::m_LocalUser->m_Authenticated);

    GC::GameCenterPlatform::m_LocalUser = nullptr;
    g_Answers.clear();
    Script([] {
        GC::GameCenterPlatform::ClearFriends(1);
        GC::GameCenterPlatform::TriggerFriendsCallbackWrapper(On("OnBool", 1), 1);
    });
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"true"}));
    ASSERT_NE(nullptr, GC::GameCenterPlatform::m_LocalUser);
    EXPECT_EQ(GC::GameCenterPlatform::s_friends.Get(), GC::GameCenterPlatform::m_LocalUser->m_Friends.Get());
}

// The description cache and the friends and users arrays start empty, so
// an answer that comes before any load reads an empty cache: an index past
// it is an index error, and the users trigger hands over an empty array.
TEST_F(GameCenterScriptingTest, TheCachesStartEmpty)
{
    GC::GameCenterPlatform::s_adCache = {};
    GC::GameCenterPlatform::s_friends = {};
    GC::GameCenterPlatform::s_users = {};
    XentraException* e = RunAsInternalCall([] { GC::GameCenterPlatform::SetAchievementDescription(GC::GcAchievementDescriptionData{}, 0); });
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(xentra_core_classes().indexOutOfRangeException, xentra_object_get_class(e));
    ASSERT_NE(nullptr, GC::GameCenterPlatform::s_adCache.Get());
    EXPECT_EQ(0u, GC::GameCenterPlatform::s_adCache.Length());

    GC::GameCenterPlatform::s_users = {};
    Script([] { GC::GameCenterPlatform::TriggerUsersCallbackWrapper(On("OnArray", 1)); });
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"[]"}));
    ASSERT_NE(nullptr, GC::GameCenterPlatform::s_users.Get());
    EXPECT_EQ(0u, GC::GameCenterPlatform::s_users.Length());
    // A new platform object finds them made as well.
    GC::GameCenterPlatform::s_friends = {};
    Script([] { xentra_new<GC::GameCenterPlatform>()->Ctor(); });
    EXPECT_NE(nullptr, GC::GameCenterPlatform::s_friends.Get());
}
