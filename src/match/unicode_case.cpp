// Unicode letter case through ICU: its character properties, its full case
// mappings (UnicodeData with SpecialCasing) and its simple case folding.
// Every mapping is asked one character at a time in the root locale: the
// only mapping of the root locale that depends on the characters around it
// is the final sigma, which the caller judges over the name part it
// converts (IsFinalSigma), and the user's locale is never asked, so that
// INDEX never lowers to ındex in a Turkish locale.  İ alone is mapped as
// Turkish writes it, to i, not to i with a combining dot above.
#include "match/unicode_case.h"

#include <mutex>

#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace {

constexpr int32_t SMALL_FINAL_SIGMA = 0x03C2;
constexpr int32_t SMALL_SIGMA = 0x03C3;
constexpr int32_t CAPITAL_I_WITH_DOT = 0x0130;

// A full mapping is at most three code points; the room is generous.
constexpr int32_t UTF16_ROOM = 8;

int EncodeUtf8(int32_t c, char* out)
{
    int32_t length = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(out), length, c);
    return length;
}

// The mapping ICU gave in UTF-16 (length units at units), in UTF-8 at out;
// the character itself (c) when ICU failed.
int Utf16ToUtf8(const UChar* units, int32_t length, UErrorCode status, int32_t c, char* out)
{
    if (U_FAILURE(status) || length <= 0 || length > UTF16_ROOM) return EncodeUtf8(c, out);
    int written = 0;
    for (int32_t i = 0; i < length;) {
        UChar32 unit;
        U16_NEXT(units, i, length, unit);
        written += EncodeUtf8(unit, out + written);
    }
    return written;
}

int32_t ToUtf16(int32_t c, UChar* units)
{
    int32_t length = 0;
    U16_APPEND_UNSAFE(units, length, c);
    return length;
}

}  // namespace

int DecodeUtf8(const char* s, size_t avail, int32_t* cp)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(s);
    int32_t i = 0;
    const int32_t length = avail < 4 ? static_cast<int32_t>(avail) : 4;
    UChar32 c;
    // U8_NEXT refuses overlong forms, surrogates and code points past
    // U+10FFFF, and stops at a byte that cannot continue the sequence.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
        *cp = -1;
        return 1;
    }
    *cp = c;
    return i;
}

namespace {

UnicodeCase AskCase(int32_t c)
{
    UnicodeCase result = {UNICODE_NO_CASE, false, false};
    if (!u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEMAPPED)) return result;
    const bool upper = u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_UPPERCASED);
    const bool lower = c == CAPITAL_I_WITH_DOT || u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED);
    result.changesWhenTitled = u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_TITLECASED);
    result.changesWhenLowered = lower;
    if (upper && lower) result.kind = UNICODE_TITLE;
    else if (lower) result.kind = UNICODE_UPPER;
    else if (upper) result.kind = UNICODE_LOWER;
    return result;
}

int AskUpper(int32_t c, char* out)
{
    UChar units[2];
    UChar mapped[UTF16_ROOM];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToUpper(mapped, UTF16_ROOM, units, ToUtf16(c, units), "", &status);
    return Utf16ToUtf8(mapped, length, status, c, out);
}

int AskLower(int32_t c, char* out)
{
    UChar units[2];
    UChar mapped[UTF16_ROOM];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(mapped, UTF16_ROOM, units, ToUtf16(c, units), "", &status);
    return Utf16ToUtf8(mapped, length, status, c, out);
}

int AskTitle(int32_t c, char* out)
{
    UChar units[2];
    UChar mapped[UTF16_ROOM];
    UErrorCode status = U_ZERO_ERROR;
    // The one character is the whole string: no word-break iterator is made,
    // and nothing after it is lowered.
    const uint32_t options = U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE;
    int32_t length = icu::CaseMap::toTitle("", options, nullptr, units, ToUtf16(c, units), mapped, UTF16_ROOM,
                                          nullptr, status);
    return Utf16ToUtf8(mapped, length, status, c, out);
}

