#pragma once
// Logs a message the first time a (message, mode, instance id) combination
// occurs and drops repeats until the record of seen messages is cleared
// (the scene loader clears it when a scene load completes). Before the
// runtime initialisation and after the clean-up every call logs. Main
// thread only.

void LogMessageOnce(const char* message, int mode, int instanceID);
void ClearLogMessageOnce();
