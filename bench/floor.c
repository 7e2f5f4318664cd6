/* floor: the least work the benchmark job can be done with.
 *
 * Walks a tree depth-first with openat and getdents64 and renames every
 * name below the top directory that holds an ASCII upper-case letter and no
 * lower-case one to its lower-case form, with renameat2(RENAME_NOREPLACE)
 * relative to the parent directory's handle (in a UTF-8 locale, a name
 * beyond ASCII by its letters' case, as zarn reads it there).  Nothing
 * else: no stat, no sorting, no paths, no output per entry.  With -n it
 * only walks.
 *
 * A directory's listing is read whole before anything in it is renamed: a
 * name renamed while the listing is still being read may be listed again,
 * and a directory met twice would be walked twice.  The contents of a
 * directory are converted before the directory itself.
 *
 * With -s the entries of each directory are taken in the order of their
 * names, ASCII letters compared without case, as zarn takes them: on ext4
 * a directory's renames cost more in that order than in the order of its
 * listing, so this shows what the order alone costs.
 *
 * With -j N, N threads share the job a whole directory at a time: a
 * directory is listed and its names renamed by one thread, and each
 * subdirectory met on the way is opened and handed to whichever thread is
 * free next.  The subdirectory's handle is opened before the subdirectory
 * is renamed, so the work below it never looks its name up again and may
 * run before, during or after the rename; there is no order between a
 * directory and its contents.  This is the least a program on N cores can
 * do the job with.
 *
 * Usage: floor [-n] [-s] [-j N] DIR
 * Prints "<entries> entries, <renamed> renamed, <failed> failed"; exit
 * status 1 when anything failed.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>
#include <wctype.h>

static int renaming = 1;
static int sorted = 0;

/* What one walk or one thread has done; the threads' counts are added up
 * once they have all finished. */
struct Counts {
    long entries, renamed, failed;
};

/* A directory's listing as read whole, and with -s its entries in name
 * order.  One per depth of the one-thread walk, kept for the whole run
 * (the listing of a depth stays put while deeper levels use theirs); one
 * per thread with -j. */
struct Listing {
    char* buffer;
    size_t capacity;
    struct dirent64** order;
    size_t orderCapacity;
};

#define MAX_DEPTH 512
static struct Listing listings[MAX_DEPTH];

static int ByName(const void* a, const void* b)
{
    return strcasecmp((*(struct dirent64* const*)a)->d_name, (*(struct dirent64* const*)b)->d_name);
}

/* Lists the entries of a listing of the given length, sorted by name;
 * returns their number, or -1. */
static long SortListing(struct Listing* listing, long length)
{
    long count = 0;
    for (long pos = 0; pos < length; pos += ((struct dirent64*)(listing->buffer + pos))->d_reclen) {
        if ((size_t)count == listing->orderCapacity) {
            size_t cap = listing->orderCapacity ? listing->orderCapacity * 2 : 1024;
            struct dirent64** grown = realloc(listing->order, cap * sizeof *grown);
            if (!grown)
                return -1;
            listing->order = grown;
            listing->orderCapacity = cap;
        }
        listing->order[count++] = (struct dirent64*)(listing->buffer + pos);
    }
    qsort(listing->order, (size_t)count, sizeof *listing->order, ByName);
    return count;
}

/* A name with a byte beyond ASCII, in a UTF-8 locale: the same rule by
 * the C library's wide-character case functions, which for the Greek,
 * Cyrillic and Chinese letters of the benchmark's non-ASCII tree give what
 * Unicode's full mappings give (its stems never end in a capital sigma). */
static int LowerWideIfAllUpper(const char* name, char* out, size_t size)
{
    mbstate_t in, put;
    memset(&in, 0, sizeof in);
    memset(&put, 0, sizeof put);
    int upper = 0;
    size_t used = 0;
    for (const char* p = name; *p;) {
        wchar_t c;
        size_t len = mbrtowc(&c, p, MB_CUR_MAX, &in);
        if (len == (size_t)-1 || len == (size_t)-2 || len == 0)
            return 0;
        if (iswlower((wint_t)c))
            return 0;
        if (iswupper((wint_t)c)) {
            upper = 1;
            c = (wchar_t)towlower((wint_t)c);
        }
        char bytes[MB_LEN_MAX];
        size_t n = wcrtomb(bytes, c, &put);
        if (n == (size_t)-1 || used + n + 1 > size)
            return 0;
        memcpy(out + used, bytes, n);
        used += n;
        p += len;
    }
    out[used] = '\0';
    return upper;
}

static int utf8Names = 0;

static int LowerIfAllUpper(const char* name, char* out, size_t size)
{
    int upper = 0;
    size_t i = 0;
    for (; name[i]; ++i) {
        char c = name[i];
        if (utf8Names && (unsigned char)c >= 0x80)
            return LowerWideIfAllUpper(name, out, size);
        if (c >= 'a' && c <= 'z')
            return 0;
        if (c >= 'A' && c <= 'Z') {
            upper = 1;
            c += 'a' - 'A';
        }
        if (i + 1 >= size)
            return 0;
        out[i] = c;
    }
    out[i] = '\0';
    return upper;
}

