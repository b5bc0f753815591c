/*
 * Provides the game service from JSON files: achievements and scores are kept in one folder, while
 * descriptions, leaderboard titles and the player's photo come from a descriptions file that is
 * only read. No file content is kept between calls; a load parses its file again, and a report
 * reads the stored list, changes it and writes the whole file back through WriteFile. The list
 * parsers accept a complete document or fail at the first bad entry and return nothing.
 * Authenticate has to run first, since the achievement, score and friend methods refuse to work
 * before it; LoadPlayers and LoadPhoto do not ask.
 */
#include "Platform/GameCenter/GameCenterService.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kAchievementsFile[] = "achievements.json";
const char kScoresFile[] = "scores.json";
const int64_t kDay = 24 * 60 * 60;

using Json = nlohmann::json;

// An existing empty file succeeds with empty text, which ParseArray then refuses as not JSON.
// False means that the file could not be opened.
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The document's array under 'key' (or the document itself when key is
// null); false when the text is not JSON of that shape.
bool ParseArray(const std::string& text, const char* key, Json& array, std::string& error)
{
    // With exceptions turned off, a syntax error comes back as a discarded value, which has to be
    // tested before any other use.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded())
    {
        error = "not JSON";
        return false;
    }
    if (key)
    {
        if (!doc.is_object() || !doc.contains(key))
        {
            error = std::string("no \"") + key + "\" list";
            return false;
        }
        // The assignment takes its argument by value, so the element is copied before doc lets go
        // of the object that holds it.
        doc = doc[key];
    }
    if (!doc.is_array())
    {
        error = "not a list";
        return false;
    }
    array = std::move(doc);
    return true;
}

// Separates absent from wrong: a missing key fails only when it is required and leaves out as it
// was, while a value of another type fails in either case.
bool GetString(const Json& entry, const char* key, std::string& out, bool required)
{
    auto it = entry.find(key);
    if (it == entry.end())
        return !required;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

// A missing key keeps the default in out. For an integral T a number written with a fraction, such
// as 5.0, is refused, and so is one out of range. A floating T takes any number, so 50 reads as
// 50.0.
template <class T>
bool GetNumber(const Json& entry, const char* key, T& out)
{
    auto it = entry.find(key);
    if (it == entry.end())
        return true;
    if (!it->is_number())
        return false;
    if constexpr (std::is_integral_v<T>)
    {
        if (!it->is_number_integer())
            return false;
        // The parser keeps non-negative integers as unsigned, so they are compared as uint64_t.
        // For a 32-bit signed T, 3000000000 is above 2147483647 and is refused. Negative numbers
        // take the other branch.
        if (it->is_number_unsigned())
        {
            const uint64_t v = it->get<uint64_t>();
            if (v > uint64_t(std::numeric_limits<T>::max()))
                return false;
            out = T(v);
        }
        else
        {
            const int64_t v = it->get<int64_t>();
            if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max()))
                return false;
            out = T(v);
        }
    }
    else
        out = it->get<T>();
    return true;
}

// Only true and false count; 0, 1 and strings are refused. A missing key keeps the default.
bool GetBool(const Json& entry, const char* key, bool& out)
{
    auto it = entry.find(key);
    if (it == entry.end())
        return true;
    if (!it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

std::string EntryError(const char* what, size_t index)
{
    // The index counts from 0, so the third entry of a list is reported as 2.
    return std::string("bad ") + what + " entry " + std::to_string(index);
}

// Ranks of the best score per player: higher values first, the earlier
// report first among equal values.
std::vector<GameCenterScore> BestPerPlayer(const std::vector<GameCenterScore>& all, const std::string& leaderboard,
                                           int64_t since)
{
    // Keyed by player, so one score remains for each. The time limit is applied before the choice,
    // so a higher but older score does not hide a player's best inside the window.
    std::map<std::string, GameCenterScore> best;
    for (const GameCenterScore& s : all)
    {
        if (s.leaderboardIdentifier != leaderboard || s.date < since)
            continue;
        auto it = best.find(s.playerID);
        // Strictly greater keeps the first of equal values, which is the earlier one in files
        // written by ReportScores, as that appends.
        if (it == best.end() || s.value > it->second.value)
            best[s.playerID] = s;
    }
    std::vector<GameCenterScore> out;
    for (auto& entry : best)
        out.push_back(entry.second);
    // For 50 at date 10, 70 at date 20 and 50 at date 5, the order is 70, then 50 from date 5,
    // then 50 from date 10. When value and date both match, the stable sort keeps the map's order
    // by player.
    std::stable_sort(out.begin(), out.end(), [](const GameCenterScore& a, const GameCenterScore& b) {
        return a.value != b.value ? a.value > b.value : a.date < b.date;
    });
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Ranks run from 1 and are not shared: equal values still get different ranks.
        out[i].rank = int32_t(i + 1);
        out[i].formattedValue = std::to_string(out[i].value);
    }
    return out;
}
} // namespace

