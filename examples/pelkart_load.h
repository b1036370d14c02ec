// Loads Pelkart.dll from a Pelkart package folder the way the VBA module's
// PelkartLoad does, for C and C++ programs that call Pelkart as a VBA
// Declare does (through the bare module name "Pelkart.dll").
//
// A bare-name load goes through Windows' standard search order, which does
// not include the program's or the workbook's folder; and Pelkart.dll's
// import of felica.dll is looked for in that same order, not beside
// Pelkart.dll. So the module is loaded by its full path with
// LOAD_WITH_ALTERED_SEARCH_PATH, which makes Windows look for felica.dll
// beside it first. Once it is loaded, every bare-name LoadLibrary or
// GetModuleHandle of "Pelkart.dll" gets this module, whatever the current
// directory.
//
//   folder        the package folder: it holds x86\Pelkart.dll and
//                 x64\Pelkart.dll; the one of this process's bitness is taken
//   readerFolder  empty, or a folder that holds x86\felica.dll and
//                 x64\felica.dll (the package's pcsc or simulator folder): that
//                 felica.dll is loaded first, so that Pelkart.dll's import
//                 binds to it whatever Windows would find
//
// Without readerFolder, where Windows finds no felica.dll for Pelkart.dll
// (126: no Sony software), or only one of the other bitness (193: Sony's
// software installs a 32-bit felica.dll, which a 64-bit process cannot
// load), the package's own folder\pcsc\<arch>\felica.dll is loaded, when it
// is there, and Pelkart.dll is tried again.
//
// Windows keeps the first felica.dll a process loads, and Pelkart.dll stays
// bound to it, until the process ends. With readerFolder, where a felica.dll
// other than readerFolder\<arch>\felica.dll is loaded already (by an earlier
// load, or one a failed load could not unload), PELKART_LOAD_OTHER_READER is
// returned and nothing changes: PelkartReaderLibrary names the one loaded.
// The paths are compared as Windows compares them: in any case, '/' as '\',
// trailing separators ignored. Without readerFolder, a Pelkart.dll loaded
// already is success, whatever it is bound to.
//
// Pelkart.dll and the felica.dll named are looked for before any DLL is
// loaded, and a felica.dll loaded for a Pelkart.dll that then fails is
// unloaded again: a call that fails leaves nothing loaded that a later call
// would bind to unawares.
//
// Returns 0 when Pelkart.dll is loaded (also when it already was). Before
// asking Windows anything: PELKART_LOAD_NO_FOLDER for an empty folder,
// PELKART_LOAD_WEB_ADDRESS for a web address (one that holds "://", as a
// OneDrive or SharePoint document's path is). Else the Windows error: 2 or 3
// where a file or folder is missing, 5 where access is denied, 126 where no
// felica.dll is found (neither beside Pelkart.dll, nor on the search path,
// nor in the package's pcsc folder), 127 where the felica.dll bound lacks a
// function Pelkart.dll imports, 193 where a DLL is of the other bitness
// (Pelkart.dll, the package's felica.dll, or the one Windows found where
// there is no pcsc folder to take instead); PELKART_LOAD_NO_REASON where
// Windows failed and gave none. file receives the file concerned (the folder
// as given, for the first two; the felica.dll asked for, for
// PELKART_LOAD_OTHER_READER).
#pragma once

#include <windows.h>

#include <string>

// PelkartLoad's results that are no Windows error, the VBA module's -1, -100,
// -101 and -102.
constexpr DWORD PELKART_LOAD_NO_REASON = static_cast<DWORD>(-1);
constexpr DWORD PELKART_LOAD_NO_FOLDER = static_cast<DWORD>(-100);
constexpr DWORD PELKART_LOAD_WEB_ADDRESS = static_cast<DWORD>(-101);
constexpr DWORD PELKART_LOAD_OTHER_READER = static_cast<DWORD>(-102);

inline const wchar_t* PelkartArchFolder() {
    return sizeof(void*) == 8 ? L"x64" : L"x86";
}

// The full path of the felica.dll that is loaded (the one Pelkart.dll is
// bound to), or an empty text while none is.
inline std::wstring PelkartReaderLibrary() {
    HMODULE reader = GetModuleHandleW(L"felica.dll");
    if (reader == nullptr) return L"";
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(reader, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return L"";
    path.resize(length);
    return path;
}

// Whether two paths name the same file as Windows reads them: in any case,
// '/' and '\' alike, trailing separators ignored.
inline bool PelkartSamePath(std::wstring a, std::wstring b) {
    for (std::wstring* path : {&a, &b}) {
        for (wchar_t& c : *path)
            if (c == L'/') c = L'\\';
        while (!path->empty() && path->back() == L'\\') path->pop_back();
    }
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

inline DWORD PelkartLoad(std::wstring folder, std::wstring readerFolder = L"",
                         std::wstring* file = nullptr) {
    std::wstring ignored;
    if (file == nullptr) file = &ignored;
    const auto withoutSlash = [](std::wstring base) {
        while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
        return base;
    };
    const auto inFolder = [&withoutSlash](const std::wstring& base, const wchar_t* name) {
        return withoutSlash(base) + L"\\" + PelkartArchFolder() + L"\\" + name;
    };
    const auto notAFolder = [file](const std::wstring& given) -> DWORD {
        *file = given;
        if (given.find_first_not_of(L" \t") == std::wstring::npos) return PELKART_LOAD_NO_FOLDER;
        if (given.find(L"://") != std::wstring::npos) return PELKART_LOAD_WEB_ADDRESS;
        return 0;
    };
    const auto failure = []() -> DWORD {
        const DWORD error = GetLastError();
        return error != 0 ? error : PELKART_LOAD_NO_REASON;
    };
    // Tell a missing file from a missing dependency, which LoadLibrary says
    // 126 for alike: every file is looked for first.
    const auto find = [file, &failure](const std::wstring& path) -> DWORD {
        *file = path;
        return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? failure() : 0;
    };
    const auto load = [file, &failure](const std::wstring& path, HMODULE* module = nullptr) -> DWORD {
        *file = path;
        HMODULE loaded = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module != nullptr) *module = loaded;
        return loaded == nullptr ? failure() : 0;
    };

    if (DWORD error = notAFolder(folder)) return error;
    std::wstring reader;
    if (!readerFolder.empty()) {
        if (DWORD error = notAFolder(readerFolder)) return error;
        // Another felica.dll loaded already stays the one Pelkart.dll is bound to.
        reader = inFolder(readerFolder, L"felica.dll");
        const std::wstring loaded = PelkartReaderLibrary();
        if (!loaded.empty() && !PelkartSamePath(loaded, reader)) {
            *file = reader;
            return PELKART_LOAD_OTHER_READER;
        }
    }
    if (GetModuleHandleW(L"Pelkart.dll") != nullptr) {
        *file = L"Pelkart.dll";
        return 0;
    }
    const std::wstring pelkart = inFolder(folder, L"Pelkart.dll");
    if (DWORD error = find(pelkart)) return error;
    if (!readerFolder.empty()) {
        if (DWORD error = find(reader)) return error;
    } else {
        const DWORD error = load(pelkart);
        if (error != ERROR_MOD_NOT_FOUND && error != ERROR_BAD_EXE_FORMAT) return error;
        // No felica.dll for it, or only one of the other bitness: the
        // package's PC/SC reader library, where there is one.
        reader = inFolder(withoutSlash(folder) + L"\\pcsc", L"felica.dll");
        const DWORD readerError = find(reader);
        if (readerError == ERROR_FILE_NOT_FOUND || readerError == ERROR_PATH_NOT_FOUND) {
            *file = pelkart;  // no pcsc folder: still Pelkart.dll's 126 or 193
            return error;
        }
        if (readerError != 0) return readerError;
    }
    HMODULE readerModule = nullptr;
    if (DWORD error = load(reader, &readerModule)) return error;
    const DWORD error = load(pelkart);
    if (error != 0) FreeLibrary(readerModule);  // *file stays Pelkart.dll
    return error;
}

// Wide text (a path Windows gave) in the code page's bytes: the ANSI code
// page for printf, CP_UTF8 for text written as UTF-8.
inline std::string PelkartNarrow(const std::wstring& text, UINT codePage = CP_ACP) {
    const int length = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? static_cast<size_t>(length) - 1 : 0, '\0');
    if (length > 1) WideCharToMultiByte(codePage, 0, text.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    return narrow;
}

// A path as this program was given it (a Unix path from CTest or make, or
// a Windows one), in Windows form and wide characters.
inline std::wstring PelkartWindowsPath(const char* path) {
    std::string text = path;
    if (!text.empty() && text[0] == '/') text = "Z:" + text;
    for (char& c : text)
        if (c == '/') c = '\\';
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    return wide;
}
