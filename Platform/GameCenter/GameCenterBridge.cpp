/*
 * Turns the scripts' social calls into requests to the borrowed local service and passes the
 * results to managed code by method name. The service answers synchronously, so a load ends inside
 * the call that started it. Records such as users and descriptions go out at once, while the call
 * that tells the script they are complete usually waits in a queue, from which
 * DeliverNextGameCenterCallback takes one record per call. A queued callback handle belongs to its
 * record until delivery or reset releases it; paths that hand a handle straight to managed code
 * release it themselves. The mutex guards the queue alone, not the shared State.
 */
#include "Platform/GameCenter/GameCenterBridge.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Platform/GameCenter/GameCenterService.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const int kBlankPlayerTextureSize = 76;
// The size of the error image that unreadable picture bytes decode to.
const int kUnreadablePictureSize = 8;
const char kNotSupported[] = "GameCenter is not supported";

// One undelivered call. A non-zero handle is owned by the record, so whoever queued it must not
// release it as well.
struct PendingCallback
{
    std::string method;
    // Kept apart from the handle's value: a method that takes a callback must still get its first
    // argument when the handle is 0, while a method without one must not get an extra argument.
    bool takesCallback;
    GameCenterCallbackRef callback;
    GameCenterArguments args;
};

// The two pointers are borrowed and survive ResetGameCenterState; the other fields go back to the
// defaults given here.
struct State
{
    GameCenterManagedSide* managed = nullptr;
    GameCenterService* service = nullptr;
    GameCenterTextureRef localPlayerImage;
    // Tells a loaded but empty cache from one that was never loaded. Without it, a player with no
    // achievements would cause a load at each report.
    bool haveCache = false;
    std::map<std::string, GameCenterAchievement> achievementCache;
    bool showCompletionBanner = false;
    bool screenShown = false;
    // Set together with screenShown and cleared by the next delivery call, which gives a new
    // screen one more call before it closes.
    bool screenShownThisFrame = false;
};

State& S()
{
    // Allocated and never deleted, so code that runs during static destruction can still reach it.
    // The mutex and the queue below are kept the same way.
    static State* s = new State;
    return *s;
}

std::recursive_mutex& QueueMutex()
{
    // Recursive because DeliverNextGameCenterCallback holds the lock while managed code runs, and
    // that code may queue another callback on the same thread. A plain mutex must not be locked
    // twice by one thread.
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

std::deque<PendingCallback>& Queue()
{
    static std::deque<PendingCallback>* q = new std::deque<PendingCallback>;
    return *q;
}

GameCenterString Str(const std::string& s) { return GameCenterString(s); }

int32_t Seconds(int64_t date) { return int32_t(date); }

// What a date's description reads like in the log lines.
std::string DateDescription(int64_t date)
{
    const time_t t = time_t(date);
    tm parts;
    gmtime_r(&t, &parts);
    char text[40];
    // For a four-digit year the text takes 25 characters and a terminator: date 0 gives
    // "1970-01-01 00:00:00 +0000". The offset can be a literal because gmtime_r breaks the time
    // down in UTC.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

GameCenterTextureRef NewBlankPlayerTexture()
{
    if (!S().managed)
        return GameCenterTextureRef();
    // The null bytes ask for a texture without a picture.
    return S().managed->NewTexture(kBlankPlayerTextureSize, kBlankPlayerTextureSize, nullptr);
}

// The PNG's size from its header; false when it is not a PNG.
bool PNGSize(const std::vector<uint8_t>& png, int& width, int& height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach just past the two sizes: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then the width at 16 and the height at 20. The length test comes first because std::equal
    // reads 8 bytes from png.
    if (png.size() < 24 || !std::equal(kSignature, kSignature + 8, png.begin()))
        return false;
    // PNG stores numbers with the high byte first, so 00 00 01 00 gives 256. Each shifted byte is
    // widened to uint32_t before the shift, which keeps a byte of 0x80 or more out of the sign bit
    // of an int.
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    const uint32_t w = be32(16), h = be32(20);
    // A side of 16384 still passes; 0 or 16385 is treated like a missing header.
    if (w == 0 || h == 0 || w > 16384 || h > 16384)
        return false;
    // The outputs are written on success only. TextureFromImage relies on its own sizes being left
    // alone otherwise.
    width = int(w);
    height = int(h);
    return true;
}

// A texture of the picture's size that the managed side fills from the
// bytes; bytes without a readable header still go there, and become the
// engine's 8x8 error image.
GameCenterTextureRef TextureFromImage(const std::vector<uint8_t>& png)
{
    int width = kUnreadablePictureSize, height = kUnreadablePictureSize;
    if (!S().managed)
        return GameCenterTextureRef();
    // The result can be ignored: on failure both sizes keep their 8, and the bytes are handed over
    // in either case.
    PNGSize(png, width, height);
    return S().managed->NewTexture(width, height, &png);
}

GameCenterTextureRef TextureFromPhoto(bool havePhoto, const std::vector<uint8_t>& png)
{
    // No photo and an unreadable photo differ: the first gives the blank 76x76 texture, the second
    // the 8x8 one.
    return havePhoto ? TextureFromImage(png) : NewBlankPlayerTexture();
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // An existing file without bytes counts as read; false means that the file could not be
    // opened.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

GcScoreData ScoreRecord(const GameCenterScore& s)
{
    GcScoreData d;
    d.leaderboardID = Str(s.leaderboardIdentifier);
    d.value = s.value;
    d.date = Seconds(s.date);
    d.formattedValue = Str(s.formattedValue);
    d.playerID = Str(s.playerID);
    d.rank = s.rank;
    return d;
}

// ------------------------------------------------------------- players

typedef std::function<void()> UserBlock;

// Photos of one batch of players: its own count, so batches in flight at
// the same time never finish one another.
struct PhotoBatch
{
    int total = 0;
    // Counts attempts rather than successes, so it reaches total after the last player whatever
    // became of the photos.
    int loaded = 0;
    UserBlock done;
};

// Sends the picture for one slot, or a blank when there is none, and finishes the batch on the
// last one. ProcessUsers has already sent the record that index refers to.
void LoadUserPhoto(const GameCenterPlayer& player, bool friends, int index, const std::shared_ptr<PhotoBatch>& batch)
{
    std::vector<uint8_t> png;
    const bool have = S().service && S().service->LoadPhoto(player.playerID, png);
    InvokeGameCenterCallback(friends ? "SetFriendImage" : "SetUserImage",
                             {TextureFromPhoto(have, png), int32_t(index)});
    // Each player adds one, so the two counts meet once and done runs a single time per batch.
    if (++batch->loaded == batch->total)
        batch->done();
}

// The count goes first, then each record followed by its picture, then done. For two users the
// calls are ClearUsers(2), SetUser(0), SetUserImage(0), SetUser(1), SetUserImage(1), done. The
// index is the position in players and ties a picture to its record.
void ProcessUsers(const std::vector<GameCenterPlayer>& players, bool friends, const UserBlock& done,
                  const std::function<bool(const GameCenterPlayer&)>& isFriend)
{
    const int n = int(players.size());
    InvokeGameCenterCallback(friends ? "ClearFriends" : "ClearUsers", {int32_t(n)});
    auto batch = std::make_shared<PhotoBatch>();
    batch->total = n;
    batch->done = done;
    for (int i = 0; i < n; ++i)
    {
        GcUserProfileData data;
        data.userName = Str(players[size_t(i)].alias);
        data.userID = Str(players[size_t(i)].playerID);
        data.isFriend = isFriend(players[size_t(i)]) ? 1 : 0;
        // Holds the place until LoadUserPhoto sends the picture for the same index.
        data.image = NewBlankPlayerTexture();
        InvokeGameCenterCallback(friends ? "SetFriends" : "SetUser", {data, int32_t(i)});
        LoadUserPhoto(players[size_t(i)], friends, i, batch);
    }
    // An empty list loads no photo, so nothing else would call done and the script would get no
    // answer.
    if (n == 0)
        done();
}

// Each way out calls done, directly or through ProcessUsers, so the script is answered for empty
// ids, for a failed load and for a load that found nobody. The service must be set;
// GameCenterLoadUsers checks that before coming here.
void LoadUserIds(const std::vector<std::string>& ids, bool friends, const UserBlock& done)
{
    if (ids.empty())
    {
        done();
        return;
    }
    std::vector<GameCenterPlayer> players;
    std::string error;
    if (!S().service->LoadPlayers(ids, players, error) || players.empty())
    {
        done();
        return;
    }
    if (friends)
    {
        ProcessUsers(players, true, done, [](const GameCenterPlayer&) { return true; });
        return;
    }
    // Which of them are friends: by the friends' identifiers.
    std::vector<GameCenterPlayer> friendList;
    // A failure is not fatal here: the list is then empty and nobody is marked as a friend.
    S().service->LoadFriends(friendList, error);
    std::set<std::string> friendIDs;
    for (const GameCenterPlayer& f : friendList)
        friendIDs.insert(f.playerID);
    // The set is captured by value, so the test owns its data and does not depend on this
    // function's locals.
    ProcessUsers(players, false, done, [friendIDs](const GameCenterPlayer& p) { return friendIDs.count(p.playerID) != 0; });
}

// ------------------------------------------------------------- achievements

GcAchievementData AchievementRecord(const GameCenterAchievement& a)
{
    GcAchievementData d;
    d.identifier = Str(a.identifier);
    d.percentCompleted = a.percentComplete;
    d.completed = a.IsCompleted() ? 1 : 0;
    d.hidden = a.hidden ? 1 : 0;
    d.lastReportedDate = Seconds(a.lastReportedDate);
    return d;
}

// Replaces the whole cache, so an identifier absent from the new load disappears. For a repeated
// identifier the last entry wins.
void FillCache(const std::vector<GameCenterAchievement>& loaded)
{
    S().achievementCache.clear();
    for (const GameCenterAchievement& a : loaded)
        S().achievementCache[a.identifier] = a;
    S().haveCache = true;
}

// Compares with the cache before going to the service. With 40 cached, a report of 40 or 25 ends
// in done(false), while 60 is stored in the cache and sent. An entry at 100 takes no more reports.
// The cache has to be filled first, as GameCenterReportProgress does, because an identifier it
// lacks is treated as new.
void ReportProgressWithCache(double progress, const std::string& identifier, const std::function<void(bool)>& done)
{
    auto it = S().achievementCache.find(identifier);
    GameCenterAchievement* a = nullptr;
    if (it != S().achievementCache.end())
    {
        if (it->second.percentComplete >= 100.0 || it->second.percentComplete >= progress)
        {
            done(false); // nothing to report
            return;
        }
        a = &it->second;
        a->showsCompletionBanner = S().showCompletionBanner;
        a->percentComplete = progress;
    }
    else
    {
        GameCenterAchievement fresh;
        fresh.identifier = identifier;
        fresh.percentComplete = progress;
        fresh.showsCompletionBanner = S().showCompletionBanner;
        // The pointer into the map stays valid because std::map does not move its elements; both
        // branches therefore report what the cache now holds.
        a = &(S().achievementCache[identifier] = fresh);
    }
    std::string error;
    const bool ok = S().service->ReportAchievements({*a}, error);
    done(ok);
}

// Opens nothing: it takes the focus from the player and sets the flags by which
// DeliverNextGameCenterCallback later gives it back.
void ShowScreen(const char* what)
{
    ConsolePrint("Game Center: the %s screen has no counterpart here; it closes at the next frame\n", what);
    S().screenShown = true;
    S().screenShownThisFrame = true;
    if (S().managed)
        S().managed->SetPlayerFocus(false);
}

// Answers in two ways, chosen by managedLeaderboard. When it is non-zero, the results are set on
// that object at once and LeaderboardCallbackWrapper is queued, whose record then owns the handle.
// When it is 0, ScoreLoaderCallbackWrapper is invoked at once, and releasing the handle is left to
// the caller.
void LoadLeaderboardScores(const GameCenterLeaderboardQuery& query, intptr_t managedLeaderboard,
                           GameCenterCallbackRef callback)
{
    GameCenterLeaderboardScores result;
    std::string error;
    std::vector<GcScoreData> array;
    const bool ok = S().service->LoadScores(query, result, error);
    if (!ok)
    {
        ConsolePrint("Failed to load scores %s\n", error.c_str());
        if (managedLeaderboard)
            QueueGameCenterCallback("LeaderboardCallbackWrapper", callback, {int32_t(0)});
    }
    else
    {
        for (size_t i = 0; i < result.scores.size(); ++i)
        {
            const GameCenterScore& s = result.scores[i];
            ConsolePrint("Nr %d: %s - %s - %s\n", int(i), s.playerID.c_str(), s.formattedValue.c_str(),
                         DateDescription(s.date).c_str());
            array.push_back(ScoreRecord(s));
        }
        if (managedLeaderboard)
        {
            // The setters run before the callback is queued, so the object is already filled when
            // the script hears of it.
            InvokeGameCenterCallback("SetScores", {array}, managedLeaderboard);
            if (result.hasLocalPlayerScore)
                InvokeGameCenterCallback("SetLocalScore", {ScoreRecord(result.localPlayerScore)}, managedLeaderboard);
            InvokeGameCenterCallback("SetMaxRange", {result.maxRange}, managedLeaderboard);
            InvokeGameCenterCallback("SetTitle", {Str(result.title)}, managedLeaderboard);
            QueueGameCenterCallback("LeaderboardCallbackWrapper", callback, {int32_t(1)});
        }
    }
    // A failed load comes here too, with array empty.
    if (!managedLeaderboard)
        InvokeGameCenterCallback("ScoreLoaderCallbackWrapper", {callback, array});
}
} // namespace

struct GcLeaderboardHandle
{
    // The target of the setter calls made by LoadLeaderboardScores.
    intptr_t managed = 0;
    bool haveLeaderboard = false;
    GameCenterLeaderboardQuery leaderboard;
    // True only while GcLeaderboardLoadScores runs its load. Managed code called by the setters
    // during that time can see it set.
    bool loading = false;
};

// ------------------------------------------------------------- machinery

void SetGameCenterManagedSide(GameCenterManagedSide* side) { S().managed = side; }
void SetGameCenterService(GameCenterService* service) { S().service = service; }

// Undelivered handles are released before the queue is cleared, since clearing alone would leak
// them. The inner block gives up the lock before the state is rebuilt.
void ResetGameCenterState()
{
    {
        std::lock_guard<std::recursive_mutex> lock(QueueMutex());
        for (PendingCallback& p : Queue())
            if (p.callback.handle && S().managed)
                S().managed->ReleaseCallback(p.callback);
        Queue().clear();
    }
    GameCenterManagedSide* managed = S().managed;
    GameCenterService* service = S().service;
    // A fresh State also sets haveCache to false, so the next progress report loads the
    // achievements again.
    S() = State();
    S().managed = managed;
    S().service = service;
}

// Without a managed side the call is silently dropped, so callers need no check of their own.
void InvokeGameCenterCallback(const char* method, const GameCenterArguments& args, intptr_t target)
{
    if (S().managed)
        S().managed->Invoke(method, target, args);
}

// From here on the queue owns the handle. Both forms share one queue, so calls are delivered in
// the order they were queued whichever form was used.
void QueueGameCenterCallback(const char* method, GameCenterCallbackRef callback, GameCenterArguments args)
{
    std::lock_guard<std::recursive_mutex> lock(QueueMutex());
    Queue().push_back(PendingCallback{method, true, callback, std::move(args)});
}

void QueueGameCenterCallback(const char* method, GameCenterArguments args)
{
    std::lock_guard<std::recursive_mutex> lock(QueueMutex());
    Queue().push_back(PendingCallback{method, false, GameCenterCallbackRef(), std::move(args)});
}

// A screen needs two calls to close: ShowScreen sets both flags, the first call clears
// screenShownThisFrame, and the second finds screenShown alone, clears it and returns the focus.
// At most one record is delivered per call, so three queued callbacks take three calls.
void DeliverNextGameCenterCallback()
{
    // The service's screens close at the frame after they opened.
    if (S().screenShown && !S().screenShownThisFrame)
    {
        S().screenShown = false;
        if (S().managed)
            S().managed->SetPlayerFocus(true);
    }
    S().screenShownThisFrame = false;

    std::lock_guard<std::recursive_mutex> lock(QueueMutex());
    if (Queue().empty())
        return;
    // Taken out before the call, so a managed method that queues more or resets the state does not
    // touch the record being delivered.
    PendingCallback next = std::move(Queue().front());
    Queue().pop_front();
    GameCenterArguments args;
    if (next.takesCallback)
        args.push_back(next.callback);
    args.insert(args.end(), next.args.begin(), next.args.end());
    InvokeGameCenterCallback(next.method.c_str(), args);
    // Released after the call, because the arguments carry the same handle.
    if (next.callback.handle && S().managed)
        S().managed->ReleaseCallback(next.callback);
}

size_t GetQueuedGameCenterCallbackCount()
{
    std::lock_guard<std::recursive_mutex> lock(QueueMutex());
    return Queue().size();
}

// ------------------------------------------------------------- local player

void GameCenterAuthenticate()
{
    // A missing service and a player already signed in are answered at once; a new sign-in is
    // answered through the queue, whether it succeeds or not.
    GameCenterService* service = S().service;
    if (!service)
    {
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", {int32_t(0), Str(kNotSupported)});
        return;
    }
    if (service->IsAuthenticated())
    {
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", {int32_t(1), GameCenterString()});
        return;
    }
    std::string error;
    if (service->Authenticate(error) && service->IsAuthenticated())
    {
        // The picture is stored before the answer is queued, so GameCenterGetUserImage has it when
        // the script reacts.
        std::vector<uint8_t> png;
        const bool have = service->LoadPhoto(service->GetLocalPlayer().playerID, png);
        S().localPlayerImage = TextureFromPhoto(have, png);
        QueueGameCenterCallback("AuthenticateCallbackWrapper", {int32_t(1), GameCenterString()});
    }
    else
        QueueGameCenterCallback("AuthenticateCallbackWrapper", {int32_t(0), error.empty() ? GameCenterString() : Str(error)});
}

bool GameCenterIsAuthenticated() { return S().service && S().service->IsAuthenticated(); }
std::string GameCenterGetUserName() { return S().service ? S().service->GetLocalPlayer().alias : std::string(); }
std::string GameCenterGetUserID() { return S().service ? S().service->GetLocalPlayer().playerID : std::string(); }
bool GameCenterIsUnderage() { return false; }

GameCenterTextureRef GameCenterGetUserImage()
{
    // A stored picture counts only while the player is signed in. Otherwise a new blank is made
    // and stored, which happens again at each call as long as nobody is signed in.
    if (GameCenterIsAuthenticated() && S().localPlayerImage.object)
        return S().localPlayerImage;
    S().localPlayerImage = NewBlankPlayerTexture();
    return S().localPlayerImage;
}

void GameCenterLoadFriends(GameCenterCallbackRef callback)
{
    // The handle is copied into the block and passes to the queue when the block runs, so the
    // block may run only once. ProcessUsers keeps to that.
    UserBlock done = [callback] { QueueGameCenterCallback("TriggerFriendsCallbackWrapper", callback, {int32_t(1)}); };
    if (!S().service)
    {
        // Answered at once with no friends rather than never.
        InvokeGameCenterCallback("ClearFriends", {int32_t(0)});
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", callback, {int32_t(0)});
        return;
    }
    std::vector<GameCenterPlayer> friends;
    std::string error;
    S().service->LoadFriends(friends, error); // its error is not examined
    ProcessUsers(friends, true, done, [](const GameCenterPlayer&) { return true; });
}

void GameCenterLoadUsers(const std::vector<std::string>& playerIDs, GameCenterCallbackRef callback)
{
    UserBlock done = [callback] { QueueGameCenterCallback("TriggerUsersCallbackWrapper", callback, {}); };
    if (!S().service)
    {
        InvokeGameCenterCallback("ClearUsers", {int32_t(0)});
        done();
        return;
    }
    LoadUserIds(playerIDs, false, done);
}

// ------------------------------------------------------------- achievements

void GameCenterLoadAchievementDescriptions(GameCenterCallbackRef callback)
{
    std::vector<GameCenterAchievementDescription> descriptions;
    std::string error;
    if (!S().service || !S().service->LoadAchievementDescriptions(descriptions, error))
    {
        if (S().service)
            ConsolePrint("Failed to load achievement descriptions %s\n", error.c_str());
        // Both calls are queued here, and the queue's order keeps the clearing ahead of the
        // trigger. They arrive in separate calls of the player loop's slot.
        QueueGameCenterCallback("ClearAchievementDescriptions", {int32_t(0)});
        QueueGameCenterCallback("TriggerAchievementDescriptionCallback", callback, {});
        return;
    }
    const int n = int(descriptions.size());
    InvokeGameCenterCallback("ClearAchievementDescriptions", {int32_t(n)});
    if (n == 0)
    {
        QueueGameCenterCallback("TriggerAchievementDescriptionCallback", callback, {});
        return;
    }
    // This load's own image count (not shared with other loads in flight).
    int imagesDone = 0;
    for (int i = 0; i < n; ++i)
    {
        const GameCenterAchievementDescription& d = descriptions[size_t(i)];
        GcAchievementDescriptionData record;
        record.identifier = Str(d.identifier);
        record.title = Str(d.title);
        record.achievedDescription = Str(d.achievedDescription);
        record.unachievedDescription = Str(d.unachievedDescription);
        record.hidden = d.hidden ? 1 : 0;
        record.points = d.maximumPoints;
        // The record goes out without an image; the picture follows under the same index if its
        // file can be read.
        InvokeGameCenterCallback("SetAchievementDescription", {record, int32_t(i)});
        std::vector<uint8_t> png;
        ++imagesDone; // images that fail still count
        if (!d.imagePath.empty() && ReadFile(d.imagePath, png))
            InvokeGameCenterCallback("SetAchievementDescriptionImage", {TextureFromImage(png), int32_t(i)});
        // True at the last description, after its image was sent, so the trigger is queued once
        // per load. An empty list was answered above, as this loop would not run for it.
        if (imagesDone == n)
            QueueGameCenterCallback("TriggerAchievementDescriptionCallback", callback, {});
    }
}

void GameCenterLoadAchievements(GameCenterCallbackRef callback)
{
    std::vector<GcAchievementData> array;
    if (!S().service)
    {
        QueueGameCenterCallback("AchievementCallbackWrapper", callback, {array});
        return;
    }
    std::vector<GameCenterAchievement> loaded;
    std::string error;
    if (!S().service->LoadAchievements(loaded, error))
        ConsolePrint("Failed to load achievements %s\n", error.c_str());
    else
    {
        // A failed load skips this step, so an earlier cache stays while the script gets an empty
        // array.
        FillCache(loaded);
        for (size_t i = 0; i < loaded.size(); ++i)
        {
            ConsolePrint("Nr %d: %s - %d - %s\n", int(i), loaded[i].identifier.c_str(), int(loaded[i].IsCompleted()),
                         DateDescription(loaded[i].lastReportedDate).c_str());
            array.push_back(AchievementRecord(loaded[i]));
        }
    }
    GameCenterArguments args{callback, array};
    InvokeGameCenterCallback("AchievementCallbackWrapper", args);
    // This callback did not pass through the queue, so its handle is released here. In the branch
    // without a service the queue does that.
    if (callback.handle && S().managed)
        S().managed->ReleaseCallback(callback);
}

void GameCenterReportProgress(const std::string& identifier, double progress, GameCenterCallbackRef callback)
{
    auto done = [callback](bool success) {
        QueueGameCenterCallback("ProgressCallbackWrapper", callback, {int32_t(success ? 1 : 0)});
    };
    if (!S().service)
    {
        done(false);
        return;
    }
    // Loaded on first need, so that progress is compared with what is stored. If the load fails,
    // haveCache stays false and the next report tries again.
    if (!S().haveCache)
    {
        std::vector<GameCenterAchievement> loaded;
        std::string error;
        if (!S().service->LoadAchievements(loaded, error))
        {
            done(false);
            return;
        }
        FillCache(loaded);
    }
    ReportProgressWithCache(progress, identifier, done);
}

void GameCenterResetAllAchievements()
{
    std::string error;
    const bool ok = S().service && S().service->ResetAchievements(error);
    // The cache keeps the earlier progress.
    QueueGameCenterCallback("TriggerResetAchievementCallback", {int32_t(ok ? 1 : 0)});
}

// Affects later reports: ReportProgressWithCache copies the flag into the achievement it sends.
void GameCenterSetShowDefaultAchievementBanner(bool show) { S().showCompletionBanner = show; }

std::optional<double> GameCenterCachedProgress(const std::string& identifier)
{
    auto it = S().achievementCache.find(identifier);
    if (!S().haveCache || it == S().achievementCache.end())
        return std::nullopt;
    return it->second.percentComplete;
}

// ------------------------------------------------------------- scores

void GameCenterReportScore(int64_t value, const std::string& leaderboard, GameCenterCallbackRef callback)
{
    std::string error;
    // Player and date are not set here; the service's ReportScores fills in both.
    GameCenterScore score;
    score.leaderboardIdentifier = leaderboard;
    score.value = value;
    const bool ok = S().service && S().service->ReportScores({score}, error);
    QueueGameCenterCallback("ScoreCallbackWrapper", callback, {int32_t(ok ? 1 : 0)});
}

void GameCenterLoadScores(const std::string& leaderboard, GameCenterCallbackRef callback)
{
    if (!S().service)
    {
        QueueGameCenterCallback("ScoreLoaderCallbackWrapper", callback, {std::vector<GcScoreData>()});
        return;
    }
    GameCenterLeaderboardQuery query;
    query.identifier = leaderboard;
    // The service takes any scope other than 0 and 1 as no time limit. Location 1 with length 1
    // asks for the top rank alone.
    query.timeScope = 2;
    query.location = 1;
    query.length = 1;
    LoadLeaderboardScores(query, 0, callback);
    // With target 0 the callback has already been invoked, so the handle is no longer needed.
    if (callback.handle && S().managed)
        S().managed->ReleaseCallback(callback);
}

void GameCenterShowAchievementsUI() { ShowScreen("achievements"); }
void GameCenterShowLeaderboardUI() { ShowScreen("leaderboards"); }
void GameCenterShowSpecificLeaderboardUI(const std::string&, int) { ShowScreen("leaderboards"); }
bool GameCenterIsScreenShown() { return S().screenShown; }

// The caller owns the result and ends it with GcLeaderboardDispose.
GcLeaderboardHandle* GcLeaderboardCreate(intptr_t managedLeaderboard)
{
    GcLeaderboardHandle* h = new GcLeaderboardHandle;
    h->managed = managedLeaderboard;
    return h;
}

void GcLeaderboardLoadScores(GcLeaderboardHandle* handle, const std::vector<std::string>* playerIDs,
                             const std::string& identifier, uint32_t from, uint32_t count, int playerScope,
                             int timeScope, GameCenterCallbackRef callback)
{
    if (!handle)
        return;
    if (!S().service)
    {
        QueueGameCenterCallback("LeaderboardCallbackWrapper", callback, {int32_t(0)});
        return;
    }
    GameCenterLeaderboardQuery query;
    // A null list leaves query.playerIDs empty, which the service reads as no filter by player.
    if (playerIDs)
    {
        std::vector<GameCenterPlayer> players;
        std::string error;
        if (!S().service->LoadPlayers(*playerIDs, players, error))
            ConsolePrint("Failed to init leaderboard with player ids %s\n", error.c_str());
        else
            for (const GameCenterPlayer& p : players)
                query.playerIDs.push_back(p.playerID);
    }
    query.identifier = identifier;
    query.timeScope = timeScope;
    query.playerScope = playerScope;
    // Ranks start at 1: from 11 and count 10 ask for ranks 11 to 20.
    query.location = from;
    query.length = count;
    handle->leaderboard = query;
    handle->haveLeaderboard = true;
    handle->loading = true;
    LoadLeaderboardScores(query, handle->managed, callback);
    handle->loading = false;
}

bool GcLeaderboardIsLoading(const GcLeaderboardHandle* handle) { return handle && handle->loading; }

// Frees the native handle and makes no call to the managed object. A null handle is allowed, since
// deleting null does nothing.
void GcLeaderboardDispose(GcLeaderboardHandle* handle) { delete handle; }
