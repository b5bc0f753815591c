// The clip's stored form: every curve kind, events and the compiled muscle
// clip survive a write and a read; damaged bytes leave an empty clip and a
// logged error.

#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "tests/Animation/AnimationTestSupport.h"
#include "tests/Support/StoredForm.h"

namespace
{
// The virtual redirect picks the layout of the object's real class, so a clip is written as a clip
// although the parameter is an Object. The bytes carry no description of their layout, so they
// suit Read below; the tests of older layouts pass a type tree beside the bytes instead.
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

// Reads over the object in place, bounded by the size of the array. Nothing is returned and the
// object is not awakened: a caller has to run AwakeAfterLoad itself and learns of damage from the
// log and from what the object holds afterwards.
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
    // Makes one curve of each kind, one event and a muscle clip, so that index 0 is valid in each
    // list a test looks into. The compression flag is set before the curves are added. The tests
    // that use it destroy the clip or leave it to the runtime.
    AnimationClip* RichClip(bool compressed)
    {
        AnimationClip* clip = NewClip("rich", kWrapModeLoop);
        clip->SetCompressed(compressed);
        AddPositionCurve(*clip, "a/b", LinearVector(0, Vector3f(0, 0, 0), 2, Vector3f(2, 4, 6)));
        QuaternionCurve rotation;
        rotation.path = "a";
        // A quarter turn about y: sin(45°) = cos(45°) = 0.7071068. The last key lies at 1 second,
        // so evaluating there gives this end value without depending on the slopes between the
        // keys.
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
        // AddEventAt sets just the time and the function name, so the other event fields are
        // filled in afterwards on the one entry it pushed.
        clip->GetEvents()[0].data = "text";
        clip->GetEvents()[0].intParameter = 7;
        kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(256);
        muscle->m_LoopTime = true;
        muscle->m_StopTime = 2;
        // The size is a stored field of its own, apart from the muscle clip, so it is set to the
        // same 256 that was passed when the clip was made.
        clip->SetMuscleClipSize(256);
        return clip;
    }
};
}

TEST_F(AnimationStoredFormTest, EveryCurveKindSurvivesAWriteAndARead)
{
    // Both settings are needed because a compressed clip sends its rotation keys through the
    // packed form, while an uncompressed one stores them as plain curves. The other curve kinds
    // are expected to come back the same either way.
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
        // A fatal check, since the lines below index the first event; an empty list would
        // otherwise be read out of range.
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
        // Packed rotations are quantized, hence the wider tolerance of 0.001 for the compressed
        // pass. Plain floats come back unchanged, which leaves room for nothing but rounding in
        // the evaluation.
        EXPECT_NEAR(q.y, 0.7071068f, compressed ? 1e-3f : 1e-6f);
        // Sizes are compared, not contents: an entry that the read dropped or doubled would change
        // the length of the second write.
        EXPECT_EQ(Write(*copy).size(), bytes.size()) << "the read clip writes the same form again";
        DestroyObject(copy);
        DestroyObject(clip);
    }
}

