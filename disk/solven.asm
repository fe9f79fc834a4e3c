; SOLVEN: a document as a word processor of the time keeps it, 01FAh bytes:
; a binary prefix with the document's layout, then the text, whose line ends
; inside a paragraph are soft returns (0D), then a few closing codes. TYPE
; shows it as gibberish; in the debugger the text reads plainly from 0130
; of the file on (1149:0230 when the debugger loads the file at 0100).
;
; The name in the text is misspelt, SOLWEN: the learner corrects the W at
; 0153 of the file (1149:0253) to V.

; The prefix: our word processor's mark and version, where the text starts
; and where the file ends, then the layout of the pages and the printer.
        db      0FEh, 'DOC', 01h, 00h   ; the mark, version 1.0
        dw      0                       ; flags: none
        dd      text - $$               ; where the text starts
        dd      end_of_file - $$        ; the length of the file
        times 10h - ($ - $$) db 0

; The page: length, top and bottom margins in lines, left and right
; margins in columns, the lines per inch and the characters per inch.
        db      66, 6, 6, 10, 74, 6, 10
        times 20h - ($ - $$) db 0

; The tab stops: every fifth column from 5 to 75, then the end of the list.
%assign column 5
%rep 15
        db      column
%assign column column + 5
%endrep
        db      0FFh
        times 40h - ($ - $$) db 0

; The printer: its name, then the codes it takes for bold, underline and
; back to normal print (each: the length, then the bytes).
        db      'Standard printer', 0
        times 60h - ($ - $$) db 0
        db      2, 1Bh, 45h             ; bold on
        db      2, 1Bh, 46h             ; bold off
        db      3, 1Bh, 2Dh, 01h        ; underline on
        db      3, 1Bh, 2Dh, 00h        ; underline off
        db      1, 0Fh                  ; condensed
        db      1, 12h                  ; condensed off
        times 80h - ($ - $$) db 0

; The fonts of the document: number, size in points, name.
        db      1, 10, 'Courier', 0
        db      2, 12, 'Courier', 0
        times 100h - ($ - $$) db 0

; Summary: the document's title and its author.
        db      'Course document', 0
        times 118h - ($ - $$) db 0
        db      'Course disk', 0
        times 130h - ($ - $$) db 0

; The text: a paragraph mark (three codes: no indent, no style, the first
; font), then the paragraph itself.
text:
        db      00h, 00h, 00h
        db      'The name of this program is "SOLWEN".  Its purpose is to', 0Dh
        db      'demonstrate the practical use of the Debug program. ', 0Dh
        db      'It shows how a document can be read and put right', 0Dh
        db      'without its word processor.', 0Ah

; The closing codes: the end of the text, then the file's end mark.
        db      0C0h, 00h, 00h, 0C0h
        times 1F9h - ($ - $$) db 0
        db      0FFh
end_of_file:
