// The shared value layout of a set of clips, the module interface and the
// state network provider.

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "tests/Animation/AnimationTestSupport.h"

namespace
{
// The attribute picks which part of the transform is bound, and with it the number of curves the
// binding takes: 1 stands for a position here, 2 for a quaternion rotation and 4 for an Euler
// rotation. For Euler bindings customType carries the rotation order, which the layout reports
// back through rotationOrders.
GenericBinding TransformBindingOf(uint32_t path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.typeID = 4;
    b.customType = customType;
    return b;
}

// A type ID other than the one TransformBindingOf uses makes the layout treat the binding as a
// plain float, which takes exactly one curve.
GenericBinding FloatBindingOf(uint32_t path, uint32_t attribute)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.typeID = 23;
    return b;
}

// A muscle clip with `varying` streamed curves and the constant values.
void GiveMuscleClip(AnimationClip& clip, uint32_t varying, std::initializer_list<float> constants, std::initializer_list<GenericBinding> bindings)
{
    kinetra::ClipMuscleConstant* muscle = clip.CreateMuscleClip(512);
    // The storage comes from the clip's own blob allocator and the object is constructed in place,
    // so there is no matching delete here.
    kinetra::Clip* data = static_cast<kinetra::Clip*>(clip.GetBlobAllocator().Allocate(sizeof(kinetra::Clip), alignof(kinetra::Clip)));
    new (data) kinetra::Clip();
    // Streamed curves take the first curve indices and the constants follow them. With varying = 1
    // and three constants, curve 0 is streamed and curves 1 to 3 read constants 0 to 2.
    data->m_StreamedClip.curveCount = varying;
    // An empty list leaves the constant clip as its constructor made it, so every curve of the
    // clip is a streamed one.
    if (constants.size())
    {
        float* values = static_cast<float*>(clip.GetBlobAllocator().Allocate(sizeof(float) * constants.size(), 4));
        size_t i = 0;
        for (float v : constants)
            values[i++] = v;
        data->m_ConstantClip.data.count = static_cast<uint32_t>(constants.size());
        data->m_ConstantClip.data.data.Set(values);
    }
    muscle->m_Clip.Set(data);
    clip.SetMuscleClipSize(512);
    // The order matters: each binding takes the next free curves. A float followed by a position
    // owns curve 0 and then curves 1 to 3.
    for (const GenericBinding& b : bindings)
        clip.GetBindingConstant().genericBindings.push_back(b);
}
}

class ClipSetBindingsTest : public AnimationTest
{
protected:
    // A set has to be destroyed with the allocator that built it, so both calls in each test go
    // through this one.
    orvane::memory::OrvaneAllocator m_Allocator{kMemAnimation};
};

TEST_F(ClipSetBindingsTest, CurveCountsOfTransformBindings)
{
    // Indexed by the attribute: attribute 2 needs four curves for a quaternion, while 4 needs
    // three for Euler angles.
    const int expected[] = {1, 3, 4, 3, 3, 1};
    for (uint32_t a = 0; a < 6; ++a)
        EXPECT_EQ(kinetra::GetTransformBindingCurveCount(a), expected[a]) << a;
}

// Both clips turn the object at path 77, one with a quaternion and one with Euler angles. The set
// must merge them into one rotation, while each clip's map still tells which kind of curve feeds
// it.
TEST_F(ClipSetBindingsTest, QuaternionAndEulerRotationsShareOneSlot)
{
    AnimationClip* a = NewClip("a");
    AnimationClip* b = NewClip("b");
    GiveMuscleClip(*a, 4, {}, {TransformBindingOf(77, 2)});
    GiveMuscleClip(*b, 3, {}, {TransformBindingOf(77, 4, 3)});
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.push_back(a);
    // A null clip keeps its place in the list, so b is found at maps[2] and maps[1] stays empty.
    clips.push_back(nullptr);
    clips.push_back(b);
    kinetra::ClipSetBindings* set = kinetra::BuildClipSetBindings(clips, m_Allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->rotationCount, 1u);
    EXPECT_EQ(set->transformBindingCount, 1u);
    EXPECT_EQ(set->varyingTransformCount, 1u);
    const kinetra::ClipCurveMap* maps = set->clipSet->clips;
    // An entry holds the index of the first curve that feeds the slot, and -1 means the clip has
    // no such curve. Index 0 is therefore a real curve.
    EXPECT_EQ(maps[0].rotations[0], 0);
    EXPECT_EQ(maps[0].eulers[0], -1);
    EXPECT_EQ(maps[2].rotations[0], -1);
    EXPECT_EQ(maps[2].eulers[0], 0);
    // This is the customType given to b's Euler binding.
    EXPECT_EQ(maps[2].rotationOrders[0], 3);
    EXPECT_EQ(maps[1].clip, nullptr);
    EXPECT_EQ(maps[1].positions, nullptr);
    EXPECT_EQ(maps[1].curveCount, 0);
    EXPECT_EQ(maps[0].curveCount, 4);
    EXPECT_EQ(set->clipSet->gravityWeightIndex, -1);
    kinetra::DestroyClipSetBindings(set, m_Allocator);
}

