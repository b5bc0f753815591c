/*
 * Matches the arguments against the two command forms, brings up a DataToolRuntime, declares the
 * extra script assemblies and returns the command's own status. Arguments that fit neither form,
 * other than a request for help, print the usage and give 2.
 */
#include "Tools/velmo-data/DataToolCommandLine.h"

#include <cstdio>
#include <cstring>

#include "Tools/velmo-data/BuildCommand.h"
#include "Tools/velmo-data/DataToolRuntime.h"
#include "Tools/velmo-data/DumpCommand.h"

namespace
{
const char* const kUsage =
    "usage: velmo-data dump FILE [--node PATH]\n"
    "       velmo-data build DESCRIPTION_DIR OUT_DIR\n"
    "\n"
    "dump   prints a serialized file (header, types, objects with their fields,\n"
    "       script types, externals) or an asset-bundle archive (header, blocks,\n"
    "       entries) as one JSON document; --node dumps an entry of an archive.\n"
    "build  writes the files a description names into OUT_DIR (see README.md).\n";

// Help that was asked for goes to stdout, and usage shown after a wrong command line goes to
// stderr.
int Usage(int status)
{
    fputs(kUsage, status == 0 ? stdout : stderr);
    return status;
}
}

int RunDataToolCommandLine(int argc, char** argv, DeclareScriptAssembliesFunction declareAssemblies)
{
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0))
        return Usage(0);
    if (argc >= 3 && strcmp(argv[1], "dump") == 0)
    {
        const char* node = nullptr;
        // The count includes the program name: 3 for a bare FILE, 5 with a node. Four arguments,
        // as when the path after --node is left out, are refused.
        if (argc == 5 && strcmp(argv[3], "--node") == 0)
            node = argv[4];
        else if (argc != 3)
            return Usage(2);
        // Created only once the arguments are accepted, and kept as a local so that it outlives
        // the command's run.
        DataToolRuntime runtime;
        if (declareAssemblies)
            declareAssemblies();
        return RunDumpCommand(argv[2], node);
    }
    if (argc == 4 && strcmp(argv[1], "build") == 0)
    {
        DataToolRuntime runtime;
        if (declareAssemblies)
            declareAssemblies();
        return RunBuildCommand(argv[2], argv[3]);
    }
    return Usage(2);
}
