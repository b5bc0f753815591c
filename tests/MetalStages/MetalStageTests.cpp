// Constant-buffer layouts follow the shading language's sizes and
// alignments; a pass's Metal stage becomes one vertex and one fragment blob
// per keyword variant, which the Metal program constructor reads back with
// their entry names and the layout the record carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Tools/velmo-data/MetalShaderStages.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalResources.h"

using json = nlohmann::ordered_json;

TEST(MetalConstantLayout, FollowsSizesAndAlignments)
{
    ConstantBuffer cb;
    std::string error;
    // Scalars, vectors, a matrix and an array are mixed so that each entry's alignment shows in
    // the offset of the next. The half d ends at 34 and e moves up to 40; m takes 48 to 112; the
    // three float4 of v end at 160, where h adds 6 bytes.
    ASSERT_TRUE(LayOutMetalConstants(json::parse(R"([["a", "float"], ["b", "float3"], ["c", "float"], ["d", "half"],
                                                      ["e", "half4"], ["m", "float4x4"], ["v", "float4", 3], ["h", "half3"]])"),
                                     cb, error))
        << error;
    ASSERT_EQ(7u, cb.m_VectorParams.size());
    // The matrix goes to a list of its own, which is why eight entries give seven vectors and why
    // m is missing from the table below.
    ASSERT_EQ(1u, cb.m_MatrixParams.size());
    const struct
    {
        const char* name;
        // In the type column 0 stands for float and 3 for half. An arraySize of 0 marks an entry
        // declared without a count, so it differs from an array of one.
        int offset, type, dim, arraySize;
    } expected[] = {{"a", 0, 0, 1, 0},  {"b", 16, 0, 3, 0}, {"c", 28, 0, 1, 0}, {"d", 32, 3, 1, 0},
                    {"e", 40, 3, 4, 0}, {"v", 112, 0, 4, 3}, {"h", 160, 3, 3, 0}};
    for (size_t i = 0; i < 7; ++i)
    {
        const VectorParameter& v = cb.m_VectorParams[i];
        EXPECT_STREQ(expected[i].name, v.m_Name.c_str());
        EXPECT_EQ(expected[i].offset, v.m_Index) << v.m_Name.c_str();
        EXPECT_EQ(expected[i].type, v.m_Type) << v.m_Name.c_str();
        EXPECT_EQ(expected[i].dim, v.m_Dim) << v.m_Name.c_str();
        EXPECT_EQ(expected[i].arraySize, v.m_ArraySize) << v.m_Name.c_str();
    }
    EXPECT_EQ(48, cb.m_MatrixParams[0].m_Index);
    EXPECT_EQ(4, cb.m_MatrixParams[0].m_RowCount);
    // 166 bytes rounded to whole 16-byte registers.
    EXPECT_EQ(176, cb.m_Size);
}

