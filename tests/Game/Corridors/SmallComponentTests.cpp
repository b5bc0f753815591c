// The small components that need no scene, as worked values.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <thread>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Levels/SettingsTables.h"
#include "Managed/Game/Props/SmallComponents.h"
#include "Managed/Game/Shared/LogConsole.h"
#include "Managed/Game/Shared/ScreenResolution.h"
#include "Managed/Game/Shared/SmallTypes.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

// The size is the full extent, not half of it: Box({0, 0, 0}, {2, 2, 1}) spans -1 to 1 in x and y
// and -0.5 to 0.5 in z.
VelmoEngine::Bounds Box(Vector3 centre, Vector3 size)
{
    VelmoEngine::Bounds b{};
    b.Ctor(centre, size);
    return b;
}

TEST(ColliderBoundsArea, ClosestPointsAndTheNearerEntryOfTwoBoxes)
{
    // The body must raise nothing, so the expected text is empty. An ASSERT_ inside the lambda
    // leaves only the lambda, not the test function.
    ASSERT_EQ("", RaisedBy([] {
                  Game::ColliderBoundsArea* area = xentra_new<Game::ColliderBoundsArea>();
                  // Starts at a value no check expects, so the zero read after the miss shows that
                  // Raycast writes its result then too.
                  Vector2 hit{9, 9};
                  // Before its boxes are built: the origin, and no hit.
                  EXPECT_EQ((Vector3{0, 0, 0}), area->ClosestPoint(Vector3{5, 5, 0}));
                  EXPECT_FALSE(area->Raycast(VelmoEngine::Ray{{0, 0, -10}, {0, 0, 1}}, &hit));
                  EXPECT_EQ((Vector2{0, 0}), hit);

                  area->areaBounds = Game::NewArray<VelmoEngine::Bounds>(2);
                  area->areaBounds.At(0) = Box({0, 0, 0}, {2, 2, 1});
                  // Spans x from 0.5 to 2.5, overlapping the first box between 0.5 and 1.
                  area->areaBounds.At(1) = Box({1.5f, 0, 0}, {2, 2, 1});
                  // Inside the first box only (0.25 lies left of 0.5), and a point inside a box
                  // comes back unchanged.
                  EXPECT_EQ((Vector3{0.25f, 0.5f, 0}), area->ClosestPoint(Vector3{0.25f, 0.5f, 0}));
                  // The first box would give (1, 1, 0), about 3.6 away; the second gives (2.5, 1,
                  // 0), 2.5 away, and the nearer one wins.
                  EXPECT_EQ((Vector3{2.5f, 1, 0}), area->ClosestPoint(Vector3{4, 3, 0}));
                  // A slanted ray enters the second box first.
                  const Vector3 from{5, 0.5f, -2};
                  // The ray runs along (-3.5, 0, 2) before it is normalized. It reaches the front
                  // faces at z = -0.5 after three quarters of that way, at x = 5 - 2.625 = 2.375:
                  // within the second box, still right of the first.
                  EXPECT_TRUE(area->Raycast(VelmoEngine::Ray{from, (Vector3{1.5f, 0.5f, 0} - from).get_normalized()}, &hit));
                  // The first box is entered later, through its side at x = 1, so a bound of 2
                  // tells the two entries apart.
                  EXPECT_GT(hit.x, 2.0f);
              }));
}

