/*
 * Answers questions about the machine and its user: folders, identifiers, model, language and
 * fallback fonts. Most answers are worked out on the first request and kept in the file-scope
 * variables below, without any locking. The model leads to a generation code, and the code to the
 * screen density and stylus support, so overriding the model also resets what was derived from it.
 * The preferred language likewise decides the order of the fallback fonts. Returned strings belong
 * to this code, and callers must not free them.
 */
#include "Classes/DeviceSettings.h"
#include "Runtime/Utilities/HexDigit.h"
#include "Runtime/Utilities/PlatformDevice.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // For the cached texts null means "not known yet". A lookup that failed leaves null behind and
    // is therefore tried again on the next request.
    const char* gBundlePath = nullptr;
    const char* gDocumentsPath = nullptr;
    const char* gLibraryPath = nullptr;
    const char* gCachesPath = nullptr;
    const char* gVendorIdentifier = nullptr;
    const char* gDeviceName = nullptr;
    const char* gSystemVersion = nullptr;
    const char* gDeviceModel = nullptr;
    const char* gPreferredLanguage = nullptr;
    // A separate flag, because null is a valid final answer for the language; without it a system
    // set to "C" would be examined on every call.
    bool gPreferredLanguageRead = false;
    int gProcessorCount = 0;
    int gDeviceGeneration = 0;
    // Starts negative because 0 is a real answer, the density of an unknown generation.
    float gDeviceDPI = -1.0f;
    // Room for 18 names and the closing null.
    const char* gFallbackFonts[19];
    bool gFallbackFontsMade = false;

    // The attribute lives in the user namespace, the one a process may set on
    // its own files.
    const char kNoBackupAttribute[] = "user.com.apple.MobileBackup";

    // $VAR, else $HOME/fallback; null when neither is set.
    const char* XDGFolder(const char* variable, const char* fallback)
    {
        const char* value = getenv(variable);
        // Only an absolute path counts. A relative value such as "data" is treated as if the
        // variable were unset.
        if (value != nullptr && value[0] == '/')
            return strdup(value);
        const char* home = getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return nullptr;
        // The two extra bytes are the slash and the terminating zero: "/home/u" and ".config" need
        // 7 + 1 + 7 + 1 = 16.
        const size_t length = strlen(home) + 1 + strlen(fallback) + 1;
        char* path = (char*)malloc(length);
        snprintf(path, length, "%s/%s", home, fallback);
        return path;
    }

    // What the vendor identifier is derived from under the machine's id: the
    // same for every game of this player, so that they share it.
    const char kVendorApplicationText[] = "velmo vendor identifier";

    bool BeginsWith(const char* text, const char* prefix)
    {
        return strncmp(text, prefix, strlen(prefix)) == 0;
    }

    // Reads the number after the first comma: "iPad4,7" gives 7. A model without a comma gives 0,
    // and atoi also gives 0 when no digits follow.
    int NumberAfterComma(const char* model)
    {
        const char* comma = strchr(model, ',');
        return comma != nullptr ? atoi(comma + 1) : 0;
    }

    // Pairs a code from DeviceGenerationForModel with a density in dots per inch.
    struct GenerationDensity
    {
        int generation;
        float dpi;
    };

    // Searched from front to back by code, so the order of the rows has no meaning. Each nonzero
    // code that DeviceGenerationForModel returns has a row; a code added there without one here
    // would report a density of 0.
    const GenerationDensity kDensities[] = {
        {3, 163}, {8, 326}, {11, 326}, {17, 326}, {13, 326}, {18, 326}, {21, 326}, {22, 401},
        {25, 326}, {26, 401}, {29, 326}, {31, 326}, {32, 401}, {37, 326}, {38, 401}, {39, 458},
        {9, 326}, {14, 326}, {33, 326}, {15, 163}, {10, 132}, {16, 264}, {12, 264}, {23, 326},
        {20, 326}, {19, 264}, {28, 326}, {24, 264}, {27, 264}, {30, 264}, {34, 264}, {35, 264},
        {36, 264}, {10001, 326}, {10002, 264}, {10003, 326}};

    // Families fontconfig can match on a Linux system, in the order of the
    // device's own list: the CJK faces first (reordered below for Korean
    // and Chinese), then the general and per-script faces.
    const char* const kDefaultFonts[18] = {
        "Noto Sans CJK JP", "Noto Sans CJK TC", "Noto Sans CJK SC", "Noto Sans CJK KR", "DejaVu Sans",
        "Liberation Sans", "Noto Sans", "Noto Sans Thai", "Noto Sans Yi", "Noto Sans Hebrew", "Noto Sans Devanagari",
        "Noto Sans Bengali", "Noto Sans Telugu", "Noto Sans Lao", "Noto Sans Arabic", "Noto Sans Symbols",
        "Noto Sans Symbols2", "DejaVu Sans Mono"};
}

