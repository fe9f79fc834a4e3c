; RASTU.COM: a program as a C compiler and its run time lay it out, in the
; small memory model (one code segment, one data segment that also holds the
; stack). Its main clears the screen and prints the text "*" 1840 times on
; standard output, which is not buffered: every asterisk is a write of one
; byte through DOS, and the rows fill to the start of row 24. Despite its name
; it is a relocatable program with a header, and a table of its symbols for a
; debugger follows its load image in the file.
;
;   code, paragraph 000   the start-up code from 0000: the data segment kept
;                         in the code segment at 01F8 for the interrupt
;                         handler; the rest of the run time and main after it
;   data, paragraph 169   the data, the part that the start-up code zeroes
;                         last; the stack beyond the image
;
; The start-up code reaches the set-up of the standard streams through a
; table of hooks in the data segment, with CALL [012A] at 00F4: the 2A at 00F6
; is the first byte 2A of the program, well before the text "*" itself. The
; hook at 010C, next to it, is the digit loop of the number conversions, which
; divides by a radix that only a conversion sets; reached from the start-up
; code it divides by zero, and the run time's handler ends the program with
; "Divide Error".

        cpu     8086

HEADER_SIZE     equ 20h
%include "mz.inc"

CODE            equ 000h        ; paragraphs of the load image
DATA            equ 169h
IMAGE_SIZE      equ 2872h       ; header, image and symbols: 2972h bytes
SYMBOLS_SIZE    equ 0E0h
STACK_TOP       equ 1A00h       ; in the data segment
COUNT           equ 1840        ; 23 rows of 80 columns

; A stream: its handle, its flags, and its buffer (none for standard output).
S_HANDLE        equ 0
S_FLAGS         equ 2
S_BUFFER        equ 4
S_SIZE          equ 8
FLAG_WRITE      equ 0002h
FLAG_UNBUFFERED equ 0004h
FLAG_TERMINAL   equ 0200h

; ---------------------------------------------------------------------------
        SEGMENT code, CODE

start:
        db      0BAh                    ; MOV DX, the data's segment
        SEGWORD DATA
        mov     [cs:data_segment], dx
        mov     ah, 30h
        int     21h                     ; AL, AH: the DOS version
        mov     bp, [0002h]             ; the top of memory, from the prefix
        mov     bx, [002Ch]             ; the environment's segment
        mov     ds, dx
        mov     [dos_version], ax
        mov     [prefix_segment], es
        mov     [environment], bx
        mov     [memory_top], bp

        ; DOS 2 or later, or the program cannot run: back to DOS through
        ; the INT 20 at the start of the prefix.
        cmp     al, 2
        jae     .dos_ok
        mov     dx, old_dos_text
        mov     ah, 09h
        int     21h
        push    es
        xor     ax, ax
        push    ax
        retf
.dos_ok:

        ; Enough memory for the data and the stack, or the end.
        mov     ax, ds
        add     ax, STACK_TOP / 16
        cmp     ax, bp
        jbe     .memory_ok
        mov     dx, memory_text
        mov     ah, 09h
        int     21h
        mov     ax, 4C08h
        int     21h
.memory_ok:

        ; The divide interrupt to the run time's handler, the old one kept.
        mov     ax, 3500h
        int     21h
        mov     [old_divide], bx
        mov     [old_divide + 2], es
        push    ds
        push    cs
        pop     ds
        mov     dx, divide_error
        mov     ax, 2500h
        int     21h
        pop     ds

        ; The overflow, print-screen and invalid-instruction vectors kept too,
        ; for signal handlers that may take them over: exit gives all four
        ; back.
        mov     ax, 3504h
        int     21h
        mov     [old_overflow], bx
        mov     [old_overflow + 2], es
        mov     ax, 3505h
        int     21h
        mov     [old_print_screen], bx
        mov     [old_print_screen + 2], es
        mov     ax, 3506h
        int     21h
        mov     [old_invalid], bx
        mov     [old_invalid + 2], es

        ; Only the memory up to the top of the stack stays the program's.
        mov     es, [prefix_segment]
        mov     bx, ds
        sub     bx, [prefix_segment]
        add     bx, STACK_TOP / 16
        mov     ah, 4Ah
        int     21h

        ; The uninitialised data zeroed.
        push    ds
        pop     es
        cld
        mov     di, zeroed_start
        mov     cx, zeroed_end - zeroed_start
        xor     al, al
        rep     stosb

        ; The environment copied into the data segment: envp points at its
        ; strings, and argv[0] at the program's name that DOS 3 and later
        ; put after them.
        mov     di, environment_copy
        mov     bx, environment_table
        mov     word [environment_vector], bx
        mov     cx, ENVIRONMENT_SPACE - 1
        mov     dx, MAX_STRINGS - 1
        push    ds
        mov     ds, [environment]
        xor     si, si
