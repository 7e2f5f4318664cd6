// The target a link needs after a run's renames: only the components that
// name a renamed entry change, so the text keeps its form.
#include "convert/links.h"

#include <gtest/gtest.h>

TEST(Links, TargetTakesTheNewNamesOfWhatItNames)
{
    // The run renamed /t/DOCS, /t/DOCS/FILE.TXT and /t/DOCS/SUB.
    const RenamedPaths renamed = {
        {"/t/DOCS", "docs"}, {"/t/DOCS/FILE.TXT", "file.txt"}, {"/t/DOCS/SUB", "sub"}};
    const struct {
        const char* folder;   // of the link, as read
        const char* target;
        const char* expected;
    } cases[] = {
        // Relative and absolute texts keep their form.
        {"/t", "DOCS/FILE.TXT", "docs/file.txt"},
        {"/t", "/t/DOCS/FILE.TXT", "/t/docs/file.txt"},
        {"/t", "./DOCS//FILE.TXT/", "./docs//file.txt/"},
        {"/t/DOCS/SUB", "../FILE.TXT", "../file.txt"},
        {"/t/DOCS/SUB", "../../DOCS/SUB/../FILE.TXT", "../../docs/sub/../file.txt"},
        {"/t/DOCS", "SUB", "sub"},
        // Through a folder of the same name elsewhere: not the renamed one.
        {"/u", "DOCS/FILE.TXT", "DOCS/FILE.TXT"},
        {"/t/OTHER", "DOCS/FILE.TXT", "DOCS/FILE.TXT"},
        // Up past the root stays at the root, as the system reads it.
        {"/", "../t/DOCS", "../t/docs"},
        // Outside the renamed entries, and names that were not renamed.
        {"/t", "/etc/hostname", "/etc/hostname"},
        {"/t", "DOCS/NEW.TXT", "docs/NEW.TXT"},
        {"/t", "README", "README"},
    };
    for (const auto& c : cases) {
        std::string folder = c.folder[1] ? c.folder : "";
        EXPECT_EQ(TargetAfterRenames(folder, c.target, renamed), c.expected) << c.folder << " " << c.target;
    }
    EXPECT_EQ(PathAfterRenames("/t/DOCS/SUB/UP", renamed), "/t/docs/sub/UP");
    EXPECT_EQ(PathAfterRenames("/t/LINK", renamed), "/t/LINK");
}
