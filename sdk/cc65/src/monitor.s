; The monitor's routines, callable from C (apple1.h):
;   void __fastcall__ a1_echo (char c)        ECHO: print c as it is, no conversion
;   void __fastcall__ a1_prbyte (unsigned char b)   PRBYTE's work: b as two hex digits
;   void a1_monitor (void)                    GETLINE: to the monitor at once, no destructors

        .export   _a1_echo, _a1_prbyte, _a1_monitor
        .import   a1_out

        .include  "apple1.inc"

        .code

_a1_echo = a1_out

; Through a1_out rather than PRBYTE itself, so that the column count stays right.
_a1_prbyte:
        pha
        lsr
        lsr
        lsr
        lsr
        jsr     digit
        pla
        and     #$0F
digit:  ora     #'0'
        cmp     #'9'+1
        bcc     :+
        adc     #6              ; carry set: 7 more takes ':'-'?' to 'A'-'F'
:       jmp     a1_out

_a1_monitor:
        jmp     GETLINE
