// Standard output is buffered: checking the result of each write costs
// nothing, and a failure shows at the write that meets it (or at the
// flush), without a system call of its own.
#include "run/output.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/error_exit.h"
#include "run/progress.h"
#include "run/quote.h"

namespace {

std::atomic<int> outputError{0};

// The name the program was started under, which opens every line of
// ReportNames: set once at the start, before any other thread runs.
char reportName[PATH_BUF] = "";

void NoteWriteError(int err)
{
    int none = 0;
    outputError.compare_exchange_strong(none, err != 0 ? err : PERR_INVALID);
}

void PutOut(const char* text, size_t len)
{
    if (outputError.load(std::memory_order_relaxed) != 0) return;
    // A progress line on the same terminal goes first.
    bool held = HoldProgressScreen(STREAM_OUT);
    size_t written = fwrite(text, 1, len, stdout);
    if (held) ReleaseProgressScreen(STREAM_OUT, text, len);
    if (written != len) NoteWriteError(LastErrorKind());
}

void PutErr(const char* text, size_t len)
{
    bool held = HoldProgressScreen(STREAM_ERR);
    // Flushing only here keeps a run without failures at full speed.
    FlushOut();
    fwrite(text, 1, len, stderr);
    if (held) ReleaseProgressScreen(STREAM_ERR, text, len);
}

enum PieceKind { PIECE_OUT, PIECE_ERR, PIECE_PART };

struct Piece {
    PieceKind kind;
    std::string text;
    ReportPart* part;
};

// What a worker has gathered goes to the writer in pieces of about this
// size, so the writer can follow a worker that it waits for.
constexpr size_t HAND_OVER_BYTES = 32 * 1024;

// Guards what the workers hand to the writer.
std::mutex reportLock;
std::condition_variable reportChanged;

// The part the calling thread writes into; null: the streams themselves.
thread_local ReportPart* current = nullptr;

// What takes the calling thread's lines in place of parts and streams.
thread_local void (*captureTake)(void*, bool, const char*, size_t) = nullptr;
thread_local void* captureContext = nullptr;

}  // namespace

struct ReportPart {
    // Handed over, guarded by reportLock.
    std::vector<Piece> ready;
    bool closed = false;
    // The writing worker's own, not yet handed over.
    std::vector<Piece> pending;
    size_t pendingBytes = 0;
};

// Hands what the worker gathered to the writer.  A closed part is the
// writer's from then on (it releases it), so it is not touched after.
static void HandOver(ReportPart* part, bool close)
{
    std::vector<Piece> pieces;
    pieces.swap(part->pending);
    part->pendingBytes = 0;
    {
        std::lock_guard<std::mutex> hold(reportLock);
        for (Piece& piece : pieces) part->ready.push_back(std::move(piece));
        if (close) part->closed = true;
    }
    reportChanged.notify_all();
}

static void Gather(ReportPart* part, PieceKind kind, const char* text, size_t len)
{
    if (part->pending.empty() || part->pending.back().kind != kind)
        part->pending.push_back({kind, std::string(), nullptr});
    part->pending.back().text.append(text, len);
    part->pendingBytes += len;
    if (part->pendingBytes >= HAND_OVER_BYTES) HandOver(part, false);
}

void WriteOut(const char* text, size_t len)
{
    if (captureTake)
        captureTake(captureContext, false, text, len);
    else if (current)
        Gather(current, PIECE_OUT, text, len);
    else
        PutOut(text, len);
}

void CheckOut(int result)
{
    if (result < 0) NoteWriteError(LastErrorKind());
}

void FlushOut()
{
    if (outputError.load(std::memory_order_relaxed) != 0) return;
    if (fflush(stdout) != 0) NoteWriteError(LastErrorKind());
}

int OutputError()
{
    return outputError.load(std::memory_order_relaxed);
}

void WriteErr(const char* text, size_t len)
{
    if (captureTake)
        captureTake(captureContext, true, text, len);
    else if (current)
        Gather(current, PIECE_ERR, text, len);
    else
        PutErr(text, len);
}

void CaptureOutput(void (*take)(void* context, bool toErr, const char* text, size_t len), void* context)
{
    captureTake = take;
    captureContext = take ? context : nullptr;
}

ReportPart* NewReportPart()
{
    return new ReportPart;
}

void WriteInto(ReportPart* part)
{
    current = part;
}

ReportPart* BranchReport()
{
    ReportPart* branch = new ReportPart;
    current->pending.push_back({PIECE_PART, std::string(), branch});
    HandOver(current, false);
    return branch;
}

void CloseReportPart()
{
    if (current) HandOver(current, true);
    current = nullptr;
}

void WriteReport(ReportPart* part)
{
    // The parts being written, outermost first, each with the pieces taken
    // from it and not yet written.
    struct Reading {
        ReportPart* part;
        std::vector<Piece> taken;
        size_t next;
    };
    std::vector<Reading> stack;
    stack.push_back({part, {}, 0});
    while (!stack.empty()) {
        Reading& top = stack.back();
        if (top.next == top.taken.size()) {
            top.taken.clear();
            top.next = 0;
            bool done;
            {
                std::unique_lock<std::mutex> hold(reportLock);
                reportChanged.wait(hold, [&] { return !top.part->ready.empty() || top.part->closed; });
                top.taken.swap(top.part->ready);
                done = top.taken.empty();
            }
            if (done) {
                delete top.part;
                stack.pop_back();
            }
            continue;
        }
        Piece& piece = top.taken[top.next++];
        if (piece.kind == PIECE_OUT) {
            PutOut(piece.text.data(), piece.text.size());
        } else if (piece.kind == PIECE_ERR) {
            PutErr(piece.text.data(), piece.text.size());
        } else {
            ReportPart* inner = piece.part;
            stack.push_back({inner, {}, 0});
        }
    }
}

void SetReportName(const char* name)
{
    snprintf(reportName, sizeof reportName, "%s", name);
}

void ReportNames(std::initializer_list<const char*> pieces)
{
    OutLine line;
    line.PutQuoted(reportName[0] ? reportName : "zarn");
    line.Put(": ");
    bool isName = false;
    for (const char* piece : pieces) {
        if (isName)
            line.PutQuoted(piece);
        else
            line.Put(piece);
        isName = !isName;
    }
    line.Put("\n");
    WriteErr(line.text, line.used);
}

void ReportPathError(const char* path, const char* text)
{
    OutLine line;
    line.PutQuoted(path);
    line.Put(": ");
    line.Put(text);
    line.Put("\n");
    WriteErr(line.text, line.used);
}
