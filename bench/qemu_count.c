/* qemu plug-in: counts the guest instructions qemu-user runs and writes, one number a line, the
 * count between consecutive frame marks (frame_count's frameMark: a getpid system call with
 * kMarker in r0), so one emulator process counts any number of frames.
 * Arguments: out=FILE, where the counts go (written when the guest exits); tree=FILE, where the
 * first process writes, as it exits, the instructions of every process of the guest's tree
 * (qemu-user follows a fork) that exited before it, its own included, each since its fork.
 * Each translation block adds its length to the count as it starts, inline, with no call: a
 * block ends at a system call, so at a mark every instruction before it is counted, and the
 * count does not depend on the machine's load. */
#include <qemu-plugin.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { kFork = 2, kGetpid = 20, kClone = 120, kVfork = 190 }; /* ARM EABI */
static const uint64_t kMarker = 0x646f7661u; /* "dova" */

static uint64_t count;
static uint64_t lastMark;
static int marks;
static FILE* out;
static const char* treeFile;
static uint64_t* treeTotal; /* shared by the tree: a child may close every descriptor */
static pid_t first;
static uint64_t forked; /* the count when this process was forked */

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &count,
                                             qemu_plugin_tb_n_insns(tb));
}

static void syscalled(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1,
                      uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
                      uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (num == kFork || num == kClone || num == kVfork)
        fflush(out); /* else a child would write the lines pending here once more */
    if (num != kGetpid || (a1 & 0xffffffffu) != kMarker)
        return;
    /* The first mark only starts the first stretch. */
    if (marks++ > 0)
        fprintf(out, "%" PRIu64 "\n", count - lastMark);
    lastMark = count;
}

/* A fork's child returns 0 from it, having run no instruction of its own yet. */
static void returned(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, int64_t ret)
{
    (void)id, (void)vcpu;
    if ((num == kFork || num == kClone || num == kVfork) && ret == 0)
        forked = count;
}

static void exited(qemu_plugin_id_t id, void* data)
{
    (void)id, (void)data;
    fclose(out);
    if (!treeTotal)
        return;
    const uint64_t total = __atomic_add_fetch(treeTotal, count - forked, __ATOMIC_SEQ_CST);
    FILE* file = getpid() == first ? fopen(treeFile, "w") : NULL;
    if (file) {
        fprintf(file, "%" PRIu64 "\n", total);
        fclose(file);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info,
                                           int argc, char** argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i)
        if (strncmp(argv[i], "out=", 4) == 0)
            out = fopen(argv[i] + 4, "w");
        else if (strncmp(argv[i], "tree=", 5) == 0)
            treeFile = strdup(argv[i] + 5);
    if (!out) {
        fputs("qemu_count: needs out=FILE, a file it can write\n", stderr);
        return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    if (treeFile) {
        void* shared = mmap(NULL, sizeof *treeTotal, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        treeTotal = shared != MAP_FAILED ? shared : NULL;
        first = getpid();
    }
    qemu_plugin_register_vcpu_syscall_cb(id, syscalled);
    qemu_plugin_register_vcpu_syscall_ret_cb(id, returned);
    qemu_plugin_register_atexit_cb(id, exited, NULL);
    return 0;
}
