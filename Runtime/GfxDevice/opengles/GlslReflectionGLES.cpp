// Reflection of a linked GLSL program into the engine's parameter set:
// uniform blocks become constant buffers, uniforms value parameters (by
// location or block offset), samplers textures on fixed units, images
// random-write parameters, storage blocks and atomic counters buffers.

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Decides which part of the parameter set AddPlain sends a uniform to.
enum UniformKindGLES
{
    kUniformIgnored,
    kUniformValue,
    kUniformMatrix,
    kUniformAtomicCounter,
    kUniformImage,
    kUniformSampler
};

// A vector counts as one row, so a vec3 is 1 x 3, while GL_FLOAT_MAT2x3 is 3 x 2. Images and
// samplers leave the numeric fields at 0, since AddPlain does not read them for those kinds.
struct UniformTypeGLES
{
    UniformKindGLES kind;
    int baseType;
    int rows;
    int columns;
};

// Maps a GL uniform type to its kind and shape. It has no error result: a type not listed is
// passed on as a sampler.
UniformTypeGLES ClassifyType(GLenum type)
{
    switch (type)
    {
        case GL_FLOAT: return {kUniformValue, kProgramParamFloat, 1, 1};
        case GL_FLOAT_VEC2: return {kUniformValue, kProgramParamFloat, 1, 2};
        case GL_FLOAT_VEC3: return {kUniformValue, kProgramParamFloat, 1, 3};
        case GL_FLOAT_VEC4: return {kUniformValue, kProgramParamFloat, 1, 4};
        case GL_INT: return {kUniformValue, kProgramParamInt, 1, 1};
        case GL_INT_VEC2: return {kUniformValue, kProgramParamInt, 1, 2};
        case GL_INT_VEC3: return {kUniformValue, kProgramParamInt, 1, 3};
        case GL_INT_VEC4: return {kUniformValue, kProgramParamInt, 1, 4};
        case GL_UNSIGNED_INT: return {kUniformValue, kProgramParamUInt, 1, 1};
        case GL_UNSIGNED_INT_VEC2: return {kUniformValue, kProgramParamUInt, 1, 2};
        case GL_UNSIGNED_INT_VEC3: return {kUniformValue, kProgramParamUInt, 1, 3};
        case GL_UNSIGNED_INT_VEC4: return {kUniformValue, kProgramParamUInt, 1, 4};
        case GL_BOOL: return {kUniformValue, kProgramParamBool, 1, 1};
        case GL_BOOL_VEC2: return {kUniformValue, kProgramParamBool, 1, 2};
        case GL_BOOL_VEC3: return {kUniformValue, kProgramParamBool, 1, 3};
        case GL_BOOL_VEC4: return {kUniformValue, kProgramParamBool, 1, 4};
        // Matrices as rows x columns: matCxR has C columns and R rows.
        case GL_FLOAT_MAT2: return {kUniformMatrix, kProgramParamFloat, 2, 2};
        case GL_FLOAT_MAT3: return {kUniformMatrix, kProgramParamFloat, 3, 3};
        case GL_FLOAT_MAT4: return {kUniformMatrix, kProgramParamFloat, 4, 4};
        case GL_FLOAT_MAT2x3: return {kUniformMatrix, kProgramParamFloat, 3, 2};
        case GL_FLOAT_MAT2x4: return {kUniformMatrix, kProgramParamFloat, 4, 2};
        case GL_FLOAT_MAT3x2: return {kUniformMatrix, kProgramParamFloat, 2, 3};
        case GL_FLOAT_MAT3x4: return {kUniformMatrix, kProgramParamFloat, 4, 3};
        case GL_FLOAT_MAT4x2: return {kUniformMatrix, kProgramParamFloat, 2, 4};
        case GL_FLOAT_MAT4x3: return {kUniformMatrix, kProgramParamFloat, 3, 4};
        case GL_UNSIGNED_INT_ATOMIC_COUNTER: return {kUniformAtomicCounter, kProgramParamUInt, 1, 1};
        case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_BUFFER: case GL_IMAGE_2D_ARRAY:
        case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_BUFFER:
        case GL_INT_IMAGE_2D_ARRAY: case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D:
        case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_BUFFER: case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
            return {kUniformImage, 0, 0, 0};
        // AddSampler looks the type up in the enum tables and drops it if it has no accepted
        // dimension.
        default: return {kUniformSampler, 0, 0, 0};
    }
}

