; DARNIK: a document from a text editor that writes plain text: lines of
; characters, each ended with a carriage return and a line feed, and an end
; mark (1A) after the last one. TYPE shows it as it is; in the debugger it
; reads from 1149:0100 on, where the debugger loads it. The document calls
; itself TELSAN.

%define CRLF 0Dh, 0Ah

        db      'This file was written in PC WRITE and is called TELSAN.   It is ', CRLF
        db      'used as an example in making changes with the debugger, even', CRLF
        db      'when the editor that wrote it is not at hand.', CRLF
        db      CRLF
        db      'A file like this one holds little but plain text: lines of', CRLF
        db      'characters, each ended with a carriage return (0D) and a line', CRLF
        db      'feed (0A), so that TYPE shows it as it is.  To change a word,', CRLF
        db      'find it with D, type the new letters over the old ones with E,', CRLF
        db      'and write the file back with W.', CRLF
        db      1Ah
