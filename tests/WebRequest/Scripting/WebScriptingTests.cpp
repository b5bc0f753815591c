// Web requests as scripts see them: the managed request, handlers, URL
// normalisation and redirects, form and URL encoding and WebFetch, over the
// native requests against the loopback server and the engine's files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "Managed/VelmoEngine/WebFetch.h"
#include "Managed/VelmoEngine/WebForms.h"
#include "Managed/VelmoEngine/WebRequestApi.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraDictionary.h"
#include "Platform/Xentra/XentraEncodings.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "tests/Support/Http/LoopbackHttpServer.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"
#include "tests/WebRequest/WebRequestWorld.h"

using VelmoEngine::WebFetch;
using VelmoEngine::WebForm;
using VelmoEngine::WebTranscoder;
namespace Net = VelmoEngine::Networking;
using VelmoEngineInternal::WebRequestUtils;

namespace
{
// A null string becomes "<null>", so an expectation can tell null from empty. The returned
// std::string is built before the UTF-8 temporary ends with the statement.
std::string Text(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : "<null>"; }
XentraString* Str(const std::string& s) { return xentra_string_new_len(s.data(), uint32_t(s.size())); }

// An empty string gives a zero-length array, not null; the upload and transcoder tests depend on
// that difference.
XentraArray* Bytes(const std::string& s)
{
    XentraArray* a = xentra_array_new(xentra_core_classes().byte, intptr_t(s.size()));
    std::memcpy(a->GetElements(), s.data(), s.size());
    return a;
}

// Copies by the array's length, so zero bytes inside the data are kept. The array must not be
// null.
std::string Of(XentraArray* a) { return std::string(static_cast<const char*>(a->GetElements()), a->GetLength()); }

std::string Header(XentraDictionary* headers, const char* name)
{
    XentraObject* value = nullptr;
    return headers && headers->TryGetValue(xentra_string_new(name), &value) ? Text(static_cast<XentraString*>(value)) : "<none>";
}

// What a managed call raised. Both strings are empty when it raised nothing, which is how the
// tests check for success.
struct Outcome
{
    std::string klass, message;
};

// Turns a raised exception into plain strings, so a refusal can be compared like a value.
// Variables the body assigns keep their old values if it raises before reaching them.
Outcome Managed(const std::function<void()>& body)
{
    XentraException* e = RunAsManagedCall(body);
    return {ExceptionClassName(e), ExceptionMessage(e)};
}

class WebScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartWebRequestWorldWithEngineModule();
        // The tests count log lines, so messages left by an earlier test must not be included.
        LogCapture::Clear();
    }

    // Frames until the fetch is done, the operation's completion included.
    static bool Finish(const std::function<bool()>& done)
    {
        // The steady clock keeps the limit at sixty seconds even if the system time is changed
        // during the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The test thread drives the frames itself; the short sleep leaves time for the
            // transfer and server threads between two checks.
            PlayerLoop();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One frame more after done turns true, so work that follows completion has run too. A
        // fetch that was done on entry still gets this frame.
        PlayerLoop();
        return true;
    }

    static WebFetch* Fetch(const std::string& url)
    {
        WebFetch* fetch = xentra_new<WebFetch>();
        // A non-fatal check, because the fatal googletest macros cannot be used in a function that
        // returns a value.
        EXPECT_EQ("", Managed([&] { fetch->CtorUrl(Str(url)); }).klass);
        return fetch;
    }

    // If get_isDone raises, done stays false, so Finish runs into its deadline and the test fails
    // there instead of going on with a broken fetch.
    static bool Done(WebFetch* fetch)
    {
        bool done = false;
        Managed([&] { done = fetch->get_isDone(); });
        return done;
    }
};
} // namespace

