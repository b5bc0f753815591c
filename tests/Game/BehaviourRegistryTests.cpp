// The behaviour registry in process: without a root it lists nothing, and a
// new root starts from an empty list.
#include <gtest/gtest.h>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using Game::BehaviourRegistry;
using Game::ModularBehaviour;

class BehaviourRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartGameRuntime();
        m_Root = BehaviourRegistry::root;
    }
    void TearDown() override { BehaviourRegistry::SetRoot(m_Root); }

    XentraObject* m_Root = nullptr;
};

bool Listed(ModularBehaviour* b)
{
    return BehaviourRegistry::behaviours && ListContains(BehaviourRegistry::behaviours, b);
}

TEST_F(BehaviourRegistryTest, WithoutARootNothingRegistersAndANewRootForgetsEveryBehaviour)
{
    ASSERT_EQ("", RaisedBy([] {
                  ModularBehaviour* a = xentra_new<ModularBehaviour>();
                  ModularBehaviour* b = xentra_new<ModularBehaviour>();
                  BehaviourRegistry::SetRoot(nullptr);
                  BehaviourRegistry::Register(a);
                  EXPECT_FALSE(Listed(a));
                  EXPECT_EQ(0, BehaviourRegistry::behaviours ? BehaviourRegistry::Count() : 0);

                  XentraObject* first = xentra_new<ModularBehaviour>();
                  BehaviourRegistry::SetRoot(first);
                  EXPECT_EQ(first, BehaviourRegistry::GetRoot());
                  BehaviourRegistry::Register(a);
                  BehaviourRegistry::Register(b);
                  ASSERT_EQ(2, BehaviourRegistry::Count());
                  EXPECT_EQ(a, BehaviourRegistry::At(0));
                  EXPECT_EQ(b, BehaviourRegistry::At(1));
                  BehaviourRegistry::Unregister(a);
                  ASSERT_EQ(1, BehaviourRegistry::Count());
                  EXPECT_EQ(b, BehaviourRegistry::At(0));

                  // Rootless again, an unregister leaves the list alone.
                  BehaviourRegistry::root = nullptr;
                  BehaviourRegistry::Unregister(b);
                  BehaviourRegistry::root = first;
                  EXPECT_TRUE(Listed(b));

                  // A second root, even the same one, forgets them all.
                  BehaviourRegistry::SetRoot(first);
                  EXPECT_FALSE(Listed(b));
                  EXPECT_EQ(0, BehaviourRegistry::Count());
              }));
}
} // namespace
