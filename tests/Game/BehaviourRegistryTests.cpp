// The behaviour registry in process: without a root it lists nothing, and a
// new root starts from an empty list. The generic accessors beside it: the
// root by its class, singletons' instances and instance lists.
#include <gtest/gtest.h>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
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

// The root accessor answers the root only for the root's own class; a
// singleton's instance is the one registered last, and any instance's
// unregistration clears it; an instance list is made on first use and
// keeps its instances in registration order.
TEST_F(BehaviourRegistryTest, TheRootBySingletonsAndInstanceListsAnswerAsRegistered)
{
    using Game::InstanceList;
    using Game::LevelLoader;
    using Game::Singleton;
    using Game::TransformTracker;
    using Game::WorldRoot;
    LevelLoader* keptLoader = Singleton<LevelLoader>::instance;
    XentraListRef<TransformTracker*> keptTrackers = InstanceList<TransformTracker>::instances;
    ASSERT_EQ("", RaisedBy([] {
                  BehaviourRegistry::SetRoot(nullptr);
                  EXPECT_EQ(nullptr, Game::GameRootGet<WorldRoot>());
                  WorldRoot* root = xentra_new<WorldRoot>();
                  BehaviourRegistry::SetRoot(root);
                  EXPECT_EQ(root, Game::GameRootGet<WorldRoot>());
                  EXPECT_EQ(nullptr, Game::GameRootGet<LevelLoader>());

                  Singleton<LevelLoader>::instance = nullptr;
                  EXPECT_EQ(nullptr, Game::SingletonGetInstance<LevelLoader>());
                  LevelLoader* a = xentra_new<LevelLoader>();
                  LevelLoader* b = xentra_new<LevelLoader>();
                  a->SetInstance();
                  b->SetInstance();
                  EXPECT_EQ(b, Game::SingletonGetInstance<LevelLoader>());
                  a->ClearInstance();
                  EXPECT_EQ(nullptr, Game::SingletonGetInstance<LevelLoader>());

                  InstanceList<TransformTracker>::instances = XentraListRef<TransformTracker*>{};
                  XentraListRef<TransformTracker*> made = InstanceList<TransformTracker>::GetInstances();
                  ASSERT_TRUE(made);
                  EXPECT_EQ(0, made.Count());
                  TransformTracker* first = xentra_new<TransformTracker>();
                  TransformTracker* second = xentra_new<TransformTracker>();
                  first->Register();
                  second->Register();
                  first->Unregister();
                  first->Register();
                  XentraListRef<TransformTracker*> live = InstanceList<TransformTracker>::GetInstances();
                  ASSERT_EQ(2, live.Count());
                  EXPECT_EQ(second, live.At(0));
                  EXPECT_EQ(first, live.At(1));
              }));
    Singleton<LevelLoader>::instance = keptLoader;
    InstanceList<TransformTracker>::instances = keptTrackers;
}
} // namespace
