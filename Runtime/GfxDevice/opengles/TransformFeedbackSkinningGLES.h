#pragma once
// GPU skinning through transform feedback: a generated vertex program
// blends the bone matrices of a pose buffer and the skinned vertices are
// captured into the output buffer with rasterisation off. The matrices reach
// the program as plain uniforms, a uniform buffer or a float texture,
// chosen per pose buffer by its bone count. Requests queue up and run in one
// batch, grouped by program.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class DataBufferGLES;
class GfxDeviceGLES;
class GLInterfaceGLES;
class Matrix4x4f;

enum TFMethodKind
{
    kTFMethodUniform = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2
};

class TFMethod
{
public:
    explicit TFMethod(int kind) : m_Kind(kind) {}
    virtual ~TFMethod() {}
    // Room for `count` floats to fill before Upload.
    virtual float* Prepare(size_t count) = 0;
    virtual void Upload() = 0;
    // `location`: the uniform location, block binding or texture unit the
    // program set up.
    virtual void Bind(GfxDeviceGLES& device, int location) = 0;
    virtual void AfterDraw(GfxDeviceGLES& device) = 0;
    virtual bool CanHandle(uint32_t boneCount) const = 0;
    int GetKind() const { return m_Kind; }

private:
    int m_Kind;
};

class UniformTFMethod : public TFMethod
{
public:
    UniformTFMethod() : TFMethod(kTFMethodUniform) {}
    float* Prepare(size_t count) override;
    void Upload() override {}
    void Bind(GfxDeviceGLES& device, int location) override;
    void AfterDraw(GfxDeviceGLES& device) override {}
    bool CanHandle(uint32_t boneCount) const override;
    static bool Fits(uint32_t boneCount);

private:
    dynamic_array<float> m_Values{kMemGfxDevice};
};

class UniformBufferTFMethod : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kTFMethodUniformBuffer) {}
    ~UniformBufferTFMethod() override;
    float* Prepare(size_t count) override;
    void Upload() override;
    void Bind(GfxDeviceGLES& device, int location) override;
    void AfterDraw(GfxDeviceGLES& device) override;
    bool CanHandle(uint32_t boneCount) const override;
    static bool Fits(uint32_t boneCount);
    DataBufferGLES* GetBuffer() const { return m_Buffer; }

private:
    DataBufferGLES* m_Buffer = nullptr;
    // Filled instead of a mapping where buffers cannot be mapped.
    dynamic_array<float> m_Staging{kMemGfxDevice};
    bool m_Mapped = false;
};

class TextureTFMethod : public TFMethod
{
public:
    enum { kRingSize = 3 };
    TextureTFMethod();
    ~TextureTFMethod() override;
    float* Prepare(size_t count) override;
    void Upload() override;
    void Bind(GfxDeviceGLES& device, int location) override;
    void AfterDraw(GfxDeviceGLES& device) override;
    bool CanHandle(uint32_t boneCount) const override;
    uint32_t GetTexture(int ring) const { return m_Textures[ring]; }
    int GetHeight(int ring) const { return m_Heights[ring]; }
    int GetRingIndex() const { return m_Ring; }

private:
    uint32_t m_Textures[kRingSize];
    int m_Heights[kRingSize];
    dynamic_array<float> m_Values{kMemGfxDevice};
    int m_Ring = 0;
    int m_Rows = 0;
};

class TransformFeedbackSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    TransformFeedbackSkinPoseBuffer() : GPUSkinPoseBuffer(0) {}
    ~TransformFeedbackSkinPoseBuffer() override;
    // Rounds the count up to a multiple of 8, picks (or keeps) the method
    // that serves it and uploads the first three rows of each matrix.
    void UploadMatrices(const Matrix4x4f* matrices, int boneCount);
    TFMethod* GetMethod() const { return m_Method; }

private:
    TFMethod* m_Method = nullptr;
};

// Program cache key of a request.
uint64_t TFSkinningProgramKey(uint32_t bonesPerVertex, uint32_t channelFlags, int methodKind, uint32_t boneCount);
// The vertex program text of a request (ES text at context levels 1 to 4).
core::string TFSkinningVertexSource(bool es, uint32_t boneCount, int methodKind, uint32_t bonesPerVertex,
                                    uint32_t channelFlags);

struct TFSkinningRequestGLES
{
    VertexStreamSource source;
    GfxBuffer* boneData;
    GfxBuffer* output;
    TransformFeedbackSkinPoseBuffer* pose;
    int vertexCount;
    int bonesPerVertex;
    uint32_t channelFlags;
};

// Builds (or finds) the request's program and queues it; with `runNow`
// runs every queued request.
void QueueTFSkinning(GfxDeviceGLES& device, const TFSkinningRequestGLES& request, bool runNow);
size_t GetQueuedTFSkinningCount();
size_t GetCachedTFSkinningProgramCount();
// Deletes the shared fragment shader and every cached program (device
// destruction, context recreation).
void ReleaseTFSkinningPrograms(GLInterfaceGLES& api);
