// The toy room's and the route room's behaviours and assets from damaged
// stored fields. Each input picks a class and a stream: a new object's
// default fields are written, the rest of the input edits those bytes
// (fuzz/FuzzStoredForm.h), and they are read back through the script-field
// transfer with the plain binary reader, its byte-swapping twin, or the
// converting read through the class's stored tree. A behaviour is read on
// an inactive object of a small room (its content in the game root's toy
// room view, with a slime manager, a creature box and a recycler of
// default fields beside it), then woken (initialised and begun), given its
// deferred start and three frames of managed steps; an asset is then asked
// what the rooms ask of it. What the scripts raise is a managed exception;
// a crash or a read out of bounds is a fault.
//   byte 0   the class (kClasses, modulo their count)
//   byte 1   the stream: 0 plain, 1 swapped, 2 tree, 3 tree swapped (its
//            two low bits); with bit 7 set the rest is a whole stored form
//            read in place of the default one (the seeds taken from the
//            rooms' built data are such forms)
//   byte 2   the asks' arguments (group ids, flags)
//   rest     edits of the stored bytes, or the stored form itself

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/RouteRoom/TagAssets.h"
#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/Game/ToyRoom/LevelSnapshot.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Transform/Transform.h"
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

// The stored forms of the two rooms' prefabs and assets.
const ClassEntry kClasses[] = {
    {"SlimeMonster", kBehaviour},   {"Toy", kBehaviour},          {"RocketToy", kBehaviour},      {"ExplodingToy", kBehaviour},
    {"CreatureBox", kBehaviour},    {"VacuumToy", kBehaviour},    {"ToyRecycler", kBehaviour},    {"SlimeManager", kBehaviour},
    {"ToyTuning", kBehaviour},      {"WeightedTargetSets", kBehaviour}, {"ToyLayoutPresetAsset", kBehaviour},
    {"RouteEmitterGroup", kBehaviour}, {"TagRecipeAsset", kAsset}, {"NumberedTagAsset", kAsset},
};
const int kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);
const int kFrames = 3;

// One frame of the game root with the room's 2D world stepped in each fixed
// step.
void Frame()
{
    GameRootFrame([] {
        if (PhysicsManager2D* world = GetIPhysics2D())
            world->Simulate(HostTime().GetFixedDeltaTime());
    });
}

// The small room: the game root (a bare managed root: the room's view is
// all the behaviours read of it) with the toy room's content, and the
// services the room's behaviours reach through it, all of default fields.
struct Room
{
    GameObject* root = nullptr;
    Game::WorldRoot* worldRoot = nullptr;
};

void BuildRoom(Room& room)
{
    room.root = NewObject("Toy Room", nullptr);
    room.root->SetActive(false);
    Managed([&] {
        room.worldRoot = xentra_new<Game::WorldRoot>();
        Game::BehaviourRegistry::SetRoot(room.worldRoot);
        auto* content = AddGameScript<Game::ToyRoomContent>(NewObject("Content", room.root), "ToyRoomContent");
        room.worldRoot->roomContent5 = content;
        content->slimeManager = AddGameScript<Game::SlimeManager>(NewObject("Slimes", room.root), "SlimeManager");
        content->creatureBox = AddGameScript<Game::CreatureBox>(NewObject("Box", room.root), "CreatureBox");
        content->toyRecycler = AddGameScript<Game::ModularBehaviour>(NewObject("Recycler", room.root), "ToyRecycler");
    });
}

void Prepare2DWorld()
{
    auto* settings2D = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemManager, kCreateObjectDefault));
    SetGameManager(kPhysics2DSettings, settings2D);
    settings2D->AwakeAfterLoad(kDefaultAwakeFromLoad);
    if (!GetIPhysics2D())
        CreatePhysicsManager2D();
}

// What the rooms ask of the assets.
void Ask(const ClassEntry& entry, ScriptingObjectPtr object, uint8_t arguments)
{
    const std::string name = entry.name;
    if (name == "WeightedTargetSets")
    {
        auto* sets = static_cast<Game::WeightedTargetSets*>(object);
        for (int i = 0; i < 4; ++i)
            Managed([&] { sets->GetEntry((arguments >> i) & 3, (arguments >> (i + 4)) & 1); });
    }
    else if (name == "ToyLayoutPresetAsset")
    {
        Managed([&] {
            Game::ToyLayoutPresets* presets = xentra_new<Game::ToyLayoutPresets>();
            presets->presetAsset = static_cast<Game::ToyLayoutPresetAsset*>(object);
            Game::ToyRoomSnapshot* snapshot = presets->PickPreset();
            if (snapshot)
                Game::LevelSnapshot::Apply(Game::ToyRoomView(), snapshot);
        });
        // The presets' order is drawn once a run; each input starts anew.
        Game::ToyLayoutPresets::shuffledOrder = XentraArrayRef<int32_t>();
        Game::ToyLayoutPresets::orderPosition = 0;
    }
    else if (name == "TagRecipeAsset")
    {
        auto* recipe = static_cast<Game::TagRecipeAsset*>(object);
        Managed([&] {
            Game::TagBundle* bundle = xentra_new<Game::TagBundle>();
            bundle->tags = Game::NewList<Game::TagKind>();
            for (int i = 0; i < (arguments & 3); ++i)
                Game::ListAdd(bundle->tags, static_cast<Game::TagKind>((arguments >> (2 + i)) & 3));
            recipe->Matches(bundle);
            recipe->Matches(bundle);
        });
    }
    else if (name == "NumberedTagAsset")
        Managed([&] { static_cast<Game::NumberedTagAsset*>(object)->GetNumber(); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GameHostSetup setup;
    // The toy room sets up and steps its 2D world.
    setup.registerClasses = &RegisterPhysics2DClasses;
    setup.prepareEngine = &Prepare2DWorld;
    // The game's own assemblies (its bundle's list, less the UI library),
    // so that the rooms' fields of the modules' types are read.
    setup.assemblies = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.PhysicsModule.dll",
                        "VelmoEngine.Physics2DModule.dll", "VelmoEngine.AudioModule.dll", "VelmoEngine.AnimationModule.dll",
                        "VelmoEngine.ParticleSystemModule.dll", "VelmoEngine.TextRenderingModule.dll", "VelmoEngine.IMGUIModule.dll",
                        "VelmoGame.dll"};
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
    const bool wholeForm = (data[1] & 0x80) != 0;
    Room room;
    BuildRoom(room);
    ScriptingObjectPtr object = nullptr;
    if (entry.kind == kBehaviour)
        object = AddScript(NewObject(entry.name, room.root), klass);
    else
        Managed([&] { object = VelmoEngine::ScriptableObject::CreateInstance(xentra_class_get_type_object(klass)); });
    if (object)
    {
        ReadDamagedScriptForm(object, klass, mode, data + 3, size - 3, wholeForm);
        // Woken as a scene's objects wake: every behaviour initialises and
        // begins in its creation message; then the deferred start and the
        // frames.
        room.root->SetActive(true);
        Managed([] { Game::GameRootSteps::WalkRegistry(0); });
        for (int frame = 0; frame < kFrames; ++frame)
            Frame();
        Ask(entry, object, data[2]);
    }
    DestroyObjectImmediate(room.root);
    if (object && entry.kind == kAsset)
        Managed([&] { VelmoEngine::Object::DestroyImmediate(static_cast<VelmoEngine::Object*>(object)); });
    Managed([] { Game::BehaviourRegistry::SetRoot(nullptr); });
    Frame();
    return 0;
}
