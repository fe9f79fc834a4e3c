; DEBUG.COM, the practice PC's stand-in for the debugger file of the course.
;
; Typing DEBUG at the practice PC's A> prompt runs the PC's own debugger; this
; file is what the chapters look at and patch when they open DEBUG.COM in it.
; Its bytes are what the chapters show of it, each at the offset it has when
; the debugger loads the file at 0100:
;
;   size        3DFA bytes: CX after loading, the H and S of chapter 6.
;   0100-0104   BC DD F9 5F 5A, and 0110-0114: 33 10 BF 5B 18, the bytes
;               that chapter 10's C0100L5 0110 compares.
;   0180-018F   sixteen 31s, and 0190-01FF zeros: chapter 10's D 180, and
;               its M 0180 0185 to 01F0.
;   0200-023F   zeros: chapter 9's D 0200 before its F commands.
;   3840-38BF   the debugger's messages, the dump of chapter 6, with
;               "^ Error" at 3841, the only one in the file.
;
; The practice debugger takes its messages from here (dos/debug_com.h has
; every offset below), so that chapter 6's patch works: E 3840, space, space,
; 07 over the 20 in "^ Error", then W, and the next error message beeps.
;
; A fresh debugger's segment, started without a program, holds from 0100 to
; 02FF the block at 0400 (FRESH below): 0100 BC DD F9 ... as in chapter 1,
; 0200 C6 06 09 10 FF as chapter 11's E 0200 shows them.
;
; Run on a real DOS (under DOSBox, say) it prints one line saying what it is
; and ends with exit code 0; the first bytes, fixed by chapter 10, are
; harmless instructions on the way there.

        cpu     8086
        org     100h

; Pads with zeros up to the offset given, as loaded at 0100.
%macro  place 1
        times (%1) - 100h - ($ - $$) db 0
%endmacro

start:
        mov     sp, 0F9DDh      ; BC DD F9: inside the 64 KB DOS gives a COM
        pop     di              ; 5F
        pop     dx              ; 5A
        jmp     short notice

        place   0110h
        db      33h, 10h, 0BFh, 5Bh, 18h   ; chapter 10: compared with 0100

notice:
        mov     dx, notice_text
        mov     ah, 09h
        int     21h             ; the line that says what this file is
        mov     ax, 4C00h
        int     21h

notice_text:
        db      "This DEBUG.COM is the practice PC's stand-in: type DEBUG in pc.", 0Dh, 0Ah, "$"

        place   0180h
        times   16 db 31h       ; chapter 10: D 180
        place   0240h           ; 0190-023F zeros: chapters 9 and 10

; The memory of a fresh debugger's segment from 0100 to 02FF.
        place   0400h
fresh:
        db      0BCh, 0DDh, 0F9h, 5Fh, 5Ah
        times   fresh + 10h - $ db 0
        db      33h, 10h, 0BFh, 5Bh, 18h
        times   fresh + 100h - $ db 0
        db      0C6h, 06h, 09h, 10h, 0FFh  ; 0200: MOV BYTE PTR [1009],FF
        times   fresh + 200h - $ db 0

; The messages. Each ends with a 00; the debugger writes its bytes as they
; are (07 beeps, CR LF ends the line) and ends the line itself after those
; that carry no CR LF. The bytes between messages belong to the table as
; chapter 6 shows it.
        place   3840h
        db      73h
msg_error:              ; 3841
        db      "^ Error", 0
        db      0AFh, 32h, 62h, 37h
msg_read_error:         ; 384D
        db      "Error reading file", 0
        db      0B8h, 3Fh
msg_writing:            ; 3862: "Writing " NNNN " bytes"
        db      "Writing ", 0
msg_bytes:              ; 386B
        db      " bytes", 0Dh, 0Ah, 0
msg_disk_full:          ; 3874
        db      "Disk full", 0
msg_not_found:          ; 387E
        db      "File not found", 0Dh, 0Ah, 0
msg_no_memory:          ; 388F
        db      "Not enough memory", 0Dh, 0Ah, 0
        db      4Ch, 39h
msg_terminated:         ; 38A5
        db      "Program terminated normally", 0Dh, 0Ah, 0
msg_bad_name:           ; 38C3
        db      "Bad file name", 0Dh, 0Ah, 0
msg_no_name:            ; 38D3
        db      "No file name given", 0Dh, 0Ah, 0
msg_exe_write:          ; 38E8
        db      "Cannot write an EXE program", 0Dh, 0Ah, 0
msg_create_error:       ; 3906
        db      "File creation error", 0Dh, 0Ah, 0

        place   3EFAh           ; 3DFA bytes in all
