// End-to-end runs with hostile and foreign names: every name reaches the
// report in quoted form, lined up by the columns a terminal gives it.
#include <gtest/gtest.h>

#include <string>

#include "shell_run.h"
#include "test_locales.h"
#include "zarn_run.h"

namespace {

// A change line of a file as the report writes it: the old name padded to
// 19 columns (cols is what a terminal gives it), " => " and the new name.
std::string FileLine(const std::string& oldName, int cols, const std::string& newName)
{
    int pad = cols >= 18 ? 1 : 19 - cols;
    return " " + oldName + std::string(static_cast<size_t>(pad), ' ') + " => " + newName;
}

bool HasLine(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// Raw control bytes a terminal would obey; "\r" is allowed only where a
// count line begins with it.
void ExpectNoRawControls(const std::string& text)
{
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n' || b == '\a') continue;
        if (b == '\r' && text.compare(i + 1, 4, "    ") == 0) continue;
        EXPECT_FALSE(b < 0x20 || b == 0x7f) << "raw byte " << int(b) << " at " << i << " in:\n" << text;
    }
}

// The case rule changes ASCII letters only; escapes are lower case already.
std::string AsciiLower(std::string name)
{
    for (char& ch : name) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return name;
}

RunOptions In(const ScratchDir& dir)
{
    RunOptions opts;
    opts.cwd = dir.path();
    return opts;
}

}  // namespace

// The forged line of the injection example stays inside its one change line.
TEST(ReportQuoting, InjectionExampleCannotForgeALine)
{
    ScratchDir dir;
    const std::string evil = "EVIL\nFAKE.TXT                => pwned.txt\nX";
    dir.Make(evil);
    dir.Make("PLAIN.TXT");
    RunResult r = RunZarnBinary({"-c", "-f", "*"}, In(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AfterBanner(r.out),
              "\n" + dir.RealPath() + "/*\n" +
                  " EVIL\\nFAKE.TXT                => pwned.txt\\nX  => "
                  "evil\\nfake.txt                => pwned.txt\\nx\n" +
                  " PLAIN.TXT           => plain.txt\n"
                  "\r    2\n\n TOTAL 2 name(s) can be converted. (check/debug mode)\n");
    EXPECT_EQ(r.err, "");
}

// ESC and CR in a file, a directory, a failed rename, a missing target,
// the program's name, the help screen and the words of error exits: each
// line shows them escaped.
TEST(ReportQuoting, EscapeAndReturnInEveryKindOfLine)
{
    ScratchDir dir;
    dir.Make("D\x1b[2J/A\rB.TXT");
    dir.Make("X\x1bY.TXT");
    dir.Make("x\x1by.txt");   // the lower-case name is taken: that rename fails
    RunResult r = RunZarnBinary({"-r", "-l", "*"}, In(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + dir.RealPath() + "/D\\x1b[2J/*\n" + FileLine("A\\rB.TXT", 8, "a\\rb.txt") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, FileLine("X\\x1bY.TXT", 10, "(Unable to change!)") + "\n");
    ExpectNoRawControls(r.out);
    EXPECT_EQ(dir.List("D\x1b[2J"), std::vector<std::string>{"a\rb.txt"});

    r = RunZarnBinary({"-l", "no\x1b" "dir/*"}, In(dir));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("/no\\x1bdir/*: No such file or directory\n"), std::string::npos) << r.err;
    ExpectNoRawControls(r.err);

    // The program's own name is the file name it was started under.
    RunOptions renamed = In(dir);
    renamed.argv0 = "/opt/z\x1b[7m";
    r = RunZarnBinary({"-c", "nothing*"}, renamed);
    EXPECT_EQ(r.out.substr(0, 14), "\nz\\x1b[7m  Ver") << r.out;
    // The help screen too, which names both the path and the name.
    r = RunZarnBinary({"-?-"}, renamed);
    EXPECT_EQ(r.out.substr(0, 19), "\n/opt/z\\x1b[7m  Ver") << r.out;
    EXPECT_NE(r.out.find("Syntax: z\\x1b[7m [options]"), std::string::npos) << r.out;
    ExpectNoRawControls(r.out);

    dir.Make("li\x1bst", std::string(5000, 'A') + "\n");

    struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } exits[] = {
        {{"-z\x1b"}, "\n**ERROR 1 - COMMAND/SWITCH (-? for help): z\\x1b\n", 1},
        {{"+H\x1b"}, "\n**ERROR 1 - COMMAND/SWITCH (-? for help): \\x1b\n", 1},
        {{"--bad\r"}, "\n**ERROR 1 - COMMAND/SWITCH (-? for help): --bad\\r\n", 1},
        {{"@li\rst"}, "\n**ERROR 2 - OPEN: li\\rst\n", 2},
        {{"@li\x1bst"}, "\n**ERROR 6 - NAME: li\\x1bst, line 1: name longer than 4095 bytes\n", 6},
    };
    for (const auto& e : exits) {
        r = RunZarnBinary(e.args, In(dir));
        EXPECT_EQ(r.status, e.status) << e.err;
        EXPECT_EQ(r.err, e.err);
    }
}

