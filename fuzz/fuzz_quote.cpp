// Fuzz target for the quoting of names.  The first byte chooses the locale
// (C or C.UTF-8) and the size of a tight output buffer; the rest is the
// name.  Quoting into the tight buffer must stay inside it, and quoting
// into a buffer of full size must give a text that reads back as the name,
// and a character that ShownCharLength says is shown as it is must come
// out of the quoting unchanged.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/quote.h"
#include "run/quote_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    bool utf8 = (data[0] & 1) != 0;
    size_t tight = data[0] >> 1;
    const char* name = reinterpret_cast<const char*>(data + 1);
    size_t len = size - 1;
    if (!setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C")) setlocale(LC_CTYPE, "C");
    ResetQuoting();

    // A buffer of exactly its size on the heap, so that a write past it is
    // caught.
    char* small = static_cast<char*>(malloc(tight ? tight : 1));
    size_t written = QuoteText(name, len, small, tight, nullptr);
    if (written > tight) abort();
    free(small);

    std::string full(len * QUOTE_GROWTH, '\0');
    int columns = 0;
    written = QuoteText(name, len, full.data(), full.size(), &columns);
    if (written > full.size() || columns < 0) abort();
    full.resize(written);
    if (reference::Unquote(full) != std::string(name, len)) abort();

    char one[4 * QUOTE_GROWTH];
    for (size_t i = 0; i < len; i++) {
        int shown = ShownCharLength(name + i, len - i);
        if (shown == 0) continue;
        size_t n = static_cast<size_t>(shown);
        if (n > 4 || n > len - i) abort();
        if (QuoteText(name + i, n, one, sizeof one, nullptr) != n || memcmp(one, name + i, n) != 0) abort();
    }
    return 0;
}