// A clip read over another keeps no curve key hash of the curves it replaced:
// binding computes the hash of the new path, so that the clip's curves meet
// those of other clips on the same values.
TEST_F(AnimationStoredFormTest, CurvesReadOverOthersDropTheirKeyHashes)
{
    AnimationClip* stored = RichClip(false);
    // The new path marks the stored data, so the check after the read can tell that the curves
    // really were replaced.
    for (Vector3Curve& c : stored->GetPositionCurves())
        c.path = "elsewhere";
    const dynamic_array<UInt8> bytes = Write(*stored);

    AnimationClip* clip = RichClip(false);
    // The hashes are filled in by hand, as binding would do, so that a zero after the read proves
    // they were cleared. Without this the zero checks could pass on hashes that had never been
    // computed.
    clip->GetPositionCurves()[0].hash = ComputeCurveKeyHash(clip->GetPositionCurves()[0].path, "m_LocalPosition");
    clip->GetRotationCurves()[0].hash = ComputeCurveKeyHash(clip->GetRotationCurves()[0].path, "m_LocalRotation");
    clip->GetScaleCurves()[0].hash = ComputeCurveKeyHash(clip->GetScaleCurves()[0].path, "m_LocalScale");
    clip->GetFloatCurves()[0].hash = ComputeCurveKeyHash(clip->GetFloatCurves()[0].path, "m_IsActive");
    // Both clips hold one curve of each kind, so the lists keep their length. A read that reuses
    // the existing elements would leave the old hash beside the new path, and the curve would then
    // bind under the path it no longer has.
    Read(*clip, bytes);
    ASSERT_EQ(1u, clip->GetPositionCurves().size());
    EXPECT_EQ("elsewhere", clip->GetPositionCurves()[0].path);
    EXPECT_EQ(0, clip->GetPositionCurves()[0].hash);
    EXPECT_EQ(0, clip->GetRotationCurves()[0].hash);
    EXPECT_EQ(0, clip->GetScaleCurves()[0].hash);
    EXPECT_EQ(0, clip->GetFloatCurves()[0].hash);
}

TEST_F(AnimationStoredFormTest, DamagedBytesLeaveAnEmptyClipAndAnError)
{
    AnimationClip* clip = RichClip(false);
    dynamic_array<UInt8> bytes = Write(*clip);
    // Cut the form short in the middle of the curves, and separately make the
    // rotation curve count claim far more than the bytes hold.
    for (int damage = 0; damage < 2; ++damage)
    {
        // Each pass damages its own copy, so the second kind of damage starts from whole bytes and
        // not from the shortened ones.
        dynamic_array<UInt8> damaged = bytes;
        if (damage == 0)
            damaged.resize_uninitialized(damaged.size() / 3);
        else
            for (size_t i = 12; i < 16; ++i)
                damaged[i] = 0x7F;
        AnimationClip* copy = NewClip("damaged");
        // Cleared on each pass; otherwise the error logged for the first damage would satisfy the
        // check for the second.
        LogCapture::Clear();
        Read(*copy, damaged);
        // Awakening has to cope with the emptied clip as well, since loading goes on to this step
        // after a damaged read.
        copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_GE(LogCapture::Count("has damaged data; it is left empty."), 1) << damage;
        // Whatever was read before the damage showed must be gone too. A clip with some of its
        // curves would play a wrong pose, so the result is all or nothing.
        EXPECT_TRUE(copy->GetPositionCurves().empty());
        EXPECT_TRUE(copy->GetRotationCurves().empty());
        EXPECT_TRUE(copy->GetEvents().empty());
        EXPECT_EQ(copy->GetMuscleClip(), nullptr);
        DestroyObject(copy);
    }
    DestroyObject(clip);
}

namespace
{
// Older stored layouts of the compiled muscle clip, with only the fields
// their conversions touch.
template<class T>
struct StoredStatic
{
    // The items are written as a counted array, so a test can store another number of entries than
    // the fixed array of the present layout holds, such as 18 translations against 21.
    dynamic_array<T> items{kMemDefault};
    // This string goes into the type tree as the stored type's name. The C++ names of these helper
    // structs do not appear there, so the strings have to be the names that the clip's own types
    // use.
    static const char* GetTypeString() { return "staticvector"; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer) { transfer.TransferSTLStyleArray(items); }
};

struct StoredFloat3
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "float3"; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer) { TRANSFER(x); TRANSFER(y); TRANSFER(z); }
};

// A pose of the first layout: fewer translation entries.
struct StoredPoseV1
{
    StoredStatic<StoredFloat3> m_TDoFArray;
    static const char* GetTypeString() { return "HumanPose"; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer) { TRANSFER(m_TDoFArray); }
};