// Buffer images share the image path but get an extra bit in their unit, so they can be told apart
// later.
bool IsBufferImage(GLenum type)
{
    return type == GL_IMAGE_BUFFER || type == GL_INT_IMAGE_BUFFER || type == GL_UNSIGNED_INT_IMAGE_BUFFER;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// An atomic counter found among the uniforms, held until the storage blocks are read and it can be
// paired with its buffer. The name is the ID of the buffer, without the "_counter" ending.
struct AtomicCounterGLES
{
    int32_t name;
    // -1 when the counter's buffer index has no entry among the reflected atomic buffers.
    int32_t binding;
    // Offset of the counter inside its atomic counter buffer.
    int32_t offset;
};

void LogReflection(const core::string& message, int logObject)
{
    LogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, logObject, 0, nullptr);
}

// Starts from -1, so a query that GL rejects without writing a result reads the same as "not in a
// block".
GLint ActiveUniformValue(GLInterfaceGLES& api, uint32_t program, GLuint index, GLenum pname)
{
    GLint value = -1;
    api.glGetActiveUniformsiv(program, 1, &index, pname, &value);
    return value;
}

// Does one reflection of one program. The steps pass results to each other through the parameter
// set and the maps below, so an object is meant for a single Run.
class ReflectorGLES
{
public:
    // Takes the interface and caps as references, so both must exist. Without the compute feature,
    // atomic counters and storage blocks are left out.
    ReflectorGLES(uint32_t program, ProgramParameterSet& parameters, PropertyNameList* names,
                  GlslUniformIndexRecordGLES* indices, int logObject)
        : m_Api(*GetGLInterfaceGLES())
        , m_Caps(*GetGraphicsCaps())
        , m_Program(program)
        , m_Parameters(parameters)
        , m_Names(names)
        , m_Indices(indices)
        , m_LogObject(logObject)
        , m_Compute((m_Caps.featureFlags & kGfxFeatureCompute) != 0)
    {
    }

