// The GL state cache of GLInterfaceGLES: every setter compares with the
// shadow state and reaches GL only for what changed.

#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// Stands for "GL's value is not known" in the shadow fields. No caller normally passes this
// number, so a field holding it differs from the next value set and that value reaches GL, even
// when it is 0.
const uint32_t kUnknownBinding = 0xFFFFFFFFu;
// The indexed slots share the one array m_BufferBindings with the plain targets, laid end to end:
// plain targets, uniform, transform feedback, storage, atomic counter. Uniform slot 2 is therefore
// entry kGLPlainBufferTargets + 2. A new group needs its own base here and room in the array.
const int kUniformSlotBase = kGLPlainBufferTargets;
const int kTransformFeedbackSlotBase = kUniformSlotBase + kGLMaxUniformBufferSlots;
const int kStorageSlotBase = kTransformFeedbackSlotBase + kGLMaxTransformFeedbackSlots;
const int kAtomicSlotBase = kStorageSlotBase + kGLMaxStorageBufferSlots;

// Fits a count from the caps to the fixed size of a shadow array. A negative count becomes 0, so
// the reset loops that use it do nothing.
int ClampCount(int count, int maximum)
{
    return count < 0 ? 0 : (count > maximum ? maximum : count);
}

// The count is exclusive: with 2 framebuffer bindings, 0 and 1 pass while 2 and -1 are logged and
// refused. Callers return at once on false, before GL or the shadow state has been touched.
bool ValidIndex(int index, int count, const char* what)
{
    if (index >= 0 && index < count)
        return true;
    char message[128];
    snprintf(message, sizeof(message), "GLES: %s %d is out of range", what, index);
    ErrorString(message);
    return false;
}

