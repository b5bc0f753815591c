#include "Managed/Game/MusicRoom/MusicRoomClasses.h"

#include "Managed/Game/MusicRoom/NoteSpawner.h"
#include "Managed/Game/MusicRoom/SequencerNotes.h"
#include "Managed/Game/MusicRoom/SongSelectorTouch.h"

namespace Game
{
void RegisterMusicRoomClasses(XentraImage* image)
{
    // The spawner before the notes that hold it, then its list of them.
    RegisterNoteSpawnerClasses(image);
    RegisterSequencerNoteClasses(image);
    RegisterNoteSpawnerNoteList(image);
    RegisterSongSelectorTouchClasses(image);
}
} // namespace Game
