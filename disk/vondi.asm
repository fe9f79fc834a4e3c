; VONDI.COM: a program as a Pascal compiler lays it out, with its run time
; and its screen module. It clears the screen and writes the character 0C
; 1840 times through the screen module, which fills rows 1 to 23 and leaves
; the cursor at the start of row 24. Despite its name it is a relocatable
; program with a header.
;
; The program's own code comes first in the load image, then the screen
; module and the run time, each in a segment of its own, then the data:
;
;   paragraph 00  the program: the run time's and the screen module's set-up,
;                 then the loop; the character is the immediate operand of
;                 its MOV AL,0C at offset 0024, the first byte 0C of the image
;   paragraph 05  the screen module: set-up at 0000, the clear-screen routine
;                 at 01C2, and the driver that standard output goes through
;   paragraph 67  the run time: set-up at 0000, text files and their output,
;                 the I/O check, run-time errors and the end of the program
;   paragraph 9F  the data: the records of standard output and input, the
;                 counter, the screen's state, the texts of run-time errors
;   beyond        the stack, not in the file
;
; Standard output starts on the operating system's output handle; the screen
; module's set-up points it at its own driver, so the characters go to the
; screen whatever the handle was redirected to. The driver knows four
; controls (7 bell, 8 back one column but never past the first, 10 down a
; row and scroll at the bottom, 13 to the first column); every other code is
; a glyph, and a glyph written in the last column moves the cursor at once to
; the start of the next row.

        cpu     8086

HEADER_SIZE     equ 100h
%include "mz.inc"

PROGRAM         equ 00h         ; paragraphs of the load image
SCREEN          equ 05h
RUNTIME         equ 67h
DATA            equ 9Fh
IMAGE_SIZE      equ 0C40h       ; the file is the header and the image: 0D40h
STACK_PARA      equ IMAGE_SIZE / 16
STACK_SIZE      equ 400h

COUNT           equ 1840        ; 23 rows of 80 columns

