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
//   folder           the package folder: it holds x86\Pelkart.dll and
//                    x64\Pelkart.dll; the one of this process's bitness is taken
//   simulatorFolder  empty, or a folder that holds x86\felica.dll and
//                    x64\felica.dll (the reader simulator): that felica.dll is
//                    loaded first, so that Pelkart.dll's import binds to it
//
// Returns 0 when Pelkart.dll is loaded (also when it already was), else the
// Windows error: 2 or 3 where a file or folder is missing, 126 where
// felica.dll is found neither beside Pelkart.dll nor on the search path, 193
// where a DLL is of the other bitness. file receives the file concerned.
#pragma once

#include <windows.h>

#include <string>

inline const wchar_t* PelkartArchFolder() {
    return sizeof(void*) == 8 ? L"x64" : L"x86";
}

inline DWORD PelkartLoad(std::wstring folder, std::wstring simulatorFolder = L"",
                         std::wstring* file = nullptr) {
    std::wstring ignored;
    if (file == nullptr) file = &ignored;
    const auto inFolder = [](std::wstring base, const wchar_t* name) {
        while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
        return base + L"\\" + PelkartArchFolder() + L"\\" + name;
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
    if (!simulatorFolder.empty()) {
        if (DWORD error = load(inFolder(simulatorFolder, L"felica.dll"))) return error;
    }
    return load(inFolder(folder, L"Pelkart.dll"));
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
