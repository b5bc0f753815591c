/*
 * Turns a shader variant's GLSL text into linked GL programs and applies them for drawing. The
 * constructor splits the text into stages, compiles and links a first program, binds it, reflects
 * it into the caller's parameter set and builds the uniform cache from the result. When a draw
 * asks for another instancing array size, ApplyProgram gets a further program linked from the kept
 * stage texts, with its uniform locations found by name through the first one. All variants share
 * one value cache, but each keeps its own locations and upload stamp. GL calls go through the
 * current interface, and binding goes through the device when one drives that interface.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Ties an attribute name to a vertex channel. Two spellings of the same input share a channel
// number, while the GL location depends on which names the text contains.
struct AttributeNameGLES
{
    const char* name;
    // Bit number in the channel mask, so it must stay below 32.
    int channel;
};

// Scanned in this order; each name found in the vertex text takes the next
// location.
const AttributeNameGLES kAttributeNames[] = {
    {"_glesVertex", 0},          {"in_POSITION0", 0},        {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},          {"in_NORMAL0", 1},          {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3},  {"in_TEXCOORD0", 3},        {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5},  {"in_TEXCOORD2", 5},        {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},         {"in_TANGENT0", 7},
};

// Keyword index tested on the program output. When it is set, reflection also records
// active-uniform indices, which CopyBindingsFromFirstVariant needs to fill later variants.
const int kInstancingKeyword = 26;

// Renderer values for which CurrentDeviceGLES takes the device to be a GfxDeviceGLES.
enum
{
    kRendererGLES2 = 8,
    kRendererGLES3 = 11,
    kRendererGLCore = 17
};

// Needs the caps to exist already, as the pointer is dereferenced without a test.
const GraphicsCaps& Caps() { return *GetGraphicsCaps(); }

// The OpenGL ES device driving the current interface, or null (programs
// made over a bare interface in tests).
GfxDeviceGLES* CurrentDeviceGLES()
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (device == nullptr)
        return nullptr;
    const int renderer = device->GetRenderer();
    // The renderer value is the only evidence of the device's class, so it must be tested before
    // the static_cast below.
    if (renderer != kRendererGLES2 && renderer != kRendererGLES3 && renderer != kRendererGLCore)
        return nullptr;
    GfxDeviceGLES* gles = static_cast<GfxDeviceGLES*>(device);
    // A GLES device that works on another interface does not count, because its state would not
    // describe the context these programs live in.
    return &gles->GetInterface() == GetGLInterfaceGLES() ? gles : nullptr;
}

// Compiles a geometry, hull or domain text. An empty text gives 0, which later steps read as
// "stage absent".
uint32_t Compile(GLInterfaceGLES& api, int stage, const core::string& text, const GraphicsCaps& caps)
{
    return text.empty() ? 0 : api.CompileShader(stage, PatchOtherStageText(text, caps).c_str());
}

// An absent stage (0) passes, so optional stages need no test of their own at the call.
bool CheckCompiled(GLInterfaceGLES& api, uint32_t& shader) { return shader == 0 || api.CheckShaderCompiled(shader); }

void DeleteIfMade(GLInterfaceGLES& api, uint32_t& shader)
{
    if (IsValidGLName(shader))
        api.DeleteShader(shader);
}
} // namespace

// Must run before the program is linked, since GL applies attribute bindings at link time. A text
// with in_POSITION0 and in_TEXCOORD0 gets locations 0 and 1 and a mask of 1 | 8 = 9: locations are
// packed, while mask bits follow the channel.
bool BindAttributeLocations(const core::string& vertex, uint32_t program, uint32_t& channelMask)
{
    GLInterfaceGLES& api = *GetGLInterfaceGLES();
    const int maxAttributes = Caps().gles.maxAttributes;
    channelMask = 0;
    int next = 0;
    for (const AttributeNameGLES& attribute : kAttributeNames)
    {
        // This is a plain substring search over the text, not a parse of its declarations.
        if (vertex.find(attribute.name) == core::string::npos)
            continue;
        // Tested only once a further name is found, so a shader that uses exactly the maximum
        // still succeeds.
        if (next >= maxAttributes)
        {
            ErrorString(FormatString("Shader uses too many vertex attributes for this platform (max is %i)", maxAttributes).c_str());
            return false;
        }
        api.glBindAttribLocation(program, static_cast<GLuint>(next), attribute.name);
        ++next;
        channelMask |= 1u << attribute.channel;
    }
    return true;
}

// Compiles every stage first, then checks, links and cleans up in one place. On success the caller
// owns the program; on failure it gets 0 and false, with the program object already deleted.
bool CompileAndLinkGLSL(uint32_t& program, const core::string texts[kGlslStageCount], uint32_t* channelMask)
{
    // The program-binary cache never runs here: its key is always empty.
    GLInterfaceGLES& api = *GetGLInterfaceGLES();
    const GraphicsCaps& caps = Caps();
    program = 0;
    // Missing geometry or tessellation support ends the call here, before a GL object exists that
    // would need deleting.
    if (!texts[kGlslStageGeometry].empty() && !(caps.featureFlags & (1u << 12)))
        return false;
    if ((!texts[kGlslStageHull].empty() || !texts[kGlslStageDomain].empty()) && !(caps.featureFlags & (1u << 17)))
        return false;

    uint32_t vertex = 0;
    const core::string& vertexText = texts[kGlslStageVertex];
    if (!vertexText.empty())
    {
        // Leaves `vertex` at 0 although the text is not empty, which the check further down treats
        // as a failed compile.
        if (!caps.gles.hasVertexTextures &&
            (vertexText.find("texture2D") != core::string::npos || vertexText.find("tex2D") != core::string::npos))
            ConsolePrint("GLES20: vprog textures are used, but not supported.\n");
        else
            vertex = api.CompileShader(kShaderStageVertex, PatchVertexText(vertexText, caps).c_str());
    }
    uint32_t fragment = 0;
    if (!texts[kGlslStageFragment].empty())
        fragment = api.CompileShader(kShaderStageFragment, PatchFragmentText(texts[kGlslStageFragment], caps, false).c_str());
    uint32_t geometry = Compile(api, kShaderStageGeometry, texts[kGlslStageGeometry], caps);
    uint32_t hull = Compile(api, kShaderStageTessControl, texts[kGlslStageHull], caps);
    uint32_t domain = Compile(api, kShaderStageTessEvaluation, texts[kGlslStageDomain], caps);

    // A vertex text must have produced a shader, so 0 is a failure here. With no vertex text the
    // stage passes.
    bool compiled = !vertexText.empty() ? vertex != 0 && CheckCompiled(api, vertex) : true;
    if (compiled && fragment != 0 && !api.CheckShaderCompiled(fragment))
    {
        compiled = false;
        // The second attempt runs only after the ordinary patched text has failed and the caps ask
        // for it. It patches the original stage text again with the last argument set, and its
        // result alone decides.
        if (caps.gles.needsCubeLodFix)
        {
            fragment = api.CompileShader(kShaderStageFragment,
                                         PatchFragmentText(texts[kGlslStageFragment], caps, true).c_str());
            compiled = api.CheckShaderCompiled(fragment);
        }
    }
    compiled = compiled && CheckCompiled(api, geometry) && CheckCompiled(api, hull) && CheckCompiled(api, domain);

    bool linked = false;
    if (compiled)
    {
        program = api.CreateProgramWithShaders(vertex, hull, domain, geometry, fragment);
        uint32_t mask = 0;
        // The locations have to be bound between creating the program and linking it. The mask
        // goes to the caller even if binding or linking then fails.
        const bool bound = BindAttributeLocations(vertexText, program, mask);
        if (channelMask != nullptr)
            *channelMask = mask;
        if (bound)
        {
            api.LinkProgram(program);
            // Detaching comes after the link, which needs the shaders attached. Some drivers are
            // flagged in the caps to keep them attached.
            if (!caps.gles.keepShadersAttached)
                api.DetachShaders(program, vertex, hull, domain, geometry, fragment);
            linked = api.CheckProgramLinked(program);
        }
        if (!linked && IsValidGLName(program))
            api.DeleteProgram(program);
    }
    // Runs after success and failure alike. A linked program no longer needs its shader objects,
    // and GL delays the deletion of one that is still attached.
    for (uint32_t* shader : {&vertex, &fragment, &geometry, &hull, &domain})
        DeleteIfMade(api, *shader);
    if (!linked)
        program = 0;
    return linked;
}

// Leaves m_NotSupported set on every early return, so a failed program still exists as an object
// but has no variants. It is cleared at the very end, once the texture count fits.
GlslGpuProgramGLES::GlslGpuProgramGLES(const char* source, size_t length, CreateGpuProgramOutput& output)
    : m_Variants(kMemGfxDevice)
    , m_CurrentVariant(0)
    , m_KeepTexts(false)
    , m_GeometryInputTopology(0)
    , m_PatchVertices(0)
    , m_ClipDistanceMask(0)
    , m_ValueCount(0)
    , m_ChannelMask(0)
{
    m_Stage = kGpuProgramStageVertexFragment;
    m_Flavour = kGpuProgramFlavourGLSL;
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        // -1 stands for "no marker" until the split reports a position.
        m_InstancingMarker[i] = -1;
        m_HasStage[i] = 0;
    }
    if (source == nullptr || length == 0)
    {
        m_NotSupported = true;
        return;
    }
    m_NotSupported = true;
    const char* shaderName = output.programName != nullptr ? output.programName->c_str() : "<unknown>";

    GlslStagesGLES stages;
    SplitGLSLStages(core::string(source, length), Caps(), stages);
    m_ClipDistanceMask = stages.clipDistanceMask;
    // Only texts with a marker can be rebuilt for another array size, so the others are not kept.
    if (stages.HasInstancingMarker())
    {
        m_KeepTexts = true;
        for (int i = 0; i < kGlslStageCount; ++i)
        {
            m_StageSources[i] = stages.texts[i];
            m_InstancingMarker[i] = stages.instancingMarker[i];
        }
    }

    // Keeps array size 0 and is built from the texts as split, with no size inserted. Since the
    // variants are sorted by size, it stays at index 0.
    GlslProgramVariantGLES first;
    uint32_t channelMask = 0;
    bool ok = CompileAndLinkGLSL(first.program, stages.texts, &channelMask);
    if (ok)
    {
        // Must precede ReadGeometryAndTessellation and BindVariant, which both decide by these
        // flags.
        for (int i = 0; i < kGlslStageCount; ++i)
            m_HasStage[i] = stages.texts[i].empty() ? 0 : 1;
        ok = ReadGeometryAndTessellation(first.program);
        // CompileAndLinkGLSL cleans up its own failures, but here the link succeeded, so the
        // program has to be deleted by hand.
        if (!ok)
            GetGLInterfaceGLES()->DeleteProgram(first.program);
    }
    if (!ok)
    {
        ConsolePrint("Note: Creation of internal variant of shader '%s' failed.\n", shaderName);
        return;
    }
    m_Variants.push_back(first);
    GlslProgramVariantGLES& variant = m_Variants[0];

    m_ChannelMask = channelMask;
    output.channelMask = static_cast<int32_t>(channelMask);
    ProgramParameterSet& parameters = output.CreateReflectedParameters();
    // Bound for reflection only: clip distances wait for the first draw.
    BindVariant(variant, 0);
    // The program must be current by now, because reflection assigns sampler units with
    // glUniform1i, which writes to the bound program.
    ReflectGLSLProgram(variant.program, parameters, output.propertyNames,
                       output.HasKeyword(kInstancingKeyword) ? &m_VariantUniformIndices : nullptr, 0);

    BuildUniformCache(m_UniformCache, parameters.values, variant.locations);
    // ApplyProgram compares this with the set it is given and uploads nothing when the counts
    // differ.
    m_ValueCount = parameters.values.size();
    for (int i = 0; i < kBuiltinSlotCount; ++i)
        variant.builtinLocations[i] = parameters.builtins[i].index;

    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        for (size_t i = 0; i < parameters.constantBuffers.size(); ++i)
            device->UpdateConstantBuffer(parameters.constantBuffers[i].GetKey(), nullptr, 0);

    // Over the limit, the variant and its reflected parameters remain, but the program stays
    // marked as unsupported.
    if (static_cast<int>(parameters.textures.size()) > Caps().maxTextureUnits)
        ConsolePrint("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", shaderName);
    else
        m_NotSupported = false;
}

// The device is told while the GL programs still exist; they are deleted afterwards.
GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    GfxDeviceGLES* device = CurrentDeviceGLES();
    if (device != nullptr)
        device->ForgetProgram(this);
    DeleteVariants();
}

void GlslGpuProgramGLES::DeleteVariants()
{
    GLInterfaceGLES* api = GetGLInterfaceGLES();
    // The interface may be gone by now. The GL deletes are then skipped and only the array is
    // cleared.
    for (size_t i = 0; i < m_Variants.size(); ++i)
        if (api != nullptr && IsValidGLName(m_Variants[i].program))
            api->DeleteProgram(m_Variants[i].program);
    m_Variants.clear();
}

// Reads link results from GL, so the program must be linked. False means that the program can't be
// used, and the constructor then deletes it.
bool GlslGpuProgramGLES::ReadGeometryAndTessellation(uint32_t program)
{
    GLInterfaceGLES& api = *GetGLInterfaceGLES();
    // Without a hull stage the patch vertex count keeps its initial 0.
    if (m_HasStage[kGlslStageHull])
    {
        GLint vertices = 0;
        api.glGetProgramiv(program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_PatchVertices = vertices;
    }
    if (!m_HasStage[kGlslStageGeometry])
        return true;
    GLint input = 0;
    api.glGetProgramiv(program, GL_GEOMETRY_INPUT_TYPE, &input);
    switch (input)
    {
        case GL_POINTS: m_GeometryInputTopology = 5; return true;
        case GL_LINES: m_GeometryInputTopology = 3; return true;
        case GL_LINE_STRIP: m_GeometryInputTopology = 4; return true;
        case GL_TRIANGLES: m_GeometryInputTopology = 0; return true;
        case GL_TRIANGLE_STRIP: m_GeometryInputTopology = 1; return true;
        // Adjacency inputs, which GL can also report, end up here and fail the program.
        default:
            ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
            return false;
    }
}

// With a device, the whole binding goes through it, so its own record of the current program can
// stay in step. Over a bare interface, the program and clip distances are set directly and the
// patch vertex count is not passed on.
void GlslGpuProgramGLES::BindVariant(const GlslProgramVariantGLES& variant, uint32_t clipDistanceMask)
{
    const bool tessellation = HasTessellation();
    if (GfxDeviceGLES* device = CurrentDeviceGLES())
    {
        device->SetProgramGLES(variant.program, tessellation, m_PatchVertices, clipDistanceMask);
        return;
    }
    GLInterfaceGLES& api = *GetGLInterfaceGLES();
    api.UseProgram(variant.program, tessellation);
    api.SetClipDistances(clipDistanceMask);
}

// Keeps m_Variants sorted by array size and without duplicates, so a binary search finds a size.
// False covers both "already current" and "could not be built"; in either case the current variant
// stays usable.
bool GlslGpuProgramGLES::EnsureInstancingVariant(int arraySize)
{
    if (m_Variants.empty() || m_Variants[m_CurrentVariant].arraySize == arraySize)
        return false;
    const GlslProgramVariantGLES* position =
        std::lower_bound(m_Variants.begin(), m_Variants.end(), arraySize,
                         [](const GlslProgramVariantGLES& v, int size) { return v.arraySize < size; });
    // Kept as an index because the push_back below may reallocate the array and invalidate the
    // pointer.
    const size_t at = static_cast<size_t>(position - m_Variants.begin());
    if (at < m_Variants.size() && m_Variants[at].arraySize == arraySize)
    {
        m_CurrentVariant = static_cast<int32_t>(at);
        return true;
    }
    if (!m_KeepTexts)
        return false;

    core::string texts[kGlslStageCount];
    for (int i = 0; i < kGlslStageCount; ++i)
        texts[i] = InsertInstancingArraySize(m_StageSources[i], m_InstancingMarker[i], arraySize);
    uint32_t program = 0;
    // A failed build changes neither the array nor the current index, so drawing goes on with the
    // previous variant.
    if (!CompileAndLinkGLSL(program, texts, nullptr))
        return false;

    // Its upload stamp starts at 0, so the first ApplyProgram sends every cached value that has a
    // location.
    GlslProgramVariantGLES made;
    made.arraySize = arraySize;
    made.program = program;
    m_Variants.push_back(made);
    // Moves the appended variant into its sorted place. With sizes 0, 4, 16 and a request for 8,
    // `at` is 2 and the array goes from 0, 4, 16, 8 to 0, 4, 8, 16.
    std::rotate(m_Variants.begin() + at, m_Variants.end() - 1, m_Variants.end());
    m_CurrentVariant = static_cast<int32_t>(at);
    GlslProgramVariantGLES& variant = m_Variants[at];
    // Has to come before the copy below, whose glUniform1i calls write to the bound program.
    BindVariant(variant, m_ClipDistanceMask);
    CopyBindingsFromFirstVariant(variant);
    if (!m_Name.empty() && Caps().gles.hasDebugLabel)
        GetGLInterfaceGLES()->SetObjectLabel(kGLObjectLabelProgram, variant.program, m_Name.c_str());
    return true;
}

// Separately linked programs may give the same uniform different locations. Each recorded index is
// therefore turned into a name in the first program, and the name into a location in this one.
void GlslGpuProgramGLES::CopyBindingsFromFirstVariant(GlslProgramVariantGLES& variant)
{
    GLInterfaceGLES& api = *GetGLInterfaceGLES();
    // The first variant is the one with array size 0, always at index 0.
    const uint32_t source = m_Variants[0].program;
    if (Caps().gles.hasUniformBuffers)
    {
        GLint blocks = 0;
        api.glGetProgramiv(variant.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        // Same rule as in reflection, block i on binding i, so constant buffers bound for the
        // first variant also serve this one.
        for (GLint i = 0; i < blocks; ++i)
            api.glUniformBlockBinding(variant.program, static_cast<GLuint>(i), static_cast<GLuint>(i));
    }
    char name[1024];
    auto locationOf = [&](int32_t index) -> int32_t {
        // A negative index marks a built-in that the first program does not use; it stays without
        // a location.
        if (index < 0)
            return -1;
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        api.glGetActiveUniform(source, static_cast<GLuint>(index), sizeof(name), &length, &size, &type, name);
        return api.glGetUniformLocation(variant.program, name);
    };
    // Values without a recorded index keep -1.
    variant.locations.resize_initialized(m_ValueCount, -1);
    for (size_t i = 0; i < m_VariantUniformIndices.uniformIndices.size() && i < m_ValueCount; ++i)
        variant.locations[i] = locationOf(m_VariantUniformIndices.uniformIndices[i]);
    for (int i = 0; i < kBuiltinSlotCount; ++i)
        variant.builtinLocations[i] = locationOf(m_VariantUniformIndices.builtinIndices[i]);
    // The position in the list is the texture unit: with indices {7, 2}, uniform 7 gets unit 0 and
    // uniform 2 gets unit 1.
    for (size_t unit = 0; unit < m_VariantUniformIndices.samplerIndices.size(); ++unit)
    {
        const GLint location = locationOf(m_VariantUniformIndices.samplerIndices[unit]);
        if (location >= 0)
            api.glUniform1i(location, static_cast<GLint>(unit));
    }
}

void GlslGpuProgramGLES::ApplyProgram(uint32_t stamp, const ProgramParameterSet& parameters, int instancingArraySize)
{
    if (m_Variants.empty())
        return;
    // The result can be ignored, since m_CurrentVariant is valid either way. The reference below
    // must be taken afterwards, because building a variant can move the array.
    EnsureInstancingVariant(instancingArraySize);
    GlslProgramVariantGLES& variant = m_Variants[m_CurrentVariant];
    BindVariant(variant, m_ClipDistanceMask);
    // The variant's own previous stamp sets what is sent. If it last uploaded at stamp 10, values
    // stamped 10 or 12 go out and one stamped 9 does not.
    if (parameters.values.size() == m_ValueCount)
        UploadChangedUniforms(*GetGLInterfaceGLES(), m_UniformCache, variant.uploadStamp, parameters.values,
                              variant.locations);
    // Stored after the upload, which still needs the old stamp.
    variant.uploadStamp = stamp;
}

void GlslGpuProgramGLES::SetName(const char* name)
{
    if (name == nullptr)
        return;
    if (Caps().gles.hasDebugLabel)
        for (size_t i = 0; i < m_Variants.size(); ++i)
            GetGLInterfaceGLES()->SetObjectLabel(kGLObjectLabelProgram, m_Variants[i].program, name);
    // Kept only where further variants can be built, so that EnsureInstancingVariant can label
    // them too.
    if (m_KeepTexts)
        m_Name = name;
}

GpuProgram* CreateGlslGpuProgramGLES(const uint8_t* data, size_t size, CreateGpuProgramOutput& output)
{
    // Program text may carry its terminating zero.
    while (size > 0 && data[size - 1] == 0)
        --size;
    // The length is passed along, so the text need not be terminated. If nothing is left after
    // trimming, the result is an unsupported program, not null.
    return VELMO_NEW(GlslGpuProgramGLES, kMemGfxDevice, reinterpret_cast<const char*>(data), size, output);
}
