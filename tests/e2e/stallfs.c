/* Test file system: a read-only view of a folder, standing in for a memory card that can be
 * made to stop answering. SIGUSR1 stalls every operation (each waits, as on a card that no
 * longer answers), SIGUSR2 lets them go on. Each operation that stalls is written, with its
 * path, as one line on standard output.
 * Usage: stallfs <folder> <mount point> [FUSE options] */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* folder;
static volatile sig_atomic_t stalled = 0;

static void onSignal(int sig)
{
    stalled = sig == SIGUSR1;
}

/* Waits while the card is stalled, once the operation has been taken from the kernel: the
 * caller then waits past any signal, as on a card that stops answering. */
static void answerWhenLetGo(const char* op, const char* path)
{
    if (stalled) {
        printf("stalled %s %s\n", op, path);
        fflush(stdout);
    }
    while (stalled)
        usleep(10000);
}

static void real(char* out, const char* path)
{
    snprintf(out, PATH_MAX, "%s%s", folder, path);
}

static int fsGetattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    char p[PATH_MAX];
    answerWhenLetGo("getattr", path);
    real(p, path);
    return lstat(p, st) == 0 ? 0 : -errno;
}

static int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                     enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    char p[PATH_MAX];
    answerWhenLetGo("readdir", path);
    real(p, path);
    DIR* d = opendir(p);
    if (!d)
        return -errno;
    for (struct dirent* e; (e = readdir(d));)
        fill(buf, e->d_name, NULL, 0, 0);
    closedir(d);
    return 0;
}

static int fsOpen(const char* path, struct fuse_file_info* fi)
{
    char p[PATH_MAX];
    answerWhenLetGo("open", path);
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    real(p, path);
    const int fd = open(p, O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    fi->direct_io = 1; /* every read reaches the card */
    return 0;
}

static int fsRead(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    answerWhenLetGo("read", path);
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n >= 0 ? (int)n : -errno;
}

static int fsFlush(const char* path, struct fuse_file_info* fi)
{
    (void)fi;
    answerWhenLetGo("flush", path);
    return 0;
}

static int fsRelease(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int fsStatfs(const char* path, struct statvfs* st)
{
    answerWhenLetGo("statfs", path);
    return statvfs(folder, st) == 0 ? 0 : -errno;
}

static void* fsInit(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    cfg->attr_timeout = 0; /* nothing answered from the kernel's caches */
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    return NULL;
}

int main(int argc, char* argv[])
{
    static const struct fuse_operations ops = {
        .getattr = fsGetattr,
        .open = fsOpen,
        .read = fsRead,
        .statfs = fsStatfs,
        .flush = fsFlush,
        .release = fsRelease,
        .readdir = fsReaddir,
        .init = fsInit,
    };
    if (argc < 3) {
        fprintf(stderr, "usage: stallfs <folder> <mount point> [FUSE options]\n");
        return 2;
    }
    folder = realpath(argv[1], NULL);
    if (!folder)
        return 2;
    struct sigaction s;
    memset(&s, 0, sizeof s);
    s.sa_handler = onSignal;
    sigaction(SIGUSR1, &s, NULL);
    sigaction(SIGUSR2, &s, NULL);
    /* Foreground, read-only, the rest as given. */
    char* args[64] = {argv[0], argv[2], "-f", "-o", "ro"};
    int n = 5;
    for (int i = 3; i < argc && n < 63; ++i)
        args[n++] = argv[i];
    return fuse_main(n, args, &ops, NULL);
}
