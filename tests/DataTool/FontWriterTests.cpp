// Dynamic fonts from a font file: the tool stores the face's bytes with the
// font's settings, makes its glyph texture and material beside it, wires
// them into the font, and refuses descriptions that cannot make a font.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"

namespace font_writer_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too
using json = nlohmann::ordered_json;

namespace
{
// The tests that expect a build to succeed read this face from the machine's font directory, so
// the font has to be installed at exactly this path. An absolute path is accepted here, while the
// "/etc/passwd" case below is refused, because the tool limits absolute paths to installed fonts.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Fonts(const std::string& objects)
{
    return R"({"file":"fonts.assets","objects":[)" + objects + "]}";
}

// Both font and fields are pasted in as raw JSON, so callers pass complete objects with their
// braces. The result has no trailing comma, and callers put one between two objects themselves.
std::string DynamicFont(int pathID, const std::string& font, const std::string& fields = R"({"m_Name":"Body"})")
{
    return R"({"class":"Font","pathID":)" + std::to_string(pathID) + R"(,"fields":)" + fields + R"(,"font":)" + font + "}";
}
} // namespace

// Font 7 names neither texture nor material, so the tool must make both and give them the next
// path ids, 8 and 9. Font 20 names ids 30 and 31 in its fields, and the tool must put its objects
// there instead.
TEST(FontWriterTest, TheFontIsWiredToItsTextureAndTheFontShaderMaterial)
{
    TempFolder temp;
    // Font 7 lists font 20 as a fallback before font 20 has been described, so a reference may
    // point forward in the object list.
    WriteDescription(temp / "desc", {{"fonts.json", Fonts(DynamicFont(7, std::string(R"({"file":")") + kDejaVu +
                                                                             R"(","fallbacks":[{"pathID":20}]})") +
                                                          "," + DynamicFont(20, std::string(R"({"file":")") + kDejaVu + R"("})",
                                                                            R"({"m_Name":"Other","m_Texture":{"pathID":30},"m_DefaultMaterial":{"pathID":31}})"))}});
    ToolResult r = RunTool({"build", temp / "desc", temp / "Data"});
    ASSERT_EQ(0, r.status) << r.err;
    const json dump = Dump(temp / "Data/fonts.assets");
    const json* font = FindObject(dump, 7);
    ASSERT_NE(nullptr, font);
    const json& f = (*font)["fields"];
    EXPECT_EQ(8, f["m_Texture"]["pathID"].get<int>());
    EXPECT_EQ(9, f["m_DefaultMaterial"]["pathID"].get<int>());
    EXPECT_EQ(-2, f["m_ConvertCase"].get<int>());
    EXPECT_EQ(0.0, f["m_Ascent"].get<double>());
    // The description gives no "names", so the expected family name has to come from the face
    // itself.
    EXPECT_EQ(json::array({"DejaVu Sans"}), f["m_FontNames"]);
    EXPECT_EQ(20, f["m_FallbackFonts"][0]["pathID"].get<int>());
    const json* material = FindObject(dump, 9);
    ASSERT_NE(nullptr, material);
    const json& m = (*material)["fields"];
    EXPECT_EQ("_MainTex", m["m_SavedProperties"]["m_TexEnvs"][0]["first"].get<std::string>());
    EXPECT_EQ(8, m["m_SavedProperties"]["m_TexEnvs"][0]["second"]["m_Texture"]["pathID"].get<int>());
    // The built-in font shader, outside this build.
    EXPECT_EQ(10101, m["m_Shader"]["pathID"].get<int>());
    // A fileID of 0 means the same file, and higher values count the externals from one. The
    // assertion stops the test before fileID - 1 could index below the list.
    const int shaderFile = m["m_Shader"]["fileID"].get<int>();
    ASSERT_GT(shaderFile, 0);
    EXPECT_NE(std::string::npos, dump["externals"][shaderFile - 1]["pathName"].get<std::string>().find("velmo default resources"));
    const json* texture = FindObject(dump, 8);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(256, (*texture)["fields"]["m_Width"].get<int>());
    EXPECT_EQ(1, (*texture)["fields"]["m_TextureFormat"].get<int>());
    EXPECT_TRUE((*texture)["fields"]["m_IsReadable"].get<bool>());
    const json* other = FindObject(dump, 20);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(30, (*other)["fields"]["m_Texture"]["pathID"].get<int>());
    EXPECT_NE(nullptr, FindObject(dump, 31));
}

TEST(FontWriterTest, DescriptionsThatMakeNoFontAreRefused)
{
    // The opening and closing braces are left out so that a case can append more keys after the
    // file. With "size" added, for example, the font object reads {"file":"...","size":0}.
    const std::string file = std::string(R"("file":")") + kDejaVu + "\"";
    // Each case breaks one rule. "fonts.json" is the description itself, so it can be read and
    // fails only as a face, unlike "missing.ttf". The Texture2D at path id 8 collides with the id
    // that font 7 needs for its own texture.
    struct Case
    {
        std::string objects;
        const char* reason;
    } cases[] = {
        {DynamicFont(7, R"({"size":12})"), "needs the \"file\""},
        {DynamicFont(7, R"({"file":"missing.ttf"})"), "cannot be read"},
        {DynamicFont(7, R"({"file":"fonts.json"})"), "is no face FreeType opens"},
        {DynamicFont(7, R"({"file":"/etc/passwd"})"), "an installed font under"},
        {DynamicFont(7, R"({"file":"../x.ttf"})"), "must not name a parent folder"},
        {DynamicFont(7, "{" + file + R"(,"size":0})"), "\"size\" must be a whole number from 1 to 500"},
        {DynamicFont(7, "{" + file + R"(,"renderingMode":4})"), "\"renderingMode\""},
        {DynamicFont(7, "{" + file + R"(,"names":[]})"), "\"names\" must be a list of font names"},
        {DynamicFont(7, "{" + file + R"(,"colour":1})"), "unknown key \"colour\""},
        {DynamicFont(7, "{" + file + R"(,"fallbacks":[{"pathID":7}]})"), "not its own fallback"},
        {DynamicFont(7, "{" + file + "}") + R"(,{"class":"Texture2D","pathID":8})", "is used twice"},
        {R"({"class":"Material","pathID":7,"font":{)" + file + "}}", "describes the face of a Font object"},
    };
    for (const Case& c : cases)
    {
        // A new folder for each case keeps descriptions and output of earlier cases out of the
        // build.
        TempFolder temp;
        WriteDescription(temp / "desc", {{"fonts.json", Fonts(c.objects)}});
        ToolResult r = RunTool({"build", temp / "desc", temp / "Data"});
        EXPECT_EQ(1, r.status) << c.objects;
        // Only a fragment of the error is searched for, so the text around it may change without
        // breaking the case.
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << c.objects << "\n" << r.err;
    }
}

}  // namespace font_writer_tests