// Constant attribute values for attributes without a stream.
void ConstantAttributeValue(int vertexFormat, uint64_t offset, float value[4])
{
    // The offset does not address memory here, it picks a row. Format 0 has two rows, for offset 0
    // and for anything else. Other formats use offsets 0, 4 and 8 for rows 2, 3 and 4, and any
    // other offset gives zeros: format 1 with offset 8 yields 1, 1, 1, 1.
    static const float kValues[6][4] = {
        {0, 0, -1, 0}, {1, 0, 0, -1}, {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    int row;
    if (vertexFormat == 0)
        row = offset == 0 ? 0 : 1;
    else if (offset == 0)
        row = 2;
    else if (offset == 4)
        row = 3;
    else if (offset == 8)
        row = 4;
    else
        row = 5;
    // The size comes from the table row, 16 bytes. The value parameter is really a pointer, so its
    // own sizeof would give the pointer's size.
    memcpy(value, kValues[row], sizeof(kValues[row]));
}
} // namespace

// Turns a name and its context into the number handed to GL. GL numbers framebuffers and vertex
// arrays per context, so name 3 of one context may be a different object in another. Name 0 passes
// whatever its context.
uint32_t GLInterfaceGLES::ContextName(uint32_t name, uint64_t context) const
{
    // A stale name of another context must not bind that context's object.
    if (name != 0 && context != m_CurrentContext)
        return kUnknownBinding;
    return name;
}

// Holds a single callback: a second call replaces the first, and null turns the notification off.
// The user data is handed back unchanged, so it has to stay valid for as long as the callback is
// set.
void GLInterfaceGLES::SetVertexInputDirtyCallback(VertexInputDirtyCallback callback, void* userData)
{
    m_VertexInputDirty = callback;
    m_VertexInputDirtyUserData = userData;
}

void GLInterfaceGLES::SetFramebufferBoundCallback(FramebufferBoundCallback callback, void* userData)
{
    m_FramebufferBound = callback;
    m_FramebufferBoundUserData = userData;
}

// Each capability is one bit of m_EnableBits and one entry of kEnableCapGLES at the same index.
// The bit is updated even while caching is off, so the shadow is right once caching is turned on.
// The mask has 32 bits, which also limits the capability count.
void GLInterfaceGLES::SetEnabled(int bit, bool enabled)
{
    if (!ValidIndex(bit, kEnableCapCountGLES, "enable bit"))
        return;
    const uint32_t mask = 1u << bit;
    if (m_Caching && ((m_EnableBits & mask) != 0) == enabled)
        return;
    if (enabled)
    {
        m_EnableBits |= mask;
        glEnable(kEnableCapGLES[bit]);
    }
    else
    {
        m_EnableBits &= ~mask;
        glDisable(kEnableCapGLES[bit]);
    }
}

void GLInterfaceGLES::Enable(int bit) { SetEnabled(bit, true); }
void GLInterfaceGLES::Disable(int bit) { SetEnabled(bit, false); }

void GLInterfaceGLES::BindFramebuffer(int index, uint32_t name, uint64_t context)
{
    if (!ValidIndex(index, 2, "framebuffer binding"))
        return;
    // Compared whatever the caching flag: 0 over 0 is the same default
    // framebuffer in every context.
    const GLContextObjectGLES& cached = m_Framebuffers[index];
    if (name == 0 && cached.name == 0)
        return;
    if (name == cached.name && context == cached.context)
        return;
    const GLenum target = GetFramebufferTargetGLES(*m_EnumTables, index);
    const GLContextObjectGLES binding = {name, context};
    // Recorded before the callback runs, so a callback that asks for the current binding sees the
    // new one.
    m_Framebuffers[index] = binding;
    // GL_FRAMEBUFFER sets the draw and the read binding in one call, so both shadow entries have
    // to follow. Otherwise a later bind to the other index could be skipped against an outdated
    // entry.
    if (target == GL_FRAMEBUFFER)
        m_Framebuffers[0] = m_Framebuffers[1] = binding;
    glBindFramebuffer(target, ContextName(name, context));
    if (m_FramebufferBound != nullptr)
        m_FramebufferBound(m_FramebufferBoundUserData);
}

// Keeps an unordered list without duplicates. Marking twice changes nothing, and neither does
// unmarking a framebuffer that is not listed.
void GLInterfaceGLES::MarkScreenFramebuffer(GLContextObjectGLES framebuffer, bool screen)
{
    if (framebuffer.name == 0)
        return; // a window's own framebuffer is what a person sees: never skipped
    int at = 0;
    while (at < m_ScreenFramebufferCount && !(m_ScreenFramebuffers[at] == framebuffer))
        ++at;
    if (!screen)
    {
        // The last entry fills the gap: unmarking A in A, B, C leaves C, B. When the entry is
        // itself the last one, it is copied onto itself and the count drops.
        if (at < m_ScreenFramebufferCount)
            m_ScreenFramebuffers[at] = m_ScreenFramebuffers[--m_ScreenFramebufferCount];
        return;
    }
    if (at < m_ScreenFramebufferCount)
        return;
    if (m_ScreenFramebufferCount == (int)(sizeof(m_ScreenFramebuffers) / sizeof(m_ScreenFramebuffers[0])))
    {
        // Unmarked, it is drawn on every frame: slower, never wrong.
        WarningString("OpenGL ES: too many screen framebuffers; the newest is drawn on every frame");
        return;
    }
    m_ScreenFramebuffers[m_ScreenFramebufferCount++] = framebuffer;
}

// Works like MarkScreenFramebuffer, but the key is the name plus the texture flag. GL numbers
// textures and renderbuffers separately, so texture 5 and renderbuffer 5 can exist together and
// must not match each other.
void GLInterfaceGLES::MarkScreenAttachment(uint32_t name, bool texture, bool screen)
{
    if (name == 0)
        return;
    int at = 0;
    while (at < m_ScreenAttachmentCount &&
           !(m_ScreenAttachments[at].name == name && m_ScreenAttachments[at].texture == texture))
        ++at;
    if (!screen)
    {
        if (at < m_ScreenAttachmentCount)
            m_ScreenAttachments[at] = m_ScreenAttachments[--m_ScreenAttachmentCount];
        return;
    }
    if (at < m_ScreenAttachmentCount)
        return;
    if (m_ScreenAttachmentCount == (int)(sizeof(m_ScreenAttachments) / sizeof(m_ScreenAttachments[0])))
    {
        WarningString("OpenGL ES: too many screen buffers; the newest is drawn on every frame");
        return;
    }
    m_ScreenAttachments[m_ScreenAttachmentCount++] = ScreenAttachment{name, texture};
}

bool GLInterfaceGLES::IsScreenAttachment(uint32_t name, bool texture) const
{
    for (int i = 0; i < m_ScreenAttachmentCount; ++i)
        if (m_ScreenAttachments[i].name == name && m_ScreenAttachments[i].texture == texture)
            return true;
    return false;
}

bool GLInterfaceGLES::IsScreenFramebuffer(GLContextObjectGLES framebuffer) const
{
    for (int i = 0; i < m_ScreenFramebufferCount; ++i)
        if (m_ScreenFramebuffers[i] == framebuffer)
            return true;
    return false;
}

// True only when skipping is on, binding 0 is a marked framebuffer and rasterizer discard is off.
// With discard on, a draw writes no pixels but can still feed transform feedback, so it has to
// run.
bool GLInterfaceGLES::DropsScreenDraw() const
{
    return m_ScreenDrawsSkipped && !IsEnabledBit(kGLEnableRasterizerDiscard) && IsScreenFramebuffer(m_Framebuffers[0]);
}

// Counts reads of a marked framebuffer while its draws are being skipped, since such a read may
// not find the content those draws would have left. The read itself is not stopped.
void GLInterfaceGLES::NoteFramebufferRead(GLContextObjectGLES framebuffer)
{
    if (m_ScreenDrawsSkipped && IsScreenFramebuffer(framebuffer))
        m_SkippedScreenReads.fetch_add(1);
}

GLContextObjectGLES GLInterfaceGLES::GetFramebufferBinding(int index) const
{
    // A bad index gives the unknown marker without an error message, so a caller cannot mistake
    // the answer for framebuffer 0.
    if (index < 0 || index > 1)
        return GLContextObjectGLES{kUnknownBinding, kNoEAGLContext};
    return m_Framebuffers[index];
}

void GLInterfaceGLES::ActiveTexture(int unit)
{
    if (!ValidIndex(unit, kGLMaxTextureUnits, "texture unit"))
        return;
    if (m_Caching && m_ActiveTexture == unit)
        return;
    m_ActiveTexture = unit;
    glActiveTexture(GL_TEXTURE0 + unit);
}

// Works on whichever unit ActiveTexture selected last. Code that calls glActiveTexture directly
// must keep m_ActiveTexture in step, or the binding is recorded against the wrong unit.
void GLInterfaceGLES::BindTexture(uint32_t name, uint32_t target)
{
    if (m_ActiveTexture < 0)
    {
        // The active unit is unknown until a unit is selected; bind without
        // recording anything.
        glBindTexture(target, name);
        return;
    }
    GLTextureUnitGLES& unit = m_TextureUnits[m_ActiveTexture];
    if (m_Caching && unit.texture == name)
        return;
    unit.texture = name;
    unit.target = target;
    glBindTexture(target, name);
}

void GLInterfaceGLES::BindTextureOnUnit(int unit, uint32_t name, uint32_t target)
{
    if (!ValidIndex(unit, kGLMaxTextureUnits, "texture unit"))
        return;
    // The unit comes first because BindTexture has no unit argument. The unit stays selected
    // afterwards, and a later plain BindTexture goes to it.
    ActiveTexture(unit);
    BindTexture(name, target);
}

// glBindSampler takes the unit as an argument, so the active texture unit is neither needed nor
// changed.
void GLInterfaceGLES::BindSampler(int unit, uint32_t sampler)
{
    if (!ValidIndex(unit, kGLMaxTextureUnits, "texture unit"))
        return;
    if (m_Caching && m_TextureUnits[unit].sampler == sampler)
        return;
    m_TextureUnits[unit].sampler = sampler;
    glBindSampler((GLuint)unit, sampler);
}

// Returns the GL target really used, which can differ from the index asked for, so later calls on
// the buffer should use the result. It is returned even when the bind was skipped as already
// current; 0 means the index was refused.
uint32_t GLInterfaceGLES::BindBuffer(uint32_t name, int targetIndex)
{
    if (m_Caps != nullptr && !m_Caps->gles.hasBufferBindAnyTarget)
        targetIndex = m_Caps->gles.copyBufferKind;
    if (!ValidIndex(targetIndex, kBufferTargetCountGLES, "buffer target"))
        return 0;
    const GLenum target = kBufferTargetGLES[targetIndex];
    // Only the plain targets have an entry of their own. Entries from kGLPlainBufferTargets up
    // belong to the indexed slots, so a higher target index is not recorded and goes to GL on each
    // call.
    if (targetIndex < kGLPlainBufferTargets)
    {
        if (m_Caching && m_BufferBindings[targetIndex] == name)
            return target;
        m_BufferBindings[targetIndex] = name;
    }
    glBindBuffer(target, name);
    return target;
}

// Goes to GL without comparing first, whatever the caching flag. The recorded 0 lets a following
// BindBuffer of 0 on the same plain target be skipped.
uint32_t GLInterfaceGLES::UnbindBuffer(int targetIndex)
{
    if (m_Caps != nullptr && !m_Caps->gles.hasBufferBindAnyTarget)
        targetIndex = m_Caps->gles.copyBufferKind;
    if (!ValidIndex(targetIndex, kBufferTargetCountGLES, "buffer target"))
        return 0;
    if (targetIndex < kGLPlainBufferTargets)
        m_BufferBindings[targetIndex] = 0;
    const GLenum target = kBufferTargetGLES[targetIndex];
    glBindBuffer(target, 0);
    return target;
}

void GLInterfaceGLES::BindElementArrayBuffer(uint32_t name)
{
    if (m_Caching && m_BufferBindings[0] == name)
        return;
    m_BufferBindings[0] = name;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    // The element array binding is part of the vertex array object, so whoever tracks vertex input
    // is told. A bind skipped by the cache does not get here and raises no notification.
    if (m_VertexInputDirty != nullptr)
        m_VertexInputDirty(m_VertexInputDirtyUserData);
}

// Shared path of the four slot setters. The slot is checked against its own group's size, which
// keeps firstSlot + slot from running into the next group's entries. GL receives the bare slot,
// the shadow array the shifted one.
void GLInterfaceGLES::BindIndexedBuffer(uint32_t target, int firstSlot, int slotCount, int slot, uint32_t name)
{
    if (!ValidIndex(slot, slotCount, "buffer slot"))
        return;
    uint32_t& cached = m_BufferBindings[firstSlot + slot];
    if (m_Caching && cached == name)
        return;
    cached = name;
    glBindBufferBase(target, (GLuint)slot, name);
}

void GLInterfaceGLES::BindUniformBuffer(int slot, uint32_t name)
{
    BindIndexedBuffer(GL_UNIFORM_BUFFER, kUniformSlotBase, kGLMaxUniformBufferSlots, slot, name);
}

void GLInterfaceGLES::BindTransformFeedbackBuffer(int slot, uint32_t name)
{
    BindIndexedBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, kTransformFeedbackSlotBase, kGLMaxTransformFeedbackSlots, slot, name);
}