; A text file record: the handle, the mode, the buffer's size, fill and end,
; far pointers to the routines that empty or fill the buffer and that close
; the file (each called with the record's far address pushed), the file's
; name, and the buffer itself.
F_HANDLE        equ 00h
F_MODE          equ 02h
F_BUFSIZE       equ 04h
F_BUFPOS        equ 06h
F_BUFEND        equ 08h
F_INOUT         equ 0Ch
F_CLOSE         equ 10h
F_NAME          equ 14h
F_BUFFER        equ 40h
F_RECORD_SIZE   equ 60h
MODE_CLOSED     equ 0
MODE_INPUT      equ 1
MODE_OUTPUT     equ 2
BUFFER_SIZE     equ 20h

; ---------------------------------------------------------------------------
        SEGMENT program, PROGRAM

; The program: for i := 1 to 1840 do write(chr(12)).
program:
        FARCALL RUNTIME, runtime_init
        FARCALL SCREEN, screen_init
        push    bp
        mov     bp, sp
        FARCALL SCREEN, clear_screen
        mov     word [counter], 1
        jmp     short .write
.next:
        inc     word [counter]
.write:
        mov     di, output              ; write(output, ...)
        push    ds
        push    di
        mov     al, 0Ch                 ; the character
        push    ax
        xor     ax, ax                  ; no field width
        push    ax
        FARCALL RUNTIME, write_char
        FARCALL RUNTIME, write_end
        FARCALL RUNTIME, io_check
        cmp     word [counter], COUNT
        jne     .next
        mov     sp, bp
        pop     bp
        xor     ax, ax
        FARCALL RUNTIME, halt

; ---------------------------------------------------------------------------
        SEGMENT screen, SCREEN

; Set-up: the screen's size and page, the window the whole screen, the
; attribute the text is written in (the one under the cursor, without
; blinking), and standard output turned to this module's driver.
screen_init:
        push    ax
        push    bx
        mov     ah, 0Fh
        int     10h                     ; AH columns, BH page shown
        mov     [screen_page], bh
        dec     ah
        mov     [screen_right], ah
        mov     byte [screen_bottom], 24
        mov     word [window_left], 0   ; and window_top
        mov     [window_right], ah
        mov     byte [window_bottom], 24
        mov     ah, 08h
        int     10h                     ; AH: attribute under the cursor
        and     ah, 7Fh
        mov     [text_attribute], ah
        mov     [normal_attribute], ah
        mov     word [output + F_INOUT], screen_output
        mov     [output + F_INOUT + 2], cs
        pop     bx
        pop     ax
        retf

; The record's routine while output goes to the screen: every byte of its
; buffer through the driver, then the buffer empty. Returns 0 in AX.
screen_output:
        push    bp
        mov     bp, sp
        push    si
        push    es
        les     si, [bp + 6]
        mov     cx, [es:si + F_BUFPOS]
        jcxz    .done
        lea     si, [si + F_BUFFER]
.byte:
        mov     al, [es:si]
        inc     si
        call    put_code
        loop    .byte
        les     si, [bp + 6]
        mov     word [es:si + F_BUFPOS], 0
.done:
        xor     ax, ax
        pop     es
        pop     si
        pop     bp
        retf    4

; The driver: one code in AL, at the cursor, inside the window.
put_code:
        push    ax
        push    bx
        push    cx
        push    dx
        mov     bh, [screen_page]
        push    ax
        mov     ah, 03h
        int     10h                     ; DH row, DL column
        pop     ax
        cmp     al, 07h
        je      .bell
        cmp     al, 08h
        je      .back
        cmp     al, 0Ah
        je      .down
        cmp     al, 0Dh
        je      .first_column
        mov     ah, 09h
        mov     bl, [text_attribute]
        mov     cx, 1
        int     10h                     ; the glyph, the cursor unmoved
        inc     dl
        cmp     dl, [window_right]
        jbe     .place
        mov     dl, [window_left]       ; past the last column: next row
.down:
        inc     dh
        cmp     dh, [window_bottom]
        jbe     .place
        mov     dh, [window_bottom]
        call    scroll_up
        jmp     short .place
.back:
        cmp     dl, [window_left]
        jbe     .place
        dec     dl
        jmp     short .place
.first_column:
        mov     dl, [window_left]
        jmp     short .place
.bell:
        mov     ax, 0E07h
        int     10h                     ; the BIOS sounds it, nothing moves
        jmp     short .end
.place:
        mov     ah, 02h
        int     10h
.end:
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

; The window up one row, its bottom row blank.
scroll_up:
        push    ax
        push    bx
        push    cx
        push    dx
        mov     ax, 0601h
        mov     bh, [text_attribute]
        mov     cx, [window_left]       ; CL left, CH top
        mov     dx, [window_right]      ; DL right, DH bottom
        int     10h
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

; window(x1, y1, x2, y2): the window from column x1, row y1 to column x2,
; row y2 (from 1, on the screen), the cursor at its top-left corner. A window
; that does not fit is ignored.
set_window:
        push    bp
        mov     bp, sp
        mov     al, [bp + 0Ch]          ; x1
        mov     ah, [bp + 0Ah]          ; y1
        mov     dl, [bp + 8]            ; x2
        mov     dh, [bp + 6]            ; y2
        sub     ax, 0101h
        sub     dx, 0101h
        cmp     al, dl
        ja      .done
        cmp     ah, dh
        ja      .done
        cmp     dl, [screen_right]
        ja      .done
        cmp     dh, [screen_bottom]
        ja      .done
        mov     [window_left], ax
        mov     [window_right], dx
        mov     dx, ax
        mov     ah, 02h
        mov     bh, [screen_page]
        int     10h
.done:
        pop     bp
        retf    8

; gotoxy(x, y): the cursor to column x, row y of the window, both from 1.
goto_xy:
        push    bp
        mov     bp, sp
        mov     dl, [bp + 8]
        mov     dh, [bp + 6]
        dec     dl
        dec     dh
        add     dl, [window_left]
        add     dh, [window_top]
        cmp     dl, [window_right]
        ja      .done
        cmp     dh, [window_bottom]
        ja      .done
        mov     ah, 02h
        mov     bh, [screen_page]
        int     10h
.done:
        pop     bp
        retf    4

; wherex, wherey: the cursor's column and row in the window, from 1, in AX.
where_x:
        call    read_cursor
        mov     al, dl
        sub     al, [window_left]
        jmp     short where_end
where_y:
        call    read_cursor
        mov     al, dh
        sub     al, [window_top]
where_end:
        xor     ah, ah
        inc     ax
        retf

read_cursor:
        push    bx
        push    cx
        mov     ah, 03h
        mov     bh, [screen_page]
        int     10h
        pop     cx
        pop     bx
        ret

; clreol: blanks the rest of the cursor's row in the window.
clear_to_end:
        call    read_cursor
        mov     cl, [window_right]
        sub     cl, dl
        xor     ch, ch
        inc     cx
        mov     ax, 0920h
        mov     bh, [screen_page]
        mov     bl, [text_attribute]
        int     10h
        retf

        times 1C2h - ($ - $$) db 0

; clrscr: the window blank in the text attribute, the cursor at its top-left
; corner (on the whole screen, row 1, column 1).
clear_screen:
        push    ax
        push    bx
        push    cx
        push    dx
        mov     ax, 0600h
        mov     bh, [text_attribute]
        mov     cx, [window_left]
        mov     dx, [window_right]
        int     10h
        mov     ah, 02h
        mov     bh, [screen_page]
        mov     dx, [window_left]
        int     10h
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        retf

; textcolor(c), textbackground(c): the attribute's foreground (0 to 15, 16
; and up blinking) or background (0 to 7).
text_color:
        push    bp
        mov     bp, sp
        mov     al, [bp + 6]
        mov     ah, al
        and     ax, 100Fh               ; AH: 16 and up, AL: the colour
        jz      .steady
        or      al, 80h
