// Locales for tests of character handling.  C and C.UTF-8 come with the C
// library; the code-page locales (ISO-8859-1, Shift-JIS, EUC-KR, GB18030,
// EUC-JP) and Turkish in UTF-8 are made with localedef into a private
// directory the first time a test of this process asks for them, and LOCPATH
// of the process points there from then on.  A locale that cannot be had is
// reported so that the test can skip with the reason.
#pragma once

#include <string>

enum class TestLocale { C, Utf8, Latin1, ShiftJis, EucKr, Gb18030, EucJp, TurkishUtf8 };

// The name to give LC_ALL for which, or "" when it cannot be had; why then
// says what failed.
std::string TestLocaleName(TestLocale which, std::string* why);

// The directory the made locales are in (for LOCPATH of a child process),
// or "" before any was made.
std::string TestLocalePath();

// Switches LC_CTYPE of this process to which and reloads the national
// tables.  false (with why) when the locale cannot be had.
bool UseTestLocale(TestLocale which, std::string* why);

// Switches LC_CTYPE back to C and reloads the national tables.
void UseCLocale();
