; void __fastcall__ gotoxy (unsigned char x, unsigned char y)
; void __fastcall__ gotox (unsigned char x)
; unsigned char wherex (void)
;
; The terminal moves only forward: gotox spaces up to column x on the current line, or on a new
; one when the cursor is already past x. The row cannot be chosen; gotoxy takes y and leaves it.
; The entry gotoxy, which the stock cputsxy calls, takes both from the C stack (y on top).

        .export   gotoxy, _gotoxy, _gotox, _wherex
        .import   popa, a1_out, a1_column

        .include  "apple1.inc"

        .code

gotoxy: jsr     popa            ; y
_gotoxy:
        jsr     popa            ; x; y in A is not used
_gotox: cmp     #SCREEN_WIDTH
        bcc     :+
        lda     #SCREEN_WIDTH-1
:       sta     target
        cmp     a1_column
        bcs     @space
        lda     #CR
        jsr     a1_out
@space: lda     a1_column
        cmp     target
        bcs     @done
        lda     #' '
        jsr     a1_out
        jmp     @space
@done:  rts

_wherex:
        lda     a1_column
        ldx     #0
        rts

        .bss
target: .res    1
