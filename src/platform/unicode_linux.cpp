// Unicode's character data from ICU's common library, loaded with dlopen
// when first asked for rather than linked: a run that meets only ASCII
// names never maps it, its data or the shared C++ runtime it needs.  ICU
// gives its C functions the library's major version as a suffix
// (u_foldCase_72), so both the library's file name and the names looked up
// in it are taken from ICU's own headers, those the build was made with.
#include "platform/platform.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

// What a macro of ICU's headers stands for, as a string: the name a
// renamed function has in the library, or the version's number.
#define ZARN_ICU_TEXT_OF(expanded) #expanded
#define ZARN_ICU_NAME(macro) ZARN_ICU_TEXT_OF(macro)

namespace {

const char ICU_LIBRARY[] = "libicuuc.so." ZARN_ICU_NAME(U_ICU_VERSION_MAJOR_NUM);

// The entry points, as the headers declare them.
struct IcuEntries {
    decltype(&u_hasBinaryProperty) hasBinaryProperty;
    decltype(&u_strToUpper) strToUpper;
    decltype(&u_strToLower) strToLower;
    decltype(&u_foldCase) foldCase;
    decltype(&ucasemap_open) caseMapOpen;
    decltype(&ucasemap_toTitle) caseMapToTitle;
};

IcuEntries icu;
int openResult;
char openWhy[256];
std::once_flag opened;

// Looks up name in library into *entry; false, with the loader's reason
// kept, when it is not there.
template <typename Entry>
bool Find(void* library, const char* name, Entry* entry)
{
    dlerror();
    void* found = dlsym(library, name);
    if (!found) {
        const char* why = dlerror();
        snprintf(openWhy, sizeof openWhy, "%s", why ? why : name);
        return false;
    }
    *entry = reinterpret_cast<Entry>(found);
    return true;
}

void Load()
{
    // RTLD_NOW: a library that lacks what it needs in turn fails here, not
    // at some later call in the middle of a run.
    void* library = dlopen(ICU_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        snprintf(openWhy, sizeof openWhy, "%s", why ? why : ICU_LIBRARY);
        openResult = PERR_NOT_FOUND;
        return;
    }
    IcuEntries found = {};
    if (!Find(library, ZARN_ICU_NAME(u_hasBinaryProperty), &found.hasBinaryProperty) ||
        !Find(library, ZARN_ICU_NAME(u_strToUpper), &found.strToUpper) ||
        !Find(library, ZARN_ICU_NAME(u_strToLower), &found.strToLower) ||
        !Find(library, ZARN_ICU_NAME(u_foldCase), &found.foldCase) ||
        !Find(library, ZARN_ICU_NAME(ucasemap_open), &found.caseMapOpen) ||
        !Find(library, ZARN_ICU_NAME(ucasemap_toTitle), &found.caseMapToTitle)) {
        dlclose(library);
        openResult = PERR_NOT_FOUND;
        return;
    }
    icu = found;
}

int LinuxOpen(char* why, int size)
{
    std::call_once(opened, Load);
    if (openResult != 0) snprintf(why, static_cast<size_t>(size), "%s", openWhy);
    return openResult;
}

bool LinuxHasBinaryProperty(int32_t c, int property)
{
    return icu.hasBinaryProperty(c, static_cast<UProperty>(property));
}

// ICU's error code in and out of the plain int the table passes.
struct Status {
    int* status;
    UErrorCode code;
    explicit Status(int* s) : status(s), code(static_cast<UErrorCode>(*s)) {}
    ~Status() { *status = code; }
};

int32_t LinuxStrToUpper(char16_t* dest, int32_t capacity, const char16_t* src, int32_t length, const char* locale,
                        int* status)
{
    Status s(status);
    return icu.strToUpper(dest, capacity, src, length, locale, &s.code);
}

int32_t LinuxStrToLower(char16_t* dest, int32_t capacity, const char16_t* src, int32_t length, const char* locale,
                        int* status)
{
    Status s(status);
    return icu.strToLower(dest, capacity, src, length, locale, &s.code);
}

int32_t LinuxFoldCase(int32_t c, uint32_t options) { return icu.foldCase(c, options); }

void* LinuxCaseMapOpen(const char* locale, uint32_t options, int* status)
{
    Status s(status);
    return icu.caseMapOpen(locale, options, &s.code);
}

int32_t LinuxCaseMapToTitle(void* caseMap, char16_t* dest, int32_t capacity, const char16_t* src, int32_t length,
                            int* status)
{
    Status s(status);
    return icu.caseMapToTitle(static_cast<UCaseMap*>(caseMap), dest, capacity, src, length, &s.code);
}

}  // namespace

const UnicodeOps linuxUnicodeOps = {
    LinuxOpen,       LinuxHasBinaryProperty, LinuxStrToUpper,     LinuxStrToLower,
    LinuxFoldCase,   LinuxCaseMapOpen,       LinuxCaseMapToTitle,
};
