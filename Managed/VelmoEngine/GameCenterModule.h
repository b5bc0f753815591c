/*
 * Carries social requests from scripts to the native layer and turns the answers into collected
 * objects. A script calls an instance method of GameCenterPlatform, the Internal_ calls lead out
 * to native code, and the answer returns later through static callbacks taking plain Gc records,
 * whose To methods yield the script-side objects. Friends, users and achievement descriptions
 * arrive in steps: clear to a count, set by index, set images, then trigger the delegate. A board
 * load instead goes through a GcLeaderboard tied to one Leaderboard. Pending callbacks, arrays and
 * the local user are static, so every platform instance shares them.
 */
#pragma once
// The managed Game Center module ("VelmoEngine.GameCenterModule.dll"): the
// social records scripts receive (profiles, the local user, achievements and
// their descriptions, scores, leaderboards), the records the native layer
// writes for the managed side, the leaderboard loader, and the platform
// class. Scripts call the platform; the native layer answers later through
// the platform's static callback methods, which it finds by name.

#include <cstdint>

#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
namespace SocialPlatforms
{
// System.DateTime as stored: ticks in the low 62 bits, the kind above.
struct DateTimeValue
{
    uint64_t dateData = 0;
    // On the System.DateTime scale a tick is 100 nanoseconds counted from year 1, so Unix second 0
    // is tick 621355968000000000 and each further second adds 10000000.
    static DateTimeValue FromUnixSeconds(int64_t seconds);
    static DateTimeValue Now();
    // The mask drops the two kind bits, so equal times of different kinds compare equal here but
    // not through dateData. For example, 0x4000000000000005 and 0x0000000000000005 both give 5.
    int64_t Ticks() const { return int64_t(dateData & 0x3FFFFFFFFFFFFFFFull); }
};

enum class UserState : int32_t
{
    Online = 0,
    OnlineAndAway = 1,
    OnlineAndBusy = 2,
    Offline = 3,
    Playing = 4
};

// GcLeaderboard::Internal_LoadScores takes this scope as a bare int32_t, so the numbers belong to
// the native interface. Renumbering would still compile and would silently ask for the other
// scope.
enum class UserScope : int32_t
{
    Global = 0,
    FriendsOnly = 1
};

// Crosses to native code as int32_t in both Internal_LoadScores of GcLeaderboard and
// Internal_ShowSpecificLeaderboardUI. An enum class does not convert by itself, so the call needs
// a cast: Week goes out as 1.
enum class TimeScope : int32_t
{
    Today = 0,
    Week = 1,
    AllTime = 2
};

struct Range
{
    int32_t from = 0;
    int32_t count = 0;
    void Ctor(int32_t f, int32_t c) { from = f, count = c; }
};

class UserProfile : public XentraObject
{
public:
    XentraString* m_UserName = nullptr;
    XentraString* m_ID = nullptr;
    bool m_IsFriend = false;
    // Offline is 3, not 0, so this initialiser matters: storage that was merely zeroed would read
    // as Online.
    UserState m_State = UserState::Offline;
    // Stays null until an image is supplied. For friends and users it can arrive after the profile
    // itself, through SetFriendImage or SetUserImage, so readers must accept null.
    Texture2D* m_Image = nullptr;

    void Ctor();
    void CtorFull(XentraString* name, XentraString* id, bool isFriend, UserState state, Texture2D* image);
    XentraString* ToString();
    void SetUserName(XentraString* name) { m_UserName = name; }
    void SetUserID(XentraString* id) { m_ID = id; }
    void SetImage(Texture2D* image) { m_Image = image; }
    XentraString* get_userName() { return m_UserName; }
    XentraString* get_id() { return m_ID; }
    bool get_isFriend() { return m_IsFriend; }
    UserState get_state() { return m_State; }
    Texture2D* get_image() { return m_Image; }
};

// Adds sign-in state to a profile. Both flags start false, so before native data arrives the user
// reads as signed out and not underage; the second means "not known yet" as much as "no".
class LocalUser : public UserProfile
{
public:
    XentraArrayRef<UserProfile*> m_Friends;
    bool m_Authenticated = false;
    bool m_Underage = false;

