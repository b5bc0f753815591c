// The generation system end to end: link, generate on the worker, upload on
// the main thread, with the pixels the kit computed.

#include "tests/ProceduralMaterial/ProceduralTestSupport.h"

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "tests/Support/LogCapture.h"

using namespace ProceduralKit;

namespace
{
// Adds a running system and a one-graph archive to the base fixture. Tests queue work through
// MakeMaterial or Rebuild and call Finish before they look at generated pixels; checks on the
// worker queue come before Finish, while the commands are still in it.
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
    // The placeholder is opaque red. The brick colour has green 0.5, so the generated pixels
    // cannot be mistaken for it.
    EXPECT_EQ(PixelAt(*LastUpload(diffuse), 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(diffuse->GetOutput().uploadState, kSubstancePlaceholderUploaded);
    // Two textures, but one request: the count is kept per material and not per output.
    EXPECT_EQ(m->GetPendingRequests(), 1);

    Finish();
    EXPECT_FALSE(m->IsBroken()) << ::testing::PrintToString(LogCapture::Messages());
    ASSERT_NE(m->GetData().linked.Get(), nullptr);
    EXPECT_EQ(m->GetPendingRequests(), 0);
    const RecordedUpload* a = LastUpload(diffuse);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(a->height, 4);
    // Green 0.5 * 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(PixelAt(*a, 0), (std::vector<uint8_t>{255, 128, 0, 255}));
    EXPECT_EQ(diffuse->GetOutput().uploadState, kSubstanceGeneratedUploaded);
    EXPECT_EQ(diffuse->GetTextureParameters().width, 4);
    EXPECT_TRUE(diffuse->HasDeviceData());
    const RecordedUpload* r = LastUpload(ramp);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PixelAt(*r, 0)[2], 0);
    // The blue ramp has gone from 0 at the first texel to its full 255 by the fourth.
    EXPECT_EQ(PixelAt(*r, 3)[2], 255);
    EXPECT_EQ(PixelAt(*r, 3)[0], 200);
    EXPECT_FALSE(GetSubstanceSystem()->IsBusy());
}

TEST_F(GenerationTest, ChangedInputsRegenerateAndRequestsOfOneFrameMerge)
{
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1.0f, 0.0f, 0.0f));
    Finish();
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    m->SetInputValue("Brick colour", blue); // found by its label
    // An unknown name is ignored: the blue set just before must still reach the texture.
    m->SetInputValue("no such input", blue);
    m->Rebuild();
    m->Rebuild();
    // Counted before Finish, while the commands still wait. The comparison adds 1 for a generate
    // command and 0 for the rest.
    int generations = 0;
    for (const SubstanceCommand& c : GetSubstanceSystem()->GetWorkerQueue())
        generations += c.type == kSubstanceGenerate;
    EXPECT_EQ(generations, 1);
    EXPECT_EQ(m->GetPendingRequests(), 1);
    Finish();
    EXPECT_EQ(m->GetPendingRequests(), 0);
    // Texel 5 is the second texel of the second row, so the new colour is checked away from the
    // corner too.
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(m, 0)), 5), (std::vector<uint8_t>{0, 0, 255, 255}));
}

// A frozen material is refused at the queue with the operation named, and
// nothing reaches the worker.
TEST_F(GenerationTest, AFrozenMaterialIsRefusedAtTheQueue)
{
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1.0f, 0.0f, 0.0f));
    Finish();
    // Or-ing keeps the flags the material already has; SetFlags takes the whole set.
    m->SetFlags(m->GetFlags() | kSubstanceFrozen);
    m->Rebuild();
    // The message names the queueing step, because Rebuild itself lets the call through and the
    // refusal comes there.
    EXPECT_EQ(LogCapture::CountExactly("ProceduralMaterial bricks has been frozen with FreezeAndReleaseSourceData() and "
                                       "QueueSubstance() cannot be used anymore."),
              1);
    for (const SubstanceCommand& c : GetSubstanceSystem()->GetWorkerQueue())
        EXPECT_NE(c.type, kSubstanceGenerate);
}