.steady:
        mov     ah, [text_attribute]
        and     ah, 70h
        or      al, ah
        mov     [text_attribute], al
        pop     bp
        retf    2

text_background:
        push    bp
        mov     bp, sp
        mov     al, [bp + 6]
        and     al, 07h
        mov     cl, 4
        shl     al, cl
        mov     ah, [text_attribute]
        and     ah, 8Fh
        or      al, ah
        mov     [text_attribute], al
        pop     bp
        retf    2

; highvideo, lowvideo, normvideo: the foreground bright, dim, or as it was
; at the start.
high_video:
        mov     al, [text_attribute]
        or      al, 08h
        mov     [text_attribute], al
        retf

low_video:
        mov     al, [text_attribute]
        and     al, 0F7h
        mov     [text_attribute], al
        retf

normal_video:
        mov     al, [normal_attribute]
        mov     [text_attribute], al
        retf

; sound(hz), nosound: the speaker on at hz (the timer's channel 2 divides
; its 1193180 Hz clock), and off again.
sound:
        push    bp
        mov     bp, sp
        mov     bx, [bp + 6]
        cmp     bx, 19                  ; below 19 Hz the divisor overflows
        jb      .done
        mov     dx, 0012h
        mov     ax, 34DCh               ; DX:AX = 1193180
        div     bx
        mov     bx, ax
        mov     al, 0B6h
        out     43h, al                 ; channel 2, square wave
        mov     al, bl
        out     42h, al
        mov     al, bh
        out     42h, al
        in      al, 61h
        or      al, 03h                 ; gate and speaker on
        out     61h, al
.done:
        pop     bp
        retf    2

no_sound:
        in      al, 61h
        and     al, 0FCh
        out     61h, al
        retf