TEST(TransformSnapshot, MapsPointsAndDirectionsByItsStoredMatrices)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::TransformSnapshot* snap = xentra_new<Game::TransformSnapshot>();
                  EXPECT_FALSE(snap->IsValid());
                  // A pure move, without turn or scale, so the expected values can be read off:
                  // points shift by (1, 2, 3) and directions stay as they are.
                  snap->localToWorld = VelmoEngine::Matrix4x4::TRS({1, 2, 3}, VelmoEngine::Quaternion::identityQuaternion, {1, 1, 1});
                  // The two matrices are separate fields, so the inverse has to be set along with
                  // the first for the mappings to undo each other.
                  snap->worldToLocal = VelmoEngine::Matrix4x4::Inverse(snap->localToWorld);
                  EXPECT_EQ((Vector3{1, 2, 3}), snap->TransformPoint(Vector3{0, 0, 0}));
                  // A direction ignores the move; mapped as a point, (1, 0, 0) would become (0,
                  // -2, -3).
                  EXPECT_EQ((Vector3{1, 0, 0}), snap->InverseTransformDirection(Vector3{1, 0, 0}));
                  EXPECT_EQ((Vector3{0, 0, 0}), snap->InverseTransformPoint(Vector3{1, 2, 3}));
                  Game::UsageCounter* counter = xentra_new<Game::UsageCounter>();
                  // There is no floor at zero: one decrement of a new counter reads -1.
                  counter->Decrement();
                  EXPECT_EQ(-1, counter->Count());
                  // Unbounded: it wraps at either end instead of stopping or faulting.
                  counter->count = std::numeric_limits<int32_t>::max();
                  counter->Increment();
                  EXPECT_EQ(std::numeric_limits<int32_t>::min(), counter->Count());
                  counter->Decrement();
                  EXPECT_EQ(std::numeric_limits<int32_t>::max(), counter->Count());
              }));
}

TEST(IdSettingsTable, TheFirstEntryOfTheIdElseTheDefault)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::IdSettingsTable* table = xentra_new<Game::IdSettingsTable>();
                  // Find hands back an entry's settings, not the entry. Only their identity is
                  // compared here, so plain entries serve as the settings objects.
                  XentraObject* fallback = xentra_new<Game::IdSettingsEntry>();
                  XentraObject* first = xentra_new<Game::IdSettingsEntry>();
                  XentraObject* second = xentra_new<Game::IdSettingsEntry>();
                  EXPECT_EQ(nullptr, table->Find(3)); // no list, no default
                  table->defaultSettings = fallback;
                  // An empty list behaves like a missing one: the lookup falls through to the
                  // default.
                  table->entries = Game::NewList<Game::IdSettingsEntry*>();
                  EXPECT_EQ(fallback, table->Find(3));
                  // Both entries get the id 3, in this order, so the lookup below tells the first
                  // match from the last.
                  for (XentraObject* settings : {first, second})
                  {
                      Game::IdSettingsEntry* e = xentra_new<Game::IdSettingsEntry>();
                      e->id = 3;
                      e->settings = settings;
                      Game::ListAdd(table->entries, e);
                  }
                  EXPECT_EQ(first, table->Find(3));
                  EXPECT_EQ(fallback, table->Find(4));
              }));
}

TEST(SmallTypes, DefaultCurvePairsRiseAndTheSceneTableHasEight)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::CurvePair* pair = xentra_new<Game::CurvePair>();
                  pair->Ctor();
                  EXPECT_EQ((Vector2{0, 0}), pair->Evaluate(0.0f));
                  EXPECT_EQ((Vector2{1, 1}), pair->Evaluate(1.0f));
                  // The midpoint fits a straight line and a symmetric ease alike, so it does not
                  // pin down the curve's shape.
                  EXPECT_EQ((Vector2{0.5f, 0.5f}), pair->Evaluate(0.5f));
                  // Each axis has its own curve object, so a change to one leaves the other alone.
                  EXPECT_NE(pair->curveX, pair->curveY);

                  EXPECT_EQ(8, Game::DebugSceneList::GetNames().Count());
                  // An index that no entry has gives null instead of raising.
                  EXPECT_EQ(nullptr, Game::DebugSceneList::FindByBuildIndex(8));
                  Game::DebugSceneEntry* third = Game::DebugSceneList::FindByBuildIndex(2);
                  ASSERT_NE(nullptr, third);
                  EXPECT_TRUE(third->enabled);
                  EXPECT_FALSE(third->extraFlag);
                  Game::DebugSceneEntry* copy = xentra_new<Game::DebugSceneEntry>();
                  copy->Copy(third);
                  EXPECT_EQ(2, copy->buildIndex);
                  EXPECT_EQ(third->sceneName, copy->sceneName);

                  // The editor marker and the counted record stand in the
                  // game's library; a record made by it counts 3.
                  XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame"));
                  EXPECT_NE(nullptr, xentra_class_from_name(image, "", "GizmoIconMarker"));
                  XentraClass* counted = xentra_class_from_name(image, "", "CountedRecord");
                  ASSERT_NE(nullptr, counted);
                  // The cast is unchecked: it relies on the class found by name having the layout
                  // of Game::CountedRecord. The fields are read only after the separate init call.
                  auto* record = static_cast<Game::CountedRecord*>(xentra_object_new(counted));
                  ASSERT_NE(nullptr, record);
                  EXPECT_EQ(nullptr, xentra_runtime_object_init(record));
                  EXPECT_EQ(3, record->count);
                  EXPECT_EQ(nullptr, record->name);
              }));
}

