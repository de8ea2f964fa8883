/* qemu plug-in: counts the guest instructions qemu-user runs and writes, one number a line, the
 * count between consecutive frame marks (frame_count's frameMark: a getpid system call with
 * kMarker in r0), so one emulator process counts any number of frames.
 * Arguments: out=FILE, where the counts go (written when the guest exits).
 * Each translation block adds its length to the count as it starts, inline, with no call: a
 * block ends at a system call, so at a mark every instruction before it is counted, and the
 * count does not depend on the machine's load. */
#include <qemu-plugin.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { kGetpid = 20 };                       /* ARM EABI */
static const uint64_t kMarker = 0x646f7661u; /* "dova" */

static uint64_t count;
static uint64_t lastMark;
static int marks;
static FILE* out;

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
    if (num != kGetpid || (a1 & 0xffffffffu) != kMarker)
        return;
    /* The first mark only starts the first stretch. */
    if (marks++ > 0)
        fprintf(out, "%" PRIu64 "\n", count - lastMark);
    lastMark = count;
}

static void exited(qemu_plugin_id_t id, void* data)
{
    (void)id, (void)data;
    fclose(out);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info,
                                           int argc, char** argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i)
        if (strncmp(argv[i], "out=", 4) == 0)
            out = fopen(argv[i] + 4, "w");
    if (!out) {
        fputs("qemu_count: needs out=FILE, a file it can write\n", stderr);
        return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_vcpu_syscall_cb(id, syscalled);
    qemu_plugin_register_atexit_cb(id, exited, NULL);
    return 0;
}
