#pragma once
// The built-in resource files, built by the data tool once per test program
// into a folder of its own that goes when the program exits.

#include <string>

// The folder's path; empty when the data tool could not build the files
// (the failure is reported to the running test).
std::string BuiltinResourcesFolder(const char* dataTool, const char* builtinDir);
