#pragma once
// <windows.h> without its min/max macros and rarely used parts.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The lock port's members DeleteFile and RemoveDirectory share the names
// of these macros, which would rename them in some files and not in others;
// the code calls the W functions by their own names.
#undef DeleteFile
#undef RemoveDirectory
