; A stand-in for DEBUG.COM, for the README test: the README starts DOSBox with
; the course disk as drive A and C: on the path, and the learner's first
; command there is DEBUG VONDI.COM. This program, found through the path,
; opens the file its command line names in the current directory and writes
; "opened NAME" (or "missing NAME") to C:\DEBUG.OUT for the test to read.
        org 100h

        mov si, 81h             ; the command tail
skip:   lodsb
        cmp al, ' '
        je skip
        dec si
        mov [name], si
find:   lodsb                   ; up to the CR that ends it
        cmp al, 0Dh
        jne find
        mov byte [si-1], 0      ; an ASCIIZ name
        mov cx, si
        dec cx
        sub cx, [name]
        mov [namelen], cx

        mov dx, [name]
        mov ax, 3D00h           ; open it, to read
        int 21h
        mov word [verdict], opened
        jnc report
        mov word [verdict], missing

report: mov dx, outname
        xor cx, cx
        mov ah, 3Ch             ; create C:\DEBUG.OUT
        int 21h
        jc done
        mov bx, ax
        mov dx, [verdict]
        mov cx, 7
        mov ah, 40h
        int 21h
        mov dx, [name]
        mov cx, [namelen]
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
done:   mov ax, 4C00h
        int 21h

opened  db "opened "
missing db "missing"
outname db "C:\DEBUG.OUT", 0
name    dw 0
namelen dw 0
verdict dw 0
