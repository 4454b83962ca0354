; char cgetc (void): waits for a key and returns it, not echoed (Return as '\r').
; unsigned char kbhit (void): 1 while a key waits, else 0; the key stays for cgetc.

        .export   _cgetc, _kbhit
        .import   a1_getkey, a1_keywaiting

        .include  "apple1.inc"

        .code

_cgetc: jsr     a1_getkey
        ldx     #0
        rts

_kbhit: ldx     #0
        lda     a1_keywaiting
        bne     @yes
        lda     KBDCR           ; this read takes the key's flag: remember the key
        bpl     @no
        inc     a1_keywaiting
@yes:   lda     #1
        rts
@no:    txa
        rts
