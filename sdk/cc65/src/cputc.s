; void __fastcall__ cputc (char c)
; void __fastcall__ cputcxy (unsigned char x, unsigned char y, char c)
;
; As on the other targets, '\r' goes to the start of the line and '\n' to the next line. The
; terminal can do neither alone, so '\r' ends the line (unless the cursor is at its start) and a
; '\n' right behind such a '\r' does nothing more: "\r\n" and "\n" each give one line end, and
; "\r\n\r\n" an empty line. Lower case prints as upper case; other control characters and bytes
; from $7F up are dropped.

        .export   _cputc, _cputcxy
        .import   gotoxy, a1_out, a1_outtext, a1_column

        .include  "apple1.inc"

        .code

_cputcxy:
        pha
        jsr     gotoxy          ; takes y and x from the C stack
        pla

_cputc: cmp     #LF
        beq     @lf
        ldx     #0
        cmp     #CR
        bne     @other
        lda     a1_column
        beq     @flag
        lda     #CR
        jsr     a1_out
        ldx     #1
@flag:  stx     aftercr
        rts
@lf:    lda     aftercr
        beq     @newline
        lda     #0
        sta     aftercr
        rts
@newline:
        lda     #CR
        jmp     a1_out
@other: stx     aftercr
        jmp     a1_outtext

        .bss
aftercr: .res   1
