; KELMO.COM: a program as a BASIC compiler and its run time lay it out:
;
;     CLS
;     FOR X = 1 TO 1840
;       PRINT CHR$(4);
;     NEXT
;     END
;
; It clears the screen and writes the character 04 (a diamond) 1840 times
; through the run time's screen driver, which fills rows 1 to 23 and leaves
; the cursor on the last diamond, in column 80 of row 23. X is a
; single-precision number. Despite its name this is a relocatable program
; with a header.
;
;   paragraph 000  the compiled program
;   paragraph 020  the run time: screen driver, strings, single-precision
;                  arithmetic, the end
;   paragraph 200  the data: the variable area, whose every slot starts with
;                  the type and the size of a single-precision number (04,
;                  04), then the constants and the string space
;   paragraph 5DA  the start-up code, its own few words at 0000 to 000F and
;                  its first instruction at 0010; it finds the data and the
;                  memory the program needs from its load segment
;   beyond         the stack, not in the file
;
; The screen driver takes codes 7 (bell), 9 (tab to the next column 8n+1),
; 10 and 13 (new line), 11 (cursor home), 12 (clear screen and home) and 28
; to 31 (cursor right, left, up, down) as controls; every other code is a
; glyph. Its wrap is deferred: a glyph written in column 80 leaves the cursor
; there, and only the next glyph first moves to the start of the next row.

        cpu     8086

HEADER_SIZE     equ 100h
%include "mz.inc"

PROGRAM         equ 000h        ; paragraphs of the load image
RUNTIME         equ 020h
DATA            equ 200h
START           equ 5DAh
IMAGE_SIZE      equ 6340h       ; the file is the header and the image: 6440h
STACK_PARA      equ IMAGE_SIZE / 16
STACK_SIZE      equ 800h

TYPE_SINGLE     equ 04h         ; a variable slot: type, size, value
SIZE_SINGLE     equ 04h
SLOT_SIZE       equ 6
SLOTS           equ 920

; ---------------------------------------------------------------------------
        SEGMENT program, PROGRAM

; Reached from the start-up code with DS at the data.
program:
        FARCALL RUNTIME, cls                    ; CLS
        mov     word [x_value], 0               ; FOR X = 1
        mov     word [x_value + 2], 3F80h
.test:
        mov     si, x_value                     ; ... TO 1840
        mov     di, number_1840
        FARCALL RUNTIME, compare_single
        or      ax, ax
        jg      .done
        mov     ax, 4                           ; PRINT CHR$(4);
        push    ax
        FARCALL RUNTIME, chr_string
        push    ax
        FARCALL RUNTIME, print_string
        mov     si, x_value                     ; NEXT: X = X + 1
        mov     di, number_1
        FARCALL RUNTIME, add_single
        jmp     short .test
.done:
        FARCALL RUNTIME, end_program            ; END

; ---------------------------------------------------------------------------
        SEGMENT runtime, RUNTIME

; Set-up, called by the start-up code with DS at the data: the screen's
; state and the attribute under the cursor, without blinking.
init:
        mov     ah, 0Fh
        int     10h                     ; AH columns, BH page
        mov     [screen_page], bh
        dec     ah
        mov     [last_column], ah
        mov     ah, 03h
        int     10h
        mov     [cursor], dx
        mov     ah, 08h
        int     10h                     ; AH: attribute under the cursor
        and     ah, 7Fh
        mov     [attribute], ah
        mov     byte [wrap_pending], 0
        retf

; CLS: the whole screen blank, the cursor at row 1, column 1.
cls:
        call    clear_screen
        retf

clear_screen:
        push    ax
        push    bx
        push    cx
        push    dx
        mov     ax, 0600h
        mov     bh, [attribute]
        xor     cx, cx
        mov     dh, LAST_ROW
        mov     dl, [last_column]
        int     10h
        xor     dx, dx
        mov     [cursor], dx
        mov     byte [wrap_pending], 0
        call    place_cursor
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

LAST_ROW        equ 24

; CHR$(code): a one-character string; AX points at its descriptor.
chr_string:
        push    bp
        mov     bp, sp
        mov     al, [bp + 6]
        mov     [chr_text], al
        mov     word [chr_descriptor], 1
        mov     word [chr_descriptor + 2], chr_text
        mov     ax, chr_descriptor
        pop     bp
        retf    2

; PRINT s;: every character of the string (descriptor: length, then where
; the text is) through the screen driver, no new line after it.
print_string:
        push    bp
        mov     bp, sp
        push    si
        push    cx
        mov     si, [bp + 6]
        mov     cx, [si]
        mov     si, [si + 2]
        jcxz    .done
.next:
        lodsb
        call    screen_out
        loop    .next
.done:
        pop     cx
        pop     si
        pop     bp
        retf    2

; END: the program ends with exit code 0.
end_program:
        mov     ax, 4C00h
        int     21h

; The screen driver: the code in AL at the cursor.
screen_out:
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        mov     dx, [cursor]            ; DL column, DH row
        cmp     al, ' '
        jae     .glyph
        mov     si, controls
