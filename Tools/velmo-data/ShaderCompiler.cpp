/*
 * Compiles a JSON shader description into a Shader's parsed form plus one compressed block of
 * program data per platform. CompileShaderDescription parses the file, ReadShader walks
 * properties, subshaders and passes, and AddVariants turns a pass's program text into one blob per
 * keyword combination. The blobs gather in the shared Context while the parsed form refers to them
 * by index, so CompressShares can pack them only after the last pass is read. The readers return
 * false after storing a message, and their callers stop at once.
 */
#include "Tools/velmo-data/ShaderCompiler.h"
#include "Tools/velmo-data/MetalShaderStages.h"

#include <algorithm>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/Decompressor.h"

using json = nlohmann::ordered_json;

namespace
{
// The platforms a pass may give GLSL ES text for: key, compiler platform,
// GPU program type, the version line that starts every stage.
struct TargetPlatform
{
    const char* key;
    UInt32 platform;
    int programType;
    const char* versionLine;
};
// AddVariants walks this table in order, so within one pass the gles3 subprograms come before the
// gles2 ones in a stage's list.
const TargetPlatform kPlatforms[] = {
    {"gles3", kShaderCompilerPlatformGLES3x, 4, "#version 300 es\n"},
    {"gles2", kShaderCompilerPlatformGLES20, 5, ""},
};

// The state of one compile, passed by reference through the readers. Blobs keep growing across
// passes and subshaders, so blob indices count per platform over the whole shader and not per
// pass.
struct Context
{
    // The description's own folder; program texts and their includes are looked up here.
    std::string folder;
    // The description's path, put in front of the messages made by Fail.
    std::string where;
    // Refers to the caller's string, so a message is visible outside without being copied back.
    std::string& error;
    // Per platform the program blobs, in blob-index order.
    std::map<UInt32, dynamic_array<dynamic_array<UInt8> > > blobs;
    // Finished program texts by file name, with their includes already spliced in.
    std::map<std::string, std::string> sources;

