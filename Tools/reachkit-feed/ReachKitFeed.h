#pragma once
// The promotion feed's server on the loopback interface: it answers the
// app framework's two POST requests (the app list and the promotion) from
// "apps.json" and "promotion.json" of a feed folder, and serves the pages
// and the tile image they name with GET: "parents.html" at /parents,
// "promo.html" at /promo, the script both pages use, "pages.js", at
// /pages.js and a promotion tile image drawn here at /promo-tile.png. Every path is under /reachkit; "{base_url}" in a served
// file becomes the server's own "http://127.0.0.1:<port>/reachkit", so the
// replies name the port it listens on. Nothing leaves the machine.

#include <memory>
#include <string>
#include <vector>

#include "tests/Support/Http/LoopbackHttpServer.h"

namespace ReachKitFeed
{
extern const char* const kPathPrefix;
extern const int kDefaultPort;

// The answer to one request, read from the folder at every request (so the
// files may be edited while it runs). baseUrl is what "{base_url}" becomes.
TestHttpResponse Answer(const std::string& folder, const std::string& baseUrl, const std::vector<uint8_t>& tileImage,
                        const TestHttpRequest& request);

// The promotion tile image as PNG bytes; empty (error set) when it cannot
// be written.
std::vector<uint8_t> DrawTileImage(std::string& error);

// The server on the port (0: any free one); null (error set) when the port
// is taken or the folder has no feed files.
std::unique_ptr<LoopbackHttpServer> Start(const std::string& folder, int port, std::string& error);
} // namespace ReachKitFeed
