#!/usr/bin/python3
"""Writes every copy of Pelkart's words from messages/catalogue.toml, the one
place they are written (English and Japanese, UTF-8):

- tools/reader_messages.h, whole: the reader check's words for a
  FelicaGetLastError number;
- the marked regions of vba/Pelkart.bas (the words for result codes, reader
  errors and PelkartLoad's results), vba/PelkartDecode.bas (the names of
  terminal and process types) and vba/PelkartExamples.bas (the examples' own
  words), ASCII: Pelkart.bas writes other characters as \\uXXXX escapes that
  its PelkartText decodes, PelkartDecode.bas as code points, the examples as
  ChrW(&HXXXX);
- the name tables of examples/card_text.h (the demo and the reader check);
- the marked tables of guide/README.md and guide/README.ja.md.

    scripts/messages.py            write every copy that differs
    scripts/messages.py --check    write nothing; list the copies that differ
                                   and exit 1 when there is one
    scripts/messages.py --root DIR the same for another checkout (tests)

A region runs from a line holding "BEGIN generated from messages/catalogue.toml"
to the next line holding "END generated", both kept; its name follows
"BEGIN generated from messages/catalogue.toml:". Only the standard library is
used (tomllib: Python 3.11).
"""
import argparse
import pathlib
import re
import sys
import tomllib

ROOT = pathlib.Path(__file__).resolve().parents[1]
CATALOGUE = "messages/catalogue.toml"
BEGIN = "BEGIN generated from messages/catalogue.toml"
END = "END generated"
LIBRARIES = ("any", "pcsc", "simulator")
# What a text may leave to be filled in when it is given, and what a name
# stands for in each copy (the [names.*] tables).
RUNTIME_FIELDS = {"detail", "hex", "number", "object", "arch", "reason"}
NAME_FIELDS = {"open", "close", "one_shot", "read_record"}
# What the examples fill in.
EXAMPLE_FIELDS = {"yen", "sheet", "minutes", "count", "number", "description", "idm", "gaps", "answer", "ledger",
                  "month", "cards"}
# What PelkartLoadMessage fills in.
LOAD_FIELDS = {"file", "folder", "pcsc", "bits", "arch", "code", "reader", "other", "left", "web", "synced"}
# How the guides' tables show what is filled in at run time.
GUIDE_FIELDS = {"detail": "ddd", "hex": "hh", "object": "o", "arch": "x64", "number": "n"}


class CatalogueError(Exception):
    pass


# ---- Reading the catalogue ----------------------------------------------------

def load(root):
    path = root / CATALOGUE
    with open(path, "rb") as f:
        catalogue = tomllib.load(f)
    check(catalogue)
    return catalogue


def fields(text):
    return set(re.findall(r"\{(\w+)\}", text))


def check(catalogue):
    """Refuses a catalogue that a copy would get wrong."""
    for section in ("load", "example"):
        keys = [entry.get("key") for entry in catalogue[section]]
        if len(keys) != len(set(keys)):
            raise CatalogueError(f"[[{section}]]: a key given twice")
    for target in ("vba", "cpp"):
        if set(catalogue["names"][target]) != NAME_FIELDS:
            raise CatalogueError(f"[names.{target}] must name exactly {sorted(NAME_FIELDS)}")
    sections = ("result", "reader", "reason", "terminal", "process", "load", "load_result", "example")
    singles = ("result_unknown", "reader_unknown")
    for section in sections + singles:
        entries = catalogue[section] if section in sections else [catalogue[section]]
        for n, entry in enumerate(entries):
            where = f"[[{section}]] {n + 1} ({entry.get('en', '')[:40]!r})"
            for language in ("en", "ja"):
                text = entry.get(language)
                if not isinstance(text, str) or not text:
                    raise CatalogueError(f"{where}: no {language}")
                allowed = {"load": LOAD_FIELDS, "load_result": set(),
                           "example": EXAMPLE_FIELDS}.get(section, RUNTIME_FIELDS | NAME_FIELDS)
                unknown = fields(text) - allowed
                if unknown:
                    raise CatalogueError(f"{where}: {language} names {sorted(unknown)}, which nothing fills in")
                if "\\u" in text:
                    raise CatalogueError(f"{where}: {language} holds \\u, which the VBA module would decode")
            if fields(entry["en"]) != fields(entry["ja"]):
                raise CatalogueError(f"{where}: en and ja fill in different fields")
            if section == "load" and not re.fullmatch(r"[a-z0-9_]+", entry.get("key", "")):
                raise CatalogueError(f"{where}: needs a key of a-z, 0-9 and _")
            if section == "example" and not re.fullmatch(r"[a-z0-9 -]+", entry.get("key", "")):
                raise CatalogueError(f"{where}: needs a key of a-z, 0-9, blanks and -")
            if not entry["en"].isascii():
                raise CatalogueError(f"{where}: en is not ASCII")
            if section == "reader":
                if entry.get("library") not in LIBRARIES:
                    raise CatalogueError(f"{where}: library must be one of {LIBRARIES}")
                kinds = entry.get("kind")
                if isinstance(kinds, list) and kinds and all(isinstance(k, int) for k in kinds):
                    pass
                elif not isinstance(kinds, int) or "number" not in entry:
                    raise CatalogueError(f"{where}: needs kind and number")
                if entry.get("part", "reason") != "reason":
                    raise CatalogueError(f"{where}: the only part is reason")
                if ("reason" in fields(entry["en"])) != ("part" in entry):
                    raise CatalogueError(f"{where}: {{reason}} goes with part = \"reason\"")
            if "when" in entry:
                expression(entry["when"], "vba")
            if section in ("reason",) and "when" not in entry:
                raise CatalogueError(f"{where}: needs when")


