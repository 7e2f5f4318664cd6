// Letter case of Unicode characters in names read as UTF-8: the full case
// mappings (a character may become several), title case, and the simple
// case folding that case-blind matching compares by.  Mappings are those of
// the root locale, so the ASCII letters pair with each other whatever the
// user's locale, except that İ lowers to i as Turkish writes it.
//
// The data comes from ICU, loaded at the first character beyond ASCII that
// asks a question here.  When it cannot be loaded, one warning says so and
// every such character has no case: it maps and folds to itself.
#pragma once

#include <cstddef>
#include <cstdint>

// What the case rule needs to know of one character.  A title-case letter
// (ǅ) is neither upper- nor lower-case, but is still a letter of case.
constexpr int UNICODE_NO_CASE = 0;
constexpr int UNICODE_UPPER = 1;
constexpr int UNICODE_LOWER = 2;
constexpr int UNICODE_TITLE = 4;

struct UnicodeCase {
    int kind;                // UNICODE_*
    bool changesWhenTitled;  // differs from its title-case form
    bool changesWhenLowered; // differs from its lower-case form
};

// The one letter whose lower-case form depends on the letters around it.
constexpr int32_t UNICODE_CAPITAL_SIGMA = 0x03A3;

// The most bytes one character's full mapping takes in UTF-8.
constexpr int UNICODE_MAP_MAX = 16;

// Decodes the UTF-8 character at s, of at most avail bytes: its length (1
// to 4) with the code point in *cp, or 1 with *cp = -1 for a byte that
// begins no valid, complete, shortest-form sequence (surrogates included).
int DecodeUtf8(const char* s, size_t avail, int32_t* cp);

// The case of the code point c.
UnicodeCase UnicodeCaseOf(int32_t c);

// Write the full upper-, lower- or title-case form of c in UTF-8 into out
// (UNICODE_MAP_MAX bytes) and return its length.  finalSigma says whether
// a capital sigma ends a word (Unicode's Final_Sigma condition), which the
// caller judges from the characters around it.
int UnicodeToUpper(int32_t c, char* out);
int UnicodeToLower(int32_t c, bool finalSigma, char* out);
int UnicodeToTitle(int32_t c, char* out);

// Whether the capital sigma at offset at of the len bytes at text is at the
// end of a word: a cased letter comes before it and none after it, with
// only case-ignorable characters (such as ' and .) between.
bool IsFinalSigma(const char* text, size_t len, size_t at);

// The simple case folding of c (ς σ Σ all fold to σ, K to k).
int32_t UnicodeFold(int32_t c);

// Where the warning goes that Unicode's case data cannot be loaded: warn is
// given its text, without the program's name.  Set once before any other
// thread runs; until then the warning goes to standard error after "zarn: ".
void SetUnicodeWarning(void (*warn)(const char* text));

// Forgets what was learnt of ICU, so that the next question loads it again
// through the platform (and warns again): for tests that swap the Unicode
// service, while no other thread runs.
void ForgetUnicodeCase();