TEST(MetalConstantLayout, BadEntriesAreRefused)
{
    // In turn: a vector width that doesn't exist, an entry without a type, a name that is not a
    // string, a negative array count, and an object where a list is expected.
    for (const char* text : {R"([["a", "float5"]])", R"([["a"]])", R"([[1, "float"]])", R"([["a", "float", -1]])",
                             R"({"a": "float"})"})
    {
        // Buffer and message are new for each text, so the message checked below can't be left
        // over from an earlier entry.
        ConstantBuffer cb;
        std::string error;
        EXPECT_FALSE(LayOutMetalConstants(json::parse(text), cb, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

namespace
{
// Feeds JSON stage descriptions to AddMetalStages and collects the results in m_Blobs and m_Pass.
// Both keep growing over the calls within one test, so subprogram indices depend on what was added
// before.
class MetalStage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The keyword table is global: it is set up before any variant names a keyword and torn
        // down after each test.
        ShaderKeywords::Initialize();
        // The process id keeps test processes that run side by side out of each other's folder.
        m_Dir = std::filesystem::temp_directory_path() / ("velmo-metal-stage-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(m_Dir / "p.metal") << "vertex Out vmain(In i [[stage_in]]) {}\nfragment half4 fmain() {}\n";
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_Dir);
        ShaderKeywords::Cleanup();
    }

    // Takes the value of the pass's "metal" key as JSON text, which may be an object or a quoted
    // file name, and adds it for both variants.
    bool Add(const char* metal, std::string& error)
    {
        json pass = json::parse(std::string(R"({"metal": )") + metal + "}");
        bool any = false;
        const bool added = AddMetalStages(pass, m_Dir.string(), m_Variants, 0, m_Blobs, m_Pass, any, error);
        // The any flag must be set exactly when an inline stage object was added, and stay false
        // after a refusal.
        EXPECT_EQ(added && pass["metal"].is_object(), any);
        return added;
    }

    std::filesystem::path m_Dir;
    // Index 0 is the variant without keywords and index 1 the one with METAL_STAGE_KEY; the tests
    // use these positions as subprogram indices.
    std::vector<std::vector<std::string> > m_Variants = {{}, {"METAL_STAGE_KEY"}};
    std::map<UInt32, dynamic_array<dynamic_array<UInt8> > > m_Blobs;
    SerializedPass m_Pass;
};
} // namespace

TEST_F(MetalStage, EachVariantGivesAVertexAndAFragmentBlobTheDeviceReads)
{
    std::string error;
    ASSERT_TRUE(Add(R"({"source": "p.metal", "vertex": "vmain", "fragment": "fmain", "inputs": ["POSITION", "TEXCOORD0"],
                        "vertexConstants": {"name": "VGlobals", "values": [["velmo_MatrixVP", "float4x4"]]},
                        "fragmentConstants": {"name": "FGlobals", "values": [["_Color", "half4"]]},
                        "textures": ["_MainTex", "_Mask"]})",
                    error))
        << error;
    const dynamic_array<dynamic_array<UInt8> >& blobs = m_Blobs[kShaderCompilerPlatformMetal];
    // Two variants times two stages, with no sharing of blobs between variants.
    ASSERT_EQ(4u, blobs.size());
    ASSERT_EQ(2u, m_Pass.m_Programs[kProgramStageVertex].m_SubPrograms.size());
    ASSERT_EQ(2u, m_Pass.m_Programs[kProgramStageFragment].m_SubPrograms.size());
    // The keyword check below works only if Create returns the same index for this name as the one
    // stored in the variant's keyword set.
    const int keyword = ShaderKeywords::Create("METAL_STAGE_KEY");
    for (int variant = 0; variant < 2; ++variant)
        for (int stage : {kProgramStageVertex, kProgramStageFragment})
        {
            // Subprograms stand in the order of m_Variants within each stage, and m_BlobIndex
            // leads from there to the blob in the list shared by both stages.
            const SerializedSubProgram& sub = m_Pass.m_Programs[stage].m_SubPrograms[variant];
            const bool isVertex = stage == kProgramStageVertex;
            // The program type tells the stages apart, 23 for vertex and 24 for fragment, and is
            // passed on to CreateGpuProgramMetal below.
            EXPECT_EQ(isVertex ? 23 : 24, sub.m_GpuProgramType);
            EXPECT_EQ(variant == 1, sub.m_KeywordSet.IsEnabled(keyword));
            const dynamic_array<UInt8>& blob = blobs[sub.m_BlobIndex];
            size_t codeOffset = 0;
            // The result is a new object owned by the caller. It is parsed from the blob bytes
            // alone, so the checks after it show what was really written to the blob and not what
            // AddMetalStages kept in m_Pass.
            std::unique_ptr<SerializedSubProgram> parsed(ParseBinarySubProgram(blob.data(), blob.data() + blob.size(), &codeOffset));
            ASSERT_NE(nullptr, parsed);
            ASSERT_EQ(1u, parsed->m_ConstantBuffers.size());
            EXPECT_STREQ(isVertex ? "VGlobals" : "FGlobals", parsed->m_ConstantBuffers[0].m_Name.c_str());
            // A float4x4 takes 64 bytes; the single half4 takes 8 and is rounded up to one 16-byte
            // register.
            EXPECT_EQ(isVertex ? 64 : 16, parsed->m_ConstantBuffers[0].m_Size);
            ASSERT_EQ(1u, parsed->m_ConstantBufferBindings.size());
            EXPECT_EQ(0, parsed->m_ConstantBufferBindings[0].m_Index);
            // One bit per declared vertex input: bit 0 for POSITION and bit 3 for TEXCOORD0,
            // together 9.
            if (isVertex)
                EXPECT_EQ((1u << 0) | (1u << 3), parsed->m_Channels.m_SourceMap);
            else
            {
                ASSERT_EQ(2u, parsed->m_TextureParams.size());
                // Textures are numbered in the order of the list, so _Mask, the second, gets 1
                // both as texture and as sampler.
                EXPECT_EQ(1, parsed->m_TextureParams[1].m_Index);
                EXPECT_EQ(1, parsed->m_TextureParams[1].m_SamplerIndex);
            }
            // The program data as the device's constructor takes it.
            const dynamic_array<UInt8>& code = parsed->m_ProgramData;
            GpuProgram* program = CreateGpuProgramMetal(sub.m_GpuProgramType, code.data(), code.size());
            ASSERT_NE(nullptr, program);
            GpuProgramMetal* metal = static_cast<GpuProgramMetal*>(program);
            EXPECT_EQ(isVertex ? "vmain" : "fmain", metal->GetEntryName());
            // The define has to be the very first text of the source. Without the keyword find
            // returns npos, which is not 0 either, so one comparison covers both variants.
            EXPECT_EQ(variant == 1, metal->GetSource().find("#define METAL_STAGE_KEY 1\n") == 0);
            delete program;
        }
}

