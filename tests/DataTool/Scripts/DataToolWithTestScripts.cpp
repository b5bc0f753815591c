// velmo-data carrying the test script assembly "DataToolScripts.dll" beside
// the ones it always carries, so that tests can describe behaviours of their
// own scripts.

#include "tests/DataTool/Scripts/DataToolTestScripts.h"
#include "Tools/velmo-data/DataToolCommandLine.h"

int main(int argc, char** argv)
{
    return RunDataToolCommandLine(argc, argv, &DeclareDataToolScriptsAssembly);
}
