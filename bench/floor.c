/* floor: the least work the benchmark job can be done with.
 *
 * Walks a tree depth-first with openat and getdents64 and renames every
 * name below the top directory that holds an ASCII upper-case letter and no
 * lower-case one to its lower-case form, with renameat2(RENAME_NOREPLACE)
 * relative to the parent directory's handle.  Nothing else: no stat, no
 * sorting, no paths, no output per entry.  With -n it only walks.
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
 * Usage: floor [-n] [-s] DIR
 * Prints "<entries> entries, <renamed> renamed, <failed> failed"; exit
 * status 1 when anything failed.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static int renaming = 1;
static int sorted = 0;
static long entries, renamed, failed;

/* One listing buffer per depth, kept for the whole run. */
#define MAX_DEPTH 512
static char* buffers[MAX_DEPTH];
static size_t capacities[MAX_DEPTH];
/* With -s, the entries of the listing of each depth in name order. */
static struct dirent64** orders[MAX_DEPTH];
static size_t orderCapacities[MAX_DEPTH];

static int ByName(const void* a, const void* b)
{
    return strcasecmp((*(struct dirent64* const*)a)->d_name, (*(struct dirent64* const*)b)->d_name);
}

/* Lists the entries of the listing of this depth, sorted by name; returns
 * their number, or -1. */
static long SortListing(int depth, long length)
{
    long count = 0;
    for (long pos = 0; pos < length; pos += ((struct dirent64*)(buffers[depth] + pos))->d_reclen) {
        if ((size_t)count == orderCapacities[depth]) {
            size_t cap = orderCapacities[depth] ? orderCapacities[depth] * 2 : 1024;
            struct dirent64** grown = realloc(orders[depth], cap * sizeof *grown);
            if (!grown)
                return -1;
            orders[depth] = grown;
            orderCapacities[depth] = cap;
        }
        orders[depth][count++] = (struct dirent64*)(buffers[depth] + pos);
    }
    qsort(orders[depth], (size_t)count, sizeof *orders[depth], ByName);
    return count;
}

static int LowerIfAllUpper(const char* name, char* out, size_t size)
{
    int upper = 0;
    size_t i = 0;
    for (; name[i]; ++i) {
        char c = name[i];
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

/* Reads the whole listing of dfd into the buffer of this depth; returns
 * its length in bytes, or -1. */
static long ReadListing(int dfd, int depth)
{
    size_t used = 0;
    for (;;) {
        if (capacities[depth] - used < 32768) {
            size_t cap = capacities[depth] ? capacities[depth] * 2 : 65536;
            char* grown = realloc(buffers[depth], cap);
            if (!grown)
                return -1;
            buffers[depth] = grown;
            capacities[depth] = cap;
        }
        ssize_t got = getdents64(dfd, buffers[depth] + used, capacities[depth] - used);
        if (got < 0)
            return -1;
        if (got == 0)
            return (long)used;
        used += (size_t)got;
    }
}

static void Walk(int dfd, const char* where, int depth)
{
    if (depth >= MAX_DEPTH) {
        fprintf(stderr, "floor: %s: too deep\n", where);
        ++failed;
        return;
    }
    long length = ReadListing(dfd, depth);
    if (length < 0) {
        fprintf(stderr, "floor: %s: %s\n", where, strerror(errno));
        ++failed;
        return;
    }
    long count = sorted ? SortListing(depth, length) : 0;
    if (count < 0) {
        fprintf(stderr, "floor: %s: out of memory\n", where);
        ++failed;
        return;
    }
    long next = 0;
    for (long pos = 0; sorted ? next < count : pos < length;) {
        /* The buffer of this depth stays put while deeper levels use theirs. */
        struct dirent64* d;
        if (sorted) {
            d = orders[depth][next++];
        } else {
            d = (struct dirent64*)(buffers[depth] + pos);
            pos += d->d_reclen;
        }
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        ++entries;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                type = DT_DIR;
        }
        if (type == DT_DIR) {
            int cfd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (cfd < 0) {
                fprintf(stderr, "floor: %s: %s\n", name, strerror(errno));
                ++failed;
            } else {
                Walk(cfd, name, depth + 1);
                close(cfd);
            }
        }
        char lower[256];
        if (renaming && LowerIfAllUpper(name, lower, sizeof lower)) {
            if (renameat2(dfd, name, dfd, lower, RENAME_NOREPLACE) == 0) {
                ++renamed;
            } else {
                fprintf(stderr, "floor: %s: %s\n", name, strerror(errno));
                ++failed;
            }
        }
    }
}

int main(int argc, char** argv)
{
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (strcmp(argv[arg], "-n") == 0)
            renaming = 0;
        else if (strcmp(argv[arg], "-s") == 0)
            sorted = 1;
        else
            break;
    }
    if (arg + 1 != argc) {
        fprintf(stderr, "usage: floor [-n] [-s] DIR\n");
        return 2;
    }
    int top = open(argv[arg], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        fprintf(stderr, "floor: %s: %s\n", argv[arg], strerror(errno));
        return 2;
    }
    Walk(top, argv[arg], 0);
    close(top);
    printf("%ld entries, %ld renamed, %ld failed\n", entries, renamed, failed);
    return failed ? 1 : 0;
}