TEST_F(MetalStage, PassesWithoutMetalAddNothingAndBadStagesAreRefused)
{
    std::string error;
    json pass = json::parse(R"({"glsl": {"gles3": "x.glsl"}})");
    bool any = false;
    // A pass without a "metal" key is a success that adds nothing: the return value says that
    // there was no error, and only the any flag tells whether a stage was found.
    EXPECT_TRUE(AddMetalStages(pass, m_Dir.string(), m_Variants, 0, m_Blobs, m_Pass, any, error));
    EXPECT_FALSE(any);
    EXPECT_TRUE(m_Blobs.empty());
    // Each text breaks one thing: no source, a source file that doesn't exist, no vertex entry, an
    // unknown input name, constants without a buffer name, an unknown texture kind, and a stage
    // file that doesn't exist.
    for (const char* bad : {R"({"vertex": "vmain", "fragment": "fmain"})", R"({"source": "missing.metal", "vertex": "v", "fragment": "f"})",
                            R"({"source": "p.metal", "fragment": "fmain"})",
                            R"({"source": "p.metal", "vertex": "vmain", "fragment": "fmain", "inputs": ["POSITION9"]})",
                            R"({"source": "p.metal", "vertex": "vmain", "fragment": "fmain", "vertexConstants": {"values": []}})",
                            R"({"source": "p.metal", "vertex": "vmain", "fragment": "fmain", "textures": [["_Cube", "cubic"]]})",
                            R"("missing.stage.json")"})
    {
        // The string is shared by all the calls, so it is emptied first; otherwise an old message
        // would satisfy the check.
        error.clear();
        EXPECT_FALSE(Add(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // A texture entry may name its kind.
    ASSERT_TRUE(Add(R"({"source": "p.metal", "vertex": "vmain", "fragment": "fmain", "textures": ["_A", ["_Cube", "cube"]]})", error))
        << error;
    // Index 0 belongs to the stage just added only because the refused calls above left no
    // subprogram behind in m_Pass.
    const SerializedSubProgram& sub = m_Pass.m_Programs[kProgramStageFragment].m_SubPrograms[0];
    const dynamic_array<UInt8>& blob = m_Blobs[kShaderCompilerPlatformMetal][sub.m_BlobIndex];
    size_t offset = 0;
    std::unique_ptr<SerializedSubProgram> parsed(ParseBinarySubProgram(blob.data(), blob.data() + blob.size(), &offset));
    ASSERT_NE(nullptr, parsed);
    ASSERT_EQ(2u, parsed->m_TextureParams.size());
    // A bare name gets dimension 2, the default, while the kind "cube" gives 4.
    EXPECT_EQ(2, parsed->m_TextureParams[0].m_Dim);
    EXPECT_EQ(4, parsed->m_TextureParams[1].m_Dim);
}

// Compiled with every output reversed, the function writes colour 7 - i
// where it wrote colour i.
static void ExpectOutputsFollowTheRemap(Metal::Device& device, const Metal::Function& plain, const std::string& source)
{
    const std::vector<int>& outputs = plain.GetColorOutputs();
    // Without this check a function that reports no outputs would pass, as two empty lists compare
    // equal.
    EXPECT_FALSE(outputs.empty()) << plain.GetName();
    std::vector<int> reversed;
    for (int o : outputs)
    {
        EXPECT_TRUE(o >= 0 && o < 8) << plain.GetName() << " writes colour " << o;
        // The order of the plain list is kept, so outputs {0, 1} must come back as {7, 6} and not
        // sorted.
        reversed.push_back(7 - o);
    }
    // The defines stand before the source so that they hold from its first line on. The input
    // table maps each index to itself; only the outputs move.
    const std::string remapped =
        "#define XLT_REMAP_I {0,1,2,3,4,5,6,7}\n#define XLT_REMAP_O {7,6,5,4,3,2,1,0}\n" + source;
    Metal::Error* failure = nullptr;
    Metal::Library* library = device.NewLibraryWithSource(remapped.c_str(), nullptr, &failure);
    // A failed ASSERT leaves just this helper, and the loop over the programs goes on with the
    // next one.
    ASSERT_NE(nullptr, library);
    Metal::Function* function = library->NewFunctionWithName(plain.GetName().c_str());
    ASSERT_NE(nullptr, function);
    EXPECT_EQ(reversed, function->GetColorOutputs()) << plain.GetName();
    Metal::ReleaseRef(function);
    Metal::ReleaseRef(library);
}

// Every pass of the built-in shaders that has an OpenGL ES program has a
// Metal stage too, and in each keyword variant the layer finds the stage's
// vertex and fragment entry points in the source the data tool writes; each
// fragment program routes its outputs through the remap it is compiled with,
// so a sub-pass's remap sends output i to the attachment it names.
TEST_F(MetalStage, EveryBuiltinShaderPassHasMetalEntriesInEachVariantThatFollowTheRemap)
{
    Metal::Device* device = new Metal::Device(Metal::DeviceConfig());
    int passes = 0;
    for (const auto& file : std::filesystem::directory_iterator(VELMO_BUILTIN_SHADERS))
    {
        const std::string path = file.path().string();
        // Files ending in ".stage.json" are not shader descriptions and are passed over. The
        // length test comes first because size() - 11 would wrap around for a shorter path.
        if (file.path().extension() != ".json" || (path.size() > 11 && path.compare(path.size() - 11, 11, ".stage.json") == 0))
            continue;
        std::ifstream in(path);
        // With exceptions turned off a syntax error gives a discarded value, which the next line
        // reports along with the path.
        const json description = json::parse(in, nullptr, false);
        ASSERT_FALSE(description.is_discarded()) << path;
        for (const json& subshader : description.value("subshaders", json::array()))
            for (const json& pass : subshader.value("passes", json::array()))
            {
                if (!pass.contains("glsl"))
                    continue;
                SCOPED_TRACE(path);
                ASSERT_TRUE(pass.contains("metal"));
                ++passes;
                // Every combination of the pass's keyword groups ("_": none).
                std::vector<std::vector<std::string> > variants = {{}};
                // Each group multiplies the list so far by its keywords: ["_", "A"] and then ["B",
                // "C"] give {B}, {C}, {A, B}, {A, C}. The list starts with one empty variant,
                // since starting from an empty list would leave nothing to multiply.
                for (const json& group : pass.value("keywords", json::array()))
                {
                    std::vector<std::vector<std::string> > next;
                    for (const std::vector<std::string>& v : variants)
                        for (const json& keyword : group)
                        {
                            std::vector<std::string> k = v;
                            if (keyword != "_")
                                k.push_back(keyword.get<std::string>());
                            // Pushed for "_" as well, so the choice of no keyword remains a
                            // variant of its own.
                            next.push_back(k);
                        }
                    variants.swap(next);
                }
                // New containers for each pass keep its blob indices apart from those of other
                // passes.
                std::map<UInt32, dynamic_array<dynamic_array<UInt8> > > blobs;
                SerializedPass out;
                bool any = false;
                std::string error;
                ASSERT_TRUE(AddMetalStages(pass, VELMO_BUILTIN_SHADERS, variants, 0, blobs, out, any, error)) << error;
                for (int stage : {kProgramStageVertex, kProgramStageFragment})
                    for (const SerializedSubProgram& sub : out.m_Programs[stage].m_SubPrograms)
                    {
                        const dynamic_array<UInt8>& blob = blobs[kShaderCompilerPlatformMetal][sub.m_BlobIndex];
                        size_t offset = 0;
                        std::unique_ptr<SerializedSubProgram> parsed(
                            ParseBinarySubProgram(blob.data(), blob.data() + blob.size(), &offset));
                        ASSERT_NE(nullptr, parsed);
                        std::unique_ptr<GpuProgram> program(CreateGpuProgramMetal(
                            sub.m_GpuProgramType, parsed->m_ProgramData.data(), parsed->m_ProgramData.size()));
                        ASSERT_NE(nullptr, program);
                        GpuProgramMetal* metal = static_cast<GpuProgramMetal*>(program.get());
                        // Lives for one program, so objects the layer autoreleases go away with
                        // each round instead of piling up over all the variants.
                        Metal::AutoreleasePool pool;
                        Metal::Error* failure = nullptr;
                        Metal::Library* library = device->NewLibraryWithSource(metal->GetSource().c_str(), nullptr, &failure);
                        ASSERT_NE(nullptr, library);
                        Metal::Function* function = library->NewFunctionWithName(metal->GetEntryName().c_str());
                        // EXPECT lets the remaining programs be checked after a missing entry
                        // point; the null test below then keeps the remap check from using it.
                        EXPECT_NE(nullptr, function) << metal->GetEntryName();
                        if (function != nullptr && stage == kProgramStageFragment)
                            ExpectOutputsFollowTheRemap(*device, *function, metal->GetSource());
                        // Also reached with a null function when the lookup failed, so ReleaseRef
                        // has to accept null.
                        Metal::ReleaseRef(function);
                        Metal::ReleaseRef(library);
                    }
            }
    }
    // At least 31 passes must have been checked. A wrong or empty shader folder would otherwise
    // pass without testing anything.
    EXPECT_LT(30, passes);
    device->Release();
}
