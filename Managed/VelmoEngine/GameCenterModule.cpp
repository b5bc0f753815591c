/*
 * Backs the Game Center part of the social API: script calls go out to native internal calls, and
 * the answers come back through callback wrappers into managed records. Requests needing a
 * signed-in player first pass VerifyAuthentication, which answers the script's callback at once
 * when the check fails. Answers for friends, users and achievement descriptions come in steps over
 * static caches: a Clear method sizes the array, a Set method fills one slot by index, images may
 * follow, and a Trigger method hands over the result. One lazily made local user is shared by the
 * whole platform. The last part registers the types and members with the runtime by name.
 */
#include "Managed/VelmoEngine/GameCenterModule.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace SocialPlatforms
{
namespace
{
// One tick is 100 nanoseconds, the unit of the class library's DateTime.
const int64_t kTicksPerSecond = 10000000;
// 719162 days lie between the two dates, and 719162 * 86400 s * 10000000 ticks gives this value.
const int64_t kUnixEpochTicks = 621355968000000000; // 1970-01-01 in ticks since 0001-01-01
const char* kSeparator = " - ";
const char* kUnknownName = "Uninitialized";

// A null managed string reads as empty text, so the ToString methods work on records whose strings
// were not set. Going through c_str() ends the text at an embedded zero character, and NewString
// does the same on the way back.
std::string Text(const XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string(); }
XentraString* NewString(const std::string& s) { return xentra_string_new(s.c_str()); }
const char* BoolText(bool b) { return b ? "True" : "False"; }

// A double as the class library writes it by default: the shortest form
// that reads back the same.
std::string DoubleText(double value)
{
    // Room for a sign, 17 digits, the point, leading zeros and an exponent.
    char buffer[40];
    for (int precision = 15; precision <= 17; ++precision)
    {
        // Fifteen digits are tried first and 17 are enough to restore a double. 0.1 prints as
        // "0.1" on the first pass, while one third fails at 15 digits and stops at 16 with
        // 0.3333333333333333. NaN equals nothing, so it runs through the three passes and keeps
        // the last text.
        std::snprintf(buffer, sizeof buffer, "%.*G", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

// The invariant culture's general date and long time: "MM/dd/yyyy HH:mm:ss".
std::string DateText(DateTimeValue date)
{
    // The division drops the part below a second, so two dates within the same second print alike.
    // The rest of the day splits into hours, minutes and seconds further down: 3661 gives
    // 01:01:01.
    const int64_t seconds = date.Ticks() / kTicksPerSecond;
    // Days since 0001-01-01 to a civil date (proleptic Gregorian).
    int64_t days = seconds / 86400, rest = seconds % 86400;
    days += 306; // from 0000-03-01
    // The Gregorian calendar repeats every 146097 days, which is 400 years. The era counts those
    // blocks and doe is the day within one, from 0 to 146096, so the steps below work on small
    // numbers that are never negative.
    const int64_t era = days / 146097, doe = days - era * 146097;
    // Takes the leap days out of doe before dividing by 365: one per 1460 days, given back once
    // per century, and one more removed on the last day of the era. Without this the last days of
    // a leap year would fall into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // The day within a year that starts on 1 March. February comes last in such a year, so a leap
    // day only lengthens its end and shifts no month start.
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counted from March, month lengths repeat in runs of five months with 153 days, so one linear
    // formula finds the month: mp is 0 for March and 11 for February.
    const int64_t mp = (5 * doy + 2) / 153;
    // Trace for tick 0: days is 306, so doe and doy are 306 and yoe is 0. Then mp = 1532 / 153 =
    // 10, day = 306 - 306 + 1 = 1 and month = 10 - 9 = 1.
    const int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the March-based year before, so they add one. Tick 0
    // gives 0 + 0 + 1, which prints as 01/01/0001; the Unix epoch gives 4 * 400 + 369 + 1 = 1970.
    const int64_t year = era * 400 + yoe + (month <= 2 ? 1 : 0);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 "/%02" PRId64 "/%04" PRId64 " %02" PRId64 ":%02" PRId64 ":%02" PRId64,
                  month, day, year, rest / 3600, rest / 60 % 60, rest % 60);
    return buffer;
}

// A value without a member name reads as its number.
std::string EnumText(const char* const* names, int count, int value)
{
    // The range test comes before the table read because the value may be a number a script cast
    // to the enum. With the five user states, 3 gives "Offline" and 7 gives "7".
    return value >= 0 && value < count ? std::string(names[value]) : std::to_string(value);
}

std::string UserStateName(UserState s)
{
    // Indexed by the numeric value of the state, so the order here must follow the enum and the
    // count passed below must match the table.
    static const char* const kNames[] = {"Online", "OnlineAndAway", "OnlineAndBusy", "Offline", "Playing"};
    return EnumText(kNames, 5, int(s));
}

// T is the slot type. For a reference class it is a pointer, which is stripped to find the element
// class: NewArray<Score*> makes a managed Score array. Failure raises, so callers use the result
// without a test.
template<class T>
XentraArrayRef<T> NewArray(int32_t length)
{
    XentraArrayRef<T> array;
    array.array = xentra_array_new(XentraClassOf<std::remove_pointer_t<T>>::Get(), length);
    if (!array.array)
        xentra_raise_out_of_memory();
    return array;
}

// Only allocates: the managed constructor has not run when this returns. Callers run one of the
// Ctor methods themselves or, as for textures and the forwarder, set the object up in another way.
template<class T>
T* New()
{
    T* object = xentra_new<T>();
    if (!object)
        xentra_raise_out_of_memory();
    return object;
}

// Raises what the delegate raised: the script's exception reaches the
// script that started the call.
void Call(XentraDelegate* callback, void** args)
{
    // A missing callback is allowed throughout the platform, and this one test covers it for
    // CallBool and CallObject too.
    if (!callback)
        return;
    XentraException* exception = nullptr;
    xentra_delegate_invoke(callback, args, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

// A value type goes into the argument list as the address of its storage. The local parameter is
// enough for that, since the delegate runs before this returns.
void CallBool(XentraDelegate* callback, bool value)
{
    void* args[] = {&value};
    Call(callback, args);
}

// A reference goes into the argument list as the object pointer itself, not as the address of a
// variable as in CallBool.
void CallObject(XentraDelegate* callback, XentraObject* value)
{
    void* args[] = {value};
    Call(callback, args);
}

// Takes the class at run time, where NewArray takes it from its type argument. It serves the
// answers given without a sign-in, so a script gets an array it can loop over and not null.
XentraArray* EmptyArrayOf(XentraClass* klass)
{
    XentraArray* array = xentra_array_new(klass, 0);
    if (!array)
        xentra_raise_out_of_memory();
    return array;
}

[[noreturn]] void RaiseInvalidCast()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException,
                                                           "Specified cast is not valid."));
}

void LogText(const char* text) { Debug::Log(xentra_string_new(text)); }

// Both halves go through uint32_t so that the sign bit of the low one does not spread into the
// high one. Low -1 with high 0 gives 4294967295, low 0 with high 1 gives 4294967296, and both at
// -1 give -1.
int64_t ScoreValue(int32_t low, int32_t high) { return int64_t((uint64_t(uint32_t(high)) << 32) | uint32_t(low)); }
} // namespace

// Leaves the top two bits, the kind, at zero, so such a date is marked neither UTC nor local. No
// time zone is applied: 0 gives 1970-01-01 00:00:00 and 86400 gives midnight of the next day.
DateTimeValue DateTimeValue::FromUnixSeconds(int64_t seconds)
{
    DateTimeValue d;
    d.dateData = uint64_t(kUnixEpochTicks + seconds * kTicksPerSecond);
    return d;
}

DateTimeValue DateTimeValue::Now()
{
    // The platform clock: local time, and on the virtual clock (--fixed-dt,
    // --clock) it repeats from run to run.
    const double local = Clock::LocalSeconds();
    // Whole seconds and fraction are converted apart. Today's seconds times ten million is about
    // 1.7e16, beyond the 2^53 up to which a double holds every integer, so one multiplication
    // would lose ticks. A fraction of 0.5 adds 5000000 ticks.
    const double whole = std::floor(local);
    DateTimeValue d = FromUnixSeconds(int64_t(whole));
    d.dateData += uint64_t((local - whole) * double(kTicksPerSecond));
    // The kind sits in the top two bits above the ticks. It is set last, once the tick sum is
    // complete; the ticks of a valid date stay below bit 62, so the two do not mix.
    d.dateData |= 2ull << 62; // local kind
    return d;
}

// ---- records

void UserProfile::Ctor()
{
    m_UserName = xentra_string_new(kUnknownName);
    // "0" also means that the user has not been filled in yet: TheLocalUser compares against this
    // text to decide whether to read the player from the native layer. Changing it here alone
    // would stop that.
    m_ID = xentra_string_new("0");
    m_IsFriend = false;
    m_State = UserState::Offline;
    Texture2D* image = New<Texture2D>();
    image->CtorWithSize(32, 32);
    m_Image = image;
}

void UserProfile::CtorFull(XentraString* name, XentraString* id, bool isFriend, UserState state, Texture2D* image)
{
    m_UserName = name, m_ID = id, m_IsFriend = isFriend, m_State = state, m_Image = image;
}

XentraString* UserProfile::ToString()
{
    return NewString(Text(m_ID) + kSeparator + Text(m_UserName) + kSeparator + BoolText(m_IsFriend) + kSeparator +
                     UserStateName(m_State));
}

void LocalUser::Ctor()
{
    // Sets the inherited name, id, state and image, including the "0" id that TheLocalUser looks
    // for. The friends list starts as an empty array, so it can be read before friends are loaded.
    UserProfile::Ctor();
    m_Friends = NewArray<UserProfile*>(0);
    m_Authenticated = false;
    m_Underage = false;
}

void AchievementDescription::Ctor(XentraString* id, XentraString* title, Texture2D* image, XentraString* achieved,
                                  XentraString* unachieved, bool hidden, int32_t points)
{
    m_Identifier = id, m_Title = title, m_Image = image, m_AchievedDescription = achieved;
    m_UnachievedDescription = unachieved, m_Hidden = hidden, m_Points = points;
}

XentraString* AchievementDescription::ToString()
{
    return NewString(Text(m_Identifier) + kSeparator + Text(m_Title) + kSeparator + Text(m_AchievedDescription) + kSeparator +
                     Text(m_UnachievedDescription) + kSeparator + std::to_string(m_Points) + kSeparator + BoolText(m_Hidden));
}

void Achievement::Ctor() { CtorIdPercent(xentra_string_new("unknown"), 0.0); }

// Completed stays false whatever the percentage is, even at 100, because nothing here derives one
// from the other.
void Achievement::CtorIdPercent(XentraString* id, double percent)
{
    m_Identifier = id, m_PercentCompleted = percent, m_Completed = false, m_Hidden = false;
    m_LastReportedDate = DateTimeValue(); // DateTime.MinValue
}

void Achievement::CtorFull(XentraString* id, double percent, bool completed, bool hidden, DateTimeValue date)
{
    m_Identifier = id, m_PercentCompleted = percent, m_Completed = completed, m_Hidden = hidden, m_LastReportedDate = date;
}

XentraString* Achievement::ToString()
{
    // A new achievement prints as "unknown - 0 - False - False - 01/01/0001 00:00:00", since its
    // date holds zero ticks.
    return NewString(Text(m_Identifier) + kSeparator + DoubleText(m_PercentCompleted) + kSeparator + BoolText(m_Completed) +
                     kSeparator + BoolText(m_Hidden) + kSeparator + DateText(m_LastReportedDate));
}

// A score made by a script starts with user "0", the current local time, an empty formatted text
// and rank -1. Scores from the native layer come through CtorFull with their own values.
void Score::Ctor(XentraString* leaderboardID, int64_t value)
{
    CtorFull(leaderboardID, value, xentra_string_new("0"), DateTimeValue::Now(), xentra_string_empty(), -1);
}

void Score::CtorFull(XentraString* leaderboardID, int64_t value, XentraString* userID, DateTimeValue date,
                     XentraString* formattedValue, int32_t rank)
{
    m_LeaderboardID = leaderboardID, m_Value = value, m_UserID = userID, m_Date = date;
    m_FormattedValue = formattedValue, m_Rank = rank;
}

XentraString* Score::ToString()
{
    return NewString("Rank: '" + std::to_string(m_Rank) + "' Value: '" + std::to_string(m_Value) + "' Category: '" +
                     Text(m_LeaderboardID) + "' PlayerID: '" + Text(m_UserID) + "' Date: '" + DateText(m_Date));
}

void Leaderboard::Ctor()
{
    m_ID = xentra_string_new("Invalid");
    // The title starts out as the same string object as the id.
    m_Title = m_ID;
    m_Range.Ctor(1, 10);
    m_UserScope = UserScope::Global;
    m_TimeScope = TimeScope::AllTime;
    m_Loading = false;
    Score* local = New<Score>();
    // Needs m_ID to be set already, because the score takes it as its leaderboard id.
    local->Ctor(m_ID, 0);
    m_LocalUserScore = local;
    m_MaxRange = 0;
    m_Scores = NewArray<Score*>(0);
    m_UserIDs = NewArray<XentraString*>(0);
}

XentraString* Leaderboard::ToString()
{
    // Like the user state names, both tables are indexed by enum value, so their order and the
    // counts passed below belong together. The range prints as start and count, not start and end:
    // a new board shows [1,10].
    static const char* const kScopes[] = {"Global", "FriendsOnly"};
    static const char* const kTimes[] = {"Today", "Week", "AllTime"};
    return NewString("ID: '" + Text(m_ID) + "' Title: '" + Text(m_Title) + "' Loading: '" + BoolText(m_Loading) +
                     "' Range: [" + std::to_string(m_Range.from) + "," + std::to_string(m_Range.count) +
                     "] MaxRange: '" + std::to_string(m_MaxRange) + "' Scores: '" + std::to_string(m_Scores.Length()) +
                     "' UserScope: '" + EnumText(kScopes, 2, int(m_UserScope)) + "' TimeScope: '" +
                     EnumText(kTimes, 3, int(m_TimeScope)) + "' UserFilter: '" + std::to_string(m_UserIDs.Length()));
}

namespace GameCenter
{
UserProfile* GcUserProfileData::ToUserProfile() const
{
    UserProfile* p = New<UserProfile>();
    // Only the exact value 1 counts as a friend. The record has no field for a state, so a
    // converted user is Offline until something else sets it.
    p->CtorFull(userName, userID, isFriend == 1, UserState::Offline, image);
    return p;
}

// An index out of range is logged and the record dropped, with no exception, so the remaining
// users of an answer can still be stored. The parameter is a handle to the managed array, so the
// write lands in the cache the caller passed in.
void GcUserProfileData::AddToArray(XentraArrayRef<UserProfile*> array, int32_t index) const
{
    if (index < 0 || uint32_t(index) >= array.Length())
    {
        LogText("Failed to insert user profile: index out of range.");
        return;
    }
    array.Data()[index] = ToUserProfile();
}

AchievementDescription* GcAchievementDescriptionData::ToAchievementDescription() const
{
    AchievementDescription* d = New<AchievementDescription>();
    d->Ctor(m_Identifier, m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription, m_Hidden != 0, m_Points);
    return d;
}

// Turns the native record into the class scripts see: seconds since 1970 become a date without a
// kind, and the integer flags become booleans, any nonzero value counting as true.
Achievement* GcAchievementData::ToAchievement() const
{
    DateTimeValue date = DateTimeValue::FromUnixSeconds(m_LastReportedDate);
    Achievement* a = New<Achievement>();
    a->CtorFull(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0, date);
    return a;
}

Score* GcScoreData::ToScore() const
{
    Score* s = New<Score>();
    // The native record carries the score as two 32-bit halves, which are joined here.
    s->CtorFull(m_Category, ScoreValue(m_ValueLow, m_ValueHigh), m_PlayerID, DateTimeValue::FromUnixSeconds(m_Date),
                m_FormattedValue, m_Rank);
    return s;
}

namespace
{
// Keeps the order of the records and makes a new Score for each, so the result shares no score
// object with an earlier answer.
XentraArrayRef<Score*> ToScores(XentraArrayRef<GcScoreData> scores)
{
    XentraArrayRef<Score*> out = NewArray<Score*>(int32_t(scores.Length()));
    for (uint32_t i = 0; i < scores.Length(); ++i)
        out.Data()[i] = scores.Data()[i].ToScore();
    return out;
}
} // namespace

// The native loader reports through these setters, which pass the data on to the script's own
// Leaderboard object. Without an attached leaderboard the data is dropped before any record is
// converted.
void GcLeaderboard::SetScores(XentraArrayRef<GcScoreData> scores)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetScores(ToScores(scores));
}

void GcLeaderboard::SetLocalScore(GcScoreData score)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetLocalUserScore(score.ToScore());
}

void GcLeaderboard::SetMaxRange(uint32_t value)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetMaxRange(value);
}