.find:
        cmp     byte [cs:si], 0FFh
        je      .glyph                  ; not a control: its glyph
        cmp     al, [cs:si]
        je      .control
        add     si, 3
        jmp     short .find
.control:
        mov     byte [wrap_pending], 0
        call    [cs:si + 1]
        jmp     short .moved
.glyph:
        cmp     byte [wrap_pending], 0
        je      .write
        mov     byte [wrap_pending], 0
        mov     dl, 0
        call    next_row
        mov     [cursor], dx
        call    place_cursor
.write:
        mov     ah, 09h
        mov     bh, [screen_page]
        mov     bl, [attribute]
        mov     cx, 1
        int     10h
        cmp     dl, [last_column]
        jb      .advance
        mov     byte [wrap_pending], 1  ; the cursor stays in the last column
        jmp     short .moved
.advance:
        inc     dl
.moved:
        mov     [cursor], dx
        call    place_cursor
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

; The controls: code, then the routine, which moves DX.
controls:
        db      07h
        dw      control_bell
        db      09h
        dw      control_tab
        db      0Ah
        dw      control_new_line
        db      0Dh
        dw      control_new_line
        db      0Bh
        dw      control_home
        db      0Ch
        dw      control_clear
        db      1Ch
        dw      control_right
        db      1Dh
        dw      control_left
        db      1Eh
        dw      control_up
        db      1Fh
        dw      control_down
        db      0FFh

control_bell:
        mov     ax, 0E07h
        mov     bh, [screen_page]
        int     10h
        ret

control_tab:
        add     dl, 8
        and     dl, 0F8h
        cmp     dl, [last_column]
        jbe     .done
        mov     dl, 0
        call    next_row
.done:
        ret

control_new_line:
        mov     dl, 0
        jmp     short next_row

control_home:
        xor     dx, dx
        ret

control_clear:
        call    clear_screen
        xor     dx, dx
        ret

control_right:
        cmp     dl, [last_column]
        jae     .done
        inc     dl
.done:
        ret

control_left:
        or      dl, dl
        jz      .done
        dec     dl
.done:
        ret

control_up:
        or      dh, dh
        jz      .done
        dec     dh
.done:
        ret

control_down:
        cmp     dh, LAST_ROW
        jae     .done
        inc     dh
.done:
        ret

; DH one row down; below the last row the screen scrolls up instead.
next_row:
        cmp     dh, LAST_ROW
        jae     .scroll
        inc     dh
        ret
.scroll:
        push    ax
        push    bx
        push    cx
        push    dx
        mov     ax, 0601h
        mov     bh, [attribute]
        xor     cx, cx
        mov     dh, LAST_ROW
        mov     dl, [last_column]
        int     10h
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

; The BIOS cursor to [cursor].
place_cursor:
        push    ax
        push    bx
        push    dx
        mov     dx, [cursor]
        mov     ah, 02h
        mov     bh, [screen_page]
        int     10h
        pop     dx
        pop     bx
        pop     ax
        ret

; ---------------------------------------------------------------------------
; Single precision: 32 bits, the sign, eight bits of exponent (biased by
; 127) and 23 bits of fraction under a leading 1 that is not stored. An
; exponent of 0 counts as zero; rounding is by truncation.

; [SI] = [SI] + [DI]
add_single:
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    si                      ; where the sum goes
        mov     ax, [si]
        mov     dx, [si + 2]
        mov     bx, operand_a
        call    unpack
        mov     ax, [di]
        mov     dx, [di + 2]
        mov     bx, operand_b
        call    unpack
        mov     si, operand_a
        mov     di, operand_b
        mov     ax, [si + U_EXPONENT]
        cmp     ax, [di + U_EXPONENT]
        jae     .ordered
        xchg    si, di                  ; SI: the larger exponent
.ordered:
        mov     cx, [si + U_EXPONENT]
        sub     cx, [di + U_EXPONENT]
        mov     ax, [di]
        mov     dx, [di + 2]
        cmp     cx, 24
        jbe     .shift
        mov     cx, 24
.shift:
        jcxz    .aligned
.shift_bit:
        shr     dx, 1
        rcr     ax, 1
        loop    .shift_bit
.aligned:
        mov     cx, [si + U_EXPONENT]
        mov     bl, [si + U_SIGN]
        cmp     bl, [di + U_SIGN]
        jne     .difference
        add     ax, [si]
        adc     dx, [si + 2]
        test    dh, 01h                 ; a carry out of the 24 bits
        jz      .pack
        shr     dx, 1
        rcr     ax, 1
        inc     cx
        jmp     short .pack
.difference:
        neg     dx                      ; [SI] minus DX:AX
        neg     ax
        sbb     dx, 0
        add     ax, [si]
        adc     dx, [si + 2]
        test    dh, 80h
        jz      .normalise
        neg     dx                      ; the other one was larger
        neg     ax
        sbb     dx, 0
        mov     bl, [di + U_SIGN]
.normalise:
        mov     bh, dl
        or      bh, dh
        or      bh, ah
        or      bh, al
        jz      .pack                   ; exactly zero
.left:
        test    dl, 80h
        jnz     .pack
        shl     ax, 1
        rcl     dx, 1
        dec     cx
        jmp     short .left
