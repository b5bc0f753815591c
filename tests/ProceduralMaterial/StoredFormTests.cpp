// The stored forms of procedural materials and textures: the current
// layout read back, the older layout with one size, and the fix-ups a read
// makes.

#include "tests/ProceduralMaterial/ProceduralTestSupport.h"

#include <string>

#include "Runtime/Serialize/TransferInstantiation.h"
#include "tests/ProceduralMaterial/OldProceduralMaterial.h"
#include "tests/Support/StoredForm.h"

namespace
{
// The type of the first node of that name anywhere in the tree.
std::string TypeOfNode(const TypeTree& tree, const char* name)
{
    // Nodes are scanned in index order and the first match wins, so for a name that occurs more
    // than once in the tree the answer is the type of its earliest node.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        if (std::string(it.Name()) == name)
            return it.Type();
    }
    // No node has that name. The empty result lets a test assert that a field is absent from the
    // tree.
    return std::string();
}

// Adds to the procedural fixture a way to make a named, otherwise untouched material, used both as
// the source of a write and as the target of a read.
class StoredFormTest : public ProceduralTest
{
protected:
    ProceduralMaterial* NewMaterial()
    {
        // Produce is given the type record of the class that is cast to, which is what makes the
        // unchecked static_cast valid.
        ProceduralMaterial* m = static_cast<ProceduralMaterial*>(
            Object::Produce(TypeOf<ProceduralMaterial>(), TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The tests expect this name back as the prototype name, so changing it here breaks their
        // checks.
        m->SetName("stored");
        return m;
    }
};
} // namespace

TEST_F(StoredFormTest, AMaterialReadsBackWhatItWrote)
{
    SubstanceArchive* archive = MakeArchive({BricksGraph()});
    ProceduralMaterial* source = NewMaterial();
    source->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
    source->SetLoadingBehavior(kSubstanceGenerateAtLoadCached);
    // Two flags go in so that the write can be seen to drop one and keep the other.
    source->SetFlags(kSubstanceReadable | kSubstanceInputChangedAfterLoad);
    source->SetAnimationUpdateRate(100);
    // One byte that is not zero keeps the hash comparison after the read from passing on two
    // untouched hashes.
    source->GetData().m_Hash.hashData.bytes[3] = 7;
    std::vector<SubstanceInput> inputs = BricksInputs(0.25f, 0.5f, 0.75f);
    // A hint flag and a lasting one are mixed here, and the force-push flag is left out. After the
    // read the hint must be gone, the clamp kept and the force-push added.
    inputs[1].flags = kSubstanceInputHintNext | kSubstanceInputClamp;
    inputs[1].componentLabels.push_back(core::string("R"));
    inputs[1].enumValues.push_back(SubstanceEnumItem{3, core::string("three")});
    for (const SubstanceInput& input : inputs)
        source->GetData().m_Inputs.push_back(input);
    ProceduralTexture* output = MakeTexture({1, kDiffuseOutput});
    source->GetTextures().push_back(PPtr<ProceduralTexture>(output));

    // The tree and the bytes are filled by one write and belong together: the bytes can be read
    // back only with the tree that describes them.
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(*source, source->GetType()->className, tree, bytes);
    // Writing forgets, in memory, that an input changed after load.
    EXPECT_EQ(source->GetFlags() & kSubstanceInputChangedAfterLoad, 0u);
    EXPECT_EQ(source->GetPrototypeName(), "stored"); // empty is written empty, then named
    EXPECT_EQ(TypeOfNode(tree, "Base"), "ProceduralMaterial");
    EXPECT_EQ(TypeOfNode(tree, "m_Textures"), "vector");
    EXPECT_EQ(TypeOfNode(tree, "m_SubstancePackage"), "PPtr<SubstanceArchive>");
    EXPECT_EQ(TypeOfNode(tree, "alteredTexturesUID"), "set");
    EXPECT_EQ(TypeOfNode(tree, "texture"), "PPtr<Texture2D>");
    EXPECT_EQ(TypeOfNode(tree, "m_Hash"), "Hash128");
    // An empty type means that no node is called m_MaximumSize, so the current layout does not
    // store that field.
    EXPECT_EQ(TypeOfNode(tree, "m_MaximumSize"), "");

    ProceduralMaterial* copy = NewMaterial();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    // The test sets neither the width nor the mipmap switch on the source. These are the values an
    // untouched material brings through the write and the read.
    EXPECT_EQ(copy->GetWidth(), 9);
    EXPECT_TRUE(copy->GetGenerateMipmaps());
    EXPECT_EQ(copy->GetLoadingBehavior(), kSubstanceGenerateAtLoadCached);
    EXPECT_EQ(copy->GetFlags(), uint32_t(kSubstanceReadable));
    // References are compared by instance ID: the copy points at the same archive and output
    // texture, not at duplicates of them.
    EXPECT_EQ(copy->GetSubstancePackage().GetInstanceID(), archive->GetInstanceID());
    ASSERT_EQ(copy->GetTextures().size(), 1u);
    EXPECT_EQ(copy->GetTextures()[0].GetInstanceID(), output->GetInstanceID());
    EXPECT_EQ(copy->GetAnimationUpdateRate(), 100);
    EXPECT_EQ(copy->GetData().m_Hash, source->GetData().m_Hash);
    // This is an ASSERT because the lines below index into the list, which would be out of range
    // if inputs were lost.
    ASSERT_EQ(copy->GetData().m_Inputs.size(), 4u);
    const SubstanceInput& colour = copy->GetData().m_Inputs[1];
    EXPECT_EQ(colour.label, "Brick colour");
    // Index 2 holds the third number given to BricksInputs, 0.75.
    EXPECT_FLOAT_EQ(colour.value.scalar[2], 0.75f);
    EXPECT_EQ(colour.alteredTexturesUID, std::set<uint32_t>{kDiffuseOutput});
    EXPECT_EQ(colour.componentLabels.size(), 1u);
    ASSERT_EQ(colour.enumValues.size(), 1u);
    EXPECT_EQ(colour.enumValues[0].text, "three");
    // Every read input is pushed in full next time and never as a hint.
    EXPECT_EQ(colour.flags, uint32_t(kSubstanceInputClamp | kSubstanceInputForcePush));
    EXPECT_EQ(copy->GetData().m_Inputs[0].alteredTexturesUID.size(), 3u);
}

TEST_F(StoredFormTest, TheOldestLayoutGivesOneSizeToBothSides)
{
    OldProceduralMaterial old;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    // The old layout is written under the current class name, so the read meets it as an earlier
    // form of the same class and has to convert it.
    WriteWithTypeTree(old, "ProceduralMaterial", tree, bytes);
    ProceduralMaterial* m = NewMaterial();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *m));
    // The old layout holds one size, and both sides must come out as 10. An untouched material has
    // width 9, so the 10 shows that the stored value was used.
    EXPECT_EQ(m->GetWidth(), 10);
    EXPECT_EQ(m->GetHeight(), 10);
    EXPECT_TRUE(m->GetGenerateMipmaps());
    // Bit 0 was the behaviour; it and the changed-input bit are dropped.
    EXPECT_EQ(m->GetLoadingBehavior(), kSubstanceGenerateAtLoad);
    EXPECT_EQ(m->GetFlags(), uint32_t(kSubstanceReadable));
    EXPECT_EQ(m->GetPrototypeName(), "stored");
}

