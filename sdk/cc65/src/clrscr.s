; void clrscr (void)
; screensize: the terminal's size for the stock screensize(): X columns, Y rows
;
; The terminal cannot clear itself: clrscr scrolls the 24 rows empty, which leaves the cursor at
; the start of the bottom row.

        .export   _clrscr, screensize
        .import   a1_out

        .include  "apple1.inc"

        .code

_clrscr:
        ldx     #SCREEN_HEIGHT
        lda     #CR
:       jsr     a1_out
        dex
        bne     :-
        rts

screensize:
        ldx     #SCREEN_WIDTH
        ldy     #SCREEN_HEIGHT
        rts
