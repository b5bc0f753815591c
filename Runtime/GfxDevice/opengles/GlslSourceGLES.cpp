/*
 * Turns one combined GLSL text into per-stage texts and patches those for the current context.
 * SplitGLSLStages peels off one stage after another, prepends what is left over as common text,
 * and records marker offsets into the trimmed results. Those offsets fit only the exact text they
 * were found in, so InsertInstancingArraySize has to run before a patch that adds or removes
 * characters ahead of the marker. The vertex and fragment patches insert lines through
 * SplitLeadingDirectives, then widen precision, so inserted text is widened too.
 */
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/Word.h"

// The marker is itself an #ifndef line. A define of the same name placed right before it makes the
// preprocessor skip the guarded block.
const char kGlslInstancingMarker[] = "#ifndef VELMO_RUNTIME_INSTANCING_ARRAY_SIZE";

namespace
{
const char kAdrenoDefine[] = "#define VELMO_ADRENO_ES3 1\n";
const char kClipDistancePrefix[] = "HLSLcc_ClipDistances_";

bool IsTrimmed(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// Blank text gives an empty string: the first loop runs up to `last`, and the second then stops at
// once, so the subtraction cannot underflow.
core::string Trim(const core::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsTrimmed(text[first]))
        ++first;
    while (last > first && IsTrimmed(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The number behind each prefix is already a bit mask, and the masks are ORed: names ending in 3
// and 4 give 7. Repeated mentions of one name change nothing, and atoi stops at the first
// non-digit.
uint32_t ClipDistanceMask(const core::string& vertex)
{
    uint32_t mask = 0;
    const size_t prefixLength = sizeof(kClipDistancePrefix) - 1;
    for (size_t at = vertex.find(kClipDistancePrefix); at != core::string::npos;
         at = vertex.find(kClipDistancePrefix, at + prefixLength))
        mask |= static_cast<uint32_t>(std::atoi(vertex.c_str() + at + prefixLength));
    return mask;
}

bool StartsWith(const core::string& text, size_t at, const char* prefix)
{
    // Near the end of the text, strncmp stops at the terminating null, so a prefix longer than the
    // remaining text compares unequal without reading past it. `at` may be at most text.size().
    return std::strncmp(text.c_str() + at, prefix, std::strlen(prefix)) == 0;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Past the block comment that starts at `at` (or the end of the text).
size_t SkipBlockComment(const core::string& text, size_t at)
{
    const size_t close = text.find("*/", at + 2);
    return close == core::string::npos ? text.size() : close + 2;
}
} // namespace

bool GlslStagesGLES::HasInstancingMarker() const
{
    for (int i = 0; i < kGlslStageCount; ++i)
        if (instancingMarker[i] >= 0)
            return true;
    return false;
}

void SplitGLSLStages(const core::string& text, const GraphicsCaps& caps, GlslStagesGLES& stages)
{
    // The order must follow GlslStageGLES, because the loop index selects both the name and the
    // output slot.
    static const char* const kNames[kGlslStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
    core::string remainders[2];
    const core::string* source = &text;
    core::string extracted[kGlslStageCount];
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        // The two remainders alternate, so a call never reads the string it writes: stage 0 fills
        // slot 0, stage 1 reads slot 0 and fills slot 1, stage 2 reads slot 1 and refills slot 0.
        core::string& remainder = remainders[i & 1];
        extracted[i] = ExtractStageSource(kNames[i], *source, &remainder);
        source = &remainder;
    }
    // The common text is known only once all the stages have been cut out, hence the second loop.
    const core::string& common = *source;
    for (int i = 0; i < kGlslStageCount; ++i)
    {
        // A stage of at most two characters counts as absent and gets no common text, which would
        // otherwise make it look like a real stage.
        const core::string joined = extracted[i].size() > 2 ? common + extracted[i] : extracted[i];
        stages.texts[i] = Trim(joined);
        // Searched after trimming, so that the offset matches the stored text.
        const size_t marker = stages.texts[i].find(kGlslInstancingMarker);
        stages.instancingMarker[i] = marker == core::string::npos ? -1 : static_cast<int64_t>(marker);
    }
    stages.clipDistanceMask = caps.gles.hasClipDistance ? ClipDistanceMask(stages.texts[kGlslStageVertex]) : 0;
}

core::string InsertInstancingArraySize(const core::string& text, int64_t markerPosition, int arraySize)
{
    if (markerPosition < 0 || static_cast<size_t>(markerPosition) > text.size())
        return text;
    core::string result(text);
    result.insert(static_cast<size_t>(markerPosition),
                  FormatString("#define VELMO_RUNTIME_INSTANCING_ARRAY_SIZE %d\n", arraySize).c_str());
    return result;
}

// `head` and `rest` always join up to the original text. For "#version 300 es\n\nvoid main()" the
// head runs through both newlines and the rest starts at "void".
void SplitLeadingDirectives(const core::string& text, core::string& head, core::string& rest)
{
    size_t at = 0;
    const size_t size = text.size();
    while (true)
    {
        while (at < size && IsSpace(text[at]))
            ++at;
        if (at >= size)
            break;
        if (text[at] == '#' || StartsWith(text, at, "//"))
        {
            const bool directive = text[at] == '#';
            while (at < size && !IsLineEnd(text[at]))
            {
                if (directive && StartsWith(text, at, "/*"))
                    at = SkipBlockComment(text, at);
                else
                    ++at;
            }
            continue;
        }
        if (StartsWith(text, at, "/*"))
        {
            at = SkipBlockComment(text, at);
            continue;
        }
        break;
    }
    if (at > size)
        at = size;
    head = text.substr(0, at);
    rest = text.substr(at);
}

core::string InsertAfterLeadingDirectives(const core::string& text, const char* insertion)
{
    // GLSL wants #version before anything else, so new text cannot simply go at the front. The
    // insertion is placed as it is and must bring its own newline.
    core::string head, rest;
    SplitLeadingDirectives(text, head, rest);
    return head + insertion + rest;
}

namespace
{
bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The qualifier word at 'at', or 0.
size_t LowerPrecisionWordAt(const core::string& text, size_t at)
{
    if (at > 0 && IsIdentifierChar(text[at - 1]))
        return 0;
    for (const char* word : {"mediump", "lowp"})
    {
        const size_t length = std::strlen(word);
        // The word must also end here, so "lowp vec4" matches and "lowp_color" does not.
        if (StartsWith(text, at, word) && (at + length >= text.size() || !IsIdentifierChar(text[at + length])))
            return length;
    }
    return 0;
}
} // namespace

core::string PromoteToHighPrecision(const core::string& text)
{
    core::string result;
    result.reserve(text.size() + 64);
    // `copied` is the end of the source already carried over. Each match appends the untouched
    // span before it, then the replacement.
    size_t copied = 0;
    for (size_t at = 0; at < text.size(); ++at)
    {
        if (text[at] != 'm' && text[at] != 'l')
            continue;
        const size_t length = LowerPrecisionWordAt(text, at);
        if (length == 0)
            continue;
        result.append(text.c_str() + copied, at - copied);
        result += "highp";
        copied = at + length;
        // The loop's increment then lands on the first character after the word.
        at = copied - 1;
    }
    result.append(text.c_str() + copied, text.size() - copied);
    return result;
}

core::string PatchOtherStageText(const core::string& text, const GraphicsCaps& caps)
{
    return caps.gles.promotesToHighPrecision ? PromoteToHighPrecision(text) : text;
}

core::string PatchVertexText(const core::string& text, const GraphicsCaps& caps)
{
    core::string result = caps.gles.isAdreno ? InsertAfterLeadingDirectives(text, kAdrenoDefine) : text;
    if (caps.gles.promotesToHighPrecision)
        result = PromoteToHighPrecision(result);
    if (!caps.gles.hasVertexTextures && caps.gles.isNVIDIA)
    {
        const size_t external = result.find("GL_OES_EGL_image_external");
        if (external != core::string::npos)
        {
            // Searches backwards from the extension's name for the directive that holds it. The
            // erase leaves the newline in place, so later lines keep their numbers.
            const size_t extension = result.rfind("#extension", external);
            if (extension != core::string::npos)
            {
                const size_t lineEnd = result.find("\n", extension);
                result.erase(extension, lineEnd == core::string::npos ? core::string::npos : lineEnd - extension);
            }
        }
    }
    return result;
}

core::string PatchFragmentText(const core::string& text, const GraphicsCaps& caps, bool applyCubeRename)
{
    core::string result = text;
    const int level = caps.gles.level;
    // GLSL ES fragment shaders have no default float precision, so one is supplied when the text
    // sets neither of these itself.
    if (level >= 1 && level <= 4 && result.find("precision highp float") == core::string::npos &&
        result.find("precision mediump float") == core::string::npos)
    {
        core::string head, rest;
        SplitLeadingDirectives(result, head, rest);
        result = head + (caps.gles.hasFragmentHighp ? "precision highp float" : "precision mediump float") + ";\n" + rest;
    }
    // The split now stops at an inserted precision statement, so the define lands above it, still
    // among the directives.
    if (caps.gles.isAdreno)
        result = InsertAfterLeadingDirectives(result, kAdrenoDefine);
    if (caps.gles.promotesToHighPrecision)
        result = PromoteToHighPrecision(result);
    if (applyCubeRename && caps.gles.needsCubeLodFix &&
        (result.find("textureCubeLodEXT") != core::string::npos || result.find("textureCubeGradEXT") != core::string::npos))
    {
        ConsolePrint("textureCubeLodEXT or textureCubeGradEXT usage detected.\n");
        ConsolePrint("GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n");
        ConsolePrint("replacing textureCubeLodEXT->textureCubeLod and textureCubeGradEXT->textureCubeGradARB as a workaround.\n");
        const size_t nameLength = std::strlen("textureCube");
        for (size_t at = result.find("textureCube"); at != core::string::npos; at = result.find("textureCube", at + nameLength))
        {
            const size_t after = at + nameLength;
            // Both replacements keep the length, so the search offset stays valid:
            // "textureCubeLodEXT(" becomes "textureCubeLod   (", and spaces before the parenthesis
            // are legal.
            if (StartsWith(result, after, "LodEXT"))
                std::memcpy(&result[after + 3], "   ", 3);
            else if (StartsWith(result, after, "GradEXT"))
                std::memcpy(&result[after + 4], "ARB", 3);
        }
    }
    return result;
}
