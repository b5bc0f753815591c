// The data tool's compute shader assets: what it writes reads back through
// the engine's stored-form reader as the description gave it (variants,
// kernels with their defines and bindings, constant buffers and their
// values), and descriptions that cannot make an asset are refused with the
// reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tools/velmo-data/ComputeShaderAssetWriter.h"
#include "tests/Support/TempFolder.h"

namespace compute_shader_asset_writer_tests
{

namespace
{
// The temporary stream is closed at the end of the statement, so the file is complete on disk
// before the writer under test opens it. Binary mode keeps the line ends as given, which matters
// because the code is compared byte for byte.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Built on first use and kept until the program ends, so a name has the same number throughout the
// run.
std::vector<std::string>& Names()
{
    static std::vector<std::string> names;
    return names;
}

// Stands in for the engine's name table. A number is the position in the list plus one, so the
// first name gets 1 and 0 is never given out. Asking again for a known name returns the same
// number, which lets the expectations below call this function too.
int32_t NameID(const char* name)
{
    std::vector<std::string>& names = Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i + 1);
    names.push_back(name);
    return static_cast<int32_t>(names.size());
}
} // namespace

TEST(ComputeShaderAssetWriter, WhatItWritesTheEngineReadsBack)
{
    TempFolder folder("compute-asset");
    Write(folder / "k.glsl", "void main() {}\n");
    // Members are left out in many places so that the defaults are tested as well: "tint" has no
    // type or offset, "steps" no rows or columns, the first variant no GLSL version and the second
    // kernel no bindings.
    Write(folder / "k.json", R"({ "name": "blur",
        "variants": [
          { "renderer": 11, "level": 3, "glsl": "k.glsl",
            "constantBuffers": [ { "name": "Params", "size": 96, "values": [
                { "name": "tint", "columns": 4 },
                { "name": "steps", "type": "int", "offset": 16 },
                { "name": "weights", "type": "float", "offset": 32, "rows": 4, "columns": 4 } ] } ],
            "kernels": [
              { "name": "Horizontal", "defines": { "AXIS": 0 }, "constantBuffers": { "Params": 0 },
                "textures": { "Source": 3 }, "inBuffers": { "Offsets": 1 }, "outBuffers": { "Result": 2 } },
              { "name": "Vertical", "defines": { "AXIS": 1 } } ] },
          { "renderer": 8, "level": 1, "glsl": "k.glsl", "version": "300 es", "kernels": [ { "name": "Old" } ] } ] })");
    std::vector<uint8_t> stored;
    std::string error;
    ASSERT_TRUE(IsComputeShaderAssetDescription(folder / "k.json"));
    ASSERT_TRUE(WriteComputeShaderAsset(folder / "k.json", stored, error)) << error;

    // The resolver has to be set before reading, because that is when the stored names turn into
    // numbers. It is taken away again right after, and the numbers already in the shader stay
    // valid.
    SetProgramParameterNameResolver(&NameID);
    ComputeShader shader;
    ASSERT_TRUE(shader.ReadStored(stored.data(), stored.size()));
    SetProgramParameterNameResolver(nullptr);
    EXPECT_EQ("blur", shader.GetName());
    ASSERT_EQ(2u, shader.GetVariants().size());
    const ComputeShaderPlatformVariant& gles3 = shader.GetVariants()[0];
    EXPECT_EQ(11, gles3.renderer);
    EXPECT_EQ(3, gles3.level);
    EXPECT_EQ(0, gles3.resourcesResolved);
    ASSERT_EQ(2u, gles3.kernels.size());
    const ComputeShaderKernel& horizontal = gles3.kernels[0];
    EXPECT_EQ(NameID("Horizontal"), horizontal.name);
    ASSERT_EQ(1u, horizontal.constantBuffers.size());
    EXPECT_EQ(NameID("Params"), horizontal.constantBuffers[0].name);
    ASSERT_EQ(1u, horizontal.textures.size());
    EXPECT_EQ(3, horizontal.textures[0].bindPoint);
    // The description gives the texture only its binding, so the dimension of 2 is a default.
    EXPECT_EQ(2, horizontal.textures[0].textureDimension);
    ASSERT_EQ(1u, horizontal.inBuffers.size());
    EXPECT_EQ(1, horizontal.inBuffers[0].bindPoint);
    ASSERT_EQ(1u, horizontal.outBuffers.size());
    EXPECT_EQ(NameID("Result"), horizontal.outBuffers[0].name);
    EXPECT_EQ(2, horizontal.outBuffers[0].bindPoint);
    const std::string code(horizontal.code.begin(), horizontal.code.end());
    // With no "version" in the description, renderer 11 gets 310 es. The defines go between the
    // version line and the text, since GLSL wants #version ahead of everything but comments and
    // white space.
    EXPECT_EQ("#version 310 es\n#define AXIS 0\nvoid main() {}\n", code);
    // Vertical lists no constant buffers. That the variant has one must not bind it to a kernel
    // that did not ask for it.
    EXPECT_TRUE(gles3.kernels[1].constantBuffers.empty());

    ASSERT_EQ(1u, gles3.constantBuffers.size());
    const ComputeShaderConstantBuffer& params = gles3.constantBuffers[0];
    EXPECT_EQ(96, params.byteSize);
    ASSERT_EQ(3u, params.params.size());
    // Without a type a value is a float, stored as 0, and an int is stored as 1; rows and columns
    // default to 1. The matrix starts at 32 and takes 4 * 4 * 4 = 64 bytes, so it ends exactly at
    // the buffer's size of 96, the largest offset that still fits.
    const ComputeShaderParam expected[3] = {{NameID("tint"), 0, 0, 0, 1, 4},
                                            {NameID("steps"), 1, 16, 0, 1, 1},
                                            {NameID("weights"), 0, 32, 0, 4, 4}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].name, params.params[i].name) << i;
        EXPECT_EQ(expected[i].type, params.params[i].type) << i;
        EXPECT_EQ(expected[i].offset, params.params[i].offset) << i;
        EXPECT_EQ(expected[i].rowCount, params.params[i].rowCount) << i;
        EXPECT_EQ(expected[i].columnCount, params.params[i].columnCount) << i;
    }
    const ComputeShaderPlatformVariant& gles2 = shader.GetVariants()[1];
    EXPECT_EQ(8, gles2.renderer);
    EXPECT_EQ(1, gles2.level);
    ASSERT_EQ(1u, gles2.kernels.size());
    // A find result of 0 means that the code starts with this line. The version given in the
    // description replaces the default.
    EXPECT_EQ(0, std::string(gles2.kernels[0].code.begin(), gles2.kernels[0].code.end()).find("#version 300 es\n"));
}

