# Writes the application's icon as a resource script: one 32 by 32 icon with
# a 256-colour palette, drawn below as text, one character per pixel.
# Usage: cmake -DOUT=<file.rc> -P make_icon.cmake
#
# The resource script carries the icon (RT_ICON, 3) and its directory
# (RT_GROUP_ICON, 14) as raw data, so no binary file is ever kept.

set(ART
  "................................"
  "................................"
  "....kkkkkkkkkkkkkkkk............"
  "...kddddddddddddddddk..........."
  "...kddddddddddddddddk..........."
  "...kddkkkkkkkkkkkkddk..........."
  "...kddkbbbbbbbbbbkddk..........."
  "...kddkbbbbbyyybbkddk..........."
  "...kddkbbbbbbyyybkddk........kkk"
  "...kddkbbbbbbbbbbkddk........kbb"
  "...kddkbbbbbbbbbbkddk........kyb"
  "...kddkbbbbbbbbbbkddk....o...kbb"
  "...kddkbbbbbbggggkddk....oo..kbb"
  "...kddkbgggggggggkddkooooooo.kbb"
  "...kddkggggggggggkddkooooooookbb"
  "...kddkggggggggggkddkooooooo.kgg"
  "...kddkggggggggggkddk....oo..kgg"
  "...kddkkkkkkkkkkkkddk....o...kgg"
  "...kddddddddddddddddk........kgg"
  "...kddddddddddddddddk........kgg"
  "...kddddddddddddddddk........kkk"
  "...kdddrrrddddwwwdddk..........."
  "...kdddrrrddddwwwdddk..........."
  "...kdddrrrddddwwwdddk..........."
  "...kddddddddddddddddk..........."
  "...kddddddllllddddddk..........."
  "...kddddddllllddddddk..........."
  "...kddddddddddddddddk..........."
  "...kddddddddddddddddk..........."
  "....kkkkkkkkkkkkkkkk............"
  "................................"
  "................................")

# Palette: "." is transparent (index 0, masked); the others in order from 1.
set(KEYS   k        d          b            y           g          r          w            l         o)
set(COLORS "0 0 0" "64 64 80" "102 153 255" "255 221 0" "51 170 51" "220 40 40" "235 235 235" "32 32 40" "255 136 0")

if(NOT OUT)
  message(FATAL_ERROR "make_icon.cmake: OUT is not set")
endif()

list(LENGTH ART rows)
if(NOT rows EQUAL 32)
  message(FATAL_ERROR "make_icon.cmake: the drawing has ${rows} rows, not 32")
endif()

set(bytes "")
macro(put_byte v)
  list(APPEND bytes ${v})
endmacro()
macro(put_word v)
  math(EXPR _lo "(${v}) & 255")
  math(EXPR _hi "((${v}) >> 8) & 255")
  put_byte(${_lo})
  put_byte(${_hi})
endmacro()
macro(put_dword v)
  math(EXPR _w0 "(${v}) & 65535")
  math(EXPR _w1 "((${v}) >> 16) & 65535")
  put_word(${_w0})
  put_word(${_w1})
endmacro()

# BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
put_dword(40)
put_dword(32)
put_dword(64)
put_word(1)
put_word(8)
put_dword(0)
put_dword(2048)   # 32 * 32 colour bytes + 32 * 4 mask bytes
put_dword(0)
put_dword(0)
put_dword(0)
put_dword(0)
# 256 palette entries, blue, green, red, 0.
put_dword(0)
foreach(c IN LISTS COLORS)
  string(REPLACE " " ";" rgb "${c}")
  list(GET rgb 0 r)
  list(GET rgb 1 g)
  list(GET rgb 2 b)
  put_byte(${b})
  put_byte(${g})
  put_byte(${r})
  put_byte(0)
endforeach()
list(LENGTH COLORS used)
math(EXPR unused "255 - ${used}")
foreach(i RANGE 1 ${unused})
  put_dword(0)
endforeach()

# Colour rows, bottom row first.
set(mask_rows "")
foreach(y RANGE 31 0 -1)
  list(GET ART ${y} line)
  string(LENGTH "${line}" len)
  if(NOT len EQUAL 32)
    message(FATAL_ERROR "make_icon.cmake: row ${y} has ${len} pixels, not 32")
  endif()
  set(mask_bits "")
  foreach(x RANGE 0 31)
    string(SUBSTRING "${line}" ${x} 1 ch)
    if(ch STREQUAL ".")
      put_byte(0)
      string(APPEND mask_bits "1")
    else()
      list(FIND KEYS "${ch}" idx)
      if(idx LESS 0)
        message(FATAL_ERROR "make_icon.cmake: unknown colour '${ch}' in row ${y}")
      endif()
      math(EXPR idx "${idx} + 1")
      put_byte(${idx})
      string(APPEND mask_bits "0")
    endif()
  endforeach()
  list(APPEND mask_rows "${mask_bits}")
endforeach()
# Mask rows (1 = transparent), bottom row first, most significant bit leftmost.
foreach(bits IN LISTS mask_rows)
  foreach(byte RANGE 0 3)
    math(EXPR start "${byte} * 8")
    string(SUBSTRING "${bits}" ${start} 8 eight)
    set(v 0)
    foreach(k RANGE 0 7)
      string(SUBSTRING "${eight}" ${k} 1 bit)
      math(EXPR v "${v} * 2 + ${bit}")
    endforeach()
    put_byte(${v})
  endforeach()
endforeach()

list(LENGTH bytes size)
if(NOT size EQUAL 2216)
  message(FATAL_ERROR "make_icon.cmake: icon data is ${size} bytes, expected 2216")
endif()

# Raw resource data is a list of 16-bit little-endian words.
function(words_of out)
  set(text "")
  set(n 0)
  list(LENGTH bytes count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    list(GET bytes ${i} lo)
    math(EXPR j "${i} + 1")
    list(GET bytes ${j} hi)
    math(EXPR w "${lo} + ${hi} * 256" OUTPUT_FORMAT HEXADECIMAL)
    if(n GREATER 0)
      string(APPEND text ",")
    endif()
    math(EXPR br "${n} % 12")
    if(br EQUAL 0)
      string(APPEND text "\n  ")
    else()
      string(APPEND text " ")
    endif()
    string(APPEND text "${w}")
    math(EXPR n "${n} + 1")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

words_of(icon_words)
set(bytes "")
# GRPICONDIR with one GRPICONDIRENTRY: 32 x 32, 256 colours (0), 1 plane,
# 8 bits, 2216 bytes, icon resource 1.
put_word(0)
put_word(1)
put_word(1)
put_byte(32)
put_byte(32)
put_byte(0)
put_byte(0)
put_word(1)
put_word(8)
put_dword(2216)
put_word(1)
words_of(group_words)

file(WRITE "${OUT}.tmp"
  "// Generated by app/make_icon.cmake; do not edit.\n"
  "1 3\n{${icon_words}\n}\n\n"
  "1 14\n{${group_words}\n}\n")
configure_file("${OUT}.tmp" "${OUT}" COPYONLY)
file(REMOVE "${OUT}.tmp")
