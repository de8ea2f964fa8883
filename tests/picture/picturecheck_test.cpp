// Picture check: the mount table read, pseudo file systems told by device, nothing asked of
// the picture's own file system, file systems mounted after the table was read, and the
// descriptor closed on exec.
#include "picturecheck.h"
#include "testsupport.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child; its exit status (77: the child could not set itself up).
int inChild(int (*body)(const std::string& dir), const std::string& dir)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body(dir));
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// statfs and fstatfs (and their 64-bit forms) fail with EPERM from here on; all else runs.
bool forbidStatfs()
{
    std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (long nr : {long(SYS_statfs), long(SYS_fstatfs)
#ifdef SYS_statfs64
                    , long(SYS_statfs64), long(SYS_fstatfs64)
#endif
         }) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

bool opens(const std::string& file)
{
    const int fd = openRegular(file);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

}  // namespace

TEST(MountDevices, EveryMountLineGivesItsDeviceAndWhetherItIsTheKernels)
{
    const std::string table =
        "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
        "27 32 0:25 / /sys rw,relatime shared:7 - sysfs sysfs rw\n"
        "30 28 0:27 / /dev/shm rw,relatime - tmpfs tmpfs rw,size=24678064k\n"
        "31 28 0:28 / /dev/pts rw,relatime - devpts devpts rw,mode=600\n"
        "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 32 179:1 / /mnt/sd\\040card rw master:1 shared:2 - vfat /dev/mmcblk0p1 rw,fmask=0022\n"
        "41 32 0:50 / /mnt/fuse rw - fuse.sshfs host:/ rw,user_id=0\n"
        "42 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
        "43 27 0:12 / /sys/kernel/tracing rw - tracefs tracefs rw\n"
        "\n"
        "garbage\n"
        "44 32 major / /x rw - proc proc rw\n"
        "45 32 0:60 / /y rw\n"
        "46 32 0:61:2 / /z rw - sysfs sysfs rw\n"
        "47 32 0:62 / /w rw - procfs procfs rw\n";
    const std::vector<std::pair<dev_t, bool>> expected{
        {makedev(0, 24), true},   {makedev(0, 25), true},  {makedev(0, 27), false},
        {makedev(0, 28), true},   {makedev(254, 0), false}, {makedev(179, 1), false},
        {makedev(0, 50), false},  {makedev(0, 42), true},  {makedev(0, 12), true},
        {makedev(0, 62), false}};
    EXPECT_EQ(mountDevices(table), expected);
    EXPECT_TRUE(mountDevices("").empty());
}

// What is accepted and refused holds without statfs: a regular file on the build's disk and
// on a tmpfs (major 0 too) opens, a device's attribute on sysfs (4096 bytes, say its sizes)
// does not. The old check asked fstatfs and, refused it, took every picture for the kernel's.
TEST(OpenRegular, TellsTheKernelsFilesWithoutAskingTheFileSystem)
{
    TempDir dir;
    dir.write("p.jpg", "x");
    const int status = inChild([](const std::string& d) {
        if (!forbidStatfs())
            return 77;
        struct stat shm;
        const std::string onTmpfs = "/dev/shm/dova-check-" + std::to_string(getpid()) + ".jpg";
        const int fd = stat("/dev/shm", &shm) == 0 ? open(onTmpfs.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
        const bool tmpfs = fd >= 0 && write(fd, "x", 1) == 1;
        if (fd >= 0)
            close(fd);
        const int result = !opens(d + "/p.jpg") ? 1 : tmpfs && !opens(onTmpfs) ? 2
                                                   : opens("/sys/kernel/uevent_seqnum") ? 3 : 0;
        unlink(onTmpfs.c_str());
        return result;
    }, dir.path());
    if (status == 77)
        GTEST_SKIP() << "no system-call filter here";
    EXPECT_EQ(status, 0) << "1: a picture refused, 2: a tmpfs picture refused, 3: sysfs opened";
}

// A file system mounted after the table was read is told as well: a new tmpfs's picture opens,
// a new sysfs's attribute does not. As root in private mount and network namespaces (a sysfs
// of its own needs the latter).
TEST(OpenRegular, FileSystemsMountedAfterTheTableWasReadAreToldToo)
{
    TempDir dir;
    dir.write("p.jpg", "x");
    dir.mkdir("tmp");
    dir.mkdir("sys");
    const int status = inChild([](const std::string& d) {
        if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        if (!opens(d + "/p.jpg"))
            return 1;
        preparePictureCheck();
        if (mount("tmpfs", (d + "/tmp").c_str(), "tmpfs", 0, "size=64k") != 0
            || mount("sysfs", (d + "/sys").c_str(), "sysfs", 0, nullptr) != 0)
            return 77;
        const int fd = open((d + "/tmp/q.jpg").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, "x", 1) != 1)
            return 77;
        close(fd);
        struct stat attribute;
        if (stat((d + "/sys/kernel/uevent_seqnum").c_str(), &attribute) != 0)
            return 77;
        return !opens(d + "/tmp/q.jpg") ? 2 : opens(d + "/sys/kernel/uevent_seqnum") ? 3 : 0;
    }, dir.path());
    if (status == 77)
        GTEST_SKIP() << "no private mounts here (root only)";
    EXPECT_EQ(status, 0) << "1: a picture refused, 2: the new tmpfs's refused, 3: the new sysfs's opened";
}

// The show may end while a decode has its picture open: the device menu it hands over to must
// not inherit a descriptor on the card.
TEST(OpenRegular, PictureOpensFromItsStartAndClosesOnExec)
{
    TempDir dir;
    const std::string file = dir.write("p.bmp", "BM picture");
    const std::string link = dir.path() + "/link.bmp";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    for (const std::string& path : {file, link}) {
        const int fd = openRegular(path);
        ASSERT_GE(fd, 0) << path;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << path;
        char first[2] = {0, 0};
        EXPECT_EQ(read(fd, first, 2), 2) << path;
        EXPECT_EQ(std::string(first, 2), "BM") << path;
        close(fd);
    }
}
