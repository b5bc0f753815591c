#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
template<class T>
dynamic_array<UInt8> Write(T& value)
{
    dynamic_array<UInt8> data;
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(value, T::GetTypeString());
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

template<class T>
UInt64 Read(const dynamic_array<UInt8>& data, T& value)
{
    MemoryCacheReader cacher(data);
    BinaryStreamReader reader(kNoTransferInstructionFlags);
    reader.GetCachedReader().InitRead(cacher, 0, data.size());
    reader.TransferRoot(value, T::GetTypeString());
    return reader.GetCachedReader().End();
}

template<class T>
std::string FieldNames(T& value)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &value, sizeof(T));
    builder.TransferRoot(value, T::GetTypeString());
    std::string names;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        names += std::string(it.Name()) + ":" + it.Type() + " ";
    return names;
}
}

TEST(Transfer, AnimationCurveRoundTrip)
{
    AnimationCurve curve;
    Keyframe a(0.0f, 1.0f), b(2.0f, 3.0f);
    a.outSlope = 0.5f;
    b.inSlope = -1.0f;
    curve.AddKey(a);
    curve.AddKey(b);
    curve.SetPreInfinity(2);
    curve.SetPostInfinity(4);
    curve.SetRotationOrder(1);
    EXPECT_EQ("m_Curve:vector m_PreInfinity:int m_PostInfinity:int m_RotationOrder:int ", FieldNames(curve));

    dynamic_array<UInt8> data = Write(curve);
    EXPECT_EQ(4u + 2u * 16u + 12u, data.size());

    AnimationCurve back;
    back.Evaluate(0.5f);  // the cache must not survive the read
    EXPECT_EQ(data.size(), Read(data, back));
    ASSERT_EQ(2, back.GetKeyCount());
    EXPECT_EQ(0.5f, back.GetKey(0).outSlope);
    EXPECT_EQ(-1.0f, back.GetKey(1).inSlope);
    EXPECT_EQ(1, back.GetPreInfinityInternal());
    EXPECT_EQ(0, back.GetPostInfinityInternal());
    EXPECT_EQ(1, back.GetRotationOrder());
    EXPECT_EQ(curve.Evaluate(0.7f), back.Evaluate(0.7f));
}

TEST(Transfer, GradientRoundTripAndRepair)
{
    Gradient g;
    Gradient::ColorKey keys[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 3);
    g.SetMode(Gradient::kGradientModeFixed);
    const std::string names = FieldNames(g);
    EXPECT_EQ(0u, names.find("key0:ColorRGBA key1:ColorRGBA"));
    EXPECT_NE(std::string::npos, names.find("ctime7:UInt16 atime0:UInt16"));
    EXPECT_NE(std::string::npos, names.find("atime7:UInt16 m_Mode:int m_NumColorKeys:UInt8 m_NumAlphaKeys:UInt8 "));

    dynamic_array<UInt8> data = Write(g);
    EXPECT_EQ(8u * 16u + 16u + 16u + 4u + 4u, data.size());
    Gradient back;
    EXPECT_EQ(data.size(), Read(data, back));
    EXPECT_EQ(3, back.GetNumColorKeys());
    EXPECT_EQ(32768, back.GetColorTime(1));
    EXPECT_EQ(Gradient::kGradientModeFixed, back.GetMode());
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), back.GetKey(1));

    // Key counts outside 2..8 in the data are repaired on reading.
    data[8 * 16 + 32 + 4] = 200;
    data[8 * 16 + 32 + 5] = 1;
    EXPECT_EQ(data.size(), Read(data, back));
    EXPECT_EQ(8, back.GetNumColorKeys());
    EXPECT_EQ(2, back.GetNumAlphaKeys());
}