; cursoron, cursoroff: the cursor shown as a line at the foot of its cell
; (lines 6 and 7 of a colour screen's cell, 11 and 12 of a monochrome one),
; or hidden.
cursor_on:
        mov     ah, 0Fh
        int     10h
        mov     cx, 0607h
        cmp     al, 7
        jne     .set
        mov     cx, 0B0Ch
.set:
        mov     ah, 01h
        int     10h
        retf

cursor_off:
        mov     cx, 2000h
        mov     ah, 01h
        int     10h
        retf

; ---------------------------------------------------------------------------
        SEGMENT runtime, RUNTIME

; Set-up, called first with DS and ES at the program prefix: DS to the data
; for good, standard input and output on the operating system's handles 0
; and 1.
runtime_init:
        db      0B8h                    ; MOV AX, the data's segment
        SEGWORD DATA
        mov     ds, ax
        mov     [prefix_segment], es
        mov     word [io_result], 0
        mov     si, input
        xor     bx, bx
        mov     ax, MODE_INPUT
        mov     dx, handle_input
        call    open_record
        mov     si, output
        mov     bx, 1
        mov     ax, MODE_OUTPUT
        mov     dx, handle_output
        call    open_record
        retf

; The record at SI open on handle BX in mode AX, with DX as its routine.
open_record:
        mov     [si + F_HANDLE], bx
        mov     [si + F_MODE], ax
        mov     word [si + F_BUFSIZE], BUFFER_SIZE
        mov     word [si + F_BUFPOS], 0
        mov     word [si + F_BUFEND], 0
        mov     [si + F_INOUT], dx
        mov     [si + F_INOUT + 2], cs
        mov     word [si + F_CLOSE], handle_close
        mov     [si + F_CLOSE + 2], cs
        ret

; The output routine while a record goes to a handle: the buffer written with
; one call to DOS. Returns 0 in AX, or the DOS error code.
handle_output:
        push    bp
        mov     bp, sp
        push    bx
        push    dx
        push    ds
        lds     bx, [bp + 6]
        mov     cx, [bx + F_BUFPOS]
        xor     ax, ax
        jcxz    .done
        mov     word [bx + F_BUFPOS], 0
        lea     dx, [bx + F_BUFFER]
        mov     bx, [bx + F_HANDLE]
        mov     ah, 40h
        int     21h
        jc      .done
        xor     ax, ax
.done:
        pop     ds
        pop     dx
        pop     bx
        pop     bp
        retf    4

; The input routine: the buffer filled with one call to DOS.
handle_input:
        push    bp
        mov     bp, sp
        push    bx
        push    dx
        push    ds
        lds     bx, [bp + 6]
        lea     dx, [bx + F_BUFFER]
        mov     cx, [bx + F_BUFSIZE]
        push    bx
        mov     bx, [bx + F_HANDLE]
        mov     ah, 3Fh
        int     21h
        pop     bx
        jc      .done
        mov     [bx + F_BUFEND], ax
        mov     word [bx + F_BUFPOS], 0
        xor     ax, ax
.done:
        pop     ds
        pop     dx
        pop     bx
        pop     bp
        retf    4

; The close routine: what an output record still holds goes out; the handles
; the program started with stay open.
handle_close:
        push    bp
        mov     bp, sp
        push    es
        push    di
        les     di, [bp + 6]
        xor     ax, ax
        cmp     word [es:di + F_MODE], MODE_OUTPUT
        jne     .closed
        call    empty_buffer
.closed:
        mov     word [es:di + F_MODE], MODE_CLOSED
        pop     di
        pop     es
        pop     bp
        retf    4

; write(f, c:width): the character into f's buffer, after width - 1 blanks.
; Leaves f on the stack for the next item or for write_end.
write_char:
        push    bp
        mov     bp, sp
        push    es
        push    di
        les     di, [bp + 0Ah]
        mov     cx, [bp + 6]
        dec     cx
        call    write_blanks
        mov     al, [bp + 8]
        call    buffer_byte
        pop     di
        pop     es
        pop     bp
        retf    4

; write(f, s:width): a string (its length in its first byte), right-aligned
; in width columns.
write_string:
        push    bp
        mov     bp, sp
        push    es
        push    di
        push    si
        push    ds
        les     di, [bp + 0Ch]
        lds     si, [bp + 8]
        mov     cx, [bp + 6]
        sub     cl, [si]
        sbb     ch, 0
        pop     ds
        push    ds
        call    write_blanks
        lds     si, [bp + 8]
        lodsb
        mov     cl, al
        xor     ch, ch
        jcxz    .done
.next:
        lodsb
        call    buffer_byte
        loop    .next
.done:
        pop     ds
        pop     si
        pop     di
        pop     es
        pop     bp
        retf    6

; write(f, i:width): an integer in decimal, right-aligned in width columns.
write_integer:
        push    bp
        mov     bp, sp
        push    es
        push    di
        push    si
        les     di, [bp + 0Ah]
        mov     ax, [bp + 8]
        mov     si, number_end
        call    format_integer          ; SI: first digit, CX: length
        push    cx
        neg     cx
        add     cx, [bp + 6]
        call    write_blanks
        pop     cx
.next:
        lodsb
        call    buffer_byte
        loop    .next
        pop     si
        pop     di
        pop     es
        pop     bp
        retf    4

; writeln(f): the end of a line, then the buffer out.
write_line:
        push    bp
        mov     bp, sp
        push    es
        push    di
        les     di, [bp + 6]
        mov     al, 0Dh
        call    buffer_byte
        mov     al, 0Ah
        call    buffer_byte
        call    empty_buffer
        pop     di
        pop     es
        pop     bp
        retf    4

; The end of a write statement: what it wrote goes out. Takes f off the stack.
write_end:
        push    bp
        mov     bp, sp
        push    es
        push    di
        les     di, [bp + 6]
        call    empty_buffer
        pop     di
        pop     es
        pop     bp
        retf    4

; CX blanks (none when CX is 0 or negative) into the record at ES:DI.
write_blanks:
        cmp     cx, 0
        jle     .done
        mov     al, ' '
        call    buffer_byte
        dec     cx
        jmp     short write_blanks
.done:
        ret

; AL into the buffer of the record at ES:DI; a full buffer goes out first.
buffer_byte:
        push    bx
        mov     bx, [es:di + F_BUFPOS]
        cmp     bx, [es:di + F_BUFSIZE]
        jb      .room
        push    ax
        push    cx
        call    empty_buffer
        pop     cx
        pop     ax
        mov     bx, [es:di + F_BUFPOS]
.room:
        mov     [es:di + bx + F_BUFFER], al
        inc     word [es:di + F_BUFPOS]
        pop     bx
        ret

; The record's own routine on the record at ES:DI; a failure is kept for
; io_check.
empty_buffer:
        push    es
        push    di
        push    es
        push    di
        call    far [es:di + F_INOUT]
        pop     di
        pop     es
        or      ax, ax
        jz      .ok
        mov     [io_result], ax
.ok:
        ret

; AX in decimal as text ending at SI: SI moves to the first character, CX is
; the length.
format_integer:
        push    bx
        push    dx
        mov     bx, 10
        xor     cx, cx
        or      ax, ax
        pushf
        jns     .divide
        neg     ax
.divide:
        xor     dx, dx
        div     bx
        xchg    ax, dx
        or      al, '0'
        dec     si
        mov     [si], al
        inc     cx
        xchg    ax, dx
        or      ax, ax
        jnz     .divide
        popf
        jns     .done
        dec     si
        mov     byte [si], '-'
        inc     cx
.done:
        pop     dx
        pop     bx
        ret

; assign(f, name): the record closed, with the file's name (a string with
; its length first) kept for reset and rewrite; an empty name means the
; standard handles.
assign_file:
        push    bp
        mov     bp, sp
        push    ds
        push    si
        les     di, [bp + 0Ah]
        lds     si, [bp + 6]
        mov     word [es:di + F_MODE], MODE_CLOSED
        mov     word [es:di + F_BUFSIZE], BUFFER_SIZE
        lodsb
        cmp     al, F_BUFFER - F_NAME - 1
        jb      .fits
        mov     al, F_BUFFER - F_NAME - 1
.fits:
        mov     cl, al
        xor     ch, ch
        push    di
        lea     di, [di + F_NAME]
        rep     movsb
        xor     al, al
        stosb                           ; the name ends with a zero byte
        pop     di
        pop     si
        pop     ds
        pop     bp
        retf    8

; reset(f), rewrite(f): the named file opened for reading, or made empty and
; opened for writing; with no name, standard input or output.
reset_file:
        push    bp
        mov     bp, sp
        les     di, [bp + 6]
        mov     bx, 0
        cmp     byte [es:di + F_NAME], 0
        je      .opened
        mov     ax, 3D00h
        call    open_named
        jc      .failed
.opened:
        mov     [es:di + F_HANDLE], bx
        mov     word [es:di + F_MODE], MODE_INPUT
        mov     word [es:di + F_BUFPOS], 0
        mov     word [es:di + F_BUFEND], 0
        mov     word [es:di + F_INOUT], handle_input
        mov     [es:di + F_INOUT + 2], cs
        jmp     short file_opened
.failed:
        mov     [io_result], ax
        jmp     short file_opened

rewrite_file:
        push    bp
        mov     bp, sp
        les     di, [bp + 6]
        mov     bx, 1
        cmp     byte [es:di + F_NAME], 0
        je      .opened
        mov     ah, 3Ch
        xor     cx, cx
        call    open_named
        jc      .failed
