/*
 * Keeps one record for each GL context and moves the GL interface between them. MakeCurrent points
 * the interface at a context, finds or creates its record, then resets the GL state to that
 * record's default framebuffer and vertex array. The first record made becomes the master and
 * stays so. The getters answer for the current record, so MakeCurrent has to run before
 * GetFramebufferCache, which dereferences that record without a check.
 */
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"

namespace
{
// Null caps count as no support, so the pointer is tested before the flag behind it is read.
bool HasVertexArrays(const GLInterfaceGLES& api)
{
    return api.GetCaps() != nullptr && api.GetCaps()->gles.hasVertexArrayObject && api.glGenVertexArrays != nullptr;
}

// A generated name becomes a vertex array object only when first bound; until
// then the driver would not recognise it and it would be made again.
GLContextObjectGLES CreateBoundVertexArray(GLInterfaceGLES& api)
{
    const GLContextObjectGLES vertexArray = api.CreateVertexArray();
    api.BindVertexArray(vertexArray.name, vertexArray.context);
    return vertexArray;
}
} // namespace

ContextRegistryGLES::ContextRegistryGLES(GLInterfaceGLES& api)
    : m_Api(api)
    , m_CurrentContext(kNoEAGLContext)
    , m_Current(nullptr)
    , m_MasterContext(kNoEAGLContext)
    , m_Master(nullptr)
    , m_Hooks(VELMO_NEW(FramebufferCacheHooksGLES, kMemGfxDevice))
{
}

ContextRegistryGLES::~ContextRegistryGLES()
{
    // The cache goes first, while the record that holds its pointer still exists.
    for (auto& entry : m_Records)
    {
        VELMO_DELETE(entry.second->framebuffers, kMemGfxDevice);
        VELMO_DELETE(entry.second, kMemGfxDevice);
    }
    m_Records.clear();
    VELMO_DELETE(m_Hooks, kMemGfxDevice);
}

// The stored hooks serve caches made later; the loop brings the existing ones up to date.
void ContextRegistryGLES::SetFramebufferHooks(const FramebufferCacheHooksGLES& hooks)
{
    *m_Hooks = hooks;
    for (auto& entry : m_Records)
        entry.second->framebuffers->SetHooks(hooks);
}

ContextRecordGLES* ContextRegistryGLES::CreateRecord(uint64_t context)
{
    ContextRecordGLES* record = VELMO_NEW(ContextRecordGLES, kMemGfxDevice);
    record->context = context;
    record->api = &m_Api;
    record->framebuffers = VELMO_NEW(FramebufferCacheGLES, kMemGfxDevice, m_Api, this);
    record->framebuffers->SetHooks(*m_Hooks);
    record->defaultVertexArray = GLContextObjectGLES{0, ~0ull};
    // MakeCurrent has already called SetContext, so the vertex array is generated in the context
    // this record stands for.
    if (HasVertexArrays(m_Api))
        record->defaultVertexArray = CreateBoundVertexArray(m_Api);
    m_Records[context] = record;
    if (m_Master == nullptr)
    {
        m_Master = record;
        m_MasterContext = context;
    }
    return record;
}

void ContextRegistryGLES::ResetState()
{
    m_Api.ResetState(GetStateDefaults());
}

ContextRecordGLES* ContextRegistryGLES::MakeCurrent(uint64_t context)
{
    // With records present, the thread constant selects the master record, whichever context the
    // thread has. With none, control falls through and the first record is created under the key 1
    // and becomes the master.
    if (context == kCurrentThreadContextGLES)
    {
        m_Api.SetContext(GetCurrentEAGLContext());
        if (!m_Records.empty())
        {
            m_Current = m_Master;
            m_CurrentContext = m_MasterContext;
            ResetState();
            return m_Current;
        }
    }
    else
        m_Api.SetContext(context);

    // A repeated context skips the map lookup but still gets the state reset below.
    if (m_Current == nullptr || context != m_CurrentContext)
    {
        auto it = m_Records.find(context);
        ContextRecordGLES* record = it != m_Records.end() ? it->second : CreateRecord(context);
        m_Current = record;
        m_CurrentContext = context;
    }
    ResetState();
    return m_Current;
}

FramebufferCacheGLES& ContextRegistryGLES::GetFramebufferCache()
{
    return *m_Current->framebuffers;
}

GLContextObjectGLES ContextRegistryGLES::GetDefaultVertexArray()
{
    if (m_Current == nullptr)
        return GLContextObjectGLES{0, ~0ull};
    GLContextObjectGLES& vertexArray = m_Current->defaultVertexArray;
    // The name is tested at each call, and a replacement is stored in the record through the
    // reference.
    if (HasVertexArrays(m_Api) && !m_Api.IsVertexArray(vertexArray.name, vertexArray.context))
        vertexArray = CreateBoundVertexArray(m_Api);
    return vertexArray;
}

GLContextObjectGLES ContextRegistryGLES::GetDefaultFramebuffer()
{
    if (m_Current == nullptr)
        return GLContextObjectGLES{0, m_Api.GetCurrentContext()};
    return m_Current->framebuffers->GetDefaultFramebuffer();
}

GLContextDefaultsGLES ContextRegistryGLES::GetStateDefaults()
{
    return GLContextDefaultsGLES{GetDefaultFramebuffer(), GetDefaultVertexArray()};
}

void ContextRegistryGLES::NotifySurfaceDestroyed(RenderSurfaceGLES* surface)
{
    for (auto& entry : m_Records)
        if (entry.second != m_Current)
            entry.second->framebuffers->NoteForeignSurfaceDestroyed(surface);
}

void ContextRegistryGLES::RefreshVertexArrays()
{
    if (!HasVertexArrays(m_Api))
        return;
    for (auto& entry : m_Records)
        if (entry.second == m_Current)
            entry.second->defaultVertexArray = CreateBoundVertexArray(m_Api);
}

void ContextRegistryGLES::ReleaseAll()
{
    for (auto& entry : m_Records)
    {
        entry.second->framebuffers->ClearFramebuffers();
        m_Api.BindVertexArray(entry.second->defaultVertexArray.name, entry.second->defaultVertexArray.context);
    }
    // Records and master stay, so the next MakeCurrent of a known context finds its old record
    // again.
    m_Current = nullptr;
    m_CurrentContext = kNoEAGLContext;
}