// A binding entry stored without its type.
struct StoredValueConstant
{
    // The values are the test's markers: m_ID has to come back as 5, while the type that this
    // layout lacks has to be filled in as 10 by the conversion.
    UInt32 m_ID = 5, m_Index = 2;
    static const char* GetTypeString() { return "ValueConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer) { TRANSFER(m_ID); TRANSFER(m_Index); }
};

// Stands for a pointer in the stored form: the target is written in place, one level down, under
// the name "data". The type name is a template argument so that one struct can serve for
// differently named wrappers.
template<class T, const char* Name>
struct StoredNode
{
    T data;
    static const char* GetTypeString() { return Name; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer) { TRANSFER(data); }
};

struct StoredValueArray
{
    dynamic_array<StoredValueConstant> m_ValueArray{kMemDefault};
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer) { TRANSFER(m_ValueArray); }
};

// A named array at namespace scope, because a string literal cannot be a template argument.
const char kOffsetPtr[] = "OffsetPtr";
struct StoredClipData
{
    StoredNode<StoredValueArray, kOffsetPtr> m_Binding;
    static const char* GetTypeString() { return "Clip"; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer) { TRANSFER(m_Binding); }
};

struct StoredMuscle
{
    // Written as the version of the muscle clip's layout, separately from the version of the clip
    // around it. The test sets it to 1, 2 and 3 to choose which conversions run.
    int version = 1;
    StoredPoseV1 m_DeltaPose;
    StoredNode<StoredClipData, kOffsetPtr> m_Clip;
    StoredStatic<SInt32> m_IndexArray;
    // The two flags differ on purpose. Version 1 has to give a true m_LoopTime although false is
    // stored here, while versions 2 and 3 have to keep the false. With equal flags the conversion
    // would not show.
    bool m_LoopTime = false;
    bool m_LoopBlend = true;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(m_DeltaPose);
        TRANSFER(m_Clip);
        TRANSFER(m_IndexArray);
        TRANSFER(m_LoopTime);
        TRANSFER(m_LoopBlend);
        // Pads after the two one-byte flags, so that whatever follows starts on an aligned offset.
        // The padding is part of the stored layout and of the tree.
        transfer.Align();
    }
};

struct StoredMuscleClip
{
    // Stored before the muscle clip, because a reader makes its block of this many bytes before it
    // fills the clip in.
    UInt32 m_MuscleClipSize = 4096;
    StoredMuscle m_MuscleClip;
    static const char* GetTypeString() { return "AnimationClip"; }
    static bool MightContainPPtr() { return false; }
    template<class F>
    void Transfer(F& transfer)
    {
        // Fixed at 6, so the clip's own conversions for earlier versions stay out of the way and
        // the loop in the test varies nothing but the muscle clip's version.
        transfer.SetVersion(6);
        TRANSFER(m_MuscleClipSize);
        TRANSFER(m_MuscleClip);
    }
};
}

