/*
 * Runs the GLSL text helpers as plain string functions, without a GL context. A source with #ifdef
 * stage blocks is split into one text per stage, and a stage text is then patched according to
 * flags in a GraphicsCaps that the tests fill by hand. The comparisons cover whole strings, so the
 * place of an inserted line and the number of newlines around it are part of what is checked.
 * Several tests patch the same text twice and change one flag in between, which ties the
 * difference to that flag.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

namespace
{
// Sets the level and leaves the other fields as the constructor made them, so a test switches on
// just the flags it is about.
GraphicsCaps MakeCaps(int level)
{
    GraphicsCaps caps;
    caps.gles.level = level;
    return caps;
}

core::string Str(const char* text) { return core::string(text); }
} // namespace

TEST(GlslSourceGLES, SplitPrependsCommonTextAndTrims)
{
    const GraphicsCaps caps = MakeCaps(2);
    GlslStagesGLES stages;
    // Text outside the stage blocks is common: the version and uniform lines must turn up in front
    // of both bodies. The blank line in the expected texts comes from the newline that ends the
    // #ifdef line, while the newline before #endif is trimmed.
    SplitGLSLStages(Str("#version 300 es\nuniform vec4 c;\n#ifdef VERTEX\nvoid v();\n#endif\n"
                        "#ifdef FRAGMENT\nvoid f();\n#endif\n#ifdef GEOMETRY\n#endif\n"),
                    caps, stages);
    EXPECT_STREQ("#version 300 es\nuniform vec4 c;\n\nvoid v();", stages.texts[kGlslStageVertex].c_str());
    EXPECT_STREQ("#version 300 es\nuniform vec4 c;\n\nvoid f();", stages.texts[kGlslStageFragment].c_str());
    // Two characters or fewer get no common text and trim to nothing.
    EXPECT_TRUE(stages.texts[kGlslStageGeometry].empty());
    // The source has no hull block at all, which ends in the same empty text as the empty geometry
    // block.
    EXPECT_TRUE(stages.texts[kGlslStageHull].empty());
    EXPECT_FALSE(stages.HasInstancingMarker());

    // No vertex block (a key followed by an underscore is none).
    GlslStagesGLES none;
    SplitGLSLStages(Str("#ifdef VERTEX_\nx\n#endif\n"), caps, none);
    EXPECT_TRUE(none.texts[kGlslStageVertex].empty());
}

TEST(GlslSourceGLES, InstancingMarkerAndArraySize)
{
    const GraphicsCaps caps = MakeCaps(2);
    GlslStagesGLES stages;
    // The inner #endif must not close the vertex block. C stands after it and still has to arrive
    // in the vertex text.
    SplitGLSLStages(Str("#ifdef VERTEX\nA\n#ifndef VELMO_RUNTIME_INSTANCING_ARRAY_SIZE\nB\n#endif\nC\n#endif\n"
                        "#ifdef FRAGMENT\nF\n#endif\n"),
                    caps, stages);
    EXPECT_STREQ("A\n#ifndef VELMO_RUNTIME_INSTANCING_ARRAY_SIZE\nB\n#endif\nC", stages.texts[kGlslStageVertex].c_str());
    // The marker is an offset into the trimmed text: A and its newline take positions 0 and 1, so
    // the #ifndef starts at 2. Measured before trimming, it would be 3.
    EXPECT_EQ(2, stages.instancingMarker[kGlslStageVertex]);
    // -1 stands for a stage without a marker. One stage that has one is enough for
    // HasInstancingMarker.
    EXPECT_EQ(-1, stages.instancingMarker[kGlslStageFragment]);
    EXPECT_TRUE(stages.HasInstancingMarker());
    // The define goes in exactly at the offset, ahead of the #ifndef, so the preprocessor then
    // skips the guarded default B.
    EXPECT_STREQ("A\n#define VELMO_RUNTIME_INSTANCING_ARRAY_SIZE 64\n#ifndef VELMO_RUNTIME_INSTANCING_ARRAY_SIZE\nB\n#endif\nC",
                 InsertInstancingArraySize(stages.texts[0], stages.instancingMarker[0], 64).c_str());
    // A negative offset returns the text unchanged, so callers can pass a stage's marker on
    // without testing it first.
    EXPECT_STREQ("F", InsertInstancingArraySize(stages.texts[1], -1, 64).c_str());
}

TEST(GlslSourceGLES, ClipDistanceMaskNeedsTheCap)
{
    GraphicsCaps caps = MakeCaps(2);
    // One text is split twice, so the cap is the sole difference. Without it the mask stays 0
    // although the names occur; with it the three low bits are set, which gives 7.
    const core::string text = Str("#ifdef VERTEX\nout float HLSLcc_ClipDistances_3;\nHLSLcc_ClipDistances_4 = 1.0;\n#endif\n");
    GlslStagesGLES off;
    SplitGLSLStages(text, caps, off);
    EXPECT_EQ(0u, off.clipDistanceMask);
    caps.gles.hasClipDistance = 1;
    GlslStagesGLES on;
    SplitGLSLStages(text, caps, on);
    EXPECT_EQ(7u, on.clipDistanceMask);
}

TEST(GlslSourceGLES, LeadingDirectives)
{
    struct Case
    {
        const char* text;
        const char* head;
    };
    // Comments belong to the head when they stand among directives. A block comment may come
    // before a directive on its line or carry the directive over to the next line, and a head may
    // end without a newline.
    const Case cases[] = {
        {"#version 300 es\n#extension GL_X : enable\n// note\nuniform vec4 a;", "#version 300 es\n#extension GL_X : enable\n// note\n"},
        {"  /* block\n comment */ #define A 1\nvoid main(){}", "  /* block\n comment */ #define A 1\n"},
        {"#define A /* spans\n lines */ 1\nint x;", "#define A /* spans\n lines */ 1\n"},
        {"int x;", ""},
        {"#version 100", "#version 100"},
    };
    for (const Case& c : cases)
    {
        core::string head, rest;
        SplitLeadingDirectives(Str(c.text), head, rest);
        EXPECT_STREQ(c.head, head.c_str()) << c.text;
        // The split must not lose or add a character, since a patched shader is put together again
        // from the two parts.
        EXPECT_EQ(Str(c.text), head + rest);
    }
}

