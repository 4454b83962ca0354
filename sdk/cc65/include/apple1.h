/* The Apple 1 for C programs built with Tesk's cc65 target: the PIA's registers, the monitor's
 * entry points and cells, the terminal's size and keys, and the few monitor routines callable
 * from C.
 *
 *   #include <apple1.h>        with -I PATH/include on the cl65 line
 *
 * Keys arrive with bit 7 set in KBD; KBDCR's bit 7 says one waits, and reading KBDCR takes it.
 * The display takes a character in DSP (bit 7 set) once DSP's bit 7 is clear. The console I/O
 * of the target (stdio and conio.h) goes through these already; use them directly only for
 * what they do not do.
 */
#ifndef APPLE1_H
#define APPLE1_H

/* The PIA */
#define A1_KBD (*(volatile unsigned char*)0xD010)   /* last key, bit 7 set */
#define A1_KBDCR (*(volatile unsigned char*)0xD011) /* bit 7: a key waits; reading takes it */
#define A1_DSP (*(volatile unsigned char*)0xD012)   /* display: bit 7 set while busy */
#define A1_DSPCR (*(volatile unsigned char*)0xD013)

/* The monitor's entry points */
#define A1_RESET 0xFF00
#define A1_GETLINE 0xFF1F /* new line, then the monitor's command line */
#define A1_PRBYTE 0xFFDC  /* A as two hex digits */
#define A1_PRHEX 0xFFE5   /* the low four bits of A as one hex digit */
#define A1_ECHO 0xFFEF    /* print A; A, X and Y kept */

/* What the monitor keeps, left alone by the target's configs */
#define A1_MONITOR_CELLS 0x0024 /* 0x24-0x2B: last address shown, store address, number, mode */
#define A1_MONITOR_CELLS_END 0x002B
#define A1_INPUT_LINE 0x0200 /* 0x0200-0x027F: the line typed at the monitor */
#define A1_INPUT_LINE_END 0x027F
#define A1_LOAD_ADDRESS 0x0300 /* where the configs put a program: run it with 300R */

/* The terminal */
#define A1_SCREEN_WIDTH 40
#define A1_SCREEN_HEIGHT 24
#define CH_ENTER '\r' /* what cgetc returns for Return */
#define CH_ESC 0x1B
#define CH_RUBOUT '_' /* the monitor's rubout; Backspace rubs out too */
#define CH_EOT 0x04   /* Ctrl+D at the start of a line: end of the input for read and stdio */

/* Prints c as the terminal takes it (no case or line-end conversion). */
void __fastcall__ a1_echo(char c);
/* Prints b as two hex digits, as the monitor's PRBYTE does. */
void __fastcall__ a1_prbyte(unsigned char b);
/* Goes back to the monitor's prompt at once, without running destructors or atexit functions. */
void a1_monitor(void);

#endif
