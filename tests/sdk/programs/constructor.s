; A constructor of the program's own: crt0 runs it before main.
        .export   _constructed
        .constructor construct

        .segment  "ONCE"
construct:
        lda       #42
        sta       _constructed
        rts

        .bss
_constructed: .res 1
