/*
 * Writes a resource bundle folder from data held in the code: small drawn PNG images, string
 * tables in English and German, a web view layout, a property list and a page script, plus up to
 * two fonts copied from given paths. WriteReachKitBundle makes the folders first, then the fonts,
 * the images and the texts. Every step reports through a bool and a shared error string, and the
 * first failure ends the run, leaving what was already written in place. Some contents refer to
 * each other by name, such as the layout to one of the images.
 */
#include "Tools/reachkit-bundle/ReachKitBundle.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "Platform/Image/PNGFile.h"
#include "Platform/Overlay/OverlayCanvas.h"

namespace
{
// Makes one level only, so a parent has to be made before its child. A path that exists counts as
// success, which lets the bundle be written again over an earlier one.
bool MakeFolder(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Replaces a file that is already there. Binary mode keeps the bytes as given, which CopyFile
// needs, as it sends font data through here. The error is set only on failure.
bool WriteText(const std::string& path, const std::string& text, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        error = "cannot write " + path;
    return (bool)out;
}

// Holds the whole source in memory before writing. An empty source gives an empty file and still
// succeeds, since only opening it is checked.
bool CopyFile(const std::string& from, const std::string& to, std::string& error)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + from;
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return WriteText(to, bytes.str(), error);
}

// Draws an image on a canvas of its size and writes it as PNG.
bool WriteImage(const std::string& path, int width, int height, const std::function<void(OverlayCanvas&)>& draw, std::string& error)
{
    OverlayCanvas canvas;
    canvas.Resize(width, height);
    draw(canvas);
    // Pixels are packed row by row, four bytes each, so the row length handed on is width * 4. In
    // a 24 wide image the pixel x = 2, y = 1 starts at byte (24 + 2) * 4 = 104. The cast makes the
    // product size_t before it can overflow an int.
    std::vector<uint8_t> rgba((size_t)width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            canvas.ReadPixel(x, y, &rgba[((size_t)y * width + x) * 4]);
    if (!WritePNGFile(path.c_str(), rgba.data(), width, height, width * 4, false))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

const OverlayColor kHeaderBlue = OverlayColor::FromRGB255(46, 140, 210);
const OverlayColor kCardWhite = OverlayColor::FromRGB255(252, 252, 250);
const OverlayColor kFooterGrey = OverlayColor::FromRGB255(228, 230, 226);

bool WriteImages(const std::string& folder, std::string& error)
{
    // The card's strips, repeated across its width.
    auto header = [](OverlayCanvas& c) {
        // One rectangle a row, with the last value falling from 1.0 in row 0 to 1 - 39 * 0.004 =
        // 0.844 in row 39, which shades the strip.
        for (int y = 0; y < 40; ++y)
            c.FillRect({0, (double)y, 4, 1}, kHeaderBlue, 1.0 - y * 0.004);
    };
    auto main = [](OverlayCanvas& c) { c.FillRect({0, 0, 4, 4}, kCardWhite, 1); };
    auto footer = [](OverlayCanvas& c) {
        // White fills all 16 rows, then grey goes over rows 12 to 15, so the order of the two
        // matters.
        c.FillRect({0, 0, 4, 16}, kCardWhite, 1);
        c.FillRect({0, 12, 4, 4}, kFooterGrey, 1);
    };
    // A white disc with a cross.
    auto close = [](OverlayCanvas& c) {
        c.FillRect({0, 0, 24, 24}, OverlayColor::White(), 1, 12);
        // Squares of 2 x 2 move one pixel a step, so they overlap and leave no gaps. One stroke
        // runs from (6, 6) to (17, 17), the other from (16, 6) to (5, 17).
        for (int i = 0; i < 12; ++i)
        {
            c.FillRect({6.0 + i, 6.0 + i, 2, 2}, kHeaderBlue, 1);
            c.FillRect({16.0 - i, 6.0 + i, 2, 2}, kHeaderBlue, 1);
        }
    };
    // A white arrow pointing right.
    auto arrow = [](OverlayCanvas& c) {
        c.FillRect({2, 8, 14, 4}, OverlayColor::White(), 1, 2);
        // The two halves of the head start at (10, 1) and (10, 17) and meet at (18, 9) when i is
        // 8.
        for (int i = 0; i < 9; ++i)
        {
            c.FillRect({10.0 + i, 1.0 + i, 3, 2}, OverlayColor::White(), 1);
            c.FillRect({10.0 + i, 17.0 - i, 3, 2}, OverlayColor::White(), 1);
        }
    };
    // An orange badge with a padlock.
    auto parents = [](OverlayCanvas& c) {
        c.FillRect({0, 0, 96, 32}, OverlayColor::FromRGB255(255, 153, 0), 1, 10);
        c.FillRect({38, 14, 20, 14}, OverlayColor::White(), 1, 3);
        // The shackle is a white shape with a smaller one in the badge's orange on top, which
        // makes it look open. The orange must come last and keep the badge's colour.
        c.FillRect({42, 5, 12, 12}, OverlayColor::White(), 1, 6);
        c.FillRect({45, 8, 6, 8}, OverlayColor::FromRGB255(255, 153, 0), 1, 3);
    };
    struct Image
    {
        const char* name;
        int width, height;
        std::function<void(OverlayCanvas&)> draw;
    };
    // Each size must match the rectangles its function draws. The names become file names, and
    // kWebViewLayout refers to close_button_parental, so that one has to be renamed in both
    // places.
    const Image images[] = {{"header_tile", 4, 40, header}, {"main_tile", 4, 4, main},   {"footer_tile", 4, 16, footer},
                            {"close_button_parental", 24, 24, close}, {"arrow", 24, 20, arrow}, {"for_parents_button", 96, 32, parents}};
    for (const Image& image : images)
        if (!WriteImage(folder + "/" + image.name + ".png", image.width, image.height, image.draw, error))
            return false;
    return true;
}

// Each \\n puts a backslash and an n in the file, which the strings format reads as a line break.
// The keys must match those in kGermanStrings exactly, since a lookup goes by the key.
const char* const kParentalLockStrings = "/* The parental gate's texts (English: the keys themselves). */\n"
                                         "\"Hi there!\" = \"Hi there!\";\n"
                                         "\"Please enter your\\nyear of birth to continue.\" = \"Please enter your\\nyear of birth to continue.\";\n"
                                         "\"year of birth\" = \"year of birth\";\n"
                                         "\"YYYY\" = \"YYYY\";\n"
                                         "\"Year\" = \"Year\";\n"
                                         "\"This information is not stored and is only used for age verification.\" = "
                                         "\"This information is not stored and is only used for age verification.\";\n";

const char* const kGermanStrings = "\"Hi there!\" = \"Hallo!\";\n"
                                   "\"Please enter your\\nyear of birth to continue.\" = \"Bitte gib dein\\nGeburtsjahr ein.\";\n"
                                   "\"year of birth\" = \"Geburtsjahr\";\n"
                                   "\"YYYY\" = \"JJJJ\";\n"
                                   "\"Year\" = \"Jahr\";\n"
                                   "\"This information is not stored and is only used for age verification.\" = "
                                   "\"Diese Angabe wird nicht gespeichert und dient nur der Altersprüfung.\";\n";

// The page's own button takes a person back to the game; the layout's close
// control, in a bar above the page, does too, and is the only way back where
// the page shows as a recording panel (no web engine).
const char* const kWebViewLayout = "{\n"
                                   "  \"backgroundColor\": \"#ffffff\",\n"
                                   "  \"webView\": {\"inset\": [48, 0, 0, 0]},\n"
                                   "  \"loadingIndicator\": {\"size\": 37},\n"
                                   "  \"closeButton\": {\"frame\": [12, 12, 24, 24], \"image\": \"close_button_parental\"}\n"
                                   "}\n";

const char* const kAttributionConfig = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<plist version=\"1.0\">\n<dict>\n"
                                       "  <key>AppToken</key>\n  <string></string>\n"
                                       "  <key>Debug</key>\n  <false/>\n"
                                       "</dict>\n</plist>\n";

// A second load keeps the first bridge and its waiting callbacks. Without a host handler
// callHandler does nothing, and its callback never runs. Ids start at 1, and a callback stays
// stored after an answer so that it can be called again; an unknown id is ignored. Undefined data
// becomes null because JSON.stringify would drop the field: a first call for "x" without data
// posts handler "x", data null, id 1.
const char* const kBridgeScript =
    "// The page side of the app's script bridge: pages call\n"
    "// window.brixBridge.callHandler(name, data, callback); the app answers\n"
    "// through window.brixBridge.respond(id, value), once or more per call.\n"
    "(function () {\n"
    "  if (window.brixBridge) return;\n"
    "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
    "  var post = handlers && handlers.brixBridge;\n"
    "  var callbacks = {}, next = 1;\n"
    "  window.brixBridge = {\n"
    "    callHandler: function (name, data, callback) {\n"
    "      if (!post) return;\n"
    "      var id = next++; if (callback) callbacks[id] = callback;\n"
    "      post.postMessage(JSON.stringify({handler: String(name), data: data === undefined ? null : data, id: id}));\n"
    "    },\n"
    "    respond: function (id, value) { var c = callbacks[id]; if (c) c(value); }\n"
    "  };\n"
    "})();\n";
} // namespace

// Returns false with the error set at the first step that fails; on success the error is left as
// it was. The parent of bundleFolder must exist, since only the last level is made.
bool WriteReachKitBundle(const std::string& bundleFolder, const ReachKitBundleSources& sources, std::string& error)
{
    const std::string folder = bundleFolder + "/BrixReachKit.bundle";
    if (!MakeFolder(bundleFolder) || !MakeFolder(folder) || !MakeFolder(folder + "/en.lproj") || !MakeFolder(folder + "/de.lproj"))
    {
        error = "cannot make the folder " + folder;
        return false;
    }
    // An empty path means the font is left out, which is no failure. The copy gets a fixed name,
    // whatever the source is called.
    if (!sources.blackFont.empty() && !CopyFile(sources.blackFont, folder + "/VAGRoundedStd-Black.otf", error))
        return false;
    if (!sources.lightFont.empty() && !CopyFile(sources.lightFont, folder + "/VAGRoundedStd-Light.otf", error))
        return false;
    // The && chain stops at the first failure, so the error names the file that failed and no
    // later step overwrites it.
    return WriteImages(folder, error) && WriteText(folder + "/en.lproj/ParentalLock.strings", kParentalLockStrings, error) &&
           WriteText(folder + "/de.lproj/ParentalLock.strings", kGermanStrings, error) &&
           WriteText(folder + "/BNWebView.layout", kWebViewLayout, error) &&
           WriteText(folder + "/AttributionClient.plist", kAttributionConfig, error) &&
           WriteText(folder + "/WebViewBridge.js", kBridgeScript, error);
}