// Goes through the life of one request in order: headers while it can still change, refusals once
// it is sent, then what the server received. The order matters, because after Send even a valid
// header is refused.
TEST_F(WebScriptingTest, MethodsAndHeadersAreCheckedAndSent)
{
    LoopbackHttpServer server([](const TestHttpRequest&) { return TestHttpResponse(); });
    Net::VelmoWebRequest* request = xentra_new<Net::VelmoWebRequest>();
    // The method is given in lower case on purpose; the server must see PATCH.
    ASSERT_EQ("", Managed([&] { request->CtorUrlMethod(Str(server.Url("/m")), xentra_string_new("patch")); }).klass);

    struct Case
    {
        const char* name;
        const char* value;
        const char* refusal; // empty when stored
    };
    // The cases run in order against one request, so a later row meets what earlier rows stored.
    // Parentheses are accepted in User-Agent when they are closed, refused there when left open,
    // and refused in From even when closed.
    const Case cases[] = {
        {"Content-Length", "3", "Cannot override system-specified headers"},
        {"content-length", "3", ""},
        {"SeC-Fetch", "x", "Cannot override system-specified headers"},
        {"PROXY-thing", "x", "Cannot override system-specified headers"},
        {"Bad Name", "x", "Header name contains invalid characters"},
        {"a:b", "x", "Header name contains invalid characters"},
        {"User-Agent", "kid (tablet)", ""},
        {"User-Agent", "kid (tablet", "Header value contains invalid characters"},
        {"From", "me (home)", "Header value contains invalid characters"},
        {"X-Room", "elevator", ""},
    };
    for (const Case& c : cases)
    {
        const Outcome o = Managed([&] { request->SetRequestHeader(xentra_string_new(c.name), xentra_string_new(c.value)); });
        // An empty refusal text doubles as the expectation that no exception was raised, so a row
        // needs no separate flag.
        EXPECT_EQ(c.refusal[0] ? "System.InvalidOperationException" : "", o.klass) << c.name << ": " << c.value;
        EXPECT_EQ(c.refusal, o.message) << c.name;
    }
    // An empty name, a null value and an empty method are argument errors, a different class from
    // the InvalidOperationException that answers a forbidden header. None of them spoils the
    // request, which is still sent as PATCH below.
    EXPECT_EQ("System.ArgumentException", Managed([&] { request->SetRequestHeader(xentra_string_new(""), xentra_string_new("x")); }).klass);
    EXPECT_EQ("System.ArgumentException", Managed([&] { request->SetRequestHeader(xentra_string_new("X-A"), nullptr); }).klass);
    EXPECT_EQ("System.ArgumentException", Managed([&] { request->set_method(xentra_string_new("")); }).klass);

    VelmoEngine::Networking::VelmoWebRequestAsyncOperation* operation = nullptr;
    ASSERT_EQ("", Managed([&] { operation = request->Send(); }).klass);
    // The operation gives back the very same managed object, compared by pointer, not an equal
    // copy.
    EXPECT_EQ(request, operation->get_request());
    // The test runs no frame between the first Send and these two calls, so the refusals come from
    // the request having been sent, not from its having finished.
    const Outcome again = Managed([&] { request->Send(); });
    EXPECT_EQ("VelmoWebRequest has already been sent; cannot begin sending the request again", again.message);
    const Outcome late = Managed([&] { request->SetRequestHeader(xentra_string_new("X-Late"), xentra_string_new("1")); });
    EXPECT_EQ("System.InvalidOperationException", late.klass);
    EXPECT_NE(std::string::npos, late.message.find("already been sent")) << late.message;
    ASSERT_TRUE(Finish([&] { return request->get_isDone(); }));
    // Exactly one request arrived, so the refused second Send put nothing on the wire.
    ASSERT_EQ(1u, server.RequestCount());
    // Copied out of the list, so the element stays valid whether Requests returns a reference or a
    // temporary.
    const TestHttpRequest sent = server.Requests()[0];
    EXPECT_EQ("PATCH", sent.method);
    // The refused "kid (tablet" came after this value in the table and did not replace it.
    EXPECT_EQ("kid (tablet)", sent.Header("User-Agent"));
    EXPECT_EQ("elevator", sent.Header("X-Room"));

    // "post" is the POST code.
    Net::VelmoWebRequest* post = xentra_new<Net::VelmoWebRequest>();
    ASSERT_EQ("", Managed([&] { post->CtorUrlMethod(Str(server.Url("/p")), xentra_string_new("post")); }).klass);
    ASSERT_EQ("", Managed([&] { post->Send(); }).klass);
    ASSERT_TRUE(Finish([&] { return post->get_isDone(); }));
    // The first request had finished before this one was sent, so index 1 is sure to be the
    // second.
    EXPECT_EQ("POST", server.Requests()[1].method);
    Managed([&] {
        request->Dispose();
        post->Dispose();
    });
}

