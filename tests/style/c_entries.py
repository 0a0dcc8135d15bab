#!/usr/bin/python3
"""Every function of ours that C calls (handed to GLib, GTK, WebKit, D-Bus, X11, SQLite or
pthreads) runs its body through guard_c_callback or is noexcept, and docs/architecture.md lists
each, under the same heading, in its table of C entries. A lambda handed to C is refused: it
has no name to be listed by.

    c_entries.py <source root>
"""

import re
import sys
from pathlib import Path

# Calls into C libraries, by their names' prefixes.
C_CALL = re.compile(r"\b(?:g_|gtk_|gdk_|webkit_|soup_|dbusmenu_|sqlite3_|pthread_|X[A-Z])\w*\s*\(")
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype"}
TABLE_START = "<!-- C entries: kept whole by tests/style/c_entries.py -->"


def blank_comments_and_strings(text):
    """The code with comments and literals turned into spaces, so offsets stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i) + 2
        elif text.startswith('R"', i) and not re.match(r"\w", text[i - 1 : i]):
            delimiter = text[i + 2 : text.index("(", i)]
            end = text.index(")" + delimiter + '"', i) + len(delimiter) + 2
        elif text[i] == "'" and i > 0 and text[i - 1].isdigit():
            end = i + 1  # a digit separator
        elif text[i] in "\"'":
            end = i + 1
            while text[end] != text[i]:
                end += 2 if text[end] == "\\" else 1
            end += 1
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:end]))
        i = end
    return "".join(out)


def closing(code, start, open_char, close_char):
    """The offset just past the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, len(code)):
        if code[i] == open_char:
            depth += 1
        elif code[i] == close_char:
            depth -= 1
            if depth == 0:
                return i + 1
    raise ValueError(f"unbalanced {open_char} at offset {start}")


def arguments(code, start):
    """The top-level items of the call or the list whose bracket opens at `start`."""
    close = {"(": ")", "{": "}"}[code[start]]
    inside = code[start + 1 : closing(code, start, code[start], close) - 1]
    parts, depth, last = [], 0, 0
    for i, c in enumerate(inside):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(inside[last:i].strip())
            last = i + 1
    parts.append(inside[last:].strip())
    return parts


def definitions(code):
    """name -> (qualifiers after the parameters, body) for every function defined here."""
    found = {}
    for match in re.finditer(r"\b([A-Za-z_]\w*)\s*\(", code):
        name = match.group(1)
        before = code[: match.start()].rstrip()
        # A definition's name follows its type or its class; a member's in a constructor's
        # list follows a colon or a comma.
        if name in NOT_FUNCTIONS or not (before.endswith("::") or re.search(r"[\w*&>]$", before)):
            continue
        after = closing(code, match.end() - 1, "(", ")")
        qualifiers = re.match(r"[\s\w:<>*&,]*?(?:->[^{;]*)?\{", code[after:])
        if not qualifiers or re.search(r"[=;]", qualifiers.group(0)):
            continue
        body_start = after + qualifiers.end() - 1
        found[name] = (qualifiers.group(0), code[body_start : closing(code, body_start, "{", "}")])
    return found


def entries_of(path, root, problems):
    """{name: "guarded" or "noexcept"} for the functions this file hands to C."""
    code = blank_comments_and_strings(path.read_text())
    defined = definitions(code)
    handed = set()
    for match in re.finditer(r"\bG_CALLBACK\s*\(\s*&?([\w:]+)\s*\)", code):
        handed.add(match.group(1).split("::")[-1])
    for match in C_CALL.finditer(code):
        for argument in arguments(code, match.end() - 1):
            if argument.startswith("["):
                line = code.count("\n", 0, match.start()) + 1
                problems.append(f"{path.relative_to(root)}:{line}: a lambda handed to C: name it")
            elif re.fullmatch(r"&?[A-Za-z_][\w:]*", argument):
                name = argument.lstrip("&").split("::")[-1]
                if name in defined:
                    handed.add(name)
    # Tables of C types, such as a D-Bus vtable.
    for match in re.finditer(r"\b(?:G[A-Z]|X[A-Z]|sqlite3_)\w*\s+\w+\s*=?\s*\{", code):
        for argument in arguments(code, match.end() - 1):
            name = argument.lstrip("&").split("::")[-1]
            if re.fullmatch(r"&?[A-Za-z_][\w:]*", argument) and name in defined:
                handed.add(name)
    entries = {}
    for name in sorted(handed):
        if name not in defined:
            problems.append(f"{path.relative_to(root)}: {name} is handed to C, defined elsewhere")
            continue
        qualifiers, body = defined[name]
        if "guard_c_callback" in body:
            entries[name] = "guarded"
        elif re.search(r"\bnoexcept\b", qualifiers):
            entries[name] = "noexcept"
        else:
            entries[name] = "neither"
            problems.append(
                f"{path.relative_to(root)}: {name} is handed to C, neither through "
                "guard_c_callback nor noexcept"
            )
    return entries


def listed(architecture):
    """{(file, name): kind} from the table in docs/architecture.md."""
    lines = architecture.read_text().splitlines()
    if TABLE_START not in lines:
        return None
    rows = {}
    for line in lines[lines.index(TABLE_START) + 1 :]:
        if not line.startswith("|"):
            if rows:
                break
            continue
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        for kind, cell in (("guarded", cells[1]), ("noexcept", cells[2])):
            for name in re.findall(r"`(\w+)`", cell):
                rows[(cells[0].strip("`"), name)] = kind
    return rows


def main():
    root = Path(sys.argv[1]).resolve()
    problems = []
    found = {}
    for path in sorted((root / "src").rglob("*.[ch]pp")):
        for name, kind in entries_of(path, root, problems).items():
            found[(str(path.relative_to(root / "src")), name)] = kind
    rows = listed(root / "docs" / "architecture.md")
    if rows is None:
        problems.append(f"docs/architecture.md has no table of C entries after {TABLE_START}")
        rows = {}
    for key in sorted(found.keys() - rows.keys()):
        if found[key] != "neither":
            problems.append(f"{key[0]}: {key[1]} ({found[key]}) is not in the table")
    for key in sorted(rows.keys() - found.keys()):
        problems.append(f"docs/architecture.md lists {key[0]}: {key[1]}, which C is not handed")
    for key in sorted(found.keys() & rows.keys()):
        if found[key] != rows[key] and found[key] != "neither":
            problems.append(f"{key[0]}: {key[1]} is {found[key]}, listed as {rows[key]}")
    for problem in problems:
        print(problem)
    print(f"{len(found)} C entries, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
