#pragma once
// The native side of the managed audio module: the internal calls of
// AudioSettings, AudioExtensionManager, AudioClip, AudioListener,
// AudioSource, AudioMixer and AudioMixerGroup, and the engine's calls into
// the module's managed statics.

#include "Runtime/Mono/InternalCallTable.h"
class AudioSource;

void RegisterAudioInternalCalls();
InternalCallTable GetAudioInternalCallTable();
int GetAudioInternalCallCount();
const char* GetAudioInternalCallName(int index);

// The managed static entry points; each does nothing while the audio
// module's managed classes are not loaded.
void InvokeManagedAudioManagerUpdate();
void InvokeManagedAudioSourcePlay(AudioSource* source);
void InvokeManagedAudioConfigurationChanged(bool deviceWasChanged);