TEST_F(WebScriptingTest, ErrorsRedirectsAndCharsetsOfResponses)
{
    // The target picks the response. /new has no branch of its own and gets the last one, "new
    // room", which is how the test knows that the redirect from /old was followed.
    LoopbackHttpServer server([](const TestHttpRequest& r) {
        TestHttpResponse response;
        if (r.target == "/missing")
            response.status = 404, response.body = "no such page";
        else if (r.target == "/old")
            response.status = 302, response.headers.push_back({"Location", "/new"});
        else if (r.target == "/latin")
            response.headers.push_back({"Content-Type", "text/plain; charset='iso-8859-1'; format=flowed"}), response.body = "caf\xE9";
        else if (r.target == "/raw")
            response.body = "caf\xE9 \xF0\x9F\x8E\x88";
        else if (r.target == "/empty")
            response.headers.push_back({"Content-Type", "text/plain; charset=iso-8859-1"});
        else if (r.target == "/odd")
            response.headers.push_back({"Content-Type", "text/plain; charset=x-no-such-set"}), response.body = "caf\xC3\xA9";
        else
            response.body = "new room";
        return response;
    });

    WebFetch* missing = Fetch(server.Url("/missing"));
    ASSERT_TRUE(Finish([&] { return Done(missing); }));
    std::string error, text, status;
    bool httpError = false;
    XentraDictionary* first = nullptr;
    XentraDictionary* second = nullptr;
    // The values are read in one managed call and compared outside it, so an exception from a
    // getter shows up as a class name at this assertion.
    ASSERT_EQ("", Managed([&] {
                  error = Text(missing->get_error());
                  text = Text(missing->get_text());
                  httpError = missing->m_Request->get_isHttpError();
                  status = Text(missing->m_Request->get_error());
                  first = missing->get_responseHeaders();
                  second = missing->get_responseHeaders();
              }).klass);
    EXPECT_TRUE(httpError);
    // Two layers give two texts for the same 404: the inner request reports its general HTTP
    // error, while WebFetch takes code and reason from the status line, here "404 Not Found" out
    // of "HTTP/1.1 404 Not Found".
    EXPECT_EQ("Generic/unknown HTTP error", status);
    EXPECT_EQ("404 Not Found", error);
    // An HTTP error does not discard the body; the page sent with the 404 is still readable.
    EXPECT_EQ("no such page", text);
    EXPECT_EQ(first, second) << "fixed at the first read";
    // The status line is kept in the header table as an entry named "status".
    EXPECT_EQ("HTTP/1.1 404 Not Found", Header(first, "status"));

    // The 302 is joined through WebRequestUtils.RedirectTo and followed.
    WebFetch* moved = Fetch(server.Url("/old"));
    ASSERT_TRUE(Finish([&] { return Done(moved); }));
    ASSERT_EQ("", Managed([&] {
                  error = Text(moved->get_error());
                  text = Text(moved->get_text());
                  // Asked for in capitals although the case above used small letters: the table's
                  // lookup ignores case.
                  status = Header(moved->get_responseHeaders(), "STATUS");
              }).klass);
    // A redirect that was followed leaves no error, and the status line is that of the final
    // response, not of the 302.
    EXPECT_EQ("<null>", error);
    EXPECT_EQ("new room", text);
    EXPECT_EQ("HTTP/1.1 200 OK", status);

    // A quoted charset with a parameter after it; an unknown one warns.
    WebFetch* latin = Fetch(server.Url("/latin"));
    WebFetch* odd = Fetch(server.Url("/odd"));
    WebFetch* empty = Fetch(server.Url("/empty"));
    WebFetch* raw = Fetch(server.Url("/raw"));
    // The four fetches run side by side. The short-circuit only changes which one is polled, and
    // Finish returns once a single pass finds them all done.
    ASSERT_TRUE(Finish([&] { return Done(latin) && Done(odd) && Done(empty) && Done(raw); }));
    std::string latinText, oddText, emptyText, rawText;
    ASSERT_EQ("", Managed([&] {
                  latinText = Text(latin->get_text());
                  oddText = Text(odd->get_text());
                  emptyText = Text(empty->get_text());
                  rawText = Text(raw->get_text());
              }).klass);
    EXPECT_EQ("", emptyText) << "no bytes";
    // No charset: UTF-8, a byte that is no UTF-8 as U+FFFD, the balloon whole.
    EXPECT_EQ("caf\xEF\xBF\xBD \xF0\x9F\x8E\x88", rawText);
    // In ISO-8859-1 the byte E9 is U+00E9, which is C3 A9 in UTF-8. Getting it right needs the
    // quotes stripped and the parameter after the charset ignored.
    EXPECT_EQ("caf\xC3\xA9", latinText);
    // The body was already UTF-8 and comes back unchanged, so an unknown charset falls back to
    // UTF-8 instead of failing the read.
    EXPECT_EQ("caf\xC3\xA9", oddText);
    // The text of this fetch was read once, and one warning was logged for it.
    EXPECT_EQ(1, LogCapture::Count("x-no-such-set"));
}

