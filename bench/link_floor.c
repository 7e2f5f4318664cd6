/* link_floor: the least a rename over a slow link can be done with, for
 * N requests in flight.
 *
 * Renames every name below DIR that holds an ASCII upper-case letter and
 * no lower-case one to its lower-case form, as the slow-link benchmark's
 * job asks, on N threads that take any name next: a folder's names are
 * spread over all of them, as are the listings.  A thread takes a name of
 * a folder that no other thread works in when there is one: Linux renames
 * in a folder one at a time (the rename holds the folder's lock while the
 * server answers), so that is where requests overlap.  A name is renamed
 * relative to its folder's handle, so no path is looked up again.
 *
 * Each rename is what a rename that cannot replace costs on the mount:
 * renameat2(RENAME_NOREPLACE); where the mount refuses it (EINVAL, as
 * sshfs does), the check that the new name is free (fstatat) and a plain
 * renameat, the refusal asked once for the whole run.  A folder's handle
 * is opened before the folder is renamed, so the work below it needs no
 * order with its rename.
 *
 * Usage: link_floor [-j N] DIR   (N from 1 to 256, default 1)
 * Prints "<entries> entries, <renamed> renamed, <failed> failed"; exit
 * status 1 when anything failed.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* A folder's handle, closed by the last task that holds it. */
struct folder {
    int fd;
    atomic_int holders;
    int working;   /* threads with one of its tasks in hand, under lock */
};

/* A name to rename (name set), or a folder to list (name null). */
struct task {
    struct task *next;
    struct folder *in;
    char *name;
    int isDir;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static struct task *queue;
static int pending;   /* tasks queued or in hand */
static atomic_long entries, renamed, failed;
static atomic_int refused;   /* the mount refused RENAME_NOREPLACE */

static void hold(struct folder *f) { atomic_fetch_add(&f->holders, 1); }

static void drop(struct folder *f)
{
    if (atomic_fetch_sub(&f->holders, 1) == 1) {
        close(f->fd);
        free(f);
    }
}

static void push(struct folder *in, const char *name, int isDir)
{
    struct task *t = malloc(sizeof *t);
    if (!t) abort();
    t->in = in;
    t->name = name ? strdup(name) : NULL;
    t->isDir = isDir;
    hold(in);
    pthread_mutex_lock(&lock);
    t->next = queue;
    queue = t;
    pending++;
    pthread_cond_signal(&changed);
    pthread_mutex_unlock(&lock);
}

static void list(struct folder *f)
{
    int fd = dup(f->fd);
    DIR *d = fd < 0 ? NULL : fdopendir(fd);
    if (!d) {
        if (fd >= 0) close(fd);
        atomic_fetch_add(&failed, 1);
        return;
    }
    struct dirent *e;
    while ((e = readdir(d))) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        atomic_fetch_add(&entries, 1);
        push(f, e->d_name, e->d_type == DT_DIR);
    }
    closedir(d);
}

static int rename_one(int dirFd, const char *from, const char *to)
{
    if (!atomic_load(&refused)) {
        if (renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL) return -1;
        atomic_store(&refused, 1);
    }
    struct stat st;
    if (fstatat(dirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(dirFd, from, dirFd, to);
}

static void convert(struct task *t)
{
    if (t->isDir) {
        struct folder *below = malloc(sizeof *below);
        if (!below) abort();
        below->fd = openat(t->in->fd, t->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below->fd < 0) {
            free(below);
            atomic_fetch_add(&failed, 1);
        } else {
            atomic_init(&below->holders, 0);
            below->working = 0;
            push(below, NULL, 0);
        }
    }
    char lower[256];
    int upper = 0, small = 0;
    size_t n = strlen(t->name);
    if (n >= sizeof lower) return;
    for (size_t i = 0; i <= n; i++) {
        char c = t->name[i];
        upper |= c >= 'A' && c <= 'Z';
        small |= c >= 'a' && c <= 'z';
        lower[i] = c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
    }
    if (!upper || small) return;
    if (rename_one(t->in->fd, t->name, lower) == 0)
        atomic_fetch_add(&renamed, 1);
    else
        atomic_fetch_add(&failed, 1);
}

static void *work(void *unused)
{
    (void)unused;
    pthread_mutex_lock(&lock);
    for (;;) {
        while (!queue && pending > 0) pthread_cond_wait(&changed, &lock);
        if (!queue) break;
        struct task **take = &queue;
        for (struct task **p = &queue; *p; p = &(*p)->next) {
            if ((*p)->in->working == 0) {
                take = p;
                break;
            }
        }
        struct task *t = *take;
        *take = t->next;
        struct folder *in = t->in;
        in->working++;
        pthread_mutex_unlock(&lock);
        if (t->name)
            convert(t);
        else
            list(t->in);
        free(t->name);
        free(t);
        pthread_mutex_lock(&lock);
        in->working--;
        drop(in);
        if (--pending == 0) pthread_cond_broadcast(&changed);
    }
    pthread_mutex_unlock(&lock);
    return NULL;
}

int main(int argc, char **argv)
{
    int threads = 1;
    int opt;
    while ((opt = getopt(argc, argv, "j:")) != -1) {
        if (opt != 'j' || (threads = atoi(optarg)) < 1 || threads > 256) {
            fprintf(stderr, "usage: link_floor [-j N] DIR\n");
            return 2;
        }
    }
    if (optind + 1 != argc) {
        fprintf(stderr, "usage: link_floor [-j N] DIR\n");
        return 2;
    }
    struct folder *top = malloc(sizeof *top);
    if (!top) return 1;
    top->fd = open(argv[optind], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top->fd < 0) {
        perror(argv[optind]);
        return 1;
    }
    atomic_init(&top->holders, 1);
    top->working = 0;
    push(top, NULL, 0);
    drop(top);
    pthread_t ids[256];
    for (int i = 0; i < threads; i++)
        if (pthread_create(&ids[i], NULL, work, NULL) != 0) abort();
    for (int i = 0; i < threads; i++) pthread_join(ids[i], NULL);
    printf("%ld entries, %ld renamed, %ld failed\n", atomic_load(&entries), atomic_load(&renamed),
           atomic_load(&failed));
    return atomic_load(&failed) ? 1 : 0;
}