.opened:
        mov     [es:di + F_HANDLE], bx
        mov     word [es:di + F_MODE], MODE_OUTPUT
        mov     word [es:di + F_BUFPOS], 0
        mov     word [es:di + F_INOUT], handle_output
        mov     [es:di + F_INOUT + 2], cs
        jmp     short file_opened
.failed:
        mov     [io_result], ax
file_opened:
        mov     word [es:di + F_CLOSE], handle_close
        mov     [es:di + F_CLOSE + 2], cs
        pop     bp
        retf    4

; DOS function AX (with CX) on the name of the record at ES:DI; the handle in
; BX, or the carry set and the error in AX.
open_named:
        push    ds
        push    es
        pop     ds
        lea     dx, [di + F_NAME]
        int     21h
        pop     ds
        mov     bx, ax
        ret

; close(f): the record's own close routine, and its handle closed when it
; is not one of the standard ones.
close_file:
        push    bp
        mov     bp, sp
        les     di, [bp + 6]
        cmp     word [es:di + F_MODE], MODE_CLOSED
        je      .done
        push    es
        push    di
        call    far [es:di + F_CLOSE]
        les     di, [bp + 6]
        mov     bx, [es:di + F_HANDLE]
        cmp     bx, 4
        jbe     .done
        mov     ah, 3Eh
        int     21h
.done:
        pop     bp
        retf    4

; read(f, c): the next character of f in AL, its buffer filled when empty;
; at the end of the file, the end-of-file mark 1A. Leaves f on the stack.
read_char:
        push    bp
        mov     bp, sp
        les     di, [bp + 6]
        mov     bx, [es:di + F_BUFPOS]
        cmp     bx, [es:di + F_BUFEND]
        jb      .have
        push    es
        push    di
        call    far [es:di + F_INOUT]
        les     di, [bp + 6]
        or      ax, ax
        jz      .filled
        mov     [io_result], ax
.filled:
        mov     bx, [es:di + F_BUFPOS]
        cmp     bx, [es:di + F_BUFEND]
        mov     al, 1Ah
        jae     .done