TEST_F(WebScriptingTest, WebFetchOfLocalAndUnreachableUrls)
{
    TempFolder folder("web-scripting");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the fetch opens it.
    std::ofstream(folder / "note.txt") << "hello from the bundle";

    // A local file: text waits for the read, whatever the scheme's case.
    WebFetch* local = Fetch("FILE://" + (folder / "note.txt"));
    std::string text;
    // There is no Finish before this read; get_text has to bring the local file in by itself.
    ASSERT_EQ("", Managed([&] { text = Text(local->get_text()); }).klass);
    EXPECT_EQ("hello from the bundle", text);
    XentraDictionary* none = nullptr;
    ASSERT_EQ("", Managed([&] { none = local->m_Request->GetResponseHeaders(); }).klass);
    EXPECT_EQ(nullptr, none) << "a file has no response headers";

    // A remote text read early: logged, empty; fresh header tables until done.
    TestHttpResponse hang;
    // The response never comes, which keeps the request in progress for as long as the checks
    // below need.
    hang.hang = true;
    // The callback holds hang by reference, so hang must be declared before the server in order to
    // outlive it.
    LoopbackHttpServer server([&](const TestHttpRequest&) { return hang; });
    WebFetch* slow = Fetch(server.Url("/slow"));
    XentraDictionary* a = nullptr;
    XentraDictionary* b = nullptr;
    std::string early;
    ASSERT_EQ("", Managed([&] {
                  // Joins both error getters, the fetch's own and the inner request's, so one
                  // comparison covers the two.
                  early = Text(slow->get_error()) + "|" + Text(slow->m_Request->get_error());
                  text = Text(slow->get_text());
                  a = slow->get_responseHeaders();
                  b = slow->get_responseHeaders();
              }).klass);
    EXPECT_EQ("<null>|<null>", early) << "no error while in progress";
    // Reading too early gives an empty string, not null, and no exception; the log line is the
    // only sign.
    EXPECT_EQ("", text);
    EXPECT_EQ(1, LogCapture::Count("before the download finished"));
    // Two reads give two separate empty tables here, whereas a finished fetch returns the same
    // table each time. A caller must not hold on to one taken before the end.
    EXPECT_NE(a, b);
    EXPECT_EQ(0, a->get_Count());
    // Disposed while still in flight, and before the server it is connected to goes out of scope.
    Managed([&] { slow->Dispose(); });

    // A host name the resolver refuses without asking anyone (a label over 63 characters).
    WebFetch* lost = Fetch("http://" + std::string(64, 'a') + ".test/");
    ASSERT_TRUE(Finish([&] { return Done(lost); }));
    std::string error;
    int32_t count = -1;
    ASSERT_EQ("", Managed([&] {
                  error = Text(lost->get_error());
                  text = Text(lost->get_text());
                  count = lost->get_responseHeaders()->get_Count();
              }).klass);
    EXPECT_EQ("Cannot resolve destination host", error);
    EXPECT_EQ("", text);
    // After a failed lookup the header table is present but empty; callers may ask for its count
    // without a null check.
    EXPECT_EQ(0, count);
}