    void Ctor();
    void SetFriends(XentraArrayRef<UserProfile*> friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
    bool get_authenticated() { return m_Authenticated; }
    bool get_underage() { return m_Underage; }
    XentraArrayRef<UserProfile*> get_friends() { return m_Friends; }
};

class AchievementDescription : public XentraObject
{
public:
    XentraString* m_Identifier = nullptr;
    XentraString* m_Title = nullptr;
    // Can be filled later than the text, by SetAchievementDescriptionImage with the same index, so
    // a description may exist for a while with a null image.
    Texture2D* m_Image = nullptr;
    XentraString* m_AchievedDescription = nullptr;
    XentraString* m_UnachievedDescription = nullptr;
    bool m_Hidden = false;
    int32_t m_Points = 0;

    void Ctor(XentraString* id, XentraString* title, Texture2D* image, XentraString* achieved, XentraString* unachieved,
              bool hidden, int32_t points);
    XentraString* ToString();
    void SetImage(Texture2D* image) { m_Image = image; }
    XentraString* get_id() { return m_Identifier; }
    void set_id(XentraString* id) { m_Identifier = id; }
    XentraString* get_title() { return m_Title; }
    Texture2D* get_image() { return m_Image; }
    XentraString* get_achievedDescription() { return m_AchievedDescription; }
    XentraString* get_unachievedDescription() { return m_UnachievedDescription; }
    bool get_hidden() { return m_Hidden; }
    int32_t get_points() { return m_Points; }
};

class Achievement : public XentraObject
{
public:
    XentraString* m_Identifier = nullptr;
    double m_PercentCompleted = 0;
    bool m_Completed = false;
    bool m_Hidden = false;
    DateTimeValue m_LastReportedDate;

    void Ctor();
    void CtorIdPercent(XentraString* id, double percent);
    void CtorFull(XentraString* id, double percent, bool completed, bool hidden, DateTimeValue date);
    XentraString* ToString();
    XentraString* get_id() { return m_Identifier; }
    void set_id(XentraString* id) { m_Identifier = id; }
    double get_percentCompleted() { return m_PercentCompleted; }
    // Stores the number as given, without clamping, and leaves m_Completed alone: setting 100 does
    // not by itself make get_completed return true.
    void set_percentCompleted(double value) { m_PercentCompleted = value; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    DateTimeValue get_lastReportedDate() { return m_LastReportedDate; }
};

class Score : public XentraObject
{
public:
    DateTimeValue m_Date;
    XentraString* m_FormattedValue = nullptr;
    XentraString* m_UserID = nullptr;
    int32_t m_Rank = 0;
    XentraString* m_LeaderboardID = nullptr;
    // One signed 64-bit number here, though GcScoreData delivers it as two 32-bit halves.
    int64_t m_Value = 0;

    void Ctor(XentraString* leaderboardID, int64_t value);
    void CtorFull(XentraString* leaderboardID, int64_t value, XentraString* userID, DateTimeValue date,
                  XentraString* formattedValue, int32_t rank);
    XentraString* ToString();
    XentraString* get_leaderboardID() { return m_LeaderboardID; }
    void set_leaderboardID(XentraString* id) { m_LeaderboardID = id; }
    int64_t get_value() { return m_Value; }
    void set_value(int64_t value) { m_Value = value; }
    XentraString* get_userID() { return m_UserID; }
    DateTimeValue get_date() { return m_Date; }
    XentraString* get_formattedValue() { return m_FormattedValue; }
    int32_t get_rank() { return m_Rank; }
};

// Holds both a query and its result. The id, user filter, range and two scopes match the arguments
// of GcLeaderboard::Internal_LoadScores; the scores, local score, maximum range and title match
// that loader's setters. Changing a query field after a load leaves the old results in place,
// because the setters here only store.
class Leaderboard : public XentraObject
{
public:
    bool m_Loading = false;
    Score* m_LocalUserScore = nullptr;
    uint32_t m_MaxRange = 0;
    XentraArrayRef<Score*> m_Scores;
    XentraString* m_Title = nullptr;
    XentraArrayRef<XentraString*> m_UserIDs;
    XentraString* m_ID = nullptr;
    UserScope m_UserScope = UserScope::Global;
    Range m_Range;
    // AllTime is 2, so a new board covers all time only because of this initialiser; a zeroed
    // field would mean Today.
    TimeScope m_TimeScope = TimeScope::AllTime;