// One bad entry empties out and fails the whole document, so callers never work with half a list.
// Only the identifier is required; other missing fields keep their defaults.
bool ParseGameCenterAchievements(const std::string& text, std::vector<GameCenterAchievement>& out, std::string& error)
{
    out.clear();
    Json list;
    if (!ParseArray(text, "achievements", list, error))
        return false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Json& e = list[i];
        GameCenterAchievement a;
        // The order matters: percentComplete is read before its range is tested. 0 and 100 both
        // pass.
        if (!e.is_object() || !GetString(e, "identifier", a.identifier, true) ||
            !GetNumber(e, "percentComplete", a.percentComplete) || !GetBool(e, "hidden", a.hidden) ||
            !GetNumber(e, "lastReportedDate", a.lastReportedDate) || !(a.percentComplete >= 0.0) ||
            a.percentComplete > 100.0)
        {
            error = EntryError("achievement", i);
            out.clear();
            return false;
        }
        out.push_back(a);
    }
    return true;
}

// Rank and formatted value are not read from the file; BestPerPlayer works them out at each load.
bool ParseGameCenterScores(const std::string& text, std::vector<GameCenterScore>& out, std::string& error)
{
    out.clear();
    Json list;
    if (!ParseArray(text, "scores", list, error))
        return false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Json& e = list[i];
        GameCenterScore s;
        if (!e.is_object() || !GetString(e, "leaderboard", s.leaderboardIdentifier, true) ||
            !GetString(e, "player", s.playerID, true) || !GetNumber(e, "value", s.value) ||
            !GetNumber(e, "date", s.date))
        {
            error = EntryError("score", i);
            out.clear();
            return false;
        }
        out.push_back(s);
    }
    return true;
}

// The achievements list must be present, even if empty. The leaderboards list may be missing, and
// a value there that is not a list is passed over.
bool ParseGameCenterDescriptions(const std::string& text, std::vector<GameCenterAchievementDescription>& achievements,
                                 std::vector<std::pair<std::string, std::string>>& leaderboardTitles,
                                 std::string& error)
{
    achievements.clear();
    leaderboardTitles.clear();
    Json list;
    if (!ParseArray(text, "achievements", list, error))
        return false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Json& e = list[i];
        GameCenterAchievementDescription d;
        if (!e.is_object() || !GetString(e, "identifier", d.identifier, true) || !GetString(e, "title", d.title, false) ||
            !GetString(e, "achievedDescription", d.achievedDescription, false) ||
            !GetString(e, "unachievedDescription", d.unachievedDescription, false) || !GetBool(e, "hidden", d.hidden) ||
            !GetNumber(e, "points", d.maximumPoints) || !GetString(e, "image", d.imagePath, false))
        {
            error = EntryError("achievement description", i);
            achievements.clear();
            return false;
        }
        achievements.push_back(d);
    }
    // ParseArray hands back just the inner array, so the text is parsed again for the rest. It
    // succeeded above, so boards is known to be an object.
    Json boards = Json::parse(text, nullptr, false);
    if (boards.contains("leaderboards"))
    {
        const Json& b = boards["leaderboards"];
        for (size_t i = 0; b.is_array() && i < b.size(); ++i)
        {
            std::string id, title;
            if (!b[i].is_object() || !GetString(b[i], "identifier", id, true) || !GetString(b[i], "title", title, false))
            {
                // A bad leaderboard also discards the achievements already read.
                error = EntryError("leaderboard", i);
                achievements.clear();
                leaderboardTitles.clear();
                return false;
            }
            leaderboardTitles.emplace_back(id, title);
        }
    }
    return true;
}

