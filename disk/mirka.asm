; MIRKA.COM: fills the 23 rows at the top of the screen with the character
; 0B, 0730h (1840) cells, in the attribute of the top-left cell, and leaves
; the cursor at the start of row 24.
;
; It clears no screen of its own: the fill covers rows 1 to 23, and only the
; two rows below it are blanked, so that whatever comes next (the prompt, the
; debugger's message) stands on a clean row under the fill.
;
; The count is one instruction, MOV CX,0730 at 0123, and the character is the
; operand of the MOV AL that follows it, at 0127: the first byte 0B of the
; program. Changing that one byte changes the character of every cell; with
; 00 there and a longer count the program becomes one that blanks the screen.

        cpu     8086
        org     100h

        mov     ah, 02h
        mov     dx, 0000h
        mov     bh, 00h
        int     10h             ; cursor home, on page 0
        mov     ah, 08h
        int     10h             ; AH: the attribute of the top-left cell
        mov     bh, ah
        mov     ax, 0600h
        mov     cx, 1700h
        mov     dx, 184Fh
        int     10h             ; rows 24 and 25 blank, in that attribute
        mov     bl, bh          ; the attribute of the fill
        mov     ax, 0500h
        int     10h             ; page 0 shown, where the fill goes
        mov     bh, 00h
        mov     cx, 0730h       ; 1840 cells: rows 1 to 23
        mov     al, 0Bh         ; the character
        mov     ah, 09h
        int     10h             ; CX copies of AL from the cursor on
        mov     ah, 02h
        mov     dx, 1700h
        mov     bh, 00h
        int     10h             ; cursor to row 24, column 1
        int     20h