TEST_F(WebScriptingTest, UrlsAreNormalisedAndRedirectsJoined)
{
    struct Case
    {
        const char* target;
        const char* resolved;
    };
    const Case cases[] = {
        {"/rooms/1", "http://localhost/rooms/1"},
        {"www.example.com/rooms", "http://www.example.com/rooms"},
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"HTTP://Example.COM/x/../y", "http://example.com/y"},
        {"http://example.com/a%20b", "http://example.com/a%20b"},
        {"file:///data/My%20Room.txt", "file:///data/My Room.txt"},
        {"file:///data/plain.txt", "file:///data/plain.txt"},
        {"jar:file://bundle!/x", "jar:file://bundle!/x"},
        {"rooms/2", "http://localhost/rooms/2"},
    };
    for (const Case& c : cases)
    {
        std::string out;
        EXPECT_EQ("", Managed([&] { out = Text(WebRequestUtils::ResolveRequestUrl(xentra_string_new(c.target), xentra_string_new(WebRequestUtils::kBaseUrl))); }).klass)
            << c.target;
        EXPECT_EQ(c.resolved, out) << c.target;
    }
    // A long plain host name goes through the pattern without deep recursion.
    const std::string longTarget = "www.example.com/" + std::string(200000, 'a');
    std::string longOut;
    EXPECT_EQ("", Managed([&] { longOut = Text(WebRequestUtils::ResolveRequestUrl(Str(longTarget), xentra_string_new(WebRequestUtils::kBaseUrl))); }).klass);
    EXPECT_EQ("http://" + longTarget, longOut);

    const Case redirects[] = {
        {"/c", "http://h/c"},
        {"d?x=1", "http://h/a/d?x=1"},
        {"https://Other/p", "https://other/p"},
        {"//cdn/q", "http://cdn/q"},
    };
    for (const Case& r : redirects)
    {
        std::string out;
        // If the call raised, out would stay empty and the comparison below would fail, so the
        // outcome itself needs no check.
        Managed([&] { out = Text(WebRequestUtils::RedirectTo(xentra_string_new("http://h/a/b"), xentra_string_new(r.target))); });
        EXPECT_EQ(r.resolved, out) << r.target;
    }
    // Empty and null targets raise different exceptions, so a caller has to make sure there is a
    // target before joining.
    EXPECT_EQ("System.IndexOutOfRangeException", Managed([&] { WebRequestUtils::RedirectTo(xentra_string_new("http://h/"), xentra_string_empty()); }).klass);
    EXPECT_EQ("System.NullReferenceException", Managed([&] { WebRequestUtils::RedirectTo(xentra_string_new("http://h/"), nullptr); }).klass);
    // A space in the path was escaped above, but in the host name it makes the whole URL invalid.
    EXPECT_EQ("System.UriFormatException", Managed([&] { WebRequestUtils::ResolveRequestUrl(xentra_string_new("http://bad host/"), xentra_string_new(WebRequestUtils::kBaseUrl)); }).klass);
}

