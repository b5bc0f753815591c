// velmo-data for the game tests: the data tool that also knows the test
// scripts of "GameTests.dll", so test bundles can place them.
#include "Tools/velmo-data/DataToolCommandLine.h"
#include "tests/Game/Scripts/GameTestScripts.h"

int main(int argc, char** argv) { return RunDataToolCommandLine(argc, argv, &DeclareGameTestScriptsAssembly); }
