#pragma once
// The procedural material tests' fixture: the object model with the
// material, texture and procedural classes over a device that records
// uploads, a graph package of the in-memory kit, and builders of archives,
// textures and materials as a loaded file would give them.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/ProceduralKit/ProceduralKitPackage.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "tests/Support/TempFolder.h"
#include "tests/Textures/TextureTestSupport.h"

// Package identifiers of the test graph "Bricks".
enum
{
    kSizeInput = 10,
    kColourInput = 11,
    kSeedInput = 12,
    kImageInput = 13,
    kDiffuseOutput = 20, // the colour input's colour
    kRampOutput = 21,    // blue ramps left to right
    kImageOutput = 22    // the image input, green offset by the seed
};

struct OutputSpec
{
    int32_t type;
    uint32_t packageID;
    int32_t format = 1; // raw 8-bit RGBA
    int32_t usage = 0;
    int32_t mipmaps = 1;
    int32_t alphaSource = 0;
    // Colour outputs carry their own alpha; grayscale ones take red.
    bool alphaIsGrayscale = false;
};

class ProceduralTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static ProceduralKit::Graph BricksGraph();
    SubstanceArchive* MakeArchive(const std::vector<ProceduralKit::Graph>& graphs);
    ProceduralTexture* MakeTexture(const OutputSpec& spec);
    // The package's inputs: output size 2^size square, the colour, the seed
    // and the image.
    static std::vector<SubstanceInput> BricksInputs(float r, float g, float b, int log2Size = 2);
    // A material as loaded: fields set, then AwakeAfterLoad.
    ProceduralMaterial* MakeMaterial(SubstanceArchive* archive, const std::vector<OutputSpec>& outputs,
                                     const std::vector<SubstanceInput>& inputs, int behavior = kSubstanceGenerateAtLoad,
                                     uint32_t flags = 0, const char* prototype = "Bricks");
    ProceduralTexture* TextureOf(ProceduralMaterial* material, size_t i) { return material->GetTextures()[i].Dereference(); }
    // The last upload the device received for the texture.
    const RecordedUpload* LastUpload(const Texture* texture) const;
    // Runs the system until it has nothing left to do.
    void Finish() { GetSubstanceSystem()->WaitForAll(); }

    // The hash MakeMaterial gives its materials.
    Hash128 materialHash;
    RecordingTextureDevice* device = nullptr;
    std::unique_ptr<TempFolder> library;
    GraphicsCaps savedCaps;
};

// Pixel i of an 8-bit RGBA upload.
std::vector<uint8_t> PixelAt(const RecordedUpload& upload, size_t i);
