/* Test shim, preloaded into dova: lets a FIFO stand in for the GP2X pad. SDL asks the
 * joystick device for its button and axis counts with ioctl, which fails on a FIFO and
 * would leave SDL with 2 buttons; answer 19 buttons and 2 axes instead. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/joystick.h>
#include <stdarg.h>
#include <sys/ioctl.h>

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, void*);
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (!real)
        real = (int (*)(int, unsigned long, void*))dlsym(RTLD_NEXT, "ioctl");
    int result = real(fd, request, arg);
    if (result < 0 && request == JSIOCGBUTTONS) {
        *(unsigned char*)arg = 19;
        return 0;
    }
    if (result < 0 && request == JSIOCGAXES) {
        *(unsigned char*)arg = 2;
        return 0;
    }
    return result;
}
