#pragma once
// Basic vocabulary of the managed runtime: handles, element-type codes and
// the attribute words of types, fields and methods.

#include <cstdint>

class XentraObject;
class XentraString;
class XentraArray;
class XentraList;
class XentraException;
class XentraDelegate;
class XentraReflectionType;
class XentraClass;
class XentraField;
class XentraMethod;
class XentraImage;
class XentraAssembly;
class XentraDomain;
class XentraThread;
struct XentraType;

// Element-type codes of type records (the numbering of the common
// intermediate language's signatures).
enum XentraTypeCode : uint8_t
{
    kXentraTypeEnd = 0x00,
    kXentraTypeVoid = 0x01,
    kXentraTypeBoolean = 0x02,
    kXentraTypeChar = 0x03,
    kXentraTypeI1 = 0x04,
    kXentraTypeU1 = 0x05,
    kXentraTypeI2 = 0x06,
    kXentraTypeU2 = 0x07,
    kXentraTypeI4 = 0x08,
    kXentraTypeU4 = 0x09,
    kXentraTypeI8 = 0x0a,
    kXentraTypeU8 = 0x0b,
    kXentraTypeR4 = 0x0c,
    kXentraTypeR8 = 0x0d,
    kXentraTypeString = 0x0e,
    kXentraTypePtr = 0x0f,
    kXentraTypeByRef = 0x10,
    kXentraTypeValueType = 0x11,
    kXentraTypeClass = 0x12,
    kXentraTypeVar = 0x13,
    kXentraTypeArray = 0x14,
    kXentraTypeGenericInst = 0x15,
    kXentraTypeTypedByRef = 0x16,
    kXentraTypeI = 0x18,
    kXentraTypeU = 0x19,
    kXentraTypeFnPtr = 0x1b,
    kXentraTypeObject = 0x1c,
    kXentraTypeSzArray = 0x1d,
    kXentraTypeMVar = 0x1e
};

// Type attribute word.
enum : uint32_t
{
    kXentraTypeAttrPublic = 0x1,
    kXentraTypeAttrNestedPublic = 0x2,
    kXentraTypeAttrInterface = 0x20,
    kXentraTypeAttrAbstract = 0x80,
    kXentraTypeAttrSealed = 0x100,
    kXentraTypeAttrSerializable = 0x2000
};

// Field attribute word; (flags & kXentraFieldAccessMask) == kXentraFieldPublic
// for public fields.
enum : uint16_t
{
    kXentraFieldAccessMask = 0x7,
    kXentraFieldPrivate = 0x1,
    kXentraFieldFamily = 0x4,
    kXentraFieldPublic = 0x6,
    kXentraFieldStatic = 0x10,
    kXentraFieldInitOnly = 0x20,
    kXentraFieldLiteral = 0x40,
    kXentraFieldNotSerialized = 0x80,
    kXentraFieldSpecialName = 0x200,
    kXentraFieldRTSpecialName = 0x400
};

// Method attribute word.
enum : uint16_t
{
    kXentraMethodPrivate = 0x1,
    kXentraMethodPublic = 0x6,
    kXentraMethodStatic = 0x10,
    kXentraMethodVirtual = 0x40,
    kXentraMethodAbstract = 0x400,
    kXentraMethodSpecialName = 0x800
};

// Fills an image with its classes; runs once, when the assembly is first
// opened.
typedef void (*XentraAssemblyRegisterFn)(XentraImage* image);

// A runtime GC handle; kXentraNoHandle means none.
typedef uint32_t XentraGCHandle;
enum : uint32_t { kXentraNoHandle = 0xffffffffu };

// The function behind a method: calls it on the target (an object, or the
// address of an unboxed value for value-type methods, null for static
// methods) with one pointer per argument, and returns the result (boxed for
// value types, null for void). Managed exceptions leave it as
// XentraManagedException; only xentra_runtime_invoke catches them.
typedef XentraObject* (*XentraInvoker)(const XentraMethod* method, void* target, void** args);
// A registered C++ function called with the target as its one argument.
typedef void (*XentraDirectCall)(void* target);