namespace Shell
{
    void SetBundlePath(const char* path)
    {
        // Pointers obtained earlier from GetBundlePath become invalid here. Passing null clears
        // the path.
        free((void*)gBundlePath);
        gBundlePath = path != nullptr ? strdup(path) : nullptr;
    }

    const char* GetBundlePath()
    {
        return gBundlePath;
    }

    const char* GetDocumentsPath()
    {
        // Only the path is put together; the folder itself is not created or checked. The same
        // holds for the two getters below.
        if (gDocumentsPath == nullptr)
            gDocumentsPath = XDGFolder("XDG_DATA_HOME", ".local/share");
        return gDocumentsPath;
    }

    const char* GetLibraryPath()
    {
        if (gLibraryPath == nullptr)
            gLibraryPath = XDGFolder("XDG_CONFIG_HOME", ".config");
        return gLibraryPath;
    }

    const char* GetCachesPath()
    {
        if (gCachesPath == nullptr)
            gCachesPath = XDGFolder("XDG_CACHE_HOME", ".cache");
        return gCachesPath;
    }

    bool SetNoBackupAttribute(const char* path, bool exclude)
    {
        if (exclude)
        {
            const unsigned char value = 1;
            // Flags of 0 let setxattr create the attribute or replace it, so excluding a path
            // twice succeeds both times.
            return setxattr(path, kNoBackupAttribute, &value, 1, 0) == 0;
        }
        // Removing an attribute that is not set counts as a failure and returns false.
        return removexattr(path, kNoBackupAttribute) == 0;
    }

