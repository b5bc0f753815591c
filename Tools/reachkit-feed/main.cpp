// reachkit-feed FEED_FOLDER [PORT]
// Serves the promotion feed of FEED_FOLDER (game/feed) on 127.0.0.1:PORT
// (8642, the game's default base URL; 0 takes any free port) until it is
// sent SIGTERM or SIGINT. It prints "reachkit-feed: listening on URL" once
// it answers, and one line per request.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tools/reachkit-feed/ReachKitFeed.h"

namespace
{
volatile sig_atomic_t s_Stop = 0;
void OnSignal(int) { s_Stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: reachkit-feed FEED_FOLDER [PORT]\n");
        return 2;
    }
    char* end = nullptr;
    const long port = argc == 3 ? std::strtol(argv[2], &end, 10) : ReachKitFeed::kDefaultPort;
    if (argc == 3 && (*end != '\0' || port < 0 || port > 65535))
    {
        std::fprintf(stderr, "reachkit-feed: \"%s\" is not a port\n", argv[2]);
        return 2;
    }
    std::string error;
    std::unique_ptr<LoopbackHttpServer> server = ReachKitFeed::Start(argv[1], int(port), error);
    if (!server)
    {
        std::fprintf(stderr, "reachkit-feed: %s\n", error.c_str());
        return 1;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    std::printf("reachkit-feed: listening on %s\n", server->Url(ReachKitFeed::kPathPrefix).c_str());
    std::fflush(stdout);
    size_t logged = 0;
    while (!s_Stop)
    {
        server->WaitForRequests(logged + 1, 0.1);
        const std::vector<TestHttpRequest> requests = server->Requests();
        for (; logged < requests.size(); ++logged)
            std::printf("reachkit-feed: %s %s (%zu bytes)\n", requests[logged].method.c_str(), requests[logged].target.c_str(),
                        requests[logged].body.size());
        std::fflush(stdout);
    }
    return 0;
}