    void Ctor();
    XentraString* ToString();
    void SetLocalUserScore(Score* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t value) { m_MaxRange = value; }
    void SetScores(XentraArrayRef<Score*> scores) { m_Scores = scores; }
    void SetTitle(XentraString* title) { m_Title = title; }
    XentraArrayRef<XentraString*> GetUserFilter() { return m_UserIDs; }
    void SetUserFilter(XentraArrayRef<XentraString*> ids) { m_UserIDs = ids; }
    bool get_loading() { return m_Loading; }
    XentraString* get_id() { return m_ID; }
    void set_id(XentraString* id) { m_ID = id; }
    UserScope get_userScope() { return m_UserScope; }
    void set_userScope(UserScope value) { m_UserScope = value; }
    // Returns a copy, so changing from or count on the result does not alter the board. Edit the
    // copy and hand it back through set_range.
    Range get_range() { return m_Range; }
    void set_range(Range value) { m_Range = value; }
    TimeScope get_timeScope() { return m_TimeScope; }
    void set_timeScope(TimeScope value) { m_TimeScope = value; }
    Score* get_localUserScore() { return m_LocalUserScore; }
    uint32_t get_maxRange() { return m_MaxRange; }
    XentraArrayRef<Score*> get_scores() { return m_Scores; }
    XentraString* get_title() { return m_Title; }
};

namespace GameCenter
{
// The records the native layer writes, in its field order.
struct GcUserProfileData
{
    XentraString* userName = nullptr;
    XentraString* userID = nullptr;
    // Kept four bytes wide to match what is written. Narrowing it to bool would still give a
    // 32-byte record through padding, so the size check below would not notice.
    int32_t isFriend = 0;
    Texture2D* image = nullptr;

    // The record has no presence field, so the m_State of the resulting profile cannot come from
    // native data.
    UserProfile* ToUserProfile() const;
    // The array comes by value, so this cannot give the caller a larger one: it must already have
    // room for index.
    void AddToArray(XentraArrayRef<UserProfile*> array, int32_t index) const;
};

struct GcAchievementDescriptionData
{
    XentraString* m_Identifier = nullptr;
    XentraString* m_Title = nullptr;
    Texture2D* m_Image = nullptr;
    XentraString* m_AchievedDescription = nullptr;
    XentraString* m_UnachievedDescription = nullptr;
    int32_t m_Hidden = 0;
    int32_t m_Points = 0;

    AchievementDescription* ToAchievementDescription() const;
};

struct GcAchievementData
{
    XentraString* m_Identifier = nullptr;
    double m_PercentCompleted = 0;
    int32_t m_Completed = 0;
    int32_t m_Hidden = 0;
    // As Unix seconds, the int32_t limit of 2147483647 falls in January 2038.
    int32_t m_LastReportedDate = 0;

    Achievement* ToAchievement() const;
};

struct GcScoreData
{
    XentraString* m_Category = nullptr;
    // The low half is signed, so joining the halves must pass through uint32_t before widening.
    // With high 0 and low bits 0xFFFFFFFF the value is 4294967295, but sign extension would turn
    // it into -1.
    int32_t m_ValueLow = 0;
    int32_t m_ValueHigh = 0;
    int32_t m_Date = 0;
    XentraString* m_FormattedValue = nullptr;
    XentraString* m_PlayerID = nullptr;
    int32_t m_Rank = 0;

    Score* ToScore() const;
};

// The native loader of one leaderboard load.
class GcLeaderboard : public XentraObject
{
public:
    void* m_InternalLeaderboard = nullptr;
    Leaderboard* m_GenericLeaderboard = nullptr;

