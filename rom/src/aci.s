; Tesk cassette ROM: the 256-byte program of the cassette card, at 0xC100-0xC1FF.
;
; Entered with C100R from the monitor. It prints "*", takes one line and carries out its items:
;
;   SSSS.EEEER    read the tape into SSSS..EEEE (EEEE included)
;   SSSS.EEEEW    write SSSS..EEEE to the tape
;
; Several items may share the line, with or without spaces between them; each range is a block
; of its own on the tape. A number is 1 to 4 hex digits (with more, the last four count); other
; characters are skipped. '_' rubs out the last character. At the end of the line the ROM prints
; "\" and returns to the monitor's GETLINE.
;
; Tape format: a bit is one full cycle, 1000 Hz for a 1 and 2000 Hz for a 0. A block is a header
; of 1000 Hz (9.98 s when written here), one 2000 Hz cycle as sync, then the bytes from the start
; address on, each most significant bit first. No checksum, no end mark.
;
; The card: every access to 0xC000-0xC07F flips the tape output (the ROM reads TAPEOUT); a read of
; TAPEIN returns this ROM's byte at 0xC180 or at 0xC181 by the input's level, so those two bytes
; must differ (they fall inside READBLOCK; the ROM's test checks them), and the level has changed
; when the byte read differs from the last one.
;
; Timing is counted in the data-sheet cycles of a 6502 at 1.023 MHz; the constants below say how
; each one was reached. The reader skips the start of the header, takes the first short half-cycle
; for the sync, and then times full cycles (two level changes), which a skewed duty cycle cannot
; fool; it only ever looks at changes, so an inverted tape reads as well, and its cuts lie midway
; between the nominal lengths, so the speed may be off by far more than 5 %. A read waits on the
; tape for as long as it takes; a range that wraps past 0xFFFF ends there, and one that ends
; below its start takes its first byte only.
;
; Memory used: the line at 0x0200-0x02FF and zero page 0x2C-0x33. It calls the monitor's ECHO and
; returns through GETLINE, the two entry points every monitor keeps.
;
; The labels go into rom/aci.lbl, which the debugger loads beside the monitor's when the card is
; plugged in; none names what the monitor names otherwise, so a name means one address.

        .setcpu "6502"

KBD     := $D010
KBDCR   := $D011
TAPEOUT := $C000                ; any access flips the output
TAPEIN  := $C081                ; reads ROM $C180 or $C181 by the input level
GETLINE := $FF1F
ECHO    := $FFEF
LINE    := $0200

lastIn  := $2C                  ; the last byte read from TAPEIN
lineAt  := $2D                  ; where the item reader stands in the line
ptr     := $2E                  ; (2) the address being read or written
last    := $30                  ; (2) the range's last address; numbers are read into it
bits    := $32                  ; the byte being shifted, with a marker bit behind it
blocks  := $33                  ; header blocks left to write

CR      = $8D
RUBOUT  = '_' | $80

; The item reader turns a character that is not a hex digit into c EOR $B0 + $89.
.define CODE(c) ((((c) | $80) ^ $B0) + $89) & $FF

; Reading. One poll of the input takes pollCycles; a count is the number of polls until the
; level changes. The cycles between the poll that sees a change and the next measurement's first
; poll (returning, deciding, storing) go uncounted, which is what each cut takes off first.
pollCycles      = 12
headerSkip      = 256           ; half-cycles of the header passed over first (0.13 s)
; The sync: the first half-cycle shorter than 375 us = 384 cycles (a header half is 511, a 0's
; half 256); 27 cycles go uncounted.
syncCut         = (384 - 27) / pollCycles
; A bit: a full cycle of 511 (0) or 1023 (1) cycles, cut at 767; 52 cycles go uncounted (more
; after a byte's store, which only moves a count further from the cut).
bitCut          = (767 - 52) / pollCycles

; Writing. WRITEBIT toggles the output twice through WRITEHALF, whose delay is 5 * X cycles
; with X by the carry. A full cycle lasts 10 * X + 40 + 54 cycles for a 1 and 10 * X + 42 + 54
; for a 0, where 54 are the caller's cycles between WRITEBIT's return and its next call, the
; same on both paths of the data loop (the header's loop takes 56). The two halves of a cycle
; differ by those cycles, so the first is 0.07 ms longer than the second; full cycles, what
; the format counts, come out at 1024 and 516 cycles: 1.000 ms and 0.504 ms.
halfCount1      = 93
halfCount0      = 42
headerBlocks    = 39            ; 39 * 256 cycles of 1000 Hz: a header of 9.98 s

        .segment "ACI"
        .org $C100

; Entry: the prompt, then one line of items.
ACISTART:
        lda #'*' | $80
        jsr ECHO
GETITEMS:
        lda #CR
        jsr ECHO
        ldy #0
LINEKEY: lda KBDCR
        bpl LINEKEY
        lda KBD
        jsr ECHO
        sta LINE,y
        iny
        cmp #RUBOUT             ; a rubout takes itself and the character before it away
        bne :+
        dey
        dey
:       cmp #CR
        bne LINEKEY

; Carry out the line: a number goes into ptr, or after a '.' into last.
        ldy #0
NEXTITEM:
        ldx #0
        .byte $2C               ; BIT abs over the next LDX: a harmless read of 0x02A2
DOT:    ldx #last - ptr
        lda #0
        sta ptr,x
        sta ptr+1,x
NEXTCHAR:
        lda LINE,y
        iny
        eor #'0' | $80
        cmp #10
        bcc HEXDIGIT
        adc #$88                ; carry set: 'A'-'F' become $FA-$FF
        cmp #$FA
        bcc NOTDIGIT
HEXDIGIT:
        asl                     ; the digit to the top four bits, a marker bit behind it
        asl
        asl
        asl
        ora #$08
SHIFT:  asl                     ; the digits into the number, until only the marker is left
        beq NEXTCHAR
        rol ptr,x
        rol ptr+1,x
        jmp SHIFT
NOTDIGIT:
        cmp #CODE('.')
        beq DOT
        cmp #CODE($0D)
        beq BACKTOMONITOR
        sty lineAt
        cmp #CODE('W')
        beq WRITEBLOCK
        cmp #CODE('R')
        bne NEXTCHAR            ; anything else is passed over
; Fall into the read.

; Reads one block into ptr..last: passes over the start of the header, waits for the sync's
; first half, then reads the bytes.
READBLOCK:
        ldx #headerSkip & $FF
:       jsr HALFCYCLE
        dex
        bne :-
FINDSYNC:
        ldy #0
        jsr HALFCYCLE
        cpy #syncCut
        bcs FINDSYNC
        jsr HALFCYCLE           ; the sync's second half
READBYTE:
        lda #1                  ; the marker: out into the carry after eight bits
        sta bits
READBIT: ldy #0
        jsr HALFCYCLE
        jsr HALFCYCLE
        cpy #bitCut             ; carry set for a long cycle: a 1
        rol bits
        bcc READBIT
        lda bits
        sta (ptr,x)             ; X is 0 since the header's count
        jsr NEXTADDRESS
        bcs READBYTE
ITEMDONE:
        ldy lineAt
        jmp NEXTITEM

BACKTOMONITOR:
        lda #'\' | $80
        jsr ECHO
        jmp GETLINE

; Writes one block from ptr..last: the header, the sync, the bytes.
WRITEBLOCK:
        lda #headerBlocks
        sta blocks              ; the carry is set (the compare that found 'W'), for the 1s
WRITEHEADER:
        ldx #10                 ; padding to the data loop's pace
:       dex
        bne :-
        jsr WRITEBIT
        dey                     ; Y: whatever the line left, then 256 a block
        bne WRITEHEADER
        dec blocks
        bne WRITEHEADER
        clc
        jsr WRITEBIT            ; the sync, a 0
        bcc LOADBYTE            ; Y is 0 for the loads
PADBIT: ldx #9                  ; as long as the next byte's path
:       dex
        bne :-
SENDBIT: jsr WRITEBIT
        asl bits
        bne PADBIT
        jsr NEXTADDRESS
        bcc ITEMDONE
LOADBYTE:
        lda (ptr),y
        sec
        rol a
        sta bits
        bne SENDBIT

; Moves ptr on; the carry is clear once it has passed last or wrapped past 0xFFFF.
NEXTADDRESS:
        inc ptr
        bne :+
        inc ptr+1
        beq NEXTDONE
:       lda last
        cmp ptr
        lda last+1
        sbc ptr+1
        rts
NEXTDONE: clc
        rts

; Waits for the input's level to change. Y counts the polls (it is not cleared here).
HALFCYCLE:
        iny
        lda TAPEIN
        cmp lastIn
        beq HALFCYCLE
        sta lastIn
        rts

; Writes one full cycle of the bit in the carry, which is kept.
WRITEBIT:
        jsr WRITEHALF
WRITEHALF:
        ldx #halfCount1
        bcs :+
        ldx #halfCount0
:       dex
        bne :-
        bit TAPEOUT
        rts

        .assert * <= $C200, error, "the cassette ROM overflows its page"
        .res $C200 - *, $00
