; unsigned char __fastcall__ revers (unsigned char onoff)
; unsigned char __fastcall__ textcolor (unsigned char color), and bgcolor, bordercolor
;
; The terminal has one look: revers keeps the setting, so that it returns the old one as on the
; other targets, and changes nothing on the screen; the colours are always 0.

        .export   _revers, _textcolor, _bgcolor, _bordercolor

        .code

_revers:
        ldx     reversed
        ldy     #0
        cmp     #0
        beq     :+
        iny
:       sty     reversed
        txa
        ldx     #0
        rts

_textcolor:
_bgcolor:
_bordercolor:
        lda     #0
        tax
        rts

        .bss
reversed: .res  1
