// PC/SC as each platform offers it: winscard.dll on Windows, pcsc-lite on
// Linux. The two declare the same functions, with different type widths
// (pcsc-lite's DWORD and LONG are 64-bit on x86-64 Linux): the library's own
// code keeps to fixed-width types and meets these types only in the link
// (link.h, link.cpp).
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <winscard.h>
#else
#include <winscard.h>  // pcsc-lite's, from its include folder
#endif