void GLInterfaceGLES::BindStorageBuffer(int slot, uint32_t name)
{
    BindIndexedBuffer(GL_SHADER_STORAGE_BUFFER, kStorageSlotBase, kGLMaxStorageBufferSlots, slot, name);
}

void GLInterfaceGLES::BindAtomicCounterBuffer(int slot, uint32_t name)
{
    BindIndexedBuffer(GL_ATOMIC_COUNTER_BUFFER, kAtomicSlotBase, kGLMaxAtomicCounterSlots, slot, name);
}

// Name 0 counts as equal whatever the context; any other name must match in both name and context.
// Name 4 of context A followed by name 4 of context B is thus a real change.
void GLInterfaceGLES::BindVertexArray(uint32_t name, uint64_t context)
{
    if (m_Caching && ((name == 0 && m_VertexArray.name == 0) || (name == m_VertexArray.name && context == m_VertexArray.context)))
        return;
    m_VertexArray = GLContextObjectGLES{name, context};
    glBindVertexArray(ContextName(name, context));
}

// Does no range check of its own: both callers validate the index before the shift by it.
void GLInterfaceGLES::SetAttributeArrayEnabled(int index, bool enabled)
{
    const uint32_t mask = 1u << index;
    if (m_Caching && ((m_EnabledAttributes & mask) != 0) == enabled)
        return;
    if (enabled)
    {
        m_EnabledAttributes |= mask;
        glEnableVertexAttribArray((GLuint)index);
    }
    else
    {
        m_EnabledAttributes &= ~mask;
        glDisableVertexAttribArray((GLuint)index);
    }
}

