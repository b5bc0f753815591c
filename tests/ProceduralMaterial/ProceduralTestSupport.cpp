/*
 * Sets up a small engine around each test and builds the objects that a loaded file would
 * otherwise supply. SetUp puts its own capabilities, library folder and recording device in place
 * before it starts the runtime, and TearDown takes them away again, users before the things they
 * use. MakeMaterial wires a material to its archive and to textures from MakeTexture, then wakes
 * them. Uploads end up in the device's list, where LastUpload and PixelAt look them up. No
 * generation system is created here, so a test that wants outputs computed must call
 * CreateSubstanceSystem first.
 */
#include "tests/ProceduralMaterial/ProceduralTestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

using namespace ProceduralKit;

namespace
{
// Kept at file level because the platform hook is a plain function pointer and cannot carry the
// fixture with it. SetUp fills it before installing the hook.
std::string s_LibraryFolder;
core::string TestLibraryFolder() { return core::string(s_LibraryFolder.c_str()); }
} // namespace

void ProceduralTest::SetUp()
{
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    // Saved before the lines below overwrite the shared capabilities, so TearDown can put them
    // back for other tests.
    savedCaps = *GetGraphicsCaps();
    GetGraphicsCaps()->npotSupport = 2;
    GetGraphicsCaps()->maxTextureSize = 16384;
    library.reset(new TempFolder("procedural"));
    s_LibraryFolder = library->path();
    SetLocalFileSystemPlatformHooks(LocalFileSystemPlatformHooks{nullptr, nullptr, &TestLibraryFolder, nullptr});
    ResetGfxDeviceIDCounters();
    // The fixture owns the device; the two global pointers set next only refer to it.
    device = VELMO_NEW(RecordingTextureDevice, kMemGfxDevice);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    RegisterProceduralMaterialModule();
    TestRuntimeSetup setup;
    setup.persistence = true; // the file system, for the output cache
    setup.registerClasses = [] {
        NamedObject::RegisterClass();
        RegisterTextureClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        RegisterProceduralMaterialClasses();
    };
    // Waits for the type index, since the message handler is given the indexed type of Object as
    // its base.
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    SetSubstancePlayModeForTests(true);
}

// Runs after every test, including those that never created a system. The system goes first
// because it works on objects of the runtime, and the runtime goes before the device that its
// textures use.
void ProceduralTest::TearDown()
{
    DestroySubstanceSystem();
    StopTestRuntime();
    // Both global pointers are cleared before the device is deleted, so neither is left pointing
    // at freed memory.
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
    SetLocalFileSystemPlatformHooks(LocalFileSystemPlatformHooks{nullptr, nullptr, nullptr, nullptr});
    library.reset();
    *GetGraphicsCaps() = savedCaps;
    SetSubstancePlayModeForTests(true);
    LogCapture::End();
}

// The identifiers and value kinds must agree with BricksInputs, which describes the same four
// inputs from the material's side. The default colour is opaque black, so a red, green or blue
// result shows that a material's own value reached the graph.
Graph ProceduralTest::BricksGraph()
{
    Graph g;
    g.prototype = "Bricks";
    g.inputs = {{kSizeInput, kValueInt2, kRoleOutputSize, {2, 2, 0, 0}},
                {kColourInput, kValueFloat4, kRoleOrdinary, {0, 0, 0, 1}},
                {kSeedInput, kValueInt1, kRoleRandomSeed, {0, 0, 0, 0}},
                {kImageInput, kValueImage, kRoleOrdinary, {0, 0, 0, 0}}};
    // Each output depends on something different: diffuse on the colour input, ramp on no input
    // for its pattern, and image on the image input and the seed.
    GraphOutput diffuse;
    diffuse.identifier = kDiffuseOutput;
    diffuse.colourInput = kColourInput;
    GraphOutput ramp;
    ramp.identifier = kRampOutput;
    ramp.pattern = kPatternRamp;
    ramp.colour[0] = 200;
    GraphOutput image;
    image.identifier = kImageOutput;
    image.imageInput = kImageInput;
    image.pattern = kPatternSeededGreen;
    image.colour[1] = 10;
    g.outputs = {diffuse, ramp, image};
    return g;
}

SubstanceArchive* ProceduralTest::MakeArchive(const std::vector<Graph>& graphs)
{
    SubstanceArchive* archive = static_cast<SubstanceArchive*>(
        Object::Produce(TypeOf<SubstanceArchive>(), TypeOf<SubstanceArchive>(), 0, kMemBaseObject, kCreateObjectDefault));
    const std::vector<uint8_t> bytes = WritePackage(graphs);
    archive->SetAssembly(bytes.data(), bytes.size());
    return archive;
}

