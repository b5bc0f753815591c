#include <gtest/gtest.h>

#include <string>

#include "Runtime/Jobs/IdleGapHistory.h"

namespace
{
void JobA(void*) {}
void JobB(void*) {}
} // namespace

TEST(IdleGapHistory, WatchesAfterAJobOnlyWhileItsRecentGapsWereCaught)
{
    // Outcomes of the gaps after one job ('c' caught by a watch, 'm'
    // missed), and whether the worker watches after the next one.
    struct Case { const char* outcomes; bool watches; };
    const Case cases[] = {
        {"", true},        // never seen: watch as before
        {"m", true},       // one long gap is not a rhythm
        {"mm", false},     // two are
        {"mmmmmm", false},
        {"mmmmmmc", false}, // one caught gap after a long run of missed ones
        {"mmmmmmcc", true}, // two
        {"cccm", true},
        {"cccmm", false},
        {"cmcmcm", true},   // alternating from the top keeps watching
        {"mmcm", false},
    };
    for (const Case& c : cases)
    {
        IdleGapHistory history;
        for (const char* o = c.outcomes; *o; ++o)
            history.Record(JobA, *o == 'c');
        EXPECT_EQ(history.ShouldWatch(JobA), c.watches) << "after \"" << c.outcomes << "\"";
        // Another job's gaps are its own.
        EXPECT_TRUE(history.ShouldWatch(JobB)) << "after \"" << c.outcomes << "\"";
    }
}
