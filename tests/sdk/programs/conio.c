/* conio.h on the Apple 1's terminal: line ends, case, cprintf, the column, clrscr, revers and
 * the keyboard calls. */
#include <conio.h>
#include <string.h>

static char dashes[301];

int main(void)
{
    unsigned char first, second, waiting, after, old, again;
    unsigned char width, height;

    clrscr();
    cputs("conio\r\n");
    cputc('a');
    cputc('\n');
    cputs("b\r\n\r\n");
    cprintf("%d-%s-%c-%x\r\n", -7, "ok", 'z', 0xab);
    gotoxy(5, 3);
    cputs("at5");
    cprintf(" x=%u\r\n", wherex());
    cputsxy(2, 0, "xy");
    cputcxy(6, 0, '!');
    cputs("\r\n");
    memset(dashes, '-', 300);
    cputs(dashes);
    cprintf("\r\nafter %u\r\n", wherex());
    old = revers(1);
    again = revers(0);
    screensize(&width, &height);
    cprintf("revers %u %u size %ux%u\r\n", old, again, width, height);
    cputs("key? ");
    first = cgetc();
    waiting = kbhit();
    second = cgetc();
    after = kbhit();
    cprintf("keys %c%c %u %u\r\n", first, second, waiting, after);
    return 0;
}