TEST_F(GenerationTest, AnInstancedCopySharesTexturesUntilItsFirstRebuild)
{
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1.0f, 0.0f, 0.0f));
    Finish();
    ProceduralTexture* original = TextureOf(m, 0);
    // Taken before the copy exists, so the last check counts only what the copy caused.
    const size_t uploadsBefore = device->uploads.size();
    Material* made = Material::GetInstantiatedMaterial(m, *original, 0);
    ProceduralMaterial* copy = dynamic_pptr_cast<ProceduralMaterial>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "bricks (Instance)");
    // The mask covers three flags and the expected value two, so this also proves that the
    // built-in size and seed flag is off on the copy.
    EXPECT_EQ(copy->GetFlags() & (kSubstanceTexturesShared | kSubstanceKeepLinkedInPackage | kSubstanceBuiltInSizeAndSeed),
              kSubstanceTexturesShared | kSubstanceKeepLinkedInPackage);
    EXPECT_EQ(TextureOf(copy, 0), original);

    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    copy->SetInputValue("colour", green);
    // Setting the value alone is not the point where the copy parts from its source; the rebuild
    // gives it a texture of its own, so the slot is read again afterwards.
    copy->Rebuild();
    ProceduralTexture* own = TextureOf(copy, 0);
    ASSERT_NE(own, original);
    EXPECT_STREQ(own->GetName(), "output 1 (Clone)");
    EXPECT_EQ(own->GetOwnerMaterial(), copy);
    bool linkRequested = false;
    // The copy has to be linked before it can generate, so its rebuild must have queued a link
    // command as well.
    for (const SubstanceCommand& c : GetSubstanceSystem()->GetWorkerQueue())
        linkRequested |= c.type == kSubstanceAppendToLink;
    EXPECT_TRUE(linkRequested);
    Finish();
    EXPECT_EQ(PixelAt(*LastUpload(own), 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    // The source stays red: the copy's pixels went to the clone alone.
    EXPECT_EQ(PixelAt(*LastUpload(original), 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_GT(device->uploads.size(), uploadsBefore);
}

TEST_F(GenerationTest, InstancesOfOnePrototypeAreRenamedApartInOneLink)
{
    Graph tiles = BricksGraph();
    tiles.prototype = "Tiles";
    // Shifting every identifier by 100 keeps the two graphs of one package from sharing any, so a
    // renaming can only come from a second push of the same graph.
    for (GraphInput& in : tiles.inputs)
        in.identifier += 100;
    for (GraphOutput& out : tiles.outputs)
    {
        out.identifier += 100;
        // Zero means that no input is connected. It must stay zero, as 100 would name an input the
        // output never had.
        out.colourInput = out.colourInput ? out.colourInput + 100 : 0;
        out.imageInput = out.imageInput ? out.imageInput + 100 : 0;
    }
    SubstanceArchive* both = MakeArchive({BricksGraph(), tiles});
    std::vector<SubstanceInput> tileInputs = BricksInputs(0.0f, 0.0f, 1.0f);
    for (SubstanceInput& in : tileInputs)
    {
        // The material's inputs must follow the shift of the graph, and so must the sets of output
        // identifiers they alter.
        in.internalIdentifier += 100;
        // Elements of a std::set cannot be changed in place, so a shifted set is built and
        // assigned.
        std::set<uint32_t> altered;
        for (uint32_t id : in.alteredTexturesUID)
            altered.insert(id + 100);
        in.alteredTexturesUID = altered;
    }
    // All three are made before the single Finish, which puts them in one batch.
    ProceduralMaterial* red = MakeMaterial(both, {{1, kDiffuseOutput}}, BricksInputs(1.0f, 0.0f, 0.0f));
    ProceduralMaterial* green = MakeMaterial(both, {{1, kDiffuseOutput}}, BricksInputs(0.0f, 1.0f, 0.0f));
    ProceduralMaterial* blue = MakeMaterial(both, {{1, kDiffuseOutput + 100}}, tileInputs, kSubstanceGenerateAtLoad, 0, "Tiles");
    Finish();
    for (ProceduralMaterial* m : {red, green, blue})
        EXPECT_FALSE(m->IsBroken()) << ::testing::PrintToString(LogCapture::Messages());
    EXPECT_EQ(red->GetData().linked.Get(), blue->GetData().linked.Get()); // one batch, one linked graph
    // The second push of the package renamed the green instance's outputs;
    // the other prototype of the package was not pushed again.
    EXPECT_EQ(red->GetData().outputs[0].sourceIdentifier, uint32_t(kDiffuseOutput));
    EXPECT_NE(green->GetData().outputs[0].sourceIdentifier, uint32_t(kDiffuseOutput));
    EXPECT_EQ(blue->GetData().outputs[0].sourceIdentifier, uint32_t(kDiffuseOutput + 100));
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(red, 0)), 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(green, 0)), 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(blue, 0)), 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    SubstancePackageData* package = both->AcquirePackageData();
    // The marks of a push last for one batch. Left set, they would make the package look already
    // pushed to the next batch, and names would be taken as used.
    EXPECT_FALSE(package->pushedThisBatch);
    EXPECT_TRUE(package->pushedNames.empty());
    package->Release();
}

