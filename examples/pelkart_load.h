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
// (126: no Sony software), the package's own folder\pcsc\<arch>\felica.dll
// is loaded, when it is there, and Pelkart.dll is tried again.
//
// Returns 0 when Pelkart.dll is loaded (also when it already was), else the
// Windows error: 2 or 3 where a file or folder is missing, 126 where no
// felica.dll is found (neither beside Pelkart.dll, nor on the search path,
// nor in the package's pcsc folder), 193 where a DLL is of the other bitness.
// file receives the file concerned.
#pragma once

#include <windows.h>

#include <string>

inline const wchar_t* PelkartArchFolder() {
    return sizeof(void*) == 8 ? L"x64" : L"x86";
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
    const auto load = [file](const std::wstring& path) -> DWORD {
        *file = path;
        // Tell a missing file from a missing dependency: LoadLibrary says
        // 126 for either.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return GetLastError();
        if (LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) == nullptr)
            return GetLastError();
        return 0;
    };

    if (GetModuleHandleW(L"Pelkart.dll") != nullptr) {
        *file = L"Pelkart.dll";
        return 0;
    }
    if (!readerFolder.empty()) {
        if (DWORD error = load(inFolder(readerFolder, L"felica.dll"))) return error;
    }
    const std::wstring pelkart = inFolder(folder, L"Pelkart.dll");
    const DWORD error = load(pelkart);
    if (error != ERROR_MOD_NOT_FOUND || !readerFolder.empty()) return error;
    // No felica.dll for it: the package's PC/SC reader library, where there is one.
    const DWORD readerError = load(inFolder(withoutSlash(folder) + L"\\pcsc", L"felica.dll"));
    if (readerError == ERROR_FILE_NOT_FOUND || readerError == ERROR_PATH_NOT_FOUND) {
        *file = pelkart;  // no pcsc folder: still Pelkart.dll's 126
        return error;
    }
    return readerError != 0 ? readerError : load(pelkart);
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
