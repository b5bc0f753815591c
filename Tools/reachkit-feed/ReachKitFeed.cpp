/*
 * Answers each HTTP request from a fixed route table: the path picks a file of the feed folder or
 * the tile image held in memory. Start checks that both JSON files can be read, draws the tile
 * once and hands folder, tile and base URL to the server's handler, which passes each request to
 * Answer. The base URL is a shared string, filled in only after the server has a port.
 */
#include "Tools/reachkit-feed/ReachKitFeed.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Platform/Image/PNGFile.h"
#include "Platform/Overlay/OverlayCanvas.h"

namespace ReachKitFeed
{
const char* const kPathPrefix = "/reachkit";
const int kDefaultPort = 8642;

namespace
{
const char* const kBasePlaceholder = "{base_url}";

// The first row with the request's path decides the answer, method included, so a second row for
// the same path with another method would never be reached.
struct Route
{
    const char* method;
    const char* path; // below the prefix
    const char* file; // in the feed folder; null for the tile image
    const char* contentType;
};

const Route kRoutes[] = {
    {"POST", "/apps", "apps.json", "application/json"},
    {"POST", "/promotion", "promotion.json", "application/json"},
    {"GET", "/parents", "parents.html", "text/html; charset=utf-8"},
    {"GET", "/promo", "promo.html", "text/html; charset=utf-8"},
    {"GET", "/pages.js", "pages.js", "text/javascript; charset=utf-8"},
    {"GET", "/promo-tile.png", nullptr, "image/png"},
};

bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string Replaced(std::string text, const std::string& baseUrl)
{
    const std::string placeholder = kBasePlaceholder;
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + baseUrl.size()))
        text.replace(at, placeholder.size(), baseUrl);
    return text;
}

TestHttpResponse Plain(int status, const std::string& text)
{
    TestHttpResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Server", "reachkit-feed"}};
    r.body = text + "\n";
    return r;
}
} // namespace

TestHttpResponse Answer(const std::string& folder, const std::string& baseUrl, const std::vector<uint8_t>& tileImage,
                        const TestHttpRequest& request)
{
    // The path alone: the pages are opened with query parameters.
    const std::string path = request.target.substr(0, request.target.find('?'));
    const std::string prefix = kPathPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0)
        return Plain(404, "not found: " + path);
    // "/reachkit/promo?x=1" leaves "/promo" here. "/reachkitpromo" also passes the prefix test but
    // leaves "promo", which equals no route and ends in the 404 below.
    const std::string below = path.substr(prefix.size());
    for (const Route& route : kRoutes)
    {
        if (below != route.path)
            continue;
        if (request.method != route.method)
            return Plain(405, std::string("use ") + route.method + " for " + path);
        TestHttpResponse r;
        r.headers = {{"Content-Type", route.contentType}, {"Server", "reachkit-feed"}};
        // The image skips the text path below, so no placeholder is looked for in its bytes.
        if (!route.file)
        {
            if (tileImage.empty())
                return Plain(500, "no tile image");
            r.body.assign(tileImage.begin(), tileImage.end());
            return r;
        }
        std::string text;
        // Start probes only the JSON files, so a missing page or script first shows here, as a 404
        // that names it.
        if (!ReadText(folder + "/" + route.file, text))
            return Plain(404, std::string("the feed has no ") + route.file);
        r.body = Replaced(text, baseUrl);
        return r;
    }
    return Plain(404, "not found: " + path);
}

std::vector<uint8_t> DrawTileImage(std::string& error)
{
    // A sunny tile: sky, a hill and a sun, 200 x 150 points.
    const int width = 200, height = 150;
    OverlayCanvas canvas;
    canvas.Resize(width, height);
    canvas.FillRect({0, 0, double(width), double(height)}, {0.35, 0.65, 0.95, 1}, 1);
    canvas.FillRect({0, 95, double(width), 55}, {0.30, 0.70, 0.30, 1}, 1);
    canvas.FillRect({130, 20, 44, 44}, {1.0, 0.85, 0.20, 1}, 1, 22);
    // Four bytes per pixel in rows without padding, hence the stride of width * 4 = 800 below.
    // Pixel (3, 2) starts at (2 * 200 + 3) * 4 = 1612.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            canvas.ReadPixel(x, y, &rgba[(size_t(y) * width + x) * 4]);
    // mkdtemp writes the final name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char folder[] = "/tmp/reachkit-feed-XXXXXX";
    if (!mkdtemp(folder))
    {
        error = "cannot make a temporary folder for the tile image";
        return {};
    }
    const std::string file = std::string(folder) + "/tile.png";
    std::vector<uint8_t> bytes;
    // The PNG writer takes a path, so the bytes go through a temporary file. A failed write leaves
    // bytes empty, which is tested only after the cleanup.
    if (WritePNGFile(file.c_str(), rgba.data(), width, height, width * 4, false))
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // rmdir removes only an empty folder, so the file goes first.
    unlink(file.c_str());
    rmdir(folder);
    if (bytes.empty())
        error = "cannot write the tile image";
    return bytes;
}

std::unique_ptr<LoopbackHttpServer> Start(const std::string& folder, int port, std::string& error)
{
    std::string probe;
    if (!ReadText(folder + "/apps.json", probe) || !ReadText(folder + "/promotion.json", probe))
    {
        error = "no apps.json and promotion.json in " + folder;
        return nullptr;
    }
    std::vector<uint8_t> tile = DrawTileImage(error);
    if (tile.empty())
        return nullptr;
    // The handler learns the port once the server has bound it.
    auto base = std::make_shared<std::string>();
    // The handler outlives this call, so it holds copies of folder and tile and a share of the
    // base string.
    auto server = std::make_unique<LoopbackHttpServer>(
        [folder, base, tile](const TestHttpRequest& request) { return Answer(folder, *base, tile, request); }, nullptr, port);
    if (server->Port() == 0)
    {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port);
        return nullptr;
    }
    *base = server->Url(kPathPrefix);
    return server;
}
} // namespace ReachKitFeed