// Fills in the record but does not wake the texture, so a caller can still store pixels or set its
// material first.
ProceduralTexture* ProceduralTest::MakeTexture(const OutputSpec& spec)
{
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(
        Object::Produce(TypeOf<ProceduralTexture>(), TypeOf<ProceduralTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetName(FormatString("output %d", spec.type).c_str());
    SubstanceOutputRecord& out = texture->GetOutput();
    out.Type = spec.type;
    out.Format = spec.format;
    out.m_Mipmaps = spec.mipmaps;
    out.AlphaSource = spec.alphaSource;
    out.AlphaSourceIsGrayscale = spec.alphaIsGrayscale;
    // The package identifier sits in the upper 32 bits, where PackageHalf finds it: 21 becomes 21
    // times 2^32. The value is widened before the shift, because shifting a 32-bit number by 32 is
    // undefined.
    out.m_SubstanceTextureUID = static_cast<uint64_t>(spec.packageID) << 32;
    texture->SetUsageMode(spec.usage);
    return texture;
}

std::vector<SubstanceInput> ProceduralTest::BricksInputs(float r, float g, float b, int log2Size)
{
    std::vector<SubstanceInput> inputs(4);
    inputs[0].name = "$outputsize";
    inputs[0].internalType = kValueInt2;
    inputs[0].internalIdentifier = kSizeInput;
    // Sizes are stored as powers of two: the default 2 means 4 pixels a side, hence 64 bytes for
    // an RGBA level.
    inputs[0].value.scalar[0] = inputs[0].value.scalar[1] = static_cast<float>(log2Size);
    // The lists name the outputs that an input affects and have to match the graph: size reaches
    // all three, colour only diffuse, seed and image only the image output. They hold the plain
    // package identifiers, not the shifted form used in texture records.
    inputs[0].alteredTexturesUID = {kDiffuseOutput, kRampOutput, kImageOutput};
    inputs[1].name = "colour";
    inputs[1].label = "Brick colour";
    inputs[1].internalType = kValueFloat4;
    inputs[1].internalIdentifier = kColourInput;
    inputs[1].value.scalar[0] = r;
    inputs[1].value.scalar[1] = g;
    inputs[1].value.scalar[2] = b;
    inputs[1].value.scalar[3] = 1.0f;
    inputs[1].alteredTexturesUID = {kDiffuseOutput};
    inputs[2].name = "$randomseed";
    inputs[2].internalType = kValueInt1;
    inputs[2].internalIdentifier = kSeedInput;
    inputs[2].alteredTexturesUID = {kImageOutput};
    inputs[3].name = "image";
    inputs[3].type = kSubstancePropertyTexture;
    inputs[3].internalType = kValueImage;
    inputs[3].internalIdentifier = kImageInput;
    inputs[3].alteredTexturesUID = {kImageOutput};
    return inputs;
}

// The order imitates loading: every field is set before the material wakes, because waking is what
// binds its textures and may start generation.
ProceduralMaterial* ProceduralTest::MakeMaterial(SubstanceArchive* archive, const std::vector<OutputSpec>& outputs,
                                                 const std::vector<SubstanceInput>& inputs, int behavior, uint32_t flags,
                                                 const char* prototype)
{
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(
        Object::Produce(TypeOf<ProceduralMaterial>(), TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->SetName("bricks");
    // A null archive is allowed and gives a material without a package.
    material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
    material->SetPrototypeName(prototype);
    material->SetLoadingBehavior(behavior);
    material->SetFlags(flags);
    material->GetData().m_Hash = materialHash;
    for (const SubstanceInput& input : inputs)
        material->GetData().m_Inputs.push_back(input);
    for (const OutputSpec& spec : outputs)
    {
        ProceduralTexture* texture = MakeTexture(spec);
        // The link back to the material is set before the texture wakes. Each texture is awake and
        // listed before the material itself wakes below.
        texture->GetSubstanceMaterial() = PPtr<ProceduralMaterial>(material);
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
    }
    material->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return material;
}

const RecordedUpload* ProceduralTest::LastUpload(const Texture* texture) const
{
    // Searches from the newest upload back, so a regenerated texture yields its latest pixels and
    // not the placeholder or an earlier result. Returns null when nothing was uploaded under the
    // texture's ID.
    for (auto it = device->uploads.rbegin(); it != device->uploads.rend(); ++it)
        if (it->id.m_ID == texture->GetTextureID().m_ID)
            return &*it;
    return nullptr;
}

std::vector<uint8_t> PixelAt(const RecordedUpload& upload, size_t i)
{
    // A 64-byte upload holds pixels 0 to 15; index 16 would need 68 bytes and gives an empty
    // vector, so a comparison fails instead of reading past the end.
    if ((i + 1) * 4 > upload.bytes.size())
        return {};
    return std::vector<uint8_t>(upload.bytes.begin() + i * 4, upload.bytes.begin() + i * 4 + 4);
}