// A stride of 0 means the attribute has no stream: its array is disabled and a constant value is
// set. Any other stride enables the array and describes the buffer layout to GL.
void GLInterfaceGLES::SetVertexAttribute(int index, uint32_t buffer, int vertexFormat, int dimension, uint32_t stride, uint64_t offset)
{
    if (!ValidIndex(index, kGLMaxVertexAttributes, "vertex attribute") ||
        !ValidIndex(vertexFormat, kVertexFormatCountGLES, "vertex format"))
        return;
    // Comes before the record comparison because DisableVertexAttribute leaves the record in
    // place. Setting the same layout again after a disable must still enable the array, although
    // the rest can be skipped.
    SetAttributeArrayEnabled(index, stride != 0);

    GLVertexAttributeGLES record;
    memset(&record, 0, sizeof(record));
    record.buffer = buffer;
    record.format = (uint16_t)vertexFormat;
    record.dimension = (uint8_t)dimension;
    record.stride = stride;
    record.offset = offset;
    GLVertexAttributeGLES& cached = m_Attributes[index];
    if (m_Caching && cached.buffer == record.buffer && cached.format == record.format &&
        cached.dimension == record.dimension && cached.stride == record.stride && cached.offset == record.offset)
        return;
    cached = record;
    BindBuffer(buffer, 1);

    if (stride != 0)
    {
        const VertexFormatDescGLES& desc = GetVertexFormatDescGLES(*m_EnumTables, vertexFormat);
        // With a buffer bound, GL reads this pointer argument as a byte offset into the buffer, so
        // the number is cast and never dereferenced here.
        const void* pointer = reinterpret_cast<const void*>((uintptr_t)offset);
        if (desc.flags & kVertexFormatFlagInteger)
            glVertexAttribIPointer((GLuint)index, dimension, desc.type, (GLsizei)stride, pointer);
        else
            glVertexAttribPointer((GLuint)index, dimension, desc.type, (desc.flags & kVertexFormatFlagNormalized) ? GL_TRUE : GL_FALSE,
                                  (GLsizei)stride, pointer);
        return;
    }
    float value[4];
    ConstantAttributeValue(vertexFormat, offset, value);
    // GL uses this value only while the attribute's array is disabled, which the stride of 0 has
    // already brought about above.
    glVertexAttrib4fv((GLuint)index, value);
}