// Names of two- and three-byte characters line up in a UTF-8 locale, by
// the columns a terminal gives them; in the C locale each byte is one
// column, and a UTF-8 character that holds a byte from 0x80 to 0x9f (a C1
// control to an 8-bit terminal) is escaped whole.
TEST(ReportQuoting, ColumnsOfUtf8NamesLineUp)
{
    if (!HaveLocale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale on this system";
    ScratchDir dir;
    struct {
        std::string name;        // on disk
        std::string quoted;      // in a UTF-8 locale
        std::string utf8Lower;   // its lower-case form there, quoted
        int utf8Cols;
        std::string cQuoted;     // in the C locale
        int cCols;
    } names[] = {
        {"AB.TXT", "AB.TXT", "ab.txt", 6, "AB.TXT", 6},
        // two bytes, one column: C3 89
        {"\xc3\x89.TXT", "\xc3\x89.TXT", "\xc3\xa9.txt", 5, "\\xc3\\x89.TXT", 12},
        // three bytes, one column: E2 82 AC
        {"\xe2\x82\xac\xe2\x82\xac.TXT", "\xe2\x82\xac\xe2\x82\xac.TXT", "\xe2\x82\xac\xe2\x82\xac.txt", 6,
         "\\xe2\\x82\\xac\\xe2\\x82\\xac.TXT", 28},
        // three bytes, two columns: E4 B8 AD has no byte below 0xa0, E6 96 87 has
        {"\xe4\xb8\xad\xe6\x96\x87.TXT", "\xe4\xb8\xad\xe6\x96\x87.TXT", "\xe4\xb8\xad\xe6\x96\x87.txt", 8,
         "\xe4\xb8\xad\\xe6\\x96\\x87.TXT", 19},
        // a combining accent: CC 81
        {"E\xcc\x81.TXT", "E\xcc\x81.TXT", "e\xcc\x81.txt", 5, "E\\xcc\\x81.TXT", 13},
        // no character
        {"\xff.TXT", "\\xff.TXT", "\\xff.txt", 8, "\xff.TXT", 5},
    };
    for (const auto& n : names) dir.Make(n.name);
    RunResult utf8 = RunShell("\"$ZARN\" -c '*'", dir.path(), "C.UTF-8");
    RunResult c = RunShell("\"$ZARN\" -c '*'", dir.path(), "C");
    ASSERT_EQ(utf8.status, 0) << utf8.err;
    ASSERT_EQ(c.status, 0) << c.err;
    for (const auto& n : names) {
        EXPECT_TRUE(HasLine(utf8.out, FileLine(n.quoted, n.utf8Cols, n.utf8Lower))) << n.quoted << "\n" << utf8.out;
        EXPECT_TRUE(HasLine(c.out, FileLine(n.cQuoted, n.cCols, AsciiLower(n.cQuoted)))) << n.cQuoted << "\n" << c.out;
    }
    // A C1 control in UTF-8 is escaped in either locale.
    dir.Make("C1\xc2\x9b" "2J.TXT");
    for (const char* locale : {"C.UTF-8", "C"}) {
        utf8 = RunShell("\"$ZARN\" -c 'C1*'", dir.path(), locale);
        EXPECT_TRUE(HasLine(utf8.out, FileLine("C1\\xc2\\x9b2J.TXT", 16, "c1\\xc2\\x9b2j.txt"))) << utf8.out;
    }
}

// Characters that turn the line around (the implicit direction marks too),
// break it, or that the locale does not print are escaped byte by byte in
// change lines, failure lines and the journal; joined emoji, wide and
// combining characters stay as they are.
TEST(ReportQuoting, ReorderingAndUnprintableCharactersAreEscapedEverywhere)
{
    if (!HaveLocale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale on this system";
    ScratchDir dir;
    ScratchDir state;
    const std::string rlo = "\xe2\x80\xae", lri = "\xe2\x81\xa6", lsep = "\xe2\x80\xa8", lrm = "\xe2\x80\x8e";
    const std::string unassigned = "\xcd\xb8";
    // U+4E2D, U+1F468 U+200D U+1F469, E U+0301: 2 + 2 + 0 + 2 + 1 + 0 columns.
    const std::string kept = "\xe4\xb8\xad\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9";
    const std::string accent = "\xcc\x81";
    dir.Make("A" + rlo + "TXT.EXE");
    dir.Make("B" + lri + "X.TXT");
    dir.Make("b" + lri + "x.txt");   // taken: the rename of B... fails
    dir.Make("C" + lsep + "D.TXT");
    dir.Make("E" + unassigned + "F.TXT");
    dir.Make("G" + kept + "E" + accent + ".TXT");
    dir.Make("H" + lrm + "I.TXT");
    RunOptions opts = In(dir);
    opts.env = {{"LC_ALL", "C.UTF-8"}, {"XDG_STATE_HOME", state.path()}};
    RunResult r = RunZarnBinary({"-l", "*"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_TRUE(HasLine(r.out, FileLine("A\\xe2\\x80\\xaeTXT.EXE", 20, "a\\xe2\\x80\\xaetxt.exe"))) << r.out;
    EXPECT_TRUE(HasLine(r.out, FileLine("C\\xe2\\x80\\xa8D.TXT", 18, "c\\xe2\\x80\\xa8d.txt"))) << r.out;
    EXPECT_TRUE(HasLine(r.out, FileLine("E\\xcd\\xb8F.TXT", 14, "e\\xcd\\xb8f.txt"))) << r.out;
    EXPECT_TRUE(HasLine(r.out, FileLine("H\\xe2\\x80\\x8eI.TXT", 18, "h\\xe2\\x80\\x8ei.txt"))) << r.out;
    EXPECT_TRUE(HasLine(r.out, FileLine("G" + kept + "E" + accent + ".TXT", 12, "g" + kept + "e" + accent + ".txt")))
        << r.out;
    EXPECT_EQ(r.err, FileLine("B\\xe2\\x81\\xa6X.TXT", 18, "(Unable to change!)") + "\n");

    std::string journal;
    for (const std::string& name : state.List("zarn")) journal += FileContent(state.path() + "/zarn/" + name);
    EXPECT_NE(journal.find("TXT.EXE"), std::string::npos) << "no journal of the run";
    for (const std::string* raw : {&rlo, &lri, &lsep, &lrm, &unassigned}) {
        EXPECT_EQ(r.out.find(*raw), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(*raw), std::string::npos) << r.err;
        EXPECT_EQ(journal.find(*raw), std::string::npos) << journal;
    }
}

// The C locale, which the manual suggests, on a terminal that reads UTF-8
// or obeys 8-bit controls: a reordering character, a line separator and a
// raw 0x9b (CSI) reach no stream as they are, in change lines, a failure
// line, an error report and --history.
TEST(ReportQuoting, CLocaleEscapesWhatATerminalWouldObey)
{
    ScratchDir top;
    ScratchDir state;
    const std::string rlo = "\xe2\x80\xae", lsep = "\xe2\x80\xa8", csi = "\x9b";
    // The folder's name reaches the heading and --history's "in" line.
    const std::string folder = "W" + csi + rlo;
    top.Make(folder + "/EVIL" + rlo + "TXT.EXE");
    top.Make(folder + "/X" + csi + "2J.TXT");
    top.Make(folder + "/L" + lsep + "S.TXT");
    top.Make(folder + "/F" + csi + "G.TXT");
    top.Make(folder + "/f" + csi + "g.txt");   // taken: the rename of F... fails
    RunOptions opts = InFolder(top.path() + "/" + folder, state.path());
    opts.env.push_back({"LC_ALL", "C"});
    RunResult r = RunZarnBinary({"-l", "*"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, top.RealPath() + "/W\\x9b\\xe2\\x80\\xae/*")) << r.out;
    EXPECT_TRUE(HasLine(r.out, FileLine("EVIL\\xe2\\x80\\xaeTXT.EXE", 23, "evil\\xe2\\x80\\xaetxt.exe"))) << r.out;
    EXPECT_TRUE(HasLine(r.out, FileLine("X\\x9b2J.TXT", 11, "x\\x9b2j.txt"))) << r.out;
    EXPECT_TRUE(HasLine(r.out, FileLine("L\\xe2\\x80\\xa8S.TXT", 18, "l\\xe2\\x80\\xa8s.txt"))) << r.out;
    EXPECT_EQ(r.err, FileLine("F\\x9bG.TXT", 10, "(Unable to change!)") + "\n");
    std::string shown = r.out + r.err;

    r = RunZarnBinary({"-l", "NO" + csi + rlo + lsep + "/*"}, opts);
    EXPECT_NE(r.err.find("/NO\\x9b\\xe2\\x80\\xae\\xe2\\x80\\xa8/*: No such file or directory\n"),
              std::string::npos)
        << r.err;
    shown += r.out + r.err;

    r = RunZarnBinary({"--history"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("/W\\x9b\\xe2\\x80\\xae: "), std::string::npos) << r.out;
    shown += r.out + r.err;

    // Every byte from 0x80 up in these names is escaped, so none is left.
    size_t raw = 0;
    while (raw < shown.size() && static_cast<unsigned char>(shown[raw]) < 0x80) raw++;
    EXPECT_EQ(raw, shown.size()) << "raw byte at " << raw << " in:\n" << shown;
}

// In a double-byte locale a byte from 0x80 to 0x9f that leads or trails
// one of its characters is no control and is shown as it is; one that
// begins no character is escaped.
TEST(ReportQuoting, ShiftJisCharactersKeepTheirBytes)
{
    std::string why;
    std::string locale = TestLocaleName(TestLocale::ShiftJis, &why);
    if (locale.empty()) GTEST_SKIP() << why;
    ScratchDir dir;
    // 0x88 0x9f and 0x83 0x41 are characters; 0x9b before '2' is none.
    dir.Make("\x88\x9f\x83\x41.TXT");
    dir.Make("X\x9b" "2J.TXT");
    RunOptions opts = In(dir);
    opts.env = {{"LC_ALL", locale}, {"LOCPATH", TestLocalePath()}};
    RunResult r = RunZarnBinary({"-c", "*"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, FileLine("\x88\x9f\x83\x41.TXT", 8, "\x88\x9f\x83\x41.txt"))) << r.out;
    EXPECT_TRUE(HasLine(r.out, FileLine("X\\x9b2J.TXT", 11, "x\\x9b2j.txt"))) << r.out;
}
