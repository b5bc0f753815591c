#pragma once
// Facts about the device and the application's folders, for the engine.
// Every value is computed on first use and kept for the life of the process;
// returned strings belong to the shell and are never freed.
//
// The functions live in namespace Shell: the engine reaches them through its
// shell-interface table, whose wrappers carry the plain names.

namespace Shell
{
    // The bundle folder (the one holding "Data"); set once by the process
    // entry from the command line before the engine asks for it.
    void SetBundlePath(const char* path);
    const char* GetBundlePath();
    // XDG folders: data home, config home and cache home.
    const char* GetDocumentsPath();
    const char* GetLibraryPath();
    const char* GetCachesPath();

    // Sets (exclude) or removes the backup-exclusion attribute of a file.
    // True when the system call succeeded.
    bool SetNoBackupAttribute(const char* path, bool exclude);

    // The identifier the machine id (32 hex digits) gives, as a UUID string
    // of 36 characters and its end into uuid (37 bytes); false for a
    // malformed id.
    bool VendorIdentifierFromMachineId(const char* machineId, char* uuid);
    const char* QueryVendorIdentifier();
    const char* CachedVendorIdentifier();
    const char* QueryDeviceName();
    const char* QuerySystemVersion();
    const char* QueryDeviceModel();
    // Makes QueryDeviceModel answer this model (the player's --device-model),
    // so runs can pose as a given device; call before the engine starts.
    void SetDeviceModelOverride(const char* model);
    int QueryProcessorCount();
    const char* QueryPreferredLanguage();

    int GetDeviceGeneration();
    float GetDeviceDPI();
    bool IsStylusCapableDevice();
    bool IsDisplayP3Screen();

    // Null-terminated list of system font names tried for missing glyphs.
    const char** GetFallbackFontList();

    // The tables behind the cached queries.
    int DeviceGenerationForModel(const char* model);
    float DeviceDPIForGeneration(int generation);
    bool IsStylusCapableGeneration(int generation);
    // Fills 'list' (19 entries: 18 names and the null) in the order for the
    // given preferred language (null: none).
    void FillFallbackFontList(const char* language, const char** list);
    // A POSIX locale name ("zh_TW.UTF-8", "de_DE@euro") as a language tag
    // ("zh-TW", "de-DE"); null for "C", "POSIX" or an empty name.
    const char* LanguageTagFromLocale(const char* locale, char* buffer, int bufferSize);
}
