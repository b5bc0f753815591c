// reachkit-bundle BUNDLE_FOLDER [BLACK_FONT LIGHT_FONT]: writes the maker's
// library bundle into a player bundle folder (the one holding "Data").
#include <cstdio>

#include "Tools/reachkit-bundle/ReachKitBundle.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        fprintf(stderr, "usage: reachkit-bundle BUNDLE_FOLDER [BLACK_FONT LIGHT_FONT]\n");
        return 2;
    }
    ReachKitBundleSources sources;
    if (argc == 4)
    {
        sources.blackFont = argv[2];
        sources.lightFont = argv[3];
    }
    std::string error;
    if (!WriteReachKitBundle(argv[1], sources, error))
    {
        fprintf(stderr, "reachkit-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