// Each older muscle-clip layout reads with its conversions: the loop flag
// of the first, the humanoid index table moved up by three below the third,
// the pose's first translation layout, binding entries typed 10.
TEST_F(AnimationStoredFormTest, OlderMuscleClipLayoutsReadConverted)
{
    for (int version = 1; version <= 3; ++version)
    {
        StoredMuscleClip stored;
        stored.m_MuscleClip.version = version;
        for (int i = 0; i < 18; ++i)
        {
            StoredFloat3 entry;
            // Entry i holds i + 1, so each value names the slot it came from and a zero can be
            // told from the first entry.
            entry.x = float(i + 1);
            stored.m_MuscleClip.m_DeltaPose.m_TDoFArray.items.push_back(entry);
        }
        for (int k = 0; k < 200; ++k)
            stored.m_MuscleClip.m_IndexArray.items.push_back(k);
        stored.m_MuscleClip.m_Clip.data.m_Binding.data.m_ValueArray.resize_initialized(3, StoredValueConstant());
        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        // The tree is made from the same Transfer that writes the bytes, so both describe the old
        // layout. The reader compares that tree with the present layout to find what needs
        // converting.
        WriteWithTypeTree(stored, "AnimationClip", tree, bytes);

        AnimationClip* clip = NewClip("old");
        ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *clip)) << version;
        const kinetra::ClipMuscleConstant* muscle = clip->GetMuscleClip();
        ASSERT_NE(nullptr, muscle) << version;
        EXPECT_EQ(version == 1, muscle->m_LoopTime) << version;
        EXPECT_TRUE(muscle->m_LoopBlend);
        for (int k = 0; k < 200; ++k)
            ASSERT_EQ(version <= 2 && k > 50 ? k - 3 : k, muscle->m_IndexArray[k]) << version << " entry " << k;
        const kinetra::float3* t = muscle->m_DeltaPose.m_TDoFArray;
        // Without a conversion slot i would hold i + 1. Instead slots 5, 9, 13 and 17 take the
        // stored entries 4, 5, 6 and 7, giving 5, 6, 7 and 8, and the three slots beyond the
        // stored 18 are zero. The table is the same for the three muscle clip versions, because
        // the stored pose does not change with them.
        const float wantX[21] = {1, 2, 3, 4, 5, 5, 7, 8, 9, 6, 11, 12, 13, 7, 15, 16, 17, 8, 0, 0, 0};
        for (int i = 0; i < 21; ++i)
            EXPECT_EQ(wantX[i], t[i].x) << version << " translation " << i;
        // Fatal, like the two checks after it, because the next lines go through these pointers
        // and index three entries.
        ASSERT_FALSE(muscle->m_Clip.IsNull());
        const kinetra::ValueArrayConstant* binding = muscle->m_Clip->m_Binding.Get();
        ASSERT_NE(nullptr, binding);
        ASSERT_EQ(3u, binding->m_ValueArray.Size());
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(5u, binding->m_ValueArray.Begin()[i].m_ID);
            EXPECT_EQ(10u, binding->m_ValueArray.Begin()[i].m_Type);
        }
        DestroyObject(clip);
    }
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
        // The slope grows with the time, so the y components span 0 to 1.25. That range sets the
        // size of a quantization step in the tolerances below.
        key.inSlope = key.outSlope = Quaternionf(0, t, 0, 0);
        curve.GetKeys().push_back(key);
    }
    CompressedAnimationCurve packed;
    packed.CompressQuatCurve("a", curve);
    uint32_t steps[3];
    ASSERT_TRUE(packed.m_Times.UnpackInts(steps));
    // Key 1 is (0.5 - 0) * 100 = 50 steps after key 0, and key 2 is (1.25 - 0.5) * 100 = 75 after
    // key 1. Absolute times would give 125 for the last one.
    EXPECT_EQ(steps[1], 50u);
    EXPECT_EQ(steps[2], 75u) << "each time is the step from the key before";
    // Three keys with four components each make 12. Storing in- and out-slopes apart doubles this
    // to 24, as the second half of the test shows.
    EXPECT_EQ(packed.m_Slopes.m_NumItems, 12u) << "equal in- and out-slopes are stored once";
    EXPECT_EQ(packed.m_Slopes.m_BitSize, 6);

    core::string path;
    AnimationCurveQuaternion back;
    ASSERT_TRUE(packed.DecompressQuatCurve(path, back));
    ASSERT_EQ(back.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(back.GetKey(2).time, 1.25f);
    // Six bits divide the range into 63 steps, so the tolerance is one step of the range 0 to
    // 1.25, about 0.02.
    EXPECT_NEAR(back.GetKey(2).outSlope.y, 1.25f, 1.25f / 63);

    // One differing component in one key is enough to make the whole curve store both sets of
    // slopes. It also widens the range to -1 to 1.25, so a step becomes 2.25 / 63, about 0.036.
    curve.GetKey(1).outSlope.y = -1.0f;
    // Packs into the same object again. The counts must be replaced and not added to: the next
    // check expects 24 items, not 36.
    packed.CompressQuatCurve("a", curve);
    EXPECT_EQ(packed.m_Slopes.m_NumItems, 24u);
    ASSERT_TRUE(packed.DecompressQuatCurve(path, back));
    EXPECT_NEAR(back.GetKey(1).outSlope.y, -1.0f, 2.25f / 63);
    EXPECT_NEAR(back.GetKey(1).inSlope.y, 0.5f, 2.25f / 63);
}

