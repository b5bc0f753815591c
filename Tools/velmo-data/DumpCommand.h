#pragma once
// `velmo-data dump FILE [--node PATH]`: the header, types, objects (with
// their fields) and tables of a serialized file, or the header, blocks and
// directory of an asset-bundle archive, as one JSON document on stdout.

// Returns the exit status: 0 with the document printed, 1 when the engine
// refuses the file (its messages on stderr, nothing on stdout).
int RunDumpCommand(const char* path, const char* nodePath);
