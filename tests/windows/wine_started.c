// Linked into every Windows program that scripts/wine-run.sh runs: before
// main, the program creates the file the wrapper names in
// PELKART_WINE_STARTED (a Windows path), which tells the wrapper that Wine
// did start it. A program that ends without that file never reached its
// own code; the wrapper runs it once more only then, and only when Wine
// said it failed to start it. Outside the wrapper the variable is not set
// and this does nothing.
#include <windows.h>

__attribute__((constructor(101))) static void pelkart_wine_started(void) {
    wchar_t path[4096];
    const DWORD length = GetEnvironmentVariableW(L"PELKART_WINE_STARTED", path, sizeof path / sizeof *path);
    if (length == 0 || length >= sizeof path / sizeof *path) return;
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}
