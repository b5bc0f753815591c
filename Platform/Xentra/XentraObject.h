#pragma once
// Memory layouts of managed objects. Native code relies on these offsets:
// a 16-byte header (C++ vtable pointer, class pointer), an engine object's
// native pointer at 16, an array's length at 24 and elements from 32, a
// string's length at 16 and UTF-16 text from 20, a list's items at 16, count
// at 24 and version at 28, a boxed value at 16.
//
// Managed classes are C++ classes deriving from XentraObject with single
// inheritance, so a class's fields follow its base's in declaration order.
// Objects are made only by the runtime (xentra_object_new and friends); the
// C++ constructor of a managed class sets its field initialisers and must not
// call into the engine or raise; the managed parameterless constructor is a
// registered method (see XentraRegistration.h).

#include <cstddef>
#include <cstdint>

#include "Platform/Xentra/XentraTypes.h"

class XentraObject
{
public:
    XentraClass* GetClass() const { return m_Class; }
    // The managed finalizer; runs on the runtime's finalizer thread (or in a
    // collection's caller) once the object is unreachable, for classes that
    // override it or have a C++ destructor.
    virtual void Finalize() {}

    // Leaves the class pointer to the allocator.
    XentraObject() {}

private:
    friend struct XentraObjectAccess;
    XentraClass* m_Class; // set by the allocator after construction
};

// The runtime's single writer of the class pointer.
struct XentraObjectAccess
{
    static void SetClass(XentraObject* o, XentraClass* k) { o->m_Class = k; }
};

class XentraString : public XentraObject
{
public:
    int32_t GetLength() const { return m_Length; }
    char16_t* GetChars() { return m_Chars; }
    const char16_t* GetChars() const { return m_Chars; }

private:
    friend struct XentraStringAccess;
    int32_t m_Length;
    char16_t m_Chars[2]; // m_Length units follow, then a terminating 0
};

class XentraArray : public XentraObject
{
public:
    enum { kElementsOffset = 32 };
    uint32_t GetLength() const { return static_cast<uint32_t>(m_Length); }
    void* GetElements() { return reinterpret_cast<char*>(this) + kElementsOffset; }
    const void* GetElements() const { return reinterpret_cast<const char*>(this) + kElementsOffset; }

private:
    friend struct XentraArrayAccess;
    void* m_Bounds;     // null for one-dimensional arrays
    uintptr_t m_Length; // read as 32 bits by native code
};

// System.Collections.Generic.List`1: the item array, the count and the
// version that enumerators compare.
class XentraList : public XentraObject
{
public:
    XentraArray* items;
    int32_t size;
    int32_t version;

    // Where a list made with its first items keeps them, right after
    // itself, until it grows: a reader that expects them there can reach
    // them without waiting for the list's own fields.
    const XentraArray* FirstItemsPlace() const { return reinterpret_cast<const XentraArray*>(this + 1); }
};

class XentraException : public XentraObject
{
public:
    XentraString* message;
    XentraString* stackTrace;    // recorded at the first raise; read through xentra_exception_get_stack_trace
    XentraException* inner;
};

class XentraArgumentException : public XentraException
{
public:
    XentraString* paramName;
};

// System.Type objects: one per class, made on first request and kept.
class XentraReflectionType : public XentraObject
{
public:
    XentraClass* klass;
};

// System.Delegate: a method bound to a target (null for static methods).
// A combined delegate keeps its members, in call order, in invocationList.
class XentraDelegate : public XentraObject
{
public:
    XentraObject* target;
    const XentraMethod* method;
    XentraArray* invocationList;
};

class XentraMulticastDelegate : public XentraDelegate
{
};

// System.Attribute: custom attributes are classes deriving from it; those
// with arguments are attached to members as objects.
class XentraAttributeObject : public XentraObject
{
};

// System.Runtime.CompilerServices.FixedBufferAttribute: a fixed-size buffer
// field of length elements of elementType.
class XentraFixedBufferAttribute : public XentraAttributeObject
{
public:
    XentraReflectionType* elementType;
    int32_t length;
};

// System.ObsoleteAttribute: a member or class kept for old code, with the
// message that names its replacement; an error one refuses any use at
// compile time, the others warn.
class XentraObsoleteAttribute : public XentraAttributeObject
{
public:
    XentraString* message = nullptr;
    bool error = false;
    void Construct() {}
    void ConstructWithMessage(XentraString* text) { message = text; }
    void ConstructWithMessageAndError(XentraString* text, bool isError)
    {
        message = text;
        error = isError;
    }
    XentraString* get_Message() const { return message; }
    bool get_IsError() const { return error; }
};

// System.Collections.IEnumerator. A managed class that derives from it in
// C++ implements the interface through these virtual functions.
class XentraIEnumerator : public XentraObject
{
public:
    virtual bool MoveNext() = 0;
    virtual XentraObject* get_Current() = 0;
    virtual void Reset() {}
};

// System.IO.Stream: the abstract byte stream. A managed class that derives
// from it in C++ overrides what it supports; the base reads and seeks
// nothing. Origins are System.IO.SeekOrigin's: 0 begin, 1 current, 2 end.
class XentraStream : public XentraObject
{
public:
    virtual bool get_CanRead() { return false; }
    virtual bool get_CanSeek() { return false; }
    virtual int64_t get_Length() { return 0; }
    // The number of bytes read into buffer[offset..offset+count).
    virtual int32_t Read(XentraArray* buffer, int32_t offset, int32_t count) { return 0; }
    // The new position.
    virtual int64_t Seek(int64_t offset, int32_t origin) { return 0; }
    // Writing streams (XentraCorlibIO.h) override these; the base refuses to
    // write with System.NotSupportedException.
    virtual bool get_CanWrite() { return false; }
    virtual int64_t get_Position() { return Seek(0, 1); }
    virtual void set_Position(int64_t position) { Seek(position, 0); }
    virtual void Write(XentraArray* buffer, int32_t offset, int32_t count);
    virtual void SetLength(int64_t length);
    virtual void Flush() {}
    virtual void Close() {}
};

// The C++ exception that carries a managed exception through native frames
// between the raise and the invoker that catches it. The managed object is
// kept through a strong GC handle, because the C++ exception's own storage is
// not scanned by the collector.
class XentraManagedException
{
public:
    // A handle the catcher frees, or (owned false) one that outlives the
    // raise, as the runtime's own out-of-memory exception has it.
    explicit XentraManagedException(XentraGCHandle handle, bool owned = true) : m_Handle(handle), m_Owned(owned) {}
    // The managed exception; frees an owned handle (call once, in the catcher).
    XentraException* Take();

private:
    XentraGCHandle m_Handle;
    bool m_Owned;
};

static_assert(sizeof(XentraObject) == 16, "16-byte object header");
