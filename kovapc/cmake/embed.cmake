# Writes a C++ file that defines one kovapc::Image from a binary file.
# cmake -DIN=file.bin -DOUT=file.cpp -DNAME=kBiosImage -P embed.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "#include \"kovapc/images.h\"\nnamespace kovapc {\nstatic const unsigned char data_${NAME}[] = {\n${bytes}\n};\nconst Image ${NAME} = {data_${NAME}, ${size}};\n}\n")
