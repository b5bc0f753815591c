/*
 * Builds the flying notes once from their entries, then decides each frame whether they should be
 * in the room. The deferred start fills the notes list, and every update turns the sequencer's and
 * level loader's condition into an arrive or leave call on each live note. Notes come back here
 * during their own respawn to draw curves, a semitone and a note type, so the cursors are state
 * shared by all of them. Class registration is split in two, because the list's element class has
 * to be registered between the halves.
 */
#include "Managed/Game/MusicRoom/NoteSpawner.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/MusicSequencer.h"
#include "Managed/Game/MusicRoom/SequencerNotes.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

// The level's bank is held as a plain SoundBank, so its class is tested before the cast. Null
// means either no bank or a bank of another class, and callers have to be ready for both.
MusicRoomSounds* MusicRoomSoundsGet()
{
    SoundBank* bank = LevelSettingsLink::SoundBankOfLevel;
    if (!bank || !xentra_object_isinst(bank, XentraClassBinding<MusicRoomSounds>::klass))
        return nullptr;
    return static_cast<MusicRoomSounds*>(bank);
}

// The cursor is a reference to the member that belongs to the list, so the advance lasts beyond
// the call. With three curves and a cursor of 2, this returns the third curve and leaves the
// cursor at 0.
VelmoEngine::AnimationCurve* NoteSpawner::NextCurve(XentraArrayRef<VelmoEngine::AnimationCurve*> list, int32_t& cursor)
{
    // A missing list is caught here, before the index is used.
    Required(list.Get());
    // An empty list raises the index error here.
    VelmoEngine::AnimationCurve* curve = list.At(cursor);
    // Advancing comes after the read, so a failed read leaves the cursor where it was.
    cursor = cursor + 1 >= static_cast<int32_t>(list.Length()) ? 0 : cursor + 1;
    return curve;
}

// Steps through the semitones as NextCurve does through curves. All notes share the one cursor, so
// the semitone a note gets depends on how many respawns came before it, not on which note asks.
int32_t NoteSpawner::NextSemitone()
{
    Required(semitones.Get());
    const int32_t value = semitones.At(semitoneCursor);
    semitoneCursor = semitoneCursor + 1 >= static_cast<int32_t>(semitones.Length()) ? 0 : semitoneCursor + 1;
    return value;
}

// Unlike the cursor lists, this one keeps no position: the caller passes its own running count,
// which may grow past the list. With three types, 7 gives index 1.
NoteType* NoteSpawner::GetNoteType(int32_t n)
{
    Required(noteTypes.Get());
    // The count is tested before the remainder is taken, since a remainder by zero is undefined.
    const int32_t count = static_cast<int32_t>(noteTypes.Length());
    // A negative index (a note its spawner never numbered) or an empty
    // list raises the index error.
    return Required(noteTypes.At(count > 0 && n >= 0 ? n % count : n));
}

// Can be called repeatedly with the same value: StartArriving acts only on a waiting note and
// StartLeaving only on a resting one. A note caught in mid-arrival therefore finishes its flight
// and is sent off by a later call.
void NoteSpawner::SetNotesPresent(bool isPresent)
{
    // A list not yet created makes the loop end at once.
    for (int32_t i = 0; notes && i < notes.Count(); ++i)
    {
        FlyingNote* note = notes.At(i);
        // Entries that fail the engine's object test are passed over, so the remaining notes still
        // get the call.
        if (!Object::op_Implicit(note))
            continue;
        if (isPresent)
            note->StartArriving();
        else
            note->StartLeaving();
    }
}

void NoteSpawner::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // The list must exist before the deferred start, because SpawnNotes asks for its count without
    // a null test.
    notes = NewList<FlyingNote*>();
    // The shared module is optional here; without it nothing is attached.
    if (shared)
        AttachModule(shared);
}

void NoteSpawner::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    SpawnNotes();
}

// Each entry yields one note, whose place, spawn point and first type index are written before the
// object is activated. The note's init records the visual's local position as home and then
// respawns from spawnPoint and spawnCount, so it must find those values already set.
void NoteSpawner::SpawnNotes()
{
    // A list that already holds notes stops a second run from doubling them.
    if (notes.Count() > 0 || !entries)
        return;
    VelmoEngine::GameObject* source = Required(noteTemplate);
    for (uint32_t i = 0; i < entries.Length(); ++i)
    {
        NoteEntry* entry = Required(entries.Data()[i]);
        // The false argument keeps the template's local placement relative to the new parent
        // instead of preserving its world placement.
        auto* made = static_cast<VelmoEngine::GameObject*>(Object::Instantiate(source, Required(entry->parent), false));
        FlyingNote* note = VelmoEngine::Generic::GetComponent<FlyingNote>(Required(made));
        if (!Object::op_Implicit(note))
        {
            // The error ends the whole spawn, not just this entry; notes made for earlier entries
            // stay in the list.
            VelmoEngine::Debug::LogError(xentra_string_new("NoteSpawner: the note template carries no FlyingNote"));
            return;
        }
        // The rest place is the visual's: its parent sits at the entry's
        // parent, so local and world places agree when that parent does.
        VelmoEngine::Transform::Of(Required(note->visual)->get_transform())->set_localPosition(entry->localPosition);
        note->spawnPoint = entry->spawnPoint;
        note->spawnCount = entry->startIndex;
        ListAdd(notes, note);
        made->SetActive(true);
    }
}

