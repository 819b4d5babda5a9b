#!/usr/bin/env python3
"""zarnik --json on the bundled sample.

  json_test.py ZARNIK DUMP2ROM EXAMPLES SCHEMA WORKDIR

Runs every command that has records, on the sample, once as text and once
with --json: every line of the JSON output must be one object valid under
the schema, and the records must say what the text says (the text is
rebuilt from them, line by line, or its values compared). Also checks that
--json is refused outside -e and -f, and that the commands without records
fail on standard error and leave standard output empty.
"""

import json
import os
import re
import shutil
import subprocess
import sys

import jsonschema

ZARNIK, DUMP2ROM, EXAMPLES, SCHEMA, WORK = sys.argv[1:6]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
for name in ("ENTR48.ADD", "UENTR48.ADD"):
    shutil.copy(os.path.join(EXAMPLES, name), WORK)
subprocess.run([DUMP2ROM, os.path.join(EXAMPLES, "sample.dump"), os.path.join(WORK, "ROM48.BIN")], check=True)
with open(SCHEMA, encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
ENV = dict(os.environ, LC_ALL="C")


def run(*args):
    return subprocess.run([ZARNIK, *args], cwd=WORK, capture_output=True, env=ENV)


def records_of(command, *options):
    """The records of one command, each checked against the schema."""
    result = run(*options, "--json", "-e", command)
    if result.returncode != 0 or result.stderr:
        fail("%s: status %d, %r" % (command, result.returncode, result.stderr))
    records = []
    for line in result.stdout.decode("utf-8").splitlines():
        try:
            record = json.loads(line)
        except ValueError:
            fail("%s: not a JSON line: %r" % (command, line))
            continue
        for error in validator.iter_errors(record):
            fail("%s: %s: %s" % (command, line, error.message))
        records.append(record)
    if not records:
        fail("%s: no records" % command)
    return records


def text_of(command, *options):
    result = run(*options, "-e", command)
    if result.returncode != 0:
        fail("%s: status %d as text" % (command, result.returncode))
    return [line.rstrip() for line in result.stdout.decode("utf-8").splitlines()]


def instruction_line(r):
    return ("%s %-18s %s" % (r["address"], r["nibbles"], r["text"])).rstrip()


def context(r):
    if r["entry"] is None:
        return ""
    return "  ; " + r["entry"] + ("+%X" % r["offset"] if r["offset"] else "")


def same(command, want, got):
    if want != got:
        fail("%s: text and records differ:\n  text:    %r\n  records: %r" % (command, want, got))


def label_line(r):
    """The line that -l puts above an instruction, blanks made one; None
    when its address has no names and the analysis no label."""
    callers = r.get("callers", 0)
    said = " ; %d caller%s" % (callers, "s" if callers > 1 else "") if callers else ""
    if r["names"]:
        return " ".join([r["names"][0]] + [n.lstrip("=") for n in r["names"][1:]]) + ":" + said
    return r["label"] + ":" + said if r["label"] else None


def is_label(line):
    """A label line of -l: the names or the label, a colon, the count of
    callers where it has some."""
    return line.endswith(":") or re.search(r":   ; \d+ callers?$", line)


def check_labelled_listing(command):
    """-l: each label line rebuilt from the names or the analysis's label."""
    records = records_of(command, "-l")
    rebuilt = []
    for r in records:
        label = label_line(r)
        if label:
            rebuilt.append(label)
        rebuilt.append(instruction_line(r))
    same("-l " + command, [" ".join(line.split()) if is_label(line) else line for line in text_of(command, "-l")],
         rebuilt)
    if not any(r["label"] for r in records):
        fail("-l %s: no label of the analysis" % command)
    if not any(r.get("callers") for r in records):
        fail("-l %s: no routine with callers" % command)


def check_labelled_references(command):
    """-l: the references as without it, the label lines above them aside."""
    records = check_references(command, "-l")
    if all(r["proven"] for r in records) or not any(r["routine"] for r in records):
        fail("-l %s: nothing of the analysis in %r" % (command, records))


def check_listing(command):
    records = records_of(command)
    for r in records:
        split = r["mnemonic"] + (" " if r["operands"] else "") + r["operands"]
        if " ".join(r["text"].split()) != " ".join(split.split()) or r["operands"][:1] == " " or " " in r["mnemonic"]:
            fail("%s: %r is not %r and %r" % (command, r["text"], r["mnemonic"], r["operands"]))
        # The text names the target by its first name, or writes it as #ADDR.
        jumps = any(word.startswith("GO") for word in r["text"].split())
        if r["target"] is None:
            if jumps or r["target_names"]:
                fail("%s: %r without its target" % (command, r["text"]))
        elif r["text"].split()[-1] != (r["target_names"][0] if r["target_names"] else "#" + r["target"]):
            fail("%s: %r does not end with the target %s %r" % (command, r["text"], r["target"], r["target_names"]))
    same(command, text_of(command), [instruction_line(r) for r in records])
    return records


def check_references(command, *options):
    """With or without -l, the routine of the analysis as the context where
    it has one, else the entry, and the mark of what it does not prove."""
    records = records_of(command, *options)
    rebuilt = []
    for r in records:
        line = instruction_line(r) if r["kind"] == "code" else r["address"] + " " * 20 + r["text"]
        line += "  ; " + r["routine"] if r["routine"] else context(r)
        rebuilt.append(line + ("" if r["proven"] else " ?"))
    # The text pads a last name before the context; the records do not. The
    # label lines above the instructions under -l are those of D.
    text = [re.sub(r" +(  ; )", r"\1", line) for line in text_of(command, *options)[:-1] if not is_label(line)]
    same(" ".join(options + (command,)), text, rebuilt)
    return records


def check_names(command):
    records = records_of(command)
    same(command, text_of(command)[:-1],
         ["%s %s%s" % (r["address"] or "     ", r["mark"], r["name"]) for r in records])


def check_search(command):
    records = records_of(command)
    same(command, " ".join(text_of(command)).split(), [r["address"] for r in records])


HALF_BLOCKS = {(0, 0): " ", (1, 0): "\u2580", (0, 1): "\u2584", (1, 1): "\u2588"}


def check_graphic(command):
    (r,) = records_of(command)
    text = text_of(command)
    same(command, text[0], "Graphique de %d \u00d7 %d pixels" % (r["width"], r["height"]))
    rows = r["rows"]
    if len(rows) != r["whole_rows"] or any(len(row) != r["width"] for row in rows):
        fail("%s: %d rows of %r for %d whole rows of %d" % (command, len(rows), sorted({len(x) for x in rows}),
                                                              r["whole_rows"], r["width"]))
    lines = []
    for y in range(0, len(rows), 2):
        lower = rows[y + 1] if y + 1 < len(rows) else "0" * len(rows[y])
        lines.append("".join(HALF_BLOCKS[int(a), int(b)] for a, b in zip(rows[y], lower)).rstrip())
    same(command, text[1:1 + len(lines)], lines)
    return r


COMPOSITES = {"program", "list", "symbolic", "unit", "tagged", "directory", "library", "backup"}


def check_objects(command, walk):
    """Each record rebuilds its object's columns and text, found in the text
    in order; in a walk each top-level object ends where the next begins."""
    records = records_of(command)
    text = "\n".join(text_of(command))
    at = 0
    objects = [r for r in records if r["type"] == "object"]
    for r in objects:
        piece = "%s  %s  %s%s" % (r["address"], r["prolog"], "  " * r["depth"], r["text"])
        found = text.find(piece, at)
        if found < 0:
            fail("%s: %r not in the text after %d" % (command, piece, at))
            continue
        at = found + len(piece)
    # An object that holds none runs up to the next one shown.
    for r, after in zip(objects, objects[1:]):
        if r["kind"] not in COMPOSITES and int(r["address"], 16) + r["size"] != int(after["address"], 16):
            fail("%s: %s of %r nibbles, then %s" % (command, r["address"], r["size"], after["address"]))
    columns = len(re.findall(r"[0-9A-F]{5}  [0-9A-F]{5}  ", text))
    if columns != len(objects):
        fail("%s: %d objects in the text, %d records" % (command, columns, len(objects)))
    if walk:
        # The walk's own column repeats the address of each object it takes.
        top = re.findall(r"^([0-9A-F]{5}) \1  ", text, re.M)
        sizes = {}
        for r in objects:
            sizes.setdefault(r["address"], r["size"])
        for address, after in zip(top, top[1:]):
            if int(address, 16) + sizes.get(address, -1) != int(after, 16):
                fail("%s: %s of %r nibbles, then %s" % (command, address, sizes.get(address), after))
    return records


for command in ("D 0", "D 0 1D", "D SAVPTR 11C", "D 100 200", "D 0 2700"):
    check_listing(command)
calls = check_listing("D 0 1D")
if [r["target"] for r in calls if r["mnemonic"] == "GOSBVL"] != ["00100"] or \
        [r["target_names"] for r in calls if r["mnemonic"] == "GOSBVL"] != [["=SAVPTR"]]:
    fail("D 0 1D: the call of SAVPTR: %r" % [r for r in calls if r["mnemonic"] == "GOSBVL"])
if [r["names"] for r in check_listing("D 100 107")] != [["=SAVPTR"]]:
    fail("D 100 107: the names of SAVPTR's address")

for command in ("X LOOP", "X SAVPTR", "X 1800", "X FFFFF"):
    if command == "X FFFFF":
        result = run("--json", "-e", command)
        if result.stdout != b"" or result.returncode != 0:
            fail("X FFFFF: %r, status %d" % (result.stdout, result.returncode))
        continue
    check_references(command)
kinds = sorted({r["kind"] for r in check_references("X LOOP")})
if kinds != ["code", "pointer"]:
    fail("X LOOP: kinds %r" % kinds)

check_labelled_listing("D 0 120")
check_labelled_references("X SAVPTR")

for command in ("N", "N *PTR*", "N _*", "N =?UP"):
    check_names(command)

for command in ("S 0 1FFF 808C", 'S 0 1FFF "Hello', "S 0 1FFF 8F"):
    check_search(command)

check_graphic("G 2000")
check_graphic("G 1102")
png = check_graphic("G 1102 arrow.png 2")
if png["file"] != "arrow.png" or not os.path.exists(os.path.join(WORK, "arrow.png")):
    fail("G 1102 arrow.png 2: file %r" % png["file"])

check_objects("O 1000", walk=False)
check_objects("O 1052", walk=False)
walk = check_objects("R 1000", walk=True)
if not {"program", "string", "real", "pointer", "end", "code", "graphic"} <= {r["kind"] for r in walk}:
    fail("R 1000: kinds %r" % sorted({r["kind"] for r in walk}))

def check_routine(command):
    (r,) = records_of(command)
    text = text_of(command)
    branch = lambda b, right: "%s  %-10s %s" % (b["from"], {"call": "appel", "jump": "saut"}.get(b["kind"], "saut cond."),
                                                 right)
    rebuilt = ["Routine %s : %s-%s, %d instruction%s" % (r["name"], r["first"], r["last"], r["instructions"],
                                                       "s" if r["instructions"] > 1 else ""),
               "Appelée par : %d" % len(r["callers"])]
    rebuilt += ["  " + branch(b, b["routine"]).rstrip() for b in r["callers"]]
    rebuilt += ["Appelle : %d" % len(r["calls"])]
    rebuilt += ["  " + branch(b, b["name"] or b["to"]) for b in r["calls"]]
    rebuilt += ["Sauts calculés : %d" % len(r["computed_jumps"])] + ["  " + a for a in r["computed_jumps"]]
    same(command, text, rebuilt)


check_routine("F SAVPTR")
check_routine("F 0")
(analysis,) = records_of("F")
summary = text_of("F")
counts = [line for line in summary if not line.startswith("  ")]
numbers = [int(n) for n in re.findall(r"(?<![,\d])\d+(?![,\d])", "\n".join(counts))]
want = [analysis[k] for k in ("nibbles", "instructions", "code_nibbles", "routines", "labels", "objects",
                              "object_nibbles", "libraries", "command_objects", "computed_jumps")] + [len(analysis["tables"]), len(analysis["no_return"])]
want += [analysis[k] for k in ("outside", "unknown_nibbles", "zero_fill_nibbles")] + [len(analysis["conflicts"])]
if numbers != want:
    fail("F: the text's counts %r, the record's %r" % (numbers, want))
kinds = {"instruction middle": "le milieu d'une instruction", "onto object": "du code sur un objet RPL"}
rebuilt = ["  %s  %d × %d quartets, lue en %s" % (t["address"], t["count"], t["entry"], t["from"]) for t in analysis["tables"]]
rebuilt += ["  %s  %s" % (r["address"], r["name"]) for r in analysis["no_return"]]
rebuilt += ["  %s : chevauche l'objet %s" % (c["at"], c["from"]) if c["kind"] == "objects overlap" else
            "  %s depuis %s : %s" % (c["at"], c["from"], kinds[c["kind"]]) if c["from"] else
            "  %s (point de départ) : %s" % (c["at"], kinds[c["kind"]]) for c in analysis["conflicts"]]
same("F", [line for line in summary if line.startswith("  ")], rebuilt)
if [r["type"] for r in records_of("F 1000")] != ["note"]:
    fail("F 1000: no note")

# The user's notes: L's records, and the names and comments of the notes in
# those of D, O, R, X and N wherever the text shows them.
with open(os.path.join(WORK, "ROM48.BIN.notes"), "w", encoding="utf-8") as f:
    f.write("00009\tcallsave\tthe call\r\n00009\t\tits second line\n01000\tprog1\n0100A\t\tthe dup\n"
            "00100\tmysav\n00E05\t\t\"quoted\" \\ and \u00e9\n00170\t\n")
notes = records_of("L")
want = [{"type": "user_note", "address": "00009", "name": "callsave", "comments": ["the call", "its second line"]},
        {"type": "user_note", "address": "00100", "name": "mysav", "comments": []},
        {"type": "user_note", "address": "00E05", "name": None, "comments": ['"quoted" \\ and \u00e9']},
        {"type": "user_note", "address": "01000", "name": "prog1", "comments": []},
        {"type": "user_note", "address": "0100A", "name": None, "comments": ["the dup"]}]
if notes != want:
    fail("L: %r" % notes)
rebuilt = []
for r in notes:
    name = "~" + r["name"] if r["name"] else ""
    if not r["comments"]:
        rebuilt.append(r["address"] + " " + name)
    for k, comment in enumerate(r["comments"]):
        rebuilt.append("%s %-13s ; %s" % (r["address"], name if k == 0 else "", comment))
same("L", text_of("L")[:-1], rebuilt)


def with_comments(records):
    """The text that D and X give: each record's comments on lines of their own above its line."""
    return [line for r in records for line in ["; " + c for c in r.get("comments", [])] + [instruction_line(r)]]


listing = records_of("D 0 1D")
same("D 0 1D with notes", text_of("D 0 1D"), with_comments(listing))
if [r["target_names"] for r in listing if r["mnemonic"] == "GOSBVL"] != [["=SAVPTR", "~mysav"]] or \
        "comments" in listing[0]:
    fail("D 0 1D with notes: %r" % listing)
labelled = records_of("D 0 1D", "-l")
if [r["names"] for r in labelled if r["address"] == "00009"] != [["~callsave"]] or \
        [r["label"] for r in labelled if r["address"] == "00009"] != [None]:
    fail("-l D 0 1D with notes: %r" % labelled)
references = records_of("X SAVPTR")
rebuilt = []
for r in references:
    rebuilt += ["; " + c for c in r.get("comments", [])]
    line = instruction_line(r) if r["kind"] == "code" else r["address"] + " " * 20 + r["text"]
    line += "  ; " + r["routine"] if r["routine"] else context(r)
    rebuilt.append(line + ("" if r["proven"] else " ?"))
same("X SAVPTR with notes", [re.sub(r" +(  ; )", r"\1", line) for line in text_of("X SAVPTR")[:-1]], rebuilt)
if [r.get("comments") for r in references] != [["the call", "its second line"], None, ['"quoted" \\ and \u00e9'],
                                              None, None]:
    fail("X SAVPTR with notes: %r" % references)
for command in ("O 1000", "R 1000 104D"):
    records = records_of(command)
    text = "\n".join(text_of(command))
    for r in records:
        if r["type"] != "object" or "comments" not in r:
            continue
        walk_column = "%s " % r["address"] if command[0] == "R" and r["depth"] == 0 else ""
        shown = "".join("; " + c + "\n" for c in r["comments"]) + walk_column + \
            "%s  %s  %s%s" % (r["address"], r["prolog"], "  " * r["depth"], r["text"])
        if shown not in text:
            fail("%s with notes: %r not in the text" % (command, shown))
    if [r["names"] for r in records if r.get("address") == "01000"][:1] != [["~prog1"]] or \
            [(r["address"], r["comments"]) for r in records if "comments" in r] != [("0100A", ["the dup"])]:
        fail("%s with notes: %r" % (command, records))
check_names("N ~*")
if [r["mark"] + r["name"] for r in records_of("N *sav*")] != ["~callsave", "_D0SAVE", "~mysav", "_PTRSAVE", "=SAVPTR"]:
    fail("N *sav* with notes: %r" % records_of("N *sav*"))
# L and C that change a note print nothing under --json either.
changed = run("--json", "-e", "C 20 new comment", "-e", "L 20 newname")
if changed.returncode != 0 or changed.stdout or changed.stderr:
    fail("C and L under --json: %r" % (changed,))
if [r for r in records_of("L") if r["address"] == "00020"] != \
        [{"type": "user_note", "address": "00020", "name": "newname", "comments": ["new comment"]}]:
    fail("L after C and L under --json: %r" % records_of("L"))
os.remove(os.path.join(WORK, "ROM48.BIN.notes"))

# Names that hold a C0 control, a C1 control (U+009B, CSI) and a byte that is
# no UTF-8: every record gives a name in one form, as the entries file holds
# it, the bad byte as U+FFFD, whatever the command; the text shows them
# escaped, none of the three bytes as itself.
HOSTILE = {b"=SAVPTR": (b"=SAV\x01PTR", "=SAV\x01PTR"), b"=GETPTR": (b"=GET\xc2\x9bPTR", "=GET\u009bPTR"),
           b"=LOOP": (b"=LO\xffOP", "=LO\ufffdOP"), b"=PTRSAVE": (b"=PTR\xc2\x9bSAVE", "_PTR\u009bSAVE")}
hostile = WORK + "-names"
shutil.rmtree(hostile, ignore_errors=True)
shutil.copytree(WORK, hostile)
for name in ("ENTR48.ADD", "UENTR48.ADD"):
    path = os.path.join(hostile, name)
    with open(path, "rb") as f:
        data = f.read()
    for plain, (spoilt, _) in HOSTILE.items():
        data = data.replace(plain + b" ", spoilt + b" ")
    with open(path, "wb") as f:
        f.write(data)
for stale in os.listdir(hostile):
    if stale.endswith(".IDX") or stale.endswith(".notes"):
        os.remove(os.path.join(hostile, stale))
WORK = hostile  # run() and records_of() read it at each call
SAV, GET, LOOP, PTRSAVE = (json_name for _, json_name in HOSTILE.values())
for command, options in (("N *", ()), ("D 0 300", ("-l",)), ("X 140", ("-l",)), ("X 200", ()), ("F 100", ())):
    text = run(*options, "-e", command).stdout
    for raw in (b"\x01", b"\x9b", b"\xff"):
        if raw in text:
            fail("%s with hostile names: %r in the text" % (command, raw))
names = {r["mark"] + r["name"]: r["address"] for r in records_of("N *")}
if [names.get(n) for n in (SAV, GET, LOOP, PTRSAVE)] != ["00100", "00140", "00200", "00170"]:
    fail("N * with hostile names: %r" % names)
listing = {r["address"]: r for r in records_of("D 0 300", "-l")}
if [listing[a]["names"] for a in ("00100", "00140", "00200", "00170")] != [[SAV], [GET], [LOOP], [PTRSAVE]] or \
        listing["00174"]["target_names"] != [LOOP] or listing["00170"]["target_names"] != [SAV]:
    fail("D 0 300 with hostile names: %r" % listing)
if listing["00174"]["text"] != "GOVLNG =LO\\FFOP":
    fail("D 0 300 with hostile names, its text: %r" % listing["00174"]["text"])
if {(r["target_names"][0], r["entry"]) for r in records_of("X 200") if r["kind"] == "code"} != \
        {(LOOP, PTRSAVE), (LOOP, "=DUP")}:
    fail("X 200 with hostile names: %r" % records_of("X 200"))
if [(r["target_names"], r["routine"].split("+")[0]) for r in records_of("X 140", "-l")] != [([GET], "=DUP")]:
    fail("X 140 with hostile names: %r" % records_of("X 140", "-l"))
routine = records_of("F 100")[0]
if routine["name"] != SAV:
    fail("F 100 with hostile names: %r" % routine)

# The failures stay text, on standard error; a command without records is one.
for args, status, errors in (
        (["--json"], 2, b"zarnik: --json ne va qu'avec -e ou -f\nUsage : zarnik"),
        (["--json", "--atlas", "a"], 2, b"zarnik: --json ne va qu'avec -e ou -f\n"),
        (["--json", "-e", "M 0"], 1, b"Erreur: pas de sortie JSON pour M\n"),
        (["--json", "-e", "?"], 1, b"Erreur: pas de sortie JSON pour ?\n"),
        (["--json", "-e", "V 0"], 1, b"Erreur: pas de sortie JSON pour V\n"),
        (["--json", "-e", "D 0 2", "-e", "//"], 1, b"Erreur: pas de sortie JSON pour //\n"),
        (["--json", "-e", "D NOSUCH"], 1, b"Symbole NOSUCH inconnu\n"),
        (["--json", "-e", "G 1000"], 1, b"Erreur: pas de graphique en 01000\n")):
    result = run(*args)
    if result.returncode != status or not result.stderr.startswith(errors):
        fail("%r: status %d, %r" % (args, result.returncode, result.stderr))
    if args[-1] != "//" and result.stdout != b"":
        fail("%r: standard output %r" % (args, result.stdout))

if failures:
    sys.exit("%d failures" % len(failures))
print("ok")
