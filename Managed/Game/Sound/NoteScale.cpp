/*
 * Finds a note name in a fixed six-entry table by comparing entries in order, and registers that
 * lookup and the semitone pitch helper with the managed runtime.
 */
#include "Managed/Game/Sound/NoteScale.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
const char* const NoteScale::kNoteNames[kNoteCount] = {"Do", "Re", "Mi", "Fa", "Sol", "La"};

bool NoteScale::TryGetNoteIndex(const std::string& name, int32_t* index)
{
    *index = 0;
    for (int32_t i = 0; i < kNoteCount; ++i)
        if (name == kNoteNames[i])
        {
            *index = i;
            return true;
        }
    return false;
}

int32_t NoteScale::NoteIndexOf(XentraString* name)
{
    int32_t index = 0;
    // The found flag is dropped here, so an unknown name returns 0 just as "Do" does;
    // TryGetNoteIndex tells the two apart.
    TryGetNoteIndex(name ? Utf8(name) : std::string(), &index);
    return index;
}

void RegisterNoteScaleClasses(XentraImage* image)
{
    XentraClassBuilder<NoteScale, VelmoEngine::ScriptableObject>(image, "", "NoteScale")
        .Method("NoteIndexOf", &NoteScale::NoteIndexOf)
        .Method("NotePitchFromSemitones", &NotePitchFromSemitones);
}
} // namespace Game
