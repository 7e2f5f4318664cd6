// Workers: the contents of a directory handed whole to another thread.
//
// The tree is read and its top list sorted before any entry is presented,
// as with one worker.  A worker presents its list's entries in order, as
// one walk would; after a directory's own entry (and its rename) it walks
// the directory's contents itself, unless another worker is idle: then that
// worker takes them, with the path the directory has now and the path its
// entries were read under, and the report part that holds their lines.
// So the renames inside one directory keep their order, a directory is
// renamed before anything below it, and each list is one worker's.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/output.h"
#include "walk/tree.h"

namespace {

// A directory's contents handed to a worker.
struct WalkJob {
    TreeNode** list;          // the list, sorted by the worker unless sorted
    bool sorted;              // the list was sorted before it was handed over
    bool distinct;            // then: what the sort showed of its names
    bool sorting;             // whether the lists are sorted at all
    const char* mask;
    WalkShared* shared;
    std::string path;         // the directory's path now, with its '/'
    std::string readPath;     // the path it was read under, when another
    bool diverged;
    ReportPart* part;
};

}  // namespace

struct WalkPool {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<WalkJob> jobs;
    int idle = 0;             // workers waiting for a job
    int busy = 0;             // workers walking a job
    int localCount = 0;       // the most that walk a target off a link
    bool allAlways = false;   // every worker walks every target
    int limit = 0;            // the most that walk the present target
    bool ending = false;
    std::vector<Walker*> walkers;
    std::vector<std::thread> threads;
    std::condition_variable settled;   // no job is waiting or walked
};

static void WalkJobOn(Walker& w, WalkJob& job)
{
    WriteInto(job.part);
    // The names the walker gave renamed entries stay until the target's
    // tree is released: nodes of its earlier jobs point at them.
    w.presented = nullptr;
    w.presentedRenamed = false;
    w.presentedPathKept = false;
    w.place = nullptr;
    w.mask = job.mask;
    w.shared = job.shared;
    w.sortingLists = job.sorting;
    size_t len = job.path.size();
    memcpy(w.path, job.path.c_str(), len + 1);
    w.readLen = -1;
    if (job.diverged) {
        memcpy(w.readPath, job.readPath.c_str(), job.readPath.size() + 1);
        w.readLen = static_cast<int>(job.readPath.size());
    }
    if (!w.sort) w.sort = BeginListSort("Fnest");
    if (!w.sort) {
        // No memory for a sort: this worker walks lists in the order it
        // finds them, as the walk does below a list it could not sort.
        w.sortingLists = false;
        w.nextListDistinct = false;
    } else if (job.sorted) {
        w.nextListDistinct = job.distinct;
    } else if (w.sortingLists && !SortForWalk(w, job.list)) {
        w.sortingLists = false;
    }
    int result = WalkList(w, *job.list, 1, static_cast<int>(len));
    if (result != 0) job.shared->Stop(result);
    w.presented = nullptr;
    w.place = nullptr;
    // A job cut short by another worker ends without a callback that could
    // see the stop: only here are its open lines finished in its part.
    if (w.walkEnded) w.walkEnded(w.context);
    CloseReportPart();
}

static void Work(WalkPool* pool, Walker* walker)
{
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        pool->idle++;
        pool->changed.wait(hold, [&] { return pool->ending || !pool->jobs.empty(); });
        pool->idle--;
        if (pool->jobs.empty()) break;
        WalkJob job = std::move(pool->jobs.front());
        pool->jobs.pop_front();
        pool->busy++;
        hold.unlock();
        WalkJobOn(*walker, job);
        hold.lock();
        pool->busy--;
        if (pool->busy == 0 && pool->jobs.empty()) pool->settled.notify_all();
    }
    EndListSort(walker->sort);
    walker->sort = nullptr;
}

bool HandOffContents(Walker& w, TreeNode* dir, int pathLen, int readLen)
{
    WalkPool* pool = w.pool;
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        int waiting = static_cast<int>(pool->jobs.size());
        if (pool->idle <= waiting || pool->busy + waiting >= pool->limit) return false;
    }
    WalkJob job;
    job.list = &dir->children;
    job.sorted = false;
    job.distinct = false;
    job.sorting = w.sortingLists;
    job.mask = w.mask;
    job.shared = w.shared;
    job.path.assign(w.path, static_cast<size_t>(pathLen));
    job.diverged = readLen >= 0;
    if (job.diverged) job.readPath.assign(w.readPath, static_cast<size_t>(readLen));
    job.part = BranchReport();
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->jobs.push_back(std::move(job));
    }
    pool->changed.notify_one();
    return true;
}

int WorkersForDir(WalkPool* pool, const char* dir)
{
    if (!pool) return 1;
    int all = static_cast<int>(pool->walkers.size());
    if (pool->allAlways || pool->localCount <= 0 || pool->localCount >= all) return all;
    return WaitsOnLink(dir) ? all : pool->localCount;
}

int WalkOnPool(WalkPool* pool, Walker& w, TreeNode** top, int pathLen, int workers)
{
    WalkShared shared;
    WalkJob job;
    job.list = top;
    job.sorted = true;
    job.distinct = w.nextListDistinct;
    job.sorting = w.sortingLists;
    job.mask = w.mask;
    job.shared = &shared;
    job.path.assign(w.path, static_cast<size_t>(pathLen));
    job.diverged = false;
    ReportPart* report = NewReportPart();
    job.part = report;
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->limit = workers;
        pool->jobs.push_back(std::move(job));
    }
    pool->changed.notify_one();
    // The lines go out as the workers make them; when the last part is
    // written every job has ended its part, and the workers wait for the
    // next target.
    WriteReport(report);
    {
        std::unique_lock<std::mutex> hold(pool->lock);
        pool->settled.wait(hold, [&] { return pool->busy == 0 && pool->jobs.empty(); });
    }
    for (Walker* worker : pool->walkers) {
        ResetWalker(*worker);
        worker->shared = nullptr;
        worker->mask = nullptr;
    }
    return shared.result.load();
}

WalkPool* StartWalkPool(Walker* const* walkers, int count, int localCount, bool allAlways)
{
    auto* pool = new WalkPool;
    pool->localCount = localCount;
    pool->allAlways = allAlways;
    pool->limit = count;
    for (int i = 0; i < count; i++) {
        walkers[i]->pool = pool;
        pool->walkers.push_back(walkers[i]);
    }
    try {
        for (int i = 0; i < count; i++) pool->threads.emplace_back(Work, pool, walkers[i]);
    } catch (...) {
        StopWalkPool(pool);
        return nullptr;
    }
    return pool;
}

void StopWalkPool(WalkPool* pool)
{
    if (!pool) return;
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->ending = true;
    }
    pool->changed.notify_all();
    for (std::thread& thread : pool->threads) thread.join();
    for (Walker* walker : pool->walkers) walker->pool = nullptr;
    delete pool;
}

int WalkPoolSize(const WalkPool* pool)
{
    return pool ? static_cast<int>(pool->walkers.size()) : 1;
}
