#pragma once
// The musical vocabulary the game's instruments share: six note names in
// scale order (0 to 5), and the pitch factor of a number of semitones
// (the literal base 1.05946, so 12 semitones give 1.99993, not 2).

#include <cstdint>
#include <string>

#include "Managed/VelmoEngine/ScriptableObject.h"

namespace Game
{
class NoteScale : public VelmoEngine::ScriptableObject
{
public:
    static constexpr int32_t kNoteCount = 6;
    static const char* const kNoteNames[kNoteCount];

    // The note's place in the scale; false (and 0) for another name.
    static bool TryGetNoteIndex(const std::string& name, int32_t* index);
    static int32_t NoteIndexOf(XentraString* name);
};

// The pitch factor itself is NotePitchFromSemitones of the gameplay helpers.

void RegisterNoteScaleClasses(XentraImage* image);
} // namespace Game
