// The generation system end to end: link, generate on the worker, upload on
// the main thread, with the pixels the kit computed.

#include "tests/ProceduralMaterial/ProceduralTestSupport.h"

#include "tests/Support/LogCapture.h"

using namespace ProceduralKit;

namespace
{
class GenerationTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        CreateSubstanceSystem();
        archive = MakeArchive({BricksGraph()});
    }
    SubstanceArchive* archive = nullptr;
};
} // namespace

TEST_F(GenerationTest, AMaterialLoadedToGenerateGetsItsPixels)
{
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kDiffuseOutput}, {2, kRampOutput}}, BricksInputs(1.0f, 0.5f, 0.0f));
    ProceduralTexture* diffuse = TextureOf(m, 0);
    ProceduralTexture* ramp = TextureOf(m, 1);
    // Until generated, each texture shows the placeholder texel.
    ASSERT_NE(LastUpload(diffuse), nullptr);
    EXPECT_EQ(LastUpload(diffuse)->width, 1);
    EXPECT_EQ(PixelAt(*LastUpload(diffuse), 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(diffuse->GetOutput().uploadState, kSubstancePlaceholderUploaded);
    EXPECT_EQ(m->GetPendingRequests(), 1);

    Finish();
    EXPECT_FALSE(m->IsBroken()) << ::testing::PrintToString(LogCapture::Messages());
    ASSERT_NE(m->GetData().linked.Get(), nullptr);
    EXPECT_EQ(m->GetPendingRequests(), 0);
    const RecordedUpload* a = LastUpload(diffuse);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(a->height, 4);
    EXPECT_EQ(PixelAt(*a, 0), (std::vector<uint8_t>{255, 128, 0, 255}));
    EXPECT_EQ(diffuse->GetOutput().uploadState, kSubstanceGeneratedUploaded);
    EXPECT_EQ(diffuse->GetTextureParameters().width, 4);
    EXPECT_TRUE(diffuse->HasDeviceData());
    const RecordedUpload* r = LastUpload(ramp);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PixelAt(*r, 0)[2], 0);
    EXPECT_EQ(PixelAt(*r, 3)[2], 255);
    EXPECT_EQ(PixelAt(*r, 3)[0], 200);
    EXPECT_FALSE(GetSubstanceSystem()->IsBusy());
}
