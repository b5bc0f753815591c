#pragma once
// Console output of the allocators (text that is not a log entry, such as
// heap probe messages printed while the heap is failing).

void AllocatorConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
