#pragma once
// Opens a feature's module (a shared object of ours built beside the
// library that uses it) at the feature's first use and gives its entry
// point. The module is opened once per process and never closed: the
// objects it made live on in the callers.
#include <string>

// The entry point's address, or null with 'error' saying why (the module
// is missing, does not load, or lacks the entry). 'besideSymbol' is any
// function or object of the library that asks: the module is looked for in
// that library's folder.
void* OpenFeatureModule(const std::string& fileName, const char* entryName, const void* besideSymbol, std::string& error);

// Where the modules are looked for instead of beside the asking library
// (empty: beside it again). For tests of a missing module; the program's
// own code, never its input, names the folder.
void SetFeatureModuleFolder(const std::string& folder);
