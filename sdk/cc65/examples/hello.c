/* The smallest C program for the Apple 1: make run PROG=hello */
#include <stdio.h>

int main(void)
{
    printf("Hello, world!\n");
    return 0;
}
