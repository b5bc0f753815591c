#include "Runtime/Containers/String.h"

#include <cstdio>

#include "Runtime/Logging/LogAssert.h"

namespace core
{
void ReportStringCopyFailure(size_t length)
{
    // Formatted on the stack: the heap has just refused memory.
    char message[160];
    std::snprintf(message, sizeof(message),
                  "A string could not copy the %zu characters it refers to into storage of its own; it stays unchanged", length);
    ErrorString(message);
}
} // namespace core
