// velmo-data carrying the test script assembly "DataToolScripts.dll" beside
// the ones it always carries, so that tests can describe behaviours of their
// own scripts.

#include "tests/DataTool/Scripts/DataToolTestScripts.h"
#include "Tools/velmo-data/DataToolCommandLine.h"

namespace
{
void DeclareTestScripts()
{
    DeclareDataToolScriptsAssembly();
}
} // namespace

int main(int argc, char** argv)
{
    return RunDataToolCommandLine(argc, argv, &DeclareTestScripts);
}
