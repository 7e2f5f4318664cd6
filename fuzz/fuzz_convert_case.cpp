// Fuzz target for the case rule.  The first byte picks the settings, the
// starting state and the character set; the rest, up to a zero byte, is the
// name part.  In the C locale: the length never changes, only ASCII letters
// change and only in case, the result and the counter follow the outcome
// table.  With lead bytes 0x81..0x9F: the length and every character
// boundary stay, a character changes only into its other-case form, a trail
// byte never changes, and applying the rule twice gives what applying it
// once gave.  In C.UTF-8, where a part may grow or shrink: a new form
// never passes 255 bytes (a part that would is left as it was), and every
// byte that begins no valid character, and every ASCII byte that is no
// letter, is kept in order.  An all-ASCII part follows the same table in
// every character set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <clocale>
#include <utility>
#include <vector>

#include "convert/process_entry.h"
#include "match/match.h"
#include "match/unicode_case.h"
#include "run/options.h"

namespace {

// The rule of the input at hand, picked by its first byte.
CaseRule rule;

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsWordSeparator(char c) { return c == '.' || c == ' ' || c == '!' || c == '\n'; }

std::string Lowered(std::string s)
{
    for (char& c : s)
        if (IsUpper(c)) c = static_cast<char>(c + 0x20);
    return s;
}

std::string Uppered(std::string s)
{
    for (char& c : s)
        if (IsLower(c)) c = static_cast<char>(c - 0x20);
    return s;
}

// The capitalised form: every letter lower-case but the first byte of the
// part (with moreMixed: of each word), which is upper-cased when a letter.
std::string Capitalised(const std::string& s, bool moreMixed)
{
    std::string out = Lowered(s);
    bool atStart = true;
    for (char& c : out) {
        if (IsWordSeparator(c)) {
            if (moreMixed) atStart = true;
            continue;
        }
        if (atStart && IsLower(c)) c = static_cast<char>(c - 0x20);
        atStart = false;
    }
    return out;
}

// The bytes of a UTF-8 part that the rule must keep as they are, in order.
std::string KeptBytes(const std::string& s)
{
    std::string kept;
    for (size_t i = 0; i < s.size();) {
        int32_t c;
        const int len = DecodeUtf8(s.data() + i, s.size() - i, &c);
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (c < 0 || (b < 0x80 && !IsUpper(s[i]) && !IsLower(s[i]))) kept += s[i];
        i += static_cast<size_t>(len);
    }
    return kept;
}

// Sets the character set of bit 6 (and 7) of config: the C locale, C.UTF-8,
// or the C locale with the lead bytes of a double-byte code page.  Returns
// whether characters may take more than one byte.
bool SetCharacters(uint8_t config)
{
    const bool wide = (config >> 6) & 1;
    const bool utf8 = wide && !((config >> 7) & 1);
    static int current = -1;
    const int want = wide ? (utf8 ? 1 : 2) : 0;
    if (want != current) {
        setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
        LoadNationalTables();
        if (want == 2)
            for (int b = 0x81; b <= 0x9F; b++) leadByteTable[b] = 1;
        current = want;
    }
    return wide;
}

// Offsets and lengths of the characters of s.
std::vector<std::pair<size_t, int>> Characters(const std::string& s)
{
    std::vector<std::pair<size_t, int>> out;
    for (size_t i = 0; i < s.size();) {
        int len = CharLen(s.c_str() + i);
        out.push_back({i, len});
        i += static_cast<size_t>(len);
    }
    return out;
}

// Checks the multi-byte properties of one conversion of original into part:
// a character that changed took its other-case form, or for the mixed
// forms (lower-cased, then capitalised) the other form of that.
void CheckCharacters(const std::string& original, const std::string& part)
{
    if (part.size() != original.size()) abort();
    const auto before = Characters(original);
    if (Characters(part) != before) abort();
    for (const auto& [at, len] : before) {
        if (memcmp(original.data() + at, part.data() + at, static_cast<size_t>(len)) == 0) continue;
        NlsChar ch;
        ReadCharAt(original.c_str() + at, &ch);
        if (ch.kind == NLS_NO_CASE || ch.len != len) abort();
        if (memcmp(ch.other, part.data() + at, static_cast<size_t>(len)) == 0) continue;
        char other[5] = {};
        memcpy(other, ch.other, static_cast<size_t>(len));
        NlsChar back;
        ReadCharAt(other, &back);
        if (back.len != len || memcmp(back.other, part.data() + at, static_cast<size_t>(len)) != 0) abort();
    }
}

// Twice is once: a rewritten part is already in the target form.
void CheckTwiceIsOnce(const std::string& part, int enabled)
{
    std::string again = part;
    int lettered = 0;
    CaseState state;
    ConvertCase(rule, state, again.data(), enabled, &lettered);
    if (again != part) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t config = data[0];
    rule.mode = config & 1          ? CaseMode::Lower
                : (config >> 1) & 1 ? CaseMode::Upper
                : (config >> 3) & 1 ? CaseMode::MoreMixed
                                    : CaseMode::Mixed;
    rule.force = (config >> 2) & 1;
    const int enabled = (config >> 4) & 1 ? 0 : 1;
    const bool capitalisedBefore = ((config >> 5) & 1) == 0;

    const bool wide = SetCharacters(config);
    std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
    original.resize(strlen(original.c_str()));
    bool ascii = true;
    for (char c : original) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (wide && !ascii && utf8Names) {
        if (original.size() > NAME_MAX_LEN) return 0;
        char part[NAME_BUF];
        memcpy(part, original.c_str(), original.size() + 1);
        int lettered = 0;
        CaseState state;
        state.capitalisedSoFar = capitalisedBefore;
        const int result = ConvertCase(rule, state, part, enabled, &lettered);
        if (result != 0 && result != 1) abort();
        if (lettered > 1 || (result == 1 && lettered != 1)) abort();
        if ((result == 0 || state.tooLong) && original != part) abort();
        if (strlen(part) > NAME_MAX_LEN) abort();
        if (KeptBytes(part) != KeptBytes(original)) abort();
        return 0;
    }
    if (wide && !ascii) {
        std::string part = original;
        int lettered = 0;
        CaseState state;
        state.capitalisedSoFar = capitalisedBefore;
        const int result = ConvertCase(rule, state, part.data(), enabled, &lettered);
        if (strlen(part.c_str()) != original.size()) abort();
        if (result != 0 && result != 1) abort();
        if (lettered > 1 || (result == 1 && lettered != 1)) abort();
        if (result == 0 && part != original) abort();
        CheckCharacters(original, part);
        CheckTwiceIsOnce(part, enabled);
        return 0;
    }
    bool hasUpper = false, hasLower = false;
    for (char c : original) {
        hasUpper |= IsUpper(c);
        hasLower |= IsLower(c);
    }

    std::string part = original;
    int lettered = 0;
    CaseState state;
    state.capitalisedSoFar = capitalisedBefore;
    const int result = ConvertCase(rule, state, part.data(), enabled, &lettered);

    if (strlen(part.c_str()) != original.size()) abort();
    for (size_t i = 0; i < part.size(); i++) {
        const char was = original[i], now = part[i];
        if (now != was && !((IsUpper(was) && now == was + 0x20) || (IsLower(was) && now == was - 0x20)))
            abort();
    }
    if (result != 0 && result != 1) abort();
    if (state.noLowerSeen != (enabled && !original.empty() ? !hasLower : true)) abort();
    if (state.noUpperSeen != (enabled && !original.empty() ? !hasUpper : true)) abort();

    const bool lettered1 = enabled && (hasUpper || hasLower);
    if (lettered != (lettered1 ? 1 : 0)) abort();
    if (!lettered1) {
        if (result != 0 || part != original || state.capitalisedSoFar != capitalisedBefore) abort();
        return 0;
    }

    // The scan clears the flag at a part that is not in capitalised form.
    const std::string form = Capitalised(original, rule.mode == CaseMode::MoreMixed);
    if (state.capitalisedSoFar != (capitalisedBefore && form == original)) abort();

    // The outcome table.
    if (rule.mode == CaseMode::Lower) {
        const bool rewrite = hasUpper && (!hasLower || rule.force);
        if (result != (rewrite ? 1 : 0) || part != (rewrite ? Lowered(original) : original)) abort();
    } else if (rule.mode == CaseMode::Upper) {
        const bool rewrite = hasLower && (!hasUpper || rule.force);
        if (result != (rewrite ? 1 : 0) || part != (rewrite ? Uppered(original) : original)) abort();
    } else {
        const bool rewrite = (!(hasUpper && hasLower) || rule.force) && !state.capitalisedSoFar;
        if (result != (rewrite ? 1 : 0) || part != (rewrite ? form : original)) abort();
    }

    CheckTwiceIsOnce(part, enabled);
    return 0;
}
