/*
 * Creates one object on demand or from a runtime callback and destroys it at clean-up, through
 * function pointers supplied by the typed wrapper. Initialize registers both callbacks with this
 * as their argument, so the holder must stay at its address while registered. Creation goes
 * through EnsureCreatedUntyped, and a null m_Object is the one sign that no object exists.
 */
#include "Runtime/Callbacks/RuntimeStatic.h"

#include <cstring>

namespace
{
void CopyName(char* destination, const char* source)
{
    size_t length = source ? strlen(source) : 0;
    // A 40-character name keeps its first 31; the buffers hold 32, which leaves room for the
    // closing zero.
    if (length > RuntimeStaticBase::kMaxNameLength)
        length = RuntimeStaticBase::kMaxNameLength;
    if (length)
        memcpy(destination, source, length);
    destination[length] = 0;
}
} // namespace

RuntimeStaticBase::RuntimeStaticBase(MemLabelId label, int alignment, CreateFunction create, DestroyFunction destroy)
    : m_Object(nullptr)
    , m_Label(label)
    , m_Alignment(alignment)
    , m_Create(create)
    , m_Destroy(destroy)
    , m_Mode(kRuntimeStaticCreateAtInitialization)
    , m_Registration(0)
    , m_Registered(false)
{
    m_AreaName[0] = 0;
    m_ObjectName[0] = 0;
}

RuntimeStaticBase::~RuntimeStaticBase()
{
    if (m_Registered)
        RegisterRuntimeInitializeAndCleanup::Unregister(m_Registration);
}

void RuntimeStaticBase::Initialize(const char* areaName, const char* objectName, int mode, int order)
{
    CopyName(m_AreaName, areaName);
    CopyName(m_ObjectName, objectName);
    m_Mode = mode;
    if (mode == kRuntimeStaticCreateAtOnce)
        EnsureCreatedUntyped();
    m_Registration = RegisterRuntimeInitializeAndCleanup::Register(&InitCallback, &CleanupCallback, order, this);
    m_Registered = true;
}

void* RuntimeStaticBase::EnsureCreatedUntyped()
{
    if (m_Object == nullptr)
        m_Object = m_Create(m_Label, m_Alignment);
    return m_Object;
}

void RuntimeStaticBase::DestroyObject()
{
    if (m_Object == nullptr)
        return;
    void* object = m_Object;
    // Cleared before the destroy call, so code run by the object's destructor already sees no
    // object and a nested DestroyObject returns early.
    m_Object = nullptr;
    m_Destroy(object, m_Label);
}

void RuntimeStaticBase::InitCallback(void* holder)
{
    RuntimeStaticBase* self = static_cast<RuntimeStaticBase*>(holder);
    if (self->m_Mode == kRuntimeStaticCreateAtInitialization)
        self->EnsureCreatedUntyped();
}

void RuntimeStaticBase::CleanupCallback(void* holder)
{
    static_cast<RuntimeStaticBase*>(holder)->DestroyObject();
}