GameCenterService::GameCenterService(std::string folder, std::string descriptionsPath, GameCenterPlayer localPlayer)
    : m_Folder(std::move(folder)), m_DescriptionsPath(std::move(descriptionsPath)), m_LocalPlayer(std::move(localPlayer))
{
}

// A non-zero m_Now replaces the system clock, for report dates and time windows alike.
int64_t GameCenterService::Now() const { return m_Now != 0 ? m_Now : int64_t(std::time(nullptr)); }

// Succeeds without any check and leaves the error text alone.
bool GameCenterService::Authenticate(std::string&)
{
    m_Authenticated = true;
    return true;
}

// Writes beside the target and then renames, so a write that fails halfway leaves the earlier file
// as it was. The temporary file sits in the same folder, which keeps the rename within one
// directory.
bool GameCenterService::WriteFile(const char* name, const std::string& text, std::string& error) const
{
    std::error_code ec;
    // The result is not tested, because without the folder the temporary file cannot be opened and
    // that failure is reported below.
    std::filesystem::create_directories(m_Folder, ec);
    const std::string path = m_Folder + "/" + name;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushed before the test, as buffered text could otherwise fail later without notice. The
        // block closes the stream before the rename.
        out.flush();
        if (!out)
        {
            error = "cannot write " + temporary;
            ErrorString(("Game Center: " + error).c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = "cannot replace " + path;
        ErrorString(("Game Center: " + error).c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// A file that cannot be opened means no progress yet and is not an error. A damaged one is logged
// and also gives an empty list, because the parser clears out.
std::vector<GameCenterAchievement> GameCenterService::ReadAchievements() const
{
    std::vector<GameCenterAchievement> out;
    std::string text, error;
    const std::string path = m_Folder + "/" + kAchievementsFile;
    if (ReadText(path, text) && !ParseGameCenterAchievements(text, out, error))
        ErrorString(("Game Center: " + path + " is damaged (" + error + "); its progress is not used").c_str());
    return out;
}

// Treats missing and damaged files as ReadAchievements does. The scores come back unranked, in the
// order of the file.
std::vector<GameCenterScore> GameCenterService::ReadScores() const
{
    std::vector<GameCenterScore> out;
    std::string text, error;
    const std::string path = m_Folder + "/" + kScoresFile;
    if (ReadText(path, text) && !ParseGameCenterScores(text, out, error))
        ErrorString(("Game Center: " + path + " is damaged (" + error + "); its scores are not used").c_str());
    return out;
}

bool GameCenterService::LoadAchievementDescriptions(std::vector<GameCenterAchievementDescription>& out,
                                                    std::string& error)
{
    out.clear();
    if (!m_Authenticated)
    {
        error = "The local player is not authenticated";
        return false;
    }
    std::string text;
    if (m_DescriptionsPath.empty() || !ReadText(m_DescriptionsPath, text))
        return true; // a game without achievements
    std::vector<std::pair<std::string, std::string>> titles;
    if (!ParseGameCenterDescriptions(text, out, titles, error))
    {
        error = m_DescriptionsPath + " is damaged (" + error + ")";
        return false;
    }
    // Resolved here so that the bridge can open an image without knowing where the descriptions
    // file is. An empty path stays empty.
    for (GameCenterAchievementDescription& d : out)
        d.imagePath = BundlePath(d.imagePath);
    return true;
}

bool GameCenterService::LoadAchievements(std::vector<GameCenterAchievement>& out, std::string& error)
{
    out.clear();
    if (!m_Authenticated)
    {
        error = "The local player is not authenticated";
        return false;
    }
    out = ReadAchievements();
    return true;
}

// Merges the reports into the stored list by identifier. Nothing is written until all entries have
// passed, so one bad entry refuses the whole batch. A stored record is replaced even by lower
// progress; holding back lower values is left to the bridge's cache.
bool GameCenterService::ReportAchievements(const std::vector<GameCenterAchievement>& achievements, std::string& error)
{
    if (!m_Authenticated)
    {
        error = "The local player is not authenticated";
        return false;
    }
    std::vector<GameCenterAchievement> stored = ReadAchievements();
    for (const GameCenterAchievement& a : achievements)
    {
        // The form !(x >= 0.0) also refuses a NaN, which x < 0.0 would let through.
        if (a.identifier.empty() || !(a.percentComplete >= 0.0))
        {
            error = "bad achievement report";
            return false;
        }
        auto it = std::find_if(stored.begin(), stored.end(),
                               [&](const GameCenterAchievement& s) { return s.identifier == a.identifier; });
        GameCenterAchievement record = a;
        // A report of 130 is stored as 100. The parser refuses anything above 100, so an unclamped
        // value would make the whole file unreadable at the next load.
        record.percentComplete = std::min(a.percentComplete, 100.0);
        record.lastReportedDate = Now();
        if (it == stored.end())
            stored.push_back(record);
        else
            *it = record;
    }
    Json list = Json::array();
    for (const GameCenterAchievement& a : stored)
        list.push_back({{"identifier", a.identifier},
                        {"percentComplete", a.percentComplete},
                        {"hidden", a.hidden},
                        {"lastReportedDate", a.lastReportedDate}});
    return WriteFile(kAchievementsFile, Json{{"achievements", list}}.dump(1), error);
}

// Writes an empty list rather than deleting the file. Scores are not touched.
bool GameCenterService::ResetAchievements(std::string& error)
{
    if (!m_Authenticated)
    {
        error = "The local player is not authenticated";
        return false;
    }
    return WriteFile(kAchievementsFile, Json{{"achievements", Json::array()}}.dump(1), error);
}

// Appends and never replaces, so the file keeps lower and older scores too, from which LoadScores
// can pick the best of a day or a week.
bool GameCenterService::ReportScores(const std::vector<GameCenterScore>& scores, std::string& error)
{
    if (!m_Authenticated)
    {
        error = "The local player is not authenticated";
        return false;
    }
    std::vector<GameCenterScore> stored = ReadScores();
    for (const GameCenterScore& s : scores)
    {
        if (s.leaderboardIdentifier.empty())
        {
            error = "A score needs a leaderboard identifier";
            return false;
        }
        GameCenterScore record = s;
        // The caller's player and date are overwritten: a new score belongs to the local player
        // and to the moment of the report.
        record.playerID = m_LocalPlayer.playerID;
        record.date = Now();
        stored.push_back(record);
    }
    Json list = Json::array();
    for (const GameCenterScore& s : stored)
        list.push_back({{"leaderboard", s.leaderboardIdentifier}, {"player", s.playerID}, {"value", s.value}, {"date", s.date}});
    return WriteFile(kScoresFile, Json{{"scores", list}}.dump(1), error);
}

bool GameCenterService::LoadScores(const GameCenterLeaderboardQuery& query, GameCenterLeaderboardScores& out,
                                   std::string& error)
{
    out = GameCenterLeaderboardScores();
    if (!m_Authenticated)
    {
        error = "The local player is not authenticated";
        return false;
    }
    if (query.identifier.empty())
    {
        error = "A leaderboard needs an identifier";
        return false;
    }
    // Scope 0 goes back 86400 seconds from now, scope 1 goes back 604800, and any other value sets
    // no limit.
    const int64_t since = query.timeScope == 0 ? Now() - kDay : query.timeScope == 1 ? Now() - 7 * kDay : INT64_MIN;
    std::vector<GameCenterScore> ranked = BestPerPlayer(ReadScores(), query.identifier, since);
    // Ranks were given before the filters below, so they are places among all players of that time
    // window: a player who is third there keeps rank 3 even when nobody else is left in the list.
    if (!query.playerIDs.empty())
        ranked.erase(std::remove_if(ranked.begin(), ranked.end(),
                                    [&](const GameCenterScore& s) {
                                        return std::find(query.playerIDs.begin(), query.playerIDs.end(), s.playerID) ==
                                               query.playerIDs.end();
                                    }),
                     ranked.end());
    // Friends only: the local player has none, so only their own score.
    if (query.playerScope == 1)
        ranked.erase(std::remove_if(ranked.begin(), ranked.end(),
                                    [&](const GameCenterScore& s) { return s.playerID != m_LocalPlayer.playerID; }),
                     ranked.end());
    // Counts the players left after the filters, not just those in the requested range.
    out.maxRange = uint32_t(ranked.size());
    for (const GameCenterScore& s : ranked)
    {
        // Taken regardless of the range, so a local player at rank 40 is reported even when ranks
        // 1 to 10 were asked for.
        if (s.playerID == m_LocalPlayer.playerID)
        {
            out.hasLocalPlayerScore = true;
            out.localPlayerScore = s;
        }
        const uint64_t rank = uint64_t(s.rank);
        // With location 11 and length 3, rank 13 passes because 2 < 3, and rank 14 does not.
        // Testing rank >= location first keeps the unsigned subtraction from wrapping. Location 0
        // selects nothing.
        if (query.location >= 1 && rank >= query.location && rank - query.location < query.length)
            out.scores.push_back(s);
    }
    std::string text;
    if (!m_DescriptionsPath.empty() && ReadText(m_DescriptionsPath, text))
    {
        std::vector<GameCenterAchievementDescription> unused;
        std::vector<std::pair<std::string, std::string>> titles;
        std::string ignored;
        // The result is ignored: a damaged descriptions file costs the title but not the scores.
        // If an identifier is listed twice, the later title wins.
        ParseGameCenterDescriptions(text, unused, titles, ignored);
        for (auto& t : titles)
            if (t.first == query.identifier)
                out.title = t.second;
    }
    return true;
}

// Knows just the local player. Other identifiers are skipped without a message, and the call fails
// only when nothing matched, which includes an empty ids.
bool GameCenterService::LoadPlayers(const std::vector<std::string>& ids, std::vector<GameCenterPlayer>& out,
                                    std::string& error)
{
    out.clear();
    for (const std::string& id : ids)
        if (id == m_LocalPlayer.playerID)
            out.push_back(m_LocalPlayer);
    if (out.empty())
    {
        error = "No player with these identifiers";
        return false;
    }
    return true;
}

// Gives an empty list once the player is signed in, as this service keeps no friends.
bool GameCenterService::LoadFriends(std::vector<GameCenterPlayer>& out, std::string& error)
{
    out.clear();
    if (!m_Authenticated)
    {
        error = "The local player is not authenticated";
        return false;
    }
    return true;
}

bool GameCenterService::LoadPhoto(const std::string& playerID, std::vector<uint8_t>& png)
{
    png.clear();
    std::string text, photo;
    // The tests run from left to right and build on each other: the text is read before it is
    // parsed, and the parse fills photo before it is tested for being empty.
    if (playerID != m_LocalPlayer.playerID || m_DescriptionsPath.empty() || !ReadText(m_DescriptionsPath, text) ||
        !ParseGameCenterPlayerPhoto(text, photo) || photo.empty())
        return false;
    std::string bytes;
    if (!ReadText(BundlePath(photo), bytes))
        return false;
    png.assign(bytes.begin(), bytes.end());
    return true;
}

// Relative paths count from the folder of the descriptions file: with /game/data/info.json,
// img/a.png becomes /game/data/img/a.png. Empty and absolute paths come back unchanged; the bridge
// takes an empty image path to mean no picture.
std::string GameCenterService::BundlePath(const std::string& path) const
{
    const std::filesystem::path p(path);
    if (path.empty() || p.is_absolute())
        return path;
    return (std::filesystem::path(m_DescriptionsPath).parent_path() / p).string();
}

// Having no photo is not an error: text that is not a JSON object, or that has no player, gives
// true with photo empty, so LoadPhoto tests both. False means that player is not an object or that
// photo is not a string.
bool ParseGameCenterPlayerPhoto(const std::string& text, std::string& photo)
{
    photo.clear();
    const Json doc = Json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("player"))
        return true;
    const Json& player = doc["player"];
    if (!player.is_object())
        return false;
    return GetString(player, "photo", photo, false);
}