.string:
        cmp     byte [si], 0
        je      .strings_end
        mov     [es:bx], di             ; envp[i]
        inc     bx
        inc     bx
.copy:
        lodsb
        stosb
        or      al, al
        loopnz  .copy                   ; to the zero byte, or the space full
        jcxz    .environment_done
        dec     dx
        jnz     .string
        jmp     short .environment_done
.strings_end:
        inc     si
        lodsw                           ; 1 when the program's name follows
        cmp     ax, 1
        jne     .environment_done
        mov     [es:program_name], di
.name:
        lodsb
        stosb
        or      al, al
        loopnz  .name
.environment_done:
        pop     ds
        mov     byte [di], 0
        mov     word [bx], 0            ; envp ends with NULL

        ; argc and argv: the words of the command line after argv[0].
        call    command_line

        ; The standard streams set up, through their hook.
        AT      0F4h
        call    [hook_setup_io]

        push    word [environment_vector]
        push    word [argument_vector]
        push    word [argument_count]
        call    main
        add     sp, 6
        push    ax
        call    exit

; exit(status): the exit hooks, then _exit.
exit:
        push    bp
        mov     bp, sp
        mov     si, exit_hooks
.hook:
        lodsw
        or      ax, ax
        jz      .hooks_done
        push    si
        call    ax
        pop     si
        jmp     short .hook
.hooks_done:
        push    word [bp + 4]
        call    _exit

; _exit(status): the four vectors given back, and the end.
_exit:
        mov     bp, sp
        mov     si, old_divide
        mov     di, vector_numbers
.vector:
        mov     al, [di]
        inc     di
        cmp     al, 0FFh
        je      .vectors_done
        push    ds
        lds     dx, [si]
        mov     ah, 25h
        int     21h
        pop     ds
        add     si, 4
        jmp     short .vector
.vectors_done:
        mov     al, [bp + 2]
        mov     ah, 4Ch
        int     21h

; The run time's divide interrupt: the message on the standard error handle
; and the end of the program, with exit status 3.
divide_error:
        mov     ds, [cs:data_segment]
        mov     dx, divide_text
        mov     cx, divide_text_end - divide_text
        mov     bx, 2
        mov     ah, 40h
        int     21h
        mov     ax, 3
        push    ax
        call    _exit

; argc and argv: the command line copied out of the program prefix and
; split in place into words, each ended with a zero byte; argv[0] is an
; empty name.
command_line:
        mov     cx, [prefix_segment]
        push    ds
        pop     es
        mov     di, command_copy
        push    ds
        mov     ds, cx
        mov     si, 80h
        lodsb
        mov     cl, al
        xor     ch, ch
        rep     movsb
        pop     ds
        xor     al, al
        stosb                           ; the copy ends with a zero byte
        mov     word [argument_vector], argument_table
        mov     ax, [program_name]
        mov     [argument_table], ax
        mov     si, command_copy
        mov     di, argument_table + 2
        mov     bx, 1
.blank:
        lodsb
        or      al, al
        jz      .done
        cmp     al, ' '
        je      .blank
        cmp     al, 09h
        je      .blank
        cmp     bx, MAX_ARGUMENTS - 1
        jae     .done
        lea     ax, [si - 1]
        stosw
        inc     bx
.word:
        lodsb
        or      al, al
        jz      .done
        cmp     al, ' '
        je      .end_word
        cmp     al, 09h
        jne     .word
.end_word:
        mov     byte [si - 1], 0
        jmp     short .blank
.done:
        mov     [argument_count], bx
        xor     ax, ax
        stosw                           ; argv[argc] = NULL
        ret

