/*
 * Keeps the sheet animation's settings in range and turns the sprite list into records and a
 * texture for drawing. Frame curves pass through one clamp, whether they come from ApplyClamps,
 * the transfer or an animated property. UpdateSpriteRecords rebuilds the records from the list,
 * and GetFrameCount counts those records in sprite mode, so it follows the last rebuild rather
 * than the list itself. A flag remembers that a texture was set on the renderer, so that it can be
 * released once sprite mode ends.
 */
#include "Runtime/ParticleSystem/Modules/UVModule.h"

#include <mutex>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

UVModule::UVModule(MemLabelId label)
    : mode(kUVModeGrid), frameOverTime(label), startFrame(label), tilesX(1), tilesY(1), animationType(kUVWholeSheet), rowIndex(0), cycles(1.0f),
      uvChannelMask(-1), flipU(0.0f), flipV(0.0f), randomRow(true), sprites(label), spriteTextureApplied(0), spriteRecords(label)
{
    Reset();
}

void UVModule::Reset()
{
    enabled = false;
    mode = kUVModeGrid;
    // 0.9999 rather than 1 keeps the value inside the last frame: over 4 tiles it scales to
    // 3.9996, where 1 would give 4.
    frameOverTime.Reset(kCurveScaledCurve, 0.9999f);
    startFrame.Reset(kCurveFixedValue, 0.0f);
    tilesX = tilesY = 1;
    animationType = kUVWholeSheet;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    flipU = flipV = 0.0f;
    randomRow = true;
    // One entry: the old first one, or none.
    if (sprites.empty())
    {
        sprites.resize_initialized(1);
        sprites[0].sprite = PPtr<Object>();
    }
    else
        sprites.resize_initialized(1);
}

void UVModule::CheckConsistency()
{
    // Needs tilesY of at least 1, which ApplyClamps and the transfer ensure. With 4 rows, a
    // rowIndex of 7 becomes 3.
    rowIndex = ClampParticleInt(rowIndex, 0, tilesY - 1);
}

void UVModule::ClampFrameCurve(MinMaxCurve& curve)
{
    // Not-a-number passes unchanged.
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 0.9999f ? 0.9999f : v); };
    curve.scalar = clamp(curve.scalar);
    curve.UpdateOptimized();
    curve.minScalar = clamp(curve.minScalar);
}

void UVModule::ApplyClamps()
{
    mode = ClampParticleInt(mode, 0, 1);
    ClampFrameCurve(frameOverTime);
    ClampFrameCurve(startFrame);
    tilesX = ClampParticleInt(tilesX, 1, 0x7FFFFFFF);
    tilesY = ClampParticleInt(tilesY, 1, 0x7FFFFFFF);
    animationType = ClampParticleInt(animationType, 0, 1);
    cycles = ClampParticleFloat(cycles, 1.0f, kParticleUnbounded);
    flipU = ClampParticleFloat(flipU, 0.0f, 1.0f);
    flipV = ClampParticleFloat(flipV, 0.0f, 1.0f);
}

