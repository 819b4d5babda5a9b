#!/usr/bin/env python3
"""Writes sample.dump, the bundled sample ROM, as a dump2rom text dump.

Everything in it is made up for the demo: a little Saturn code with the
names of examples/ENTR48.ADD and UENTR48.ADD, and a row of RPL objects of
different kinds from 0x01000 on, back to back, so that R 1000 walks them all,
and at 0x02000 a graphic of the calculator's whole screen for G.
Run it by hand after changing it; the dump it writes is committed.
"""

SIZE = 0x3000  # nibbles


def n(value, count=5):
    """value as count nibbles, least significant first."""
    return "".join("0123456789ABCDEF"[(value >> (4 * i)) & 0xF] for i in range(count))


def chars(text):
    return "".join(n(ord(c), 2) for c in text)


def real(sign, mantissa, exponent):
    """A 16-nibble real body: reading it reversed gives sign, mantissa, exponent."""
    return (str(sign) + mantissa + exponent)[::-1]


rom = ["0"] * SIZE


def put(address, nibbles):
    rom[address:address + len(nibbles)] = list(nibbles)
    return address + len(nibbles)


def jump(at, length, target):
    """Offset of a 3-nibble GOTO (base at + 1) or GOSUB (base at + 4)."""
    base = at + (1 if length == "goto" else 4)
    return n((target - base) & 0xFFF, 3)


SAVPTR, GETPTR, PTRSAVE, LOOP, DUP, BINT10 = 0x100, 0x140, 0x170, 0x200, 0xE00, 0xF00

# Start-up code at 0.
put(0x000, "20" + "34" + n(0x02D9D) + "8F" + n(SAVPTR) + "1B" + n(0x709E0) + "142" + "164" + "808C")

# SAVPTR: saves D0 and D1 in RAM; GETPTR brings them back.
put(SAVPTR, "1B" + n(0x7066E) + "06" + "136" + "144" + "164" + "137" + "144" + "07" + "01")
put(GETPTR, "1B" + n(0x7066E) + "146" + "134" + "164" + "146" + "135" + "03")
# PTRSAVE, an unsupported entry, calls SAVPTR and returns through LOOP.
put(PTRSAVE, "7" + jump(PTRSAVE, "gosub", SAVPTR) + "8D" + n(LOOP))
# LOOP: the inner loop of RPL.
put(LOOP, "142" + "164" + "808C")

# DUP: a primitive code object (its prolog points just behind itself).
put(DUP, n(DUP + 5) + "8F" + n(SAVPTR) + "143" + "145" + "8F" + n(GETPTR) + "8D" + n(LOOP))
# BINT10: a system binary of value 10.
put(BINT10, n(0x02911) + n(10))

# RPL objects from 0x01000, back to back.
objects = []


def obj(text):
    objects.append(text)


def string(text):
    return n(0x02A2C) + n(5 + 2 * len(text)) + chars(text)


END = n(0x0312B)
HELLO_AT = 0x1800  # a string that the program points to
put(HELLO_AT, string("Hello, HP 48!"))

obj(n(0x02D9D)                                   # ::
    + n(BINT10)                                  #   BINT10, by name
    + n(DUP)                                     #   DUP, a primitive
    + n(0x02933) + real(0, "150000000000", "000")  # 1.5
    + n(0x02A74)                                 #   {
    + n(0x029BF) + n(ord("A"), 2)                #     CHR A
    + n(0x02E48) + n(6, 2) + chars("Zarnik")     #     ID Zarnik
    + END                                        #   }
    + n(HELLO_AT)                                #   a pointer to a string
    + END)                                       # ;
