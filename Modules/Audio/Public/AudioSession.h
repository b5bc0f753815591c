#pragma once
// The platform's audio session: while it is inactive the audio manager's
// output is suspended (nothing is mixed or heard); activating it resumes the
// output where it stopped. Main thread.

// Nonzero activates, 0 deactivates. Without an audio manager (or with audio
// disabled) nothing happens.
void SetAudioSessionActive(int active);
// Whether the output is suspended by a deactivated session.
bool IsAudioSessionSuspended();
