// A probe that builds a music machine of two tracks and three songs in the
// first room and works its selector: the take-over from the level music,
// the preview, a switch held back by a level transition, the beat kept
// across the switch and the clips unloaded after it.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/MusicSequencer.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::AudioClip;
using VelmoEngine::Object;

namespace
{
// The text is cut at 511 characters by vsnprintf, so an overlong report loses its tail instead of
// overrunning the buffer. The prefix is joined on afterwards and takes nothing from that limit.
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

template<class T>
T* NewAsset()
{
    // The instance is requested by T's own runtime type, which is why the unchecked cast back to T
    // is enough.
    return static_cast<T*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<T>()));
}
} // namespace

// A sequencer whose begin hook tells that it ran.
class ProbedSequencer : public MusicSequencer
{
public:
    void OnBeginHook() override
    {
        // The base hook goes first, so the line below reports the machine as its own setup has
        // left it.
        MusicSequencer::OnBeginHook();
        // A null array prints -1, which keeps it apart from an array that exists but holds no
        // tracks, printed as 0.
        Probe("seq begin hook tracks %d", tracks ? static_cast<int>(tracks.Length()) : -1);
    }
};

class SequencerProbe : public ModularBehaviour
{
public:
    // Nothing in this class assigns the four clips. They have to be in place before the deferred
    // start hook, which builds the songs from them.
    AudioClip* clipA = nullptr;
    AudioClip* clipB = nullptr;
    AudioClip* clipC = nullptr;
    AudioClip* clipD = nullptr;
    MusicSequencer* machine = nullptr;
    SequencerSelector* selector = nullptr;
    // Counts updates from the one that first sees the machine started, not from the start of the
    // scene. That update itself counts as 1, since the reset to 0 is followed by the increment in
    // the same pass.
    int32_t frames = 0;
    bool wasStarted = false;

    // Builds a song with one entry per track. An entry refers to the same settings object as the
    // machine's track, so callers must pass the very objects given to the tracks, not equal
    // copies.
    SequencerSong* Song(SequencerTrackSettings* one, AudioClip* a, SequencerTrackSettings* two, AudioClip* b)
    {
        SequencerSong* song = NewAsset<SequencerSong>();
        song->entries = NewList<SequencerSongEntry*>();
        for (auto pair : {std::make_pair(one, a), std::make_pair(two, b)})
        {
            SequencerSongEntry* e = xentra_new<SequencerSongEntry>();
            e->settings = pair.first;
            e->clip = pair.second;
            ListAdd(song->entries, e);
        }
        return song;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        SequencerTrackSettings* one = NewAsset<SequencerTrackSettings>();
        SequencerTrackSettings* two = NewAsset<SequencerTrackSettings>();
        SequencerTrackSettings* preview = NewAsset<SequencerTrackSettings>();
        // Only the two real tracks get a volume here. The preview's is left alone, because the
        // probe later prints it to show what the selector did to it.
        one->volume = two->volume = 1.0f;
        VelmoEngine::GameObject* host = get_gameObject();
        // The host is switched off while it is put together. Otherwise the added machine could
        // wake, and run its begin hook, before its tracks and controller are assigned.
        host->SetActive(false);
        machine = VelmoEngine::Generic::AddComponent<ProbedSequencer>(host);
        selector = VelmoEngine::Generic::AddComponent<SequencerSelector>(host);
        machine->tracks = XentraArrayRef<SequencerTrack*>{xentra_array_new(XentraClassBinding<SequencerTrack>::klass, 2)};
        machine->tracks.Data()[0] = xentra_new<SequencerTrack>();
        machine->tracks.Data()[0]->settings = one;
        machine->tracks.Data()[1] = xentra_new<SequencerTrack>();
        machine->tracks.Data()[1]->settings = two;
        SequencerController* c = xentra_new<SequencerController>();
        c->songs = XentraArrayRef<SequencerSong*>{xentra_array_new(XentraClassBinding<SequencerSong>::klass, 3)};
        // The songs overlap on purpose. Going from song 0 to song 1 keeps clip A on the first
        // track and swaps B for C on the second, so B is the one clip the new song no longer
        // needs.
        c->songs.Data()[0] = Song(one, clipA, two, clipB);
        c->songs.Data()[1] = Song(one, clipA, two, clipC);
        c->songs.Data()[2] = Song(one, clipD, two, clipC);
        c->selector = selector;
        c->previewTrack = preview;
        c->releaseDuration = 0.5f;
        c->keepTime = true;
        machine->controller = c;
        host->SetActive(true); // wakes the machine: its begin hook sets it up
        // Three songs give the indices 0 to 2, so 3 and -1 are the first values past either end.
        // The upward result is stored before currentSong changes for the second call, and the
        // index is left at 0, the song the rest of the run starts from.
        c->currentSong = 2;
        const int32_t up = c->WrapSongIndex(2 + 1);
        c->currentSong = 0;
        Probe("seq wrap up %d down %d", up, c->WrapSongIndex(0 - 1));
        BrokenSongLists(one, two);
    }

