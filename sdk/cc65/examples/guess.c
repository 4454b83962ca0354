/* Guess a number from 1 to 100, a line at a time: make run PROG=guess
 *
 * The machine has no clock to seed rand() with; the time the player takes to press Return at
 * the first question does it instead.
 */
#include <conio.h>
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    char line[16];
    unsigned seed = 0;
    int secret, guess, tries = 0;

    printf("I think of a number from 1 to 100.\n");
    printf("Press Return to start.\n");
    while (!kbhit())
        ++seed;
    srand(seed);
    fgets(line, sizeof line, stdin);
    secret = rand() % 100 + 1;

    for (;;) {
        printf("Your guess? ");
        if (!fgets(line, sizeof line, stdin))
            return 1;
        guess = atoi(line);
        if (guess < 1 || guess > 100) {
            printf("From 1 to 100, please.\n");
            continue;
        }
        ++tries;
        if (guess < secret)
            printf("Higher.\n");
        else if (guess > secret)
            printf("Lower.\n");
        else
            break;
    }
    printf("Right: %d, in %d tries.\n", secret, tries);
    return 0;
}
