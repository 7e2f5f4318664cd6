/* copy_tree: a fresh copy of a generated benchmark tree, made fast.
 *
 * The generated trees hold only directories and empty regular files, so a
 * copy needs one mkdirat per directory and one openat per file: none of
 * the reading, stat, owner, time and attribute calls per entry that cp -a
 * makes, which at a million entries turn a copy into minutes.  Anything
 * other than a directory or a regular file is refused.  The copy's
 * directories are 0755 and its files 0644, as the generator makes them.
 *
 * Usage: copy_tree FROM TO   (TO must not exist)
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int Fail(const char* what, const char* name)
{
    fprintf(stderr, "copy_tree: %s %s: %s\n", what, name, strerror(errno));
    return -1;
}

static int Copy(int from, int to, const char* where)
{
    /* Each level keeps its own buffer: the listing is read while deeper
     * levels are copied. */
    size_t capacity = 65536, used = 0;
    char* buf = malloc(capacity);
    if (!buf)
        return Fail("memory for", where);
    for (;;) {
        if (capacity - used < 32768) {
            char* grown = realloc(buf, capacity *= 2);
            if (!grown) {
                free(buf);
                return Fail("memory for", where);
            }
            buf = grown;
        }
        ssize_t got = getdents64(from, buf + used, capacity - used);
        if (got < 0) {
            free(buf);
            return Fail("listing", where);
        }
        if (got == 0)
            break;
        used += (size_t)got;
    }
    int rc = 0;
    for (size_t pos = 0; pos < used && rc == 0;) {
        struct dirent64* d = (struct dirent64*)(buf + pos);
        pos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(from, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                rc = Fail("stat", name);
            else
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (rc != 0)
            break;
        if (type == DT_DIR) {
            if (mkdirat(to, name, 0755) != 0) {
                rc = Fail("mkdir", name);
                break;
            }
            int f = openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            int t = openat(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (f < 0 || t < 0)
                rc = Fail("open", name);
            else
                rc = Copy(f, t, name);
            if (f >= 0)
                close(f);
            if (t >= 0)
                close(t);
        } else if (type == DT_REG) {
            int fd = openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                rc = Fail("create", name);
            else
                close(fd);
        } else {
            fprintf(stderr, "copy_tree: %s: neither a directory nor a regular file\n", name);
            rc = -1;
        }
    }
    free(buf);
    return rc;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: copy_tree FROM TO\n");
        return 2;
    }
    umask(022);
    int from = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (from < 0) {
        Fail("open", argv[1]);
        return 1;
    }
    int to = -1;
    if (mkdir(argv[2], 0755) != 0 || (to = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
        Fail("make", argv[2]);
        return 1;
    }
    int rc = Copy(from, to, argv[1]);
    close(from);
    close(to);
    return rc == 0 ? 0 : 1;
}
