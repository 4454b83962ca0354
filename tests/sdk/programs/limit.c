/* Writes a byte just above 8 KiB and one just below, and reads them back. */
#include <stdio.h>

int main(void)
{
    *(unsigned char*)0x1FFF = 0x5A;
    *(unsigned char*)0x2000 = 0xA5;
    printf("%02x %02x\n", *(unsigned char*)0x1FFF, *(unsigned char*)0x2000);
    return 0;
}
