#pragma once
// The Game Center layer between the scripts' social API and the local game
// service: the local player, friends and users, achievement descriptions,
// achievements with their progress cache, scores and leaderboards, and the
// service's screens. It answers the scripts by calling static methods of the
// managed Game Center platform class by name (or methods of a managed
// leaderboard object), either at once or through a queue that the player loop
// drains one record per frame. The managed side (calls, callback handles,
// textures, the player's focus) is reached through an interface that the
// scripting layer installs; without a service the not-supported paths run.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class GameCenterService;

// A managed texture object (its wrapper), 0 for none.
struct GameCenterTextureRef
{
    intptr_t object = 0;
};
// A strong handle on a managed callback object, 0 for none.
struct GameCenterCallbackRef
{
    intptr_t handle = 0;
};
typedef std::optional<std::string> GameCenterString; // nullopt: a null string

struct GcUserProfileData
{
    GameCenterString userName;
    GameCenterString userID;
    int32_t isFriend = 0;
    GameCenterTextureRef image;
};

struct GcAchievementDescriptionData
{
    GameCenterString identifier;
    GameCenterString title;
    GameCenterTextureRef image; // none here
    GameCenterString achievedDescription;
    GameCenterString unachievedDescription;
    int32_t hidden = 0;
    int32_t points = 0;
};

struct GcAchievementData
{
    GameCenterString identifier;
    double percentCompleted = 0.0;
    int32_t completed = 0;
    int32_t hidden = 0;
    int32_t lastReportedDate = 0;
};

struct GcScoreData
{
    GameCenterString leaderboardID;
    int64_t value = 0;
    int32_t date = 0;
    GameCenterString formattedValue;
    GameCenterString playerID;
    int32_t rank = 0;
};

typedef std::variant<int32_t, int64_t, uint32_t, double, GameCenterString, GameCenterTextureRef, GameCenterCallbackRef,
                     GcUserProfileData, GcAchievementDescriptionData, std::vector<GcAchievementData>,
                     std::vector<GcScoreData>, GcScoreData>
    GameCenterArgument;
typedef std::vector<GameCenterArgument> GameCenterArguments;

class GameCenterManagedSide
{
public:
    virtual ~GameCenterManagedSide() {}
    // Calls a method by name: a static method of the platform class when
    // target is 0, else a method of that managed object. Exceptions thrown
    // by managed code are logged by the implementation, never passed on.
    virtual void Invoke(const char* method, intptr_t target, const GameCenterArguments& args) = 0;
    virtual void ReleaseCallback(GameCenterCallbackRef callback) = 0;
    // A texture made from code: width × height, RGBA32, filled from the PNG
    // bytes when given (left empty when they cannot be decoded).
    virtual GameCenterTextureRef NewTexture(int width, int height, const std::vector<uint8_t>* png) = 0;
    virtual void SetPlayerFocus(bool focus) = 0;
};

// Both are borrowed; null service: Game Center is not supported here.
void SetGameCenterManagedSide(GameCenterManagedSide* side);
void SetGameCenterService(GameCenterService* service);
// Forgets the player's state, the achievement cache and the banner flag, and
// discards undelivered callbacks with their handles (shutdown, tests).
void ResetGameCenterState();

// Calls into managed code at once, or queued for the player loop.
void InvokeGameCenterCallback(const char* method, const GameCenterArguments& args, intptr_t target = 0);
// A method that takes a callback gets it as its first argument, null when
// the script gave none; the other form queues a method without one.
void QueueGameCenterCallback(const char* method, GameCenterCallbackRef callback, GameCenterArguments args);
void QueueGameCenterCallback(const char* method, GameCenterArguments args);
// The player loop's slot, once per frame: a screen shown in an earlier frame
// is dismissed, then the oldest queued callback is delivered.
void DeliverNextGameCenterCallback();
size_t GetQueuedGameCenterCallbackCount();

// The local player.
void GameCenterAuthenticate();
bool GameCenterIsAuthenticated();
std::string GameCenterGetUserName();
std::string GameCenterGetUserID();
bool GameCenterIsUnderage();
GameCenterTextureRef GameCenterGetUserImage();
void GameCenterLoadFriends(GameCenterCallbackRef callback);
void GameCenterLoadUsers(const std::vector<std::string>& playerIDs, GameCenterCallbackRef callback);

// Achievements.
void GameCenterLoadAchievementDescriptions(GameCenterCallbackRef callback);
void GameCenterLoadAchievements(GameCenterCallbackRef callback);
void GameCenterReportProgress(const std::string& identifier, double progress, GameCenterCallbackRef callback);
void GameCenterResetAllAchievements();
void GameCenterSetShowDefaultAchievementBanner(bool show);
// The percent complete the cache holds for an identifier (no cache or no
// entry: nullopt).
std::optional<double> GameCenterCachedProgress(const std::string& identifier);

// Scores, leaderboards and screens.
void GameCenterReportScore(int64_t value, const std::string& leaderboard, GameCenterCallbackRef callback);
void GameCenterLoadScores(const std::string& leaderboard, GameCenterCallbackRef callback);
void GameCenterShowAchievementsUI();
void GameCenterShowLeaderboardUI();
void GameCenterShowSpecificLeaderboardUI(const std::string& leaderboard, int timeScope);
bool GameCenterIsScreenShown();

// The native side of a managed leaderboard object.
struct GcLeaderboardHandle;
GcLeaderboardHandle* GcLeaderboardCreate(intptr_t managedLeaderboard);
void GcLeaderboardLoadScores(GcLeaderboardHandle* handle, const std::vector<std::string>* playerIDs,
                             const std::string& identifier, uint32_t from, uint32_t count, int playerScope,
                             int timeScope, GameCenterCallbackRef callback);
bool GcLeaderboardIsLoading(const GcLeaderboardHandle* handle);
void GcLeaderboardDispose(GcLeaderboardHandle* handle);