void GcLeaderboard::SetTitle(XentraString* title)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(XentraString* id, int32_t from, int32_t count, XentraArrayRef<XentraString*> ids,
                                        int32_t userScope, int32_t timeScope, XentraObject* callback)
{
    // The static is built on the first call and reused after that. The text names the managed
    // signature and has to agree with the function type: ids is a string array there, so the raw
    // array is passed and not the ref. The loader itself goes first, as an instance method's
    // receiver does.
    static InternalCall<void (*)(GcLeaderboard*, XentraString*, int32_t, int32_t, XentraArray*, int32_t, int32_t, XentraObject*)> s_Call(
        "VelmoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores(System.String,System.Int32,System.Int32,"
        "System.String[],System.Int32,System.Int32,System.Object)");
    s_Call(this, id, from, count, ids.Get(), userScope, timeScope, callback);
}

bool GcLeaderboard::Loading()
{
    static InternalCall<bool (*)(GcLeaderboard*)> s_Call("VelmoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading()");
    return s_Call(this);
}

void GcLeaderboard::Dispose()
{
    static InternalCall<void (*)(GcLeaderboard*)> s_Call("VelmoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose()");
    s_Call(this);
}

// Runs no texture constructor: the bare object goes straight to Internal_Create with fixed
// settings, and the caller chooses only the size.
Texture2D* GcTextureFactory::NewTexture(int32_t width, int32_t height)
{
    Texture2D* texture = New<Texture2D>();
    Texture2D::Internal_Create(texture, width, height, 5, false, false, nullptr);
    return texture;
}