// The sequencer, its controller and the started flag are tested in that order, so a link that is
// not set counts as not playing.
bool NoteSpawner::MachinePlaying()
{
    if (!Object::op_Implicit(sequencer) || !sequencer->controller || !sequencer->controller->IsStarted())
        return false;
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    // A missing loader counts as no transition, so the machine can still play without one.
    return !(Object::op_Implicit(loader) && loader->IsTransitionActive());
}

void NoteSpawner::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Asked every frame: a note that has just respawned comes straight back
    // while the machine plays; arrivals and departures already under way
    // ignore the call.
    present = MachinePlaying();
    SetNotesPresent(present);
}

// The entry, type and module classes are registered ahead of NoteSpawner, whose fields refer to
// them. Cursors and the present flag are marked not serialized because they are running state.
void RegisterNoteSpawnerClasses(XentraImage* image)
{
    // Used for the three plain data classes that other objects hold in their fields: NoteType,
    // NoteEntry and NoteSpawnerModule.
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<NoteType, XentraObject>(image, "", "NoteType", serializable).Field("kind", &NoteType::kind);
    XentraClassBuilder<NoteEntry, XentraObject>(image, "", "NoteEntry", serializable)
        .Field("parent", &NoteEntry::parent)
        .Field("localPosition", &NoteEntry::localPosition)
        .Field("spawnPoint", &NoteEntry::spawnPoint)
        .Field("startIndex", &NoteEntry::startIndex);
    XentraClassBuilder<NoteSpawnerModule, BehaviourModule>(image, "", "NoteSpawnerModule", serializable)
        .Field("noteMaterial", &NoteSpawnerModule::noteMaterial)
        .Field("waveCurve", &NoteSpawnerModule::waveCurve)
        .Field("waveSpeed", &NoteSpawnerModule::waveSpeed);
    XentraClassBuilder<MusicRoomSounds, SoundBank>(image, "", "MusicRoomSounds")
        .Field("firstNoteSound", &MusicRoomSounds::firstNoteSound)
        .Field("secondNoteSound", &MusicRoomSounds::secondNoteSound);
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<NoteSpawner, ModularBehaviour>(image, "", "NoteSpawner")
        .Field("arrivePathCurves", &NoteSpawner::arrivePathCurves)
        .Field("leavePathCurves", &NoteSpawner::leavePathCurves)
        .Field("scaleCurves", &NoteSpawner::scaleCurves)
        .Field("spinCurves", &NoteSpawner::spinCurves)
        .Field("fifthCurves", &NoteSpawner::fifthCurves)
        .Field("bobCurves", &NoteSpawner::bobCurves)
        .Field("arrivePathCursor", &NoteSpawner::arrivePathCursor, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("leavePathCursor", &NoteSpawner::leavePathCursor, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("scaleCursor", &NoteSpawner::scaleCursor, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("spinCursor", &NoteSpawner::spinCursor, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("fifthCursor", &NoteSpawner::fifthCursor, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("bobCursor", &NoteSpawner::bobCursor, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("semitones", &NoteSpawner::semitones)
        .Field("semitoneCursor", &NoteSpawner::semitoneCursor, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("noteTypes", &NoteSpawner::noteTypes)
        .Field("arriveTimeRange", &NoteSpawner::arriveTimeRange)
        .Field("departTimeRange", &NoteSpawner::departTimeRange)
        .Field("thirdRange", &NoteSpawner::thirdRange)
        .Field("wavePath", &NoteSpawner::wavePath)
        .Field("secondPath", &NoteSpawner::secondPath)
        .Field("pathMode", &NoteSpawner::pathMode)
        .Field("shared", &NoteSpawner::shared)
        .Field("noteTemplate", &NoteSpawner::noteTemplate)
        .Field("entries", &NoteSpawner::entries)
        .Field("sequencer", &NoteSpawner::sequencer)
        .Field("present", &NoteSpawner::present, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnInitHook", &NoteSpawner::OnInitHook, slot)
        .Method("OnDeferredStartHook", &NoteSpawner::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &NoteSpawner::OnUpdateHook, slot)
        .Method("NextArrivePathCurve", &NoteSpawner::NextArrivePathCurve)
        .Method("NextLeavePathCurve", &NoteSpawner::NextLeavePathCurve)
        .Method("NextScaleCurve", &NoteSpawner::NextScaleCurve)
        .Method("NextSpinCurve", &NoteSpawner::NextSpinCurve)
        .Method("NextFifthCurve", &NoteSpawner::NextFifthCurve)
        .Method("NextBobCurve", &NoteSpawner::NextBobCurve)
        .Method("NextSemitone", &NoteSpawner::NextSemitone)
        .Method("GetNoteType", &NoteSpawner::GetNoteType)
        .Method("SetNotesPresent", &NoteSpawner::SetNotesPresent)
        .Method("SpawnNotes", &NoteSpawner::SpawnNotes)
        .Method("MachinePlaying", &NoteSpawner::MachinePlaying);
}

// Reopens the class registered earlier instead of making a new one, which is why the image goes
// unused. It has to run after RegisterNoteSpawnerClasses has bound the class.
void RegisterNoteSpawnerNoteList(XentraImage*)
{
    XentraClassBuilder<NoteSpawner, ModularBehaviour>(XentraClassBinding<NoteSpawner>::klass)
        .Field("notes", &NoteSpawner::notes, kXentraFieldPrivate | kXentraFieldNotSerialized);
}
} // namespace Game
