#include "ObjectModelFixture.h"

#include <cstdlib>

namespace
{
class RunTimeInstanceIDTest : public ObjectModelTest
{
};
}

// The id counter is process-wide, so the first ids are only seen by a fresh
// process: the check runs in a child that starts the test program anew.
TEST_F(RunTimeInstanceIDTest, TheFirstRunTimeObjectsOfAProcessGetMinus12Minus14Minus16)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Start();
    EXPECT_EXIT(
        {
            int32_t ids[3];
            for (int32_t& id : ids)
                id = Object::Produce(TypeOf<TestAsset>(), TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID();
            std::_Exit(ids[0] == -12 && ids[1] == -14 && ids[2] == -16 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
