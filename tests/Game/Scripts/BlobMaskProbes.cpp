// Probes of the blob mask in the first room: two blobs on the room's level
// content, one at rest and one moving at speed 20, fed to a mask renderer;
// then a blob added to the roster and one taken off it.
#include <string>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Props/BlobMask.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
using VelmoEngine::Vector4;

// Sets up a small blob scene when its deferred start runs, then drives it by a frame count and
// logs what the mask renderer made of it at fixed frames. The start hook fills a BlobRoomParts
// with blobs and two bare renderers before it activates the mask, which is given only its two
// source materials. The update hook then edits the same roster and reads the mask's slots a couple
// of frames after each edit, so the mask has had a frame to react. Last it destroys the mask and
// checks that the texture and both material copies went with it.
class BlobMaskProbe : public ModularBehaviour
{
public:
    BlobMaskRenderer* mask = nullptr;
    BlobRoomParts* parts = nullptr;
    BlobCharacter* moving = nullptr;
    // Counts only updates from the mask's creation on, so the frame numbers below are relative to
    // that and not to the scene's start.
    int32_t frames = 0;
    // Kept past the mask's own end. Once set, it also tells the update hook to go on counting
    // though the mask is gone.
    VelmoEngine::Object* madeTexture = nullptr;
    VelmoEngine::Object* madeBlobMaterial = nullptr;
    VelmoEngine::Object* madeDisplayMaterial = nullptr;

    // Builds the blob on an object that is switched on only after its body, state, core and shape
    // are filled in, so its first active moment already sees them. The velocity comes last, on the
    // active body.
    static BlobCharacter* Blob(const char* name, Vector3 at, int32_t state, float growth, Vector2 velocity)
    {
        VelmoEngine::GameObject* go = NewProbeObject(name, false);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(at);
        VelmoEngine::Rigidbody2D* body = VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody2D>(go);
        // Without gravity the resting blob stays where it was put and the moving one keeps a
        // purely sideways velocity.
        body->set_gravityScale(0.0f);
        Transform* core = Transform::Of(NewProbeObject("Core", true)->get_transform());
        // Parented without keeping the world position; the local position set next then puts the
        // core 1 above the blob's origin.
        core->SetParent(t, false);
        core->set_localPosition(Vector3{0.0f, 1.0f, 0.0f});
        BlobCharacter* blob = VelmoEngine::Generic::AddComponent<BlobCharacter>(go);
        blob->body = body;
        blob->state = state;
        blob->corePart->transform = core;
        blob->shape->growth = Vector2{growth, 0.0f};
        blob->shape->squash = Vector2{1.5f, 0.5f};
        go->SetActive(true);
        body->set_velocity(velocity);
        return blob;
    }

    static VelmoEngine::Renderer* Quad(const char* name)
    {
        return VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(NewProbeObject(name, true));
    }

