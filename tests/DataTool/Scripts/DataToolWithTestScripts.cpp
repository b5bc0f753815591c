// velmo-data carrying the test script assembly "DataToolScripts.dll" beside
// the ones it always carries, so that tests can describe behaviours of their
// own scripts. It also binds the engine's internal calls: the wrappers of
// engine values in the test scripts' fields (curves, gradients, rect
// offsets) make their native values through them.

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "tests/DataTool/Scripts/DataToolTestScripts.h"
#include "Tools/velmo-data/DataToolCommandLine.h"

namespace
{
void DeclareTestScriptsWithBindings()
{
    RegisterAllInternalCalls();
    DeclareDataToolScriptsAssembly();
}
} // namespace

int main(int argc, char** argv)
{
    return RunDataToolCommandLine(argc, argv, &DeclareTestScriptsWithBindings);
}