TEST(ScreenResolution, ScaledSizesKeepTheNativeAspect)
{
    using Game::ResolutionSize;
    using Game::ScreenResolution;
    // Both products are whole (2048 * 0.75 = 1536, 1334 * 0.5 = 667), so these cases say nothing
    // about rounding.
    const struct
    {
        ResolutionSize native;
        float scale;
        ResolutionSize expected;
    } cases[] = {{{2048, 1536}, 0.75f, {1536, 1152}}, {{1334, 750}, 0.5f, {667, 375}}};
    for (const auto& c : cases)
    {
        const ResolutionSize got = ScreenResolution::ScaledSize(c.native, c.scale);
        EXPECT_EQ(c.expected.width, got.width) << c.native.width;
        EXPECT_EQ(c.expected.height, got.height) << c.native.width;
    }
    // The width follows from the height: 600 * 1024 / 768 = 800.
    const ResolutionSize byHeight = ScreenResolution::SizeForHeight({1024, 768}, 600);
    EXPECT_EQ(800, byHeight.width);
    EXPECT_EQ(600, byHeight.height);
}
} // namespace

// The console's stack traces as bullets (the trailing line break dropped
// first), and its lists kept in step by messages from four threads.
TEST(LogConsole, BulletedTracesAndMessagesFromFourThreads)
{
    ASSERT_EQ("", RaisedBy([] {
                  EXPECT_EQ("\xE2\x80\xA2 at A()\n\xE2\x80\xA2 at B()",
                            Game::Utf8(Game::LogConsoleEntry::Bulleted(xentra_string_new("at A()\nat B()\r\n"))));
                  // Empty text still counts as one line, so it gets a bullet with nothing after
                  // it.
                  EXPECT_EQ("\xE2\x80\xA2 ", Game::Utf8(Game::LogConsoleEntry::Bulleted(xentra_string_new(""))));
                  Game::LogConsole* console = xentra_new<Game::LogConsole>();
                  // Room for every message up front: the threads only append.
                  console->messages = Game::NewList<XentraString*>(4000);
                  console->stackTraces = Game::NewList<XentraString*>(4000);
                  console->types = Game::NewList<VelmoEngine::LogType>(4000);
                  // Made before the threads start, so they create no strings themselves. Each text
                  // is its thread's number, which is also the log type that thread sends.
                  XentraString* texts[4] = {xentra_string_new("0"), xentra_string_new("1"), xentra_string_new("2"), xentra_string_new("3")};
                  std::vector<std::thread> threads;
                  for (int t = 0; t < 4; ++t)
                      threads.emplace_back([&, t] {
                          for (int i = 0; i < 1000; ++i)
                              console->HandleLog(texts[t], texts[t], static_cast<VelmoEngine::LogType>(t));
                      });
                  // All threads must be done before the lists are read, and before the locals they
                  // hold by reference go away.
                  for (std::thread& t : threads)
                      t.join();
                  // A lost append would leave fewer than 4000; stopping here also keeps the loop
                  // below within the list.
                  ASSERT_EQ(4000, console->messages.Count());
                  int inStep = 0;
                  // The order between threads is free, but a row must come from one message:
                  // thread 2 leaves "2", the same string again, and type 2. A row with text "2"
                  // and type 3 is not counted.
                  for (int i = 0; i < 4000; ++i)
                      inStep += console->messages.At(i) == console->stackTraces.At(i) &&
                                Game::Utf8(console->messages.At(i)) == std::to_string(static_cast<int>(console->types.At(i)));
                  EXPECT_EQ(4000, inStep);
              }));
}