TEST(CompressedRotationCurve, AKeyCountTheStoredValuesCannotHoldFailsBeforeAnyKeyIsMade)
{
    // A few stored bytes claiming millions of keys: zero-bit times and
    // slopes need no data, but every key's rotation takes four bytes.
    const uint32_t keys = 1u << 22;
    CompressedAnimationCurve packed;
    packed.m_Times.m_NumItems = keys;
    packed.m_Values.m_NumItems = keys;
    // Eight bytes are enough for two rotations, against the 4194304 that the counts claim.
    packed.m_Values.m_Data.resize_initialized(8, static_cast<uint8_t>(0));
    // Four components per key is the count of slopes stored once, so it agrees with the number of
    // keys. The lack of rotation data is then what has to stop the unpacking.
    packed.m_Slopes.m_NumItems = keys * 4;
    BaseAllocator* overflow = MemoryManager::GetAllocatorForLabel(kMemTempOverflow);
    ASSERT_NE(overflow, nullptr);
    // The peak is compared because it does not fall when memory is released: a buffer taken and
    // given back inside the call would still show. Room for all the keys would be 4194304 * 16
    // bytes, or 64 MiB.
    const size_t peakBefore = overflow->GetPeakAllocatedBytes();
    core::string path;
    AnimationCurveQuaternion back;
    EXPECT_FALSE(packed.DecompressQuatCurve(path, back));
    EXPECT_EQ(back.GetKeyCount(), 0);
    EXPECT_LT(overflow->GetPeakAllocatedBytes(), peakBefore + keys * sizeof(Quaternionf))
        << "no room was taken for keys the data cannot hold";
}

namespace
{
// Older stored clips, with only the fields the conversions look at.
struct OldFloatCurve
{
    core::string attribute;
    // Stored as a plain number. The value -1 stands for a curve without a class, which reads back
    // as a null type.
    int32_t classID = -1;
    static const char* GetTypeString() { return "FloatCurve"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(attribute, "attribute");
        // The number is written under the type name "Type*", so the tree shows the field as stored
        // clips have it while the struct needs no real type to point at.
        transfer.TransferWithTypeString(classID, "classID", "Type*");
    }
};

// A curve of a layout without the class id.
struct OldBareCurve
{
    core::string attribute;
    static const char* GetTypeString() { return "FloatCurve"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(attribute, "attribute");
    }
};

struct OldGenericBinding
{
    int32_t classID = -1;
    static const char* GetTypeString() { return "GenericBinding"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        // Version 1 of the binding names its field classID; the conversion has to carry the number
        // over into typeID.
        transfer.SetVersion(1);
        transfer.TransferWithTypeString(classID, "classID", "Type*");
    }
};

struct OldBindingConstant
{
    dynamic_array<OldGenericBinding> genericBindings;
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
    }
};

struct OldClip
{
    // The flags below decide which fields exist at all, not just their values. An absent field is
    // missing from the tree too, which is how the reader tells it from one stored as false. They
    // must not change between building the tree and writing the bytes.
    int version = 6;
    bool hasLegacy = false, legacy = false;
    bool hasUseCompression = false, useCompression = false;
    bool hasAnimationType = false;
    int32_t animationType = 1;
    dynamic_array<OldFloatCurve> curves;
    bool bare = false;
    dynamic_array<OldBareCurve> bareCurves;
    OldBindingConstant bindings;
    static const char* GetTypeString() { return "AnimationClip"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        if (hasLegacy)
            transfer.Transfer(legacy, "m_Legacy");
        if (hasUseCompression)
            transfer.Transfer(useCompression, "m_UseCompression");
        // Closes the run of zero, one or two flag bytes, so the curves start aligned whichever
        // flags are present.
        transfer.Align();
        // Both branches use the name "m_FloatCurves"; what differs in the tree is whether the
        // elements have a class id.
        if (bare)
            transfer.Transfer(bareCurves, "m_FloatCurves");
        else
            transfer.Transfer(curves, "m_FloatCurves");
        if (hasAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
        transfer.Transfer(bindings, "m_ClipBindingConstant");
    }
};

// Returns void because a fatal check needs that. A failure ends this helper and not the test that
// called it, so the caller's own checks still run. The clip is read over, not emptied first, and
// two cases below depend on that.
void ReadOld(OldClip& old, AnimationClip& clip)
{
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "AnimationClip", tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, clip));
}

