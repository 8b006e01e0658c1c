# Writes OUT, a C++ source defining NAME as the bytes of the file IN and a closing NUL, so a
# text of any content (a script holding any quote or bracket) compiles as it is.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.new" "// Generated from ${IN} at build time; do not edit.\nextern unsigned char const ${NAME}[];\nunsigned char const ${NAME}[] = {${bytes}0};\n")
file(RENAME "${OUT}.new" "${OUT}")
