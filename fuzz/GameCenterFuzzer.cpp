// The Game Center service's files from damaged bytes: the saved achievements
// and scores and the bundle's description file, each parsed directly and
// then used by a service whose folder holds them (loads, a report and a
// score on top of the damaged file, leaderboard queries).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/GameCenter/GameCenterService.h"

namespace
{
std::string s_Folder;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/velmo-fuzz-gamecenter-XXXXXX";
    if (const char* dir = mkdtemp(pattern))
        s_Folder = dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || s_Folder.empty())
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<GameCenterAchievement> achievements;
    std::vector<GameCenterScore> scores;
    std::vector<GameCenterAchievementDescription> descriptions;
    std::vector<std::pair<std::string, std::string>> titles;
    std::string error;
    ParseGameCenterAchievements(text, achievements, error);
    ParseGameCenterScores(text, scores, error);
    ParseGameCenterDescriptions(text, descriptions, titles, error);
    for (const GameCenterAchievement& a : achievements)
        if (!(a.percentComplete >= 0.0 && a.percentComplete <= 100.0))
            std::abort();

    // The same bytes as one of the service's files.
    const int which = data[0] % 3;
    const std::string descriptionsPath = s_Folder + "/GameCenter.json";
    std::remove((s_Folder + "/achievements.json").c_str());
    std::remove((s_Folder + "/scores.json").c_str());
    std::remove(descriptionsPath.c_str());
    Write(which == 0 ? s_Folder + "/achievements.json" : which == 1 ? s_Folder + "/scores.json" : descriptionsPath, text);
    GameCenterService service(s_Folder, descriptionsPath, GameCenterPlayer{"Fuzz", "L:fuzz", false});
    service.SetNowForTesting(1700000000);
    service.Authenticate(error);
    service.LoadAchievementDescriptions(descriptions, error);
    service.LoadAchievements(achievements, error);
    GameCenterAchievement report;
    report.identifier = "fuzz";
    report.percentComplete = double(data[0]);
    service.ReportAchievements({report}, error);
    GameCenterScore score;
    score.leaderboardIdentifier = "board";
    score.value = int64_t(data[0]) - 100;
    service.ReportScores({score}, error);
    GameCenterLeaderboardQuery query;
    query.identifier = "board";
    query.timeScope = data[0] % 3;
    query.playerScope = (data[0] >> 2) & 1;
    query.location = uint32_t(data[0] >> 3);
    query.length = 0xffffffffu;
    GameCenterLeaderboardScores out;
    service.LoadScores(query, out, error);
    for (const GameCenterScore& s : out.scores)
        if (s.rank < 1 || uint32_t(s.rank) > out.maxRange)
            std::abort();
    return 0;
}
