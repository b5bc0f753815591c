/*
 * Numbers the outcomes that request calls, header checks and transfers report as plain int values.
 * The numbers are fixed because the message table is laid out in the same order, starting at 2, so
 * a code inserted in the middle would shift the messages after it.
 */
#pragma once
// Result codes of web requests: 0 and 1 mean success, 2 to 38 are errors
// with fixed messages that scripts read through GetWebErrorString.

enum WebError
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1,
    // Also a success, so a test for failure has to compare with 2 or more rather than with
    // nonzero.
    kWebErrorUnknown = 2,
    kWebErrorSDKError = 3,
    kWebErrorUnsupportedProtocol = 4,
    kWebErrorMalformedUrl = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnectToHost = 8,
    kWebErrorAccessDenied = 9,
    kWebErrorGenericHttpError = 10,
    kWebErrorWriteError = 11,
    kWebErrorReadError = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorHTTPPostError = 15,
    kWebErrorSSLCannotConnect = 16,
    kWebErrorAborted = 17,
    kWebErrorTooManyRedirects = 18,
    kWebErrorReceivedNoData = 19,
    kWebErrorSSLNotSupported = 20,
    kWebErrorFailedToSendData = 21,
    kWebErrorFailedToReceiveData = 22,
    kWebErrorSSLCertificateError = 23,
    kWebErrorSSLCipherNotAvailable = 24,
    kWebErrorSSLCACertError = 25,
    kWebErrorUnrecognizedContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorSSLShutdownFailed = 28,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModifyRequest = 31,
    kWebErrorHeaderNameContainsInvalidCharacters = 32,
    kWebErrorHeaderValueContainsInvalidCharacters = 33,
    kWebErrorCannotOverrideSystemHeaders = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
    // The upper bound of the message lookup; a code added after it needs a new table entry, a new
    // bound and a new count in the table's assertion.
    kWebErrorNoInternetConnection = 38
};

// The message of a code from 2 to 38, else null.
const char* GetWebErrorString(int code);
