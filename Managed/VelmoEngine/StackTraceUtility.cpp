/*
 * Writes managed call stacks and exceptions as text and tidies traces that are already text.
 * ExtractStackTrace captures the current frames and formats them;
 * ExtractStringFromExceptionInternal joins the traces of a chain of exceptions and adds the
 * current stack; PostprocessStacktrace rewrites a trace line by line. The formatter and the
 * post-processor share projectFolder, kept with forward slashes, and cut it from file paths.
 * Finished traces go through small stores of kept strings, so a repeated trace need not be
 * allocated again.
 */
#include "Managed/VelmoEngine/StackTraceUtility.h"

#include <cstdio>
#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraInvoke.h"
#include "Platform/Xentra/XentraKeptStrings.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
// Pieces of the frame and exception texts.
const char kNamespaceSeparator[] = ".";
const char kMemberSeparator[] = ":"; // also between file name and line number
const char kParameterOpener[] = " (";
const char kParameterSeparator[] = ",";
const char kCloser[] = ")"; // also after the line number
const char kLocationPrefix[] = " (at ";
const char kLineEnd[] = "\n";
const char kMessageSeparator[] = ": ";
const char kRethrowPrefix[] = "Rethrow as ";
// File paths are normalised to forward slashes.
const char kPathFrom[] = "\\";
const char kPathTo[] = "/";

// Pieces of the post-processor.
const char kIgnorePrefix[] = "(wrapper managed-to-native)";
const char kStopPrefix[] = "System.Reflection.MethodBase:Invoke";
const char kCutMarker[] = " (at";
const char* const kDropMarkers[3] = {"StackTraceUtility:ExtractStackTrace", "DebugLogHandler:Internal_Log",
                                     "DebugLogHandler:LogFormat"};
const char kFrameStart[] = "[";
const char kFrameEnd[] = "]";
const char kThreeCharPrefix[] = "at ";
const char kBracketStart[] = "[0x";
const char kRemovable[] = "<filename unknown>";
const char kLocationMarker[] = "  in "; // five characters
// These two checks guard the bare numbers 5 and 3 by which Postprocess skips the marker and the
// prefix; a changed text must change them too.
static_assert(sizeof(kLocationMarker) == 6, "five-character location marker");
static_assert(sizeof(kThreeCharPrefix) == 4, "three-character prefix");

// Lines of frames that belong to the engine's own logging plumbing.
const char* const kSystemFramePrefixes[6] = {"VelmoEngine.DebugLogHandler:", "VelmoEngine.Logger:", "VelmoEngine.Debug:",
                                             "VelmoEngine.StackTraceUtility:", "VelmoEngine.Assertions.Assert:",
                                             "VelmoEngine.MonoBehaviour:print"};

// Frames whose file and line are not written.
bool IsExcludedFrame(const StackTraceFrame& f)
{
    // Such a frame still gets its line, only without the location. For MonoBehaviour just print is
    // covered, so its other methods keep theirs.
    if (f.nameSpace == "VelmoEngine" &&
        (f.className == "Debug" || f.className == "Logger" || f.className == "DebugLogHandler"))
        return true;
    if (f.nameSpace == "VelmoEngine.Assertions" && f.className == "Assert")
        return true;
    return f.nameSpace == "VelmoEngine" && f.className == "MonoBehaviour" && f.methodName == "print";
}

bool StartsWith(const core::string& s, const char* prefix)
{
    size_t n = std::strlen(prefix);
    // The size is tested first so that the comparison never reads beyond a short string.
    return s.size() >= n && std::memcmp(s.c_str(), prefix, n) == 0;
}

