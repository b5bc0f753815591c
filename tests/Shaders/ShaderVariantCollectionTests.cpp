#include <gtest/gtest.h>

#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "tests/Shaders/MaterialTestSupport.h"

namespace
{
ShaderVariantCollection* NewCollection()
{
    return static_cast<ShaderVariantCollection*>(Object::Produce(TypeOf<ShaderVariantCollection>(), TypeOf<ShaderVariantCollection>(), 0,
                                                                 kMemBaseObject, kCreateObjectDefault));
}

ShaderVariantInfo Variant(const char* keywords, int passType)
{
    ShaderVariantInfo info;
    info.keywords.ParseString(keywords);
    info.passType = passType;
    return info;
}

// A device that answers as the null device does.
class NullRendererDevice : public ProgramMakingDevice
{
public:
    NullRendererDevice() { m_Renderer = 4; }
};

class ShaderVariantCollectionTest : public MaterialTest
{
};

class NullDeviceVariantCollectionTest : public MaterialTest
{
protected:
    GfxDevice& Device() override { return device; }
    NullRendererDevice device;
};
} // namespace

TEST_F(ShaderVariantCollectionTest, StoredFormKeepsVariantsInOrderWithTheirKeywords)
{
    Shader* a = MakeTestShader("Test/A");
    Shader* b = MakeTestShader("Test/B");
    ShaderVariantCollection* collection = NewCollection();
    ShaderVariantCollection::ShaderMap& shaders = collection->GetShadersForLoading();
    shaders[PPtr<Shader>(a)].variants.items = {Variant("FOG_LINEAR _EMISSION", 0), Variant("", 4),
                                               Variant("FOG_LINEAR _EMISSION", 0)};
    shaders[PPtr<Shader>(b)].variants.items = {Variant("MY_COLLECTED_KEYWORD", 14)};

    ShaderVariantCollection* read = NewCollection();
    ReadStreamed(WriteStreamed(*collection), *read);
    ASSERT_EQ(2u, read->GetShaders().size());
    const auto& first = read->GetShaders().at(PPtr<Shader>(a)).variants.items;
    ASSERT_EQ(3u, first.size()) << "duplicates are kept";
    EXPECT_EQ(shaders[PPtr<Shader>(a)].variants.items[0].keywords, first[0].keywords);
    EXPECT_EQ(first[0].keywords, first[2].keywords);
    EXPECT_TRUE(first[1].keywords == ShaderKeywordSet());
    EXPECT_EQ(4, first[1].passType);
    const auto& second = read->GetShaders().at(PPtr<Shader>(b)).variants.items;
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(14, second[0].passType);
    core::string text;
    second[0].keywords.ToString(text);
    EXPECT_EQ(core::string("MY_COLLECTED_KEYWORD"), text);
    // Keys are ordered by instance id.
    EXPECT_LT(read->GetShaders().begin()->first.GetInstanceID(), read->GetShaders().rbegin()->first.GetInstanceID());
    DestroyObject(collection);
    DestroyObject(read);
}

TEST_F(NullDeviceVariantCollectionTest, WarmUpOnTheNullDeviceDrawsNothingButCounts)
{
    ShaderVariantCollection* collection = NewCollection();
    collection->GetShadersForLoading()[PPtr<Shader>(MakeTestShader("Test/Null"))].variants.items = {Variant("", 0)};
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(0, device.dynamicVBOCreates);
    EXPECT_FALSE(device.IsInsideFrame()) << "the frame it began is ended";
    DestroyObject(collection);
}

TEST_F(ShaderVariantCollectionTest, AnEmptyCollectionIsWarmedUpOnce)
{
    ShaderVariantCollection* collection = NewCollection();
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    // A shader added later is not warmed up: the first call counted.
    collection->GetShadersForLoading()[PPtr<Shader>(MakeTestShader("Test/Late"))].variants.items = {Variant("", 0)};
    collection->WarmUp();
    EXPECT_EQ(0, static_cast<TestGfxDevice&>(Device()).dynamicVBOCreates);
    DestroyObject(collection);
}