// Changes only the array flag. GL keeps the pointer of a disabled array, so the record in
// m_Attributes still describes it.
void GLInterfaceGLES::DisableVertexAttribute(int index)
{
    if (!ValidIndex(index, kGLMaxVertexAttributes, "vertex attribute"))
        return;
    SetAttributeArrayEnabled(index, false);
}

void GLInterfaceGLES::SetPatchVertices(int count)
{
    if (m_Caching && m_PatchVertices == (uint32_t)count)
        return;
    m_PatchVertices = (uint32_t)count;
    // The entry point can be null where tessellation is not available. The count is recorded all
    // the same.
    if (glPatchParameteri != nullptr)
        glPatchParameteri(GL_PATCH_VERTICES, count);
}

void GLInterfaceGLES::SetStencilState(const DeviceStencilStateGLES* state, int reference)
{
    if (state == nullptr)
    {
        ErrorString("GLES: no stencil state to apply");
        return;
    }
    // Compared by address and whatever the caching flag, so the state behind the pointer must not
    // change while it is current. A change of reference alone is enough to send everything again.
    // ResetState clears the pointer to force the next call through.
    if (state == m_StencilState && (uint32_t)reference == m_StencilReference)
        return;
    m_StencilState = state;
    m_StencilReference = (uint32_t)reference;
    SetEnabled(kGLEnableStencilTest, state->sourceState.stencilEnable != 0);
    const GLuint readMask = state->sourceState.readMask;
    // The reference and read mask are shared by both faces; only the functions and operations
    // differ between front and back.
    glStencilFuncSeparate(GL_FRONT, state->stencilFuncFront, reference, readMask);
    glStencilOpSeparate(GL_FRONT, state->stencilFailOpFront, state->stencilZFailOpFront, state->stencilPassOpFront);
    glStencilFuncSeparate(GL_BACK, state->stencilFuncBack, reference, readMask);
    glStencilOpSeparate(GL_BACK, state->stencilFailOpBack, state->stencilZFailOpBack, state->stencilPassOpBack);
    glStencilMask(state->sourceState.writeMask);
    m_StencilWriteMask = state->sourceState.writeMask;
}

