#include "run/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    ProgressView view;
    const char* text;
};

const Row rows[] = {
    {{PROGRESS_READING, false, 123456, 0, 0}, "reading: 123456 entries"},
    // No rate until one is known, then the time left at that rate.
    {{PROGRESS_RENAMING, false, 1000, 10, 0}, "renaming: 10 of 1000 entries"},
    {{PROGRESS_RENAMING, false, 1000, 400, 10}, "renaming: 400 of 1000 entries, 10/s, 1:00 left"},
    {{PROGRESS_RENAMING, true, 100000, 0, 25}, "checking: 0 of 100000 entries, 25/s, 1:06:40 left"},
    // A batch counted before the entries' read count never shows more
    // walked than planned.
    {{PROGRESS_RENAMING, false, 90, 128, 50}, "renaming: 128 of 128 entries, 50/s, 0:00 left"},
};

TEST(FormatProgress, PhaseCountsRateAndTimeLeft)
{
    for (const Row& row : rows) {
        char text[128];
        size_t len = FormatProgress(row.view, text, sizeof text);
        EXPECT_EQ(std::string(text, len), row.text);
    }
    // Cut to the room given, terminator included.
    char small[8];
    EXPECT_EQ(FormatProgress(rows[0].view, small, sizeof small), 7u);
    EXPECT_STREQ(small, "reading");
}

}  // namespace
