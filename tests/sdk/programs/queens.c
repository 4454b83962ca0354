/* The n-queens puzzle by backtracking: the number of ways to place N queens on an N x N board,
 * for N from 1 to 8, and the first solution for 8. */
#include <stdio.h>

#define MAX 8

static int column[MAX];   /* column of the queen on each row */
static int first[MAX];
static unsigned long found;

static int safe(int row, int col)
{
    int r;
    for (r = 0; r < row; ++r) {
        int d = column[r] - col;
        if (d == 0 || d == row - r || d == r - row)
            return 0;
    }
    return 1;
}

static void place(int row, int n)
{
    int col;
    if (row == n) {
        if (found == 0)
            for (col = 0; col < n; ++col)
                first[col] = column[col];
        ++found;
        return;
    }
    for (col = 0; col < n; ++col) {
        if (safe(row, col)) {
            column[row] = col;
            place(row + 1, n);
        }
    }
}

int main(void)
{
    int n, row;
    for (n = 1; n <= MAX; ++n) {
        found = 0;
        place(0, n);
        printf("%d queens: %lu\n", n, found);
    }
    for (row = 0; row < MAX; ++row)
        printf("%c", 'a' + first[row]);
    printf("\n");
    return 0;
}