TEST(GlslSourceGLES, FragmentPrecisionAndAdrenoDefine)
{
    GraphicsCaps caps = MakeCaps(2);
    const core::string text = Str("#version 300 es\n#extension GL_EXT_x : enable\n// c\nuniform vec4 a;\n");
    // The precision line follows the leading directives, because GLSL ES wants #version first and
    // #extension ahead of other code. Without fragment highp the default is mediump.
    EXPECT_STREQ("#version 300 es\n#extension GL_EXT_x : enable\n// c\nprecision mediump float;\nuniform vec4 a;\n",
                 PatchFragmentText(text, caps, false).c_str());
    caps.gles.hasFragmentHighp = 1;
    EXPECT_STREQ("#version 300 es\n#extension GL_EXT_x : enable\n// c\nprecision highp float;\nuniform vec4 a;\n",
                 PatchFragmentText(text, caps, false).c_str());
    // Already given anywhere, or a desktop level: nothing added.
    const core::string given = Str("uniform vec4 a;\nprecision mediump float;\n");
    EXPECT_EQ(given, PatchFragmentText(given, caps, false));
    EXPECT_EQ(text, PatchFragmentText(text, MakeCaps(8), false));

    caps.gles.isAdreno = 1;
    // Both additions land at the same place, the define before the precision line.
    EXPECT_STREQ("#version 300 es\n#extension GL_EXT_x : enable\n// c\n#define VELMO_ADRENO_ES3 1\nprecision highp float;\nuniform vec4 a;\n",
                 PatchFragmentText(text, caps, false).c_str());
    // A vertex text gets the define but no precision line: GLSL ES already gives vertex shaders a
    // default float precision.
    EXPECT_STREQ("#version 300 es\n#define VELMO_ADRENO_ES3 1\nvoid main(){}",
                 PatchVertexText(Str("#version 300 es\nvoid main(){}"), caps).c_str());
}