; The hook that sets up the standard streams: stdin, stdout and stderr on
; handles 0, 1 and 2; stdout and stderr unbuffered when they are a terminal,
; as they are here.
setup_io:
        mov     si, streams
        xor     bx, bx
.stream:
        mov     [si + S_HANDLE], bx
        mov     ax, 4400h
        int     21h                     ; DX: the handle's device bits
        mov     ax, FLAG_WRITE
        or      bx, bx
        jnz     .output
        xor     ax, ax
.output:
        test    dl, 80h
        jz      .file
        or      ax, FLAG_TERMINAL
        or      bx, bx
        jz      .file
        or      ax, FLAG_UNBUFFERED
.file:
        mov     [si + S_FLAGS], ax
        mov     word [si + S_BUFFER], 0
        add     si, S_SIZE
        inc     bx
        cmp     bx, 3
        jb      .stream
        ret

        AT      1F8h
data_segment:   dw 0                    ; DS for code that cannot trust it

; main: clears the screen, then prints msg, the text "*", 1840 times.
main:
        push    bp
        mov     bp, sp
        call    clrscr
        mov     word [msg], star_text
        mov     word [indx], 1
        jmp     short .test
.print:
        push    word [msg]
        call    printf
        pop     cx
        inc     word [indx]
.test:
        cmp     word [indx], COUNT
        jle     .print
        xor     ax, ax
        pop     bp
        ret

; clrscr(): the whole screen blank, the cursor at row 1, column 1, through
; the BIOS; standard output is not involved.
clrscr:
        push    bp
        mov     ah, 0Fh
        int     10h                     ; AH columns, BH page
        push    bx
        mov     dl, ah
        dec     dl
        mov     dh, 24
        mov     ah, 08h
        int     10h                     ; AH: attribute under the cursor
        mov     bh, ah
        and     bh, 7Fh
        xor     cx, cx
        mov     ax, 0600h
        int     10h
        pop     bx
        xor     dx, dx
        mov     ah, 02h
        int     10h
        pop     bp
        ret

; printf(format, ...): the format on stdout, its conversions filled from the
; arguments that follow it; returns the number of characters written.
printf:
        push    bp
        mov     bp, sp
        push    si
        push    di
        mov     si, [bp + 4]
        lea     di, [bp + 6]            ; the next argument
        mov     word [printed], 0
.next:
        lodsb
        or      al, al
        jz      .end
        cmp     al, '%'
        je      .conversion
.literal:
        call    put_stdout
        jmp     short .next
.end:
        mov     ax, [printed]
        pop     di
        pop     si
        pop     bp
        ret

.conversion:
        mov     word [field_width], 0
        mov     word [field_flags], 0
.flag:
        lodsb
        cmp     al, '-'
        jne     .not_left
        or      word [field_flags], 1
        jmp     short .flag
.not_left:
        cmp     al, '0'
        jne     .width
        or      word [field_flags], 2
        jmp     short .flag
.width:
        cmp     al, '*'                 ; the width from an argument
        jne     .digits
        mov     ax, [di]
        inc     di
        inc     di
        mov     [field_width], ax
        lodsb
        jmp     short .precision
.digits:
        call    is_digit
        jz      .precision
        sub     al, '0'
        cbw
        xchg    ax, [field_width]
        mov     dx, 10
        mul     dx
        add     [field_width], ax
        lodsb
        jmp     short .digits
.precision:
        cmp     al, '.'
        jne     .letter
        lodsb
        cmp     al, '*'                 ; the precision from an argument
        jne     .skip_precision
        inc     di
        inc     di
        lodsb
        jmp     short .letter
.skip_precision:
        call    is_digit
        jz      .letter
        lodsb
        jmp     short .skip_precision
.letter:
        cmp     al, 'd'
        je      .decimal
        cmp     al, 'u'
        je      .unsigned
        cmp     al, 'x'
        je      .hexadecimal
        cmp     al, 'o'
        je      .octal
        cmp     al, 'c'
        je      .character
        cmp     al, 's'
        je      .string
        or      al, al
        jz      .end
        jmp     .literal                ; %% and anything unknown: as it is

.character:
        mov     al, [di]
        inc     di
        inc     di
        mov     cx, 1
        call    pad_field
        call    put_stdout
        jmp     .next