bool EndsWith(const core::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && std::memcmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

void ReplaceAll(core::string& s, const core::string& from, const core::string& to)
{
    // An empty search text would match without moving forward, and the loop would never end.
    if (from.empty())
        return;
    core::string out;
    size_t start = 0;
    // The search goes on behind each match and never looks at inserted text, so a replacement that
    // contains the search text is harmless. Replacing aa by b in aaa gives ba.
    for (size_t at = s.find(from, 0); at != core::string::npos; at = s.find(from, start))
    {
        out.append(s.c_str() + start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(s.c_str() + start, s.size() - start);
    s = out;
}

core::string ApplyPathPair(core::string s)
{
    ReplaceAll(s, core::string(kPathFrom), core::string(kPathTo));
    return s;
}

// The byte length of the white-space character that starts at s[at], or 0.
// White space as the class library trims it: U+0009 to U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F
// and U+3000.
size_t WhiteSpaceAt(const core::string& s, size_t at)
{
    // The index must be below the size, since the first byte is read without a check.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.c_str()) + at;
    const size_t left = s.size() - at;
    if (p[0] == ' ' || (p[0] >= 0x09 && p[0] <= 0x0D))
        return 1;
    if (left >= 2 && p[0] == 0xC2 && (p[1] == 0x85 || p[1] == 0xA0))
        return 2;
    // The lead bytes E1 to E3 cover U+1000 to U+3FFF, where all the three-byte spaces lie. The
    // size is tested first, so the second and third bytes are read only when present.
    if (left < 3 || p[0] < 0xE1 || p[0] > 0xE3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
        return 0;
    // Bytes E2 80 89 give 0x2000, 0 and 9, so U+2009, a space three bytes long.
    const uint32_t c = (static_cast<uint32_t>(p[0] & 0x0F) << 12) | (static_cast<uint32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    const bool space = c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                       c == 0x205F || c == 0x3000;
    return space ? 3 : 0;
}

// The byte length of the white-space character that ends before s[end], or 0.
size_t WhiteSpaceBefore(const core::string& s, size_t end, size_t begin)
{
    // UTF-8 is read backwards by trying each length and accepting it only if the character
    // starting there is exactly that long. For E2 80 89 the last one and two bytes are no space,
    // but all three are. The bound by begin keeps the search out of what was already trimmed.
    for (size_t length = 1; length <= 3 && length <= end - begin; ++length)
        if (WhiteSpaceAt(s, end - length) == length)
            return length;
    return 0;
}

core::string Trim(const core::string& s)
{
    // Text made only of white space ends with b equal to e, so the second loop does not run and
    // the result is empty.
    size_t b = 0;
    size_t e = s.size();
    while (b < e)
    {
        size_t n = WhiteSpaceAt(s, b);
        if (!n)
            break;
        b += n;
    }
    while (e > b)
    {
        size_t n = WhiteSpaceBefore(s, e, b);
        if (!n)
            break;
        e -= n;
    }
    return s.substr(b, e - b);
}

XentraString* NewString(const core::string& s)
{
    // The length is passed along, so a zero byte inside the text does not end the string.
    return xentra_string_new_len(s.c_str(), static_cast<uint32_t>(s.size()));
}

XentraClass* InvalidCast() { return xentra_core_classes().invalidCastException; }

// The last traces and post-processed traces handed out: a log line written
// from the same place again (a behaviour's periodic line) gets the same
// strings instead of new ones.
XentraKeptStrings& KeptTraces()
{
    // Never deleted, so a trace written while other statics are being destroyed still finds it.
    static XentraKeptStrings* kept = new XentraKeptStrings(4); // lives to process exit
    return *kept;
}

XentraKeptStrings& KeptPostprocessedTraces()
{
    static XentraKeptStrings* kept = new XentraKeptStrings(4); // lives to process exit
    return *kept;
}
} // namespace

XentraString* StackTraceUtility::projectFolder = nullptr;

// Walks from the innermost frame outwards and appends to the array without clearing it. The file
// name and line keep the defaults of StackTraceFrame, as nothing here sets them.
void CaptureStackTraceFrames(int skipFrames, dynamic_array<StackTraceFrame>& frames)
{
    int index = 0;
    for (const XentraManagedFrame* f = t_XentraTopFrame; f; f = f->previous)
    {
        // Skipped frames are counted from the innermost, with or without a method: 1 leaves out
        // just the first.
        if (index++ < skipFrames)
            continue;
        StackTraceFrame frame;
        const XentraMethod* method = f->method;
        const XentraClass* type = method ? method->GetClass() : nullptr;
        // A frame without a method or a type is still added, marked by these flags;
        // FormatStackTrace passes over it.
        frame.hasMethod = method != nullptr;
        frame.hasDeclaringType = type != nullptr;
        if (method && type)
        {
            // A nested type is in the namespace of its outermost declaring
            // type and goes by its own name; a generic instance by its
            // definition's ("List`1").
            const XentraClass* outer = type;
            // For a type Inner nested in Outer of namespace N this yields N and Inner, so the line
            // starts with N.Inner and Outer is not named.
            while (outer->GetDeclaringType())
                outer = outer->GetDeclaringType();
            frame.nameSpace = outer->GetNamespace();
            frame.className = type->GetName();
            frame.methodName = method->GetName();
            for (int i = 0; i < method->GetParameterCount(); ++i)
            {
                // The name is allocated for the caller, so it is copied and then released.
                char* name = xentra_type_get_name(method->GetParameterType(i));
                frame.parameterTypes.push_back(core::string(name ? name : ""));
                xentra_free(name);
            }
        }
        frames.push_back(frame);
    }
}

core::string StackTraceUtility::ProjectFolder()
{
    return projectFolder ? xentra_string_to_utf8(projectFolder) : core::string();
}

void StackTraceUtility::SetProjectFolder(XentraString* folder)
{
    // Null and empty are stored as given, and both mean that nothing is cut from paths. Any other
    // folder is normalised below.
    projectFolder = folder;
    if (folder && folder->GetLength() > 0)
        projectFolder = NewString(ApplyPathPair(xentra_string_to_utf8(folder)));
}

// A full line reads N.Type:Method (A,B) (at Assets/X.cs:12), with the last part only when the
// frame has a file name and is not excluded.
core::string StackTraceUtility::FormatStackTrace(const dynamic_array<StackTraceFrame>& frames)
{
    core::string out;
    out.reserve(255);
    core::string folder = ProjectFolder();
    for (const StackTraceFrame& f : frames)
    {
        if (!f.hasMethod || !f.hasDeclaringType)
            continue;
        if (!f.nameSpace.empty())
        {
            out += f.nameSpace;
            out += kNamespaceSeparator;
        }
        out += f.className;
        out += kMemberSeparator;
        out += f.methodName;
        out += kParameterOpener;
        for (size_t i = 0; i < f.parameterTypes.size(); ++i)
        {
            if (i)
                out += kParameterSeparator;
            out += f.parameterTypes[i];
        }
        out += kCloser;
        if (f.hasFileName && !IsExcludedFrame(f))
        {
            out += kLocationPrefix;
            core::string file = f.fileName;
            // The comparison uses a normalised copy, but the cut is made in the original name.
            // That works because each backslash becomes exactly one slash: the folder C:/Game/
            // removes the first 8 bytes of C:\Game\Assets\X.cs.
            if (!folder.empty() && StartsWith(ApplyPathPair(file), folder.c_str()))
                file = file.substr(folder.size());
            out += file;
            out += kMemberSeparator;
            // The longest int, -2147483648, takes 11 characters and the terminator.
            char number[16];
            std::snprintf(number, sizeof(number), "%d", f.line);
            out += number;
            out += kCloser;
        }
        out += kLineEnd;
    }
    return out;
}

// Counts the distinct exceptions, so that callers can walk a chain that loops back on itself and
// still stop. With A, B, C and C leading back to B, the first search ends with a loop of 2, the
// second with a lead of 1, and the result is 3.
int32_t ExceptionChainLength(XentraException* first)
{
    if (!first)
        return 0;
    // Brent's cycle search: the hare runs ahead one exception per step and
    // the tortoise jumps to it at every power of two, so a loop is found in
    // steps linear in the chain's length, and its length is then in loop.
    XentraException* tortoise = first;
    XentraException* hare = first->inner;
    int32_t walked = 1;
    int32_t power = 1;
    int32_t loop = 1;
    while (hare != tortoise)
    {
        // The chain has an end, so the steps walked are its length.
        if (!hare)
            return walked;
        if (power == loop)
        {
            tortoise = hare;
            power *= 2;
            loop = 0;
        }
        hare = hare->inner;
        ++walked;
        ++loop;
    }
    // Two walkers a loop length apart first meet where the loop starts.
    tortoise = hare = first;
    // The hare gets a head start of one loop length, so both stand on the same exception as soon
    // as the tortoise enters the loop.
    for (int32_t i = 0; i < loop; ++i)
        hare = hare->inner;
    int32_t lead = 0;
    while (tortoise != hare)
    {
        tortoise = tortoise->inner;
        hare = hare->inner;
        ++lead;
    }
    return lead + loop;
}

XentraString* StackTraceUtility::ExtractStackTrace()
{
    dynamic_array<StackTraceFrame> frames;
    // The 1 leaves out the innermost managed frame.
    CaptureStackTraceFrames(1, frames);
    return KeptTraces().Get(FormatStackTrace(frames));
}

void StackTraceUtility::ExtractStringFromExceptionInternal(XentraObject* exceptionObject, XentraString** message,
                                                           XentraString** stackTrace)
{
    const XentraCoreClasses& core = xentra_core_classes();
    // Both checks come before the outputs are touched, so a refused argument leaves the caller's
    // strings as they were.
    if (!exceptionObject)
        xentra_raise_exception(xentra_exception_from_class_msg(core.argumentException,
                                                               "ExtractStringFromExceptionInternal called with null exception"));
    if (!xentra_object_isinst(exceptionObject, core.exception))
        xentra_raise_exception(xentra_exception_from_class_msg(
            core.argumentException, "ExtractStringFromExceptionInternal called with an object that is not an exception"));
    core::string messageText;
    core::string trace;
    XentraException* current = static_cast<XentraException*>(exceptionObject);
    // Goes from the outer exception inwards and puts each trace in front, so the innermost comes
    // first. For Outer wrapping Inner, the result is Inner's trace, the line Rethrow as Outer,
    // then Outer's trace. The count bounds the walk, not a null, because the chain may loop.
    for (int32_t left = ExceptionChainLength(current); left > 0; --left, current = current->inner)
    {
        core::string own = xentra_string_to_utf8(xentra_exception_get_stack_trace(current));
        trace = trace.empty() ? own : own + kLineEnd + trace;
        core::string name = xentra_object_get_class(current)->GetName();
        core::string text = xentra_string_to_utf8(current->message);
        // A blank message leaves the class name alone, without a dangling separator.
        if (!Trim(text).empty())
            name = name + kMessageSeparator + text;
        // Overwritten on every turn, so the message returned is that of the innermost exception.
        messageText = name;
        if (left > 1)
            trace = core::string(kRethrowPrefix) + name + kLineEnd + trace;
    }
    // The current stack follows the exception's own trace and shows from where this method was
    // called.
    core::string out = trace + kLineEnd;
    dynamic_array<StackTraceFrame> frames;
    CaptureStackTraceFrames(1, frames);
    out += FormatStackTrace(frames);
    *message = NewString(messageText);
    *stackTrace = NewString(out);
}

bool StackTraceUtility::IsSystemFrameText(const core::string& line)
{
    // The colon in a prefix ends the class name, so VelmoEngine.Debug: does not match a class
    // called VelmoEngine.Debugger.
    for (const char* prefix : kSystemFramePrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

bool StackTraceUtility::IsSystemFrameLine(XentraObject* line)
{
    // Null passes the cast, as in managed code, and raises the null reference error just below;
    // only an object of another class raises the cast error.
    if (line && xentra_object_get_class(line) != xentra_core_classes().string)
        xentra_raise_exception(xentra_exception_from_class_msg(InvalidCast(), "Specified cast is not valid."));
    if (!line)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    return IsSystemFrameText(xentra_string_to_utf8(static_cast<XentraString*>(line)));
}

core::string StackTraceUtility::Postprocess(const core::string& oldString, bool strip)
{
    dynamic_array<core::string> lines;
    size_t start = 0;
    // The end itself is a valid start, so a text that closes with a line break gives one more,
    // empty line. It is dropped later, but it means that the last real line has a successor for
    // the check on the next line.
    while (start <= oldString.size())
    {
        size_t end = oldString.find('\n', start);
        if (end == core::string::npos)
            end = oldString.size();
        lines.push_back(Trim(oldString.substr(start, end - start)));
        start = end + 1;
    }
    core::string folder = ProjectFolder();
    core::string out;
    out.reserve(oldString.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        core::string line = lines[i];
        if (line.empty() || line[0] == '\n' || StartsWith(line, kIgnorePrefix))
            continue;
        if (strip)
        {
            // What follows a reflection call are its outer callers; all of it is left out.
            if (StartsWith(line, kStopPrefix))
                break;
            if (i + 1 < lines.size() && IsSystemFrameText(line))
            {
                // Of a run of logging frames only the last is kept, without its location. If
                // Logger:Log is followed by Debug:Log and then by Player:Update, the first is
                // dropped and the second loses its text from " (at" onwards.
                if (IsSystemFrameText(lines[i + 1]))
                    continue;
                size_t cut = line.find(kCutMarker);
                if (cut != core::string::npos)
                    line = line.substr(0, cut);
            }
        }
        bool dropped = false;
        // The markers count anywhere in the line, and also when strip is false.
        for (const char* marker : kDropMarkers)
            dropped |= line.find(marker) != core::string::npos;
        if (dropped)
            continue;
        if (strip && StartsWith(line, kFrameStart) && EndsWith(line, kFrameEnd))
            continue;
        if (StartsWith(line, kThreeCharPrefix))
            line = line.substr(3);
        // Removing the offset leaves the blanks on both sides of it, which form the double space
        // the location marker below begins with. N.T:M () [0x00012] in C:\Game\X.cs:7 becomes
        // N.T:M ()  in C:\Game\X.cs:7.
        size_t a = line.find(kBracketStart);
        if (a != core::string::npos)
        {
            size_t b = line.find(kFrameEnd, a);
            if (b != core::string::npos && a < b)
                line = line.substr(0, a) + line.substr(b + 1);
        }
        ReplaceAll(line, core::string(kRemovable), core::string());
        // The slashes have to be normalised before the folder is searched for, because
        // projectFolder is stored that way.
        line = ApplyPathPair(line);
        if (!folder.empty())
            ReplaceAll(line, folder, core::string());
        for (size_t c = 0; c < line.size(); ++c)
            if (line[c] == '\\')
                line[c] = '/';
        // The last marker is the one before the path. With the folder C:/Game/ removed, the line
        // above ends as N.T:M () (at X.cs:7).
        size_t at = line.rfind(kLocationMarker);
        if (at != core::string::npos)
            line = line.substr(0, at) + kLocationPrefix + line.substr(at + 5) + kCloser;
        out += line;
        out += kLineEnd;
    }
    return out;
}

XentraString* StackTraceUtility::PostprocessStacktrace(XentraString* oldString, bool strip)
{
    // Null gives the empty string, so the caller never has to check the result for null.
    if (!oldString)
        return xentra_string_empty();
    return KeptPostprocessedTraces().Get(Postprocess(xentra_string_to_utf8(oldString), strip));
}

void RegisterManagedStackTraceClasses(XentraImage* image)
{
    // Set before the class is registered, so scripts that read the field find an empty string and
    // not null.
    StackTraceUtility::projectFolder = xentra_string_empty();
    XentraClassBuilder<StackTraceUtility, XentraObject>(image, "VelmoEngine", "StackTraceUtility",
                                                        kXentraTypeAttrPublic | kXentraTypeAttrSealed | kXentraTypeAttrAbstract)
        .StaticField("projectFolder", &StackTraceUtility::projectFolder, kXentraFieldPrivate)
        .Method("SetProjectFolder", &StackTraceUtility::SetProjectFolder)
        .Method("ExtractStackTrace", &StackTraceUtility::ExtractStackTrace)
        .Method("ExtractStringFromExceptionInternal", &StackTraceUtility::ExtractStringFromExceptionInternal)
        .Method("PostprocessStacktrace", &StackTraceUtility::PostprocessStacktrace)
        .Method("IsSystemFrameLine", &StackTraceUtility::IsSystemFrameLine, kXentraMethodPrivate);
}
