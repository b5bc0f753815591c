// The first rooms' behaviours and assets from damaged stored fields. Each
// input picks a class and a stream: a new object's default fields are
// written, the rest of the input edits those bytes (fuzz/FuzzStoredForm.h),
// and they are read back through the script-field transfer with the plain
// binary reader, its byte-swapping twin, or the converting read through the
// class's stored tree. A behaviour is read on an inactive object of a small
// room (the game root's elevator, creature and arrival room views, each of
// default fields), then woken (initialised and begun), given its deferred
// start and three frames of managed steps; an asset is then asked what the
// rooms ask of it. What the scripts raise is a managed exception; a crash
// or a read out of bounds is a fault.
//   byte 0   the class (kClasses, modulo their count)
//   byte 1   the stream: 0 plain, 1 swapped, 2 tree, 3 tree swapped
//   byte 2   the asks' arguments
//   rest     edits of the stored bytes

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/Elevator/ElevatorRoom.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "fuzz/FuzzScriptForm.h"
#include "fuzz/GameFuzzHost.h"

namespace
{
using namespace fuzzsupport;
enum Kind { kBehaviour, kAsset };

struct ClassEntry
{
    const char* name;
    Kind kind;
};

// The stored forms the three rooms' scenes and assets carry.
const ClassEntry kClasses[] = {
    {"SwipeCarousel", kBehaviour},     {"ElevatorCar", kBehaviour},  {"ElevatorDial", kBehaviour},   {"DragHandle", kBehaviour},
    {"TravelCrank", kBehaviour},       {"BeatPatternMachine", kBehaviour}, {"RoomMusicController", kBehaviour},
    {"BoneChainDriver", kBehaviour},   {"SquashSequencer", kBehaviour}, {"SpinWheel", kBehaviour},   {"GrabPicker", kBehaviour},
    {"ShakingLid", kBehaviour},        {"RoomAmbienceMix", kBehaviour}, {"DeviceGenerationSet", kAsset}, {"MusicTrack", kAsset},
    {"BoneChannel", kAsset},           {"SoundSequence", kAsset},     {"SequencerPreset", kAsset},
};
const int kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);
const int kFrames = 3;

// The small room: a bare managed game root whose three views hold the
// rooms' contents, all of default fields.
struct Room
{
    GameObject* root = nullptr;
    Game::WorldRoot* worldRoot = nullptr;
};

void BuildRoom(Room& room)
{
    room.root = NewObject("First Rooms", nullptr);
    room.root->SetActive(false);
    Managed([&] {
        room.worldRoot = xentra_new<Game::WorldRoot>();
        Game::BehaviourRegistry::SetRoot(room.worldRoot);
        room.worldRoot->roomContent10 = AddGameScript<Game::LevelContentBehaviour>(NewObject("Elevator", room.root), "ElevatorRoomContent");
        room.worldRoot->roomContent9 = AddGameScript<Game::LevelContentBehaviour>(NewObject("Creature", room.root), "CreatureRoomContent");
        room.worldRoot->roomContent6 = AddGameScript<Game::LevelContentBehaviour>(NewObject("Arrival", room.root), "ArrivalRoomContent");
    });
}

// What the rooms ask of the assets.
void Ask(const ClassEntry& entry, ScriptingObjectPtr object, uint8_t arguments)
{
    const std::string name = entry.name;
    if (name == "DeviceGenerationSet")
        Managed([&] { static_cast<Game::DeviceGenerationSet*>(object)->ExcludesCurrentDevice(); });
    else if (name == "SoundSequence")
    {
        auto* sequence = static_cast<Game::SoundSequence*>(object);
        for (int i = 0; i < 1 + (arguments & 7); ++i)
            Managed([&] { sequence->PlayNext(); });
    }
    else if (name == "MusicTrack")
        Managed([&] { static_cast<Game::Creature::MusicTrack*>(object)->Seek(static_cast<int32_t>(arguments) * 1000); });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GameHostSetup setup;
    // The game's own assemblies (its bundle's list, less the UI library and
    // the 2D physics the first rooms do not use).
    setup.assemblies = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.PhysicsModule.dll", "VelmoEngine.AudioModule.dll",
                        "VelmoEngine.AnimationModule.dll", "VelmoEngine.ParticleSystemModule.dll", "VelmoEngine.TextRenderingModule.dll",
                        "VelmoEngine.IMGUIModule.dll", "VelmoGame.dll"};
    StartGameHost(setup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 4096)
        return 0;
    const ClassEntry& entry = kClasses[data[0] % kClassCount];
    XentraClass* klass = xentra_class_from_name(GameImage(), "", entry.name);
    if (!klass)
        std::abort();
    const int mode = data[1] % kScriptFormStreamCount;
    Room room;
    BuildRoom(room);
    ScriptingObjectPtr object = nullptr;
    if (entry.kind == kBehaviour)
        object = AddScript(NewObject(entry.name, room.root), klass);
    else
        Managed([&] { object = VelmoEngine::ScriptableObject::CreateInstance(xentra_class_get_type_object(klass)); });
    if (object)
    {
        ReadDamagedScriptForm(object, klass, mode, data + 3, size - 3);
        room.root->SetActive(true);
        Managed([] { Game::GameRootSteps::WalkRegistry(0); });
        for (int frame = 0; frame < kFrames; ++frame)
            GameRootFrame();
        Ask(entry, object, data[2]);
    }
    DestroyObjectImmediate(room.root);
    if (object && entry.kind == kAsset)
        Managed([&] { VelmoEngine::Object::DestroyImmediate(static_cast<VelmoEngine::Object*>(object)); });
    Managed([] { Game::BehaviourRegistry::SetRoot(nullptr); });
    GameRootFrame();
    return 0;
}