// The letters of two-byte UTF-8 (Latin, Greek, Cyrillic, Armenian ...),
// which most names beyond ASCII are made of, are asked of ICU once, when
// the first such name is met; a mapping to one character is kept here, one
// to several (ß to SS) is asked again each time.
constexpr int32_t TABLE_END = 0x800;
constexpr int32_t MAPS_TO_SEVERAL = -1;

struct TableEntry {
    UnicodeCase casing;
    int32_t upper;
    int32_t lower;
    int32_t title;
};

struct CaseTable {
    TableEntry of[TABLE_END];
};

CaseTable* table;
std::once_flag tableBuilt;

// The one character that the mapping written at out (length bytes) is,
// or MAPS_TO_SEVERAL.
int32_t SingleCharacter(const char* out, int length)
{
    int32_t c;
    return DecodeUtf8(out, static_cast<size_t>(length), &c) == length ? c : MAPS_TO_SEVERAL;
}

void BuildTable()
{
    static CaseTable built;
    char out[UNICODE_MAP_MAX];
    for (int32_t c = 0; c < TABLE_END; c++) {
        TableEntry& e = built.of[c];
        e.casing = AskCase(c);
        e.upper = SingleCharacter(out, AskUpper(c, out));
        e.lower = SingleCharacter(out, AskLower(c, out));
        e.title = SingleCharacter(out, AskTitle(c, out));
    }
    table = &built;
}

const TableEntry* Entry(int32_t c)
{
    if (c < 0 || c >= TABLE_END) return nullptr;
    std::call_once(tableBuilt, BuildTable);
    return &table->of[c];
}

}  // namespace

UnicodeCase UnicodeCaseOf(int32_t c)
{
    if (const TableEntry* e = Entry(c)) return e->casing;
    return AskCase(c);
}

int UnicodeToUpper(int32_t c, char* out)
{
    const TableEntry* e = Entry(c);
    if (e && e->upper != MAPS_TO_SEVERAL) return EncodeUtf8(e->upper, out);
    return AskUpper(c, out);
}

int UnicodeToLower(int32_t c, bool finalSigma, char* out)
{
    if (c == CAPITAL_I_WITH_DOT) return EncodeUtf8('i', out);
    if (c == UNICODE_CAPITAL_SIGMA) return EncodeUtf8(finalSigma ? SMALL_FINAL_SIGMA : SMALL_SIGMA, out);
    const TableEntry* e = Entry(c);
    if (e && e->lower != MAPS_TO_SEVERAL) return EncodeUtf8(e->lower, out);
    return AskLower(c, out);
}

int UnicodeToTitle(int32_t c, char* out)
{
    const TableEntry* e = Entry(c);
    if (e && e->title != MAPS_TO_SEVERAL) return EncodeUtf8(e->title, out);
    return AskTitle(c, out);
}

bool IsFinalSigma(const char* text, size_t len, size_t at)
{
    // Before: the last character that is not case-ignorable must be cased.
    // A byte of no valid character is neither, and ends the search.
    bool casedBefore = false;
    for (size_t i = 0; i < at;) {
        int32_t c;
        i += static_cast<size_t>(DecodeUtf8(text + i, len - i, &c));
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) continue;
        casedBefore = c >= 0 && u_hasBinaryProperty(c, UCHAR_CASED);
    }
    if (!casedBefore) return false;
    // After: no cased letter once the case-ignorable characters are passed.
    int32_t sigma;
    for (size_t i = at + static_cast<size_t>(DecodeUtf8(text + at, len - at, &sigma)); i < len;) {
        int32_t c;
        i += static_cast<size_t>(DecodeUtf8(text + i, len - i, &c));
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) continue;
        return !(c >= 0 && u_hasBinaryProperty(c, UCHAR_CASED));
    }
    return true;
}

int32_t UnicodeFold(int32_t c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }
