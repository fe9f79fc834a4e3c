; CHECK.COM: runs one program, then writes down what it left on the screen.
;
;     CHECK PROGRAM.COM REPORT.BIN
;
; The program runs with an empty command line. As soon as it ends, CHECK
; reads the text screen and the cursor and writes them, with how the program
; ended, to the report file, 4008 bytes:
;
;   0      0 if the program ran, else the error code DOS gave for starting it
;   1      the program's exit code
;   2      how it ended: 0 normally, 1 by Ctrl-Break, 2 on a critical error,
;          3 staying resident
;   3, 4   the cursor's row and column, both counted from 0
;   5      the display page shown
;   6, 7   zero
;   8...   the 80x25 cells of the text screen at B800:0000, row by row, each
;          as its character code and then its attribute
;
; Nothing runs between the program's end and the reading of the screen, so the
; report shows the screen exactly as the program left it.

        cpu     8086
        org     100h

REPORT_SIZE equ 8 + 80 * 25 * 2

start:
        cld
        mov     sp, stack_top
        ; Give back all memory beyond this program, for the one it starts.
        mov     bx, (stack_top - $$ + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h

        ; The two words of the command line: the program, then the report.
        mov     si, 81h
        call    skip_blanks
        mov     di, program_name
        call    copy_word
        call    skip_blanks
        mov     di, report_name
        call    copy_word

        mov     [block_tail + 2], cs
        mov     [block_fcb1 + 2], cs
        mov     [block_fcb2 + 2], cs
        mov     [saved_sp], sp
        mov     [saved_ss], ss
        mov     dx, program_name
        mov     bx, parameter_block
        mov     ax, 4B00h
        int     21h
        ; DOS may return with any stack: take ours back before anything else.
        cli
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
        cld
        jc      .not_started
        mov     ah, 4Dh
        int     21h
        mov     [report + 1], ax
        jmp     .look
.not_started:
        or      al, al
        jnz     .keep_code
        mov     al, 0FFh
.keep_code:
        mov     [report], al

.look:
        mov     ah, 0Fh
        int     10h
        mov     [report + 5], bh
        mov     ah, 3
        int     10h
        mov     [report + 3], dh
        mov     [report + 4], dl
        push    ds
        mov     ax, 0B800h
        mov     ds, ax
        xor     si, si
        mov     di, report + 8
        mov     cx, 80 * 25
        rep     movsw
        pop     ds

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, report_name
        int     21h
        jc      .done
        mov     bx, ax
        mov     ah, 40h
        mov     cx, REPORT_SIZE
        mov     dx, report
        int     21h
        mov     ah, 3Eh
        int     21h
.done:
        mov     ax, 4C00h
        int     21h

; SI at the command line: past the blanks.
skip_blanks:
        lodsb
        cmp     al, ' '
        je      skip_blanks
        cmp     al, 9
        je      skip_blanks
        dec     si
        ret

; Copies the word at SI to DI as a zero-ended name, at most 63 characters.
copy_word:
        mov     cx, 63
.next:
        lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 9
        je      .end
        cmp     al, 0Dh
        je      .end
        stosb
        loop    .next
        inc     si
.end:
        dec     si
        xor     al, al
        stosb
        ret

saved_sp        dw 0
saved_ss        dw 0
empty_tail      db 0, 0Dh

parameter_block:
                dw 0                    ; the environment: a copy of ours
block_tail      dw empty_tail, 0
block_fcb1      dw 5Ch, 0
block_fcb2      dw 6Ch, 0

program_name    times 64 db 0
report_name     times 64 db 0
report          times REPORT_SIZE db 0

                times 512 db 0
stack_top:
