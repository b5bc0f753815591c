#pragma once
// The local game service the Game Center layer talks to: one local player,
// authenticated at once, with no friends; achievement descriptions and
// leaderboard titles from a description file in the bundle; achievement
// progress and scores kept in files of the service's folder (the XDG data
// folder of company and product), each written to a temporary file and
// renamed over the old one. Every operation answers before it returns.
// Damaged files are logged and read as empty.
#include <cstdint>
#include <string>
#include <vector>

struct GameCenterPlayer
{
    std::string alias;
    std::string playerID;
    bool isFriend = false;
};

struct GameCenterAchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
    std::string imagePath; // a PNG in the bundle, empty for none
};

struct GameCenterAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool hidden = false;
    bool showsCompletionBanner = false;
    int64_t lastReportedDate = 0; // seconds since 1970
    bool IsCompleted() const { return percentComplete >= 100.0; }
};

struct GameCenterScore
{
    std::string leaderboardIdentifier;
    int64_t value = 0;
    int64_t date = 0;
    std::string formattedValue;
    std::string playerID;
    int32_t rank = 0;
};

// Time scopes: 0 today, 1 this week, 2 all time. Player scopes: 0 global,
// 1 friends only. The range starts at 1.
struct GameCenterLeaderboardQuery
{
    std::string identifier;
    int timeScope = 2;
    int playerScope = 0;
    uint32_t location = 1;
    uint32_t length = 10;
    std::vector<std::string> playerIDs; // empty: every player
};

struct GameCenterLeaderboardScores
{
    std::vector<GameCenterScore> scores;
    bool hasLocalPlayerScore = false;
    GameCenterScore localPlayerScore;
    uint32_t maxRange = 0;
    std::string title;
};

class GameCenterService
{
public:
    // folder holds "achievements.json" and "scores.json" (made when first
    // written); descriptionsPath is the bundle's description file (missing:
    // no descriptions).
    GameCenterService(std::string folder, std::string descriptionsPath, GameCenterPlayer localPlayer);

    const GameCenterPlayer& GetLocalPlayer() const { return m_LocalPlayer; }
    bool Authenticate(std::string& error);
    bool IsAuthenticated() const { return m_Authenticated; }

    // Each answers false with 'error' set when it fails.
    bool LoadAchievementDescriptions(std::vector<GameCenterAchievementDescription>& out, std::string& error);
    bool LoadAchievements(std::vector<GameCenterAchievement>& out, std::string& error);
    bool ReportAchievements(const std::vector<GameCenterAchievement>& achievements, std::string& error);
    bool ResetAchievements(std::string& error);
    bool ReportScores(const std::vector<GameCenterScore>& scores, std::string& error);
    bool LoadScores(const GameCenterLeaderboardQuery& query, GameCenterLeaderboardScores& out, std::string& error);
    // The players among the identifiers that the service knows (only the
    // local player); none known is an error.
    bool LoadPlayers(const std::vector<std::string>& ids, std::vector<GameCenterPlayer>& out, std::string& error);
    bool LoadFriends(std::vector<GameCenterPlayer>& out, std::string& error);
    // A player's photo as PNG bytes; false when there is none. The local
    // player's photo is the file the description names ("player": {"photo"}).
    bool LoadPhoto(const std::string& playerID, std::vector<uint8_t>& png);
    // A path of the description file: relative paths are taken from the
    // file's folder.
    std::string BundlePath(const std::string& path) const;

    const std::string& GetFolder() const { return m_Folder; }
    // Seconds since 1970 used for new dates (tests set it; 0: the clock).
    void SetNowForTesting(int64_t now) { m_Now = now; }

private:
    int64_t Now() const;
    bool WriteFile(const char* name, const std::string& text, std::string& error) const;
    std::vector<GameCenterAchievement> ReadAchievements() const;
    std::vector<GameCenterScore> ReadScores() const;

    std::string m_Folder;
    std::string m_DescriptionsPath;
    GameCenterPlayer m_LocalPlayer;
    bool m_Authenticated = false;
    int64_t m_Now = 0;
};

// Parsers of the service's files (also what the fuzz target drives): false
// with 'error' set on damaged text, whose entries are then not used.
bool ParseGameCenterAchievements(const std::string& text, std::vector<GameCenterAchievement>& out, std::string& error);
bool ParseGameCenterScores(const std::string& text, std::vector<GameCenterScore>& out, std::string& error);
// The local player's photo named by the description text ("player":
// {"photo": path}); empty without one, false when the entry is malformed.
bool ParseGameCenterPlayerPhoto(const std::string& text, std::string& photo);
bool ParseGameCenterDescriptions(const std::string& text, std::vector<GameCenterAchievementDescription>& achievements,
                                 std::vector<std::pair<std::string, std::string>>& leaderboardTitles,
                                 std::string& error);
