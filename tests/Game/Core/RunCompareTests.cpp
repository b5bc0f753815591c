// The log masking two runs are compared through: only the wall-clock
// figures, the module address and the context handle are masked, and a
// label with no figure after it stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/Game/Core/RunCompare.h"

namespace
{
struct MaskCase
{
    const char* log;
    const char* masked;
};

TEST(RunCompare, RepeatableLogMasksOnlyTheMeasuredFigures)
{
    const MaskCase cases[] = {
        {"UnloadTime: 12.5 ms\n", "UnloadTime: # ms\n"},
        {"Total: 3.25 ms (FindLiveObjects: 0.1 ms CreateObjectMapping: 0.02 ms MarkObjects: 1.5 ms DeleteObjects: 0.3 ms)",
         "Total: # ms (FindLiveObjects: # ms CreateObjectMapping: # ms MarkObjects: # ms DeleteObjects: # ms)"},
        {"registered mono modules 0x7f3a00c0\n", "registered mono modules #\n"},
        {"Context handle -93824992\nContext handle 5\n", "Context handle #\nContext handle #\n"},
        // A label without its figure, and figures under other labels, stay.
        {"Total: none\nContext handle -x\nregistered mono modules 0xZZ\nframe 17 time 0.5",
         "Total: none\nContext handle -x\nregistered mono modules 0xZZ\nframe 17 time 0.5"},
        // Repeated labels, one right after a masked figure.
        {"Total: Total: 1Total: 2.", "Total: Total: #Total: #"},
        {"", ""},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(RepeatableLog(c.log), c.masked) << c.log;
}
} // namespace
