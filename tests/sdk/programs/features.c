/* The C runtime on the Apple 1: locals, parameters, recursion, a global array, a static, the
 * printf conversions, the heap and lines read from the keyboard. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Main runs one runtime feature after another and prints each result, then reads two lines and two
   characters from the keyboard, in that order. */
int squares[8];
unsigned calls;

static unsigned fib(unsigned n)
{
    ++calls;
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

static int counter(void)
{
    static int count = 10;
    return ++count;
}

static void fill(int* array, int n, int scale)
{
    int i;
    for (i = 0; i < n; ++i)
        array[i] = i * i * scale;
}

int main(void)
{
    char line[40];
    char* copy;
    int i, sum = 0, number;
    unsigned f;

    fill(squares, 8, 2);
    for (i = 0; i < 8; ++i)
        sum += squares[i];
    printf("sum %d, last %d\n", sum, squares[7]);
    /* Called before the printf because argument evaluation order is unspecified, and calls must be
       read after the recursion: 610 and 1973. */
    f = fib(15);
    printf("fib(15)=%u calls=%u\n", f, calls);
    printf("neg %d hex %x %X\n", -1234, 0xbeef, 0xc0de);
    printf("%s|%c|%5d|%-4u|%04x\n", "str", 'q', 42, 7u, 0x1f);
    /* Where int has 16 bits, 32768 does not fit it, so -32768 would be a long and mismatch %d. */
    printf("%u %d\n", 65535u, -32767 - 1);
    counter();
    counter();
    printf("static %d\n", counter());
    copy = malloc(32);
    strcpy(copy, "heap ok");
    puts(copy);
    free(copy);

    printf("name? ");
    if (fgets(line, sizeof line, stdin)) {
        /* Without a newline, strcspn gives the string's length and the terminator is merely
           rewritten. */
        line[strcspn(line, "\n")] = 0;
        printf("hello, %s (%u)\n", line, (unsigned)strlen(line));
    }
    printf("number? ");
    if (fgets(line, sizeof line, stdin)) {
        number = atoi(line);
        /* The cast widens before multiplying: 300 * 300 = 90000 overflows a 16-bit int. */
        printf("%d * %d = %ld\n", number, number, (long)number * number);
    }
    printf("char? ");
    i = getchar();
    printf("got %c (%d) then %d\n", i, i, getchar());
    return 0;
}