TEST(GlslSourceGLES, VertexExternalImageLineOnNVIDIAWithoutVertexTextures)
{
    GraphicsCaps caps = MakeCaps(2);
    caps.gles.isNVIDIA = 1;
    const core::string text = Str("#version 100\n#extension GL_OES_EGL_image_external : require\nvoid main(){}");
    // The extension line goes but its newline stays, so the lines after it keep their numbers.
    EXPECT_STREQ("#version 100\n\nvoid main(){}", PatchVertexText(text, caps).c_str());
    caps.gles.hasVertexTextures = 1;
    EXPECT_EQ(text, PatchVertexText(text, caps));
}

TEST(GlslSourceGLES, CubeLodRenameKeepsTheLength)
{
    GraphicsCaps caps = MakeCaps(1);
    caps.gles.needsCubeLodFix = 1;
    // The text brings its own precision statement, so no line is added and the sizes can be
    // compared.
    const core::string text = Str("precision mediump float;\nx = textureCubeLodEXT(s, d, 1.0) + textureCubeGradEXT(s, d, a, b) + textureCube(s, d);");
    const core::string patched = PatchFragmentText(text, caps, true);
    EXPECT_EQ(text.size(), patched.size());
    // EXT gives way to three blanks in the Lod call and to ARB in the Grad call. Plain textureCube
    // has no suffix and stays.
    EXPECT_STREQ("precision mediump float;\nx = textureCubeLod   (s, d, 1.0) + textureCubeGradARB(s, d, a, b) + textureCube(s, d);",
                 patched.c_str());
    // The cap alone is not enough: the caller must also ask for the rename through the last
    // argument.
    EXPECT_EQ(text, PatchFragmentText(text, caps, false));
}

TEST(GlslSourceGLES, HighPrecisionPromotionTakesOnlyQualifiersAndOnlyWhenAsked)
{
    // Real qualifiers are mixed with names that merely contain them, such as mediumpish and
    // lowpass. The lowp in the trailing comment is promoted too, as the replacement goes by whole
    // words and does not skip comments.
    const core::string text = Str("precision mediump float;\nuniform lowp sampler2D t;\nmediump vec4 mediumpish;\n"
                                  "float lowpass(lowp float x) { return x; }\nvarying mediump vec2 uv; // lowp\n");
    const char* promoted = "precision highp float;\nuniform highp sampler2D t;\nhighp vec4 mediumpish;\n"
                           "float lowpass(highp float x) { return x; }\nvarying highp vec2 uv; // highp\n";
    EXPECT_STREQ(promoted, PromoteToHighPrecision(text).c_str());
    // The word fills the entire text, so there is no neighbouring character on either side to look
    // at.
    EXPECT_STREQ("highp", PromoteToHighPrecision(Str("lowp")).c_str());
    // A letter before or an underscore after makes it part of a longer identifier.
    EXPECT_STREQ("xlowp mediump_", PromoteToHighPrecision(Str("xlowp mediump_")).c_str());

    GraphicsCaps caps = MakeCaps(2);
    caps.gles.hasFragmentHighp = 1;
    EXPECT_EQ(text, PatchVertexText(text, caps));
    EXPECT_EQ(text, PatchFragmentText(text, caps, false));
    EXPECT_EQ(text, PatchOtherStageText(text, caps));
    caps.gles.promotesToHighPrecision = 1;
    EXPECT_STREQ(promoted, PatchVertexText(text, caps).c_str());
    EXPECT_STREQ(promoted, PatchFragmentText(text, caps, false).c_str());
    EXPECT_STREQ(promoted, PatchOtherStageText(text, caps).c_str());
    // The default precision the patch adds is promoted too.
    EXPECT_STREQ("#version 100\nprecision highp float;\nvoid main(){}",
                 PatchFragmentText(Str("#version 100\nvoid main(){}"), [&] {
                     // Without highp the patch adds a mediump line. Seeing highp in the result
                     // shows that promotion runs after that insertion; the other order would leave
                     // mediump.
                     GraphicsCaps low = caps;
                     low.gles.hasFragmentHighp = 0;
                     return low;
                 }(), false).c_str());
}
