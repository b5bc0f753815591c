#pragma once
// Identity of the calling thread and of the main thread (the thread that
// loads the program, recorded during static initialisation).

#include <pthread.h>

typedef pthread_t ThreadId;

inline ThreadId CurrentThreadID() { return pthread_self(); }
ThreadId GetMainThreadID();
void SetMainThreadID(); // records the caller as the main thread
bool CurrentThreadIsMainThread();