OldFloatCurve Curve(const char* attribute, int32_t classID)
{
    OldFloatCurve c;
    c.attribute = attribute;
    c.classID = classID;
    return c;
}
}

TEST_F(AnimationStoredFormTest, OlderClipDataReadsConverted)
{
    // Root-motion names before version 5, on the animator's curves only.
    struct RenameCase
    {
        int version;
        const char* expected;
    } const renames[] = {{4, "RootQ.w"}, {5, "MotionQ.w"}, {6, "MotionQ.w"}};
    for (const RenameCase& c : renames)
    {
        OldClip old;
        old.version = c.version;
        // The class id 95 marks the animator's curve, which is renamed below version 5. The next
        // curve has another class and a name of the same family, so it shows that the name alone
        // does not decide.
        old.curves.push_back(Curve("MotionQ.w", 95));
        old.curves.push_back(Curve("MotionT.x", 1));
        AnimationClip* clip = NewClip("old");
        ReadOld(old, *clip);
        ASSERT_EQ(2u, clip->GetFloatCurves().size());
        EXPECT_EQ(c.expected, clip->GetFloatCurves()[0].attribute) << "version " << c.version;
        EXPECT_EQ("MotionT.x", clip->GetFloatCurves()[1].attribute) << "not the animator's curve";
    }

    // The legacy flag of data before version 6 comes from the animation type.
    struct LegacyCase
    {
        int version;
        bool hasLegacy, legacy, hasType;
        int32_t type;
        // The rows in order: with neither field stored, version 5 gives legacy; type 2 gives not
        // legacy; type 1 wins over a stored false flag. From version 6 the stored flag wins over
        // type 1, and a stored true flag needs no type.
        bool expected;
    } const legacies[] = {
        {5, false, false, false, 1, true}, {5, false, false, true, 2, false}, {5, true, false, true, 1, true},
        {6, true, false, true, 1, false},  {6, true, true, false, 1, true},
    };
    for (const LegacyCase& c : legacies)
    {
        OldClip old;
        old.version = c.version;
        old.hasLegacy = c.hasLegacy;
        old.legacy = c.legacy;
        old.hasAnimationType = c.hasType;
        old.animationType = c.type;
        AnimationClip* clip = NewClip("old");
        // Starts from the opposite value, so a read that leaves the flag alone fails the check.
        clip->SetLegacy(!c.expected);
        ReadOld(old, *clip);
        EXPECT_EQ(c.expected, clip->GetLegacy()) << "version " << c.version << " type " << c.type;
    }

    // The old compression name, unknown and absent class ids, an old
    // binding's class id and a clip stored without a muscle clip.
    OldClip old;
    old.hasUseCompression = true;
    old.useCompression = true;
    old.curves.push_back(Curve("a", 987654));
    old.curves.push_back(Curve("b", -1));
    OldGenericBinding binding;
    binding.classID = 95;
    old.bindings.genericBindings.push_back(binding);
    AnimationClip* clip = NewClip("old");
    ReadOld(old, *clip);
    EXPECT_TRUE(clip->GetCompressed());
    ASSERT_EQ(2u, clip->GetFloatCurves().size());
    // An id that no class has must still give a type object that keeps the number, so the curve
    // does not lose track of its class. The id -1 gives null instead.
    ASSERT_NE(nullptr, clip->GetFloatCurves()[0].classID);
    EXPECT_EQ(987654, clip->GetFloatCurves()[0].classID->GetPersistentTypeID());
    EXPECT_EQ(nullptr, clip->GetFloatCurves()[1].classID);
    ASSERT_EQ(1u, clip->GetBindingConstant().genericBindings.size());
    EXPECT_EQ(95, clip->GetBindingConstant().genericBindings[0].typeID);
    // A non-null pointer does not mean that the clip has muscle data: here the pointer leads to a
    // default one, while the size is 0 and HasMuscleClip is false.
    EXPECT_NE(nullptr, clip->GetMuscleClipPointer()) << "a default muscle clip";
    EXPECT_EQ(0u, clip->GetMuscleClipSize());
    EXPECT_FALSE(clip->HasMuscleClip());

    // A curve stored without a class id has none, whatever the curve read
    // over it had.
    OldClip noClass;
    noClass.bare = true;
    noClass.bareCurves.push_back(OldBareCurve{"c"});
    // Reads over the clip from the previous case, whose first curve has the type for 987654. The
    // list shrinks from two curves to one, and a reused first element must not keep that type.
    ReadOld(noClass, *clip);
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    EXPECT_EQ("c", clip->GetFloatCurves()[0].attribute);
    EXPECT_EQ(nullptr, clip->GetFloatCurves()[0].classID);
}