TEST_F(ClipSetBindingsTest, ConstantPositionsWithinTheToleranceBecomeDefaults)
{
    // One difference lies below the 0.000001 tolerance and one above it, so the same two clips are
    // laid out once as constant and once as varying.
    for (float difference : {0.0000005f, 0.00001f})
    {
        AnimationClip* a = NewClip("a");
        AnimationClip* b = NewClip("b");
        // The streamed float shifts a's position to curves 1 to 3, whereas b has no streamed curve
        // and its position starts at curve 0. The constants must be compared by value after each
        // clip's own offset is taken off.
        GiveMuscleClip(*a, 1, {1, 2, 3}, {FloatBindingOf(5, 9), TransformBindingOf(8, 1)});
        GiveMuscleClip(*b, 0, {1 + difference, 2, 3}, {TransformBindingOf(8, 1)});
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        clips.push_back(a);
        clips.push_back(b);
        kinetra::ClipSetBindings* set = kinetra::BuildClipSetBindings(clips, m_Allocator);
        const bool constant = difference < 0.000001f;
        EXPECT_EQ(set->varyingTransformCount, constant ? 0u : 1u) << difference;
        // A constant position gives three defaults, one for each of x, y and z. A varying one
        // stores none.
        EXPECT_EQ(set->defaultValueCount, constant ? 3u : 0u);
        if (constant)
        {
            EXPECT_FLOAT_EQ(set->defaultValues[0], 1.0f);
        }
        EXPECT_EQ(set->floatBindingCount, 1u);
        // Varying bindings come first in the value table order: the float
        // binding's entry, then the transform.
        const kinetra::ValueArrayConstant* values = set->clipSet->values;
        // The table has one entry for each binding and not for each curve: the position's three
        // curves share the second entry.
        ASSERT_EQ(values->m_ValueArray.Size(), 2u);
        EXPECT_EQ(values->m_ValueArray.Begin()[0].m_Type, 1u);
        EXPECT_EQ(values->m_ValueArray.Begin()[1].m_Type, 6u);
        kinetra::DestroyClipSetBindings(set, m_Allocator);
    }
}

TEST_F(ClipSetBindingsTest, AConstantIndexBeyondTheConstantValuesCountsAsVarying)
{
    AnimationClip* a = NewClip("a");
    // One varying float curve, then a position whose three constants are
    // not all stored.
    GiveMuscleClip(*a, 1, {1, 2}, {FloatBindingOf(5, 9), TransformBindingOf(8, 1)});
    // This raises the highest curve index the clip refers to far beyond its bindings, which end at
    // curve 3.
    a->GetMuscleClip()->m_IndexArray[20] = 40;
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.push_back(a);
    kinetra::ClipSetBindings* set = kinetra::BuildClipSetBindings(clips, m_Allocator);
    // With one streamed curve, curve 3 would read constant 3 - 1 = 2, but only constants 0 and 1
    // are stored. The position must then not be folded into defaults.
    EXPECT_EQ(set->varyingTransformCount, 1u);
    EXPECT_EQ(set->defaultValueCount, 0u);
    // The count is the highest index in use plus one: 40 + 1 = 41.
    EXPECT_EQ(set->clipSet->clips[0].curveCount, 41);
    kinetra::DestroyClipSetBindings(set, m_Allocator);
}

TEST_F(ClipSetBindingsTest, TheModuleInterfaceAndTheNetworkProvider)
{
    CallbackArray1<void*>& cacheBuilt = GetEngineCallbacks().scriptClassCacheBuilt;
    // Unregistering first gives the test a known start, whether or not the module was registered
    // before it.
    UnregisterAnimationModuleInterface();
    EXPECT_EQ(GetIAnimation(), nullptr);
    EXPECT_FALSE(cacheBuilt.IsRegistered(&SetAnimationScriptCacheFlags));
    RegisterAnimationModuleInterface();
    ASSERT_NE(GetIAnimation(), nullptr) << "published while the module is registered";
    EXPECT_TRUE(cacheBuilt.IsRegistered(&SetAnimationScriptCacheFlags));
    // Destroying a null evaluator must be accepted and leave the pointer null.
    AnimatedPropertyEvaluator* evaluator = nullptr;
    GetIAnimation()->DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(evaluator, nullptr);
    EXPECT_EQ(GetIAnimation()->CreateAnimatedPropertyEvaluator(nullptr, nullptr), nullptr);
    int16_t out[3] = {5, 5, 5};
    EXPECT_FALSE(GetIAnimation()->MapBonesToAvatarSkeleton(nullptr, nullptr, 0, out)) << "no avatar";

    AnimationClip* clip = NewClip("walk");
    AddPositionCurve(*clip, "", LinearVector(0, Vector3f(0, 0, 0), 2, Vector3f(1, 0, 0)));
    // One clip gives one state, so a single record is enough for the write and the read below.
    Animation* animation = NewAnimated("net", {clip});
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(provider->GetStateCount(*animation), 1);
    AnimationStateNetworkRecord written{true, 0.5f, 1.25f};
    provider->WriteStates(*animation, &written, 1);
    // All three fields start out different from the written record, so the matches below can only
    // come from the animation's state.
    AnimationStateNetworkRecord read{false, 0, 0};
    provider->ReadStates(*animation, &read, 1);
    EXPECT_TRUE(read.enabled);
    EXPECT_FLOAT_EQ(read.weight, 0.5f);
    EXPECT_FLOAT_EQ(read.time, 1.25f);
    // Unregistering withdraws the network provider together with the interface, as the two checks
    // below confirm.
    UnregisterAnimationModuleInterface();
    EXPECT_EQ(GetIAnimation(), nullptr);
    EXPECT_EQ(GetAnimationStateNetworkProvider(), nullptr);
}