.string:
        mov     bx, [di]
        inc     di
        inc     di
        push    bx
        call    strlen
        pop     bx
        mov     cx, ax
        call    pad_field
        jcxz    .string_done
.string_char:
        mov     al, [bx]
        inc     bx
        call    put_stdout
        loop    .string_char
.string_done:
        jmp     .next

.decimal:
        mov     ax, [di]
        or      ax, ax
        jns     .unsigned
        neg     word [di]
        mov     al, '-'
        call    put_stdout
        dec     word [field_width]
.unsigned:
        mov     word [radix], 10
        jmp     short .number
.hexadecimal:
        mov     word [radix], 16
        jmp     short .number
.octal:
        mov     word [radix], 8
.number:
        mov     ax, [di]
        inc     di
        inc     di
        mov     [number_value], ax
        call    [hook_digits]           ; BX: the digits, CX: how many
        call    pad_field
.out_digit:
        mov     al, [bx]
        inc     bx
        call    put_stdout
        loop    .out_digit
        jmp     .next

; Blanks (or zeros, with the flag) in front of a field of CX characters, up to
; the field width; a left-aligned field takes none.
pad_field:
        test    word [field_flags], 1
        jnz     .done
        mov     dx, [field_width]
        sub     dx, cx
        jle     .done
        push    ax
        mov     al, ' '
        test    word [field_flags], 2
        jz      .pad
        mov     al, '0'
.pad:
        call    put_stdout
        dec     dx
        jnz     .pad
        pop     ax
.done:
        ret

; The hook for the number conversions: [number_value] in digits of base
; [radix], at BX, CX of them.
digits:
        mov     ax, [number_value]
        mov     bx, number_end
        xor     cx, cx
.divide:
        xor     dx, dx
        div     word [radix]
        xchg    ax, dx
        cmp     al, 10
        jb      .decimal_digit
        add     al, 'a' - 10 - '0'
.decimal_digit:
        add     al, '0'
        dec     bx
        mov     [bx], al
        inc     cx
        xchg    ax, dx
        or      ax, ax
        jnz     .divide
        ret

; AL on stdout: unbuffered, one write of one byte through DOS. A failed write
; counts for nothing, as stdout is a terminal stream.
put_stdout:
        push    bx
        push    cx
        push    dx
        push    ax
        mov     bx, [streams + S_SIZE + S_HANDLE]
        mov     dx, sp                  ; the byte, on the stack
        mov     cx, 1
        mov     ah, 40h
        int     21h
        jc      .failed
        inc     word [printed]
.failed:
        pop     ax
        pop     dx
        pop     cx
        pop     bx
        ret

; Whether AL is a decimal digit, by the character classes: ZF clear if so.
is_digit:
        push    bx
        mov     bl, al
        xor     bh, bh
        test    byte [bx + char_class + 1], C_DIGIT
        pop     bx
        ret

; strlen(s): the number of bytes before the zero byte.
strlen:
        push    bp
        mov     bp, sp
        push    di
        push    es
        push    ds
        pop     es
        mov     di, [bp + 4]
        mov     cx, 0FFFFh
        xor     al, al
        repne   scasb
        mov     ax, cx
        not     ax
        dec     ax
        pop     es
        pop     di
        pop     bp
        ret

; The exit hook of the streams: nothing to flush while every stream in use is
; unbuffered; the handles themselves are DOS's to close.
close_streams:
        ret

        IMAGE_END DATA * 16             ; the rest of the code segment unused

; ---------------------------------------------------------------------------
        SEGMENT data, DATA

        times 10h db 0                  ; nothing lives at the null pointer
divide_text:    db 'Divide Error', 0Dh, 0Ah
divide_text_end:
old_dos_text:   db 'This program needs DOS 2 or later.', 0Dh, 0Ah, '$'
memory_text:    db 'Not enough memory', 0Dh, 0Ah, '$'
empty_name:     db 0

        PAD_TO  100h
; The hooks: routines that the start-up code, exit and printf reach through
; this table, so that each is linked only where it is used.
hooks:
exit_hooks:     dw close_streams, 0, 0, 0
                dw 0, 0
hook_digits:    dw digits
                times 14 dw 0
