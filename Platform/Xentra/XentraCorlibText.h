#pragma once
// The core library's text output and its object stack: System.Text.Encoding
// (the shared UTF-8 encoding), System.IO.TextWriter, System.Console and
// System.Collections.Stack.
//
// A text writer derives from XentraTextWriter and overrides WriteChar and,
// where it can write a whole text at once, WriteString: every other write
// ends in one of those two (numbers, booleans and objects as their text,
// WriteLine as the text followed by the line break in one WriteString).

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

// System.Text.Encoding
class XentraEncoding : public XentraObject
{
public:
    // The shared UTF-8 encoding (System.Text.Encoding.UTF8), made on first
    // use; null only when memory runs out.
    static XentraEncoding* GetUTF8();
    // The encoding's name as the web knows it ("utf-8").
    virtual XentraString* get_WebName() = 0;
    // The name for mail headers (RFC 2047 encoded words).
    virtual XentraString* get_HeaderName() { return get_WebName(); }
    virtual int32_t get_CodePage() = 0;
    // The text's bytes, and the text of bytes (UTF-8 here); null raises
    // System.ArgumentNullException. Other encodings are in XentraEncodings.h.
    virtual XentraArray* GetBytes(XentraString* text);
    virtual XentraString* GetString(XentraArray* bytes);
};

// System.IO.TextWriter
class XentraTextWriter : public XentraObject
{
public:
    virtual XentraEncoding* get_Encoding() = 0;
    // Writes nothing here; writers override it.
    virtual void WriteChar(char16_t c);
    // Each unit through WriteChar; null writes nothing.
    virtual void WriteString(XentraString* text);
    virtual void Flush() {}

    void WriteChars(XentraArray* chars);
    void WriteBool(bool value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    // A string as itself, a boxed primitive as its value's text, any other
    // object as its ToString; null writes nothing.
    void WriteObject(XentraObject* value);

    // The line break alone, or after the text (one WriteString each).
    void WriteLine();
    void WriteLineChar(char16_t c);
    void WriteLineString(XentraString* text);
    void WriteLineChars(XentraArray* chars);
    void WriteLineBool(bool value);
    void WriteLineInt32(int32_t value);
    void WriteLineUInt32(uint32_t value);
    void WriteLineInt64(int64_t value);
    void WriteLineUInt64(uint64_t value);
    void WriteLineSingle(float value);
    void WriteLineDouble(double value);
    void WriteLineObject(XentraObject* value);

protected:
    // The text with the line break appended, written at once.
    void WriteLineUtf8(const char* text, size_t length);
};

// System.Console: output goes to the current writer, by default one that
// writes UTF-8 to the process's standard output.
class XentraConsole : public XentraObject
{
public:
    // Null raises System.ArgumentNullException ("newOut").
    static void SetOut(XentraTextWriter* newOut);
    // The current writer; the standard-output writer until SetOut ran. Null
    // only when memory runs out for the first one.
    static XentraTextWriter* GetOut();
};

// System.Collections.Stack: last in, first out.
class XentraStack : public XentraObject
{
public:
    enum { kDefaultCapacity = 10 };

    XentraArray* _array = nullptr;
    int32_t _size = 0;
    int32_t _version = 0;

    // The empty stack with room for the default capacity.
    void Construct();
    virtual int32_t get_Count() { return _size; }
    virtual void Push(XentraObject* value);
    // An empty stack raises System.InvalidOperationException "Stack empty.".
    virtual XentraObject* Pop();
    virtual XentraObject* Peek();
    virtual void Clear();
};

void XentraRegisterCorlibText(XentraImage* image, const XentraCoreClasses& core);