TEST_F(GenerationTest, ABuiltInSeedHasNoInputUntilItIsSet)
{
    std::vector<SubstanceInput> inputs = BricksInputs(0.0f, 0.0f, 0.0f);
    // Input 2 is the seed. The image output adds it to a green of 10, so 7 gives 17.
    inputs[2].value.scalar[0] = 7.0f;
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kImageOutput}}, inputs, kSubstanceGenerateAtLoad, kSubstanceBuiltInSizeAndSeed);
    Finish();
    ASSERT_FALSE(m->IsBroken()) << ::testing::PrintToString(LogCapture::Messages());
    // A seed built into the linked graph is not among the kit's inputs, so there is no index to
    // push it to.
    EXPECT_EQ(m->GetData().m_Inputs[2].internalIndex, kSubstanceNoIndex);
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(m, 0)), 0)[1], 17); // 10 + seed 7

    const float nine[4] = {9.0f, 0, 0, 0};
    m->SetInputValue("$randomseed", nine);
    EXPECT_EQ(m->GetFlags() & kSubstanceBuiltInSizeAndSeed, 0u);
    // The old graph has the seed 7 fixed inside it, so setting a new one drops the graph, and the
    // next rebuild has to link again.
    EXPECT_EQ(m->GetData().linked.Get(), nullptr);
    m->Rebuild();
    Finish();
    EXPECT_NE(m->GetData().m_Inputs[2].internalIndex, kSubstanceNoIndex);
    // The 19 is 10 + 9: the value now arrives through a real input.
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(m, 0)), 0)[1], 19);
}

TEST_F(GenerationTest, ALoneMaterialKeepsItsLinkedGraphInThePackage)
{
    ProceduralMaterial* first = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1, 0, 0), kSubstanceGenerateAtLoad,
                                             kSubstanceKeepLinkedInPackage);
    Finish();
    // This reference is held to the end of the test, because saved points into the package data.
    SubstancePackageData* package = archive->AcquirePackageData();
    const SubstancePackageData::Saved* saved = package->FindSaved(core::string("Bricks"));
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(first->GetData().linked->dataOwnedByPackage);
    // The pointers are compared, not the contents: the linked graph uses the package's own bytes,
    // and dataOwnedByPackage says who owns them.
    EXPECT_EQ(first->GetData().linked->data, saved->bytes);
    // Linked alone again, it takes the kept bytes; linked in a batch of two,
    // each batch gets bytes of its own.
    ProceduralMaterial* second = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(0, 1, 0), kSubstanceGenerateAtLoad,
                                              kSubstanceKeepLinkedInPackage);
    Finish();
    EXPECT_EQ(second->GetData().linked->data, saved->bytes);
    // Sharing the linked bytes does not share input values: the first material was red and this
    // one is green.
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(second, 0)), 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    ProceduralMaterial* a = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(0, 0, 1), kSubstanceGenerateAtLoad, kSubstanceKeepLinkedInPackage);
    ProceduralMaterial* b = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(0, 0, 1), kSubstanceGenerateAtLoad, kSubstanceKeepLinkedInPackage);
    Finish();
    // The pair is made before one Finish, so both land in one linked graph, and that graph must
    // not borrow the kept bytes.
    EXPECT_EQ(a->GetData().linked.Get(), b->GetData().linked.Get());
    EXPECT_FALSE(a->GetData().linked->dataOwnedByPackage);
    EXPECT_NE(a->GetData().linked->data, saved->bytes);
    package->Release();
}

