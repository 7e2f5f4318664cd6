// Characters of the process's LC_CTYPE locale, through the C library's
// multibyte functions.
#include "platform/platform.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>

static int LinuxIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && strcmp(codeset, "UTF-8") == 0 ? 1 : 0;
}

static int LinuxDecode(const char* s, size_t len, uint32_t* code)
{
    mbstate_t state;
    memset(&state, 0, sizeof state);
    wchar_t wc = 0;
    size_t n = mbrtowc(&wc, s, len, &state);
    // A terminating zero, an invalid or an incomplete sequence: no character.
    if (n == 0 || n > len) return -1;
    *code = static_cast<uint32_t>(wc);
    return static_cast<int>(n);
}

static int LinuxWidth(uint32_t code) { return wcwidth(static_cast<wchar_t>(code)); }

static int LinuxPrintable(uint32_t code) { return iswprint(static_cast<wint_t>(code)) ? 1 : 0; }

const TextOps linuxTextOps = {LinuxIsUtf8, LinuxDecode, LinuxWidth, LinuxPrintable};