/* Reads the whole listing of dfd into the listing's buffer; returns its
 * length in bytes, or -1. */
static long ReadListing(int dfd, struct Listing* listing)
{
    size_t used = 0;
    for (;;) {
        if (listing->capacity - used < 32768) {
            size_t cap = listing->capacity ? listing->capacity * 2 : 65536;
            char* grown = realloc(listing->buffer, cap);
            if (!grown)
                return -1;
            listing->buffer = grown;
            listing->capacity = cap;
        }
        ssize_t got = getdents64(dfd, listing->buffer + used, listing->capacity - used);
        if (got < 0)
            return -1;
        if (got == 0)
            return (long)used;
        used += (size_t)got;
    }
}

/* Reads the listing of dfd and with -s sorts it; returns the number of
 * bytes (listing order) or of entries (-s) to step through, or -1 after
 * reporting the failure. */
static long TakeListing(int dfd, const char* where, struct Listing* listing, struct Counts* counts)
{
    long length = ReadListing(dfd, listing);
    if (length < 0) {
        fprintf(stderr, "floor: %s: %s\n", where, strerror(errno));
        ++counts->failed;
        return -1;
    }
    long count = sorted ? SortListing(listing, length) : length;
    if (count < 0) {
        fprintf(stderr, "floor: %s: out of memory\n", where);
        ++counts->failed;
    }
    return count;
}

/* The listing's next entry other than "." and "..", in listing order or
 * with -s in name order; NULL after the last.  *at starts at 0. */
static struct dirent64* NextEntry(const struct Listing* listing, long end, long* at)
{
    while (*at < end) {
        struct dirent64* d;
        if (sorted) {
            d = listing->order[(*at)++];
        } else {
            d = (struct dirent64*)(listing->buffer + *at);
            *at += d->d_reclen;
        }
        const char* name = d->d_name;
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
            return d;
    }
    return NULL;
}