.pack:
        pop     si
        call    pack
        mov     [si], ax
        mov     [si + 2], dx
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        retf

; AX -1, 0 or 1 as [SI] is less than, equal to or greater than [DI].
compare_single:
        push    bx
        push    cx
        push    dx
        mov     ax, [si + 2]
        mov     cx, [si]
        call    no_negative_zero
        mov     bx, ax
        mov     dx, cx
        mov     ax, [di + 2]
        mov     cx, [di]
        call    no_negative_zero        ; BX:DX the first, AX:CX the second
        test    bx, 8000h
        jnz     .first_negative
        test    ax, 8000h
        jnz     .greater
        cmp     bx, ax                  ; both positive: as numbers
        jne     .unsigned
        cmp     dx, cx
.unsigned:
        ja      .greater
        jb      .less
        jmp     short .equal
.first_negative:
        test    ax, 8000h
        jz      .less
        cmp     bx, ax                  ; both negative: the other way round
        jne     .reversed
        cmp     dx, cx
.reversed:
        ja      .less
        jb      .greater
.equal:
        xor     ax, ax
        jmp     short .done
.greater:
        mov     ax, 1
        jmp     short .done
.less:
        mov     ax, -1
.done:
        pop     dx
        pop     cx
        pop     bx
        retf

; AX:CX with the sign cleared when the number is zero.
no_negative_zero:
        test    ax, 7F80h
        jnz     .done
        xor     ax, ax
        xor     cx, cx
.done:
        ret

; Unpacked numbers: the 24-bit mantissa with its leading 1, the exponent,
; the sign (1 for negative).
U_MANTISSA      equ 0
U_EXPONENT      equ 4
U_SIGN          equ 6
U_SIZE          equ 8

; DX:AX unpacked to BX.
unpack:
        mov     byte [bx + U_SIGN], 0
        test    dh, 80h
        jz      .positive
        mov     byte [bx + U_SIGN], 1
.positive:
        mov     cx, dx
        shl     cx, 1
        mov     cl, ch
        xor     ch, ch
        mov     [bx + U_EXPONENT], cx
        and     dx, 007Fh
        jcxz    .zero
        or      dl, 80h
        jmp     short .store
.zero:
        xor     ax, ax
        xor     dx, dx
.store:
        mov     [bx + U_MANTISSA], ax
        mov     [bx + U_MANTISSA + 2], dx
        ret

; The mantissa DX:AX (leading 1 in bit 23, or 0), exponent CX and sign BL
; packed into DX:AX.
pack:
        mov     bh, dl
        or      bh, dh
        or      bh, ah
        or      bh, al
        jz      .done
        and     dx, 007Fh
        mov     ch, cl
        xor     cl, cl
        shr     cx, 1                   ; the exponent in bits 14 to 7
        or      dx, cx
        or      bl, bl
        jz      .done
        or      dh, 80h
.done:
        ret

; ---------------------------------------------------------------------------
        SEGMENT data, DATA

; The variable area: one slot for each variable of the program, all of them
; reserved from the start. X is the first.
slots:
%rep SLOTS
        db      TYPE_SINGLE, SIZE_SINGLE
        dd      0
%endrep
x_value         equ slots + 2

number_1:       dd 3F800000h            ; 1
number_1840:    dd 44E60000h            ; 1840

operand_a:      times U_SIZE db 0
operand_b:      times U_SIZE db 0
chr_descriptor: dw 0, 0
chr_text:       db 0
cursor:         dw 0
screen_page:    db 0
last_column:    db 79
attribute:      db 07h
wrap_pending:   db 0
prefix_segment: dw 0

; The string space, empty until a program makes strings.
string_space:
        PAD_TO  (START - DATA) * 16

; ---------------------------------------------------------------------------
        SEGMENT start, START

prefix:         dw 0                    ; 0000 the program prefix's segment
drive_flags:    dw 0                    ; 0002 what DOS passed in AX
load_segment:   dw 0                    ; 0004 the paragraph after the prefix
data_segment:   dw 0                    ; 0006
        PAD_TO  10h

; The entry: AX holds DOS's flags for the drives of the command line, ES the
; program prefix.
entry:
        db      8Bh, 0E8h               ; mov bp, ax (in its 8B form)
        mov     ax, es
        add     ax, strict word 0010h
        push    cs
        pop     ds
        mov     [load_segment], ax
        mov     [prefix], es
        mov     [drive_flags], bp
        ; Only the image and the stack stay the program's.
        mov     bx, 10h + STACK_PARA + STACK_SIZE / 16
        mov     ah, 4Ah
        int     21h
        mov     ax, [load_segment]
        add     ax, DATA
        mov     [data_segment], ax
        mov     bx, [prefix]
        mov     ds, ax
        mov     [prefix_segment], bx
        FARCALL RUNTIME, init
        FARJMP  PROGRAM, program

        IMAGE_END IMAGE_SIZE

        MZ_HEADER IMAGE_SIZE, STACK_SIZE / 16, 0FFFFh, STACK_PARA, STACK_SIZE, START, 10h