    // A controller whose current song lies outside its list, or is missing,
    // raises the runtime's errors.
    void BrokenSongLists(SequencerTrackSettings* one, SequencerTrackSettings* two)
    {
        // This controller is never handed to the machine, so its bad indices don't disturb the
        // songs being played.
        SequencerController* broken = xentra_new<SequencerController>();
        broken->songs = XentraArrayRef<SequencerSong*>{xentra_array_new(XentraClassBinding<SequencerSong>::klass, 2)};
        // Slot 1 stays empty. With a length of 2, index 5 lies past the end, -1 before the start,
        // and 1 is in range but finds no song.
        broken->songs.Data()[0] = Song(one, clipA, two, clipB);
        // Gives the class name of the error raised for one index, or "none" when the call returns
        // normally. All calls share the one controller, so the index is set anew each time.
        auto raised = [&](int32_t current) {
            broken->currentSong = current;
            XentraException* e = CatchManaged([&] { broken->SongClipsLoaded(); });
            return std::string(e ? xentra_object_get_class(e)->GetName() : "none");
        };
        const std::string past = raised(5), before = raised(-1), missing = raised(1);
        Probe("seq broken past %s before %s missing %s", past.c_str(), before.c_str(), missing.c_str());
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The machine doesn't exist until the deferred start hook has run, so earlier updates stop
        // here.
        if (!machine)
            return;
        SequencerController* c = machine->controller;
        // Catches the first update in which the controller reports itself started; the flag keeps
        // the report from repeating.
        if (c->IsStarted() && !wasStarted)
        {
            wasStarted = true;
            MusicManager* music = SingletonGetInstance<MusicManager>();
            int playing = 0;
            // Counts the level music's tracks that are still sounding. Without a music manager the
            // loop never runs and the count stays 0.
            for (int32_t i = 0; music && i < music->tracks.Count(); ++i)
                playing += music->tracks.At(i)->source->get_isPlaying() ? 1 : 0;
            Probe("seq started tracks playing %d %d level music playing %d", machine->tracks.Data()[0]->IsPlaying() ? 1 : 0,
                  machine->tracks.Data()[1]->IsPlaying() ? 1 : 0, playing);
            frames = 0;
        }
        if (!wasStarted)
            return;
        ++frames;
        if (frames == 20)
        {
            // Stands in for a player's hand on the selector: it is held, with a value of 0.8 and a
            // step of one song forward.
            selector->engaged = true;
            selector->value = 0.8f;
            selector->step = 1;
        }
        // Read two updates after the selector was engaged, so that the machine has had a chance to
        // react.
        if (frames == 22)
            Probe("seq engaged preview %.2f shown %d", c->previewTrack->volume,
                  VelmoEngine::Object::op_Implicit(c->songDisplay) ? 1 : 0);
        if (frames == 40)
        {
            // Letting go and starting the transition happen in the same update, so the machine
            // gets no update between them in which it could switch freely.
            selector->engaged = false;
            SingletonGetInstance<LevelLoader>()->timer = 0.5f; // a transition uncovering
        }
        if (frames == 42)
            Probe("seq during transition song started %d current %d", c->songStarted ? 1 : 0, c->currentSong);
        // Waits for the step from song 0 to song 1 to finish, however many frames the transition
        // holds it back. The flag limits the report to one.
        if (c->songStarted && c->currentSong == 1 && frames > 40 && !switched)
        {
            switched = true;
            Probe("seq switched at frame %d counter %d start %.3f", frames, c->switchCounter, c->startTime);
            for (int i = 0; i < 2; ++i)
            {
                SequencerTrack* t = machine->tracks.Data()[i];
                // A start time can exceed a clip's length, so the expected position is the
                // remainder: a start of 7.5 in a clip of 3 seconds means 1.5. Each track uses its
                // own clip's length, as the two may differ.
                const float length = t->source->get_clip()->get_length();
                Probe("seq track %d time %.4f expected %.4f", i, t->source->get_time(), std::fmod(c->startTime, length));
            }
            // A belongs to both songs, B only to the one left and C only to the one entered, so
            // the three load states show what the switch kept, dropped and brought in.
            Probe("seq clips A %d B %d C %d done %d", clipA->get_loadState(), clipB->get_loadState(), clipC->get_loadState(),
                  selector->done ? 1 : 0);
        }
    }
    bool switched = false;
};

void RegisterSequencerProbe(XentraImage* image)
{
    // The override is registered as a virtual method under the same name as the hook, with
    // MusicSequencer as the parent class.
    XentraClassBuilder<ProbedSequencer, MusicSequencer>(image, "GameTests", "ProbedSequencer")
        .Method("OnBeginHook", &ProbedSequencer::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<SequencerProbe, ModularBehaviour>(image, "GameTests", "SequencerProbe")
        .Field("clipA", &SequencerProbe::clipA)
        .Field("clipB", &SequencerProbe::clipB)
        .Field("clipC", &SequencerProbe::clipC)
        .Field("clipD", &SequencerProbe::clipD)
        .Field("machine", &SequencerProbe::machine, kXentraFieldPrivate)
        .Field("selector", &SequencerProbe::selector, kXentraFieldPrivate);
}
} // namespace GameTests
