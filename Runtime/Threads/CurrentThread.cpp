/*
 * Remembers one thread id at static initialisation; SetMainThreadID overwrites it and later
 * comparisons use the new value.
 */
#include "Runtime/Threads/CurrentThread.h"

static ThreadId g_MainThreadID = pthread_self();

ThreadId GetMainThreadID() { return g_MainThreadID; }
void SetMainThreadID() { g_MainThreadID = pthread_self(); }
bool CurrentThreadIsMainThread() { return pthread_equal(pthread_self(), g_MainThreadID) != 0; }