TEST_F(StoredFormTest, ATextureReadsItsOutputAndMendsItsFormat)
{
    // As the checks after the read show, this is type 5, an out-of-range format 7, usage mode 3,
    // mipmap value 4 and alpha source 2.
    ProceduralTexture* source = MakeTexture({5, kRampOutput, 7, 3, 4, 2});
    // The package identifier sits in the upper 32 bits of the 64-bit UID, hence the cast before
    // the shift. PackageHalf must give the same identifier back below.
    source->GetOutput().m_AlphaSourceUID = uint64_t(kDiffuseOutput) << 32;
    // The bytes all differ, so a shifted or swapped pixel would show. At 4 bytes a pixel, pixel 3
    // of the 2 by 2 image is bytes 12 to 15, with the values 13 to 16.
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    source->SetBakedData(pixels, sizeof(pixels), TextureParameters{2, 2, 1, 4});
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(*source, source->GetType()->className, tree, bytes);
    EXPECT_EQ(TypeOfNode(tree, "m_SubstanceTextureUID"), "UInt64");
    EXPECT_EQ(TypeOfNode(tree, "m_BakedParameters"), "TextureParameters");
    EXPECT_EQ(TypeOfNode(tree, "m_TextureSettings"), "GLTextureSettings");

    // The copy is made without MakeTexture, so the output values checked below can come from the
    // read alone.
    ProceduralTexture* copy = static_cast<ProceduralTexture*>(
        Object::Produce(TypeOf<ProceduralTexture>(), TypeOf<ProceduralTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    const SubstanceOutputRecord& out = copy->GetOutput();
    EXPECT_EQ(out.Type, 5);
    EXPECT_EQ(out.Format, 0); // 7 is out of range
    EXPECT_EQ(out.m_Mipmaps, 4);
    EXPECT_EQ(out.AlphaSource, 2);
    EXPECT_EQ(out.GetPackageIdentifier(), uint32_t(kRampOutput));
    EXPECT_EQ(SubstanceOutputRecord::PackageHalf(out.m_AlphaSourceUID), uint32_t(kDiffuseOutput));
    EXPECT_EQ(copy->GetBakedData().size(), 16u);
    EXPECT_EQ(copy->GetBakedParameters().width, 2);
    // The read alone leaves usage mode 3 as stored. It turns into 4 in AwakeAfterLoad, so this
    // check has to come before that call.
    EXPECT_EQ(copy->GetUsageMode(), 3);

    // Loaded, it shows its stored pixels; the packed normal map is
    // generated unpacked.
    copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(copy->GetOutput().engineFormat, 33);
    EXPECT_EQ(copy->GetUsageMode(), 4);
    EXPECT_EQ(copy->GetOutput().usageMode, 4);
    EXPECT_EQ(copy->GetOutput().uploadState, kSubstanceStoredDataUploaded);
    const RecordedUpload* up = LastUpload(copy);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->width, 2);
    EXPECT_EQ(PixelAt(*up, 3), (std::vector<uint8_t>{13, 14, 15, 16}));
    // The baked bytes are dropped once uploaded, while their size lives on in the texture
    // parameters.
    EXPECT_TRUE(copy->GetBakedData().empty());
    EXPECT_EQ(copy->GetTextureParameters().width, 2);
}
