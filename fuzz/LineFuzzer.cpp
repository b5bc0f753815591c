// Line and trail renderers read from serialized bytes: one of each, with
// positions, a width curve and a gradient, is written once; the first input
// byte picks which, the rest edits its bytes (overwrites at offsets and a
// cut). The result is read into a fresh renderer, made consistent, its
// vertices counted, its strip built into a buffer of that size, its bounds
// taken (a trail first records and expires points), and written back.

#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lines/LineGeometry.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::NewObject;
using fuzzsupport::ReadStoredForm;
using fuzzsupport::WriteStoredForm;

dynamic_array<UInt8>* s_Line = nullptr;
dynamic_array<UInt8>* s_Trail = nullptr;

void Configure(LineParameters& parameters)
{
    parameters.widthMultiplier = 0.5f;
    parameters.numCornerVertices = 2;
    parameters.numCapVertices = 3;
    parameters.widthCurve.AddKey(Keyframe(1.0f, 0.25f));
    const Gradient::ColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    parameters.colorGradient.SetColorKeys(colors, 3);
}

// Every vertex the strip claims is written into a buffer of exactly that size.
void BuildLine(LineRenderer& line)
{
    const int count = line.GetPositionCount();
    if (count < 2 || count > 4096)
        return;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
        positions.push_back(line.GetPosition(i));
    const int vertices = line.GetVertexCount();
    if (vertices <= 0 || vertices > 1 << 20)
        return;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_initialized(static_cast<size_t>(vertices) * static_cast<size_t>(line.GetVertexSize()), uint8_t(0));
    uint8_t* out = buffer.data();
    const int points = count + (line.GetLoop() ? 1 : 0);
    if (line.GetLoop())
        positions.push_back(positions[0]);
    LineGeometry::Build(out, line.GetParameters(), Matrix4x4f::identity, Matrix4x4f::identity, positions.data(), points, line.GetLoop());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterGameManagerClasses();
    NamedObject::RegisterClass();
    RegisterLineClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();

    LineRenderer* line = NewObject<LineRenderer>();
    line->Reset();
    line->SetPositionCount(4);
    for (int i = 0; i < 4; ++i)
        line->SetPosition(i, Vector3f(static_cast<float>(i), static_cast<float>(i * i) * 0.5f, 0.0f));
    Configure(line->GetWritableParameters());
    s_Line = new dynamic_array<UInt8>(kMemTempAlloc);
    WriteStoredForm(*line, *s_Line);
    DestroyObject(line);

    TrailRenderer* trail = NewObject<TrailRenderer>();
    trail->Reset();
    trail->SetMinVertexDistance(0.25f);
    Configure(trail->GetWritableParameters());
    s_Trail = new dynamic_array<UInt8>(kMemTempAlloc);
    WriteStoredForm(*trail, *s_Trail);
    DestroyObject(trail);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const bool isTrail = (data[0] & 1) != 0;
    dynamic_array<UInt8> bytes(isTrail ? *s_Trail : *s_Line);
    // Bytes 1..2: where the bytes are cut (past the end keeps them whole);
    // then {offset (2 bytes), value} edits, the offset counted modulo the
    // length; trailing bytes are appended.
    const size_t cut = (static_cast<size_t>(data[1]) << 8 | data[2]) % (bytes.size() + 64);
    size_t at = 3;
    for (; at + 2 < size; at += 3)
        bytes[(static_cast<size_t>(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    for (; at < size; ++at)
        bytes.push_back(data[at]);
    if (cut < bytes.size())
        bytes.resize_uninitialized(cut);

    dynamic_array<UInt8> again(kMemTempAlloc);
    if (isTrail)
    {
        TrailRenderer* trail = NewObject<TrailRenderer>();
        ReadStoredForm(bytes, *trail);
        trail->CheckConsistency();
        for (int step = 0; step < 6; ++step)
        {
            const Vector3f p(static_cast<float>(step), 0.5f * static_cast<float>(step), 0.0f);
            trail->AddPoint(p, 0.1f * static_cast<float>(step));
            trail->RemoveExpiredPoints(0.1f * static_cast<float>(step), false);
            trail->UpdatePointBox(p);
        }
        trail->GetVertexCount();
        trail->UpdateBounds(Matrix4x4f::identity);
        trail->GetStartColor();
        WriteStoredForm(*trail, again);
        DestroyObject(trail);
    }
    else
    {
        LineRenderer* line = NewObject<LineRenderer>();
        ReadStoredForm(bytes, *line);
        line->CheckConsistency();
        BuildLine(*line);
        line->UpdateBounds(Matrix4x4f::identity);
        WriteStoredForm(*line, again);
        DestroyObject(line);
    }
    return 0;
}