    // Leaves out x and prints y, z and w. The list must already hold entry i.
    static std::string Slot(XentraListRef<Vector4> list, int32_t i)
    {
        const Vector4 v = list.At(i);
        char text[96];
        std::snprintf(text, sizeof(text), "(%.2f %.2f %.2f)", v.y, v.z, v.w);
        return text;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // Any of the room's materials serves as both sources (found before
        // the probe's own quads, which have none).
        auto* any = static_cast<VelmoEngine::Renderer*>(
            VelmoEngine::Object::FindObjectOfType(VelmoEngine::Generic::TypeOf<VelmoEngine::MeshRenderer>()));
        VelmoEngine::Material* material = any->get_sharedMaterial();
        WorldRoot* root = GameRootGet<WorldRoot>();
        // The parts go on the level content's own object; nothing here hands them to the mask
        // directly.
        parts = VelmoEngine::Generic::AddComponent<BlobRoomParts>(VelmoEngine::Generic::GameObjectOf(root->levelContent));
        ListAdd(parts->roster, Blob("Resting Blob", Vector3{0, 0, 5}, 2, 0.0f, Vector2{}));
        moving = Blob("Moving Blob", Vector3{2, 0, 5}, 3, 1.0f, Vector2{20.0f, 0.0f});
        ListAdd(parts->roster, moving);
        parts->focusSecondary->focus = Transform::Of(parts->roster.At(0));
        parts->displayRenderer = Quad("Display");
        parts->blobRenderer = Quad("Blobs");
        VelmoEngine::GameObject* go = NewProbeObject("Mask", false);
        mask = VelmoEngine::Generic::AddComponent<BlobMaskRenderer>(go);
        mask->blobMaterialSource = material;
        mask->displayMaterialSource = material;
        // Activation comes after the roster, focus, renderers and source materials are in place.
        // The report below reads the texture in this same call, so it relies on activation having
        // made it.
        go->SetActive(true);
        // The layer is compared with the low five bits of maskLayer, so 37 would count as layer 5.
        // The display copy counts only if the renderer shows the mask's own material and that is a
        // different object from the source.
        ProbeLine("blob mask slots %d texture %d x %d layer on blobs %d display copy %d", mask->blobPositions.Count(),
                  mask->maskTexture->get_width(), mask->maskTexture->get_height(),
                  VelmoEngine::Generic::GameObjectOf(parts->blobRenderer)->get_layer() == (mask->maskLayer & 31) ? 1 : 0,
                  parts->displayRenderer->get_sharedMaterial() == mask->displayMaterial && mask->displayMaterial != material ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Before the mask exists both tests hold and nothing is counted. After frame 8 the mask
        // reads as destroyed, but madeTexture is set, so the count still reaches 10.
        if (!madeTexture && !VelmoEngine::Object::op_Implicit(mask))
            return;
        ++frames;
        if (frames == 3)
        {
            ProbeLine("blob mask rest %s moving %s shape %.2f %.2f", Slot(mask->blobPositions, 0).c_str(), Slot(mask->blobPositions, 1).c_str(),
                      mask->blobShapes.At(1).x, mask->blobShapes.At(1).y);
            // The roster grows from two to three here; the slots are read at frame 5.
            ListAdd(parts->roster, Blob("Late Blob", Vector3{-2, 0, 5}, 0, 0.0f, Vector2{}));
        }
        if (frames == 5)
        {
            ProbeLine("blob mask added slots %d moving %s", mask->blobPositions.Count(), Slot(mask->blobPositions, 1).c_str());
            // The higher index goes first: taking 1 out before 2 would shift the late blob down to
            // 1 and leave no entry 2. Only the resting blob remains.
            ListRemoveAt(parts->roster, 2);
            ListRemoveAt(parts->roster, 1);
        }
        if (frames == 8)
        {
            // Leaving the room: the mask and the copies go with the renderer.
            madeTexture = mask->maskTexture;
            madeBlobMaterial = mask->blobMaterial;
            madeDisplayMaterial = mask->displayMaterial;
            VelmoEngine::Object::Destroy(VelmoEngine::Generic::GameObjectOf(mask));
        }
        // Read two frames after the destroy call, as destruction need not take effect at once. A
        // released object converts to false and is logged as 1.
        if (frames == 10)
            ProbeLine("blob mask released texture %d copies %d %d", VelmoEngine::Object::op_Implicit(madeTexture) ? 0 : 1,
                      VelmoEngine::Object::op_Implicit(madeBlobMaterial) ? 0 : 1, VelmoEngine::Object::op_Implicit(madeDisplayMaterial) ? 0 : 1);
        // Runs before the two blocks above it, since each tests its own frame number. Slot 1 is
        // read though the roster holds one blob, so the lists must not shrink with the roster; all
        // four of its values are logged to show what a vacated slot holds.
        if (frames == 7)
            ProbeLine("blob mask removed slots %d rest %s gone %.2f %.2f %.2f %.2f shape kept %.2f", mask->blobPositions.Count(),
                      Slot(mask->blobPositions, 0).c_str(), mask->blobPositions.At(1).x, mask->blobPositions.At(1).y,
                      mask->blobPositions.At(1).z, mask->blobPositions.At(1).w, mask->blobShapes.At(1).x);
    }
};

void RegisterBlobMaskProbes(XentraImage* image)
{
    XentraClassBuilder<BlobMaskProbe, ModularBehaviour>(image, "GameTests", "BlobMaskProbe")
        .Field("mask", &BlobMaskProbe::mask, kXentraFieldPrivate)
        .Field("parts", &BlobMaskProbe::parts, kXentraFieldPrivate)
        .Field("moving", &BlobMaskProbe::moving, kXentraFieldPrivate)
        .Field("madeTexture", &BlobMaskProbe::madeTexture, kXentraFieldPrivate)
        .Field("madeBlobMaterial", &BlobMaskProbe::madeBlobMaterial, kXentraFieldPrivate)
        .Field("madeDisplayMaterial", &BlobMaskProbe::madeDisplayMaterial, kXentraFieldPrivate);
}
} // namespace GameTests