    // The order matters. Struct members index the constant buffers made first, counters look up
    // the atomic bindings, and storage blocks pick up the counters collected from the uniforms.
    // The index record comes last because it follows the positions of the values after Finalize.
    void Run()
    {
        ReflectBlocks();
        ReflectAtomicBuffers();
        ReflectUniforms();
        ReflectStorageBlocks();
        m_Parameters.Finalize();
        FillIndexRecord();
    }

private:
    // Entry i of constantBuffers is GL block i, bound to binding i. The block index of a uniform
    // can therefore be used directly as an index into the array.
    void ReflectBlocks()
    {
        if (!m_Caps.gles.hasUniformBuffers)
            return;
        GLint count = 0;
        m_Api.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
        m_Parameters.constantBuffers.clear();
        m_Parameters.constantBuffers.reserve(static_cast<size_t>(count));
        for (GLint i = 0; i < count; ++i)
        {
            // Changes the program itself; CopyBindingsFromFirstVariant repeats the same mapping
            // for later variants.
            m_Api.glUniformBlockBinding(m_Program, static_cast<GLuint>(i), static_cast<GLuint>(i));
            char name[1024] = {};
            GLsizei length = 0;
            m_Api.glGetActiveUniformBlockName(m_Program, static_cast<GLuint>(i), sizeof(name), &length, name);
            GLint size = 0;
            m_Api.glGetActiveUniformBlockiv(m_Program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            ConstantBufferParam buffer;
            buffer.name = ProgramParameterNameID(name);
            buffer.size = size;
            buffer.bindIndex = i;
            // Compares the 15 characters of the prefix, so a block name with any suffix after it
            // is an instancing buffer as well.
            buffer.kind = std::strncmp(name, "VelmoInstancing", 15) == 0 ? kConstantBufferInstancing : kConstantBufferOrdinary;
            m_Parameters.constantBuffers.push_back(buffer);
        }
    }

    // Stores the bindings by GL's atomic buffer index. With buffers on bindings 4 and 2 the list
    // is {4, 2}, and a counter whose buffer index is 1 resolves to binding 2.
    void ReflectAtomicBuffers()
    {
        if (!m_Compute)
            return;
        GLint count = 0;
        m_Api.glGetProgramInterfaceiv(m_Program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        m_Parameters.atomicCounterBindings.clear();
        for (GLint i = 0; i < count; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            m_Api.glGetProgramResourceiv(m_Program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(i), 1, &property, 1,
                                         nullptr, &binding);
            m_Parameters.atomicCounterBindings.push_back(binding);
        }
    }

    void ReflectUniforms()
    {
        GLint count = 0;
        m_Api.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i)
            ReflectUniform(static_cast<GLuint>(i));
    }

    // Works out where a uniform lives before it is added. Outside a block, `location` is its GL
    // location and `block` is -1; inside one, they are the byte offset and the block index.
    void ReflectUniform(GLuint i)
    {
        char name[1024] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        m_Api.glGetActiveUniform(m_Program, i, sizeof(name), &length, &size, &type, name);
        // GLSL built-ins are not parameters that the engine sets.
        if (StartsWith(name, "gl_"))
            return;
        GLint location = m_Api.glGetUniformLocation(m_Program, name);
        GLint block = -1;
        // GL gives no location to block members or atomic counters, so -1 leads to the offset and
        // block queries.
        if (location == -1 && m_Caps.gles.hasUniformBuffers)
        {
            location = ActiveUniformValue(m_Api, m_Program, i, GL_UNIFORM_OFFSET);
            block = ActiveUniformValue(m_Api, m_Program, i, GL_UNIFORM_BLOCK_INDEX);
            // For an atomic counter, `block` then holds an index into the atomic buffers rather
            // than the uniform blocks.
            if (block < 0 && m_Compute)
            {
                // Not a query of glGetActiveUniformsiv on ES: the uniform's
                // program resource has it (the indices are the same).
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                m_Api.glGetProgramResourceiv(m_Program, GL_UNIFORM, i, 1, &property, 1, nullptr, &block);
            }
        }
        // Only uniforms with a real location are recorded. An offset inside a block could equal
        // another uniform's location and overwrite its entry.
        if (m_Indices != nullptr && block < 0 && location != -1)
            m_LocationToIndex[location] = static_cast<int32_t>(i);

        // Matches a member of a struct array, such as "lights[0].color". A plain array ends in "]"
        // with no dot after it and goes on to AddPlain.
        if (std::strstr(name, "].") != nullptr)
        {
            ReflectStructMember(i, name, location, block, size, type);
            return;
        }
        AddPlain(i, name, location, block, -1, size, type);
    }

    // Describes a struct array once, through its element 0. Later elements only extend the array
    // size, and the stride comes from comparing the same member in elements 0 and 1.
    void ReflectStructMember(GLuint i, const char* name, GLint location, GLint block, GLint size, GLenum type)
    {
        if (!AreStructParamsEnabled())
        {
            LogString(FormatString("GLSL: ignoring struct parameter '%s'.", name).c_str());
            return;
        }
        // Struct parameters are stored inside a constant buffer, so one without a valid block has
        // nowhere to go.
        if (block < 0 || block >= static_cast<GLint>(m_Parameters.constantBuffers.size()))
        {
            LogReflection(FormatString("GLSL: struct parameter '%s' resides outside of a uniform block.", name), m_LogObject);
            return;
        }
        core::string structName, member, error;
        int32_t element = 0;
        ParseStructMemberName(name, structName, member, element, error);
        if (!error.empty())
        {
            LogReflection(FormatString("GLSL: %s. Ignoring.", error.c_str()), m_LogObject);
            return;
        }
        ConstantBufferParam& buffer = m_Parameters.constantBuffers[block];
        const int32_t structID = ProgramParameterNameID(structName.c_str());
        int structIndex = -1;
        for (size_t s = 0; s < buffer.structs.size(); ++s)
            if (buffer.structs[s].name == structID)
                structIndex = static_cast<int>(s);
        // Seeing lights[3].color raises the array size to 4. The struct must already be known from
        // its element 0, otherwise the uniform is logged and dropped.
        if (element > 0)
        {
            if (structIndex < 0)
                LogReflection(FormatString("GLSL: unexpected struct parameter '%s'.", name), m_LogObject);
            else if (buffer.structs[structIndex].arraySize < element + 1)
                buffer.structs[structIndex].arraySize = element + 1;
            return;
        }
        // The distance between the two elements is the struct size: with lights[0].color at offset
        // 16 and lights[1].color at 48, it is 32. If element 1 is not active the size can't be
        // found, and the member is skipped.
        const core::string secondName = structName + "[1]." + member;
        const char* secondText = secondName.c_str();
        GLuint second = GL_INVALID_INDEX;
        m_Api.glGetUniformIndices(m_Program, 1, &secondText, &second);
        if (second == GL_INVALID_INDEX)
        {
            LogReflection(FormatString("GLSL: Cannot determine the struct size for '%s'.", name), m_LogObject);
            return;
        }
        const GLint secondOffset = ActiveUniformValue(m_Api, m_Program, second, GL_UNIFORM_OFFSET);
        if (structIndex < 0)
        {
            StructParam added;
            added.name = structID;
            // A first guess at the start of the struct, taken from the member seen first and
            // lowered below if another one starts earlier.
            added.index = location;
            added.structSize = secondOffset - location;
            added.arraySize = 1;
            buffer.structs.push_back(added);
            structIndex = static_cast<int>(buffer.structs.size()) - 1;
        }
        // Taken after the push_back above, which may move the array's storage.
        StructParam& record = buffer.structs[structIndex];
        // Keeps record.index at the lowest offset seen and member offsets relative to it. If the
        // first member was at 32 and one at 16 follows, the shift is 16: the first member moves
        // from 0 to 16, the struct starts at 16 and the new member gets 0.
        if (location < record.index)
        {
            const int32_t shift = record.index - location;
            for (size_t m = 0; m < record.members.size(); ++m)
                record.members[m].index += shift;
            record.index = location;
        }
        AddPlain(i, member.c_str(), location - record.index, block, structIndex, size, type);
    }

    // Reduces the GL name to the name the engine knows, settles the array size, then hands the
    // uniform on by kind. For a struct member, `location` is relative to the struct and
    // structIndex is not negative.
    void AddPlain(GLuint i, const char* rawName, GLint location, GLint block, int structIndex, GLint size, GLenum type)
    {
        core::string name(rawName);
        UniformTypeGLES info = ClassifyType(type);
        uint8_t flags = info.kind == kUniformMatrix ? kProgramParamMatrix : 0;
        // GL's element count; it becomes a matrix count for vectorised matrices and 0 for names
        // that are not arrays.
        int32_t arraySize = size;
        bool vectorised = false;
        // A matrix written as an array of vec4, with its dimensions in the name.
        // "hlslcc_mtx4x4_World[0]" with size 4 has its digits at positions 10 and 12, and the
        // rest, "_World[0]", starts at 13.
        if (StartsWith(name.c_str(), "hlslcc_mtx"))
        {
            if (type != GL_FLOAT_VEC4)
            {
                LogReflection("GLSL: Invalid type in hlslcc vectorized matrix", m_LogObject);
                return;
            }
            // A name too short to hold both digits gives 0, which the range check below rejects.
            // This also keeps substr(13) within the string.
            const int rows = name.size() > 12 ? name[10] - '0' : 0;
            const int columns = name.size() > 12 ? name[12] - '0' : 0;
            if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
            {
                LogReflection("GLSL: Invalid matrix dimensions in shader!", m_LogObject);
                return;
            }
            info = {kUniformMatrix, kProgramParamFloat, rows, columns};
            flags = kProgramParamMatrix | kProgramParamVectorised;
            // Each matrix takes `columns` vectors, so a size of 8 with 4 columns is an array of 2
            // matrices.
            arraySize = size / columns;
            name = name.substr(13);
            vectorised = true;
            // A single matrix still carries the "[0]" of its vec4 array. It is cut here so that
            // the matrix is not taken for an array of matrices.
            if (arraySize == 1 && name.size() > 3 && name[name.size() - 3] == '[')
                name = name.substr(0, name.size() - 3);
        }
        bool endsWithZero = false;
        // The matrix count is passed for vectorised names, because GL's size counts their vectors.
        if (IsArrayParamName(name.c_str(), static_cast<int32_t>(name.size()), vectorised ? arraySize : size, &endsWithZero))
        {
            // GL reports an array once, under its first element, so a name with another ending is
            // not handled.
            if (!endsWithZero)
            {
                LogReflection(FormatString("GLSL: unsupported array parameter '%s'", name.c_str()), m_LogObject);
                return;
            }
            name = name.substr(0, name.size() - 3);
        }
        else
        {
            // 0 marks a parameter that is not an array, as opposed to an array of length 1.
            arraySize = 0;
            // The prefix is 11 characters long: "hlslcc_zcmp_ShadowMap" is added as "_ShadowMap".
            if (StartsWith(name.c_str(), "hlslcc_zcmp"))
                name = name.substr(11);
        }

        switch (info.kind)
        {
            case kUniformValue:
            case kUniformMatrix:
                // A negative block makes this a global value set by location; otherwise `location`
                // is an offset in that block or struct.
                m_Parameters.AddValueParam(name.c_str(), location, arraySize, info.baseType, info.rows, info.columns, block,
                                           structIndex, flags, m_Names);
                return;
            case kUniformAtomicCounter:
                AddAtomicCounter(name, location, block);
                return;
            case kUniformImage:
            {
                // The image unit is read from the program, unlike sampler units, which AddSampler
                // hands out itself.
                GLint unit = 0;
                m_Api.glGetUniformiv(m_Program, location, &unit);
                if (IsBufferImage(type))
                    unit |= 1 << 30;
                m_Parameters.AddUAVParam(name.c_str(), unit, unit, m_Names);
                return;
            }
            case kUniformSampler:
                AddSampler(i, name, location, type);
                return;
            default:
                return;
        }
    }

    // Keeps the counter for ReflectStorageBlocks to pair. The name must have at least one
    // character before the 8 of "_counter"; other atomic counters are ignored.
    void AddAtomicCounter(const core::string& name, GLint offset, GLint block)
    {
        if (!m_Compute || name.size() < 9 || name.substr(name.size() - 8) != "_counter")
            return;
        const core::string base = name.substr(0, name.size() - 8);
        const int32_t binding = block >= 0 && block < static_cast<GLint>(m_Parameters.atomicCounterBindings.size())
                                    ? m_Parameters.atomicCounterBindings[block]
                                    : -1;
        m_Counters.push_back(AtomicCounterGLES{ProgramParameterNameID(base.c_str()), binding, offset});
    }

    // Gives each accepted sampler the next texture unit, in the order GL lists the uniforms.
    void AddSampler(GLuint i, const core::string& name, GLint location, GLenum type)
    {
        const EnumTablesGLES& tables = m_Api.GetEnumTables();
        const int dimension = TextureDimensionFromSamplerType(tables, type);
        // Leaves before a unit is taken, so a sampler type that is not accepted makes no gap in
        // the numbering.
        if (dimension < 2 || dimension > 7)
            return;
        const int unit = m_NextUnit++;
        // Writes to the program currently in use, so the reflected program must be bound.
        m_Api.glUniform1i(location, unit);
        // Dimension 7 is added as a buffer, with the top bit of its index marking a texture unit:
        // unit 3 becomes 0x80000003.
        if (dimension == 7)
            m_Parameters.AddBufferParam(name.c_str(), static_cast<int32_t>(static_cast<uint32_t>(unit) | 0x80000000u), m_Names);
        else
            m_Parameters.AddTextureParam(name.c_str(), unit, -1, type == GL_SAMPLER_2D_MULTISAMPLE, dimension, m_Names);
        // One entry for each unit taken, so the position in the list always equals the unit.
        // CopyBindingsFromFirstVariant relies on this.
        if (m_Indices != nullptr)
            m_Indices->samplerIndices.push_back(static_cast<int32_t>(i));
    }

    // Adds storage blocks as buffers, each with its counter if it has one, and then the counters
    // left without a block.
    void ReflectStorageBlocks()
    {
        if (!m_Compute)
            return;
        GLint count = 0;
        m_Api.glGetProgramInterfaceiv(m_Program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
        // Sorted by binding, so buffers are added in binding order whatever order GL lists them
        // in. If two blocks share a binding, the later one replaces the earlier.
        std::map<GLint, BufferParam> byBinding;
        for (GLint i = 0; i < count; ++i)
        {
            char name[1024] = {};
            GLsizei length = 0;
            m_Api.glGetProgramResourceName(m_Program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), sizeof(name), &length,
                                           name);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            m_Api.glGetProgramResourceiv(m_Program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &property, 1,
                                         nullptr, &binding);
            // Both counter fields start at -1, meaning no counter.
            BufferParam param = {ProgramParameterNameID(name), binding, -1, -1};
            // A block "_Buf" pairs with the uniform "_Buf_counter", whose ending was cut off
            // before its ID was made.
            for (size_t c = 0; c < m_Counters.size(); ++c)
                if (m_Counters[c].name == param.name)
                {
                    param.counterBinding = m_Counters[c].binding;
                    param.counterOffset = m_Counters[c].offset;
                    // Removing the counter keeps it out of the leftover loop below. The break must
                    // follow, because erasing shifts the elements after it.
                    m_Counters.erase(m_Counters.begin() + c);
                    break;
                }
            byBinding[binding] = param;
            m_StorageNames[binding] = name;
        }
        for (const auto& entry : byBinding)
            m_Parameters.AddBufferParam(m_StorageNames[entry.first].c_str(), entry.second.index, m_Names,
                                        entry.second.counterBinding, entry.second.counterOffset);
        // These have no storage block, so their buffer index is -1. They are pushed directly into
        // the set, and their names therefore have to be registered separately.
        for (const AtomicCounterGLES& counter : m_Counters)
        {
            m_Parameters.buffers.push_back(BufferParam{counter.name, -1, counter.binding, counter.offset});
            InsertPropertyName(m_Names, counter.name);
        }
    }

    // Translates locations back to active-uniform indices, from which a later variant can get
    // names. Entry p belongs to values[p]: if that value has location 5 and GL lists it as uniform
    // 3, uniformIndices[p] is 3.
    void FillIndexRecord()
    {
        if (m_Indices == nullptr)
            return;
        m_Indices->uniformIndices.clear();
        // Relies on `index` still being the GL location of a global value, as ReflectUniform
        // stored it.
        for (size_t p = 0; p < m_Parameters.values.size(); ++p)
        {
            const auto found = m_LocationToIndex.find(m_Parameters.values[p].index);
            m_Indices->uniformIndices.push_back(found != m_LocationToIndex.end() ? found->second : 0);
        }
        for (int k = 0; k < kBuiltinSlotCount; ++k)
        {
            const int32_t location = m_Parameters.builtins[k].index;
            const auto found = m_LocationToIndex.find(location);
            // A built-in the program does not use has a negative location and is recorded as -1,
            // which gives it no location in later variants either.
            m_Indices->builtinIndices[k] = location >= 0 ? (found != m_LocationToIndex.end() ? found->second : 0) : -1;
        }
    }

    GLInterfaceGLES& m_Api;
    const GraphicsCaps& m_Caps;
    uint32_t m_Program;
    ProgramParameterSet& m_Parameters;
    PropertyNameList* m_Names;
    // Null when no further variants are expected; nothing is recorded then.
    GlslUniformIndexRecordGLES* m_Indices;
    int m_LogObject;
    bool m_Compute;
    // The next free texture unit, shared by textures and buffers read through samplers.
    int m_NextUnit = 0;
    // Maps a GL location to its active-uniform index, for uniforms outside blocks. Filled only
    // when an index record was asked for.
    std::map<GLint, int32_t> m_LocationToIndex;
    // Counters not yet paired with a storage block.
    std::vector<AtomicCounterGLES> m_Counters;
    // Block names by binding, replaced together with the map entry of the same binding in
    // ReflectStorageBlocks.
    std::map<GLint, core::string> m_StorageNames;
};
} // namespace

// The program must be linked and in use, because sampler units are written to it on the way.
// `indices` may be null, and the reflector lives just for this call.
void ReflectGLSLProgram(uint32_t program, ProgramParameterSet& parameters, PropertyNameList* names,
                        GlslUniformIndexRecordGLES* indices, int logObject)
{
    ReflectorGLES(program, parameters, names, indices, logObject).Run();
}
