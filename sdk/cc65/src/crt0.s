; Start-up of a C program on the Apple 1.
;
; The program is entered by the monitor's R at its load address, the first byte of the STARTUP
; segment. It starts a new line (R leaves the cursor behind the byte it shows), resets the 6502
; stack, puts the C stack at the top of the RAM the linker config names (__STACKSTART__), zeroes
; BSS, copies DATA when the config loads it elsewhere than it runs, runs the constructors and
; calls main. Returning from main and exit() both end in _exit: the destructors (atexit's
; functions among them) run, a status other than 0 is printed on a line of its own as
; "EXIT STATUS n", and the program jumps to the monitor's GETLINE, which starts a new line and
; waits for a command.

        .export   _exit
        .export   __STARTUP__ : absolute = 1
        .import   __STACKSTART__
        .import   __DATA_LOAD__, __DATA_RUN__
        .import   zerobss, copydata, initlib, donelib, callmain
        .import   a1_out, a1_freshline

        .include  "zeropage.inc"
        .include  "apple1.inc"

        .segment  "STARTUP"

start:  cld
        ldx     #$FF
        txs
        lda     #CR
        jsr     a1_out
        lda     #<__STACKSTART__
        sta     sp
        lda     #>__STACKSTART__
        sta     sp+1
        jsr     zerobss
        lda     #<__DATA_LOAD__
        cmp     #<__DATA_RUN__
        bne     copy
        lda     #>__DATA_LOAD__
        cmp     #>__DATA_RUN__
        beq     ready
copy:   jsr     copydata
ready:  jsr     initlib
        jsr     callmain

_exit:  sta     status
        stx     status+1
        jsr     donelib
        lda     status
        ora     status+1
        beq     monitor
        jsr     a1_freshline
        ldx     #0
@text:  lda     label,x
        beq     @sign
        jsr     a1_out
        inx
        bne     @text
@sign:  lda     status+1
        bpl     @digits
        lda     #'-'
        jsr     a1_out
        sec
        lda     #0
        sbc     status
        sta     status
        lda     #0
        sbc     status+1
        sta     status+1
; Five decimal digits by repeated subtraction, leading zeros left out.
@digits:
        ldx     #0
        stx     shown
@place: lda     #0
        sta     digit
@sub:   lda     status
        cmp     tenslo,x
        lda     status+1
        sbc     tenshi,x
        bcc     @put
        lda     status
        sbc     tenslo,x
        sta     status
        lda     status+1
        sbc     tenshi,x
        sta     status+1
        inc     digit
        bne     @sub
@put:   lda     digit
        ora     shown
        bne     @show
        cpx     #4              ; the units digit is shown even when 0
        bne     @next
@show:  lda     digit
        ora     #'0'
        jsr     a1_out
        sta     shown           ; not 0
@next:  inx
        cpx     #5
        bne     @place
monitor:
        jmp     GETLINE         ; it starts the new line the status line ends with

        .rodata
label:  .byte   "EXIT STATUS ", 0
tenslo: .byte   <10000, <1000, <100, <10, <1
tenshi: .byte   >10000, >1000, >100, >10, >1

        .bss
status: .res    2
digit:  .res    1
shown:  .res    1