// ---- the platform

XentraDelegate* GameCenterPlatform::s_AuthenticateCallback = nullptr;
// Filled slot by slot from native answers and handed to scripts as the array itself. The friends
// and users caches below work the same way.
XentraArrayRef<AchievementDescription*> GameCenterPlatform::s_adCache;
XentraArrayRef<UserProfile*> GameCenterPlatform::s_friends;
XentraArrayRef<UserProfile*> GameCenterPlatform::s_users;
// Kept after it has been called, until the next ResetAllAchievements replaces it. The authenticate
// callback, in contrast, is cleared before use.
XentraDelegate* GameCenterPlatform::s_ResetAchievements = nullptr;
LocalUser* GameCenterPlatform::m_LocalUser = nullptr;
// Starts unset and is not made by Cctor, so the loops over it count on an unset ref having length
// zero.
XentraArrayRef<GcLeaderboard*> GameCenterPlatform::m_GcBoards;

LocalUser* GameCenterPlatform::get_localUser() { return TheLocalUser(); }

// Makes only the caches that are missing, so running it again loses nothing. It is not among the
// registered methods; the native callbacks that read a cache call it first, as they may run before
// anything else has touched the platform.
void GameCenterPlatform::Cctor()
{
    if (!s_adCache)
        s_adCache = NewArray<AchievementDescription*>(0);
    if (!s_friends)
        s_friends = NewArray<UserProfile*>(0);
    if (!s_users)
        s_users = NewArray<UserProfile*>(0);
}

// An answer of the native layer may come before any script read the local
// user: it is made on demand wherever it is used.
LocalUser* GameCenterPlatform::EnsureLocalUser()
{
    if (!m_LocalUser)
    {
        LocalUser* user = New<LocalUser>();
        user->Ctor();
        m_LocalUser = user;
    }
    return m_LocalUser;
}

LocalUser* GameCenterPlatform::TheLocalUser()
{
    EnsureLocalUser();
    // Fills the user on first use after a sign-in, while the id is still the "0" from the
    // constructor. Once a real id is stored, the native layer is no longer asked for the details
    // here, and later changes come in through PopulateLocalUser.
    if (Internal_Authenticated() && xentra_string_equal_utf8(m_LocalUser->m_ID, "0"))
        PopulateLocalUser();
    return m_LocalUser;
}

// The user argument is ignored, since there is a single local user. The callback is stored before
// the native call so that an answer given during that call finds it. There is one slot, so a later
// call replaces a callback that is still waiting.
void GameCenterPlatform::Authenticate(UserProfile*, XentraDelegate* callback)
{
    s_AuthenticateCallback = callback;
    Internal_Authenticate();
}

namespace
{
// Authenticate's success-only form: a (success, error) callback that
// forwards the flag to the script's (success) one.
class ForwardSuccess : public XentraObject
{
public:
    XentraDelegate* m_Callback = nullptr;
    // Found by name and parameter count in AuthenticateSuccessOnly, so it must keep its two
    // parameters and stay registered. The error text is dropped.
    void Invoke(bool success, XentraString*) { CallBool(m_Callback, success); }
};
} // namespace

