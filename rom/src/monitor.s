; Tesk monitor: the 256-byte program in the ROM page 0xFF00-0xFFFF.
;
; It greets the operator with "\", takes a line of hex commands and carries them out:
;
;   HHHH          examine: new line, "HHHH: BB"
;   HHHH.HHHH     range: from the first address to the second, a new line at every multiple of 8
;   .HHHH         continue a range from the address after the last one shown
;   HHHH: BB BB   store bytes from HHHH on; every later number on the line goes to the next byte
;   R             run: jump to the last address examined or shown
;
; Several commands may share a line, separated by spaces; other characters are skipped. A number
; is 1 to 4 hex digits; with more, the last four count. '_' and Backspace rub out the last
; character, rubbing out past the start of the line begins a fresh one; Escape cancels the line,
; and so does a 128th character.
;
; Programs rely on four entry points at fixed addresses, so their code sits where they must:
;   0xFF1F GETLINE  new line, then take a line of commands (programs jump here to return)
;   0xFFDC PRBYTE   print A as two hex digits (A is lost)
;   0xFFE5 PRHEX    print the low four bits of A as one hex digit
;   0xFFEF ECHO     wait for the display, print A; A, X and Y are kept
;
; Memory used: the input line at 0x0200-0x027F, zero page 0x24-0x2B, and the stack. Characters
; travel with bit 7 set, as the keyboard delivers them and the display accepts them.
;
; Fitting the page leaves not one byte over, which explains the few tricks below; each one says
; why it holds.

        .setcpu "6502"

KBD     := $D010                ; last key, bit 7 set
KBDCR   := $D011                ; bit 7 set while a key waits; reading it takes the key
DSP     := $D012                ; display: bit 7 set while busy
DSPCR   := $D013

LINE    := $0200                ; the line being typed, ended by its carriage return

here    := $24                  ; (2) last address examined or shown: R and '.' start from it
store   := $26                  ; (2) where the next stored byte goes
num     := $28                  ; (2) the number being read
mode    := $2A                  ; what the next number means: 0 examine, negative range,
                                ;   positive store
numpos  := $2B                  ; line index where the current number began

CR      = $8D
ESC     = $9B
BS      = $88
RUBOUT  = '_' | $80

; The number reader turns every character that is not a hex digit into c EOR $B0 + $89 (see
; DIGIT), and the command characters are recognised by that value.
.define CODE(c) ((((c) | $80) ^ $B0) + $89) & $FF

        .segment "MONITOR"
        .org $FF00

; Reset: configure both control registers with a byte that has bit 7 set. The byte chosen is
; Escape, so falling into the key handling below takes the Escape path, which greets with "\".
RESET:  cld
        lda #ESC
        sta KBDCR
        sta DSPCR
        ldx #$FF                ; a fresh stack for the programs run from here
        txs

; The end of the key handling: a key that is neither a rubout nor Escape goes into the line;
; Return hands the line over, and a line that outgrows the buffer falls into the cancel.
STOWKEY: cmp #ESC
        beq CANCEL
        sta LINE,y
        cmp #CR
        beq DOLINE
        iny
        bpl NEXTKEY
CANCEL: lda #'\' | $80
        jsr ECHO

        .assert * = $FF1F, error, "GETLINE must stay at 0xFF1F"
GETLINE: lda #CR
        jsr ECHO
        ldy #0                  ; Y: characters in the line
NEXTKEY: lda KBDCR
        bpl NEXTKEY
        lda KBD
        cmp #BS                 ; Backspace rubs out like '_' and shows as '_'
        bne :+
        lda #RUBOUT
:       jsr ECHO                ; every key is shown; Escape shows as nothing
        cmp #RUBOUT
        bne STOWKEY
        dey
        bpl NEXTKEY
        bmi GETLINE             ; rubbed out past the start: a fresh line

; Carry out the line. The reader's index Y runs one ahead of the character it reads, so the
; start of the line can enter the common path below at its INY. X is 0 throughout, for the
; indexed-indirect loads and stores and for clearing.
DOLINE: lda #0
        tax
        tay
SETMODE: sta mode
SKIP:   iny
NEXT:   stx num                 ; each item starts from a zero number
        stx num+1
        sty numpos
; Read hex digits into num. Digits '0'-'9' become 0-9 after EOR #$B0; for anything else the
; carry is set, and adding $88 more takes exactly 'A'-'F' to $FA-$FF.
DIGIT:  lda LINE-1,y
        eor #'0' | $80
        cmp #10
        bcc ISHEX
        adc #$88
        cmp #$FA
        bcc NOTHEX
ISHEX:  asl                     ; the digit to the top four bits (drops the $F of A-F) ...
        asl
        asl
        asl
        ldx #4
:       asl                     ; ... and through the carry into num, oldest digits falling out
        rol num
        rol num+1
        dex
        bne :-
        iny
        bne DIGIT               ; Y never wraps: the line holds at most 128 bytes

; Not a digit. If a number came before it, act on that first; the same character is read again
; afterwards. Otherwise look at the character itself.
NOTHEX: cpy numpos
        bne ACT
        cmp #CODE($0D)
        beq GETLINE             ; end of the line
        cmp #CODE('R')
        beq GO
        cmp #CODE('.')
        beq SETMODE             ; CODE('.') is negative: range
        cmp #CODE(':')
        bne SKIP                ; spaces and anything unknown
        lsr                     ; CODE(':') halved is positive: store
        bne SETMODE

ACT:    lda mode
        beq EXAMINE
        bmi SHOWNEXT
        lda num                 ; store the byte and move on
        sta (store,x)
        inc store
        bne NEXT
        inc store+1
NEXTC:  bcs NEXT                ; carry is set here: CPY numpos found Y above numpos
                                ; (the range below ends through this branch too)
GO:     jmp (here)

EXAMINE: ldx #$FE               ; here and store both take the number; X ends at 0
:       lda num+2,x
        sta here+2,x
        sta store+2,x
        inx
        bne :-
HEADER: lda #CR                 ; new line with "HHHH:"
        jsr ECHO
        lda here+1
        jsr PRBYTE
        lda here
        jsr PRBYTE
        lda #':' | $80
        jsr ECHO
BYTE:   lda #' ' | $80          ; " BB"
        jsr ECHO
        lda (here,x)
        jsr PRBYTE
; Show the bytes after here up to num. Comparing before moving on means a range that ends
; below its start shows nothing more, and one that ends at 0xFFFF stops there.
SHOWNEXT: stx mode              ; the next number examines again
        lda here
        cmp num
        lda here+1
        sbc num+1
        bcs NEXTC               ; here >= num: done
        inc here
        bne :+
        inc here+1
:       lda here
        and #7
        bne BYTE
        beq HEADER

        .assert * <= $FFDC, error, "the commands overflow into PRBYTE"
        .res $FFDC - *, $00

        .assert * = $FFDC, error, "PRBYTE must stay at 0xFFDC"
PRBYTE: pha
        lsr
        lsr
        lsr
        lsr
        jsr PRHEX
        pla
        .assert * = $FFE5, error, "PRHEX must stay at 0xFFE5"
PRHEX:  and #$0F
        ora #'0' | $80
        cmp #'9' | $80 + 1
        bcc ECHO
        adc #6                  ; carry is set: 7 more takes $BA-$BF to 'A'-'F'
        .assert * = $FFEF, error, "ECHO must stay at 0xFFEF"
ECHO:   bit DSP
        bmi ECHO
        sta DSP
        rts

        .res $FFFA - *, $00
        .word $0F00             ; NMI
        .word RESET
        .word $0000             ; IRQ and BRK