TEST_F(WebScriptingTest, FormAndUrlEncodingByteForByte)
{
    std::string form, qp, decoded[4], multipart, urlencoded, headerValue;
    bool clean = false;
    WebForm* empty = xentra_new<WebForm>();
    WebForm* files = xentra_new<WebForm>();
    WebForm* fields = xentra_new<WebForm>();
    ASSERT_EQ("", Managed([&] {
                  // Form encoding writes a space as %20, not as a plus sign, and uses small hex
                  // digits: the byte C8 becomes %c8.
                  form = Of(WebTranscoder::EncodeFormData(Bytes("a b\xC8")));
                  // The text is first converted to the given encoding: C3 88 is U+00C8, one byte
                  // C8 in ISO-8859-1, hence a single "=C8" in capital digits. A space becomes an
                  // underscore.
                  qp = Text(WebTranscoder::EncodeQuotedPrintable(xentra_string_new("a b\xC3\x88"), xentra_encoding_get_by_name(xentra_string_new("iso-8859-1"))));
                  // An escape uses up the two characters after its percent sign even when they are
                  // not hex, and then yields "?". So "%G1" is one "?", and in "%%41" the pair is
                  // "%4", which leaves the "1" to follow as itself.
                  const char* inputs[] = {"a+b", "%41", "%G1", "%%41"};
                  for (int i = 0; i < 4; ++i)
                      decoded[i] = Of(WebTranscoder::DecodeUrl(Bytes(inputs[i])));
                  clean = WebTranscoder::IsSevenBitClean(Bytes(""));

                  empty->Ctor();
                  // Setting the flag by hand forces the multipart form without a file. With no
                  // parts, nothing but the closing delimiter is written.
                  empty->containsFiles = true;
                  // A known boundary makes the output comparable byte for byte.
                  empty->boundary = Bytes("B");
                  multipart = Of(empty->get_data());

                  files->Ctor();
                  files->containsFiles = true;
                  files->boundary = Bytes("B");
                  // One name that can stand as it is, one with a non-ASCII letter, and one
                  // containing "=?", the opening of an encoded word, which has to be encoded so
                  // that it is not read as one.
                  const char* names[] = {"plain", "r\xC3\xA4um", "a=?b"};
                  // The four lists run in parallel, with one index describing one part, so an
                  // entry has to be added to each of them, null included.
                  for (const char* name : names)
                  {
                      files->fieldNames.Add(xentra_string_new(name));
                      files->fieldData.Add(Bytes("v"));
                      files->fileNames.Add(nullptr);
                      files->contentTypes.Add(xentra_string_new("text/plain"));
                  }
                  // Only the first part gets a file name; the two left null must come out without
                  // a filename attribute.
                  files->fileNames.At(0) = xentra_string_new("note.txt");
                  headerValue = Header(files->get_headers(), "Content-Type");
                  multipart += "|" + Of(files->get_data());

                  // containsFiles is not set on this form, so its data is URL-encoded, and names
                  // and values are all it needs.
                  fields->Ctor();
                  fields->fieldNames.Add(xentra_string_new("kid name"));
                  fields->fieldData.Add(Bytes("Ana & Bo"));
                  fields->fieldNames.Add(xentra_string_new("room"));
                  fields->fieldData.Add(Bytes("2"));
                  urlencoded = Of(fields->get_data());
              }).klass);
    EXPECT_EQ("a%20b%c8", form);
    EXPECT_EQ("a_b=C8", qp);
    EXPECT_EQ("a b", decoded[0]);
    EXPECT_EQ("A", decoded[1]);
    EXPECT_EQ("?", decoded[2]);
    EXPECT_EQ("?1", decoded[3]);
    EXPECT_TRUE(clean);
    // The shared middle of each part, from the line end after the delimiter up to the opening
    // quote of the name.
    const std::string part = "\r\nContent-Type: text/plain\r\nContent-Disposition: form-data; name=\"";
    // A line break comes before each delimiter, including the first, and the last one ends in two
    // dashes. The "|" separates the empty form's output from that of the three parts.
    EXPECT_EQ("\r\n--B--\r\n|"
              "\r\n--B" + part + "plain\"; filename=\"note.txt\"\r\n\r\nv"
              "\r\n--B" + part + "=?utf-8?Q?r=C3=A4um?=\"\r\n\r\nv"
              "\r\n--B" + part + "=?utf-8?Q?a=3D=3Fb?=\"\r\n\r\nv"
              "\r\n--B--\r\n",
              multipart);
    EXPECT_EQ("multipart/form-data; boundary=\"B\"", headerValue);
    // The ampersand inside the value becomes %26, so the one left bare can only be the separator
    // between the two fields.
    EXPECT_EQ("kid%20name=Ana%20%26%20Bo&room=2", urlencoded);
}

