// National-language data from the process's LC_CTYPE locale.  A UTF-8 or
// "C" locale is treated as having no lead bytes and only ASCII case pairs
// in its byte maps: a byte of a UTF-8 sequence is no letter of its own and
// must never be re-cased or taken for half of a double-byte character.
// A code page of at most two bytes a character is told apart by its lead
// bytes; any longer one (GB18030, EUC-JP, EUC-TW) only by the C library's
// decoder, since a lead byte there may begin characters of several lengths.
// Whole characters are read, classified and re-cased by the C library's
// own tables (glibc's C.UTF-8 holds the full simple case mapping).
#include "platform/platform.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>

static bool IsUtf8OrC()
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset) return true;
    return strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

static int LinuxLeadByteRanges(unsigned char ranges[12])
{
    memset(ranges, 0, 12);
    if (IsUtf8OrC() || MB_CUR_MAX != 2) return 0;
    // A lead byte is one the locale reports as the incomplete start of a
    // character; consecutive lead bytes are folded into ranges.
    int pairs = 0;
    int low = -1;
    for (int b = 0; b <= 256; b++) {
        bool lead = false;
        if (b < 256) {
            mbstate_t state;
            memset(&state, 0, sizeof state);
            char c = static_cast<char>(b);
            lead = mbrtowc(nullptr, &c, 1, &state) == static_cast<size_t>(-2);
        }
        if (lead && low < 0) low = b;
        if (!lead && low >= 0) {
            if (pairs == 6) break;
            ranges[2 * pairs] = static_cast<unsigned char>(low);
            ranges[2 * pairs + 1] = static_cast<unsigned char>(b - 1);
            pairs++;
            low = -1;
        }
    }
    return 0;
}

static int LinuxMapCase(unsigned char table[256])
{
    if (IsUtf8OrC()) {
        for (int b = 'a'; b <= 'z'; b++) table[b] = static_cast<unsigned char>(b - 'a' + 'A');
        return 0;
    }
    for (int b = 0; b < 256; b++) table[b] = static_cast<unsigned char>(toupper(table[b]));
    return 0;
}

static int LinuxCoding()
{
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && strcmp(codeset, "UTF-8") == 0) return NLS_UTF8;
    if (IsUtf8OrC()) return NLS_BYTES;
    const size_t most = MB_CUR_MAX;
    return most > 2 && most <= NLS_CHAR_MAX ? NLS_MULTIBYTE : NLS_BYTES;
}

// The length of the character the locale decodes from the first max bytes
// at s, with the character in *wc; PERR_INVALID for an invalid or cut
// sequence, or the terminator, which are no character.
static int Decode(const char* s, int max, wchar_t* wc)
{
    if (max < 1 || max > NLS_CHAR_MAX) return PERR_INVALID;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t len = mbrtowc(wc, s, static_cast<size_t>(max), &state);
    if (len == 0 || len > static_cast<size_t>(max)) return PERR_INVALID;
    return static_cast<int>(len);
}

static int LinuxCharLength(const char* s, int avail)
{
    wchar_t wc = 0;
    return Decode(s, avail, &wc);
}

static int LinuxReadChar(const char* s, int max, NlsChar* ch)
{
    wchar_t wc = 0;
    int decoded = Decode(s, max, &wc);
    if (decoded < 0) return decoded;
    size_t len = static_cast<size_t>(decoded);
    ch->len = decoded;
    ch->code = static_cast<uint32_t>(wc);
    ch->kind = NLS_NO_CASE;
    memcpy(ch->other, s, len);
    wint_t other = static_cast<wint_t>(wc);
    if (iswupper(static_cast<wint_t>(wc))) {
        ch->kind = NLS_UPPER;
        other = towlower(static_cast<wint_t>(wc));
    } else if (iswlower(static_cast<wint_t>(wc))) {
        ch->kind = NLS_LOWER;
        other = towupper(static_cast<wint_t>(wc));
    }
    if (other == static_cast<wint_t>(wc)) return 0;
    // The other form is taken only when it is as long as the character.
    char buf[MB_LEN_MAX];
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t otherLen = wcrtomb(buf, static_cast<wchar_t>(other), &state);
    if (otherLen == len) memcpy(ch->other, buf, len);
    return 0;
}

const NlsOps linuxNlsOps = {LinuxLeadByteRanges, LinuxMapCase, LinuxCoding, LinuxReadChar, LinuxCharLength};