obj(string("ABC\\def\n"))
obj(n(0x02933) + real(9, "250000000000", "997"))             # -2.5E-3
obj(n(0x02977) + real(0, "200000000000", "000") + real(0, "300000000000", "000"))
obj(n(0x02A4E) + n(5 + 8) + n(0x1234ABCD, 8))                # hex string
obj(n(0x02AFC) + n(3, 2) + chars("Rad") + n(0x02933) + real(0, "314159265359", "000"))
obj(n(0x02E6D) + n(1, 2) + chars("x"))                        # LAM x
obj(n(0x02E92) + n(0x7A2, 3) + n(0x01F, 3))                   # ROM pointer
code = "142" + "164" + "808C"
obj(n(0x02DCC) + n(5 + len(code)) + code)                     # code object
# An 8 x 3 graphic: a small arrow, one byte per row.
rows = "18" + "3C" + "7E"
obj(n(0x02B1E) + n(15 + len(rows)) + n(3) + n(8) + rows)
obj(n(0x02A74) + END)                                         # { }

address = 0x1000
for text in objects:
    address = put(address, text)
assert address <= HELLO_AT, hex(address)

# The calculator's screen, 131 x 64 pixels: the header, four stack levels
# and the menu keys' labels, in the small font for the header and the menu
# and the large one for the stack.
SMALL = {
    "A": [".#.", "#.#", "###", "#.#", "#.#"], "C": [".##", "#..", "#..", "#..", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."], "E": ["###", "#..", "##.", "#..", "###"],
    "H": ["#.#", "#.#", "###", "#.#", "#.#"], "I": ["###", ".#.", ".#.", ".#.", "###"],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"], "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#.#", "###", "###", "#.#", "#.#"], "O": [".#.", "#.#", "#.#", "#.#", ".#."],
    "P": ["##.", "#.#", "##.", "#..", "#.."], "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "S": [".##", "#..", ".#.", "..#", "##."], "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"], "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
    "W": ["#.#", "#.#", "###", "###", "#.#"], "G": [".##", "#..", "#.#", "#.#", ".##"],
    "{": [".##", ".#.", "#..", ".#.", ".##"], "}": ["##.", ".#.", "..#", ".#.", "##."],
    " ": ["...", "...", "...", "...", "..."],
}
LARGE = {
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": [".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    ":": [".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."],
    "'": ["..#..", "..#..", ".#...", ".....", ".....", ".....", "....."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
}
WIDTH, HEIGHT = 131, 64
screen = [[0] * WIDTH for _ in range(HEIGHT)]


def text(x, y, string, font, ink=1):
    """Draws string with its top left corner at x, y; one blank column between glyphs."""
    for c in string:
        glyph = font[c]
        for dy, row in enumerate(glyph):
            for dx, pixel in enumerate(row):
                if pixel == "#":
                    screen[y + dy][x + dx] = ink
        x += len(glyph[0]) + 1


text(1, 0, "{ HOME }", SMALL)
for x in range(WIDTH):
    screen[7][x] = 1
levels = {4: "", 3: "", 2: "1.5", 1: "'ZARNIK'"}
for level, value in levels.items():
    y = 10 + 10 * (4 - level)
    text(0, y, "%d:" % level, LARGE)
    text(WIDTH - 6 * len(value) + 1, y, value, LARGE)
# Six menu labels, 21 pixels wide with a pixel between them: dark tabs with
# rounded upper corners and the label in light pixels.
for k, label in enumerate(["EDIT", "VIEW", "STK", "RCL", "PURG", "CLEAR"]):
    left = 22 * k
    for y in range(56, 64):
        for x in range(left, left + 21):
            screen[y][x] = 1
    screen[56][left] = screen[56][left + 20] = 0
    text(left + (21 - (4 * len(label) - 1)) // 2, 58, label, SMALL, ink=0)


def graphic_rows(pixels):
    """Each row from a byte boundary, pixel x in bit x % 4 of nibble x // 4."""
    digits = ""
    for row in pixels:
        nibbles = [0] * (2 * ((len(row) + 7) // 8))
        for x, pixel in enumerate(row):
            nibbles[x // 4] |= pixel << (x % 4)
        digits += "".join("0123456789ABCDEF"[v] for v in nibbles)
    return digits


rows = graphic_rows(screen)
put(0x2000, n(0x02B1E) + n(15 + len(rows)) + n(HEIGHT) + n(WIDTH) + rows)

with open("sample.dump", "w", newline="\n") as out:
    for line in range(SIZE // 16):
        out.write("%05X %s\n" % (16 * line, "".join(rom[16 * line:16 * line + 16])))
