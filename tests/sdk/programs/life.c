/* Conway's game of life on a 12 x 8 torus: a glider and a blinker, shown at generations 0 and 4. */
#include <stdio.h>
#include <string.h>

#define W 12
#define H 8

static char board[H][W], next[H][W];

static void show(int generation)
{
    int x, y;
    printf("generation %d\n", generation);
    for (y = 0; y < H; ++y) {
        for (x = 0; x < W; ++x)
            putchar(board[y][x] ? '#' : '.');
        putchar('\n');
    }
}

static int neighbours(int x, int y)
{
    int dx, dy, count = 0;
    for (dy = -1; dy <= 1; ++dy)
        for (dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && board[(y + dy + H) % H][(x + dx + W) % W])
                ++count;
    return count;
}

static void step(void)
{
    int x, y, n;
    for (y = 0; y < H; ++y)
        for (x = 0; x < W; ++x) {
            n = neighbours(x, y);
            next[y][x] = n == 3 || (n == 2 && board[y][x]);
        }
    memcpy(board, next, sizeof board);
}

int main(void)
{
    int generation;
    /* the glider, moving down and right */
    board[0][1] = board[1][2] = board[2][0] = board[2][1] = board[2][2] = 1;
    /* the blinker, of period 2 */
    board[5][8] = board[5][9] = board[5][10] = 1;
    show(0);
    for (generation = 1; generation <= 4; ++generation)
        step();
    show(4);
    return 0;
}
