// Fuzz target for the case rule.  The first byte picks the settings and the
// starting state; the rest, up to a zero byte, is the name part.  Checked:
// the length never changes, only ASCII letters change and only in case,
// the result and the counter follow the outcome table, and applying the
// rule twice gives what applying it once gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/process_entry.h"
#include "run/settings.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t config = data[0];
    settings.toLower = config & 1;
    settings.toUpper = (config >> 1) & 1;
    settings.force = (config >> 2) & 1;
    settings.moreMixed = (config >> 3) & 1;
    const int enabled = (config >> 4) & 1 ? 0 : 1;
    const bool capitalisedBefore = ((config >> 5) & 1) == 0;

    std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
    original.resize(strlen(original.c_str()));
    bool hasUpper = false, hasLower = false;
    for (char c : original) {
        hasUpper |= IsUpper(c);
        hasLower |= IsLower(c);
    }

    std::string part = original;
    int lettered = 0;
    capitalisedSoFar = capitalisedBefore;
    const int result = ConvertCase(part.data(), enabled, &lettered);

    if (strlen(part.c_str()) != original.size()) abort();
    for (size_t i = 0; i < part.size(); i++) {
        const char was = original[i], now = part[i];
        if (now != was && !((IsUpper(was) && now == was + 0x20) || (IsLower(was) && now == was - 0x20)))
            abort();
    }
    if (result != 0 && result != 1) abort();
    if (noLowerSeen != (enabled && !original.empty() ? !hasLower : true)) abort();
    if (noUpperSeen != (enabled && !original.empty() ? !hasUpper : true)) abort();

    const bool lettered1 = enabled && (hasUpper || hasLower);
    if (lettered != (lettered1 ? 1 : 0)) abort();
    if (!lettered1) {
        if (result != 0 || part != original || capitalisedSoFar != capitalisedBefore) abort();
        return 0;
    }

    // The scan clears the flag at a part that is not in capitalised form.
    const std::string form = Capitalised(original, settings.moreMixed != 0);
    if (capitalisedSoFar != (capitalisedBefore && form == original)) abort();

    // The outcome table.
    if (settings.toLower) {
        const bool rewrite = hasUpper && (!hasLower || settings.force);
        if (result != (rewrite ? 1 : 0) || part != (rewrite ? Lowered(original) : original)) abort();
    } else if (settings.toUpper) {
        const bool rewrite = hasLower && (!hasUpper || settings.force);
        if (result != (rewrite ? 1 : 0) || part != (rewrite ? Uppered(original) : original)) abort();
    } else {
        const bool rewrite = (!(hasUpper && hasLower) || settings.force) && !capitalisedSoFar;
        if (result != (rewrite ? 1 : 0) || part != (rewrite ? form : original)) abort();
    }

    // Twice is once: the rewritten part is already in the target form.
    std::string again = part;
    int lettered2 = 0;
    capitalisedSoFar = true;
    ConvertCase(again.data(), enabled, &lettered2);
    if (again != part) abort();
    return 0;
}