    void Ctor(Leaderboard* board) { m_GenericLeaderboard = board; }
    // Compares object identity, not board ids: two Leaderboard objects with the same m_ID are
    // different boards here.
    bool Contains(Leaderboard* board) { return m_GenericLeaderboard == board; }
    void SetScores(XentraArrayRef<GcScoreData> scores);
    void SetLocalScore(GcScoreData score);
    void SetMaxRange(uint32_t value);
    void SetTitle(XentraString* title);
    void Internal_LoadScores(XentraString* id, int32_t from, int32_t count, XentraArrayRef<XentraString*> ids,
                             int32_t userScope, int32_t timeScope, XentraObject* callback);
    bool Loading();
    // Finalize calls this too, so it may run again after an explicit call, and it may run on a
    // loader that never received a native record.
    void Dispose();
    // A loader the collector finds unreachable frees its native record.
    void Finalize() override { Dispose(); }
};

// Textures the native layer makes for photos: the given size, ARGB32 (5),
// no mipmaps, no content.
class GcTextureFactory : public XentraObject
{
public:
    static Texture2D* NewTexture(int32_t width, int32_t height);
};

// Callbacks are delegates: Action<bool>, Action<bool, string>,
// Action<IAchievement[]> and the like, invoked with their arguments.
class GameCenterPlatform : public XentraObject
{
public:
    // Internal_Authenticate takes no callback and AuthenticateCallbackWrapper receives none, so
    // the delegate has to wait here between the two. There is one slot, not a queue.
    static XentraDelegate* s_AuthenticateCallback;
    static XentraArrayRef<AchievementDescription*> s_adCache;
    static XentraArrayRef<UserProfile*> s_friends;
    static XentraArrayRef<UserProfile*> s_users;
    // Waits here for the same reason: neither Internal_ResetAllAchievements nor
    // TriggerResetAchievementCallback carries a delegate.
    static XentraDelegate* s_ResetAchievements;
    static LocalUser* m_LocalUser;
    // Holding loaders here keeps them reachable while native code works; an unreachable loader is
    // finalized and its native record freed.
    static XentraArrayRef<GcLeaderboard*> m_GcBoards;

    void Ctor() { Cctor(); }

    // The platform interface.
    LocalUser* get_localUser();
    void Authenticate(UserProfile* user, XentraDelegate* callback);
    // Both sign-in methods take a XentraDelegate pointer, which hides the argument list, so the
    // compiler cannot catch an Action of the wrong shape.
    void AuthenticateSuccessOnly(UserProfile* user, XentraDelegate* callback);
    void LoadFriends(UserProfile* user, XentraDelegate* callback);
    void LoadAchievementDescriptions(XentraDelegate* callback);
    void LoadAchievements(XentraDelegate* callback);
    void ReportProgress(XentraString* id, double progress, XentraDelegate* callback);
    void ReportScore(int64_t score, XentraString* board, XentraDelegate* callback);
    void LoadScores(XentraString* board, XentraDelegate* callback);
    void LoadScoresOfBoard(XentraObject* board, XentraDelegate* callback);
    bool GetLoading(XentraObject* board);
    void LoadUsers(XentraArrayRef<XentraString*> ids, XentraDelegate* callback);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    Leaderboard* CreateLeaderboard();
    Achievement* CreateAchievement();
    static void ResetAllAchievements(XentraDelegate* callback);
    static void ShowDefaultAchievementBanner(bool value);
    static void ShowSpecificLeaderboardUI(XentraString* id, TimeScope timeScope);

