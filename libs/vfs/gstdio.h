// stdio over names of the virtual file system (see gpath.h). Each function acts
// like its standard counterpart; only g_fopen and g_remove take VFS names.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Null name or mode gives null with errno EINVAL.
FILE* g_fopen(const char* name, const char* mode);
// A null stream is ignored (returns EOF).
int g_fclose(FILE* f);
size_t g_fread(void* ptr, size_t size, size_t count, FILE* f);
size_t g_fwrite(const void* ptr, size_t size, size_t count, FILE* f);
int g_fseek(FILE* f, long offset, int whence);
long g_ftell(FILE* f);
char* g_fgets(char* buf, int size, FILE* f);
int g_fgetc(FILE* f);
int g_feof(FILE* f);
int g_fscanf(FILE* f, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(scanf, 2, 3)))
#endif
    ;
int g_vfscanf(FILE* f, const char* format, va_list args);
int g_fputs(const char* s, FILE* f);
int g_fflush(FILE* f);
int g_remove(const char* name);
