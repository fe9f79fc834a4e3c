# cmake -DIN=text -DOUT=file -P dos_text.cmake: the text with every line
# ended by CR LF, as DOS text files are.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