    // Returns false so that a reader can report and leave in one statement.
    bool Fail(const std::string& what)
    {
        error = where + ": " + what;
        return false;
    }
};

bool ReadJson(const std::string& path, json& out, std::string& error)
{
    core::string text(kMemTempAlloc);
    if (!ReadTextFile(text, core::string(path.c_str())))
    {
        error = path + " cannot be read";
        return false;
    }
    // With no callback and exceptions turned off, malformed text yields a discarded value instead
    // of a throw, which is what the next test looks for.
    out = json::parse(text.c_str(), text.c_str() + text.size(), nullptr, false);
    if (out.is_discarded())
    {
        error = path + " is not valid JSON";
        return false;
    }
    return true;
}

// A line `#include "name"` names another program text of the shader's
// folder, spliced in its place: the game's shaders share their stage macros
// and plain vertex programs this way. Only plain file names are taken, so an
// include never reaches outside the folder.
bool IncludedName(const std::string& line, std::string& name, bool& isInclude)
{
    // The two results are separate: false means a malformed include, while true with isInclude
    // false means an ordinary line to copy. Indented includes count too, as leading spaces and
    // tabs are skipped.
    size_t at = line.find_first_not_of(" \t");
    isInclude = at != std::string::npos && line.compare(at, 8, "#include") == 0;
    if (!isInclude)
        return true;
    const size_t open = line.find('"', at + 8);
    // When the opening quote is missing, close takes over npos, so one test below covers both
    // missing quotes. Text after the closing quote, even a comment, makes the include malformed; a
    // line ending does not.
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos || line.find_first_not_of(" \t\r\n", close + 1) != std::string::npos)
        return false;
    name = line.substr(open + 1, close - open - 1);
    // A slash or backslash would lead into another folder, as the name is simply appended to the
    // folder path.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Counts the files open at once, the outermost one included: with eight open, an include in the
// eighth is refused.
const size_t kMaxIncludeDepth = 8;

// Builds a file's text line by line and calls itself for includes. The open list holds the chain
// of files from the outermost to the current one; it is what reveals cycles and limits the depth.
bool ReadSourceAt(Context& c, const std::string& name, std::vector<std::string>& open, std::string& out)
{
    // Variants and passes often share texts, so a file that was expanded once is reused whole,
    // without being read or scanned again.
    auto cached = c.sources.find(name);
    if (cached != c.sources.end())
    {
        out = cached->second;
        return true;
    }
    core::string text(kMemTempAlloc);
    std::string path = c.folder + "/" + name;
    if (!ReadTextFile(text, core::string(path.c_str())))
        return c.Fail("the program text \"" + name + "\" cannot be read");
    const std::string all(text.c_str(), text.size());
    open.push_back(name);
    out.clear();
    for (size_t start = 0; start < all.size();)
    {
        size_t end = all.find('\n', start);
        // The line keeps its newline, so copied lines reproduce the file exactly; a last line
        // without a newline runs to the end of the text.
        end = end == std::string::npos ? all.size() : end + 1;
        const std::string line = all.substr(start, end - start);
        start = end;
        std::string included;
        bool isInclude = false;
        if (!IncludedName(line, included, isInclude))
            return c.Fail("\"" + name + "\" has an include that names no plain file of its folder: " + line.substr(0, line.find_last_not_of("\r\n") + 1));
        if (!isInclude)
        {
            out += line;
            continue;
        }
        // Catches a file that includes itself as well as longer loops: if a includes b and b
        // includes a, the open list is a, b when a turns up again. Including one file twice side
        // by side is allowed, because it has left the list by then.
        if (std::find(open.begin(), open.end(), included) != open.end())
            return c.Fail("\"" + name + "\" includes \"" + included + "\" within itself");
        if (open.size() >= kMaxIncludeDepth)
            return c.Fail("\"" + name + "\" includes \"" + included + "\" more than " + std::to_string(kMaxIncludeDepth) + " deep");
        std::string spliced;
        if (!ReadSourceAt(c, included, open, spliced))
            return false;
        out += spliced;
        // An included file may lack a final newline; without this one, the line after the include
        // would be joined to its last line.
        if (!spliced.empty() && spliced.back() != '\n')
            out += '\n';
    }
    // Reached on success alone. After a failure the list is left as it is, since the whole compile
    // ends.
    open.pop_back();
    c.sources[name] = out;
    return true;
}

// Starts with an empty open list, so the chain of includes is tracked separately for each program
// text asked for.
bool ReadSource(Context& c, const std::string& name, std::string& out)
{
    std::vector<std::string> open;
    return ReadSourceAt(c, name, open, out);
}

// A state value: a number is a constant, a string names a material property.
bool ReadValue(Context& c, const json& value, SerializedShaderFloatValue& out)
{
    // The name tells the two kinds apart: -1 marks a constant, otherwise it holds the property's
    // ID and the 0 in val is a placeholder.
    if (value.is_number())
    {
        out.val = value.get<float>();
        out.name = -1;
        return true;
    }
    if (value.is_string())
    {
        out.val = 0.0f;
        out.name = PropertyNameToID(value.get<std::string>().c_str());
        return true;
    }
    return c.Fail("a state value must be a number or a property name");
}

// Takes a pointer so that callers can hand over the result of Find directly; null means no tags
// and counts as success.
bool ReadTags(Context& c, const json* tags, SerializedTagMap& out)
{
    if (!tags)
        return true;
    if (!tags->is_object())
        return c.Fail("\"tags\" must be an object of strings");
    for (auto it = tags->begin(); it != tags->end(); ++it)
    {
        if (!it.value().is_string())
            return c.Fail("the tag \"" + it.key() + "\" must have a text value");
        // Both the tag's name and its value are stored as registered IDs, not as text.
        out.tags[RegisterShaderTag(it.key().c_str())] = RegisterShaderTag(it.value().get<std::string>().c_str());
    }
    return true;
}

// Returns null for an absent key and also when the value is not an object, so a list entry of the
// wrong type ends up in the caller's missing-key message. The pointer aims into the parsed
// description and holds as long as that is neither changed nor destroyed.
const json* Find(const json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Fills in the defaults first, so the keys of the description merely override them and a pass
// without "state" still gets a usable set.
bool ReadState(Context& c, const json* state, SerializedShaderState& out)
{
    // What a pass that says nothing gets: depth test less-or-equal with
    // writes, back faces culled, depth clipping, all channels written,
    // stencil masks full and stencil compares "always".
    out.zTest.val = 4;
    out.zWrite.val = 1;
    out.culling.val = 2;
    out.zClip.val = 1;
    out.stencilReadMask.val = 255;
    out.stencilWriteMask.val = 255;
    out.stencilOp.comp.val = out.stencilOpFront.comp.val = out.stencilOpBack.comp.val = 8;
    if (!state)
        return true;
    if (!state->is_object())
        return c.Fail("\"state\" must be an object");
    // These tables map a JSON key to a pointer to member, so one lookup and one ReadValue call
    // serve all the plain values. A new state value needs just a new row here.
    static const std::map<std::string, SerializedShaderFloatValue SerializedShaderState::*> kValues = {
        {"zTest", &SerializedShaderState::zTest}, {"zWrite", &SerializedShaderState::zWrite},
        {"cull", &SerializedShaderState::culling}, {"zClip", &SerializedShaderState::zClip},
        {"offsetFactor", &SerializedShaderState::offsetFactor}, {"offsetUnits", &SerializedShaderState::offsetUnits},
        {"alphaToMask", &SerializedShaderState::alphaToMask}, {"stencilRef", &SerializedShaderState::stencilRef},
        {"stencilReadMask", &SerializedShaderState::stencilReadMask}, {"stencilWriteMask", &SerializedShaderState::stencilWriteMask}};
    static const std::map<std::string, SerializedShaderFloatValue SerializedShaderRTBlendState::*> kBlend = {
        {"src", &SerializedShaderRTBlendState::srcBlend}, {"dst", &SerializedShaderRTBlendState::destBlend},
        {"srcAlpha", &SerializedShaderRTBlendState::srcBlendAlpha}, {"dstAlpha", &SerializedShaderRTBlendState::destBlendAlpha},
        {"op", &SerializedShaderRTBlendState::blendOp}, {"opAlpha", &SerializedShaderRTBlendState::blendOpAlpha},
        {"colMask", &SerializedShaderRTBlendState::colMask}};
    static const std::map<std::string, SerializedShaderFloatValue SerializedStencilOp::*> kStencil = {
        {"pass", &SerializedStencilOp::pass}, {"fail", &SerializedStencilOp::fail},
        {"zFail", &SerializedStencilOp::zFail}, {"comp", &SerializedStencilOp::comp}};
    for (auto it = state->begin(); it != state->end(); ++it)
    {
        const std::string& key = it.key();
        if (auto v = kValues.find(key); v != kValues.end())
        {
            if (!ReadValue(c, it.value(), out.*(v->second)))
                return false;
        }
        else if (key == "blend")
        {
            if (!it.value().is_object())
                return c.Fail("\"blend\" must be an object");
            // Values go to the first render target's blend entry alone.
            for (auto b = it.value().begin(); b != it.value().end(); ++b)
            {
                auto field = kBlend.find(b.key());
                if (field == kBlend.end())
                    return c.Fail("unknown blend value \"" + b.key() + "\"");
                if (!ReadValue(c, b.value(), out.rtBlend[0].*(field->second)))
                    return false;
            }
            // Alpha follows colour unless given.
            if (!it.value().contains("srcAlpha"))
                out.rtBlend[0].srcBlendAlpha = out.rtBlend[0].srcBlend;
            // These fallbacks run after the loop because keys may come in any order. With "src": 5
            // and "dst": 10 alone, the alpha factors become 5 and 10 too; a property name is
            // copied the same way.
            if (!it.value().contains("dstAlpha"))
                out.rtBlend[0].destBlendAlpha = out.rtBlend[0].destBlend;
            if (!it.value().contains("opAlpha"))
                out.rtBlend[0].blendOpAlpha = out.rtBlend[0].blendOp;
        }
        else if (key == "stencil" || key == "stencilFront" || key == "stencilBack")
        {
            // The three keys fill separate structures: "stencil" does not carry over to the front
            // or back face.
            SerializedStencilOp& op = key == "stencil" ? out.stencilOp : key == "stencilFront" ? out.stencilOpFront : out.stencilOpBack;
            if (!it.value().is_object())
                return c.Fail("\"" + key + "\" must be an object");
            for (auto s = it.value().begin(); s != it.value().end(); ++s)
            {
                auto field = kStencil.find(s.key());
                if (field == kStencil.end())
                    return c.Fail("unknown stencil value \"" + s.key() + "\"");
                if (!ReadValue(c, s.value(), op.*(field->second)))
                    return false;
            }
        }
        else
            return c.Fail("unknown state \"" + key + "\"");
    }
    return true;
}

// Every combination of one keyword from each set ("_" is none).
bool ExpandKeywords(Context& c, const json* sets, std::vector<std::vector<std::string> >& out)
{
    // Starts from one empty combination. That is the result when no keywords are given, and the
    // seed for the product below, which would stay empty if it began with no combinations.
    out.assign(1, {});
    if (!sets)
        return true;
    if (!sets->is_array())
        return c.Fail("\"keywords\" must be a list of keyword lists");
    for (const json& set : *sets)
    {
        if (!set.is_array() || set.empty())
            return c.Fail("each keyword set must be a non-empty list of names");
        std::vector<std::vector<std::string> > next;
        // Extends each combination so far by each keyword of the set. From [["_", "A"], ["B",
        // "C"]] the first set gives {} and {A}, the second {B}, {C}, {A, B} and {A, C}: the sizes
        // multiply, 2 x 2 = 4, so added sets make the variant count grow fast.
        for (const std::vector<std::string>& combination : out)
            for (const json& keyword : set)
            {
                if (!keyword.is_string())
                    return c.Fail("keyword names must be texts");
                std::vector<std::string> grown = combination;
                // "_" still yields a combination of its own, just without a new keyword.
                if (keyword.get<std::string>() != "_")
                    grown.push_back(keyword.get<std::string>());
                next.push_back(grown);
            }
        out.swap(next);
    }
    return true;
}

// Makes one blob per platform and keyword combination, then registers it for both stages. A
// platform the pass does not name is skipped, but at least one must provide a program.
bool AddVariants(Context& c, const json& pass, SerializedPass& out)
{
    std::vector<std::vector<std::string> > variants;
    if (!ExpandKeywords(c, Find(pass, "keywords"), variants))
        return false;
    const json* programs = Find(pass, "glsl");
    if (!programs || !programs->is_object())
        return c.Fail("a pass needs \"glsl\": the program text file of each platform");
    int requirements = 0;
    if (const json* r = Find(pass, "requirements"))
    {
        if (!r->is_number_integer())
            return c.Fail("\"requirements\" must be a whole number");
        requirements = r->get<int>();
    }
    bool any = false;
    for (const TargetPlatform& platform : kPlatforms)
    {
        const json* file = Find(*programs, platform.key);
        if (!file)
            continue;
        if (!file->is_string())
            return c.Fail(std::string("\"glsl\".\"") + platform.key + "\" must name a file");
        std::string text;
        if (!ReadSource(c, file->get<std::string>(), text))
            return false;
        any = true;
        // The map creates the platform's list on first use, so platforms that no pass names get no
        // entry and take no space in the packed data.
        dynamic_array<dynamic_array<UInt8> >& blobs = c.blobs[platform.platform];
        for (const std::vector<std::string>& keywords : variants)
        {
            SerializedSubProgram entry;
            entry.m_GpuProgramType = platform.programType;
            // The order matters: GLSL wants the version line before anything else, and the defines
            // must precede the text that tests them.
            std::string code = platform.versionLine;
            for (const std::string& keyword : keywords)
            {
                // Keywords become indices in a shared table; a negative index means none could be
                // given out.
                int index = ShaderKeywords::Create(keyword.c_str());
                if (index < 0)
                    return c.Fail("too many keywords");
                entry.m_KeywordSet.Enable(index);
                code += "#define " + keyword + " 1\n";
                // Renderer batches draw such a pass instanced.
                if (keyword == "INSTANCING_ON")
                    out.m_HasInstancingVariant = true;
            }
            code += text;
            entry.m_ProgramData.assign(reinterpret_cast<const UInt8*>(code.data()), reinterpret_cast<const UInt8*>(code.data()) + code.size());
            // The blob is serialized in place at the end of the platform's list. The reference is
            // used at once and not kept, as a later emplace_back may move the elements.
            dynamic_array<UInt8>& blob = blobs.emplace_back();
            WriteBinarySubProgram(entry, kBinarySubProgramCurrentVersion, blob);
            // The one GLSL program serves the vertex and the fragment stage.
            for (int stage : {kProgramStageVertex, kProgramStageFragment})
            {
                SerializedSubProgram& sub = out.m_Programs[stage].m_SubPrograms.emplace_back();
                // The blob just added is the last one, so its index is the size minus one. If the
                // first gles3 pass made 4 blobs, the next pass's first variant gets index 4.
                // Vertex and fragment share the index, so the text is stored once.
                sub.m_BlobIndex = static_cast<UInt32>(blobs.size() - 1);
                sub.m_GpuProgramType = platform.programType;
                sub.m_KeywordSet = entry.m_KeywordSet;
                sub.m_ShaderRequirements = requirements;
            }
        }
    }
    // Gets the same variants, requirements and blob lists as the GLSL path, and has to run before
    // the test of any, which is passed to it as well.
    if (std::string metal; !AddMetalStages(pass, c.folder, variants, requirements, c.blobs, out, any, metal))
        return c.Fail(metal);
    if (!any)
        return c.Fail("\"glsl\" names no known platform (\"gles3\", \"gles2\")");
    // One bit per stage, marking the two stages that were filled above.
    out.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
    return true;
}

// Chooses the kind of pass by key, in this order: "use", then "grab", then an ordinary pass. A
// pass with "use" returns straight away, so its other keys are not looked at.
bool ReadPass(Context& c, const json& pass, SerializedPass& out)
{
    if (!pass.is_object())
        return c.Fail("a pass must be an object");
    if (const json* use = Find(pass, "use"))
    {
        if (!use->is_string())
            return c.Fail("\"use\" must be a text: shader name, \"/\", pass name");
        out.m_Type = kShaderPassUse;
        out.m_UseName = use->get<std::string>().c_str();
        return true;
    }
    if (const json* grab = Find(pass, "grab"))
    {
        if (!grab->is_string())
            return c.Fail("\"grab\" must name the texture property (or be empty)");
        out.m_Type = kShaderPassGrab;
        out.m_TextureName = grab->get<std::string>().c_str();
        // The name of a grab pass goes into the pass itself, while an ordinary pass keeps its name
        // in its state. A name that is not text is ignored here but refused below.
        if (const json* name = Find(pass, "name"); name && name->is_string())
            out.m_Name = name->get<std::string>().c_str();
        return ReadTags(c, Find(pass, "tags"), out.m_Tags);
    }
    out.m_Type = kShaderPassNormal;
    if (const json* name = Find(pass, "name"))
    {
        if (!name->is_string())
            return c.Fail("a pass \"name\" must be a text");
        out.m_State.m_Name = name->get<std::string>().c_str();
    }
    // A level of detail that is not a whole number is passed over without an error.
    if (const json* lod = Find(pass, "lod"); lod && lod->is_number_integer())
        out.m_State.m_LOD = lod->get<int>();
    // The steps run left to right and stop at the first failure, so the message stored is the one
    // from the step that failed.
    return ReadState(c, Find(pass, "state"), out.m_State) && ReadTags(c, Find(pass, "tags"), out.m_State.m_Tags) &&
           AddVariants(c, pass, out);
}

bool ReadProperty(Context& c, const json& p, SerializedProperty& out)
{
    // The type numbers are stored in the parsed form as they stand, and "texture" has to match
    // kShaderPropertyTypeTexture, which is compared below.
    static const std::map<std::string, int> kTypes = {{"color", 0}, {"vector", 1}, {"float", 2}, {"range", 3}, {"texture", 4}};
    static const std::map<std::string, int> kDims = {{"any", 1}, {"2D", 2}, {"3D", 3}, {"cube", 4}, {"2DArray", 5}, {"cubeArray", 6}};
    const json* name = Find(p, "name");
    const json* type = Find(p, "type");
    if (!name || !name->is_string() || !type || !type->is_string() || !kTypes.count(type->get<std::string>()))
        return c.Fail("a property needs a \"name\" and a \"type\" (color, vector, float, range, texture)");
    out.m_Name = name->get<std::string>().c_str();
    out.m_Type = kTypes.at(type->get<std::string>());
    if (const json* d = Find(p, "description"); d && d->is_string())
        out.m_Description = d->get<std::string>().c_str();
    // Flags are taken from non-negative whole numbers; other values leave the field at its
    // default.
    if (const json* f = Find(p, "flags"); f && f->is_number_unsigned())
        out.m_Flags = f->get<UInt32>();
    const json* def = Find(p, "default");
    if (out.m_Type == kShaderPropertyTypeTexture)
    {
        // A missing default, or one that is not text, falls back to "white", and a missing
        // dimension to 2, the number for "2D".
        out.m_DefTexture.m_DefaultName = def && def->is_string() ? def->get<std::string>().c_str() : "white";
        out.m_DefTexture.m_TexDim = 2;
        if (const json* dim = Find(p, "dimension"))
        {
            if (!dim->is_string() || !kDims.count(dim->get<std::string>()))
                return c.Fail("a texture \"dimension\" is one of any, 2D, 3D, cube, 2DArray, cubeArray");
            out.m_DefTexture.m_TexDim = kDims.at(dim->get<std::string>());
        }
        return true;
    }
    // A single number sets the first component. A list sets as many as it has, so [1, 0.5] fills
    // the first two and leaves the others at their initial values.
    if (def && def->is_number())
        out.m_DefValue[0] = def->get<float>();
    else if (def && def->is_array() && def->size() <= 4)
    {
        for (size_t i = 0; i < def->size(); ++i)
        {
            if (!(*def)[i].is_number())
                return c.Fail("property defaults are numbers");
            out.m_DefValue[i] = (*def)[i].get<float>();
        }
    }
    else if (def)
        return c.Fail("a property \"default\" is a number or a list of up to 4 numbers");
    return true;
}

// Entries are appended to the parsed form before they are read and then filled in place, so a
// failure leaves a partly filled form behind.
bool ReadShader(Context& c, const json& d, SerializedShader& out)
{
    if (!d.is_object())
        return c.Fail("a shader description is an object");
    const json* name = Find(d, "name");
    if (!name || !name->is_string() || name->get<std::string>().empty())
        return c.Fail("a shader needs a \"name\"");
    out.m_Name = name->get<std::string>().c_str();
    if (const json* f = Find(d, "fallback"); f && f->is_string())
        out.m_FallbackName = f->get<std::string>().c_str();
    if (const json* quiet = Find(d, "disableNoSubshadersMessage"); quiet && quiet->is_boolean())
        out.m_DisableNoSubshadersMessage = quiet->get<bool>();
    if (const json* deps = Find(d, "dependencies"))
    {
        if (!deps->is_object())
            return c.Fail("\"dependencies\" maps dependency names to shader names");
        for (auto it = deps->begin(); it != deps->end(); ++it)
        {
            if (!it.value().is_string())
                return c.Fail("a dependency names a shader");
            SerializedShaderDependency& dep = out.m_Dependencies.emplace_back();
            dep.from = it.key().c_str();
            dep.to = it.value().get<std::string>().c_str();
        }
    }
    if (const json* props = Find(d, "properties"))
    {
        if (!props->is_array())
            return c.Fail("\"properties\" must be a list");
        for (const json& p : *props)
            if (!ReadProperty(c, p, out.m_PropInfo.m_Props.emplace_back()))
                return false;
    }
    // A shader may consist of its fallback alone.
    const json* subs = Find(d, "subshaders");
    // The "subshaders" list must be there even for a shader that relies on its fallback; it may
    // then be empty.
    if (!subs || !subs->is_array() || (subs->empty() && out.m_FallbackName.empty()))
        return c.Fail("a shader needs \"subshaders\" (or a \"fallback\")");
    for (const json& s : *subs)
    {
        if (!s.is_object())
            return c.Fail("a subshader must be an object");
        SerializedSubShader& sub = out.m_SubShaders.emplace_back();
        if (const json* lod = Find(s, "lod"); lod && lod->is_number_integer())
            sub.m_LOD = lod->get<int>();
        if (!ReadTags(c, Find(s, "tags"), sub.m_Tags))
            return false;
        const json* passes = Find(s, "passes");
        // Unlike the subshader list, the pass list may not be empty, fallback or not.
        if (!passes || !passes->is_array() || passes->empty())
            return c.Fail("a subshader needs \"passes\"");
        for (const json& p : *passes)
            if (!ReadPass(c, p, sub.m_Passes.emplace_back()))
                return false;
    }
    return true;
}

// Packs each platform's blobs into one block and appends it to a common buffer. The four lists in
// shares run in parallel: entry i of each describes the same platform, in ascending order of
// platform number, as the map is sorted.
bool CompressShares(Context& c, Shader::PlatformShares& shares)
{
    Lz4Compressor compressor;
    for (auto& [platform, blobs] : c.blobs)
    {
        dynamic_array<UInt8> data;
        BuildBinaryShaderData(blobs, data);
        dynamic_array<UInt8> packed;
        // Sized for the worst case, since the packed length is not known before compression.
        packed.resize_uninitialized(compressor.GetMaxCompressedSize(static_cast<int32_t>(data.size())));
        // Goes in as the room available and is read afterwards as the length really used, so the
        // unused tail of the buffer is not copied.
        UInt64 packedSize = packed.size();
        if (!compressor.Compress(data.data(), data.size(), packed.data(), packedSize))
            return c.Fail("the program data cannot be compressed");
        shares.platforms.push_back(platform);
        // Must be taken before the block is appended, while the buffer's size is still the block's
        // start. Blocks of 100 and 40 bytes get offsets 0 and 100.
        shares.offsets.push_back(static_cast<UInt32>(shares.compressedBlob.size()));
        shares.compressedLengths.push_back(static_cast<UInt32>(packedSize));
        shares.decompressedLengths.push_back(static_cast<UInt32>(data.size()));
        shares.compressedBlob.insert(shares.compressedBlob.end(), packed.data(), packed.data() + packedSize);
    }
    return true;
}
} // namespace

// Fills both shader and shares; shares is expected to start empty, as the blocks are appended to
// what it holds.
bool CompileShaderDescription(const std::string& path, Shader& shader, Shader::PlatformShares& shares, std::string& error)
{
    json description;
    if (!ReadJson(path, description, error))
        return false;
    // The error string is bound by reference, and the last two members, blobs and sources, start
    // empty for this compile.
    Context c{std::string(RemoveLastPathComponent(core::string(path.c_str())).c_str()), path, error, {}, {}};
    SerializedShader* parsed = shader.GetParsedForm();
    if (!parsed)
        return c.Fail("the shader object has no parsed form to fill");
    *parsed = SerializedShader();
    // Compression runs only after a full read, because that is when the blob lists are complete.
    if (!ReadShader(c, description, *parsed) || !CompressShares(c, shares))
        return false;
    shader.SetName(parsed->m_Name.c_str());
    // The qualified call runs NamedObject's own SetName rather than Shader's, so the name is set
    // at both levels.
    shader.NamedObject::SetName(parsed->m_Name.c_str());
    // Passes the address of the caller's object, which by now holds all the packed blocks.
    shader.SetSharesForWrite(&shares);
    return true;
}