TEST(ComputeShaderAssetWriter, MalformedDescriptionsAreRefused)
{
    TempFolder folder("compute-asset-bad");
    Write(folder / "k.glsl", "void main() {}\n");
    // The valid start of a variant, without its braces, so that a row using it has only the fault
    // it adds.
    const std::string variant = R"("renderer": 11, "level": 3, "glsl": "k.glsl")";
    // Several rows sit right at a limit. Binding 1024 is one past the last allowed, and a float at
    // offset 16 of a 16-byte buffer would take bytes 16 to 19, all outside. The second row lacks a
    // name and has no variants either, yet expects the message about the name, so that is checked
    // first.
    const struct
    {
        std::string description;
        const char* reason;
    } cases[] = {
        {R"([1])", "not a JSON object"},
        {R"({ "variants": [] })", "\"name\""},
        {R"({ "name": "k", "variants": [] })", "at least one variant"},
        {R"({ "name": "k", "variants": [ { "level": 3, "glsl": "k.glsl", "kernels": [ { "name": "A" } ] } ] })", "\"renderer\""},
        {R"({ "name": "k", "variants": [ { "renderer": 11, "level": 13, "glsl": "k.glsl", "kernels": [ { "name": "A" } ] } ] })", "\"level\""},
        {R"({ "name": "k", "variants": [ { "renderer": 11, "glsl": "none.glsl", "kernels": [ { "name": "A" } ] } ] })", "cannot be read"},
        {R"({ "name": "k", "variants": [ { )" + variant + R"(, "kernels": [] } ] })", "at least one kernel"},
        {R"({ "name": "k", "variants": [ { )" + variant + R"(, "kernels": [ { "name": "A" }, { "name": "A" } ] } ] })", "used twice"},
        {R"({ "name": "k", "variants": [ { )" + variant + R"(, "kernels": [ { "name": "A", "outBuffers": { "R": 1024 } } ] } ] })", "binding from 0 to 1023"},
        {R"({ "name": "k", "variants": [ { )" + variant + R"(, "kernels": [ { "name": "A", "defines": { "X": 1.5 } } ] } ] })", "whole number"},
        {R"({ "name": "k", "variants": [ { )" + variant + R"(, "kernels": [ { "name": "A" } ],
            "constantBuffers": [ { "name": "P", "size": 16, "values": [ { "name": "v", "offset": 16 } ] } ] } ] })", "inside the buffer"},
        {R"({ "name": "k", "variants": [ { )" + variant + R"(, "kernels": [ { "name": "A" } ],
            "constantBuffers": [ { "name": "P", "values": [ { "name": "v", "type": "half" } ] } ] } ] })", "\"type\""},
        {R"({ "name": "k", "variants": [ { )" + variant + R"(, "kernels": [ { "name": "A" } ],
            "constantBuffers": [ { "name": "P", "size": 70000 } ] } ] })", "byte count"},
    };
    for (const auto& c : cases)
    {
        Write(folder / "bad.json", c.description);
        // Starts empty for each case, so the check below shows that a refused description leaves
        // no partly written asset behind.
        std::vector<uint8_t> stored;
        std::string error;
        EXPECT_FALSE(WriteComputeShaderAsset(folder / "bad.json", stored, error)) << c.description;
        EXPECT_TRUE(stored.empty()) << c.description;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.description << ": " << error;
    }
}

}  // namespace compute_shader_asset_writer_tests
