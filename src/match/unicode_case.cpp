// Unicode letter case through ICU: its character properties, its full case
// mappings (UnicodeData with SpecialCasing) and its simple case folding.
// Every mapping is asked one character at a time in the root locale: the
// only mapping of the root locale that depends on the characters around it
// is the final sigma, which the caller judges over the name part it
// converts (IsFinalSigma), and the user's locale is never asked, so that
// INDEX never lowers to ındex in a Turkish locale.  İ alone is mapped as
// Turkish writes it, to i, not to i with a combining dot above.
//
// ICU is the platform's to load (UnicodeOpen), at the first character that
// asks for it; until then, and for good when it cannot be had, nothing of
// it is touched.  Without it every character beyond ASCII has no case.
#include "match/unicode_case.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <unicode/stringoptions.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/platform.h"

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
int Utf16ToUtf8(const UChar* units, int32_t length, int status, int32_t c, char* out)
{
    if (U_FAILURE(static_cast<UErrorCode>(status)) || length <= 0 || length > UTF16_ROOM) return EncodeUtf8(c, out);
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

// ---- ICU, loaded at the first character that needs it ----------------------

enum IcuState { ICU_UNASKED, ICU_READY, ICU_MISSING };
std::atomic<int> icuState{ICU_UNASKED};
std::mutex icuLock;

// Title case: the one character is the whole string, so no word-break
// iterator is made, and nothing after it is lowered.
constexpr uint32_t TITLE_OPTIONS = U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE;
// The case map title case is asked through, made with ICU; null when ICU
// could not make it, and then every character is its own title case.  A
// call sets the map's iterator to its text, so workers take turns.
void* titleMap;
std::mutex titleLock;

void (*warnHook)(const char* text);

void WarnMissing(const char* why)
{
    char text[512];
    snprintf(text, sizeof text, "Unicode's case data is not loaded (%s); letters beyond ASCII are left as they are",
             why);
    if (warnHook)
        warnHook(text);
    else
        fprintf(stderr, "zarn: %s\n", text);
}

int AskForIcu()
{
    std::lock_guard<std::mutex> hold(icuLock);
    int state = icuState.load(std::memory_order_relaxed);
    if (state != ICU_UNASKED) return state;
    char why[256];
    if (UnicodeOpen(why, sizeof why) == 0) {
        state = ICU_READY;
        if (!titleMap) {
            int status = U_ZERO_ERROR;
            void* map = UnicodeCaseMapOpen("", TITLE_OPTIONS, &status);
            if (!U_FAILURE(static_cast<UErrorCode>(status))) titleMap = map;
        }
    } else {
        state = ICU_MISSING;
        WarnMissing(why);
    }
    icuState.store(state, std::memory_order_release);
    return state;
}

// Whether ICU is there to ask; the first call loads it.
bool HaveIcu()
{
    int state = icuState.load(std::memory_order_acquire);
    if (state == ICU_UNASKED) state = AskForIcu();
    return state == ICU_READY;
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
    if (!UnicodeHasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEMAPPED)) return result;
    const bool upper = UnicodeHasBinaryProperty(c, UCHAR_CHANGES_WHEN_UPPERCASED);
    const bool lower = c == CAPITAL_I_WITH_DOT || UnicodeHasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED);
    result.changesWhenTitled = UnicodeHasBinaryProperty(c, UCHAR_CHANGES_WHEN_TITLECASED);
    result.changesWhenLowered = lower;
    if (upper && lower) result.kind = UNICODE_TITLE;
    else if (lower) result.kind = UNICODE_UPPER;
    else if (upper) result.kind = UNICODE_LOWER;
    return result;
}

// The mapping of c by one of ICU's string mappers (to upper or lower case,
// root locale), written at out; returns its length.
int AskMapping(int32_t (*map)(char16_t*, int32_t, const char16_t*, int32_t, const char*, int*), int32_t c,
               char* out)
{
    UChar units[2];
    UChar mapped[UTF16_ROOM];
    int status = U_ZERO_ERROR;
    int32_t length = map(mapped, UTF16_ROOM, units, ToUtf16(c, units), "", &status);
    return Utf16ToUtf8(mapped, length, status, c, out);
}

int AskUpper(int32_t c, char* out) { return AskMapping(UnicodeStrToUpper, c, out); }

int AskLower(int32_t c, char* out) { return AskMapping(UnicodeStrToLower, c, out); }

