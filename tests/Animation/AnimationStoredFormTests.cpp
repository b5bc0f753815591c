// The clip's stored form: every curve kind, events and the compiled muscle
// clip survive a write and a read; damaged bytes leave an empty clip and a
// logged error.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "tests/Animation/AnimationTestSupport.h"

namespace
{
dynamic_array<UInt8> Write(Object& object)
{
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return bytes;
}

void Read(Object& object, const dynamic_array<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferInstructionFlags, kMemDefault);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

class AnimationStoredFormTest : public AnimationTest
{
protected:
    AnimationClip* RichClip(bool compressed)
    {
        AnimationClip* clip = NewClip("rich", kWrapModeLoop);
        clip->SetCompressed(compressed);
        AddPositionCurve(*clip, "a/b", LinearVector(0, Vector3f(0, 0, 0), 2, Vector3f(2, 4, 6)));
        QuaternionCurve rotation;
        rotation.path = "a";
        rotation.curve = RotationCurve(0, Quaternionf(0, 0, 0, 1), 1, Quaternionf(0, 0.7071068f, 0, 0.7071068f));
        clip->GetRotationCurves().push_back(rotation);
        Vector3Curve scale;
        scale.path = "";
        scale.curve = LinearVector(0, Vector3f(1, 1, 1), 1, Vector3f(3, 3, 3));
        clip->GetScaleCurves().push_back(scale);
        FloatCurve active;
        active.path = "a";
        active.attribute = "m_IsActive";
        active.classID = TypeOf<GameObject>();
        active.curve = LinearFloat(0, 1, 1, 0);
        clip->GetFloatCurves().push_back(active);
        AddEventAt(*clip, 0.5f, "Half");
        clip->GetEvents()[0].data = "text";
        clip->GetEvents()[0].intParameter = 7;
        kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(256);
        muscle->m_LoopTime = true;
        muscle->m_StopTime = 2;
        clip->SetMuscleClipSize(256);
        return clip;
    }
};
}

TEST_F(AnimationStoredFormTest, EveryCurveKindSurvivesAWriteAndARead)
{
    for (bool compressed : {false, true})
    {
        AnimationClip* clip = RichClip(compressed);
        const dynamic_array<UInt8> bytes = Write(*clip);
        AnimationClip* copy = NewClip("copy");
        Read(*copy, bytes);
        copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(copy->GetPositionCurves().size(), 1u);
        EXPECT_EQ(copy->GetRotationCurves().size(), 1u) << compressed;
        EXPECT_EQ(copy->GetScaleCurves().size(), 1u);
        EXPECT_EQ(copy->GetFloatCurves().size(), 1u);
        ASSERT_EQ(copy->GetEvents().size(), 1u);
        EXPECT_EQ(copy->GetEvents()[0].functionName, "Half");
        EXPECT_EQ(copy->GetEvents()[0].data, "text");
        EXPECT_EQ(copy->GetEvents()[0].intParameter, 7);
        EXPECT_EQ(copy->GetWrapMode(), kWrapModeLoop);
        ASSERT_NE(copy->GetMuscleClip(), nullptr);
        EXPECT_TRUE(copy->GetMuscleClip()->m_LoopTime);
        EXPECT_FLOAT_EQ(copy->GetMuscleClip()->m_StopTime, 2.0f);
        EXPECT_EQ(copy->GetPositionCurves()[0].path, "a/b");
        const Quaternionf q = copy->GetRotationCurves()[0].curve.Evaluate(1.0f);
        EXPECT_NEAR(q.y, 0.7071068f, compressed ? 1e-3f : 1e-6f);
        EXPECT_EQ(Write(*copy).size(), bytes.size()) << "the read clip writes the same form again";
        DestroyObject(copy);
        DestroyObject(clip);
    }
}

TEST_F(AnimationStoredFormTest, DamagedBytesLeaveAnEmptyClipAndAnError)
{
    AnimationClip* clip = RichClip(false);
    dynamic_array<UInt8> bytes = Write(*clip);
    // Cut the form short in the middle of the curves, and separately make the
    // rotation curve count claim far more than the bytes hold.
    for (int damage = 0; damage < 2; ++damage)
    {
        dynamic_array<UInt8> damaged = bytes;
        if (damage == 0)
            damaged.resize_uninitialized(damaged.size() / 3);
        else
            for (size_t i = 12; i < 16; ++i)
                damaged[i] = 0x7F;
        AnimationClip* copy = NewClip("damaged");
        LogCapture::Clear();
        Read(*copy, damaged);
        copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_GE(LogCapture::Count("has damaged data; it is left empty."), 1) << damage;
        EXPECT_TRUE(copy->GetPositionCurves().empty());
        EXPECT_TRUE(copy->GetRotationCurves().empty());
        EXPECT_TRUE(copy->GetEvents().empty());
        EXPECT_EQ(copy->GetMuscleClip(), nullptr);
        DestroyObject(copy);
    }
    DestroyObject(clip);
}

TEST(CompressedRotationCurve, TimesInHundredthsAndSlopesStoredOnceWhenEqual)
{
    AnimationCurveQuaternion curve;
    const float times[3] = {0.0f, 0.5f, 1.25f};
    for (float t : times)
    {
        KeyframeTpl<Quaternionf> key;
        key.time = t;
        key.value = Quaternionf(0, 0, 0, 1);
        key.inSlope = key.outSlope = Quaternionf(0, t, 0, 0);
        curve.GetKeys().push_back(key);
    }
    CompressedAnimationCurve packed;
    packed.CompressQuatCurve("a", curve);
    uint32_t steps[3];
    ASSERT_TRUE(packed.m_Times.UnpackInts(steps));
    EXPECT_EQ(steps[1], 50u);
    EXPECT_EQ(steps[2], 75u) << "each time is the step from the key before";
    EXPECT_EQ(packed.m_Slopes.m_NumItems, 12u) << "equal in- and out-slopes are stored once";
    EXPECT_EQ(packed.m_Slopes.m_BitSize, 6);

    core::string path;
    AnimationCurveQuaternion back;
    ASSERT_TRUE(packed.DecompressQuatCurve(path, back));
    ASSERT_EQ(back.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(back.GetKey(2).time, 1.25f);
    EXPECT_NEAR(back.GetKey(2).outSlope.y, 1.25f, 1.25f / 63);

    curve.GetKey(1).outSlope.y = -1.0f;
    packed.CompressQuatCurve("a", curve);
    EXPECT_EQ(packed.m_Slopes.m_NumItems, 24u);
    ASSERT_TRUE(packed.DecompressQuatCurve(path, back));
    EXPECT_NEAR(back.GetKey(1).outSlope.y, -1.0f, 2.25f / 63);
    EXPECT_NEAR(back.GetKey(1).inSlope.y, 0.5f, 2.25f / 63);
}
