// A player for the run cache's tests that links a library of its own
// (found beside it, run path $ORIGIN) and plays as the stand-in script
// beside it does: the script is given the same options.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" int StandInLibraryVersion();

int main(int argc, char** argv)
{
    if (StandInLibraryVersion() != 1)
        return 2;
    std::string script = argv[0];
    const size_t slash = script.rfind('/');
    script = (slash == std::string::npos ? std::string(".") : script.substr(0, slash)) + "/player.sh";
    std::vector<char*> arguments = {const_cast<char*>("sh"), script.data()};
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execv("/bin/sh", arguments.data());
    std::perror("/bin/sh");
    return 127;
}