# ---- Conditions ---------------------------------------------------------------

TOKEN = re.compile(r"\s*(?:(0x[0-9A-Fa-f]+|\d+)|(detail|and|or|not|mod)\b|(<>|<=|>=|=|<|>|\(|\)))")


def expression(text, target):
    """A condition of `detail`, in VBA or C++."""
    out, tokens, at = [], [], 0
    words = {"vba": {"and": "And", "or": "Or", "not": "Not", "mod": "Mod"},
             "cpp": {"and": "&&", "or": "||", "not": "!", "mod": "%"}}[target]
    operators = {"vba": {}, "cpp": {"=": "==", "<>": "!="}}[target]
    while at < len(text.rstrip()):
        match = TOKEN.match(text, at)
        if not match or match.end() == at:
            raise CatalogueError(f"cannot read the condition {text!r} at {text[at:]!r}")
        number, word, operator = match.groups()
        tokens.append(match.group(0).strip())
        if number is not None:
            value = int(number, 0)
            out.append(f"&H{value:X}&" if target == "vba" and number.startswith("0x") else str(value))
        elif word is not None:
            out.append(words.get(word, word))
        else:
            out.append(operators.get(operator, operator))
        at = match.end()
    # Only what reads as a condition: try it as Python on a few details.
    python = " ".join({"=": "==", "<>": "!=", "mod": "%"}.get(t, t) for t in tokens)
    try:
        for detail in (0, 1, 29, 100, 999):
            eval(python, {"__builtins__": {}}, {"detail": detail})  # tokens checked above
    except SyntaxError:
        raise CatalogueError(f"cannot read the condition {text!r}") from None
    joined = " ".join(out)
    return joined.replace("( ", "(").replace(" )", ")").replace("! ", "!")


# ---- VBA --------------------------------------------------------------------

def vba_escaped(text):
    """text as Pelkart.bas keeps it: ASCII, every other character \\uXXXX."""
    out = []
    for character in text:
        code = ord(character)
        if code < 0x80:
            out.append(character)
        elif code > 0xFFFF:
            code -= 0x10000
            out.append(f"\\u{0xD800 + (code >> 10):04X}\\u{0xDC00 + (code & 0x3FF):04X}")
        else:
            out.append(f"\\u{code:04X}")
    return "".join(out)