namespace
{
int MainTextureID()
{
    static int s_Property = -1;
    static std::once_flag s_Once;
    // Looked up on the first call only; call_once makes other threads wait until the index is
    // stored, so none returns the -1.
    std::call_once(s_Once, [] { s_Property = FastPropertyName("_MainTex").index; });
    return s_Property;
}

// A sprite the records can use: one whose render data has a texture of a
// size, since its rectangle is divided by that size (others are skipped
// like non-sprites).
const Sprite* UsableSprite(const PPtr<Object>& entry, Texture2D*& texture)
{
    const Sprite* sprite = dynamic_pptr_cast<Sprite>(entry.Dereference());
    if (sprite == nullptr)
        return nullptr;
    // Written before the size check, so the caller may use texture only when a sprite comes back.
    texture = sprite->GetRenderData().GetTexture();
    if (texture == nullptr || texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
        return nullptr;
    return sprite;
}
} // namespace

void UVModule::UpdateSpriteRecords(Renderer& renderer)
{
    if (enabled && mode == kUVModeSprites)
    {
        spriteRecords.resize_uninitialized(sprites.size());
        size_t n = 0;
        float w0 = -1.0f;
        Texture2D* firstTexture = nullptr;
        bool sameTexture = true;
        for (const SpriteData& entry : sprites)
        {
            Texture2D* texture = nullptr;
            const Sprite* sprite = UsableSprite(entry.sprite, texture);
            if (sprite == nullptr)
                continue;
            const Rectf& rect = sprite->GetRenderData().textureRect;
            // Every size is measured against the first sprite's width: one
            // without width cannot be the first.
            if (w0 < 0.0f && rect.width == 0.0f)
                continue;
            const float tw = float(texture->GetWidth()), th = float(texture->GetHeight());
            SpriteRecord& r = spriteRecords[n];
            // A rectangle at x 32 and 64 wide on a 256 wide texture gives u from 0.125 to 0.375.
            r.uvMin[0] = rect.x / tw;
            r.uvMin[1] = rect.y / th;
            r.uvMax[0] = (rect.x + rect.width) / tw;
            r.uvMax[1] = (rect.y + rect.height) / th;
            r.pivotOffset[0] = 0.5f - sprite->GetPivot().x;
            r.pivotOffset[1] = 0.5f - sprite->GetPivot().y;
            if (w0 < 0.0f)
            {
                firstTexture = texture;
                w0 = rect.width;
            }
            else if (texture != firstTexture)
                sameTexture = false;
            // Height is divided by the first width too, which keeps proportions: after a first
            // sprite of 64 by 32, stored as (1, 0.5), one of 32 by 64 gets (0.5, 1).
            r.sizeScale[0] = rect.width / w0;
            r.sizeScale[1] = rect.height / w0;
            ++n;
        }
        if (n > 0)
        {
            spriteRecords.resize_uninitialized(n);
            // Frames on different textures all show the first sprite.
            if (!sameTexture)
                for (size_t i = 1; i < n; ++i)
                    spriteRecords[i] = spriteRecords[0];
            // One _MainTex serves every frame, so records cut from another texture had to be
            // replaced above.
            ShaderPropertySheet& sheet = renderer.GetWritablePropertySheet();
            sheet.ReserveProperties(1);
            sheet.SetTextureWithID(MainTextureID(), firstTexture != nullptr ? firstTexture->GetTextureID().m_ID : 0, 2, 0);
            sheet.ComputeHash();
            spriteTextureApplied = 1;
            return;
        }
        // With no usable sprite, one neutral record keeps the frame count at 1, and control falls
        // through to release a texture set earlier.
        spriteRecords.resize_uninitialized(1);
        spriteRecords[0] = SpriteRecord{{0, 0}, {0, 0}, {0, 0}, {1, 1}};
    }
    if (spriteTextureApplied)
    {
        renderer.ReleasePropertySheet();
        spriteTextureApplied = 0;
    }
}

const ParticlePropertyName UVModulePropertyBindings::kNames[5] = {
    {"UVModule.enabled", true},
    {"UVModule.frameOverTime.scalar", false},
    {"UVModule.frameOverTime.minScalar", false},
    {"UVModule.startFrame.scalar", false},
    {"UVModule.startFrame.minScalar", false},
};

ParticleProperty UVModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    UVModule& m = system.GetModules().uv;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    // The pairs follow kNames: index 3 takes startFrame, and (3 - 1) % 2 = 0 picks its scalar;
    // index 4 gives 1, its minScalar.
    if (index >= 1 && index <= 4)
        return ParticleProperty::CurvePart(index <= 2 ? m.frameOverTime : m.startFrame, (index - 1) % 2);
    return ParticleProperty::None();
}

void UVModulePropertyBindings::SetPropertyValue(ParticleSystem& system, int index, float value)
{
    // The base call stores the value first, so an animated 1.5 has to be brought back to 0.9999
    // below. Index 0 is the enabled flag and needs no clamp.
    ParticleModuleBindings::SetPropertyValue(system, index, value);
    if (index < 1 || index > 4)
        return;
    system.SyncJobs(true);
    UVModule::ClampFrameCurve(index <= 2 ? system.GetModules().uv.frameOverTime : system.GetModules().uv.startFrame);
}
