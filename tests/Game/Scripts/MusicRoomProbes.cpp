// A probe of the music machine room, placed in the room's own scene: it
// reports every flying note's changes (state, touch, each respawn with its
// running number over all notes, semitone, type index and pitch), where the
// resting notes sit, the wave notes' heights at two frames 20 apart and the
// bobbing notes' phases at the start. It taps the first note it sees
// arriving a second time, and switches the spawner's path mode on at frame
// 460 and off at 470, reporting how far each bobbing note is from where the
// mode puts it.
#include <string>
#include <vector>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/SequencerParts.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/MusicRoom/NoteSpawner.h"
#include "Managed/Game/MusicRoom/SequencerNotes.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Polls the notes: each update compares their current fields with the last values seen and logs
// the differences. Nothing is logged until the spawner is found and has notes; ReportStart then
// sizes the per-note vectors once, and the following and timed reports run from there. Those
// vectors share the index of spawner->notes, so that list must keep its order and must not grow
// after the first report. The timed steps test the engine's frame count for equality, so a spawner
// found after one of those frames misses that step.
class MusicRoomProbe : public ModularBehaviour
{
public:
    NoteSpawner* spawner = nullptr;
    std::vector<int> states, counts, touched;
    int respawns = 0;
    bool reportedStart = false;
    bool tappedArriving = false;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!spawner)
            spawner = FindSpawner();
        if (!spawner || spawner->notes.Count() == 0)
            return;
        if (!reportedStart)
            ReportStart();
        for (int32_t i = 0; i < spawner->notes.Count(); ++i)
            Follow(i, spawner->notes.At(i));
        const int frame = VelmoEngine::Time::get_frameCount();
        if (frame == 400 || frame == 420)
            ReportWave(frame);
        // The assigned comparison tells the two frames apart: 460 stores true, 470 stores false.
        // Reporting two frames later leaves a whole frame in between, so the order in which the
        // behaviours update does not matter.
        if (frame == 460 || frame == 470)
            spawner->pathMode = frame == 460;
        if (frame == 462 || frame == 472)
            ReportBobbing(frame);
    }

    void TapIfArrivingAgain(int32_t i, FlyingNote* note)
    {
        // Follow raises respawns before it gets here, so the number includes a respawn seen in the
        // same pass. First sightings count too: with five notes they take 1 to 5, and 6 is the
        // first number to pass.
        if (tappedArriving || note->state != FlyingNote::kArriving || respawns <= 5)
            return;
        tappedArriving = true;
        // Start and end come back to back, with no update between them. Follow stored the state
        // before this call, so a state changed by the tap is logged as a change in the next pass.
        note->OnTouchStart(TouchRecord::New());
        note->OnTouchEnd();
        ProbeLine("tapped arriving note %d: state %d touched %d", i, note->state, note->touched ? 1 : 0);
    }

    void ReportBobbing(int frame)
    {
        XentraArrayRef<BobbingNote*> bobbing = VelmoEngine::Generic::FindObjectsOfType<BobbingNote>();
        for (uint32_t i = 0; i < bobbing.Length(); ++i)
        {
            BobbingNote* b = bobbing.Data()[i];
            const float lift = VelmoEngine::CurveMembers::Evaluate(b->bobCurve, b->wavePhase);
            // The path point is compared with the world position and the home with the local one.
            // Both get the same lift, so the bobbing itself cancels out of the distances.
            const Vector3 on = b->path->SplineGetPoint(b->pathParameter) + Vector3{0.0f, lift, 0.0f};
            const Vector3 home = b->homeLocalPosition + Vector3{0.0f, lift, 0.0f};
            ProbeLine("bob frame %d mode %d from path %.4f from home %.4f", frame, spawner->pathMode ? 1 : 0,
                      Vector3::Distance(b->visualTransform->get_position(), on), Vector3::Distance(b->visualTransform->get_localPosition(), home));
        }
    }

    static NoteSpawner* FindSpawner()
    {
        WorldRoot* root = GameRootGet<WorldRoot>();
        if (!root || !Object::op_Implicit(root->musicMachineView))
            return nullptr;
        return VelmoEngine::Generic::As<NoteSpawner>(root->musicMachineView->noteSpawner);
    }

    void ReportStart()
    {
        reportedStart = true;
        const size_t n = static_cast<size_t>(spawner->notes.Count());
        // With -1, the first Follow reports a note's state and spawn count unless they are -1
        // themselves. The touched values start at 0 instead, so an untouched note logs nothing at
        // first.
        states.assign(n, -1);
        counts.assign(n, -1);
        touched.assign(n, 0);
        XentraArrayRef<BobbingNote*> bobbing = VelmoEngine::Generic::FindObjectsOfType<BobbingNote>();
        for (uint32_t i = 0; i < bobbing.Length(); ++i)
            ProbeLine("bob start %.2f phase %.4f", bobbing.Data()[i]->startPhase, bobbing.Data()[i]->wavePhase);
    }

    void Follow(int32_t i, FlyingNote* note)
    {
        const float now = VelmoEngine::Time::get_time();
        if (note->spawnCount != counts[i])
        {
            // A note's spawn count moves on at each of its respawns.
            counts[i] = note->spawnCount;
            ++respawns;
            // The type index is one behind the spawn count: a count of 3 reads type 2.
            ProbeLine("note %d respawn %d semitone %d type %d kind %d sound %s pitch %.4f at %.2f", i, respawns, note->semitone,
                      note->spawnCount - 1, spawner->GetNoteType(note->spawnCount - 1)->kind, NameOf(note->noteSound).c_str(), note->pitch, now);
        }
        if (note->state != states[i])
        {
            states[i] = note->state;
            const Vector3 p = note->visualTransform->get_position();
            ProbeLine("note %d state %d at %.2f place %.2f %.2f %.2f", i, note->state, now, p.x, p.y, p.z);
            TapIfArrivingAgain(i, note);
        }
        if (int(note->touched) != touched[i])
        {
            touched[i] = note->touched;
            ProbeLine("note %d touched %d at %.2f state %d", i, touched[i], now, note->state);
        }
    }

    void ReportWave(int frame)
    {
        XentraArrayRef<WaveNote*> waves = VelmoEngine::Generic::FindObjectsOfType<WaveNote>();
        std::string heights;
        for (uint32_t i = 0; i < waves.Length(); ++i)
        {
            WaveNote* w = waves.Data()[i];
            // Taking off the path's own height leaves the wave's share: a note at 1.25 over a path
            // point at 1.00 prints 0.2500.
            const float base = w->path->SplineGetPoint(w->pathParameter).y;
            char text[48];
            snprintf(text, sizeof text, " %.2f:%.4f", w->pathParameter, w->visualTransform->get_position().y - base);
            heights += text;
        }
        ProbeLine("wave frame %d%s", frame, heights.c_str());
    }
};

void RegisterMusicRoomProbes(XentraImage* image)
{
    XentraClassBuilder<MusicRoomProbe, ModularBehaviour>(image, "GameTests", "MusicRoomProbe")
        .Field("spawner", &MusicRoomProbe::spawner, kXentraFieldPrivate | kXentraFieldNotSerialized);
}
} // namespace GameTests