void GameCenterPlatform::AuthenticateSuccessOnly(UserProfile* user, XentraDelegate* callback)
{
    ForwardSuccess* forward = New<ForwardSuccess>();
    forward->m_Callback = callback;
    XentraClass* klass = XentraClassOf<ForwardSuccess>::Get();
    const XentraMethod* invoke = klass ? klass->FindMethod("Invoke", 2) : nullptr;
    // A delegate of the script's own delegate class, bound to the forwarder.
    XentraClass* action = callback ? xentra_object_get_class(callback) : nullptr;
    // With a null callback, or if the method lookup fails, this stays null. The sign-in still
    // starts and its answer still updates the local user, but no script is called. Otherwise the
    // new delegate holds the forwarder, which in turn holds the script's callback.
    XentraDelegate* wrapped = invoke && action ? xentra_delegate_new(action, forward, invoke) : nullptr;
    Authenticate(user, wrapped);
}

// Reads the flag stored in the local user, after TheLocalUser has had the chance to fill it in. It
// logs on failure, so callers only have to give their own negative answer.
bool GameCenterPlatform::VerifyAuthentication()
{
    if (TheLocalUser()->get_authenticated())
        return true;
    LogText("Not authenticated to Game Center: the local user is not signed in.");
    return false;
}

void GameCenterPlatform::LoadFriends(UserProfile*, XentraDelegate* callback)
{
    // When not signed in, the script is answered before this method returns, so its callback must
    // be ready to run inside the call. Otherwise the delegate goes along with the native request
    // and comes back as an argument of TriggerFriendsCallbackWrapper.
    if (!VerifyAuthentication())
        return CallBool(callback, false);
    Internal_LoadFriends(callback);
}

void GameCenterPlatform::LoadAchievementDescriptions(XentraDelegate* callback)
{
    if (!VerifyAuthentication())
        return CallObject(callback, EmptyArrayOf(XentraClassOf<AchievementDescription>::Get()));
    Internal_LoadAchievementDescriptions(callback);
}

void GameCenterPlatform::LoadAchievements(XentraDelegate* callback)
{
    // The empty array has the element type the callback expects, so the script sees the same kind
    // of answer as for a player without achievements.
    if (!VerifyAuthentication())
        return CallObject(callback, EmptyArrayOf(XentraClassOf<Achievement>::Get()));
    Internal_LoadAchievements(callback);
}

void GameCenterPlatform::ReportProgress(XentraString* id, double progress, XentraDelegate* callback)
{
    if (!VerifyAuthentication())
        return CallBool(callback, false);
    Internal_ReportProgress(id, progress, callback);
}

void GameCenterPlatform::ReportScore(int64_t score, XentraString* board, XentraDelegate* callback)
{
    if (!VerifyAuthentication())
        return CallBool(callback, false);
    Internal_ReportScore(score, board, callback);
}

// Takes a board id and answers with an array of scores. The overload below takes a Leaderboard
// object, fills it in place and answers with a success flag.
void GameCenterPlatform::LoadScores(XentraString* board, XentraDelegate* callback)
{
    if (!VerifyAuthentication())
        return CallObject(callback, EmptyArrayOf(XentraClassOf<Score>::Get()));
    Internal_LoadScores(board, callback);
}

void GameCenterPlatform::LoadScoresOfBoard(XentraObject* board, XentraDelegate* callback)
{
    // The sign-in is checked before the board's type, so a wrong object raises only for a
    // signed-in player.
    if (!VerifyAuthentication())
        return CallBool(callback, false);
    Leaderboard* leaderboard = static_cast<Leaderboard*>(xentra_object_isinst(board, XentraClassOf<Leaderboard>::Get()));
    if (!leaderboard)
        RaiseInvalidCast();
    GcLeaderboard* loader = New<GcLeaderboard>();
    loader->Ctor(leaderboard);
    // The list only grows: loaders stay once made.
    XentraArrayRef<GcLeaderboard*> grown = NewArray<GcLeaderboard*>(int32_t(m_GcBoards.Length() + 1));
    // Managed arrays have a fixed length, so adding a loader means copying: with two loaders,
    // slots 0 and 1 are copied and the new one goes into slot 2. The field is replaced once the
    // new array is complete.
    for (uint32_t i = 0; i < m_GcBoards.Length(); ++i)
        grown.Data()[i] = m_GcBoards.Data()[i];
    grown.Data()[m_GcBoards.Length()] = loader;
    // Must come before the native request below: GetLoading finds a board only through this list,
    // and the static field keeps the loader referenced while its answer is pending.
    m_GcBoards = grown;
    XentraArrayRef<XentraString*> filter = leaderboard->GetUserFilter();
    // The native call gets a null array, not an empty one, when no users are filtered.
    if (filter.Length() == 0)
        filter = XentraArrayRef<XentraString*>();
    loader->Internal_LoadScores(leaderboard->m_ID, leaderboard->m_Range.from, leaderboard->m_Range.count, filter,
                                int32_t(leaderboard->m_UserScope), int32_t(leaderboard->m_TimeScope), callback);
}

bool GameCenterPlatform::GetLoading(XentraObject* board)
{
    if (!VerifyAuthentication())
        return false;
    Leaderboard* leaderboard = static_cast<Leaderboard*>(xentra_object_isinst(board, XentraClassOf<Leaderboard>::Get()));
    // A null board is no cast error, as with a managed cast; only an object of another class
    // raises.
    if (board && !leaderboard)
        RaiseInvalidCast();
    // The first loader that holds this board answers for it, so with several loads of the same
    // board the earliest loader is asked. A board that was never loaded here gives false.
    for (uint32_t i = 0; i < m_GcBoards.Length(); ++i)
        if (m_GcBoards.Data()[i]->Contains(leaderboard))
            return m_GcBoards.Data()[i]->Loading();
    return false;
}

void GameCenterPlatform::LoadUsers(XentraArrayRef<XentraString*> ids, XentraDelegate* callback)
{
    if (!VerifyAuthentication())
        return CallObject(callback, EmptyArrayOf(XentraClassOf<UserProfile>::Get()));
    Internal_LoadUsers(ids, callback);
}

// There is no callback to answer, so without a sign-in the call only leaves the log line from
// VerifyAuthentication.
void GameCenterPlatform::ShowAchievementsUI()
{
    if (VerifyAuthentication())
        Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    if (VerifyAuthentication())
        Internal_ShowLeaderboardUI();
}

Leaderboard* GameCenterPlatform::CreateLeaderboard()
{
    Leaderboard* board = New<Leaderboard>();
    board->Ctor();
    return board;
}

Achievement* GameCenterPlatform::CreateAchievement()
{
    Achievement* a = New<Achievement>();
    a->Ctor();
    return a;
}

// The native call takes no callback, so the delegate waits in a static until
// TriggerResetAchievementCallback. It is stored first in case the answer comes during the call. No
// sign-in check is made here.
void GameCenterPlatform::ResetAllAchievements(XentraDelegate* callback)
{
    s_ResetAchievements = callback;
    Internal_ResetAllAchievements();
}

void GameCenterPlatform::ShowDefaultAchievementBanner(bool value) { Internal_ShowDefaultAchievementBanner(value); }

// Passes straight on without a sign-in check, unlike ShowLeaderboardUI. The enum crosses to the
// native side as its integer value.
void GameCenterPlatform::ShowSpecificLeaderboardUI(XentraString* id, TimeScope timeScope)
{
    Internal_ShowSpecificLeaderboardUI(id, int32_t(timeScope));
}

