// The mark an instruction count is taken between.
#ifndef DOVA_COUNTMARK_H
#define DOVA_COUNTMARK_H

// On ARM the system call qemu_count.c counts between: getpid (20), told from any other by the
// marker in r0. Elsewhere an empty statement the compiler keeps, so that a function holding
// only the mark is still called: callgrind counts by the names of the functions around it.
inline void countMark()
{
#ifdef __arm__
    register long number asm("r7") = 20;
    register long marker asm("r0") = 0x646f7661;
    asm volatile("svc 0" : "+r"(marker) : "r"(number) : "memory");
#else
    asm volatile("");
#endif
}

#endif
