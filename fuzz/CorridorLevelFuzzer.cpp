// The corridor's behaviours as a damaged level gives them: rails whose paths
// have short or mismatched point, mode and binding lists (or no path at
// all), anchors anywhere, junctions with missing or foreign ends, key
// tables without keys or without a path, and sound assets without clips.
// The bytes fill the fields as a load would, the objects wake as a scene's
// do, and a few frames are played with a rider moved along the rails as the
// rail camera moves it, the key table read and the sound assets asked for
// clips. What the scripts raise is a managed exception (logged); anything
// else, a crash or a read out of bounds, is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/PathKeyTable.h"
#include "Managed/Game/Paths/Rails.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/GameFuzzHost.h"

namespace
{
using namespace fuzzsupport;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

enum { kMaxRails = 3, kMaxPoints = 14, kMaxAnchors = 3, kMaxEnds = 3, kMaxKeys = 3, kMaxClips = 2, kFrames = 3 };

struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Count(int32_t most) { return Byte() % (most + 1); }
    bool Flag() { return (Byte() & 1) != 0; }
    // Mostly plain values on a quarter-unit grid; now and then one a
    // damaged file could hold.
    float Float()
    {
        const uint8_t b = Byte();
        switch (b)
        {
        case 250: return std::numeric_limits<float>::quiet_NaN();
        case 251: return std::numeric_limits<float>::infinity();
        case 252: return -std::numeric_limits<float>::infinity();
        case 253: return 1e30f;
        case 254: return -1e-30f;
        case 255: return 0.999f;
        default: return (static_cast<float>(b) - 120.0f) * 0.25f;
        }
    }
    Vector3 Point() { return Vector3{Float(), Float(), Float()}; }
};

// The path's lists as a damaged file may give them: each its own length.
void FillPath(Game::BezierPath* path, Bytes& in)
{
    path->points = Game::NewList<Vector3>();
    for (int32_t i = in.Count(kMaxPoints); i > 0; --i)
        Game::ListAdd(path->points, in.Point());
    path->modes = Game::NewList<int32_t>();
    for (int32_t i = in.Count(kMaxPoints / 3 + 1); i > 0; --i)
        Game::ListAdd(path->modes, static_cast<int32_t>(in.Byte() % 4) - 1);
    path->bindings = Game::NewList<Game::ControlPointBinding*>();
    for (int32_t i = in.Count(kMaxPoints); i > 0; --i)
    {
        const uint8_t kind = in.Byte() % 3;
        Game::ControlPointBinding* b = kind == 0 ? nullptr : Game::ControlPointBinding::New();
        if (b)
        {
            b->useTransform = in.Flag();
            b->isBound = in.Flag();
            b->target = kind == 2 ? static_cast<VelmoEngine::Transform*>(path->get_transform()) : nullptr;
        }
        Game::ListAdd(path->bindings, b);
    }
    path->loop = in.Flag();
    path->reverse = in.Flag();
    path->useParameterOffset = in.Flag();
    path->parameterOffset = in.Float();
}

struct Level
{
    GameObject* root = nullptr;
    std::vector<Game::Rail*> rails;
    std::vector<Game::BezierPath*> paths;
    Game::PathKeyTable* keys = nullptr;
    Game::RailManager* manager = nullptr;
    std::vector<Game::SoundAsset*> sounds;
};

void BuildRails(Level& level, Bytes& in)
{
    const int32_t count = 1 + in.Count(kMaxRails - 1);
    for (int32_t r = 0; r < count; ++r)
    {
        GameObject* railObject = NewObject("Rail", level.root);
        Game::Rail* rail = AddGameScript<Game::Rail>(railObject, "Rail");
        rail->speedAxis = in.Byte() % 3;
        rail->speed = in.Float();
        rail->junctionTolerance = in.Float();
        level.rails.push_back(rail);
        if (in.Byte() % 4 != 0)
        {
            GameObject* pathObject = NewObject("Rail Path", railObject);
            Game::BezierPath* path = AddGameScript<Game::BezierPath>(pathObject, "BezierPath");
            FillPath(path, in);
            level.paths.push_back(path);
        }
        for (int32_t a = in.Count(kMaxAnchors); a > 0; --a)
            AddGameScript<Game::RailAnchor>(NewObject("Rail Anchor", railObject), "RailAnchor")->parameter = in.Float();
    }
}

