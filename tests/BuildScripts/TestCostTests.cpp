// scripts/test-cost on a test folder of the test's own writing: three tests
// that spend processor time in a child they wait for, fail, and log plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/Support/TempFolder.h"

namespace
{
struct CostLine
{
    std::string status;
    double processor = 0, playSeconds = 0;
    int played = 0, copied = 0;
};

struct CostRun
{
    int status = -1;
    std::string output;
    std::map<std::string, CostLine> tests;
};

// The script's table read back: a line per test after the heading.
CostRun RunTestCost(const TempFolder& root, const std::string& options)
{
    CostRun run;
    // (Its scratch folder and the failures' kept output go in the test's folder.)
    const std::string command = "TMPDIR='" + root.path() + "' '" + VELMO_TEST_COST + "' " + options + " '" + root / "build" + "' >'" + root / "out" + "' 2>&1";
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadTextFile(root / "out");
    std::stringstream in(run.output);
    for (std::string text; std::getline(in, text);)
    {
        std::stringstream fields(text);
        std::string name, status;
        fields >> name >> status;
        if (status == "failed")
        {
            std::string code;
            fields >> code;
            status += " " + code;
        }
        CostLine line;
        double wall = 0, rest = 0;
        if (status != "ok" && status.rfind("failed ", 0) != 0)
            continue;
        if (fields >> line.processor >> wall >> line.played >> line.copied >> line.playSeconds >> rest)
            run.tests[name] = (line.status = status, line);
    }
    return run;
}

void WriteTests(const TempFolder& root)
{
    std::system(("mkdir -p '" + root / "build" + "' '" + root / "work" + "'").c_str());
    std::ofstream tests(root / "build/CTestTestfile.cmake");
    // Busy spends its time in a grandchild, and says what it was given (no
    // semicolons: ctest would split the command there).
    tests << "add_test(Busy \"/bin/sh\" \"-c\" \"sh -c 'awk \\\"BEGIN { while (i < 20000000) s += i++ }\\\"' && "
             "echo \\\"$TEST_COST_MARK $(pwd)\\\" >" << root / "given" << "\")\n"
          << "set_tests_properties(Busy PROPERTIES ENVIRONMENT \"TEST_COST_MARK=seven\" WORKING_DIRECTORY \"" << root / "work" << "\")\n"
          << "add_test(Fails \"/bin/sh\" \"-c\" \"exit 3\")\n"
          // Plays writes two lines of a game test's play log.
          << "add_test(Plays \"/usr/bin/env\" \"sh\" \"-c\" \"printf 'played\\\\tS.T\\\\tframes 30\\\\twall 0.4\\\\tcpu 0.5\\\\tplayer\\\\n"
             "copied\\\\tS.U\\\\tframes 30\\\\twaited 0.0\\\\tkey k\\\\n' >>\\\"$VELMO_PLAY_LOG\\\"\")\n";
}
} // namespace

TEST(TestCost, EachTestsProcessorTimeFailuresAndPlaysAreReported)
{
    TempFolder root("test-cost");
    ASSERT_FALSE(root.path().empty());
    WriteTests(root);

    const CostRun all = RunTestCost(root, "--jobs 2");
    EXPECT_EQ(1, all.status) << all.output; // Fails failed
    ASSERT_EQ(3u, all.tests.size()) << all.output;
    // The grandchild's time counts (awk's loop, well over a tenth of a second).
    EXPECT_GT(all.tests.at("Busy").processor, 0.1) << all.output;
    EXPECT_EQ("ok", all.tests.at("Busy").status);
    EXPECT_EQ("seven " + root / "work" + "\n", ReadTextFile(root / "given"));
    EXPECT_EQ("failed 3", all.tests.at("Fails").status);
    EXPECT_NE(std::string::npos, all.output.find("Fails failed (3); its output: " + root / "velmo-test-cost-Fails.out")) << all.output;
    EXPECT_EQ(1, all.tests.at("Plays").played);
    EXPECT_EQ(1, all.tests.at("Plays").copied);
    EXPECT_DOUBLE_EQ(0.5, all.tests.at("Plays").playSeconds);
    EXPECT_NE(std::string::npos, all.output.find("1 plays of 30 frames took 0.5 processor-s")) << all.output;

    // One program's tests alone, and the cold folders given to them.
    const CostRun one = RunTestCost(root, "--program env --cold");
    EXPECT_EQ(0, one.status) << one.output;
    ASSERT_EQ(1u, one.tests.size()) << one.output;
    EXPECT_EQ(1u, one.tests.count("Plays")) << one.output;
}