def vba_assign(variable, text, indent, width=96):
    """Statements that set variable to text, in literals short enough to read
    and never more continuation lines than VBA takes."""
    text = text.replace('"', '""')
    pieces = []
    while text:
        cut = min(len(text), width)
        space = text.rfind(" ", width // 2, cut)
        if cut < len(text) and space > 0:
            cut = space + 1
        # Never cut inside a doubled quote or an escape.
        while cut < len(text) and (text[cut - 1] == '"' or "\\" in text[max(0, cut - 5):cut]):
            cut += 1
        pieces.append(text[:cut])
        text = text[cut:]
    if not pieces:
        pieces = [""]
    lines = []
    for start in range(0, len(pieces), 12):
        chunk = pieces[start:start + 12]
        head = f"{indent}{variable} = " + (f"{variable} & " if start else "")
        body = f' & _\n{indent}    '.join(f'"{piece}"' for piece in chunk)
        lines.append(head + body)
    return lines


def vba_text(entry, names):
    return (fill_names(entry["en"], names), fill_names(entry["ja"], names))


def fill_names(text, names):
    for name, value in names.items():
        text = text.replace("{" + name + "}", value)
    return text


def vba_pelkart(catalogue):
    names = catalogue["names"]["vba"]
    out = ["' The words for a result code, in English or Japanese (\"\" for a code the",
           "' catalogue does not hold).",
           "Private Function PelkartResultWords(ByVal resultCode As Long, ByVal japanese As Boolean) As String",
           "    Dim english As String, escaped As String",
           "    Select Case resultCode"]
    for entry in catalogue["result"]:
        out.append("        Case " + ", ".join(str(code) for code in entry["codes"]))
        english, japanese = vba_text(entry, names)
        out += vba_assign("english", english, " " * 12)
        out += vba_assign("escaped", vba_escaped(japanese), " " * 12)
    english, japanese = vba_text(catalogue["result_unknown"], names)
    out.append("        Case Else")
    out += vba_assign("english", english, " " * 12)
    out += vba_assign("escaped", vba_escaped(japanese), " " * 12)
    out += ["    End Select",
            "    PelkartResultWords = PelkartText(english, escaped, japanese)",
            "End Function",
            "",
            "' The words for a reader library's error, 1000 * kind + detail, while library",
            "' (\"pcsc\", \"simulator\" or another) is the reader library bound: the first",
            "' entry of the catalogue that fits, {reason} filled in; the words for a number",
            "' of no library known here where none fits.",
            "Private Function PelkartReaderWords(ByVal library As String, ByVal kind As Long, ByVal detail As Long, _",
            "                                    ByVal japanese As Boolean) As String",
            "    Dim english As String, escaped As String, reason As String"]
    out += vba_chain(catalogue["reason"], names, lambda e: expression(e["when"], "vba"))
    out.append("    reason = PelkartText(english, escaped, japanese)")
    out.append('    english = "": escaped = ""')

    def condition(entry):
        parts = []
        if entry["library"] != "any":
            parts.append(f'library = "{entry["library"]}"')
        parts.append(kind_condition(entry, "vba"))
        if "when" in entry:
            parts.append(f"({expression(entry['when'], 'vba')})")
        if "part" in entry:
            parts.append("Len(reason) > 0")
        return " And ".join(parts)

    out += vba_chain(catalogue["reader"], names, condition, catalogue["reader_unknown"])
    out += ["    PelkartReaderWords = Replace(PelkartText(english, escaped, japanese), \"{reason}\", reason)",
            "End Function",
            "",
            "' The words of PelkartLoadMessage by key, in English or Japanese, with their",
            "' {fields} to fill in.",
            "Private Function PelkartLoadWords(ByVal wordsKey As String, ByVal japanese As Boolean) As String",
            "    Dim english As String, escaped As String",
            "    Select Case wordsKey"]
    for entry in catalogue["load"]:
        out.append(f'        Case "{entry["key"]}"')
        out += vba_assign("english", entry["en"], " " * 12)
        out += vba_assign("escaped", vba_escaped(entry["ja"]), " " * 12)
    out += ["    End Select",
            "    PelkartLoadWords = PelkartText(english, escaped, japanese)",
            "End Function"]
    return out


def kind_condition(entry, target):
    """kind is entry's kind, or one of its kinds."""
    kinds = entry["kind"] if isinstance(entry["kind"], list) else [entry["kind"]]
    equal, either = ("=", " Or ") if target == "vba" else ("==", " || ")
    tests = [f"kind {equal} {kind}" for kind in kinds]
    return tests[0] if len(tests) == 1 else "(" + either.join(tests) + ")"


def vba_chain(entries, names, condition, otherwise=None):
    out = []
    for n, entry in enumerate(entries):
        out.append(f"    {'If' if n == 0 else 'ElseIf'} {condition(entry)} Then")
        english, japanese = vba_text(entry, names)
        out += vba_assign("english", english, " " * 8)
        out += vba_assign("escaped", vba_escaped(japanese), " " * 8)
    if otherwise is not None:
        out.append("    Else")
        english, japanese = vba_text(otherwise, names)
        out += vba_assign("english", english, " " * 8)
        out += vba_assign("escaped", vba_escaped(japanese), " " * 8)
    out.append("    End If")
    return out


def vba_chrw(text):
    """text as a VBA expression of ASCII literals and ChrW(&HXXXX): the
    examples module keeps no decoder of its own."""
    pieces, run = [], ""

    def literal(run):
        # A long run cut after a blank, so that no line runs on.
        while len(run) > 72 and run.rfind(" ", 0, 72) > 0:
            cut = run.rfind(" ", 0, 72) + 1
            pieces.append('"' + run[:cut].replace('"', '""') + '"')
            run = run[cut:]
        pieces.append('"' + run.replace('"', '""') + '"')

    for character in text:
        code = ord(character)
        if code < 0x80:
            run += character
            continue
        if run:
            literal(run)
            run = ""
        if code > 0xFFFF:
            code -= 0x10000
            pieces += [f"ChrW(&H{0xD800 + (code >> 10):04X})", f"ChrW(&H{0xDC00 + (code & 0x3FF):04X})"]
        else:
            pieces.append(f"ChrW(&H{code:04X})")
    if run or not pieces:
        literal(run)
    return pieces


def vba_statement(head, pieces, indent, width=112):
    """head followed by pieces joined with &, cut over lines; one statement."""
    lines, line = [], indent + head
    for n, piece in enumerate(pieces):
        joint = "" if n == 0 else " & "
        if n > 0 and len(line) + len(joint) + len(piece) + 4 > width:
            lines.append(line + " & _")
            line = indent + "    " + piece
        else:
            line += joint + piece
    lines.append(line)
    if len(lines) > 24:
        raise CatalogueError(f"a text too long for one VBA statement: {head}...")
    return lines


def vba_examples(catalogue):
    out = ["' The examples' own words, in English or (IN_JAPANESE) Japanese; the caller",
           "' puts its values in the place of each {name}.",
           "Private Function ExampleWords(ByVal wordsKey As String) As String",
           "    Select Case wordsKey"]
    for entry in catalogue["example"]:
        out.append(f'        Case "{entry["key"]}"')
        out += vba_statement("ExampleWords = ", vba_chrw(entry["en"]), " " * 12)
        out += vba_statement("If IN_JAPANESE Then ExampleWords = ", vba_chrw(entry["ja"]), " " * 12)
    out += ["    End Select", "End Function"]
    return out


def code_points(text):
    return " ".join(f"{ord(c):04X}" for c in text)


def vba_names(catalogue):
    out = []
    for section, function, byte, what in (("terminal", "PelkartMachineName", 0, "terminal (machine) type"),
                                          ("process", "PelkartProcessName", 1, "process type")):
        out += [f"' The name of a {what}, byte {byte} of a history block, as",
                "' commonly published; \"\" for a code not listed.",
                f"Public Function {function}(ByVal code As Long, Optional ByVal japanese As Boolean = False) As String",
                "    Dim english As String, points As String",
                "    Select Case code"]
        for entry in catalogue[section]:
            codes = ", ".join(f"&H{code:X}" for code in entry["codes"])
            out.append(f'        Case {codes}: english = "{entry["en"]}": points = "{code_points(entry["ja"])}"')
        out += ["    End Select",
                f"    If japanese Then {function} = FromCodePoints(points) Else {function} = english",
                "End Function",
                ""]
    return out[:-1]


# ---- C++ ----------------------------------------------------------------------

def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cpp_words(entry, names):
    return (f"japanese ? {cpp_string(fill_names(entry['ja'], names))}\n"
            f"                    : {cpp_string(fill_names(entry['en'], names))}")


def cpp_reader_messages(catalogue):
    names = catalogue["names"]["cpp"]
    out = ["// Generated by scripts/messages.py from messages/catalogue.toml: edit the",
           "// catalogue and run the script, not this file.",
           "//",
           "// What a FelicaGetLastError number means, in words a person can act on, in",
           "// English or Japanese (UTF-8), for the reader library bound: the package's",
           "// PC/SC reader library, the reader simulator, or another (Sony's), whose",
           "// numbers are given as they are.",
           "#pragma once",
           "",
           "#include <stdint.h>",
           "",
           "#include <string>",
           "",
           "namespace reader_messages {",
           "",
           "// One of two texts, by language.",
           "struct Words {",
           "    bool japanese;",
           "    const char* operator()(const char* english, const char* japanese_text) const {",
           "        return japanese ? japanese_text : english;",
           "    }",
           "};",
           "",
           "enum class Library { kPcsc, kSimulator, kOther };",
           "",
           "// text with every {name} of it replaced by value.",
           "inline std::string Filled(std::string text, const char* name, const std::string& value) {",
           "    const std::string field = std::string(\"{\") + name + \"}\";",
           "    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))",
           "        text.replace(at, field.size(), value);",
           "    return text;",
           "}",
           "",
           "// The words for last_error, FelicaGetLastError's number, while library is bound.",
           "inline std::string Describe(int32_t last_error, bool japanese = false, Library library = Library::kPcsc) {",
           "    const int32_t kind = last_error >= 0 ? last_error / 1000 : -1;",
           "    const int32_t detail = last_error >= 0 ? last_error % 1000 : 0;",
           "    const bool pcsc = library == Library::kPcsc;",
           "    const bool simulator = library == Library::kSimulator;",
           "    (void)pcsc;",
           "    (void)simulator;",
           "    const char* reason = nullptr;"]
    for n, entry in enumerate(catalogue["reason"]):
        out.append(f"    {'if' if n == 0 else 'else if'} ({expression(entry['when'], 'cpp')})")
        out.append(f"        reason = {cpp_words(entry, names)};")
    out.append("    const char* text = nullptr;")
    for n, entry in enumerate(catalogue["reader"]):
        parts = []
        if entry["library"] != "any":
            parts.append(entry["library"])
        parts.append(kind_condition(entry, "cpp"))
        if "when" in entry:
            parts.append(f"({expression(entry['when'], 'cpp')})")
        if "part" in entry:
            parts.append("reason != nullptr")
        out.append(f"    {'if' if n == 0 else 'else if'} ({' && '.join(parts)})")
        out.append(f"        text = {cpp_words(entry, names)};")
    out.append("    else")
    out.append(f"        text = {cpp_words(catalogue['reader_unknown'], names)};")
    out += ["    char hex[8];",
            "    static const char kDigits[] = \"0123456789ABCDEF\";",
            "    hex[0] = kDigits[(detail >> 4) & 15];",
            "    hex[1] = kDigits[detail & 15];",
            "    hex[2] = '\\0';",
            "    std::string words = Filled(text, \"reason\", reason != nullptr ? reason : \"\");",
            "    words = Filled(words, \"detail\", std::to_string(detail));",
            "    words = Filled(words, \"hex\", hex);",
            "    words = Filled(words, \"object\", std::to_string(detail / 100));",
            "    words = Filled(words, \"arch\", sizeof(void*) == 8 ? \"x64\" : \"x86\");",
            "    return Filled(words, \"number\", std::to_string(last_error));",
            "}",
            "",
            "}  // namespace reader_messages",
            ""]
    return "\n".join(out)


def cpp_escaped(text):
    return "".join(c if ord(c) < 0x80 else f"\\u{ord(c):04x}" for c in text)


def cpp_names(catalogue):
    out = []
    for section, array in (("terminal", "kTerminals"), ("process", "kProcesses")):
        out.append(f"constexpr CodeName {array}[] = {{")
        for entry in catalogue[section]:
            for code in entry["codes"]:
                out.append(f'    {{0x{code:02X}, "{entry["en"]}", "{cpp_escaped(entry["ja"])}"}},')
        out += ["};", ""]
    return out[:-1]


# ---- The guides ---------------------------------------------------------------

def guide_text(text, names, language):
    text = fill_names(text, names)
    for name, shown in GUIDE_FIELDS.items():
        text = text.replace("{" + name + "}", shown)
    return text.replace("|", "\\|")


def guide_reader_table(catalogue, library, language):
    names = catalogue["names"]["vba"]
    header = {"en": "| `FelicaGetLastError` | what `PelkartReaderMessage` says |",
              "ja": "| `FelicaGetLastError` | `PelkartReaderMessage` の言葉 |"}[language]
    out = [header, "|---|---|"]
    for entry in catalogue["reader"]:
        if entry["library"] != library:
            continue
        if "part" in entry:
            for reason in catalogue["reason"]:
                text = entry[language].replace("{reason}", reason[language])
                out.append(f"| `{entry['number']}{reason['number']}` | {guide_text(text, names, language)} |")
        else:
            number = entry["number"]
            shown = f"`{number}`" if re.fullmatch(r"[\dd o]+", number) else number
            out.append(f"| {shown} | {guide_text(entry[language], names, language)} |")
    return out


def guide_load_table(catalogue, language):
    header = {"en": "| `PelkartLoad` | meaning |", "ja": "| `PelkartLoad` の戻り値 | 意味と対処 |"}[language]
    return [header, "|---|---|"] + [f"| {entry['codes']} | {entry[language]} |" for entry in catalogue["load_result"]]


# ---- Regions ------------------------------------------------------------------

def replace_regions(text, regions, path):
    """text with each named region's lines between its markers replaced."""
    lines = text.split("\n")
    out, at, seen = [], 0, set()
    while at < len(lines):
        line = lines[at]
        out.append(line)
        at += 1
        if BEGIN not in line:
            continue
        name = line.split(BEGIN + ":", 1)[1].strip().rstrip("->").strip() if BEGIN + ":" in line else ""
        if name not in regions:
            raise CatalogueError(f"{path}: a region named {name!r}, which the script does not write")
        while at < len(lines) and END not in lines[at]:
            at += 1
        if at == len(lines):
            raise CatalogueError(f"{path}: the region {name!r} has no end")
        out += regions[name]
        seen.add(name)
    missing = set(regions) - seen
    if missing:
        raise CatalogueError(f"{path}: no region named {sorted(missing)}")
    return "\n".join(out)


def copies(catalogue, root):
    """{path: text} of every copy as the catalogue gives it."""
    result = {}

    def regions(path, named, crlf=False):
        text = (root / path).read_bytes().decode("utf-8")
        if crlf:
            text = text.replace("\r\n", "\n")
        new = replace_regions(text, named, path)
        result[path] = new.replace("\n", "\r\n") if crlf else new

    crlf = b"\r\n" in (root / "vba/Pelkart.bas").read_bytes()
    regions("vba/Pelkart.bas", {"words": vba_pelkart(catalogue)}, crlf)
    crlf = b"\r\n" in (root / "vba/PelkartDecode.bas").read_bytes()
    regions("vba/PelkartDecode.bas", {"names": vba_names(catalogue)}, crlf)
    regions("examples/card_text.h", {"names": cpp_names(catalogue)})
    crlf = b"\r\n" in (root / "vba/PelkartExamples.bas").read_bytes()
    regions("vba/PelkartExamples.bas", {"words": vba_examples(catalogue)}, crlf)
    for guide, language in (("guide/README.md", "en"), ("guide/README.ja.md", "ja")):
        regions(guide, {"pcsc errors": guide_reader_table(catalogue, "pcsc", language),
                        "simulator errors": guide_reader_table(catalogue, "simulator", language),
                        "load results": guide_load_table(catalogue, language)})
    result["tools/reader_messages.h"] = cpp_reader_messages(catalogue)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--root", type=pathlib.Path, default=ROOT)
    arguments = parser.parse_args()
    try:
        catalogue = load(arguments.root)
        wanted = copies(catalogue, arguments.root)
    except (CatalogueError, tomllib.TOMLDecodeError) as error:
        print(f"messages.py: {error}", file=sys.stderr)
        return 2
    differ = []
    for path, text in wanted.items():
        file = arguments.root / path
        have = file.read_bytes().decode("utf-8") if file.exists() else None
        if have == text:
            continue
        differ.append(path)
        if not arguments.check:
            file.write_bytes(text.encode("utf-8"))
    if arguments.check:
        for path in differ:
            print(f"{path} differs from what {CATALOGUE} gives: edit the catalogue and run scripts/messages.py",
                  file=sys.stderr)
        return 1 if differ else 0
    for path in differ:
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