TEST_F(GenerationTest, OnlyTheLatestLinkedGraphHoldsTheActiveBudget)
{
    // A second archive and a Finish after each material give the two separate linked graphs.
    SubstanceArchive* other = MakeArchive({BricksGraph()});
    ProceduralMaterial* m1 = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1, 0, 0));
    Finish();
    ProceduralMaterial* m2 = MakeMaterial(other, {{1, kDiffuseOutput}}, BricksInputs(0, 1, 0));
    Finish();
    // Reads the budget back from the kit's own handle, so it shows what was really applied there.
    auto budget = [](ProceduralMaterial* m) { return GetHandleStatistics(m->GetData().GetKitHandle()).resources.memoryBudget; };
    // A batch at load ends by demoting its linked graph.
    EXPECT_EQ(budget(m1), 1u);
    EXPECT_EQ(budget(m2), 1u);
    m1->Rebuild();
    Finish();
    // Unlike a batch at load, a rebuild leaves its graph active with the large budget.
    EXPECT_EQ(budget(m1), 0x4000000u);
    m1->Rebuild();
    Finish();
    // Rebuilding the graph that is already active must not demote it.
    EXPECT_EQ(budget(m1), 0x4000000u);
    EXPECT_EQ(GetSubstanceSystem()->GetActiveLinked(), m1->GetData().linked.Get());
    m2->Rebuild();
    Finish();
    // Generating with m2 moves the active place to its graph and cuts m1 back to 1.
    EXPECT_EQ(budget(m1), 1u);
    EXPECT_EQ(budget(m2), 0x4000000u);
    const HardwareResources resources = GetHandleStatistics(m2->GetData().GetKitHandle()).resources;
    for (uint8_t core : resources.processorUsage)
        EXPECT_EQ(core, 9);
}

TEST_F(GenerationTest, UploadsFollowTheirMaterialsAndTheKitsFormats)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(1, 0, 0));
    Finish();
    // Outputs of a material that went are freed unseen. The ids name no
    // object (objects made in memory have negative ids too).
    int32_t gone = -1;
    // The loop runs to the limit inclusive, queueing one upload more than an update takes. Each
    // has a material id of its own, so the first update leaves exactly one and the second none.
    for (int i = 0; i <= SubstanceSystem::kUploadsPerUpdate; ++i, --gone)
    {
        // Steps over ids in use, since an upload for a live object would not take the path for
        // vanished materials.
        while (Object::IDToPointer(gone) != nullptr)
            --gone;
        // Sixteen bytes hold 2x2 texels of four bytes. The buffer comes from the kit's allocator
        // because the system takes it over and frees it.
        SubstanceOutputImage image{SubstanceSystem::KitAllocate(16, 16), 2, 2, 0, 0, 1};
        system.AddPendingUpload(gone, 0, image);
    }
    EXPECT_EQ(system.GetPendingUploadCount(), SubstanceSystem::kUploadsPerUpdate + 1);
    system.Update(true);
    EXPECT_EQ(system.GetPendingUploadMaterialCount(), 1u); // at most 40 materials an update
    system.Update(true);
    EXPECT_EQ(system.GetPendingUploadCount(), 0);

    // A format the kit should not produce is uploaded as 8-bit RGBA.
    ProceduralTexture* texture = TextureOf(m, 0);
    uint8_t* pixels = static_cast<uint8_t*>(SubstanceSystem::KitAllocate(16, 16));
    // Each byte holds its own index, so texel 1 must read 4, 5, 6, 7 if nothing is moved or
    // converted.
    for (int i = 0; i < 16; ++i)
        pixels[i] = static_cast<uint8_t>(i);
    system.AddPendingUpload(m->GetInstanceID(), texture->GetInstanceID(), SubstanceOutputImage{pixels, 2, 2, 3, 0, 1});
    // This upload did not come through the queue, so the request it will count off is added by
    // hand; the count is back at 0 below.
    m->AddPendingRequests(1);
    system.Update(true);
    EXPECT_EQ(LogCapture::Count("Substance output format 3 is not supposed to be generated by the Substance engine"), 1);
    EXPECT_EQ(texture->GetTextureParameters().textureFormat, 4);
    EXPECT_EQ(texture->GetTextureParameters().width, 2);
    EXPECT_EQ(PixelAt(*LastUpload(texture), 1), (std::vector<uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(m->GetPendingRequests(), 0);
    Finish();
}

TEST_F(GenerationTest, ImageInputsComeFromTheirTextures)
{
    Texture2D* picture = CreateTexture2DObject(0, kMemBaseObject);
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0));
    // Bottom row first, as textures store it.
    const ColorRGBA32 colours[4] = {ColorRGBA32(1, 2, 3, 255), ColorRGBA32(4, 5, 6, 255), ColorRGBA32(7, 8, 9, 255), ColorRGBA32(10, 11, 12, 255)};
    picture->SetPixels32(0, colours, 4);
    // Never given a size or pixels, so it has nothing in memory to read.
    Texture2D* empty = CreateTexture2DObject(0, kMemBaseObject);

    std::vector<SubstanceInput> inputs = BricksInputs(0, 0, 0, 1);
    inputs[3].value.texture = PPtr<Texture2D>(picture);
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kImageOutput}}, inputs);
    // The first material already has its picture; changing the list now affects only the second
    // one.
    inputs[3].value.texture = PPtr<Texture2D>(empty);
    ProceduralMaterial* broken = MakeMaterial(archive, {{1, kImageOutput}}, inputs);
    Finish();
    // The kit sees the top row first; green carries the offset of seed 0.
    const RecordedUpload& up = *LastUpload(TextureOf(m, 0));
    // The output is 2x2 here. Rows are stored bottom first, so colours 2 and 3 form the top row:
    // texel 0 is colour 2, and texel 3, at the bottom right, is colour 1.
    EXPECT_EQ(PixelAt(up, 0), (std::vector<uint8_t>{7, 8, 9, 255}));
    EXPECT_EQ(PixelAt(up, 3), (std::vector<uint8_t>{4, 5, 6, 255}));
    // A texture without pixels in memory gives opaque red, with the reason.
    EXPECT_EQ(PixelAt(*LastUpload(TextureOf(broken, 0)), 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(LogCapture::Count("ProceduralMaterial(bricks): Unexpected error (Texture input is not in RAM), try a reimport"), 1);
}

TEST_F(GenerationTest, WorkerFailuresAreLoggedWithTheMaterial)
{
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kImageOutput}}, BricksInputs(0, 0, 0));
    Finish();
    // Image inputs missing for an image-type input.
    m->GetData().imageInputs.clear();
    // The material is already linked, so what fails now is applying the input during generation,
    // not the link.
    m->Rebuild();
    Finish();
    EXPECT_EQ(LogCapture::Count("Failed to apply substance input image Material(bricks) Error Code (0)"), 1);
    // A texture format the kit cannot make breaks the material at link time.
    ProceduralMaterial* compressed = MakeMaterial(archive, {{1, kDiffuseOutput, 0}}, BricksInputs(0, 0, 0));
    Finish();
    // A failed link marks the material as broken, whereas the failed input above is only checked
    // for its log line.
    EXPECT_TRUE(compressed->IsBroken());
    EXPECT_EQ(LogCapture::Count("Failed to pack substance (ShuffleOutputs, 3)"), 1);
    // A broken material is never queued again.
    compressed->Rebuild();
    // Finish has emptied the queue, so any command found here would have come from this rebuild.
    EXPECT_TRUE(GetSubstanceSystem()->GetWorkerQueue().empty());
}