    // Called by the native layer by name.
    static void AuthenticateCallbackWrapper(int32_t result, XentraString* error);
    // The callbacks are looked up by name at run time, so renaming one or changing its parameters
    // still compiles here but breaks the link to native code.
    static void PopulateLocalUser();
    static void ClearAchievementDescriptions(int32_t count);
    // The index refers to the array sized by ClearAchievementDescriptions: after a count of 3,
    // valid indices are 0 to 2.
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(Texture2D* texture, int32_t index);
    static void TriggerAchievementDescriptionCallback(XentraDelegate* callback);
    static void AchievementCallbackWrapper(XentraDelegate* callback, XentraArrayRef<GcAchievementData> result);
    static void ProgressCallbackWrapper(XentraDelegate* callback, bool success);
    static void ScoreCallbackWrapper(XentraDelegate* callback, bool success);
    // Carries only success or failure, since a board's data travels through the GcLeaderboard
    // setters; ScoreLoaderCallbackWrapper receives its scores directly.
    static void LeaderboardCallbackWrapper(XentraDelegate* callback, bool success);
    static void ScoreLoaderCallbackWrapper(XentraDelegate* callback, XentraArrayRef<GcScoreData> result);
    static void ClearFriends(int32_t count);
    static void ClearUsers(int32_t count);
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetFriendImage(Texture2D* texture, int32_t index);
    static void SetUserImage(Texture2D* texture, int32_t index);
    static void TriggerFriendsCallbackWrapper(XentraDelegate* callback, int32_t result);
    static void TriggerUsersCallbackWrapper(XentraDelegate* callback);
    static void TriggerResetAchievementCallback(bool result);
    static void SafeSetUserImage(XentraArrayRef<UserProfile*>* array, Texture2D* texture, int32_t index);
    // Taking the array reference by address lets one helper serve both s_friends and s_users, and
    // lets it put a new array in the caller's field.
    static void SafeClearArray(XentraArrayRef<UserProfile*>* array, int32_t count);

    static bool VerifyAuthentication();
    // The class initialiser: the description cache and the friends and users
    // arrays start empty. Run by the members that read them, as the runtime
    // runs a class constructor before a class's first use.
    static void Cctor();
    // The local user, made on first use and refreshed once signed in.
    static LocalUser* TheLocalUser();
    static LocalUser* EnsureLocalUser();

    // The internal calls.
    static void Internal_Authenticate();
    // The signed-in user is pulled one value at a time through this and the next four calls,
    // whereas friends and other users are pushed in as records.
    static bool Internal_Authenticated();
    static XentraString* Internal_UserName();
    static XentraString* Internal_UserID();
    static bool Internal_Underage();
    static Texture2D* Internal_UserImage();
    static void Internal_LoadFriends(XentraObject* callback);
    static void Internal_LoadAchievementDescriptions(XentraObject* callback);
    static void Internal_LoadAchievements(XentraObject* callback);
    static void Internal_ReportProgress(XentraString* id, double progress, XentraObject* callback);
    static void Internal_ReportScore(int64_t score, XentraString* board, XentraObject* callback);
    static void Internal_LoadScores(XentraString* board, XentraObject* callback);
    static void Internal_ShowAchievementsUI();
    static void Internal_ShowLeaderboardUI();
    static void Internal_LoadUsers(XentraArrayRef<XentraString*> ids, XentraObject* callback);
    static void Internal_ResetAllAchievements();
    static void Internal_ShowDefaultAchievementBanner(bool value);
    static void Internal_ShowSpecificLeaderboardUI(XentraString* id, int32_t timeScope);
};

// The native layer writes these field by field at these sizes.
static_assert(sizeof(GcUserProfileData) == 32, "a profile record is 32 bytes");
// Five 8-byte pointers and two 4-byte integers make 48 without padding. The sum assumes 64-bit
// pointers, and it cannot reveal two swapped fields of equal size.
static_assert(sizeof(GcAchievementDescriptionData) == 48, "a description record is 48 bytes");
// Two 8-byte fields and three 4-byte integers make 28, padded to 32 for 8-byte alignment.
static_assert(sizeof(GcAchievementData) == 32, "an achievement record is 32 bytes");
// The three integers after the first pointer end at 20, so m_FormattedValue starts at 24; m_Rank
// ends at 44 and padding fills the record to 48.
static_assert(sizeof(GcScoreData) == 48, "a score record is 48 bytes");
} // namespace GameCenter
} // namespace SocialPlatforms

// Returns nothing, so a caller cannot learn from the result whether the declaration succeeded.
void DeclareGameCenterModuleAssembly();
} // namespace VelmoEngine