void GLInterfaceGLES::SetPolygonMode(bool wireframe)
{
    if (m_Caps == nullptr || !m_Caps->gles.hasPolygonMode || glPolygonMode == nullptr)
        return;
    if (m_Caching && (m_PolygonMode != 0) == wireframe)
        return;
    m_PolygonMode = wireframe ? 1 : 0;
    // Polygon offset has a separate switch for lines, so it is turned on and off together with
    // line drawing.
    SetEnabled(kGLEnablePolygonOffsetLine, wireframe);
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

// Mode 0 turns culling off, 1 culls front faces and 2 back faces. Going from 1 to 2 with caching
// on makes one GL call, glCullFace, because SetEnabled finds culling already on.
void GLInterfaceGLES::SetCullMode(int mode)
{
    if (mode < 0 || mode > 2)
    {
        ErrorString("GLES: unknown cull mode");
        return;
    }
    if (m_Caching && m_CullMode == (uint32_t)mode)
        return;
    m_CullMode = (uint32_t)mode;
    if (mode == 0)
    {
        SetEnabled(kGLEnableCullFace, false);
        return;
    }
    glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
    SetEnabled(kGLEnableCullFace, true);
}

void GLInterfaceGLES::SetClipDistances(uint32_t mask)
{
    if (m_Caps == nullptr || !m_Caps->gles.hasClipDistance)
        return;
    if (m_Caching && m_ClipDistances == mask)
        return;
    // With caching on, only bits that differ are visited: going from mask 3 to mask 6 gives 5, so
    // distance 0 is disabled, distance 2 enabled and distance 1 left alone. With caching off, the
    // low eight are sent regardless, plus any higher bit in the old or new mask.
    const uint32_t changed = m_Caching ? (m_ClipDistances ^ mask) : (m_ClipDistances | mask | 0xFFu);
    m_ClipDistances = mask;
    // The loop ends as soon as no changed bit is left above the current one, so a changed value of
    // 5 stops after bit 2.
    for (int bit = 0; bit < 32 && (changed >> bit) != 0; ++bit)
    {
        if (((changed >> bit) & 1u) == 0)
            continue;
        if ((mask >> bit) & 1u)
            glEnable(GL_CLIP_DISTANCE0 + bit);
        else
            glDisable(GL_CLIP_DISTANCE0 + bit);
    }
}

GLContextObjectGLES GLInterfaceGLES::CreateFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    // The name is stored with the context it was made in, which is what ContextName later checks.
    // It is not bound here.
    return GLContextObjectGLES{name, m_CurrentContext};
}

GLContextObjectGLES GLInterfaceGLES::CreateVertexArray()
{
    GLuint name = 0;
    if (glGenVertexArrays != nullptr)
        glGenVertexArrays(1, &name);
    // Without vertex array support the name stays 0, which stands for the default vertex array.
    return GLContextObjectGLES{name, m_CurrentContext};
}

// A name from another context is asked about as the unknown marker, so it is not confused with a
// vertex array of the same number in the current one.
bool GLInterfaceGLES::IsVertexArray(uint32_t name, uint64_t context)
{
    if (glIsVertexArray == nullptr)
        return false;
    return glIsVertexArray(ContextName(name, context)) == GL_TRUE;
}

