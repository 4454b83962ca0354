; int __fastcall__ write (int fd, const void* buf, unsigned count)
;
; fd 1 and 2 go to the display through the monitor's ECHO: LF becomes the terminal's line end
; (CR), lower case becomes upper case, and every other control character (CR among them) and
; every byte from $7F up is dropped. Returns count; any other fd fails with EBADF.

        .export   _write
        .import   popax, popptr1, a1_out, a1_outtext
        .import   __directerrno

        .include  "zeropage.inc"
        .include  "errno.inc"
        .include  "apple1.inc"

        .code

_write: sta     count
        stx     count+1
        jsr     popptr1         ; buf
        jsr     popax           ; fd
        cpx     #0
        bne     @bad
        cmp     #1
        beq     @ok
        cmp     #2
        bne     @bad
@ok:    lda     count
        sta     left
        lda     count+1
        sta     left+1
@loop:  lda     left
        ora     left+1
        beq     @done
        ldy     #0
        lda     (ptr1),y
        jsr     putstd
        inc     ptr1
        bne     :+
        inc     ptr1+1
:       lda     left
        bne     :+
        dec     left+1
:       dec     left
        jmp     @loop
@done:  lda     count
        ldx     count+1
        rts
@bad:   lda     #EBADF
        jmp     __directerrno

; One byte of C text to the display, as above.
putstd: cmp     #LF
        bne     :+
        lda     #CR
        jmp     a1_out
:       jmp     a1_outtext

        .bss
count:  .res    2
left:   .res    2
