/*
 * Runs TrailRenderer through the life of its points: they are recorded with a time, kept in a
 * ring, expired by age, and built into a strip that starts at the object's current position. Times
 * are passed in as plain numbers, so no test waits for a clock. The remaining tests cover bounds,
 * the clean-up of bad values and the stored form, including data of the first layout, which small
 * stand-alone structs write out and a real trail then reads back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Lines/LinesTestSupport.h"
#include "tests/Support/StoredForm.h"

namespace trail_renderer_tests
{

namespace
{
class TrailRendererTest : public LinesTest
{
protected:
    TrailRenderer* MakeTrail()
    {
        GameObject* go = CreateGameObjectWithComponents("trail", {"Transform", "TrailRenderer"});
        TrailRenderer* trail = go ? go->QueryComponent<TrailRenderer>() : nullptr;
        // Reset gives the defaults the tests count on, among them a trail time of 5 and a minimum
        // distance of 0.1.
        if (trail)
            trail->Reset();
        return trail;
    }
};

// A colour as one 32-bit number with red in the lowest byte: 0xFF0000FF is opaque red.
struct PackedColor
{
    UInt32 rgba = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "ColorRGBA"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer) { transfer.Transfer(rgba, "rgba"); }
};

// The five colours are stored as five separately named fields, not as an array, so the brackets
// are part of each field name.
struct StoredColors
{
    PackedColor colors[5];
    static const char* GetTypeString() { return "DeprecatedColors"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};
}

TEST_F(TrailRendererTest, PointsAreRecordedBeyondTheMinimumDistance)
{
    TrailRenderer* trail = MakeTrail();
    ASSERT_NE(nullptr, trail);
    EXPECT_EQ(5.0f, trail->GetTime());
    EXPECT_FLOAT_EQ(0.1f, trail->GetMinVertexDistance());

    // The sign of the minimum distance makes no difference: -0.1 has to accept and refuse the same
    // points as 0.1.
    for (float minimum : {0.1f, -0.1f})
    {
        trail->Clear();
        trail->SetMinVertexDistance(minimum);
        trail->AddPoint(Vector3f(0, 0, 0), 0.0f);
        trail->AddPoint(Vector3f(0.05f, 0, 0), 0.1f);
        trail->AddPoint(Vector3f(0.1f, 0, 0), 0.2f);  // exactly the distance from the newest
        EXPECT_EQ(1, trail->GetPointCount()) << minimum;
        // Distance is measured from the last recorded point, which is still (0,0,0) because the
        // two points before this one were refused. 0.2 is beyond 0.1, so this one is kept.
        trail->AddPoint(Vector3f(0.2f, 0, 0), 0.3f);
        EXPECT_EQ(2, trail->GetPointCount());
        EXPECT_EQ(0.3f, trail->GetPointFromNewest(0).time);
    }
}

TEST_F(TrailRendererTest, ATrailAddedAtRunTimeStartsAtItsObject)
{
    TrailRenderer* trail = MakeTrail();
    trail->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3, 4, 0));
    // Waking in this mode records a first point at the object's position, so the trail has a place
    // to start from and its bounds are centred there at once.
    trail->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    ASSERT_EQ(1, trail->GetPointCount());
    EXPECT_EQ(Vector3f(3, 4, 0), trail->GetPointFromNewest(0).position);
    EXPECT_EQ(Vector3f(3, 4, 0), trail->GetRenderData().worldBounds.GetCenter());
    trail->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, trail->GetPointCount()) << "a load records nothing";
}

TEST_F(TrailRendererTest, PointsExpireAfterTheTrailTime)
{
    TrailRenderer* trail = MakeTrail();
    trail->AddPoint(Vector3f(0, 0, 0), 1.0f);
    trail->AddPoint(Vector3f(1, 0, 0), 2.0f);
    // A point goes only when its age is greater than the trail time. At 6.0 the older point is
    // exactly 5 old and stays; at 6.01 it goes, while the newer one is only 4.01 old.
    trail->RemoveExpiredPoints(6.0f, false);
    EXPECT_EQ(2, trail->GetPointCount());
    EXPECT_TRUE(trail->GetHadPoints());
    trail->RemoveExpiredPoints(6.01f, false);
    EXPECT_EQ(1, trail->GetPointCount());
    trail->RemoveExpiredPoints(100.0f, false);
    EXPECT_EQ(0, trail->GetPointCount());
    EXPECT_EQ(2, trail->GetRingSize());  // the ring never shrinks
}

// An autodestructing trail destroys its object when its last point has
// expired in a preparation that allows it, and only after it had a point.
TEST_F(TrailRendererTest, AutodestructDestroysTheObjectOnceItsLastPointExpires)
{
    DelayedCallManager* calls = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kDelayedCallManager, calls);

    TrailRenderer* fresh = MakeTrail();
    fresh->SetAutodestruct(true);
    fresh->RemoveExpiredPoints(10.0f, true);
    EXPECT_EQ(0, calls->GetCallCount()) << "a trail that never had a point stays";

    TrailRenderer* trail = MakeTrail();
    // The ID is kept because the object is destroyed below, and its pointer could not be used to
    // ask about it afterwards.
    const int32_t object = trail->GetGameObject().GetInstanceID();
    trail->SetAutodestruct(true);
    trail->SetTime(1.0f);
    trail->AddPoint(Vector3f(0, 0, 0), 0.0f);
    trail->RemoveExpiredPoints(0.5f, true);
    // The point is 2 old against a trail time of 1, so it is removed, but with false passed no
    // destruction is requested.
    trail->RemoveExpiredPoints(2.0f, false);
    EXPECT_EQ(0, trail->GetPointCount());
    EXPECT_EQ(0, calls->GetCallCount()) << "the recording pass never destroys";
    // The ring is already empty here. The trail still remembers that it had a point, and that is
    // enough to request the destruction in this later pass.
    trail->RemoveExpiredPoints(2.0f, true);
    ASSERT_EQ(1, calls->GetCallCount());
    // The request is only a queued call. The object goes away when the manager runs it.
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(nullptr, Object::IDToPointer(object));

    // The manager is unregistered before it is destroyed, so the global slot does not keep a dead
    // pointer.
    SetGameManager(kDelayedCallManager, nullptr);
    DestroyObject(calls);
}

// A full ring grows by one slot and is reordered oldest first.
TEST_F(TrailRendererTest, FullRingGrowsOldestFirst)
{
    TrailRenderer* trail = MakeTrail();
    trail->SetMinVertexDistance(0.0f);
    trail->AddPoint(Vector3f(0, 0, 0), 0.0f);
    EXPECT_EQ(1, trail->GetRingSize());
    trail->AddPoint(Vector3f(1, 0, 0), 1.0f);
    trail->AddPoint(Vector3f(2, 0, 0), 2.0f);
    trail->RemoveExpiredPoints(5.5f, false);  // drops the point of time 0
    trail->AddPoint(Vector3f(3, 0, 0), 3.0f); // wraps into the freed slot
    ASSERT_EQ(3, trail->GetRingSize());
    // The slots now hold 3, 1, 2 and are all in use. Growing in place would put the new slot after
    // 2 and break the order, so the points are laid out again as 1, 2, 3, 4.
    trail->AddPoint(Vector3f(4, 0, 0), 4.0f);
    ASSERT_EQ(4, trail->GetRingSize());
    ASSERT_EQ(4, trail->GetPointCount());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(float(4 - k), trail->GetPointFromNewest(k).position.x) << k;
}

// A trail time that is not a number would keep every point alive and let
// the ring grow without bound.
TEST_F(TrailRendererTest, BadTrailTimeStillExpiresPoints)
{
    TrailRenderer* trail = MakeTrail();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()})
    {
        // Each bad value turns into 0, not into the default of 5.
        trail->SetTime(bad);
        trail->CheckConsistency();
        EXPECT_EQ(0.0f, trail->GetTime()) << bad;
    }
    // CheckConsistency is not called this time, so expiry itself has to cope. Comparisons with NaN
    // are false, so a plain check for an age above the trail time would keep this point, which is
    // only 0.5 old.
    trail->SetTime(std::numeric_limits<float>::quiet_NaN());
    trail->AddPoint(Vector3f(0, 0, 0), 1.0f);
    trail->RemoveExpiredPoints(1.5f, false);
    EXPECT_EQ(0, trail->GetPointCount());
}

TEST_F(TrailRendererTest, StartColourIsQuantised)
{
    TrailRenderer* trail = MakeTrail();
    trail->SetStartColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    // Colours are kept in 8 bits per channel: 0.5 * 255 = 127.5 is rounded to 128, so 128 / 255 is
    // read back instead of 0.5. The end colour is not touched.
    EXPECT_EQ(ColorRGBAf(1.0f, 128 / 255.0f, 0.0f, 1.0f), trail->GetStartColor());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), trail->GetParameters().colorGradient.GetKey(1));
}

// One point draws the head and that point; points recorded after the
// preparation do not change the count drawn.
TEST_F(TrailRendererTest, PreparationBuildsFromTheHeadToTheOldestPoint)
{
    TrailRenderer* trail = MakeTrail();
    trail->GetWritableParameters().alignment = kLineAlignmentFaceLocalZ;
    trail->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(2, 0, 0));
    trail->AddPoint(Vector3f(0, 0, 0), 0.0f);
    trail->UpdatePointBox(Vector3f(2, 0, 0));

    StripTestDevice device;
    MemoryVBO& vbo = device.Memory();
    TrailRenderer* trails[] = {trail};
    ASSERT_TRUE(TrailRenderer::PrepareGeometryJobs(device, trails, 1, Matrix4x4f::identity, 1.0f));
    FinishStripGeometryJobs(device);
    LineDrawRecord record;
    ASSERT_TRUE(trail->GetDrawRecord(vbo, record));
    // The head at x = 2 and the recorded point at x = 0 make two positions, and each gives two
    // vertices.
    EXPECT_EQ(4u, record.vertexCount);
    ASSERT_EQ(4u * 24u, vbo.memory.size());
    float x0, x3, u3;
    memcpy(&x0, &vbo.memory[0], 4);
    memcpy(&x3, &vbo.memory[3 * 24], 4);
    // Vertex 3 belongs to the oldest point. In the 24-byte layout the texture coordinate starts at
    // byte 16, and it reaches 1 at the tail end.
    memcpy(&u3, &vbo.memory[3 * 24 + 16], 4);
    EXPECT_NEAR(2.0f, x0, 1e-5f);
    EXPECT_NEAR(0.0f, x3, 1e-5f);
    EXPECT_FLOAT_EQ(1.0f, u3);

    trail->AddPoint(Vector3f(-1, 0, 0), 0.5f);
    ASSERT_TRUE(trail->GetDrawRecord(vbo, record));
    EXPECT_EQ(4u, record.vertexCount);

    // Expired at preparation: nothing to draw.
    ASSERT_TRUE(TrailRenderer::PrepareGeometryJobs(device, trails, 1, Matrix4x4f::identity, 10.0f));
    EXPECT_FALSE(trail->GetDrawRecord(vbo, record));
}

TEST_F(TrailRendererTest, BoundsJoinThePointBoxAndTheHead)
{
    TrailRenderer* trail = MakeTrail();
    trail->SetWidthMultiplier(2.0f);
    trail->AddPoint(Vector3f(0, 0, 0), 0.0f);
    trail->AddPoint(Vector3f(4, 0, 0), 0.0f);
    trail->UpdatePointBox(Vector3f(4, 0, 0));
    Matrix4x4f world;
    world.SetTranslate(Vector3f(4, 2, 0));
    trail->UpdateBounds(world);
    EXPECT_EQ(Vector3f(2, 1, 0), trail->GetRenderData().worldBounds.GetCenter());
    // The points span x from 0 to 4 and the head raises y to 2, so the joined extent is (2,1,0).
    // Half of the width multiplier 2 is added on each axis.
    EXPECT_EQ(Vector3f(3, 2, 1), trail->GetRenderData().worldBounds.GetExtent());
    // The points are in world space, so the local centre is the world centre less the head
    // position: (2,1,0) - (4,2,0).
    EXPECT_EQ(Vector3f(-2, -1, 0), trail->GetRenderData().localBounds.GetCenter());
}

TEST_F(TrailRendererTest, StoredFormRoundTrips)
{
    TrailRenderer* trail = MakeTrail();
    trail->SetTime(2.5f);
    trail->SetAutodestruct(true);
    trail->SetWidthMultiplier(3.0f);
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    {
        // The trail is transferred twice: once to describe its fields in the tree, once to write
        // their values. The reader needs both, and CompleteWriting has to run before the bytes are
        // used.
        TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, trail, sizeof(*trail));
        trail->VirtualRedirectTransfer(builder);
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        trail->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    // A fresh trail holds the defaults, so the values checked below can only come from the bytes.
    TrailRenderer* back = MakeTrail();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *back));
    EXPECT_EQ(2.5f, back->GetTime());
    EXPECT_TRUE(back->GetAutodestruct());
    EXPECT_EQ(3.0f, back->GetWidthMultiplier());
}

namespace
{
// A trail as the first stored layout held it (only its own fields).
struct StoredTrailV1
{
    float m_Time = 3.0f;
    float m_MinVertexDistance = 0.5f;
    bool m_Autodestruct = false;
    float m_StartWidth = 2.0f;
    float m_EndWidth = 4.0f;
    StoredColors m_Colors;

    static const char* GetTypeString() { return "TrailRenderer"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The version goes into the tree, where a reader can tell this layout from the current
        // one.
        transfer.SetVersion(1);
        TRANSFER(m_Time);
        TRANSFER(m_MinVertexDistance);
        TRANSFER(m_Autodestruct);
        transfer.Align();
        TRANSFER(m_StartWidth);
        TRANSFER(m_EndWidth);
        TRANSFER(m_Colors);
    }
};
}

TEST_F(TrailRendererTest, FirstLayoutConvertsWidthsAndFiveColours)
{
    StoredTrailV1 stored;
    const UInt32 colors[5] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu, 0x00000000u};
    for (int i = 0; i < 5; ++i)
        stored.m_Colors.colors[i].rgba = colors[i];
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "TrailRenderer", tree, bytes);

    TrailRenderer* trail = MakeTrail();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *trail));
    EXPECT_EQ(3.0f, trail->GetTime());
    EXPECT_EQ(0.5f, trail->GetMinVertexDistance());
    const LineParameters& p = trail->GetParameters();
    // The larger width becomes the multiplier and the curve holds both widths relative to it: 2 /
    // 4 = 0.5 at the start and 4 / 4 = 1 at the end.
    EXPECT_EQ(4.0f, p.widthMultiplier);
    ASSERT_EQ(2, p.widthCurve.GetKeyCount());
    EXPECT_EQ(0.5f, p.widthCurve.GetKey(0).value);
    EXPECT_EQ(1.0f, p.widthCurve.GetKey(1).value);
    ASSERT_EQ(5, p.colorGradient.GetNumColorKeys());
    ASSERT_EQ(5, p.colorGradient.GetNumAlphaKeys());
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), p.colorGradient.GetKey(0));
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), p.colorGradient.GetKey(1));
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), p.colorGradient.GetKey(2));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 128 / 255.0f), p.colorGradient.GetKey(3));
    // Five keys are spread evenly over 0 to 65535, so key 1 sits at 65535 / 4 = 16383.75, rounded
    // to 16384, and key 4 at the very end.
    EXPECT_EQ(16384, p.colorGradient.GetColorTime(1));
    EXPECT_EQ(65535, p.colorGradient.GetAlphaTime(4));
}

// Data of the other byte order: the packed colours keep their byte order.
TEST_F(TrailRendererTest, FirstLayoutColoursOfTheOtherByteOrderKeepTheirChannels)
{
    StoredTrailV1 stored;
    stored.m_Colors.colors[0].rgba = 0xFF0080FFu;
    stored.m_Colors.colors[4].rgba = 0x00FF0000u;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "TrailRenderer", tree, bytes);
    // Two floats, a flag padded to 4 bytes and two widths take 20 bytes, and the five colours take
    // another 20.
    ASSERT_EQ(40u, bytes.size());
    // Only the four floats are reversed. The flag at byte 8 is a single byte, and the colours from
    // byte 20 on are left as they were written.
    for (size_t word : {0, 4, 12, 16})
        std::reverse(bytes.begin() + word, bytes.begin() + word + 4);

    TrailRenderer* trail = MakeTrail();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *trail, kSwapEndianess));
    EXPECT_EQ(3.0f, trail->GetTime());
    const Gradient& g = trail->GetParameters().colorGradient;
    // A reader that swapped the colours like other 32-bit numbers would turn 0xFF0080FF into
    // 0xFF8000FF and give green 0 and blue 128.
    EXPECT_EQ(ColorRGBAf(1, 128 / 255.0f, 0, 1), g.GetKey(0));
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 0), g.GetKey(4));
}

}  // namespace trail_renderer_tests