void GLInterfaceGLES::DeleteFramebuffer(GLContextObjectGLES& framebuffer, GLContextObjectGLES defaultFramebuffer)
{
    // The second condition recognises the marker written at the end of this method, so deleting
    // the same variable twice does nothing the second time.
    if (framebuffer.name == 0 || (framebuffer.name == kUnknownBinding && framebuffer.context == kNoEAGLContext))
        return;
    // Deleting the default framebuffer itself cannot fall back to it, so name 0 is used. Its
    // context value does not matter, because ContextName lets 0 through.
    const GLContextObjectGLES fallback =
        framebuffer == defaultFramebuffer ? GLContextObjectGLES{0, ~0ull} : defaultFramebuffer;
    // Rebinding goes before the delete. GL falls back to 0 by itself when a bound framebuffer is
    // deleted, and the shadow entries would still hold the old name. Where one target serves both
    // bindings, this call already replaces entry 1 and the next test fails.
    if (m_Framebuffers[0] == framebuffer)
        BindFramebuffer(0, fallback.name, fallback.context);
    if (m_Framebuffers[1] == framebuffer)
        BindFramebuffer(1, fallback.name, fallback.context);
    MarkScreenFramebuffer(framebuffer, false);
    ForgetClearedStencil();
    // For a framebuffer of another context this is the unknown marker, so the current context's
    // object with the same number is not deleted.
    const GLuint name = ContextName(framebuffer.name, framebuffer.context);
    glDeleteFramebuffers(1, &name);
    framebuffer = GLContextObjectGLES{kUnknownBinding, kNoEAGLContext};
}

// Sets the GL bindings to 0 but marks the shadow entries unknown, so the next bind of any name, 0
// included, goes to GL once. Targets and slots are touched only as far as the caps report them.
void GLInterfaceGLES::ResetBuffers()
{
    const GraphicsCaps& caps = *m_Caps;
    ResetRememberedArrayBufferGLES();
    for (int i = 0; i < kGLPlainBufferTargets; ++i)
        m_BufferBindings[i] = kUnknownBinding;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (caps.gles.hasDrawIndirect)
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (caps.gles.hasCopyBuffer)
    {
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    const int uniformSlots = ClampCount(caps.gles.maxUniformBufferBindings, kGLMaxUniformBufferSlots);
    for (int i = 0; i < uniformSlots; ++i)
    {
        m_BufferBindings[kUniformSlotBase + i] = kUnknownBinding;
        glBindBufferBase(GL_UNIFORM_BUFFER, (GLuint)i, 0);
    }
    m_PatchVertices = kUnknownBinding;
    const int feedbackSlots = ClampCount(caps.gles.maxTransformFeedbackBuffers, kGLMaxTransformFeedbackSlots);
    for (int i = 0; i < feedbackSlots; ++i)
    {
        m_BufferBindings[kTransformFeedbackSlotBase + i] = kUnknownBinding;
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, (GLuint)i, 0);
    }
    // Storage, atomic counter and dispatch indirect bindings come with compute, so without it
    // their GL calls are not made.
    if ((caps.featureFlags & kGfxFeatureCompute) == 0)
        return;
    const int storageSlots = ClampCount(caps.gles.maxShaderStorageBufferBindings, kGLMaxStorageBufferSlots);
    for (int i = 0; i < storageSlots; ++i)
    {
        m_BufferBindings[kStorageSlotBase + i] = kUnknownBinding;
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, (GLuint)i, 0);
    }
    const int atomicSlots = ClampCount(caps.gles.maxAtomicCounterBufferBindings, kGLMaxAtomicCounterSlots);
    for (int i = 0; i < atomicSlots; ++i)
    {
        m_BufferBindings[kAtomicSlotBase + i] = kUnknownBinding;
        glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, (GLuint)i, 0);
    }
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
}

void GLInterfaceGLES::ResetTextureUnits()
{
    const int units = ClampCount(m_Caps->maxTextureUnits, kGLMaxTextureUnits);
    // Covers the whole array, also units beyond the reported count, and does so even without
    // sampler objects. The next BindSampler on a unit therefore reaches GL.
    for (GLTextureUnitGLES& unit : m_TextureUnits)
        unit.sampler = kUnknownBinding;
    if (m_Caps->gles.hasSamplerObjects)
        for (int i = 0; i < units; ++i)
            glBindSampler((GLuint)i, 0);
    m_ActiveTexture = -1;
    // Runs downwards so that unit 0 is the selected one at the end. With no units at all,
    // m_ActiveTexture stays -1 and BindTexture records nothing.
    for (int i = units - 1; i >= 0; --i)
    {
        m_TextureUnits[i].texture = 0;
        m_TextureUnits[i].target = GL_TEXTURE_2D;
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_ActiveTexture = i;
    }
}

