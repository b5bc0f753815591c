/*
 * Checks wind zones, the global list that links them and the manager that passes their wind to
 * tree states. Each test gets a freshly started runtime, which owns the list, the pools and the
 * manager. Zones and tree states are locals of the tests, linked or pointed to rather than handed
 * over, so the order in which they are unlinked and cleared matters.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/Runtime/TestRuntime.h"

namespace
{
class WindZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRuntimeSetup setup;
        setup.gameManagerClasses = false;
        StartTestRuntime(setup);
    }
    void TearDown() override { StopTestRuntime(); }

    // Gives a zone its place in the world: a directional zone blows along the rotated forward
    // axis, a spherical one away from the position.
    GameObject* Place(const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject* go = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        Transform* t = static_cast<Transform*>(
            Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        go->AddComponent(t);
        t->SetLocalPosition(position);
        t->SetLocalRotation(rotation);
        return go;
    }
};

// The tolerance absorbs the rounding of rotations and normalised directions.
void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}
} // namespace

TEST_F(WindZoneTest, StartUpMakesTheListPoolsManagerAndSlot)
{
    ASSERT_NE(nullptr, GetWindZoneList());
    EXPECT_TRUE(GetWindZoneList()->empty());
    ASSERT_NE(nullptr, GetTreeWindManager());
    ASSERT_NE(nullptr, GetLocalWindPool());
    EXPECT_EQ(1904u, GetLocalWindPool()->GetBlockSize());
    ASSERT_NE(nullptr, GetQuadTreeNodeRendererPool());
    EXPECT_EQ(320u, GetQuadTreeNodeRendererPool()->GetBlockSize());
    // The wind update is expected in exactly this slot of the player loop.
    // CleanupUnlinksZonesStillListed checks that the same slot is emptied again.
    EXPECT_EQ(&TreeWindFrameUpdate, GetPlayerLoopCallbacks().slots[58]);
    EXPECT_NE(0u, GetTreeWindSheetHash(false));
    EXPECT_NE(GetTreeWindSheetHash(false), GetTreeWindSheetHash(true));
}

TEST_F(WindZoneTest, DirectionalAndSphericalZones)
{
    WindZone directional;
    // The angle is pi / 2 in radians, which turns forward (0, 0, 1) into (1, 0, 0). The position
    // is off the origin to show that it plays no part.
    directional.gameObject = Place(Vector3f(5, 5, 5), EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f)));
    directional.windMain = 2.0f;
    WindZone spherical;
    spherical.gameObject = Place(Vector3f(0, 0, 0));
    spherical.mode = kWindZoneSpherical;
    spherical.radius = 10.0f;
    spherical.windMain = 3.0f;
    WindZoneList& list = *GetWindZoneList();
    list.PushBack(directional);
    list.PushBack(spherical);

    // Directional: the forward axis turned a quarter about y, anywhere.
    WindForce force;
    ASSERT_TRUE(directional.ComputeForce(WindProbe{100, 0, 0, 0}, force));
    ExpectNear(Vector3f(1, 0, 0), force.direction);
    EXPECT_EQ(2.0f, force.strength);
    // The sum is direction times strength: (1, 0, 0) x 2.
    ExpectNear(Vector3f(2, 0, 0), ComputeWind(&list, WindProbe{}, kWindZoneDirectional));

    // Spherical: full strength inside, away from the centre towards the
    // probe's mid-height, nothing on the radius or beyond.
    ASSERT_TRUE(spherical.ComputeForce(WindProbe{0, 0, 9.99f, 0}, force));
    EXPECT_EQ(3.0f, force.strength);
    ExpectNear(Vector3f(0, 0, 1), force.direction);
    // The probe's last value is its height, 8, so the aim is at y = 4. The offset (3, 4, 0) has
    // length 5 and normalises to (0.6, 0.8, 0).
    ASSERT_TRUE(spherical.ComputeForce(WindProbe{3, 0, 0, 8}, force));
    ExpectNear(Vector3f(0.6f, 0.8f, 0), force.direction);
    EXPECT_FALSE(spherical.ComputeForce(WindProbe{0, 0, 10, 0}, force));
    EXPECT_FALSE(spherical.ComputeForce(WindProbe{0, 11, 0, 0}, force));
    // The directional zone is still listed and acts everywhere, so a zero result also shows that
    // the mode argument filters the zones.
    ExpectNear(Vector3f(0, 0, 0), ComputeWind(&list, WindProbe{20, 0, 0, 0}, kWindZoneSpherical));

    // A zone without a game object does not act; unlinking leaves the rest.
    WindZone orphan;
    EXPECT_FALSE(orphan.ComputeForce(WindProbe{}, force));
    list.Remove(directional);
    EXPECT_EQ(1u, list.size());
    EXPECT_EQ(&spherical, &*list.begin());
}

TEST_F(WindZoneTest, ManagerFeedsDirtyEntriesAndOnlyTimesTheRest)
{
    TreeWindManager& manager = *GetTreeWindManager();
    // No zones and no entries: only the time is recorded.
    manager.Update(2.5f);
    EXPECT_EQ(2.5f, manager.GetLastUpdateTime());

    WindZone zone;
    zone.gameObject = Place(Vector3f(0, 0, 0));
    zone.windMain = 0.5f;
    GetWindZoneList()->PushBack(zone);

    TreeWindState clean, dirty;
    // Without a direction response the state takes the target direction at once, so one update is
    // enough to check currentDirection below.
    dirty.params.directionResponse = 0.0f;
    manager.GetEntries().push_back(TreeWindEntry{&clean, false});
    manager.GetEntries().push_back(TreeWindEntry{&dirty, true});
    manager.Update(3.0f);
    EXPECT_EQ(3.0, clean.lastTime);
    EXPECT_EQ(0.0f, clean.output[kWindVector][0]); // never advanced
    // The update clears the flag after feeding the entry, so a later change of wind reaches the
    // state only if the flag is set again.
    EXPECT_FALSE(manager.GetEntries()[1].dirty);
    EXPECT_EQ(0.5f, dirty.targetStrength);
    // The zone has the identity rotation and so blows along +z.
    ExpectNear(Vector3f(0, 0, 1), Vector3f(dirty.currentDirection));

    // A wind of at most 1e-6 keeps the target direction and asks strength 0.
    zone.windMain = 1e-7f;
    // Without the flag this update would only move the time, and targetStrength would stay at 0.5
    // from the update before.
    manager.GetEntries()[1].dirty = true;
    manager.Update(4.0f);
    EXPECT_EQ(0.0f, dirty.targetStrength);
    EXPECT_EQ(1.0f, dirty.targetDirection[2]);
    // The entries point at the local states, so they must go before those leave scope.
    manager.GetEntries().clear();
}

TEST_F(WindZoneTest, CleanupUnlinksZonesStillListed)
{
    WindZone zone;
    GetWindZoneList()->PushBack(zone);
    // Stops the runtime while the zone is still linked, so the cleanup itself has to unlink it.
    StopTestRuntime();
    EXPECT_FALSE(zone.IsLinked());
    EXPECT_EQ(nullptr, GetWindZoneList());
    EXPECT_EQ(nullptr, GetTreeWindManager());
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().slots[58]);
    TestRuntimeSetup setup;
    setup.gameManagerClasses = false;
    // TearDown stops the runtime once more, so it is started again with the settings of SetUp.
    StartTestRuntime(setup);
}