int AskTitle(int32_t c, char* out)
{
    UChar units[2];
    UChar mapped[UTF16_ROOM];
    if (!titleMap) return EncodeUtf8(c, out);
    int status = U_ZERO_ERROR;
    int32_t length;
    {
        std::lock_guard<std::mutex> hold(titleLock);
        length = UnicodeCaseMapToTitle(titleMap, mapped, UTF16_ROOM, units, ToUtf16(c, units), &status);
    }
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

std::atomic<const CaseTable*> table{nullptr};
std::mutex tableLock;

// The one character that the mapping written at out (length bytes) is,
// or MAPS_TO_SEVERAL.
int32_t SingleCharacter(const char* out, int length)
{
    int32_t c;
    return DecodeUtf8(out, static_cast<size_t>(length), &c) == length ? c : MAPS_TO_SEVERAL;
}

const CaseTable* BuildTable()
{
    std::lock_guard<std::mutex> hold(tableLock);
    if (const CaseTable* done = table.load(std::memory_order_relaxed)) return done;
    static CaseTable built;
    char out[UNICODE_MAP_MAX];
    for (int32_t c = 0; c < TABLE_END; c++) {
        TableEntry& e = built.of[c];
        e.casing = AskCase(c);
        e.upper = SingleCharacter(out, AskUpper(c, out));
        e.lower = SingleCharacter(out, AskLower(c, out));
        e.title = SingleCharacter(out, AskTitle(c, out));
    }
    table.store(&built, std::memory_order_release);
    return &built;
}

// The entry of c, once ICU is known to be there; null beyond the table.
const TableEntry* Entry(int32_t c)
{
    if (c < 0 || c >= TABLE_END) return nullptr;
    const CaseTable* built = table.load(std::memory_order_acquire);
    if (!built) built = BuildTable();
    return &built->of[c];
}

}  // namespace

UnicodeCase UnicodeCaseOf(int32_t c)
{
    if (!HaveIcu()) return {UNICODE_NO_CASE, false, false};
    if (const TableEntry* e = Entry(c)) return e->casing;
    return AskCase(c);
}

int UnicodeToUpper(int32_t c, char* out)
{
    if (!HaveIcu()) return EncodeUtf8(c, out);
    const TableEntry* e = Entry(c);
    if (e && e->upper != MAPS_TO_SEVERAL) return EncodeUtf8(e->upper, out);
    return AskUpper(c, out);
}

int UnicodeToLower(int32_t c, bool finalSigma, char* out)
{
    if (!HaveIcu()) return EncodeUtf8(c, out);
    if (c == CAPITAL_I_WITH_DOT) return EncodeUtf8('i', out);
    if (c == UNICODE_CAPITAL_SIGMA) return EncodeUtf8(finalSigma ? SMALL_FINAL_SIGMA : SMALL_SIGMA, out);
    const TableEntry* e = Entry(c);
    if (e && e->lower != MAPS_TO_SEVERAL) return EncodeUtf8(e->lower, out);
    return AskLower(c, out);
}

int UnicodeToTitle(int32_t c, char* out)
{
    if (!HaveIcu()) return EncodeUtf8(c, out);
    const TableEntry* e = Entry(c);
    if (e && e->title != MAPS_TO_SEVERAL) return EncodeUtf8(e->title, out);
    return AskTitle(c, out);
}

bool IsFinalSigma(const char* text, size_t len, size_t at)
{
    if (!HaveIcu()) return false;
    // Before: the last character that is not case-ignorable must be cased.
    // A byte of no valid character is neither, and ends the search.
    bool casedBefore = false;
    for (size_t i = 0; i < at;) {
        int32_t c;
        i += static_cast<size_t>(DecodeUtf8(text + i, len - i, &c));
        if (c >= 0 && UnicodeHasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) continue;
        casedBefore = c >= 0 && UnicodeHasBinaryProperty(c, UCHAR_CASED);
    }
    if (!casedBefore) return false;
    // After: no cased letter once the case-ignorable characters are passed.
    int32_t sigma;
    for (size_t i = at + static_cast<size_t>(DecodeUtf8(text + at, len - at, &sigma)); i < len;) {
        int32_t c;
        i += static_cast<size_t>(DecodeUtf8(text + i, len - i, &c));
        if (c >= 0 && UnicodeHasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) continue;
        return !(c >= 0 && UnicodeHasBinaryProperty(c, UCHAR_CASED));
    }
    return true;
}

int32_t UnicodeFold(int32_t c)
{
    // ASCII folds as ICU folds it, without ICU: a case-blind match of ASCII
    // names never loads it.
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (!HaveIcu()) return c;
    return UnicodeFoldCase(c, U_FOLD_CASE_DEFAULT);
}

void SetUnicodeWarning(void (*warn)(const char* text)) { warnHook = warn; }

void ForgetUnicodeCase()
{
    std::lock_guard<std::mutex> holdIcu(icuLock);
    std::lock_guard<std::mutex> holdTable(tableLock);
    icuState.store(ICU_UNASKED, std::memory_order_relaxed);
    table.store(nullptr, std::memory_order_relaxed);
}
