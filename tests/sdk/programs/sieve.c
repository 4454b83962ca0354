/* The sieve of Eratosthenes: the primes below LIMIT, counted, and the last ten of them. */
#include <stdio.h>
#include <string.h>

#define LIMIT 8192

static char composite[LIMIT];

int main(void)
{
    unsigned i, j, count = 0;
    unsigned last[10];

    memset(composite, 0, sizeof composite);
    for (i = 2; i < LIMIT; ++i) {
        if (composite[i])
            continue;
        last[count % 10] = i;
        ++count;
        for (j = i + i; j < LIMIT; j += i)
            composite[j] = 1;
    }
    printf("%u primes below %u\n", count, LIMIT);
    for (i = 0; i < 10; ++i)
        printf("%u ", last[(count + i) % 10]);
    printf("\n");
    return 0;
}
