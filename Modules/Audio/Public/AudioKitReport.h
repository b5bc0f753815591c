#pragma once
// How the audio module reports failing kit calls: "%s(%d) : Error executing
// %s (%s)" as an error, with the reporting file, line, the call's text and
// the kit's error text. The caller goes on.
#include "Platform/AudioKit/AudioKit.h"

// Answers true when the call succeeded.
bool ReportKitResult(AudioKit::Result result, const char* file, int line, const char* callText);

#define AUDIO_KIT_REPORT(file, call, text) ReportKitResult((call), (file), __LINE__, (text))

// The sound layer's main-thread guard: off the main thread it logs
// "Function %s may only be called from main thread!" and stops the process.
void AudioCheckMainThread(const char* signature);