    // Needs 32 hexadecimal digits at the start of machineId and ignores what follows them. The
    // uuid buffer must hold 37 characters. On false its content must not be used.
    bool VendorIdentifierFromMachineId(const char* machineId, char* uuid)
    {
        // The machine id is the host's own secret, never handed out: the
        // identifier is the first half of a keyed hash of an application
        // text under it, in the form of a random-kind UUID (version 4).
        unsigned char key[16];
        for (int i = 0; i < 16; ++i)
        {
            // The second digit is read only if the first was valid. A text that ends early
            // therefore fails at its terminating zero, and nothing behind it is touched.
            const int high = HexDigitValue(machineId[2 * i]), low = high < 0 ? -1 : HexDigitValue(machineId[2 * i + 1]);
            if (high < 0 || low < 0)
                return false;
            // Two digits make one byte: "a3" becomes 10 * 16 + 3 = 163.
            key[i] = (unsigned char)(high * 16 + low);
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        if (HMAC(EVP_sha256(), key, sizeof(key), (const unsigned char*)kVendorApplicationText,
                 strlen(kVendorApplicationText), digest, &digestLength) == nullptr || digestLength < 16)
            return false;
        // Puts the version, 4, into the upper half of byte 6: 0xB7 becomes 0x47.
        digest[6] = (unsigned char)((digest[6] & 0x0F) | 0x40);
        // Sets the two top bits of byte 8 to binary 10, the UUID variant: 0xFF becomes 0xBF.
        digest[8] = (unsigned char)((digest[8] & 0x3F) | 0x80);
        int out = 0;
        for (int i = 0; i < 16; ++i)
        {
            // Dashes before these bytes give the groups 8-4-4-4-12, so 32 digits and 4 dashes, 36
            // characters before the zero.
            if (i == 4 || i == 6 || i == 8 || i == 10)
                uuid[out++] = '-';
            // The size 3 covers two digits and a zero, which the next round overwrites; out grows
            // by 2.
            out += snprintf(uuid + out, 3, "%02X", digest[i]);
        }
        uuid[out] = '\0';
        return true;
    }

    const char* QueryVendorIdentifier()
    {
        FILE* file = fopen("/etc/machine-id", "r");
        if (file == nullptr)
            return nullptr;
        // Holds the 32 digits and the line break that fgets keeps. The break is never parsed,
        // because only 32 characters are looked at.
        char hex[40] = {0};
        const bool read = fgets(hex, sizeof(hex), file) != nullptr;
        fclose(file);
        char uuid[37];
        if (!read || !VendorIdentifierFromMachineId(hex, uuid))
            return nullptr;
        // The text is copied because uuid lives on the stack.
        return strdup(uuid);
    }

    const char* CachedVendorIdentifier()
    {
        if (gVendorIdentifier == nullptr)
            gVendorIdentifier = QueryVendorIdentifier();
        return gVendorIdentifier;
    }

    const char* QueryDeviceName()
    {
        if (gDeviceName == nullptr)
        {
            char name[256] = {0};
            // One byte is held back from gethostname and the array starts zeroed, so a name that
            // was cut short still ends in a zero.
            if (gethostname(name, sizeof(name) - 1) == 0)
                gDeviceName = strdup(name);
        }
        return gDeviceName;
    }

    const char* QuerySystemVersion()
    {
        if (gSystemVersion == nullptr)
        {
            struct utsname info;
            // The release field is the kernel's version text, not the name or version of a
            // distribution.
            if (uname(&info) == 0)
                gSystemVersion = strdup(info.release);
        }
        return gSystemVersion;
    }

    // The generation and density go back to their "not known" values, otherwise they would still
    // describe the previous model. Null drops the override, and the next query asks uname again.
    void SetDeviceModelOverride(const char* model)
    {
        gDeviceModel = model != nullptr ? strdup(model) : nullptr;
        gDeviceGeneration = 0;
        gDeviceDPI = -1.0f;
    }

    const char* QueryDeviceModel()
    {
        if (gDeviceModel == nullptr)
        {
            struct utsname info;
            // On an ordinary computer this is an architecture such as "x86_64". It matches no
            // family in DeviceGenerationForModel, so generation and density are both 0 and no
            // stylus is reported.
            if (uname(&info) == 0)
                gDeviceModel = strdup(info.machine);
        }
        return gDeviceModel;
    }

    int QueryProcessorCount()
    {
        if (gProcessorCount <= 0)
        {
            gProcessorCount = CountUsableProcessors();
        }
        return gProcessorCount;
    }

    const char* LanguageTagFromLocale(const char* locale, char* buffer, int bufferSize)
    {
        // "C" and "POSIX" name no language. The "C." prefix also catches forms like "C.UTF-8".
        if (locale == nullptr || locale[0] == '\0' || strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0 ||
            BeginsWith(locale, "C."))
            return nullptr;
        int length = 0;
        // Copies up to the encoding, the modifier or the next list entry and turns underscores
        // into dashes: "de_DE.UTF-8" gives "de-DE", and "pt_BR:en" gives "pt-BR". A tag too long
        // for the buffer is cut, leaving room for the zero.
        for (const char* p = locale; *p != '\0' && *p != '.' && *p != '@' && *p != ':' && length + 1 < bufferSize; ++p)
            buffer[length++] = *p == '_' ? '-' : *p;
        buffer[length] = '\0';
        return length > 0 ? buffer : nullptr;
    }

    const char* QueryPreferredLanguage()
    {
        if (!gPreferredLanguageRead)
        {
            // Set before the search, so that finding no language is remembered too.
            gPreferredLanguageRead = true;
            // The first entry of the preference list, as the C library reads it.
            const char* const variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
            for (const char* variable : variables)
            {
                const char* value = getenv(variable);
                if (value == nullptr || value[0] == '\0')
                    continue;
                char tag[64];
                const char* language = LanguageTagFromLocale(value, tag, sizeof(tag));
                if (language != nullptr)
                    gPreferredLanguage = strdup(language);
                // The first variable with a value decides, even if it yields no language: LC_ALL=C
                // with LANG=de_DE leaves the result null.
                break;
            }
        }
        return gPreferredLanguage;
    }

    // Turns a model name into a generation code, 0 for null or an unknown family. The tests run
    // from specific to general, so the first match has to be the most exact one.
    int DeviceGenerationForModel(const char* m)
    {
        if (m == nullptr)
            return 0;
        const int n = NumberAfterComma(m);
        if (strcmp(m, "iPhone2,1") == 0) return 3;
        // The comma in the prefix ends the family number, so "iPhone3," cannot match a longer
        // number that begins with 3.
        if (BeginsWith(m, "iPhone3,")) return 8;
        if (BeginsWith(m, "iPhone4,")) return 11;
        // "iPhone5,3" has n = 3 and gives 17, "iPhone5,2" gives 13.
        if (BeginsWith(m, "iPhone5,")) return n > 2 ? 17 : 13;
        if (BeginsWith(m, "iPhone6,")) return 18;
        if (BeginsWith(m, "iPhone7,2")) return 21;
        if (BeginsWith(m, "iPhone7,1")) return 22;
        if (BeginsWith(m, "iPhone8,1")) return 25;
        if (BeginsWith(m, "iPhone8,2")) return 26;
        if (BeginsWith(m, "iPhone8,4")) return 29;
        if (BeginsWith(m, "iPhone9,1") || BeginsWith(m, "iPhone9,3")) return 31;
        if (BeginsWith(m, "iPhone9,2") || BeginsWith(m, "iPhone9,4")) return 32;
        if (BeginsWith(m, "iPhone10,1") || BeginsWith(m, "iPhone10,4")) return 37;
        if (BeginsWith(m, "iPhone10,2") || BeginsWith(m, "iPhone10,5")) return 38;
        if (BeginsWith(m, "iPhone10,3") || BeginsWith(m, "iPhone10,6")) return 39;
        if (strcmp(m, "iPod4,1") == 0) return 9;
        if (BeginsWith(m, "iPod5,")) return 14;
        if (BeginsWith(m, "iPod7,")) return 33;
        if (BeginsWith(m, "iPad2,")) return n > 4 ? 15 : 10;
        if (BeginsWith(m, "iPad3,")) return n > 3 ? 16 : 12;
        // Split by the number after the comma: 7 and above give 23, 4 to 6 give 20, anything lower
        // gives 19.
        if (BeginsWith(m, "iPad4,")) return n >= 7 ? 23 : (n >= 4 ? 20 : 19);
        if (BeginsWith(m, "iPad5,") && (n == 1 || n == 2)) return 28;
        if (BeginsWith(m, "iPad5,") && n >= 3) return 24;
        if (BeginsWith(m, "iPad6,") && (n == 7 || n == 8)) return 27;
        if (BeginsWith(m, "iPad6,") && (n == 3 || n == 4)) return 30;
        if (BeginsWith(m, "iPad6,") && (n == 11 || n == 12)) return 34;
        if (BeginsWith(m, "iPad7,") && (n == 1 || n == 2)) return 35;
        // Numbers not listed for a family fall through to the general tests: "iPad7,5" ends as
        // 10002.
        if (BeginsWith(m, "iPad7,") && (n == 3 || n == 4)) return 36;
        // These three must stay last, since they would match the specific models above as well.
        // "iPhone11,2" arrives here, gets 10001 and with it a density of 326.
        if (BeginsWith(m, "iPhone")) return 10001;
        if (BeginsWith(m, "iPad")) return 10002;
        if (BeginsWith(m, "iPod")) return 10003;
        return 0;
    }

    float DeviceDPIForGeneration(int generation)
    {
        for (const GenerationDensity& entry : kDensities)
            if (entry.generation == generation)
                return entry.dpi;
        // 0 stands for an unknown density, so callers must check before dividing by it.
        return 0.0f;
    }

    bool IsStylusCapableGeneration(int generation)
    {
        // The codes belong to "iPad6,7" and "iPad6,8", "iPad6,3" and "iPad6,4", and "iPad7,1" to
        // "iPad7,4". A newly added generation has no stylus until it is listed here.
        return generation == 27 || generation == 30 || generation == 35 || generation == 36;
    }

    int GetDeviceGeneration()
    {
        // 0 means both "not asked yet" and "unknown", so an unknown model is compared again on
        // each call; the model text itself is cached.
        if (gDeviceGeneration == 0)
            gDeviceGeneration = DeviceGenerationForModel(QueryDeviceModel());
        return gDeviceGeneration;
    }

    float GetDeviceDPI()
    {
        // An unknown density of 0 is not negative, so it is kept and not looked up again.
        if (gDeviceDPI < 0.0f)
            gDeviceDPI = DeviceDPIForGeneration(GetDeviceGeneration());
        return gDeviceDPI;
    }

    bool IsStylusCapableDevice()
    {
        return IsStylusCapableGeneration(GetDeviceGeneration());
    }

    bool IsDisplayP3Screen()
    {
        // The window system reports no colour gamut: screens count as sRGB.
        return false;
    }

    // The list must have room for 19 pointers. The names are string constants, so only the
    // pointers are copied.
    void FillFallbackFontList(const char* language, const char** list)
    {
        for (int i = 0; i < 18; ++i)
            list[i] = kDefaultFonts[i];
        list[18] = nullptr;
        if (language == nullptr)
            return;
        if (BeginsWith(language, "ko"))
        {
            // The four entries are the same four CJK names in another order. Nothing is lost or
            // doubled, and the fonts from index 4 onwards stay in place.
            list[0] = "Noto Sans CJK KR";
            list[1] = "Noto Sans CJK JP";
            list[2] = "Noto Sans CJK TC";
            list[3] = "Noto Sans CJK SC";
        }
        else if (BeginsWith(language, "zh"))
        {
            list[0] = "Noto Sans CJK TC";
            list[1] = "Noto Sans CJK SC";
            list[2] = "Noto Sans CJK JP";
            list[3] = "Noto Sans CJK KR";
        }
    }

    const char** GetFallbackFontList()
    {
        if (!gFallbackFontsMade)
        {
            // Built once from the language known at that moment. All callers share this one array
            // and find its end by the closing null.
            FillFallbackFontList(QueryPreferredLanguage(), gFallbackFonts);
            gFallbackFontsMade = true;
        }
        return gFallbackFonts;
    }
}
