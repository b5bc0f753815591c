#include "Managed/Game/MusicRoom/MusicRoomClasses.h"

#include "Managed/Game/MusicRoom/NoteSpawner.h"
#include "Managed/Game/MusicRoom/SequencerNotes.h"

namespace Game
{
void RegisterMusicRoomClasses(XentraImage* image)
{
    // The spawner's field types before the notes that hold the spawner.
    RegisterNoteSpawnerClasses(image);
    RegisterSequencerNoteClasses(image);
}
} // namespace Game