TEST_F(WebScriptingTest, TranscoderHelpersRefuseArgumentsOutsideTheirArrays)
{
    XentraArray* input = Bytes("a+b%41");
    EXPECT_EQ("System.IndexOutOfRangeException", Managed([&] { WebTranscoder::MatchesAt(input, -3, Bytes("+")); }).klass);
    // 200 is C8 in hex, so the digits are 12 and 8. Both lie beyond a table of four entries and
    // must raise instead of reading past its end.
    EXPECT_EQ("System.IndexOutOfRangeException", Managed([&] { WebTranscoder::ByteToHexPair(200, Bytes("0123")); }).klass);
    EXPECT_EQ("System.NullReferenceException", Managed([&] { WebTranscoder::ByteToHexPair(200, nullptr); }).klass);
    // Without a space pattern nothing decodes to a space, and the walk still moves on.
    std::string noSpace, emptySpace;
    EXPECT_EQ("", Managed([&] {
                  // 37 is the percent sign. With no usable space pattern the "+" is copied as it
                  // is, while "%41" still becomes "A".
                  noSpace = Of(WebTranscoder::DecodeBytes(input, 37, nullptr));
                  emptySpace = Of(WebTranscoder::DecodeBytes(input, 37, Bytes("")));
              }).klass);
    EXPECT_EQ("a+bA", noSpace);
    EXPECT_EQ("a+bA", emptySpace);
}

TEST_F(WebScriptingTest, EncodingsByName)
{
    std::string asciiText, latinText;
    int32_t pages[2] = {};
    ASSERT_EQ("", Managed([&] {
                  // Names are matched whatever their case; the form test above asks for iso-8859-1
                  // in small letters, this one in capitals.
                  XentraEncoding* ascii = xentra_encoding_get_by_name(xentra_string_new("US-ASCII"));
                  pages[0] = ascii->get_CodePage();
                  pages[1] = XentraEncoding::GetUTF8()->get_CodePage();
                  asciiText = Text(ascii->GetString(Bytes("a\xC8")));
                  latinText = Text(xentra_encoding_get_by_name(xentra_string_new("ISO-8859-1"))->GetString(Bytes("caf\xE9")));
              }).klass);
    EXPECT_EQ(20127, pages[0]);
    EXPECT_EQ(65001, pages[1]);
    // ASCII has no character for a byte above 7F, so C8 is replaced by a question mark and does
    // not raise.
    EXPECT_EQ("a?", asciiText);
    EXPECT_EQ("caf\xC3\xA9", latinText);
    // Calls RunAsManagedCall directly because Outcome does not carry the parameter name that is
    // checked here.
    XentraException* e = RunAsManagedCall([&] { xentra_encoding_get_by_name(xentra_string_new("no-such-charset")); });
    EXPECT_EQ("System.ArgumentException", ExceptionClassName(e));
    EXPECT_EQ("name", ExceptionParameter(e));
    EXPECT_EQ("'no-such-charset' is not a supported encoding name.", ExceptionMessage(e));
}