// ---- callbacks from the native layer

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, XentraString* error)
{
    // Runs first, and also when no callback waits or the sign-in failed, so a script that reads
    // the local user inside its callback sees the new state.
    PopulateLocalUser();
    if (XentraDelegate* callback = s_AuthenticateCallback)
    {
        // Cleared before the call. A callback that starts Authenticate again stores a new delegate
        // in this slot, and clearing afterwards would erase it; a callback that raises would skip
        // the clearing.
        s_AuthenticateCallback = nullptr;
        bool success = result == 1;
        // The flag goes in by address and the error string as the object itself, following the
        // rules of CallBool and CallObject. Only result 1 counts as success.
        void* args[] = {&success, error};
        Call(callback, args);
    }
}

// Overwrites the details of the existing object instead of making a new one, so a script that kept
// the local user sees the update. The friends list is left alone; TriggerFriendsCallbackWrapper
// sets that.
void GameCenterPlatform::PopulateLocalUser()
{
    EnsureLocalUser();
    m_LocalUser->SetAuthenticated(Internal_Authenticated());
    m_LocalUser->SetUserName(Internal_UserName());
    m_LocalUser->SetUserID(Internal_UserID());
    m_LocalUser->SetUnderage(Internal_Underage());
    m_LocalUser->SetImage(Internal_UserImage());
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t count)
{
    // An array of the right length is kept together with its old entries, which are then replaced
    // slot by slot. With 10 cached, a count of 10 keeps the array and 12 makes a new one.
    if (!s_adCache || s_adCache.Length() != uint32_t(count))
        s_adCache = NewArray<AchievementDescription*>(count);
}

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    Cctor();
    // ClearAchievementDescriptions must have sized the cache for this index; Cctor alone only
    // guarantees an empty array.
    s_adCache.At(index) = data.ToAchievementDescription();
}