TEST_F(AnimationStoredFormTest, TheTreeOmitsCompressedRotationsOnlyForACompressedClipWithTheFlag)
{
    struct Case
    {
        bool compressed;
        TransferInstructionFlags flags;
        // The compressed rotations are left out when the clip is compressed and the flag is given
        // together. Either one alone keeps them in the tree.
        bool expected;
    } const cases[] = {
        {true, static_cast<TransferInstructionFlags>(0x2000000), false},
        {false, static_cast<TransferInstructionFlags>(0x2000000), true},
        {true, kNoTransferInstructionFlags, true},
    };
    for (const Case& c : cases)
    {
        AnimationClip* clip = NewClip("tree");
        clip->SetCompressed(c.compressed);
        TypeTree tree;
        // The tree is made from this clip and not from its class alone, so the clip's compression
        // setting can change which fields it has.
        GenerateObjectTypeTree(*clip, tree, c.flags);
        bool rotations = false, compressed = false;
        // Walks the direct children of the root, where the clip's own fields are; a field of the
        // same name deeper in the tree would not count.
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        {
            rotations = rotations || strcmp(child.Name(), "m_RotationCurves") == 0;
            compressed = compressed || strcmp(child.Name(), "m_CompressedRotationCurves") == 0;
        }
        EXPECT_TRUE(rotations);
        EXPECT_EQ(c.expected, compressed) << "compressed " << c.compressed << " flags " << c.flags;
    }
}

TEST_F(AnimationStoredFormTest, WritingACompressedClipWarnsOnceOfNegativeKeysAndBindingsPadToFourBytes)
{
    struct Case
    {
        std::vector<float> starts;
        // Two of the three curves in the first case start below zero, yet one warning is expected:
        // it is given per write, not per curve. The first curve starts at 0, so the check has to
        // look past it. A start of -0.000005 is close enough to zero to pass without a warning.
        int expected;
    } const cases[] = {{{0.0f, -0.5f, -1.0f}, 1}, {{-0.000005f}, 0}, {{0.0f}, 0}};
    // Compared as a whole by CountExactly, so the clip's name "negative" in the text has to match
    // the name given to NewClip below.
    const char* message = "Animation Clip negative contains negative time keys. This may cause your animation to look wrong, as negative time "
                          "keys are not supported in compressed animation clips!";
    for (const Case& c : cases)
    {
        AnimationClip* clip = NewClip("negative");
        clip->SetCompressed(true);
        for (float start : c.starts)
        {
            QuaternionCurve rotation;
            rotation.curve = RotationCurve(start, Quaternionf(0, 0, 0, 1), start + 1, Quaternionf(0, 0, 0, 1));
            clip->GetRotationCurves().push_back(rotation);
        }
        LogCapture::Clear();
        Write(*clip);
        EXPECT_EQ(c.expected, LogCapture::CountExactly(message)) << "first start " << c.starts[0];
    }

    AnimationClip* clip = NewClip("bindings");
    // Measured with no bindings, so the difference below is the bindings' share alone: three
    // default entries of 28 bytes each, 84 in all. An entry without its padding would make the
    // growth smaller.
    const size_t none = Write(*clip).size();
    for (int i = 0; i < 3; ++i)
        clip->GetBindingConstant().genericBindings.push_back(GenericBinding());
    EXPECT_EQ(none + 3 * 28, Write(*clip).size());
}

