/*
 * Drives GLSL programs, their parameters and the constant buffer set of the GLES device against a
 * live GL context, and checks results through GL queries, cached data and pixels read back. Most
 * tests use a fixture that installs a fresh device, builds programs from the shader texts below
 * and destroys them before the device. A test then looks up a parameter by name, writes a value
 * block by hand with that index, and passes the block to the program or the device. The name table
 * lives as long as the process, while devices, programs and parameter sets belong to one test.
 * Changed caps and GL hooks are global, so the tests put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/CopyProgramGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// A function-local static is built on first use, so the table is ready whenever the resolver first
// asks. It is never cleared, which keeps an id valid across tests.
std::map<std::string, int32_t>& Names()
{
    static std::map<std::string, int32_t> names;
    return names;
}

// Stands in as the engine's name resolver: the same text gives the same id for the whole run. The
// first name gets 100, the second 101, and so on. Tests call it too, so their ids match those
// stored by reflection.
int32_t NameID(const char* name)
{
    auto found = Names().find(name);
    if (found != Names().end())
        return found->second;
    // The size is read before the insertion below grows the map. As names are never removed, no id
    // is handed out twice.
    const int32_t id = static_cast<int32_t>(Names().size()) + 100;
    Names()[name] = id;
    return id;
}

// Writes a value block by hand: sections of {index, count, bytes}.
class BlockWriter
{
public:
    // The header word holds the count in its high half and the parameter index in its low half:
    // index 2 with count 3 gives 0x00030002. The index must lie from 0 to 0xFFFE, since 0xFFFF
    // ends a section and -1 would fill the whole word with ones. The count is in elements, not
    // floats, so a matrix is count 1 followed by 16 floats. Data is written as floats even for
    // integer parameters.
    void Value(int index, uint32_t count, const std::vector<float>& data)
    {
        Word((count << 16) | static_cast<uint32_t>(index));
        for (float f : data)
        {
            uint32_t w;
            // Copies the bit pattern of the float; a cast would convert the number, turning 0.5
            // into 0.
            std::memcpy(&w, &f, 4);
            Word(w);
        }
    }
    // The mark sits where a header would be: index 0xFFFF with count 0. The loose uniforms take
    // the first section, and one more follows for each constant buffer of the set, even when it
    // has no values.
    void EndSection() { Word(0xFFFF); }
    // Must come last, after the value sections. The three words say that the block brings no
    // textures, buffers or samplers, yet they have to be there for the reader to end exactly at
    // the block's end.
    void EndBlock()
    {
        Word(0);          // textures
        Word(0xFFFFFFFFu); // buffers
        Word(0);          // samplers
    }
    void Word(uint32_t w)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &w, 4);
    }
    // Grows with each word, so a pointer from data() holds only until the next write. Take it once
    // the block is finished, and keep the writer alive as long as the pointer is in use.
    std::vector<uint8_t> bytes;
};

// Returns the position in set.values, or -1 when the name was not reflected. That position serves
// as the index in a value block, in the uniform cache's entries and in a variant's locations.
int FindValue(const ProgramParameterSet& set, const char* name)
{
    const int32_t id = NameID(name);
    for (size_t i = 0; i < set.values.size(); ++i)
        if (set.values[i].name == id)
            return static_cast<int>(i);
    return -1;
}

// Holds one uniform of each shape that reflection must tell apart. A linker may drop unread
// uniforms and report an array only up to its highest element read, so the shaders read the last
// ones: _Bones[7] keeps 8 vec4 (two matrices) and _Weights[16] keeps 17 floats. _Color is declared
// in both stages but must come out as one value.
const char kReflectedSource[] =
    "#version 300 es\n"
    "uniform vec4 _Color;\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec2 in_TEXCOORD0;\n"
    "uniform vec4 hlslcc_mtx4x4velmo_MatrixVP[4];\n"
    "uniform vec4 hlslcc_mtx4x4_Bones[8];\n"
    "uniform mat3 _Rotation;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  vec3 p = _Rotation * _glesVertex.xyz;\n"
    "  gl_Position = hlslcc_mtx4x4velmo_MatrixVP[0] * p.x + hlslcc_mtx4x4velmo_MatrixVP[1] * p.y +\n"
    "                hlslcc_mtx4x4velmo_MatrixVP[3] + hlslcc_mtx4x4_Bones[7] * _Color.x;\n"
    "  uv = in_TEXCOORD0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform samplerCube _Cube;\n"
    "uniform int _Mode;\n"
    "uniform float _Weights[17];\n"
    "in vec2 uv;\n"
    "out vec4 color;\n"
    "void main() { color = _Color * texture(_MainTex, uv) * texture(_Cube, vec3(uv, 1.0)) * float(_Mode) * _Weights[16]; }\n"
    "#endif\n";

// std140 fixes the layout that the block test relies on: _Tint takes bytes 0 to 15, and _Ints
// starts at 16 with 16 bytes per element, so it ends at 64, where _Rot begins. The second block is
// the one expected to be reported as an instancing buffer.
const char kBlockSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "layout(std140) uniform VGlobals { vec4 _Tint; int _Ints[3]; mat3 _Rot; };\n"
    "layout(std140) uniform VelmoInstancing_Props { vec4 _Inst; };\n"
    "void main() { gl_Position = _glesVertex * _Tint * float(_Ints[2]) + _Inst + vec4(_Rot[0], 0.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0); }\n"
    "#endif\n";

// The smallest program for drawing: the position goes through the view-projection matrix alone,
// and the fragment colour is _Color unchanged, so pixels can be compared exactly with the values
// set.
const char kColorSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform vec4 hlslcc_mtx4x4velmo_MatrixVP[4];\n"
    "void main() { gl_Position = hlslcc_mtx4x4velmo_MatrixVP[0] * _glesVertex.x + hlslcc_mtx4x4velmo_MatrixVP[1] * _glesVertex.y +\n"
    "                            hlslcc_mtx4x4velmo_MatrixVP[2] * _glesVertex.z + hlslcc_mtx4x4velmo_MatrixVP[3] * _glesVertex.w; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "out vec4 color;\n"
    "void main() { color = _Color; }\n"
    "#endif\n";

// The geometry stage passes triangles through unchanged. Its input layout is what matters: draws
// with another topology do not match it.
const char kGeometrySource[] =
    "#version 320 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef GEOMETRY\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0); }\n"
    "#endif\n";

// Owns what a test creates. Programs and parameter sets are recorded as they are made and
// destroyed through the device that made them, before that device is deleted.
class GlslProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        InitializeBuiltinParamNames();
        // The resolver, the constructor and the factory are in place before a test creates its
        // first program, because reflection turns uniform names into ids through the resolver.
        SetProgramParameterNameResolver(&NameID);
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        // Both device pointers are saved before they are replaced, so TearDown can put back
        // whatever was installed, null included.
        previousReal = GetRealGfxDeviceUnchecked();
        previous = GetGfxDeviceUnchecked();
        // Uses the level as it stands when SetUp runs, so a derived fixture has to set it in its
        // constructor.
        device = MakeQuietDeviceGLES(level);
        SetRealGfxDevice(device);
        SetGfxDevice(device);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp was skipped or left early. Without a device
        // there is nothing here to destroy.
        if (device == nullptr)
            return;
        // Programs and sets go first, since destroying them needs the device. The previous devices
        // are then put back before this one is deleted, so neither global is left pointing at
        // freed memory.
        for (GpuProgram* program : programs)
            device->DestroyGpuProgram(program);
        for (ProgramParameterSet* set : sets)
            device->DestroyGpuProgramParameters(set);
        SetRealGfxDevice(previousReal);
        SetGfxDevice(previous);
        VELMO_DELETE(device, kMemGfxDevice);
        SetProgramParameterNameResolver(nullptr);
    }

    // Builds a program through the device, as the engine would, and hands out the reflected set
    // and channel mask when asked. Both remain the fixture's to destroy. The result can be
    // non-null and still unsupported, so callers check IsSupported as well.
    GlslGpuProgramGLES* Create(const char* source, ProgramParameterSet** parameters = nullptr, int32_t* mask = nullptr,
                               bool instancing = false)
    {
        CreateGpuProgramOutput output;
        const core::string name("Test/Shader");
        // Points at a local string, so the name is good only until this function returns. Tests
        // look for it in the logged messages.
        output.programName = &name;
        if (instancing)
            output.keywords[0] |= 1ull << 26;
        GlslGpuProgramGLES* program = static_cast<GlslGpuProgramGLES*>(
            device->CreateGpuProgram(4, source, std::strlen(source), output));
        if (program != nullptr)
            programs.push_back(program);
        if (mask != nullptr)
            *mask = output.channelMask;
        // Takes the set out of the output, so the fixture must destroy it. It is recorded even if
        // the caller did not ask for it.
        ProgramParameterSet* set = output.TakeReflectedParameters();
        if (set != nullptr)
            sets.push_back(set);
        if (parameters != nullptr)
            *parameters = set;
        return program;
    }

    int level = kGLContextLevelES30;
    GfxDeviceGLES* device = nullptr;
    GfxDevice* previous = nullptr;
    GfxDevice* previousReal = nullptr;
    // A test that destroys a program itself must also remove it from this list, or TearDown
    // destroys it a second time.
    std::vector<GpuProgram*> programs;
    std::vector<ProgramParameterSet*> sets;
};
} // namespace

TEST_F(GlslProgramTest, CompilesLinksAndReflects)
{
    ProgramParameterSet* set = nullptr;
    int32_t mask = -1;
    GlslGpuProgramGLES* program = Create(kReflectedSource, &set, &mask);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(kGpuProgramStageVertexFragment, program->GetStage());
    EXPECT_EQ(kGpuProgramFlavourGLSL, program->GetProgramKind());
    // 9 is 8 + 1, two bits for the two vertex attributes that the shader reads.
    EXPECT_EQ(9, mask);
    EXPECT_EQ(1u, program->GetVariantCount());
    EXPECT_TRUE(program->HasStage(kGlslStageVertex) && program->HasStage(kGlslStageFragment));
    EXPECT_FALSE(program->HasStage(kGlslStageGeometry));

    const GLuint gl = program->GetGLProgram();
    EXPECT_EQ(0, glGetAttribLocation(gl, "_glesVertex"));
    EXPECT_EQ(1, glGetAttribLocation(gl, "in_TEXCOORD0"));

    // Vectorised matrices: one 4x4 (not an array) and an array of two.
    const int vp = FindValue(*set, "velmo_MatrixVP");
    ASSERT_GE(vp, 0);
    EXPECT_EQ(3, set->values[vp].flags);
    // An array size of 0 means not an array: four vec4 make a single 4x4. The eight vec4 of _Bones
    // make 8 / 4 = 2 matrices, so that size is 2.
    EXPECT_EQ(0, set->values[vp].arraySize);
    EXPECT_EQ(4, set->values[vp].rows);
    EXPECT_TRUE(set->builtins[kBuiltinSlotMatrixVP].vectorised);
    // The prefix is stripped from the parameter's name but still needed to ask GL, which knows the
    // uniform only by its full name.
    EXPECT_EQ(glGetUniformLocation(gl, "hlslcc_mtx4x4velmo_MatrixVP"), set->builtins[kBuiltinSlotMatrixVP].index);
    const int bones = FindValue(*set, "_Bones");
    ASSERT_GE(bones, 0);
    EXPECT_EQ(2, set->values[bones].arraySize);
    const int rotation = FindValue(*set, "_Rotation");
    ASSERT_GE(rotation, 0);
    EXPECT_EQ(3, set->values[rotation].rows);
    EXPECT_EQ(3, set->values[rotation].columns);
    EXPECT_EQ(17, set->values[FindValue(*set, "_Weights")].arraySize);
    EXPECT_EQ(kProgramParamInt, set->values[FindValue(*set, "_Mode")].type);
    // For a uniform outside a block, the index is its GL location. For a block member it is a byte
    // offset, as the next test shows.
    EXPECT_EQ(glGetUniformLocation(gl, "_Color"), set->values[FindValue(*set, "_Color")].index);

    // Samplers take units in declaration order, set at reflection.
    ASSERT_EQ(2u, set->textures.size());
    EXPECT_EQ(NameID("_MainTex"), set->textures[0].name);
    EXPECT_EQ(0, set->textures[0].index);
    EXPECT_EQ(2, set->textures[0].dimension);
    EXPECT_EQ(1, set->textures[1].index);
    EXPECT_EQ(4, set->textures[1].dimension);
    // A sampler uniform starts at 0 after linking, so reading 1 for _Cube proves that the unit was
    // really written. _MainTex at unit 0 could not show that.
    GLint unit = -1;
    glGetUniformiv(gl, glGetUniformLocation(gl, "_Cube"), &unit);
    EXPECT_EQ(1, unit);
}

TEST_F(GlslProgramTest, UniformBlocksBecomeConstantBuffers)
{
    ProgramParameterSet* set = nullptr;
    GlslGpuProgramGLES* program = Create(kBlockSource, &set);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(2u, set->constantBuffers.size());
    const ConstantBufferParam* globals = nullptr;
    // GL gives no promise about the order of blocks, so the buffer is found by name, and whatever
    // is left must be the instancing one.
    for (const ConstantBufferParam& buffer : set->constantBuffers)
    {
        if (buffer.name == NameID("VGlobals"))
            globals = &buffer;
        else
            EXPECT_EQ(kConstantBufferInstancing, buffer.kind);
    }
    ASSERT_NE(nullptr, globals);
    EXPECT_EQ(kConstantBufferOrdinary, globals->kind);
    EXPECT_EQ(3u, globals->values.size());
    // Members are addressed by their offset: _Tint 0, _Ints 16.
    for (const NumericParam& value : globals->values)
    {
        if (value.name == NameID("_Tint"))
        {
            EXPECT_EQ(0, value.index);
        }
        if (value.name == NameID("_Ints"))
        {
            EXPECT_EQ(16, value.index);
            EXPECT_EQ(3, value.arraySize);
        }
    }
    // Every uniform of these shaders sits in a block, so nothing may be left over as a loose
    // value.
    EXPECT_TRUE(set->values.empty());

    // An int[3] member written from the stream: 48 bytes, each value then 12 zero bytes.
    BlockWriter block;
    // Closes the section of loose values, which is empty here but still has to be present before
    // the buffers' sections.
    block.EndSection();
    // Sections are matched to buffers by order, so this walks the set's own list and closes a
    // section for the instancing buffer as well. The value index counts within its buffer, not
    // within the whole set.
    for (const ConstantBufferParam& buffer : set->constantBuffers)
    {
        if (&buffer == globals)
            for (size_t i = 0; i < buffer.values.size(); ++i)
                if (buffer.values[i].name == NameID("_Ints"))
                    block.Value(static_cast<int>(i), 3, {1.9f, -2.5f, 7.0f});
        block.EndSection();
    }
    block.EndBlock();
    program->ApplyParameters(1, *set, block.bytes.data(), block.bytes.data() + block.bytes.size(), true);
    ConstantBufferSetGLES& buffers = device->GetConstantBuffers();
    // The contents are looked up by the buffer's key, the same way the program found or made the
    // entry while applying the block.
    const int index = buffers.Find(globals->GetKey());
    ASSERT_GE(index, 0);
    const uint8_t* data = buffers.GetEntry(index).data;
    // Floats are cut toward zero, not rounded: 1.9 gives 1 and -2.5 gives -2. Each int fills the
    // first word of its 16-byte element, and the other three words must be zero.
    const int32_t expected[12] = {1, 0, 0, 0, -2, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, data + 16, sizeof(expected)));
    EXPECT_EQ(globals->bindIndex, buffers.GetEntry(index).slot);
}

TEST_F(GlslProgramTest, UniformCacheStampsOnlyChangedValues)
{
    ProgramParameterSet* set = nullptr;
    GlslGpuProgramGLES* program = Create(kReflectedSource, &set);
    ASSERT_NE(nullptr, program);
    const GlslUniformCacheGLES& cache = program->GetUniformCache();
    // NaN is unequal even to itself, so the bits are copied out and compared as an integer. With a
    // cache that started at zero, a first write of 0 could pass for unchanged.
    uint32_t nan;
    std::memcpy(&nan, &cache.data[0], 4);
    EXPECT_EQ(0x7FC00000u, nan);

    const int color = FindValue(*set, "_Color");
    const int mode = FindValue(*set, "_Mode");
    const int weights = FindValue(*set, "_Weights");
    const int rotation = FindValue(*set, "_Rotation");
    // Writes the same four values on each call, so that between calls only the stamp differs. The
    // values need not follow the order of the set, as each header carries its index.
    auto apply = [&](uint32_t stamp) {
        BlockWriter block;
        block.Value(mode, 1, {2.9f});
        block.Value(weights, 17, std::vector<float>(17, 0.5f));
        block.Value(color, 1, {0.25f, 0.5f, 0.75f, 1.0f});
        std::vector<float> matrix(16, 0.0f);
        for (int i = 0; i < 16; ++i)
            matrix[i] = float(i);
        // The stream carries a full 4x4 even for a mat3 uniform. Leaving out the fourth column and
        // row is up to the program.
        block.Value(rotation, 1, matrix);
        block.EndSection();
        block.EndBlock();
        const uint8_t* end = block.bytes.data() + block.bytes.size();
        // The returned pointer is where reading stopped. It equals the end only if each value's
        // length was worked out correctly and the three closing words were read too.
        EXPECT_EQ(end, program->ApplyParameters(stamp, *set, block.bytes.data(), end, false));
    };
    apply(5);
    EXPECT_EQ(5u, cache.entries[color].stamp);
    int32_t modeValue;
    // The cache is an array of floats, but an integer uniform is stored there as integer bits, so
    // the word must be copied out rather than read as a float.
    std::memcpy(&modeValue, &cache.data[cache.entries[mode].offset], 4);
    EXPECT_EQ(2, modeValue);
    const float* rot = &cache.data[cache.entries[rotation].offset];
    // The 4x4 holds 0 to 15 in groups of four. The first three of the first three groups remain (0
    // 1 2, 4 5 6, 8 9 10), packed without gaps; 3, 7, 11 and the last group are dropped.
    const float upperLeft[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(upperLeft[i], rot[i]);

    // Unchanged short values keep their stamps; the 17-element array is
    // stamped on every write.
    apply(6);
    EXPECT_EQ(5u, cache.entries[color].stamp);
    EXPECT_EQ(5u, cache.entries[mode].stamp);
    EXPECT_EQ(5u, cache.entries[rotation].stamp);
    EXPECT_EQ(6u, cache.entries[weights].stamp);

    // The first apply uploads everything, 3x3 included.
    program->ApplyProgram(6, *set, 0);
    const GLuint gl = program->GetGLProgram();
    // GL returns a mat3 as nine packed floats, so the query can be compared directly with the
    // cached layout.
    GLfloat uploaded[9] = {};
    glGetUniformfv(gl, glGetUniformLocation(gl, "_Rotation"), uploaded);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(upperLeft[i], uploaded[i]);
    GLint uploadedMode = 0;
    glGetUniformiv(gl, glGetUniformLocation(gl, "_Mode"), &uploadedMode);
    EXPECT_EQ(2, uploadedMode);

    // A value changed behind the cache is not sent again while unchanged.
    const float other[4] = {9, 9, 9, 9};
    // glUniform writes to the program in use, which is this one since the ApplyProgram call above.
    // The 9s are now in GL while the cache still holds 0.25, 0.5, 0.75 and 1.
    glUniform4fv(glGetUniformLocation(gl, "_Color"), 1, other);
    // Writes equal values, so the stamp of _Color stays 5 and the apply that follows has no reason
    // to send it. Had it been sent, the query would read 0.25 instead of 9.
    apply(7);
    program->ApplyProgram(8, *set, 0);
    GLfloat colorNow[4] = {};
    glGetUniformfv(gl, glGetUniformLocation(gl, "_Color"), colorNow);
    EXPECT_EQ(9.0f, colorNow[0]);
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "cache", "", __LINE__));
}

// Integer uniforms take truncated stream floats; an unsigned one keeps values
// above the signed range, and values outside either range saturate.
TEST_F(GlslProgramTest, IntegerUniformsTakeTheirWholeRange)
{
    ProgramParameterSet* set = nullptr;
    GlslGpuProgramGLES* program = Create(
        "#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nuniform highp uint _Bits;\nuniform highp uint _Low;\nuniform int _Mode;\nuniform int _Far;\n"
        "out highp vec4 color;\n"
        "void main() { color = vec4(float(_Bits), float(_Low), float(_Mode), float(_Far)); }\n#endif\n",
        &set);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    // The expected value is 64 bits wide so that one table holds both ranges: 3000000000 is above
    // INT32_MAX (2147483647) but fits in a uint32_t, and it is exact as a float. The values of
    // 1e10 in size fit in neither range and must stop at the signed limits.
    struct Case
    {
        const char* name;
        float value;
        bool isUnsigned;
        int64_t expected;
    };
    const Case cases[] = {{"_Bits", 3.0e9f, true, 3000000000ll},
                          {"_Low", 7.9f, true, 7},
                          {"_Mode", -1.0e10f, false, INT32_MIN},
                          {"_Far", 1.0e10f, false, INT32_MAX}};
    BlockWriter block;
    for (const Case& c : cases)
    {
        const int index = FindValue(*set, c.name);
        // The index goes straight into a header word, so a missing uniform has to stop the test
        // before the block is written.
        ASSERT_GE(index, 0) << c.name;
        block.Value(index, 1, {c.value});
    }
    block.EndSection();
    block.EndBlock();
    program->ApplyParameters(1, *set, block.bytes.data(), block.bytes.data() + block.bytes.size(), false);
    program->ApplyProgram(1, *set, 0);
    const GLuint gl = program->GetGLProgram();
    for (const Case& c : cases)
    {
        const GLint location = glGetUniformLocation(gl, c.name);
        if (c.isUnsigned)
        {
            // The query has to match the uniform's type: read as signed, 3000000000 would not fit
            // in the result.
            GLuint value = 0;
            glGetUniformuiv(gl, location, &value);
            EXPECT_EQ(c.expected, (int64_t)value) << c.name;
        }
        else
        {
            GLint value = 0;
            glGetUniformiv(gl, location, &value);
            EXPECT_EQ(c.expected, (int64_t)value) << c.name;
        }
    }
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "integer uniforms", "", __LINE__));
}

TEST_F(GlslProgramTest, FailuresLeaveTheProgramUnsupported)
{
    {
        ConsoleOutputCapture console;
        GlslGpuProgramGLES* program = Create("#ifdef VERTEX\nthis is no glsl\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n");
        // A failed compile still returns an object. Callers tell failure by IsSupported and by the
        // variant count of 0, not by a null pointer.
        ASSERT_NE(nullptr, program);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(0u, program->GetVariantCount());
        EXPECT_EQ(1, console.Count("Note: Creation of internal variant of shader 'Test/Shader' failed."));
    }
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        const int saved = caps.gles.maxAttributes;
        // The shader reads three attributes, one more than the lowered limit, so the program is
        // refused on any hardware, whatever the real maximum is.
        caps.gles.maxAttributes = 2;
        ConsoleOutputCapture console;
        GlslGpuProgramGLES* program = Create(
            "#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex; in vec3 _glesNormal; in vec4 _glesColor;\n"
            "void main() { gl_Position = _glesVertex + vec4(_glesNormal, 0.0) + _glesColor; }\n#endif\n"
            "#ifdef FRAGMENT\nout vec4 c; void main() { c = vec4(1.0); }\n#endif\n");
        // Put back before the first assertion, because a failing ASSERT returns at once and would
        // leave the limit at 2 for later tests.
        caps.gles.maxAttributes = saved;
        ASSERT_NE(nullptr, program);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(1, console.Count("Shader uses too many vertex attributes for this platform (max is 2)"));
    }
    {
        // An empty source makes an unsupported program without GL objects.
        GlslGpuProgramGLES* program = Create("");
        ASSERT_NE(nullptr, program);
        EXPECT_FALSE(program->IsSupported());
    }
}

TEST_F(GlslProgramTest, InstancingVariantsAreBuiltOnDemand)
{
    // The guard gives the array two elements unless the size is defined ahead of the text, which
    // is how one source can yield variants of different lengths. Reading the last element keeps
    // the whole array active in each of them.
    const char source[] =
        "#version 300 es\n"
        "#ifndef VELMO_RUNTIME_INSTANCING_ARRAY_SIZE\n#define VELMO_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\n"
        "#ifdef VERTEX\nin vec4 _glesVertex;\nuniform vec4 _Offsets[VELMO_RUNTIME_INSTANCING_ARRAY_SIZE];\nuniform vec4 _Color;\n"
        "void main() { gl_Position = _glesVertex + _Offsets[VELMO_RUNTIME_INSTANCING_ARRAY_SIZE - 1] + _Color; }\n#endif\n"
        "#ifdef FRAGMENT\nout vec4 c; void main() { c = vec4(1.0); }\n#endif\n";
    ProgramParameterSet* set = nullptr;
    GlslGpuProgramGLES* program = Create(source, &set, nullptr, true);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    // A variant is compiled later from the same source, so the stage texts must outlive the first
    // build.
    EXPECT_TRUE(program->KeepsStageTexts());
    // 128 is asked for before 64 so that the order of the list can be checked: variants are kept
    // by rising array size, 0 (the first build), 64, 128, not in order of creation.
    EXPECT_TRUE(program->EnsureInstancingVariant(128));
    EXPECT_TRUE(program->EnsureInstancingVariant(64));
    ASSERT_EQ(3u, program->GetVariantCount());
    EXPECT_EQ(0, program->GetVariant(0).arraySize);
    EXPECT_EQ(64, program->GetVariant(1).arraySize);
    EXPECT_EQ(128, program->GetVariant(2).arraySize);
    // The size asked for last is current, and 64 sits at index 1. An index noted earlier may shift
    // when a smaller size is inserted.
    EXPECT_EQ(1, program->GetCurrentVariant());
    // The result tells whether the current variant changed, not whether one was built: 64 is
    // already current and gives false, while 128 gives true although the count stays at 3.
    EXPECT_FALSE(program->EnsureInstancingVariant(64));
    EXPECT_TRUE(program->EnsureInstancingVariant(128));
    EXPECT_EQ(3u, program->GetVariantCount());
    // The new variant finds its uniforms by the first variant's names.
    const GlslProgramVariantGLES& variant = program->GetVariant(2);
    const int color = FindValue(*set, "_Color");
    // A variant's locations are indexed like the values of the one reflected set, while the
    // locations themselves come from its own GL program, where the longer array may have moved
    // them.
    EXPECT_EQ(glGetUniformLocation(variant.program, "_Color"), variant.locations[color]);

    // Without a marker no variant is built.
    GlslGpuProgramGLES* plain = Create(kColorSource);
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->EnsureInstancingVariant(64));
    EXPECT_EQ(1u, plain->GetVariantCount());
}

TEST_F(GlslProgramTest, ClipDistancesWaitForTheFirstApply)
{
    if (!GetGraphicsCaps()->gles.hasClipDistance)
        GTEST_SKIP() << "the context has no clip distances";
    const char source[] =
        "#version 300 es\n"
        "#ifdef VERTEX\n// HLSLcc_ClipDistances_1 HLSLcc_ClipDistances_2\nin vec4 _glesVertex;\n"
        "void main() { gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nout vec4 c; void main() { c = vec4(1.0); }\n#endif\n";
    // Both GL's own switches and the device interface start with no distance enabled, so whatever
    // is found enabled later was enabled by the calls in between.
    glDisable(GL_CLIP_DISTANCE0);
    glDisable(GL_CLIP_DISTANCE0 + 1);
    device->GetInterface().SetClipDistances(0);
    ProgramParameterSet* set = nullptr;
    GlslGpuProgramGLES* program = Create(source, &set);
    ASSERT_NE(nullptr, program);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(3u, program->GetClipDistanceMask());
    // Creation binds the program to reflect it, not to draw with it.
    EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE0));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE0 + 1));
    program->ApplyProgram(1, *set, 0);
    EXPECT_TRUE(glIsEnabled(GL_CLIP_DISTANCE0));
    EXPECT_TRUE(glIsEnabled(GL_CLIP_DISTANCE0 + 1));
    // Switches the distances off again, since otherwise they would stay enabled in the context for
    // whatever draws next.
    device->GetInterface().SetClipDistances(0);
}

TEST_F(GlslProgramTest, ColouredQuadDrawnThroughTheDevice)
{
    ProgramParameterSet* set = nullptr;
    int32_t mask = 0;
    GlslGpuProgramGLES* program = Create(kColorSource, &set, &mask);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());

    RenderSurfaceBase* color = device->CreateRenderColorSurface(device->CreateTextureID(), 16, 16, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), 16, 16, 1, 1, 2, 2, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    device->SetRenderTargets(setup);
    device->SetViewport(RectInt(0, 0, 16, 16));
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    GfxRasterState noCull = {0, 0, 0.0f, 1, 0, {0, 0}};
    device->SetRasterState(device->CreateRasterState(noCull));
    GfxDepthState always = {0, 8};
    device->SetDepthState(device->CreateDepthState(always));
    // With view, projection and world all identity, the vertices below are already clip-space
    // positions.
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity);
    device->SetProjectionMatrix(identity);
    device->UpdateViewProjectionMatrix();
    device->SetWorldMatrix(identity);

    // The left half of the target, in clip space.
    const float vertices[] = {-1, -1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    GfxBufferDesc vertexDesc;
    vertexDesc.size = sizeof(vertices);
    vertexDesc.stride = 16;
    vertexDesc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertexBuffer = device->CreateBuffer(vertexDesc, vertices);
    GfxBufferDesc indexDesc;
    indexDesc.size = sizeof(indices);
    indexDesc.stride = 2;
    indexDesc.target = kGfxBufferTargetIndex;
    GfxBuffer* indexBuffer = device->CreateBuffer(indexDesc, indices);
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);

    BlockWriter block;
    block.Value(FindValue(*set, "_Color"), 1, {0.0f, 1.0f, 0.0f, 1.0f});
    block.EndSection();
    block.EndBlock();
    GpuProgram* stagePrograms[kShaderTypeCount] = {};
    GpuProgramParameters* stageParameters[kShaderTypeCount] = {};
    const uint8_t* stageValues[kShaderTypeCount] = {};
    // One GLSL program holds both the vertex and the fragment stage, so it is set in a single slot
    // and the others stay null.
    stagePrograms[1] = program;
    stageParameters[1] = set;
    // Points into the writer's buffer, and the same array is used again near the end of the test,
    // so the block must be neither extended nor destroyed before then.
    stageValues[1] = block.bytes.data();
    device->SetShadersThreadable(stagePrograms, stageParameters, stageValues);
    EXPECT_EQ(program, device->GetCurrentProgram());
    EXPECT_TRUE(device->IsShaderStageActive(1));

    VertexStreamSource stream = {vertexBuffer, 16};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    // The counter may already hold other draws of the frame, so the test checks the difference.
    const int drawsBefore = device->GetFrameStats().drawCalls;
    device->DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, declaration, static_cast<uint32_t>(mask));
    EXPECT_EQ(drawsBefore + 1, device->GetFrameStats().drawCalls);

    // The fill of 0x55 is neither the clear colour nor a drawn one, so pixels that were not read
    // back cannot pass for a result.
    std::vector<uint8_t> pixels(16 * 16 * 4, 0x55);
    ASSERT_TRUE(device->ReadPixels(0, 0, 16, 16, pixels.data()));
    // Row 8, column 3 is byte (8 * 16 + 3) * 4 = 524, inside the quad. Column 12 is byte 560,
    // outside it. Later reads reuse the vector without resizing it, so both pointers stay good.
    const uint8_t* left = &pixels[(8 * 16 + 3) * 4];
    const uint8_t* right = &pixels[(8 * 16 + 12) * 4];
    EXPECT_EQ(0, left[0]);
    EXPECT_EQ(255, left[1]);
    EXPECT_EQ(0, left[2]);
    EXPECT_EQ(0, right[1]);
    EXPECT_EQ(255, right[3]);

    // A property sheet's value reaches the program through the sheet lookups.
    ShaderPropertySheet sheet;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    sheet.SetVector(NameID("_Color"), red, 0);
    // The program is not set again: the sheet alone has to turn the next draw red. No clear is
    // needed, because the same pixels are covered and the depth test lets them through.
    device->SetShaderPropertiesCopied(sheet);
    device->DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, declaration, static_cast<uint32_t>(mask));
    ASSERT_TRUE(device->ReadPixels(0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(255, left[0]);
    EXPECT_EQ(0, left[1]);

    // A new view, then a new projection, reach the next draw with the same
    // program and world matrix: the quad moves right, then back.
    Matrix4x4f shift;
    shift.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    // No UpdateViewProjectionMatrix call follows, so the draw itself has to notice the new view.
    // Moving by +1 takes x from the range -1 to 0 into 0 to 1, the right half.
    device->SetViewMatrix(shift);
    // Without this clear the red of the earlier draw would remain in the left half, and the check
    // for 0 there would fail.
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    device->DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, declaration, static_cast<uint32_t>(mask));
    ASSERT_TRUE(device->ReadPixels(0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(0, left[0]);
    EXPECT_EQ(255, right[0]);
    shift.SetTranslate(Vector3f(-1.0f, 0.0f, 0.0f));
    // The view still moves by +1, so a projection that moves by -1 cancels it and the quad is back
    // at x from -1 to 0.
    device->SetProjectionMatrix(shift);
    device->UpdateViewProjectionMatrix();
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    device->DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, declaration, static_cast<uint32_t>(mask));
    ASSERT_TRUE(device->ReadPixels(0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(255, left[0]);
    EXPECT_EQ(0, right[0]);

    // Forgotten bindings forget the program too (foreign GL code may have
    // bound another): the next pass makes it current again.
    device->InvalidateDeviceBindings();
    EXPECT_EQ(nullptr, device->GetCurrentProgram());
    device->SetShadersThreadable(stagePrograms, stageParameters, stageValues);
    EXPECT_EQ(program, device->GetCurrentProgram());

    // Destroying the current program leaves none current.
    device->DestroyGpuProgram(program);
    // The test created a single program, so it is the first entry. It is taken out because it has
    // just been destroyed and TearDown must not do so again.
    programs.erase(programs.begin());
    EXPECT_EQ(nullptr, device->GetCurrentProgram());

    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(indexBuffer);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "quad", "", __LINE__));
}

class GeometryProgramTest : public GlslProgramTest
{
protected:
    // The base SetUp creates the device from this level and runs after construction, so the
    // constructor is early enough to change it.
    GeometryProgramTest() { level = kGLContextLevelES31AEP; }
};

TEST_F(GeometryProgramTest, TopologyMismatchIsWarnedOnceOnEveryDrawPath)
{
    if ((GetGraphicsCaps()->featureFlags & kGfxFeatureGeometry) == 0)
        GTEST_SKIP() << "no geometry shaders on this GL";
    ProgramParameterSet* set = nullptr;
    int32_t mask = 0;
    GlslGpuProgramGLES* program = Create(kGeometrySource, &set, &mask);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->HasStage(kGlslStageGeometry));
    EXPECT_EQ(kPrimitiveTriangles, program->GetGeometryInputTopology());
    // The value pointers stay null, as these shaders declare no uniforms and there is nothing to
    // write.
    GpuProgram* stagePrograms[kShaderTypeCount] = {};
    GpuProgramParameters* stageParameters[kShaderTypeCount] = {};
    const uint8_t* stageValues[kShaderTypeCount] = {};
    stagePrograms[1] = program;
    stageParameters[1] = set;
    device->SetShadersThreadable(stagePrograms, stageParameters, stageValues);

    const float vertices[] = {-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1};
    GfxBufferDesc vertexDesc;
    vertexDesc.size = sizeof(vertices);
    vertexDesc.stride = 16;
    vertexDesc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertexBuffer = device->CreateBuffer(vertexDesc, vertices);
    const uint32_t args[4] = {3, 1, 0, 0}; // vertex count, instances, first vertex, base instance
    GfxBufferDesc argsDesc;
    argsDesc.size = sizeof(args);
    argsDesc.stride = 4;
    argsDesc.target = kGfxBufferTargetIndirectArgs;
    GfxBuffer* argsBuffer = device->CreateBuffer(argsDesc, args);
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    VertexStreamSource stream = {vertexBuffer, 16};
    const char* warning = "The given primitive topology does not match with the topology expected by the geometry shader";
    {
        // One capture spans the three draws, so the counts add up: 0 after the matching draw, 1
        // after the points, and still 1 after the lines, which take the direct path. As the
        // warning comes once per run, an earlier mismatched draw in the process would use it up.
        ConsoleOutputCapture console;
        // Triangles match the program's input: nothing is said.
        device->DrawBuffersIndirect(nullptr, kIndexFormat16, &stream, 1, kPrimitiveTriangles, argsBuffer, 0, declaration);
        EXPECT_EQ(0, console.Count(warning));
        device->DrawBuffersIndirect(nullptr, kIndexFormat16, &stream, 1, kPrimitivePoints, argsBuffer, 0, declaration);
        EXPECT_EQ(1, console.Count(warning));
        DrawBuffersRange range;
        range.topology = kPrimitiveLines;
        range.vertexCount = 2;
        device->DrawBuffers(nullptr, kIndexFormat16, &stream, 1, &range, 1, declaration, static_cast<uint32_t>(mask));
        EXPECT_EQ(1, console.Count(warning)); // once per run
    }
    // GL holds an error until it is read. Left there, it would be reported by a later check that
    // has nothing to do with these draws.
    device->GetInterface().glGetError(); // the mismatched draws were refused by GL
    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(argsBuffer);
}

TEST(GlslProgramES2, Glsl100ProgramAtLevelOne)
{
    REQUIRE_TEST_GL_CONTEXT();
    InitializeBuiltinParamNames();
    SetProgramParameterNameResolver(&NameID);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    GfxDevice* previousReal = GetRealGfxDeviceUnchecked();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES20);
    SetRealGfxDevice(device);
    // The list of program types is global, so it is saved, cut down to the one type that the
    // create call below passes, and put back at the end.
    const int savedTypes = GetGraphicsCaps()->gles.programTypeCount;
    const int savedFirst = GetGraphicsCaps()->gles.programTypes[0];
    GetGraphicsCaps()->gles.programTypeCount = 1;
    GetGraphicsCaps()->gles.programTypes[0] = 2;

    // No precision in the fragment text: the device gives it one.
    const char source[] =
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesMultiTexCoord0;\nvarying vec2 uv;\n"
        "void main() { uv = _glesMultiTexCoord0.xy; gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform sampler2D _MainTex;\nvarying vec2 uv;\n"
        "void main() { gl_FragColor = _Color * texture2D(_MainTex, uv); }\n#endif\n";
    CreateGpuProgramOutput output;
    GpuProgram* created = device->CreateGpuProgram(2, source, sizeof(source), output);
    ASSERT_NE(nullptr, created);
    GlslGpuProgramGLES* program = static_cast<GlslGpuProgramGLES*>(created);
    EXPECT_TRUE(program->IsSupported());
    // The same mask as for the ES 3 shader, though the texture coordinate is called
    // _glesMultiTexCoord0 here and in_TEXCOORD0 there: both names lead to the same channel.
    EXPECT_EQ(9, output.channelMask);
    ASSERT_NE(nullptr, output.reflectedParameters);
    EXPECT_EQ(1u, output.reflectedParameters->textures.size());
    // Only _Color counts as a value. The sampler is listed under textures, and GLSL 1.00 has no
    // uniform blocks, so the constant buffers are empty.
    EXPECT_EQ(1u, output.reflectedParameters->values.size());
    EXPECT_TRUE(output.reflectedParameters->constantBuffers.empty());

    device->DestroyGpuProgram(created);
    GetGraphicsCaps()->gles.programTypeCount = savedTypes;
    GetGraphicsCaps()->gles.programTypes[0] = savedFirst;
    SetRealGfxDevice(previousReal);
    VELMO_DELETE(device, kMemGfxDevice);
    SetProgramParameterNameResolver(nullptr);
}

TEST(ConstantBufferWrites, WritesPastTheEndAreRefusedAndLogged)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    ConstantBufferSetGLES& set = device->GetConstantBuffers();
    // The second part of the key is the buffer's size, so this one holds 16 bytes.
    const int index = set.FindOrCreate(ConstantBufferSetGLES::MakeKey(77, 16), nullptr, 0);
    const uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ConsoleOutputCapture console;
    // Starts inside the buffer but would end at 8 + 16 = 24, past 16. The next write starts at 20,
    // already outside. Both must be refused, with one message each.
    set.UpdateData(index, 8, words, 16);
    set.UpdateData(index, 20, words, 4);
    EXPECT_EQ(2, console.Count("passes its end"));
    const uint8_t zero[16] = {};
    // A refused write changes nothing at all, not even the 8 bytes of the first one that would
    // have fitted.
    EXPECT_EQ(0, std::memcmp(zero, set.GetEntry(index).data, 16));
    // Ends at 12 + 4 = 16, exactly the size, which is allowed, so the message count stays at 2.
    set.UpdateData(index, 12, words, 4);
    EXPECT_EQ(2, console.Count("passes its end"));
    VELMO_DELETE(device, kMemGfxDevice);
}

// Contents given for a buffer no program has declared yet are kept for the
// program that declares it; a registration alone makes a zeroed buffer.
TEST(ConstantBufferWrites, ContentsBeforeAnyProgramDeclaresTheBufferAreKept)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    ConstantBufferSetGLES& set = device->GetConstantBuffers();
    const uint32_t words[4] = {1, 2, 3, 4};
    const uint64_t filled = ConstantBufferSetGLES::MakeKey(78, 16), registered = ConstantBufferSetGLES::MakeKey(79, 8);
    // The device may hold buffers of its own from the start, so the counts below are compared with
    // this one.
    const size_t before = set.GetCount();
    device->UpdateConstantBuffer(filled, words, 0);
    device->UpdateConstantBuffer(registered, nullptr, 0);
    // As a program that declares both finds them.
    const int index = set.FindOrCreate(filled, nullptr, 0);
    EXPECT_EQ(0, std::memcmp(words, set.GetEntry(index).data, sizeof(words)));
    // The kept contents are still marked dirty, so they have yet to be sent to the GL buffer.
    EXPECT_EQ(1, set.GetEntry(index).dirty);
    EXPECT_GE(set.Find(registered), 0);
    const uint8_t zero[8] = {};
    EXPECT_EQ(0, std::memcmp(zero, set.GetEntry(set.FindOrCreate(registered, nullptr, 0)).data, 8));
    // Two keys make two entries. The FindOrCreate calls above found them and added none.
    EXPECT_EQ(before + 2, set.GetCount());
    // Later contents replace the kept ones in the same buffer.
    const uint32_t later[4] = {5, 6, 7, 8};
    device->UpdateConstantBuffer(filled, later, 0);
    EXPECT_EQ(0, std::memcmp(later, set.GetEntry(index).data, sizeof(later)));
    EXPECT_EQ(before + 2, set.GetCount());
    VELMO_DELETE(device, kMemGfxDevice);
}

// A changed key hands its binding point to the new buffer (made when new);
// an unchanged key keeps its own.
TEST(ConstantBufferWrites, SetConstantBuffersMovesBindingsToChangedKeys)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    ConstantBufferSetGLES& set = device->GetConstantBuffers();
    const uint64_t a = ConstantBufferSetGLES::MakeKey(81, 16), b = ConstantBufferSetGLES::MakeKey(82, 32);
    const uint64_t kept = ConstantBufferSetGLES::MakeKey(83, 16);
    set.SetBinding(set.FindOrCreate(a, nullptr, 0), 3);
    set.SetBinding(set.FindOrCreate(kept, nullptr, 0), 4);
    // Old and new keys are compared pair by pair: the first differs (a to b) and moves binding 3,
    // the second is the same and keeps binding 4.
    const uint64_t oldKeys[2] = {a, kept}, newKeys[2] = {b, kept};
    device->SetConstantBuffers(oldKeys, newKeys, 2, 5);
    EXPECT_EQ(5, device->GetConstantBufferFlags());
    ASSERT_GE(set.Find(b), 0);
    // The old buffer remains in the set and can still be found; it has merely lost its binding
    // point, shown by a slot of -1.
    EXPECT_EQ(-1, set.GetEntry(set.Find(a)).slot);
    device->SetStereoConstants(2, false);
    // Asks GL itself what is bound at each point, so the check covers the real state and not just
    // the slots recorded in the set.
    GLint bound = -1;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ((GLint)set.GetEntry(set.Find(b)).buffer->GetName(), bound);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 4, &bound);
    EXPECT_EQ((GLint)set.GetEntry(set.Find(kept)).buffer->GetName(), bound);
    // A buffer resized under its name: contents reach the larger buffer,
    // which now holds the binding.
    const uint64_t declared = ConstantBufferSetGLES::MakeKey(84, 16), resized = ConstantBufferSetGLES::MakeKey(84, 64);
    set.SetBinding(set.FindOrCreate(declared, nullptr, 0), 5);
    device->SetConstantBuffers(&declared, &resized, 1, 5);
    const uint32_t words[16] = {9, 8, 7, 6};
    device->UpdateConstantBuffer(resized, words, 0);
    EXPECT_EQ(0, std::memcmp(words, set.GetEntry(set.Find(resized)).data, sizeof(words)));
    // An empty change with null arrays has to be accepted, as the count of 0 means that neither is
    // read.
    device->SetConstantBuffers(nullptr, nullptr, 0, 0);
    VELMO_DELETE(device, kMemGfxDevice);
}

namespace
{
// The hook below is a plain function pointer and cannot carry state, so it records here. A test
// must clear the list before it looks at it.
std::vector<std::string> s_Labels;
// Has to match the signature and calling convention of glObjectLabel to take its place. It ignores
// the length, so it relies on the text ending in a zero.
void GL_APIENTRY RecordObjectLabel(GLenum type, GLuint name, GLsizei, const GLchar* text)
{
    s_Labels.push_back(std::to_string(type) + " " + std::to_string(name) + " " + text);
}
} // namespace

// The device names a GLSL program's GL program; other programs are left be.
TEST_F(GlslProgramTest, SetGpuProgramNameLabelsTheGLProgram)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    const bool label = caps.gles.hasDebugLabel, khr = caps.gles.hasDebugKHR;
    // Forced on so that labels are sent whatever the context supports. The real function is never
    // reached by the calls under test, because the hook replaces it.
    caps.gles.hasDebugLabel = caps.gles.hasDebugKHR = true;
    GlslGpuProgramGLES* program = Create(kReflectedSource);
    ASSERT_NE(nullptr, program);
    GLInterfaceGLES& api = device->GetInterface();
    const auto saved = api.glObjectLabel;
    // Set after the program is created, so that only the naming calls below are recorded.
    api.glObjectLabel = &RecordObjectLabel;
    s_Labels.clear();
    device->SetGpuProgramName(program, "Named/Program");
    // A plain GpuProgram that is not a GLSL one, and then a null program: neither may produce a
    // label or fail.
    GpuProgram other;
    device->SetGpuProgramName(&other, "Other");
    device->SetGpuProgramName(nullptr, "None");
    api.glObjectLabel = saved;
    caps.gles.hasDebugLabel = label;
    caps.gles.hasDebugKHR = khr;
    // Comparing the whole list checks two things at once: the label went to the right GL program,
    // and the other two calls added nothing.
    EXPECT_EQ(std::vector<std::string>{std::to_string(GL_PROGRAM) + " " + std::to_string(program->GetGLProgram()) +
                                       " Named/Program"},
              s_Labels);
}

TEST_F(GlslProgramTest, CopyProgramThatFailsToCompileIsNoProgram)
{
    // Claiming a desktop level makes the copy sources ask for "#version 150",
    // which the ES context refuses: no program may count as made.
    GraphicsCaps& caps = *GetGraphicsCaps();
    const int saved = caps.gles.level;
    caps.gles.level = kGLContextLevelGL32;
    CopyProgramGLES copy;
    bool made;
    {
        ConsoleOutputCapture console;
        made = copy.Ensure(*device, device->GetInterface(), 0, false);
    }
    // Put back before the checks, and also needed for the second Ensure, which has to see the real
    // level to succeed.
    caps.gles.level = saved;
    EXPECT_FALSE(made);
    EXPECT_EQ(0u, copy.program);
    EXPECT_EQ(-1, copy.textureLocation);
    // At the device's own level the same object builds its program.
    EXPECT_TRUE(copy.Ensure(*device, device->GetInterface(), 0, false));
    EXPECT_NE(0u, copy.program);
    copy.Destroy(device->GetInterface());
}

namespace
{
// Shader objects alive in the context: every name below a fresh one that
// still is a shader.
int LiveShaderCount()
{
    // Shaders and programs share one set of names, so the loop has to ask glIsShader about each of
    // them. The probe is not counted, since the loop stops below it. The result is meant for
    // comparing before and after, not as an exact total.
    const GLuint probe = glCreateShader(GL_VERTEX_SHADER);
    int live = 0;
    for (GLuint name = 1; name < probe; ++name)
        live += glIsShader(name) ? 1 : 0;
    glDeleteShader(probe);
    return live;
}
} // namespace

// Building a program leaves no shader object behind, whether it links, fails
// to compile, or fails again after the cube LOD rename's second compile.
TEST_F(GlslProgramTest, ProgramBuildsLeaveNoShaderObjects)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    const uint8_t savedFix = caps.gles.needsCubeLodFix;
    // Turns on the rename and second compile, which would otherwise depend on the driver in use.
    caps.gles.needsCubeLodFix = 1;
    const char* vertex = "#version 300 es\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n";
    struct Case
    {
        const char* fragment;
        bool links;
        int renames;
    };
    // The second text uses textureCubeLodEXT and also has no semicolon after the call, so it fails
    // before the rename and again after it. The third fails without that name, so no second
    // compile is tried and nothing is logged about it.
    const Case cases[] = {
        {"#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", true, 0},
        {"#version 300 es\nprecision mediump float;\nuniform samplerCube _Cube;\nout vec4 c;\n"
         "void main() { c = textureCubeLodEXT(_Cube, vec3(1.0), 2.0) }\n",
         false, 1},
        {"#version 300 es\nthis is no glsl\n", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fragment);
        const int before = LiveShaderCount();
        core::string texts[kGlslStageCount];
        texts[kGlslStageVertex] = vertex;
        texts[kGlslStageFragment] = c.fragment;
        uint32_t program = 0;
        ConsoleOutputCapture console;
        EXPECT_EQ(c.links, CompileAndLinkGLSL(program, texts, nullptr));
        EXPECT_EQ(c.renames, console.Count("textureCubeLodEXT or textureCubeGradEXT usage detected."));
        // Counted while the linked program still exists. GL keeps a deleted shader alive as long
        // as it is attached, so this also proves that the shaders were detached; deleting the
        // program first would hide that.
        EXPECT_EQ(before, LiveShaderCount());
        if (c.links)
            device->GetInterface().DeleteProgram(program);
    }
    caps.gles.needsCubeLodFix = savedFix;
}
