/* How a program ends: main's return value or exit()'s status, after the constructors ran at the
 * start and the atexit functions at the end. STATUS and HOW are given on the cl65 line. */
#include <stdio.h>
#include <stdlib.h>

extern unsigned char constructed; /* set by the constructor in constructor.s */

static void goodbye(void)
{
    printf("bye");
}

#if HOW == 1
static int leave(int status)
{
    exit(status);
    return 0;
}
#endif

int main(void)
{
    atexit(goodbye);
    printf("constructed %u\n", constructed);
#if HOW == 1
    return leave(STATUS);
#else
    return STATUS;
#endif
}
