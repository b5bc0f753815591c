#pragma once
// `velmo-data build DESCRIPTION_DIR OUT_DIR`: writes the serialized files a
// description names (one JSON file per output file; the format is in
// README.md) into OUT_DIR, each object created as the engine's own class,
// its fields set from the description and written by the engine's
// serialized-file writer with type trees.

// Returns the exit status: 0 when every file was written, 1 otherwise (the
// reasons on stderr).
int RunBuildCommand(const char* descriptionDir, const char* outDir);
