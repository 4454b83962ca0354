; The terminal under the target's console I/O: one routine that prints a character and keeps
; count of the column, one that waits for a key, and the line input that read() uses.
;
; The display takes upper case only, ends lines with a carriage return and wraps at column 40;
; the column is counted here because the terminal cannot be asked. The keyboard's ready flag is
; cleared by the read of KBDCR that finds it set, so a key that kbhit() has seen is remembered
; in a1_keywaiting until it is taken.
;
; None of these routines touches the zero page: cputs and cprintf of the stock library keep
; their own state in ptr1 and tmp1 around every character.

        .export   a1_out, a1_outtext, a1_freshline, a1_getkey, a1_getline
        .export   a1_column, a1_keywaiting
        .export   a1_line, a1_linelen, a1_linepos

        .include  "apple1.inc"

LINESIZE = 128                  ; as the monitor's: 127 characters and the line end

        .code

; Prints A (7-bit, already in the terminal's form) and counts the column. A, X and Y are kept.
a1_out: pha
        cmp     #CR
        beq     @home
        cmp     #' '
        bcc     @show           ; a control character moves nothing
        cmp     #$7F
        bcs     @show
        inc     a1_column
        lda     a1_column
        cmp     #SCREEN_WIDTH
        bcc     @show
@home:  lda     #0
        sta     a1_column
@show:  pla
        ora     #$80
        jsr     ECHO
        and     #$7F
        rts

; Prints A as C text shows it on this terminal: a printable character, lower case as upper
; case; any other byte (control characters, $7F and up) is dropped.
a1_outtext:
        cmp     #' '
        bcc     @drop
        cmp     #$7F
        bcs     @drop
        cmp     #'a'
        bcc     @out
        cmp     #'z'+1
        bcs     @out
        and     #$DF
@out:   jmp     a1_out
@drop:  rts

; Ends the current line unless the cursor is at its start.
a1_freshline:
        lda     a1_column
        beq     @done
        lda     #CR
        jmp     a1_out
@done:  rts

; Waits for a key; A: the key with bit 7 cleared. X and Y are kept.
a1_getkey:
        lda     a1_keywaiting
        bne     @take
@wait:  lda     KBDCR
        bpl     @wait
@take:  lda     #0
        sta     a1_keywaiting
        lda     KBD
        and     #$7F
        rts

; Reads a line into a1_line as the monitor does: every key is echoed, '_' and Backspace rub out
; the last character (shown as '_'), rubbing out past the start begins a fresh line, Escape and
; a 128th character cancel the line with "\". Return ends it, stored as LF. Ctrl+D at the start
; of a line is the end of the input: a1_linelen 0. Leaves a1_linepos at 0.
a1_getline:
        ldx     #0
@key:   jsr     a1_getkey
        cmp     #BS
        bne     :+
        lda     #RUBOUT
:       cmp     #ESC
        beq     @cancel
        cmp     #EOT
        bne     :+
        cpx     #0
        beq     @end
:       jsr     a1_out
        cmp     #RUBOUT
        beq     @rubout
        cmp     #CR
        beq     @enter
        sta     a1_line,x
        inx
        bpl     @key            ; X below LINESIZE
@cancel:
        lda     #'\'
        jsr     a1_out
        lda     #CR
        jsr     a1_out
        jmp     a1_getline
@rubout:
        dex
        bpl     @key
        lda     #CR
        jsr     a1_out
        jmp     a1_getline
@enter: lda     #LF
        sta     a1_line,x
        inx
@end:   stx     a1_linelen
        lda     #0
        sta     a1_linepos
        rts

        .bss
a1_column:      .res 1
a1_keywaiting:  .res 1
a1_line:        .res LINESIZE
a1_linelen:     .res 1
a1_linepos:     .res 1