TEST_F(WebScriptingTest, WebFetchUploadsAndHandlerOwnership)
{
    LoopbackHttpServer server([](const TestHttpRequest&) {
        TestHttpResponse response;
        response.body = "ok";
        return response;
    });
    // No data: a GET, not chunked. Data with headers: a url-encoded POST. A form: its body and type.
    WebFetch* get = xentra_new<WebFetch>();
    WebFetch* post = xentra_new<WebFetch>();
    WebFetch* form = xentra_new<WebFetch>();
    // The constructors start the transfers; there is no separate send, so frames are all that is
    // needed from here.
    ASSERT_EQ("", Managed([&] {
                  get->CtorPost(Str(server.Url("/get")), nullptr, nullptr);
                  XentraDictionary* headers = XentraDictionary::New(0, nullptr);
                  headers->set_Item(xentra_string_new("X-Kid"), xentra_string_new("Ana"));
                  post->CtorPost(Str(server.Url("/post")), Bytes("a=1"), headers);
                  WebForm* fields = xentra_new<WebForm>();
                  fields->Ctor();
                  fields->fieldNames.Add(xentra_string_new("room"));
                  fields->fieldData.Add(Bytes("toy room"));
                  form->CtorForm(Str(server.Url("/form")), fields);
              }).klass);
    ASSERT_TRUE(Finish([&] { return Done(get) && Done(post) && Done(form); }));
    ASSERT_EQ(3u, server.RequestCount());
    // The three fetches run at once and may arrive in any order, so each request is recognised by
    // its target and not by its place in the list.
    for (const TestHttpRequest& r : server.Requests())
    {
        EXPECT_FALSE(r.chunked) << r.target;
        if (r.target == "/get")
            EXPECT_EQ("GET", r.method);
        else if (r.target == "/post")
        {
            EXPECT_EQ("POST", r.method);
            EXPECT_EQ("a=1", r.body);
            // The caller's table held just X-Kid, so the content type was added for the posted
            // data without dropping the caller's header.
            EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type"));
            EXPECT_EQ("Ana", r.Header("X-Kid"));
        }
        else
        {
            EXPECT_EQ("POST", r.method);
            EXPECT_EQ("room=toy%20room", r.body);
            EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type"));
        }
    }

    // The request disposes the handler it owns; one it does not own stays usable.
    Net::VelmoWebRequest* owned = nullptr;
    Net::VelmoWebRequest* lent = nullptr;
    // Created here and kept by the test, so it can be used after the request it was lent to is
    // gone.
    Net::DownloadHandlerBuffer* kept = xentra_new<Net::DownloadHandlerBuffer>();
    ASSERT_EQ("", Managed([&] {
                  owned = Net::VelmoWebRequest::Get(Str(server.Url("/owned")));
                  kept->Ctor();
                  lent = xentra_new<Net::VelmoWebRequest>();
                  lent->CtorWithHandlers(Str(server.Url("/lent")), xentra_string_new("GET"), kept, nullptr);
                  // Has to be set before Dispose, which is when the request decides whether the
                  // handler goes with it.
                  lent->set_ownsDownloadHandler(false);
              }).klass);
    // Fetched before Dispose, so the test still holds the managed handler after its native side is
    // released.
    Net::DownloadHandler* handler = owned->get_downloadHandler();
    Managed([&] {
        owned->Dispose();
        lent->Dispose();
    });
    const Outcome gone = Managed([&] { handler->get_data(); });
    EXPECT_EQ("System.NullReferenceException", gone.klass);
    EXPECT_EQ("DownloadHandler has already been destroyed", gone.message);
    // Neither request was ever sent, so this handler has no data; reading its text without an
    // exception shows that it is still alive.
    EXPECT_EQ("", Managed([&] { kept->get_text(); }).klass);
    EXPECT_EQ("System.ArgumentNullException", Managed([&] { owned->get_isDone(); }).klass) << "a disposed request";
    // An empty body is refused, none is allowed.
    Net::UploadHandlerRaw* raw = xentra_new<Net::UploadHandlerRaw>();
    EXPECT_EQ("System.ArgumentException", Managed([&] { raw->CtorData(Bytes("")); }).klass);
    // The same object can be constructed again because the refused call above left it without
    // data.
    EXPECT_EQ("", Managed([&] { raw->CtorData(nullptr); }).klass);
}