TEST_F(GenerationTest, EveryLoadCountsItselfWithTheSystem)
{
    // Compared as a difference, because loads made earlier may already have been counted.
    const int before = GetSubstanceSystem()->GetLoadCount();
    LoadOperation* plain = VELMO_NEW(LoadOperation, kMemFile, kMemFile, true);
    plain->Perform();
    plain->Release();
    EXPECT_EQ(before + 1, GetSubstanceSystem()->GetLoadCount());
}

TEST_F(GenerationTest, LoadingWaitsForTheSystemAndALostDeviceRegenerates)
{
    ProceduralMaterial* m = MakeMaterial(archive, {{1, kDiffuseOutput}}, BricksInputs(0, 0, 1));
    // Work that is merely queued already counts as busy, so a load cannot finish ahead of the
    // pixels.
    EXPECT_TRUE(IsPreloadGenerationBusy());
    Finish();
    EXPECT_FALSE(IsPreloadGenerationBusy());
    ProceduralTexture* texture = TextureOf(m, 0);
    const size_t uploads = device->uploads.size();
    ASSERT_NE(GetTextureHooks().reloadProceduralTextures, nullptr);
    // There is no Finish after this call: by the time it returns, the old texture is deleted and
    // the new pixels are generated and uploaded.
    GetTextureHooks().reloadProceduralTextures(true, true);
    ASSERT_FALSE(device->deleted.empty());
    // The texture keeps its id through the reload, so the id that was deleted is the one it still
    // has.
    EXPECT_EQ(device->deleted.back().m_ID, texture->GetTextureID().m_ID);
    EXPECT_GT(device->uploads.size(), uploads);
    EXPECT_EQ(texture->GetOutput().uploadState, kSubstanceGeneratedUploaded);
    // The blue comes back from the stored inputs, not from the red placeholder.
    EXPECT_EQ(PixelAt(*LastUpload(texture), 0), (std::vector<uint8_t>{0, 0, 255, 255}));
}
