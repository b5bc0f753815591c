// INTERIM: plain console output until the log lands.
#include "Runtime/Logging/LogAssert.h"
#include <cstdio>

void LogMessage(const char* message, int, const char* file, int line, int mode, int, int, void*)
{
    fprintf(stdout, "%s\n", message);
    fflush(stdout);
}
