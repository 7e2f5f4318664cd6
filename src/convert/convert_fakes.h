// Recording fakes of the platform services the entry processor uses, and a
// fixture that puts them in place.  The fakes keep everything in memory and
// log every rename and attribute write; each can be told to fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/process_entry.h"
#include "journal/journal_writer.h"
#include "run/options.h"
#include "run/run.h"
#include "match/match.h"
#include "platform/platform.h"

struct FakeConvertPlatform {
    std::vector<std::pair<std::string, std::string>> moves;   // every rename tried
    int moveResult = 0;                                       // what each rename returns
    std::string fsName = "ext4";
    int fsResult = 0;
    int fsQueries = 0;
    std::map<std::string, std::string> eas;                   // path -> .LONGNAME value
    int readResult = 0;
    int writeResult = 0;
    std::vector<std::pair<std::string, std::string>> writes;  // path, value written
};
inline FakeConvertPlatform fake;

inline int FakeMove(const char* from, const char* to)
{
    fake.moves.emplace_back(from, to);
    return fake.moveResult;
}
inline int FakeFsName(const char*, char* buf, int size)
{
    fake.fsQueries++;
    if (fake.fsResult != 0) return fake.fsResult;
    snprintf(buf, static_cast<size_t>(size), "%s", fake.fsName.c_str());
    return 0;
}
inline int FakeReadEa(EaRecord* record, const char* path, const char* name)
{
    if (strcmp(name, ".LONGNAME") != 0) return PERR_INVALID;
    if (fake.readResult != 0) return fake.readResult;
    auto it = fake.eas.find(path);
    if (it == fake.eas.end()) return 0;
    record->size = static_cast<int32_t>(it->second.size());
    record->value = static_cast<unsigned char*>(malloc(it->second.size() + 1));
    memcpy(record->value, it->second.data(), it->second.size());
    return 0;
}
inline int FakeWriteEa(const EaRecord* record, const char* path, const char* name)
{
    if (strcmp(name, ".LONGNAME") != 0) return PERR_INVALID;
    std::string value(reinterpret_cast<const char*>(record->value), static_cast<size_t>(record->size));
    fake.writes.emplace_back(path, value);
    if (fake.writeResult != 0) return fake.writeResult;
    fake.eas[path] = value;
    return 0;
}
inline const MoveOps fakeMoveOps = {FakeMove};
inline const FsNameOps fakeFsNameOps = {FakeFsName};
inline const EaOps fakeEaOps = {FakeReadEa, FakeWriteEa};

// A .LONGNAME value: the 4-byte header (EAT_ASCII and the text length), then
// the text.
inline std::string LongNameValue(const std::string& text)
{
    std::string value = "\xFD\xFF";
    value += static_cast<char>(text.size() & 0xFF);
    value += static_cast<char>(text.size() >> 8);
    return value + text;
}

// What one call of the entry processor printed and returned.
struct Presented {
    std::string out;
    std::string err;
    int result;
};

// The walker's callback of a worker, as the driver sets it.
inline int ProcessWorkEntry(void* context, const char* path, const TreeNode* node)
{
    return ProcessEntry(*static_cast<EntryWork*>(context), path, node);
}

// Each test, and each call of SetUp within one, starts a fresh run: default
// options, the fakes in place, and a new worker whose target has not been
// checked yet.  A test builds the options it needs in options, which the
// run reads.
class ConvertTest : public ::testing::Test {
protected:
    Options options;
    std::unique_ptr<JournalWriter> journal = std::make_unique<JournalWriter>();   // never started
    std::unique_ptr<::Run> run;   // ::Run, not testing::Test::Run
    std::unique_ptr<EntryWork> work;   // on the heap: it is large

    void SetUp() override
    {
        options = Options();
        ResetPlatform();
        LoadNationalTables();   // the matcher ignores case through them
        fake = FakeConvertPlatform();
        moveOps = &fakeMoveOps;
        fsNameOps = &fakeFsNameOps;
        eaOps = &fakeEaOps;
        work.reset();
        run = std::make_unique<::Run>(options, *journal);
        work = std::make_unique<EntryWork>(*run);
        work->walker.callback = ProcessWorkEntry;
        work->walker.context = work.get();
    }
    void TearDown() override { ResetPlatform(); }

    // Sets the case options as the letters of the switches give them: l, u,
    // m (twice for more mixed), n, e, f, and the parts to convert as the
    // parser derives them (without n and e both).
    void CaseOptions(const std::string& letters)
    {
        CaseRule& rule = options.caseRule;
        options.bodyPart = options.extPart = false;
        for (char c : letters) {
            switch (c) {
            case 'l': rule.mode = CaseMode::Lower; break;
            case 'u': rule.mode = CaseMode::Upper; break;
            case 'm':
                rule.mode = rule.mode == CaseMode::Mixed || rule.mode == CaseMode::MoreMixed ? CaseMode::MoreMixed
                                                                                               : CaseMode::Mixed;
                break;
            case 'n': options.bodyPart = true; break;
            case 'e': options.extPart = true; break;
            case 'f': rule.force = true; break;
            }
        }
        rule.partsChosen = options.bodyPart || options.extPart;
        options.convertBody = !rule.partsChosen || options.bodyPart;
        options.convertExt = !rule.partsChosen || options.extPart;
    }

    // Presents the entry at path to the worker, as the walker would.
    Presented Present(const std::string& path, unsigned attr = 0, uint32_t walkFlags = 0)
    {
        TreeNode node = {};
        std::string name = path.substr(path.find_last_of('/') + 1);
        node.name = name.data();
        node.attr = static_cast<uint8_t>(attr);
        node.walkFlags = walkFlags;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = ProcessEntry(*work, path.c_str(), &node);
        Presented p;
        p.out = testing::internal::GetCapturedStdout();
        p.err = testing::internal::GetCapturedStderr();
        p.result = result;
        return p;
    }
};
