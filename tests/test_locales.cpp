#include "test_locales.h"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <vector>

#include "match/match.h"

extern char** environ;

namespace {

struct Made {
    const char* name;      // as LC_ALL names it
    const char* source;    // localedef -i
    const char* charmap;   // localedef -f
};

const Made kMade[] = {
    {"fr_FR.ISO-8859-1", "fr_FR", "ISO-8859-1"},
    {"ja_JP.SJIS", "ja_JP", "SHIFT_JIS"},
    {"ko_KR.EUC-KR", "ko_KR", "EUC-KR"},
    {"zh_CN.GB18030", "zh_CN", "GB18030"},
    {"ja_JP.EUC-JP", "ja_JP", "EUC-JP"},
    {"tr_TR.UTF-8", "tr_TR", "UTF-8"},
};

std::string localeDir;
// Per made locale: 0 not tried yet, 1 made, -1 failed.  Asking the C library
// for a locale before it is made would not do: it remembers the miss.
int madeState[std::size(kMade)];

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveLocaleDir()
{
    if (!localeDir.empty()) nftw(localeDir.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

// Runs localedef quietly; its exit status, or -1 when it could not start.
int RunLocaledef(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the C library loads name, asked through setlocale (newlocale
// leaks its copy of LOCPATH), with LC_CTYPE restored afterwards.
bool Usable(const char* name)
{
    const std::string current = setlocale(LC_CTYPE, nullptr);
    const bool usable = setlocale(LC_CTYPE, name) != nullptr;
    setlocale(LC_CTYPE, current.c_str());
    return usable;
}

// Makes the locale in the private directory; whether it then loads.
bool MakeLocaleNow(const Made& made)
{
    if (localeDir.empty()) {
        char dir[] = "/tmp/zarn-locales-XXXXXX";
        if (!mkdtemp(dir)) return false;
        // Child processes read it too (mode 0755 for an unprivileged one);
        // it goes when the test process ends.
        chmod(dir, 0755);
        localeDir = dir;
        setenv("LOCPATH", dir, 1);
        atexit(RemoveLocaleDir);
    }
    const std::string out = localeDir + "/" + made.name;
    // glibc warns that SHIFT_JIS is not ASCII compatible (0x5C is the yen
    // sign) and refuses it unless that warning is switched off; -c makes
    // any other warning no obstacle (but then exits with 1 even when the
    // locale was written), so the locale is judged by whether it loads.
    if (RunLocaledef({"localedef", "--no-warnings=ascii", "-i", made.source, "-f", made.charmap, out}) != 0)
        RunLocaledef({"localedef", "-c", "-i", made.source, "-f", made.charmap, out});
    return Usable(made.name);
}

bool MakeLocale(const Made& made, int* state, std::string* why)
{
    if (*state == 0) *state = MakeLocaleNow(made) ? 1 : -1;
    if (*state > 0) return true;
    *why = std::string("locale ") + made.name +
           " cannot be made with localedef (is the locales package installed?)";
    return false;
}

}  // namespace

std::string TestLocaleName(TestLocale which, std::string* why)
{
    switch (which) {
    case TestLocale::C:
        return "C";
    case TestLocale::Utf8:
        if (Usable("C.UTF-8")) return "C.UTF-8";
        *why = "locale C.UTF-8 is not installed";
        return "";
    default:
        break;
    }
    const int i = static_cast<int>(which) - static_cast<int>(TestLocale::Latin1);
    return MakeLocale(kMade[i], &madeState[i], why) ? kMade[i].name : "";
}

std::string TestLocalePath() { return localeDir; }

bool UseTestLocale(TestLocale which, std::string* why)
{
    std::string name = TestLocaleName(which, why);
    if (name.empty()) return false;
    if (!setlocale(LC_CTYPE, name.c_str())) {
        *why = "setlocale refuses " + name;
        return false;
    }
    LoadNationalTables();
    return true;
}

void UseCLocale()
{
    setlocale(LC_CTYPE, "C");
    LoadNationalTables();
}
