#pragma once
// The data tool's command line: `dump FILE [--node PATH]` and
// `build DESCRIPTION_DIR OUT_DIR`, each run inside a DataToolRuntime.

// Script assemblies beyond the ones the tool always carries (the engine's
// and the sample's) are declared by this function, called once the runtime
// is up and before any command runs; null when there are none.
typedef void (*DeclareScriptAssembliesFunction)();

// Returns the process exit status: 0 success, 1 refused input, 2 a wrong
// command line.
int RunDataToolCommandLine(int argc, char** argv, DeclareScriptAssembliesFunction declareAssemblies);