// Brings GL and the shadow state to one known start, for a context that is already current on the
// calling thread. The caps must be set first, as the helpers read them without a check.
void GLInterfaceGLES::ResetState(const GLContextDefaultsGLES& defaults)
{
    if (m_Caps == nullptr)
    {
        ErrorString("GLES: the GL state cannot be reset before the interface is initialised");
        return;
    }
    const GraphicsCaps& caps = *m_Caps;
    const int level = caps.gles.level;
    // Read before any bind, because ContextName compares against it: with an old value, the
    // default framebuffer given below would be taken for another context's.
    m_CurrentContext = GetCurrentEAGLContext();
    m_OwningThread = (uint64_t)CurrentThreadID();
    // Caching stays off until the end, so the setters used below send their value to GL even when
    // the shadow state seems to match.
    m_Caching = 0;
    m_EnableBits = 0;

    glDisable(GL_DEPTH_TEST);
    Disable(kGLEnableBlend);
    Disable(kGLEnableSampleAlphaToCoverage);
    Disable(kGLEnableStencilTest);
    Disable(kGLEnablePolygonOffsetFill);
    Disable(kGLEnableScissorTest);
    if (caps.gles.hasSRGBWriteControl)
        Disable(kGLEnableFramebufferSRGB);
    Enable(kGLEnableDither);
    if (IsDesktopGLContextLevel(level) && caps.hasMultiSample)
        Enable(kGLEnableMultisample);
    if (caps.gles.hasSeamlessCubemap)
        Enable(kGLEnableTextureCubeMapSeamless);
    if (caps.gles.hasProgramPointSize)
        Enable(kGLEnableProgramPointSize);

    // Depth testing is switched on, but with writes off and GL_ALWAYS it neither rejects a pixel
    // nor changes the depth buffer.
    glDepthMask(GL_FALSE);
    Enable(kGLEnableDepthTest);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(255);
    m_StencilWriteMask = 255;
    // The stencil state applied before is gone from GL: the next one set,
    // even the same, reaches GL again.
    m_StencilState = nullptr;
    ForgetClearedStencil();

    SetCullMode(2);
    glFrontFace(GL_CW);
    SetPolygonMode(false);
    SetClipDistances(0);

    ResetTextureUnits();
    ResetBuffers();
    m_Program = 0;
    m_ProgramHasTessellation = 0;
    glUseProgram(0);

    // ES 2.0 has no GL_UNPACK_ROW_LENGTH and would raise a GL error, hence the level check.
    if (level >= kGLContextLevelES30)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows are tightly packed in both directions. A row of 3 RGB pixels takes 9 bytes, where GL's
    // default alignment of 4 would make it 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // BindFramebuffer compares even with caching off, so the entries must be made unknown first or
    // an equal old name would keep the bind from GL.
    m_Framebuffers[0] = m_Framebuffers[1] = GLContextObjectGLES{kUnknownBinding, kNoEAGLContext};
    BindFramebuffer(0, defaults.defaultFramebuffer.name, defaults.defaultFramebuffer.context);
    BindFramebuffer(1, 0, m_CurrentContext);

    m_DefaultVertexArray = defaults.defaultVertexArray;
    if (caps.gles.hasVertexArrayObject && glBindVertexArray != nullptr)
    {
        m_VertexArray = GLContextObjectGLES{kUnknownBinding, kNoEAGLContext};
        // The vertex array is bound before the attributes are reset, because the enable flags of
        // the arrays belong to the bound vertex array.
        BindVertexArray(m_DefaultVertexArray.name, m_DefaultVertexArray.context);
    }

    const int attributes = ClampCount(caps.gles.maxAttributes, kGLMaxVertexAttributes);
    for (int i = 0; i < attributes; ++i)
        glDisableVertexAttribArray((GLuint)i);
    m_EnabledAttributes = 0;
    memset(m_Attributes, 0, sizeof(m_Attributes));
    // Turned on last, once the shadow fields have been filled in; from here on the setters may
    // skip calls.
    m_Caching = 1;
}