TEST_F(AnimationStoredFormTest, AWriterMakesTheMissingMuscleClipInOneBlockOfTheStoredSize)
{
    // Without a muscle clip, the writer makes one as a reader of the same
    // bytes would: a block of "m_MuscleClipSize" bytes first.
    AnimationClip* clip = NewClip("sized");
    // Twice the size of the struct, so a block made to fit the struct alone would fail the
    // capacity check.
    clip->SetMuscleClipSize(2 * sizeof(kinetra::ClipMuscleConstant));
    ASSERT_EQ(nullptr, clip->GetMuscleClipPointer());
    Write(*clip);
    ASSERT_NE(nullptr, clip->GetMuscleClipPointer());
    const orvane::memory::ChainedAllocator::Block* first = clip->GetBlobAllocator().GetFirstBlock();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2 * sizeof(kinetra::ClipMuscleConstant), first->capacity);
    // The muscle clip lies at the very start of the first block, which shows that the block was
    // made for it and that nothing was allocated ahead of it.
    EXPECT_EQ(static_cast<void*>(first->dataStart), static_cast<void*>(clip->GetMuscleClipPointer()));
    // Its curve data and their binding table are made zeroed and kept too.
    const kinetra::Clip* data = clip->GetMuscleClipPointer()->m_Clip.Get();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0u, data->m_StreamedClip.curveCount);
    EXPECT_EQ(0u, data->m_DenseClip.m_CurveCount);
    const kinetra::ValueArrayConstant* binding = data->m_Binding.Get();
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(0u, binding->m_ValueArray.count);
    // A second write finds them and makes nothing more.
    const size_t bytes = Write(*clip).size();
    // An equal address shows that the existing data was kept; a second write that made new data
    // would move the pointer and use up more of the blob's memory.
    EXPECT_EQ(data, clip->GetMuscleClipPointer()->m_Clip.Get());
    EXPECT_EQ(bytes, Write(*clip).size());
}

TEST_F(AnimationStoredFormTest, ADestroyedClipLeavesTheStatesThatPlayedItWithoutAClip)
{
    AnimationClip* clip = NewClip("shared");
    AddEventAt(*clip, 0.5f, "Half");
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Animation* first = NewAnimated("first", {clip});
    Animation* second = NewAnimated("second", {clip});
    // A state is found by its clip's name. Each component makes its own state for the shared clip,
    // so destroying the clip has to reach both.
    AnimationState* states[2] = {first->GetState("shared"), second->GetState("shared")};
    for (AnimationState* state : states)
    {
        ASSERT_NE(nullptr, state);
        EXPECT_NE(0, state->GetFlags() & AnimationState::kHasEvents);
        // Takes away the changes noted so far, so a kRebind seen after the clip is gone comes from
        // its destruction and not from the setup.
        state->TakeDirtyMask();
    }
    // The components stay alive, so the state pointers remain valid and can be checked after the
    // clip has gone.
    DestroyObjectImmediate(clip);
    for (AnimationState* state : states)
    {
        EXPECT_EQ(nullptr, state->GetClip());
        EXPECT_EQ(0, state->GetFlags() & AnimationState::kHasEvents);
        EXPECT_NE(0, state->TakeDirtyMask() & AnimationState::kRebind);
    }
    // The states go with their components after the clip, touching nothing of it.
    DestroyObjectImmediate(&first->GetGameObject());
    DestroyObjectImmediate(&second->GetGameObject());
}