void BuildJunctionsAndKeys(Level& level, Bytes& in)
{
    for (int32_t j = in.Count(2); j > 0; --j)
    {
        Game::RailJunction* junction = AddGameScript<Game::RailJunction>(NewObject("Junction", level.root), "RailJunction");
        const int32_t ends = in.Count(kMaxEnds);
        junction->ends = Game::NewArray<Game::RailJunctionEnd*>(ends);
        for (int32_t e = 0; e < ends; ++e)
        {
            const uint8_t pick = in.Byte();
            if (pick % 5 == 0)
                continue;
            Game::RailJunctionEnd* end = xentra_new<Game::RailJunctionEnd>();
            end->rail = pick % 5 == 1 ? nullptr : level.rails[pick % level.rails.size()];
            end->parameter = in.Float();
            junction->ends.At(e) = end;
        }
    }
    level.keys = AddGameScript<Game::PathKeyTable>(NewObject("Keys", level.root), "PathKeyTable");
    level.keys->path = level.paths.empty() || in.Byte() % 4 == 0 ? nullptr : level.paths[in.Byte() % level.paths.size()];
    level.keys->keys = Game::NewList<Game::PathKey*>();
    for (int32_t k = in.Count(kMaxKeys); k > 0; --k)
    {
        Game::PathKey* key = Game::PathKey::New(in.Float(), in.Point());
        key->mode = in.Byte() % 4;
        key->axis = in.Byte() % 4;
        Game::ListAdd(level.keys->keys, key);
    }
    level.manager = AddGameScript<Game::RailManager>(NewObject("Rails", level.root), "RailManager");
}

void BuildSounds(Level& level, Bytes& in)
{
    for (XentraReflectionType* type :
         {VelmoEngine::Generic::TypeOf<Game::OneShotSoundAsset>(), VelmoEngine::Generic::TypeOf<Game::LoopSoundAsset>()})
    {
        auto* asset = static_cast<Game::SoundAsset*>(VelmoEngine::ScriptableObject::CreateInstance(type));
        if (!asset)
            continue;
        asset->clips = Game::NewArray<VelmoEngine::AudioClip*>(in.Count(kMaxClips));
        level.sounds.push_back(asset);
    }
}

// The rail camera's step: the rider moved by the drag the bytes give, the
// key table read where it stands, a sound asset asked for its clip.
void Play(Level& level, Bytes& in)
{
    Game::RailMovementInfo rider{};
    rider.position = in.Point();
    rider.parameter = 0.0f;
    rider.transition = -1.0f;
    rider.forwardDepth = in.Flag();
    for (int32_t frame = 0; frame < kFrames; ++frame)
    {
        BehaviourFrame();
        const Vector2 drag{in.Float(), in.Float()};
        const float t = in.Float();
        Managed([&] { rider = level.manager->Move(&rider, drag, Vector3{0.0f, 0.0f, 1.0f}); });
        Managed([&] { level.keys->Evaluate(t); });
        for (Game::BezierPath* path : level.paths)
            Managed([&] { path->GetNearestParameter(in.Byte() % 20, path->SplineGetPoint(t)); });
        for (Game::SoundAsset* sound : level.sounds)
            Managed([&] {
                sound->PickClip();
                sound->GetClip(in.Byte() % 3);
                sound->GetPitch();
            });
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartGameHost(GameHostSetup());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Bytes in{data, size};
    Level level;
    // Built inactive, as a level's objects are read before any wakes.
    level.root = NewObject("Level", nullptr);
    level.root->SetActive(false);
    Managed([&] {
        BuildRails(level, in);
        BuildJunctionsAndKeys(level, in);
        BuildSounds(level, in);
    });
    level.root->SetActive(true);
    if (level.manager && level.keys)
        Play(level, in);
    DestroyObjectImmediate(level.root);
    for (Game::SoundAsset* sound : level.sounds)
        Managed([&] { VelmoEngine::Object::DestroyImmediate(sound); });
    BehaviourFrame();
    return 0;
}