static int IsDirectory(int dfd, const struct dirent64* d)
{
    if (d->d_type != DT_UNKNOWN)
        return d->d_type == DT_DIR;
    struct stat st;
    return fstatat(dfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

/* Opens a subdirectory for its own walk; returns the handle, or -1 after
 * reporting the failure. */
static int OpenSubdirectory(int dfd, const char* name, struct Counts* counts)
{
    int cfd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cfd < 0) {
        fprintf(stderr, "floor: %s: %s\n", name, strerror(errno));
        ++counts->failed;
    }
    return cfd;
}

static void ConvertName(int dfd, const char* name, struct Counts* counts)
{
    char lower[256];
    if (!renaming || !LowerIfAllUpper(name, lower, sizeof lower))
        return;
    if (renameat2(dfd, name, dfd, lower, RENAME_NOREPLACE) == 0) {
        ++counts->renamed;
    } else {
        fprintf(stderr, "floor: %s: %s\n", name, strerror(errno));
        ++counts->failed;
    }
}

/* One thread: each subdirectory is walked before it is renamed. */
static void Walk(int dfd, const char* where, int depth, struct Counts* counts)
{
    if (depth >= MAX_DEPTH) {
        fprintf(stderr, "floor: %s: too deep\n", where);
        ++counts->failed;
        return;
    }
    long end = TakeListing(dfd, where, &listings[depth], counts);
    if (end < 0)
        return;
    long at = 0;
    for (struct dirent64* d; (d = NextEntry(&listings[depth], end, &at));) {
        ++counts->entries;
        if (IsDirectory(dfd, d)) {
            int cfd = OpenSubdirectory(dfd, d->d_name, counts);
            if (cfd >= 0) {
                Walk(cfd, d->d_name, depth + 1, counts);
                close(cfd);
            }
        }
        ConvertName(dfd, d->d_name, counts);
    }
}

/* With -j: the directories opened and not yet taken by a thread, taken
 * last in first out so that few handles are open at a time. */
struct Handed {
    int fd;
    char name[256];   /* for failure lines only */
};
static struct {
    pthread_mutex_t lock;
    pthread_cond_t ready;
    struct Handed* items;
    size_t count, capacity;
    long pending;   /* directories handed and not yet done */
} queue = { PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, 0, 0, 0 };

/* Hands an open directory to the next free thread; returns 0, or -1 when
 * out of memory (the caller keeps the handle). */
static int HandOver(int fd, const char* name)
{
    pthread_mutex_lock(&queue.lock);
    if (queue.count == queue.capacity) {
        size_t cap = queue.capacity ? queue.capacity * 2 : 256;
        struct Handed* grown = realloc(queue.items, cap * sizeof *grown);
        if (!grown) {
            pthread_mutex_unlock(&queue.lock);
            return -1;
        }
        queue.items = grown;
        queue.capacity = cap;
    }
    struct Handed* item = &queue.items[queue.count++];
    item->fd = fd;
    snprintf(item->name, sizeof item->name, "%s", name);
    ++queue.pending;
    pthread_cond_signal(&queue.ready);
    pthread_mutex_unlock(&queue.lock);
    return 0;
}

/* Waits for a directory to convert; returns 0, or -1 when every directory
 * is done and none can be handed any more. */
static int TakeOver(struct Handed* item)
{
    pthread_mutex_lock(&queue.lock);
    while (queue.count == 0 && queue.pending > 0)
        pthread_cond_wait(&queue.ready, &queue.lock);
    int got = queue.count > 0 ? 0 : -1;
    if (got == 0)
        *item = queue.items[--queue.count];
    pthread_mutex_unlock(&queue.lock);
    return got;
}

static void Finished(void)
{
    pthread_mutex_lock(&queue.lock);
    if (--queue.pending == 0)
        pthread_cond_broadcast(&queue.ready);
    pthread_mutex_unlock(&queue.lock);
}

struct Worker {
    pthread_t thread;
    struct Listing listing;
    struct Counts counts;
};

/* A thread of -j: converts whole directories until none is left.  A
 * subdirectory is handed over before it is renamed, by a handle that the
 * rename does not touch. */
static void* Work(void* arg)
{
    struct Worker* self = arg;
    struct Handed dir;
    while (TakeOver(&dir) == 0) {
        long end = TakeListing(dir.fd, dir.name, &self->listing, &self->counts);
        long at = 0;
        for (struct dirent64* d; end >= 0 && (d = NextEntry(&self->listing, end, &at));) {
            ++self->counts.entries;
            if (IsDirectory(dir.fd, d)) {
                int cfd = OpenSubdirectory(dir.fd, d->d_name, &self->counts);
                if (cfd >= 0 && HandOver(cfd, d->d_name) < 0) {
                    fprintf(stderr, "floor: %s: out of memory\n", d->d_name);
                    ++self->counts.failed;
                    close(cfd);
                }
            }
            ConvertName(dir.fd, d->d_name, &self->counts);
        }
        close(dir.fd);
        Finished();
    }
    return NULL;
}

/* Runs the job on the given number of threads from the open top directory,
 * which it closes; adds what they did to the counts. */
static void WalkInThreads(int top, const char* where, int threads, struct Counts* counts)
{
    /* A wide directory hands over all its subdirectories at once, each an
     * open handle. */
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    struct Worker* workers = calloc((size_t)threads, sizeof *workers);
    if (!workers || HandOver(top, where) < 0) {
        fprintf(stderr, "floor: %s: out of memory\n", where);
        ++counts->failed;
        close(top);
        free(workers);
        return;
    }
    int started = 0;
    for (; started < threads; ++started) {
        int err = pthread_create(&workers[started].thread, NULL, Work, &workers[started]);
        if (err) {
            fprintf(stderr, "floor: thread: %s\n", strerror(err));
            ++counts->failed;
            break;
        }
    }
    if (started == 0) {
        close(top);
        free(workers);
        return;
    }
    for (int i = 0; i < started; ++i) {
        pthread_join(workers[i].thread, NULL);
        counts->entries += workers[i].counts.entries;
        counts->renamed += workers[i].counts.renamed;
        counts->failed += workers[i].counts.failed;
    }
    free(workers);
}

int main(int argc, char** argv)
{
    /* Names beyond ASCII have case only in a UTF-8 locale, as for zarn. */
    setlocale(LC_CTYPE, "");
    utf8Names = MB_CUR_MAX > 1 && strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    int arg = 1;
    int threads = 0;   /* 0: the one-thread walk */
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (strcmp(argv[arg], "-n") == 0) {
            renaming = 0;
        } else if (strcmp(argv[arg], "-s") == 0) {
            sorted = 1;
        } else if (strcmp(argv[arg], "-j") == 0 && arg + 1 < argc) {
            char* end;
            long n = strtol(argv[++arg], &end, 10);
            if (*end || n < 1 || n > 256) {
                fprintf(stderr, "floor: -j takes 1 to 256 threads\n");
                return 2;
            }
            threads = (int)n;
        } else {
            break;
        }
    }
    if (arg + 1 != argc) {
        fprintf(stderr, "usage: floor [-n] [-s] [-j N] DIR\n");
        return 2;
    }
    int top = open(argv[arg], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        fprintf(stderr, "floor: %s: %s\n", argv[arg], strerror(errno));
        return 2;
    }
    struct Counts counts = { 0, 0, 0 };
    if (threads) {
        WalkInThreads(top, argv[arg], threads, &counts);
    } else {
        Walk(top, argv[arg], 0, &counts);
        close(top);
    }
    printf("%ld entries, %ld renamed, %ld failed\n", counts.entries, counts.renamed, counts.failed);
    return counts.failed ? 1 : 0;
}