void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* texture, int32_t index)
{
    Cctor();
    if (index < 0 || uint32_t(index) >= s_adCache.Length())
    {
        LogText("Achievement description image index out of range.");
        return;
    }
    // The image comes separately from the description, so a slot that has not been filled is
    // skipped.
    if (AchievementDescription* d = s_adCache.Data()[index])
        d->SetImage(texture);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback(XentraDelegate* callback)
{
    Cctor();
    if (!callback || !s_adCache)
        return;
    // An empty result is logged but still delivered, so the script is not left waiting. What it
    // gets is the cache array itself, and a later answer with the same count writes into that same
    // array.
    if (s_adCache.Length() == 0)
        LogText("No achievement descriptions returned");
    CallObject(callback, s_adCache.Get());
}

void GameCenterPlatform::AchievementCallbackWrapper(XentraDelegate* callback, XentraArrayRef<GcAchievementData> result)
{
    // Without a callback nobody would see the result, so the records are not converted. Unlike the
    // descriptions, achievements are not cached: each answer builds a new array.
    if (!callback)
        return;
    if (result.Length() == 0)
        LogText("No achievements returned");
    XentraArrayRef<Achievement*> out = NewArray<Achievement*>(int32_t(result.Length()));
    for (uint32_t i = 0; i < result.Length(); ++i)
        out.Data()[i] = result.Data()[i].ToAchievement();
    CallObject(callback, out.Get());
}

// This and the next two do the same work but are registered under separate names. A null callback
// is ignored in Call.
void GameCenterPlatform::ProgressCallbackWrapper(XentraDelegate* callback, bool success) { CallBool(callback, success); }
void GameCenterPlatform::ScoreCallbackWrapper(XentraDelegate* callback, bool success) { CallBool(callback, success); }
void GameCenterPlatform::LeaderboardCallbackWrapper(XentraDelegate* callback, bool success) { CallBool(callback, success); }

void GameCenterPlatform::ScoreLoaderCallbackWrapper(XentraDelegate* callback, XentraArrayRef<GcScoreData> result)
{
    if (callback)
        CallObject(callback, ToScores(result).Get());
}

// Takes the address of the static ref so that a new array replaces the cache itself. Like the
// achievement cache, an array of the same length stays with its old users until they are
// overwritten. A null cache is handled here, so Cctor is not needed first.
void GameCenterPlatform::SafeClearArray(XentraArrayRef<UserProfile*>* array, int32_t count)
{
    if (!*array || array->Length() != uint32_t(count))
        *array = NewArray<UserProfile*>(count);
}

void GameCenterPlatform::ClearFriends(int32_t count) { SafeClearArray(&s_friends, count); }
void GameCenterPlatform::ClearUsers(int32_t count) { SafeClearArray(&s_users, count); }
// Expects ClearFriends to have sized the cache; an index beyond it is logged and dropped in
// AddToArray.
void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
{
    Cctor();
    data.AddToArray(s_friends, index);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
{
    Cctor();
    data.AddToArray(s_users, index);
}
void GameCenterPlatform::SetFriendImage(Texture2D* texture, int32_t index) { SafeSetUserImage(&s_friends, texture, index); }
void GameCenterPlatform::SetUserImage(Texture2D* texture, int32_t index) { SafeSetUserImage(&s_users, texture, index); }

void GameCenterPlatform::SafeSetUserImage(XentraArrayRef<UserProfile*>* array, Texture2D* texture, int32_t index)
{
    // Must run before the length is read: the pointer refers to one of the static caches, which
    // may still be unset at this point.
    Cctor();
    if (index < 0 || uint32_t(index) >= array->Length())
    {
        LogText("Failed to set user image: index out of range.");
        LogText("The user image was not set.");
        return;
    }
    if (UserProfile* p = array->Data()[index])
        p->SetImage(texture);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(XentraDelegate* callback, int32_t result)
{
    Cctor();
    // Set before the callback so that the script can read the friends from the local user inside
    // it, and set whatever the result is. The user shares the cache array, so later SetFriends
    // calls show up there too.
    if (s_friends)
        EnsureLocalUser()->SetFriends(s_friends);
    CallBool(callback, result == 1);
}

// Users looked up by id reach the script only through this callback, as the cache array itself;
// the local user does not keep them.
void GameCenterPlatform::TriggerUsersCallbackWrapper(XentraDelegate* callback)
{
    Cctor();
    CallObject(callback, s_users.Get());
}
void GameCenterPlatform::TriggerResetAchievementCallback(bool result) { CallBool(s_ResetAchievements, result); }

// ---- internal calls

#define VELMO_GC_CALL(Type, Signature) static InternalCall<Type> s_Call("VelmoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" Signature)

void GameCenterPlatform::Internal_Authenticate()
{
    // The macro declares a function-local static with the shared class prefix, built on the first
    // call of each wrapper. The signature text and the function type describe the same parameters
    // and must be changed together.
    VELMO_GC_CALL(void (*)(), "Internal_Authenticate()");
    s_Call();
}
bool GameCenterPlatform::Internal_Authenticated()
{
    VELMO_GC_CALL(bool (*)(), "Internal_Authenticated()");
    return s_Call();
}
XentraString* GameCenterPlatform::Internal_UserName()
{
    VELMO_GC_CALL(XentraString* (*)(), "Internal_UserName()");
    return s_Call();
}
XentraString* GameCenterPlatform::Internal_UserID()
{
    VELMO_GC_CALL(XentraString* (*)(), "Internal_UserID()");
    return s_Call();
}
bool GameCenterPlatform::Internal_Underage()
{
    VELMO_GC_CALL(bool (*)(), "Internal_Underage()");
    return s_Call();
}
Texture2D* GameCenterPlatform::Internal_UserImage()
{
    VELMO_GC_CALL(Texture2D* (*)(), "Internal_UserImage()");
    return s_Call();
}
// The delegate crosses as a plain object, which is why one parameter type serves callbacks of
// different delegate classes.
void GameCenterPlatform::Internal_LoadFriends(XentraObject* callback)
{
    VELMO_GC_CALL(void (*)(XentraObject*), "Internal_LoadFriends(System.Object)");
    s_Call(callback);
}
void GameCenterPlatform::Internal_LoadAchievementDescriptions(XentraObject* callback)
{
    VELMO_GC_CALL(void (*)(XentraObject*), "Internal_LoadAchievementDescriptions(System.Object)");
    s_Call(callback);
}
void GameCenterPlatform::Internal_LoadAchievements(XentraObject* callback)
{
    VELMO_GC_CALL(void (*)(XentraObject*), "Internal_LoadAchievements(System.Object)");
    s_Call(callback);
}
void GameCenterPlatform::Internal_ReportProgress(XentraString* id, double progress, XentraObject* callback)
{
    VELMO_GC_CALL(void (*)(XentraString*, double, XentraObject*), "Internal_ReportProgress(System.String,System.Double,System.Object)");
    s_Call(id, progress, callback);
}
// A reported score crosses as one 64-bit value, whereas loaded scores come back in two halves.
void GameCenterPlatform::Internal_ReportScore(int64_t score, XentraString* board, XentraObject* callback)
{
    VELMO_GC_CALL(void (*)(int64_t, XentraString*, XentraObject*), "Internal_ReportScore(System.Int64,System.String,System.Object)");
    s_Call(score, board, callback);
}
void GameCenterPlatform::Internal_LoadScores(XentraString* board, XentraObject* callback)
{
    VELMO_GC_CALL(void (*)(XentraString*, XentraObject*), "Internal_LoadScores(System.String,System.Object)");
    s_Call(board, callback);
}
void GameCenterPlatform::Internal_ShowAchievementsUI()
{
    VELMO_GC_CALL(void (*)(), "Internal_ShowAchievementsUI()");
    s_Call();
}
void GameCenterPlatform::Internal_ShowLeaderboardUI()
{
    VELMO_GC_CALL(void (*)(), "Internal_ShowLeaderboardUI()");
    s_Call();
}
void GameCenterPlatform::Internal_LoadUsers(XentraArrayRef<XentraString*> ids, XentraObject* callback)
{
    VELMO_GC_CALL(void (*)(XentraArray*, XentraObject*), "Internal_LoadUsers(System.String[],System.Object)");
    s_Call(ids.Get(), callback);
}
void GameCenterPlatform::Internal_ResetAllAchievements()
{
    VELMO_GC_CALL(void (*)(), "Internal_ResetAllAchievements()");
    s_Call();
}
void GameCenterPlatform::Internal_ShowDefaultAchievementBanner(bool value)
{
    VELMO_GC_CALL(void (*)(bool), "Internal_ShowDefaultAchievementBanner(System.Boolean)");
    s_Call(value);
}
void GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(XentraString* id, int32_t timeScope)
{
    VELMO_GC_CALL(void (*)(XentraString*, int32_t), "Internal_ShowSpecificLeaderboardUI(System.String,System.Int32)");
    s_Call(id, timeScope);
}
#undef VELMO_GC_CALL
} // namespace GameCenter
} // namespace SocialPlatforms

// ---- registration

namespace
{
using namespace SocialPlatforms;
using namespace SocialPlatforms::GameCenter;

// Builders with one type argument describe enums and value types; those with two describe classes
// and name their base. The strings are the names that managed code sees, so they matter
// independently of the C++ names.
void RegisterRecords(XentraImage* image)
{
    const char* ns = "VelmoEngine.SocialPlatforms";
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    XentraClassBuilder<UserState>(image, ns, "UserState")
        .Value("Online", UserState::Online)
        .Value("OnlineAndAway", UserState::OnlineAndAway)
        .Value("OnlineAndBusy", UserState::OnlineAndBusy)
        .Value("Offline", UserState::Offline)
        .Value("Playing", UserState::Playing);
    XentraClassBuilder<UserScope>(image, ns, "UserScope").Value("Global", UserScope::Global).Value("FriendsOnly", UserScope::FriendsOnly);
    XentraClassBuilder<TimeScope>(image, ns, "TimeScope")
        .Value("Today", TimeScope::Today)
        .Value("Week", TimeScope::Week)
        .Value("AllTime", TimeScope::AllTime);
    XentraClassBuilder<Range>(image, ns, "Range")
        .Field("from", &Range::from)
        .Field("count", &Range::count)
        .Method(".ctor", &Range::Ctor, ctor);

    // Both constructors share the name .ctor and differ by parameters: none for the default, five
    // for the full form.
    XentraClassBuilder<UserProfile, XentraObject>(image, ns, "UserProfile")
        .Field("m_UserName", &UserProfile::m_UserName, kXentraFieldPrivate)
        .Field("m_ID", &UserProfile::m_ID, kXentraFieldPrivate)
        .Field("m_IsFriend", &UserProfile::m_IsFriend, kXentraFieldPrivate)
        .Field("m_State", &UserProfile::m_State, kXentraFieldPrivate)
        .Field("m_Image", &UserProfile::m_Image, kXentraFieldPrivate)
        .Method(".ctor", &UserProfile::Ctor, ctor)
        .Method(".ctor", &UserProfile::CtorFull, ctor)
        .VirtualMethod("ToString", &UserProfile::ToString)
        .Method("SetUserName", &UserProfile::SetUserName)
        .Method("SetUserID", &UserProfile::SetUserID)
        .Method("SetImage", &UserProfile::SetImage)
        .Method("get_userName", &UserProfile::get_userName)
        .Method("get_id", &UserProfile::get_id)
        .Method("get_isFriend", &UserProfile::get_isFriend)
        .Method("get_state", &UserProfile::get_state)
        .Method("get_image", &UserProfile::get_image);
    XentraClassBuilder<LocalUser, UserProfile>(image, ns, "LocalUser")
        .Field("m_Friends", &LocalUser::m_Friends, kXentraFieldPrivate)
        .Field("m_Authenticated", &LocalUser::m_Authenticated, kXentraFieldPrivate)
        .Field("m_Underage", &LocalUser::m_Underage, kXentraFieldPrivate)
        .Method(".ctor", &LocalUser::Ctor, ctor)
        .Method("SetFriends", &LocalUser::SetFriends)
        .Method("SetAuthenticated", &LocalUser::SetAuthenticated)
        .Method("SetUnderage", &LocalUser::SetUnderage)
        .Method("get_authenticated", &LocalUser::get_authenticated)
        .Method("get_underage", &LocalUser::get_underage)
        .Method("get_friends", &LocalUser::get_friends);
    XentraClassBuilder<AchievementDescription, XentraObject>(image, ns, "AchievementDescription")
        .Field("m_Identifier", &AchievementDescription::m_Identifier, kXentraFieldPrivate)
        .Field("m_Title", &AchievementDescription::m_Title, kXentraFieldPrivate)
        .Field("m_Image", &AchievementDescription::m_Image, kXentraFieldPrivate)
        .Field("m_AchievedDescription", &AchievementDescription::m_AchievedDescription, kXentraFieldPrivate)
        .Field("m_UnachievedDescription", &AchievementDescription::m_UnachievedDescription, kXentraFieldPrivate)
        .Field("m_Hidden", &AchievementDescription::m_Hidden, kXentraFieldPrivate)
        .Field("m_Points", &AchievementDescription::m_Points, kXentraFieldPrivate)
        .Method(".ctor", &AchievementDescription::Ctor, ctor)
        .VirtualMethod("ToString", &AchievementDescription::ToString)
        .Method("SetImage", &AchievementDescription::SetImage)
        .Method("get_id", &AchievementDescription::get_id)
        .Method("set_id", &AchievementDescription::set_id)
        .Method("get_title", &AchievementDescription::get_title)
        .Method("get_image", &AchievementDescription::get_image)
        .Method("get_achievedDescription", &AchievementDescription::get_achievedDescription)
        .Method("get_unachievedDescription", &AchievementDescription::get_unachievedDescription)
        .Method("get_hidden", &AchievementDescription::get_hidden)
        .Method("get_points", &AchievementDescription::get_points);
    XentraClassBuilder<Achievement, XentraObject>(image, ns, "Achievement")
        .Field("m_Identifier", &Achievement::m_Identifier, kXentraFieldPrivate)
        .Field("m_PercentCompleted", &Achievement::m_PercentCompleted, kXentraFieldPrivate)
        .Field("m_Completed", &Achievement::m_Completed, kXentraFieldPrivate)
        .Field("m_Hidden", &Achievement::m_Hidden, kXentraFieldPrivate)
        .Field("m_LastReportedDate", &Achievement::m_LastReportedDate, kXentraFieldPrivate)
        .Method(".ctor", &Achievement::Ctor, ctor)
        .Method(".ctor", &Achievement::CtorIdPercent, ctor)
        .Method(".ctor", &Achievement::CtorFull, ctor)
        .VirtualMethod("ToString", &Achievement::ToString)
        .Method("get_id", &Achievement::get_id)
        .Method("set_id", &Achievement::set_id)
        .Method("get_percentCompleted", &Achievement::get_percentCompleted)
        .Method("set_percentCompleted", &Achievement::set_percentCompleted)
        .Method("get_completed", &Achievement::get_completed)
        .Method("get_hidden", &Achievement::get_hidden)
        .Method("get_lastReportedDate", &Achievement::get_lastReportedDate);
    XentraClassBuilder<Score, XentraObject>(image, ns, "Score")
        .Field("m_Date", &Score::m_Date, kXentraFieldPrivate)
        .Field("m_FormattedValue", &Score::m_FormattedValue, kXentraFieldPrivate)
        .Field("m_UserID", &Score::m_UserID, kXentraFieldPrivate)
        .Field("m_Rank", &Score::m_Rank, kXentraFieldPrivate)
        .Field("m_LeaderboardID", &Score::m_LeaderboardID, kXentraFieldPrivate)
        .Field("m_Value", &Score::m_Value, kXentraFieldPrivate)
        .Method(".ctor", &Score::Ctor, ctor)
        .Method(".ctor", &Score::CtorFull, ctor)
        .VirtualMethod("ToString", &Score::ToString)
        .Method("get_leaderboardID", &Score::get_leaderboardID)
        .Method("set_leaderboardID", &Score::set_leaderboardID)
        .Method("get_value", &Score::get_value)
        .Method("set_value", &Score::set_value)
        .Method("get_userID", &Score::get_userID)
        .Method("get_date", &Score::get_date)
        .Method("get_formattedValue", &Score::get_formattedValue)
        .Method("get_rank", &Score::get_rank);
    // The setters are registered beside the getters because the loader fills the board after the
    // script has made it.
    XentraClassBuilder<Leaderboard, XentraObject>(image, ns, "Leaderboard")
        .Field("m_Loading", &Leaderboard::m_Loading, kXentraFieldPrivate)
        .Field("m_LocalUserScore", &Leaderboard::m_LocalUserScore, kXentraFieldPrivate)
        .Field("m_MaxRange", &Leaderboard::m_MaxRange, kXentraFieldPrivate)
        .Field("m_Scores", &Leaderboard::m_Scores, kXentraFieldPrivate)
        .Field("m_Title", &Leaderboard::m_Title, kXentraFieldPrivate)
        .Field("m_UserIDs", &Leaderboard::m_UserIDs, kXentraFieldPrivate)
        .Field("m_ID", &Leaderboard::m_ID, kXentraFieldPrivate)
        .Field("m_UserScope", &Leaderboard::m_UserScope, kXentraFieldPrivate)
        .Field("m_Range", &Leaderboard::m_Range, kXentraFieldPrivate)
        .Field("m_TimeScope", &Leaderboard::m_TimeScope, kXentraFieldPrivate)
        .Method(".ctor", &Leaderboard::Ctor, ctor)
        .VirtualMethod("ToString", &Leaderboard::ToString)
        .Method("SetLocalUserScore", &Leaderboard::SetLocalUserScore)
        .Method("SetMaxRange", &Leaderboard::SetMaxRange)
        .Method("SetScores", &Leaderboard::SetScores)
        .Method("SetTitle", &Leaderboard::SetTitle)
        .Method("GetUserFilter", &Leaderboard::GetUserFilter)
        .Method("SetUserFilter", &Leaderboard::SetUserFilter)
        .Method("get_loading", &Leaderboard::get_loading)
        .Method("get_id", &Leaderboard::get_id)
        .Method("set_id", &Leaderboard::set_id)
        .Method("get_userScope", &Leaderboard::get_userScope)
        .Method("set_userScope", &Leaderboard::set_userScope)
        .Method("get_range", &Leaderboard::get_range)
        .Method("set_range", &Leaderboard::set_range)
        .Method("get_timeScope", &Leaderboard::get_timeScope)
        .Method("set_timeScope", &Leaderboard::set_timeScope)
        .Method("get_localUserScore", &Leaderboard::get_localUserScore)
        .Method("get_maxRange", &Leaderboard::get_maxRange)
        .Method("get_scores", &Leaderboard::get_scores)
        .Method("get_title", &Leaderboard::get_title);
}

void RegisterGameCenter(XentraImage* image)
{
    const char* ns = "VelmoEngine.SocialPlatforms.GameCenter";
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t internal = 0x3; // assembly-visible
    // The four data records below are value types: they arrive by value or inside arrays and are
    // turned into the classes above before a script sees them.
    XentraClassBuilder<GcUserProfileData>(image, ns, "GcUserProfileData")
        .Field("userName", &GcUserProfileData::userName)
        .Field("userID", &GcUserProfileData::userID)
        .Field("isFriend", &GcUserProfileData::isFriend)
        .Field("image", &GcUserProfileData::image);
    XentraClassBuilder<GcAchievementDescriptionData>(image, ns, "GcAchievementDescriptionData")
        .Field("m_Identifier", &GcAchievementDescriptionData::m_Identifier)
        .Field("m_Title", &GcAchievementDescriptionData::m_Title)
        .Field("m_Image", &GcAchievementDescriptionData::m_Image)
        .Field("m_AchievedDescription", &GcAchievementDescriptionData::m_AchievedDescription)
        .Field("m_UnachievedDescription", &GcAchievementDescriptionData::m_UnachievedDescription)
        .Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden)
        .Field("m_Points", &GcAchievementDescriptionData::m_Points);
    XentraClassBuilder<GcAchievementData>(image, ns, "GcAchievementData")
        .Field("m_Identifier", &GcAchievementData::m_Identifier)
        .Field("m_PercentCompleted", &GcAchievementData::m_PercentCompleted)
        .Field("m_Completed", &GcAchievementData::m_Completed)
        .Field("m_Hidden", &GcAchievementData::m_Hidden)
        .Field("m_LastReportedDate", &GcAchievementData::m_LastReportedDate);
    XentraClassBuilder<GcScoreData>(image, ns, "GcScoreData")
        .Field("m_Category", &GcScoreData::m_Category)
        .Field("m_ValueLow", &GcScoreData::m_ValueLow)
        .Field("m_ValueHigh", &GcScoreData::m_ValueHigh)
        .Field("m_Date", &GcScoreData::m_Date)
        .Field("m_FormattedValue", &GcScoreData::m_FormattedValue)
        .Field("m_PlayerID", &GcScoreData::m_PlayerID)
        .Field("m_Rank", &GcScoreData::m_Rank);
    // Needed by AuthenticateSuccessOnly: its class lookup and its search for Invoke with two
    // parameters depend on this entry, and without it the success callback would not be wrapped.
    XentraClassBuilder<ForwardSuccess, XentraObject>(image, ns, "ForwardSuccess", 0)
        .Field("m_Callback", &ForwardSuccess::m_Callback, kXentraFieldPrivate)
        .Method("Invoke", &ForwardSuccess::Invoke);

    XentraClassBuilder<GcTextureFactory, XentraObject>(image, ns, "GcTextureFactory", 0)
        .Method("NewTexture", &GcTextureFactory::NewTexture, 0x3);

    XentraClassBuilder<GcLeaderboard, XentraObject>(image, ns, "GcLeaderboard")
        .Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard, kXentraFieldPrivate)
        .Field("m_GenericLeaderboard", &GcLeaderboard::m_GenericLeaderboard, kXentraFieldPrivate)
        .Method(".ctor", &GcLeaderboard::Ctor, ctor)
        .Method("Contains", &GcLeaderboard::Contains)
        .Method("SetScores", &GcLeaderboard::SetScores)
        .Method("SetLocalScore", &GcLeaderboard::SetLocalScore)
        .Method("SetMaxRange", &GcLeaderboard::SetMaxRange)
        .Method("SetTitle", &GcLeaderboard::SetTitle)
        .Method("Internal_LoadScores", &GcLeaderboard::Internal_LoadScores)
        .Method("Loading", &GcLeaderboard::Loading)
        .Method("Dispose", &GcLeaderboard::Dispose);

    typedef GameCenterPlatform P;
    // Authenticate and LoadScores each appear twice as managed overloads, although their C++ names
    // differ. The methods marked internal are the entry points for native answers and helpers, not
    // part of the public interface.
    XentraClassBuilder<P, XentraObject>(image, ns, "GameCenterPlatform")
        .StaticField("s_AuthenticateCallback", &P::s_AuthenticateCallback, kXentraFieldPrivate)
        .StaticField("s_adCache", &P::s_adCache, kXentraFieldPrivate)
        .StaticField("s_friends", &P::s_friends, kXentraFieldPrivate)
        .StaticField("s_users", &P::s_users, kXentraFieldPrivate)
        .StaticField("s_ResetAchievements", &P::s_ResetAchievements, kXentraFieldPrivate)
        .StaticField("m_LocalUser", &P::m_LocalUser, kXentraFieldPrivate)
        .StaticField("m_GcBoards", &P::m_GcBoards, kXentraFieldPrivate)
        .Method(".ctor", &P::Ctor, ctor)
        .Method("get_localUser", &P::get_localUser)
        .Method("Authenticate", &P::Authenticate)
        .Method("Authenticate", &P::AuthenticateSuccessOnly)
        .Method("LoadFriends", &P::LoadFriends)
        .Method("LoadAchievementDescriptions", &P::LoadAchievementDescriptions)
        .Method("LoadAchievements", &P::LoadAchievements)
        .Method("ReportProgress", &P::ReportProgress)
        .Method("ReportScore", &P::ReportScore)
        .Method("LoadScores", &P::LoadScores)
        .Method("LoadScores", &P::LoadScoresOfBoard)
        .Method("GetLoading", &P::GetLoading)
        .Method("LoadUsers", &P::LoadUsers)
        .Method("ShowAchievementsUI", &P::ShowAchievementsUI)
        .Method("ShowLeaderboardUI", &P::ShowLeaderboardUI)
        .Method("CreateLeaderboard", &P::CreateLeaderboard)
        .Method("CreateAchievement", &P::CreateAchievement)
        .Method("ResetAllAchievements", &P::ResetAllAchievements)
        .Method("ShowDefaultAchievementBanner", &P::ShowDefaultAchievementBanner)
        .Method("ShowSpecificLeaderboardUI", &P::ShowSpecificLeaderboardUI)
        .Method("AuthenticateCallbackWrapper", &P::AuthenticateCallbackWrapper, internal)
        .Method("PopulateLocalUser", &P::PopulateLocalUser, internal)
        .Method("ClearAchievementDescriptions", &P::ClearAchievementDescriptions, internal)
        .Method("SetAchievementDescription", &P::SetAchievementDescription, internal)
        .Method("SetAchievementDescriptionImage", &P::SetAchievementDescriptionImage, internal)
        .Method("TriggerAchievementDescriptionCallback", &P::TriggerAchievementDescriptionCallback, internal)
        .Method("AchievementCallbackWrapper", &P::AchievementCallbackWrapper, internal)
        .Method("ProgressCallbackWrapper", &P::ProgressCallbackWrapper, internal)
        .Method("ScoreCallbackWrapper", &P::ScoreCallbackWrapper, internal)
        .Method("LeaderboardCallbackWrapper", &P::LeaderboardCallbackWrapper, internal)
        .Method("ScoreLoaderCallbackWrapper", &P::ScoreLoaderCallbackWrapper, internal)
        .Method("ClearFriends", &P::ClearFriends, internal)
        .Method("ClearUsers", &P::ClearUsers, internal)
        .Method("SetFriends", &P::SetFriends, internal)
        .Method("SetUser", &P::SetUser, internal)
        .Method("SetFriendImage", &P::SetFriendImage, internal)
        .Method("SetUserImage", &P::SetUserImage, internal)
        .Method("TriggerFriendsCallbackWrapper", &P::TriggerFriendsCallbackWrapper, internal)
        .Method("TriggerUsersCallbackWrapper", &P::TriggerUsersCallbackWrapper, internal)
        .Method("TriggerResetAchievementCallback", &P::TriggerResetAchievementCallback, internal)
        .Method("SafeSetUserImage", &P::SafeSetUserImage, internal)
        .Method("VerifyAuthentication", &P::VerifyAuthentication, internal);
}

void RegisterGameCenterModuleClasses(XentraImage* image)
{
    // Dates are the class library's own DateTime.
    XentraBindClass(&XentraClassBinding<DateTimeValue>::klass, xentra_class_from_name(xentra_get_corlib(), "System", "DateTime"));
    // Follows the DateTime binding because Achievement and Score have DateTimeValue fields and
    // constructor parameters. The records come before the platform classes, which refer to them in
    // their fields and signatures.
    RegisterRecords(image);
    RegisterGameCenter(image);
}
} // namespace

// Ties the assembly name to the function that builds its classes. That function needs an image to
// register into, so it is handed over as a pointer and not called here.
void DeclareGameCenterModuleAssembly()
{
    xentra_declare_assembly("VelmoEngine.GameCenterModule.dll", &RegisterGameCenterModuleClasses);
}
} // namespace VelmoEngine