hook_setup_io:  dw setup_io

star_text:      db '*', 0

; The class of every character, for the ctype functions: one byte for EOF
; (-1), then one for each code from 0 to 255.
C_UPPER         equ 01h
C_LOWER         equ 02h
C_DIGIT         equ 04h
C_HEX           equ 08h
C_SPACE         equ 10h
C_ALPHA         equ 20h
C_PUNCT         equ 40h
C_CONTROL       equ 80h
char_class:
        db      0                                       ; EOF
        times 9 db C_CONTROL                            ; 00 to 08
        times 5 db C_CONTROL | C_SPACE                  ; tab to carriage return
        times 18 db C_CONTROL                           ; 0E to 1F
        db      C_SPACE                                 ; the space
        times 15 db C_PUNCT                             ; ! to /
        times 10 db C_DIGIT | C_HEX                     ; 0 to 9
        times 7 db C_PUNCT                              ; : to @
        times 6 db C_ALPHA | C_UPPER | C_HEX            ; A to F
        times 20 db C_ALPHA | C_UPPER                   ; G to Z
        times 6 db C_PUNCT                              ; [ to `
        times 6 db C_ALPHA | C_LOWER | C_HEX            ; a to f
        times 20 db C_ALPHA | C_LOWER                   ; g to z
        times 4 db C_PUNCT                              ; { to ~
        db      C_CONTROL                               ; 7F
        times 128 db 0                                  ; 80 to FF
dos_version:    dw 0
prefix_segment: dw 0
environment:    dw 0
memory_top:     dw 0
old_divide:     dd 0                    ; the vectors 0, 4, 5 and 6
old_overflow:   dd 0
old_print_screen: dd 0
old_invalid:    dd 0
vector_numbers: db 00h, 04h, 05h, 06h, 0FFh
environment_vector: dw 0
program_name:   dw empty_name

MAX_ARGUMENTS   equ 16
MAX_STRINGS     equ 32
ENVIRONMENT_SPACE equ 512

; The part that the start-up code zeroes.
zeroed_start:
indx:           dw 0                    ; main's counter
msg:            dw 0                    ; main's text
printed:        dw 0
field_width:    dw 0
field_flags:    dw 0
radix:          dw 0
number_value:   dw 0
number_text:    times 6 db 0
number_end:
argument_count: dw 0
argument_vector: dw 0
argument_table: times MAX_ARGUMENTS dw 0
streams:        times 3 * S_SIZE db 0
command_copy:   times 128 db 0
environment_table: times MAX_STRINGS dw 0
environment_copy: times ENVIRONMENT_SPACE db 0
zeroed_end:

        IMAGE_END IMAGE_SIZE

; ---------------------------------------------------------------------------
; The symbols for a debugger, after the load image: DOS does not load them.
; Each entry: the segment (as a paragraph of the image), the offset, a kind
; (1 code, 2 data), the name's length and the name.
        section symbols start=HEADER_SIZE+IMAGE_SIZE
%macro SYMBOL 4
        dw      %1, %2
        db      %3
%strlen SYMBOL_LENGTH %4
        db      SYMBOL_LENGTH, %4
%endmacro
symbols:
        db      'SYMBOLS', 0
        dw      symbol_count, SYMBOLS_SIZE
symbol_list:
        SYMBOL  CODE, start, 1, 'start'
        SYMBOL  CODE, main, 1, 'main'
        SYMBOL  CODE, clrscr, 1, 'clrscr'
        SYMBOL  CODE, printf, 1, 'printf'
        SYMBOL  CODE, strlen, 1, 'strlen'
        SYMBOL  CODE, exit, 1, 'exit'
        SYMBOL  CODE, _exit, 1, '_exit'
        SYMBOL  DATA, indx, 2, 'indx'
        SYMBOL  DATA, msg, 2, 'msg'
        SYMBOL  DATA, streams, 2, 'streams'
        SYMBOL  DATA, printed, 2, 'printed'
symbol_count    equ 11
        times SYMBOLS_SIZE - ($ - $$) db 0

        MZ_HEADER IMAGE_SIZE, (STACK_TOP - (IMAGE_SIZE - DATA * 16) + 15) / 16, 0FFFFh, DATA, STACK_TOP, CODE, 0