.have:
        mov     al, [es:di + bx + F_BUFFER]
        inc     word [es:di + F_BUFPOS]
.done:
        pop     bp
        retf

; After each I/O statement: a failure ends the program with a run-time error.
io_check:
        cmp     word [io_result], 0
        jne     .failed
        retf
.failed:
        mov     ax, [io_result]
        jmp     short run_error

; halt: the program ends with the exit code in AX, its files closed.
halt:
        mov     [exit_code], ax
        mov     si, output
        call    close_record
        mov     si, input
        call    close_record
        mov     ax, [exit_code]
        mov     ah, 4Ch
        int     21h

; The record at SI closed through its own routine.
close_record:
        cmp     word [si + F_MODE], MODE_CLOSED
        je      .done
        push    ds
        push    si
        call    far [si + F_CLOSE]
.done:
        ret

; The program ends with run-time error AX: its number and what it means on
; standard output, through DOS, and the number as the exit code.
run_error:
        mov     [exit_code], ax
        mov     dx, error_text
        mov     ah, 09h
        int     21h
        mov     ax, [exit_code]
        mov     si, number_end
        call    format_integer
.digit:
        lodsb
        mov     dl, al
        mov     ah, 02h
        int     21h
        loop    .digit
        mov     si, error_table
.find:
        lodsb
        or      al, al
        jz      .unknown
        cmp     al, [exit_code]
        je      .found
        lodsb
        xor     ah, ah
        add     si, ax
        jmp     short .find
.found:
        mov     dl, ':'
        mov     ah, 02h
        int     21h
        mov     dl, ' '
        int     21h
        lodsb
        mov     cl, al
        xor     ch, ch
.char:
        lodsb
        mov     dl, al
        int     21h
        loop    .char
.unknown:
        mov     dx, line_end
        mov     ah, 09h
        int     21h
        mov     ax, [exit_code]
        mov     ah, 4Ch
        int     21h

; ---------------------------------------------------------------------------
        SEGMENT data, DATA

output:         times F_RECORD_SIZE db 0
input:          times F_RECORD_SIZE db 0
counter:        dw 0
io_result:      dw 0
exit_code:      dw 0
prefix_segment: dw 0
screen_page:    db 0
screen_right:   db 79
screen_bottom:  db 24
window_left:    db 0                    ; the window: left, top, right,
window_top:     db 0                    ; bottom, from 0 on the screen
window_right:   db 79
window_bottom:  db 24
text_attribute: db 07h
normal_attribute: db 07h
number_text:    times 6 db 0
number_end:
error_text:     db 'Runtime error $'
line_end:       db 0Dh, 0Ah, '$'

; What the run-time errors mean: the error's number, then the text with its
; length first. The numbers below 100 are those of DOS.
%macro ERROR 2
        db      %1
%strlen ERROR_LENGTH %2
        db      ERROR_LENGTH, %2
%endmacro
error_table:
        ERROR   2, 'File not found'
        ERROR   3, 'Path not found'
        ERROR   4, 'Too many open files'
        ERROR   5, 'File access denied'
        ERROR   6, 'Invalid file handle'
        ERROR   12, 'Invalid file access code'
        ERROR   13, 'Invalid data'
        ERROR   15, 'Invalid drive number'
        ERROR   100, 'Disk read error'
        ERROR   101, 'Disk write error'
        ERROR   102, 'File not assigned'
        ERROR   103, 'File not open'
        ERROR   104, 'File not open for input'
        ERROR   105, 'File not open for output'
        ERROR   106, 'Invalid numeric format'
        ERROR   200, 'Division by zero'
        ERROR   201, 'Out of range'
        db      0

        IMAGE_END IMAGE_SIZE

        MZ_HEADER IMAGE_SIZE, STACK_SIZE / 16, 0FFFFh, STACK_PARA, STACK_SIZE, PROGRAM, 0
