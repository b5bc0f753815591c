#pragma once
// The built-in resource files, built by the data tool once for all the test
// processes of the build (SharedResult.h); tests read them, never write.

#include <string>

// The folder's path; empty when the data tool could not build the files
// (the failure is reported to the running test).
std::string BuiltinResourcesFolder(const char* dataTool, const char* builtinDir);
