; int __fastcall__ read (int fd, void* buf, unsigned count)
;
; fd 0 is the keyboard, a line at a time: when the last line is used up, a new one is read with
; echo and rubout as the monitor reads its own (a1_getline); its Return arrives as LF. Returns
; the bytes handed over, at most count and never past the line's end; 0 at the end of the input
; (Ctrl+D at the start of a line) or for a count of 0. Any other fd fails with EBADF.

        .export   _read
        .import   popax, popptr1
        .import   a1_getline, a1_line, a1_linelen, a1_linepos
        .import   __directerrno

        .include  "zeropage.inc"
        .include  "errno.inc"

        .code

_read:  sta     count
        stx     count+1
        jsr     popptr1         ; buf
        jsr     popax           ; fd
        cpx     #0
        bne     @bad
        cmp     #0
        bne     @bad
        lda     count
        ora     count+1
        beq     @none
        lda     a1_linepos
        cmp     a1_linelen
        bcc     @copy
        jsr     a1_getline
        lda     a1_linelen
        beq     @none
@copy:  ldy     #0
        ldx     a1_linepos
@byte:  lda     a1_line,x
        sta     (ptr1),y
        inx
        iny
        cpx     a1_linelen
        beq     @end
        lda     count+1         ; 256 bytes or more asked: the line ends first
        bne     @byte
        cpy     count
        bne     @byte
@end:   stx     a1_linepos
        tya
        ldx     #0
        rts
@none:  lda     #0
        tax
        rts
@bad:   lda     #EBADF
        jmp     __directerrno

        .bss
count:  .res    2
