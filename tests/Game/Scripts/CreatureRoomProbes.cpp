// Probes of the creature room's classes that need the engine's objects:
// the sound sequence's playing order and the music track's live values
// and beat clock.
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Object;

namespace
{
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

std::string Raised(const std::function<void()>& call)
{
    XentraException* e = CatchManaged(call);
    return e ? std::string(xentra_object_get_class(e)->GetName()) : "none";
}

template<class T>
T* NewAsset()
{
    return static_cast<T*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<T>()));
}

SoundSequence* NewSequence(int32_t count, int32_t mode)
{
    SoundSequence* s = NewAsset<SoundSequence>();
    s->mode = mode;
    s->sounds = XentraArrayRef<OneShotSoundAsset*>{xentra_array_new(XentraClassBinding<OneShotSoundAsset>::klass, static_cast<uint32_t>(count))};
    for (int32_t i = 0; i < count; ++i)
        s->sounds.Data()[i] = NewAsset<OneShotSoundAsset>();
    return s;
}

// The indices the sequence plays over `plays` calls.
std::string PlayedOrder(SoundSequence* s, int plays)
{
    std::string order;
    for (int i = 0; i < plays; ++i)
    {
        order += (order.empty() ? "" : ",") + std::to_string(s->index);
        s->PlayNext();
    }
    return order;
}

std::string Flags(Creature::MusicTrack* t)
{
    std::string f;
    for (bool b : {t->volumeChanged, t->mixLevelAChanged, t->frequencyAChanged, t->frequencyBChanged, t->mixLevelBChanged, t->frequencyCChanged,
                   t->pitchChanged})
        f += b ? '1' : '0';
    return f;
}
} // namespace

class CreatureMusicAssetsProbe : public ModularBehaviour
{
public:
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Sequences();
        Tracks();
    }

    void Sequences()
    {
        std::string line = "cycle1 " + PlayedOrder(NewSequence(1, 0), 3) + " cycle3 " + PlayedOrder(NewSequence(3, 0), 5) + " ping3 " +
                           PlayedOrder(NewSequence(3, 1), 7) + " ping2 " + PlayedOrder(NewSequence(2, 1), 4) + " ping1 " +
                           PlayedOrder(NewSequence(1, 1), 3);
        SoundSequence* repeat = NewSequence(3, 5);
        repeat->index = 2;
        line += " repeat " + PlayedOrder(repeat, 3);
        Probe("sequence order %s", line.c_str());
        SoundSequence* none = NewAsset<SoundSequence>();
        SoundSequence* past = NewSequence(2, 0);
        past->index = 2;
        const std::string pastRaised = Raised([&] { past->PlayNext(); });
        Probe("sequence errors none %s past %s index after %d", Raised([&] { none->PlayNext(); }).c_str(), pastRaised.c_str(), past->index);
    }

    void Tracks()
    {
        using Creature::MusicTrack;
        MusicTrack* t = NewAsset<MusicTrack>();
        Probe("track defaults %.1f %.1f %.1f %.1f %.1f %.1f %.1f flags %s", t->volume, t->mixLevelA, t->frequencyA, t->frequencyB, t->mixLevelB,
              t->frequencyC, t->pitch, Flags(t).c_str());
        t->SetMixLevelB(0.3f);
        t->SetMixLevelB(0.6f);
        MusicTrack::SetChannel(t, 4, 0.25f);
        MusicTrack::SetChannel(t, 0, 9.0f);
        MusicTrack::SetChannel(t, 7, 9.0f);
        MusicTrack::SetChannel(nullptr, 7, 9.0f);
        const std::string nullChannel = Raised([] { MusicTrack::SetChannel(nullptr, 1, 0.5f); });
        Probe("track set mixLevelB %.1f frequencyC %.2f volume %.1f flags %s null channel 7 fine, channel 1 %s", t->mixLevelB, t->frequencyC,
              t->volume, Flags(t).c_str(), nullChannel.c_str());

        // Without a clock, and with one destroyed, the beat calls do nothing.
        const std::string without = Raised([&] {
            t->Seek(100);
            t->Sync();
            t->ResetBeats();
        });
        MusicEventTrack* clock = MusicEventTrack::Create();
        for (int32_t p : {0, 22050, 44100, 66150})
            clock->Add(p, 0);
        t->beatClock = clock;
        t->Seek(30000);
        const std::string fired = std::to_string(clock->entries.At(0)->fired) + std::to_string(clock->entries.At(1)->fired) +
                                  std::to_string(clock->entries.At(2)->fired);
        const std::string syncRaised = Raised([&] { t->Sync(); });
        t->ResetBeats();
        const bool cleared = !clock->entries.At(0)->fired && !clock->entries.At(1)->fired;
        Object::DestroyImmediate(clock);
        const std::string destroyed = Raised([&] {
            t->Seek(100);
            t->Sync();
            t->ResetBeats();
        });
        Probe("track beats without %s seek fired %s sync without source %s reset %d destroyed %s", without.c_str(), fired.c_str(),
              syncRaised.c_str(), cleared ? 1 : 0, destroyed.c_str());
    }
};

void RegisterCreatureRoomProbes(XentraImage* image)
{
    XentraClassBuilder<CreatureMusicAssetsProbe, ModularBehaviour>(image, "GameTests", "CreatureMusicAssetsProbe");
}
} // namespace GameTests
