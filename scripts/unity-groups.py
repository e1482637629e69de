#!/usr/bin/python3
"""Groups sources for a unity build: scripts/unity-groups.py BATCH INCLUDE_DIRS SOURCE...
or, for several targets at once, scripts/unity-groups.py BATCH --requests FILE.

INCLUDE_DIRS: the folders quoted includes are found in, joined by ":". FILE holds a block per
target: a line "@TARGET INCLUDE_DIRS", then the target's sources, one a line.

Prints one line per .cpp source, "SOURCE;GROUP" (with --requests "TARGET;SOURCE;GROUP"). Sources of one folder share groups of up to
BATCH. Two sources that define the same name at the top of the file (a file-local helper,
constant, class, enumerator, macro or using-declaration) never share a group, nor does a source
follow one that defines a name it or its headers use: in one unit the two would clash, or
worse, the later file's call would pick the earlier one's helper as an overload. Nor does a
source follow one whose headers declare at their top a name the source defines at its own
(other than what its own headers declare, which it implements): a file-local enumerator
`Category` after a header's `struct Category` is ambiguous. So the unity build compiles what the
sources say one by one."""
import os
import re
import sys

# Definitions that start a line at the top of a file (namespaces are not indented here).
KEYWORD_TYPE = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:class|struct|union|enum(?:\s+class)?)\s+(\w+)")
DEFINE = re.compile(r"^#\s*define\s+(\w+)")
USING = re.compile(r"^using\s+(?:(\w+)\s*=|(?!namespace\b)[\w:]*::(\w+)\s*;)")
LOGGING_CATEGORY = re.compile(r"^Q_(?:DECLARE_)?LOGGING_CATEGORY\(\s*(\w+)")
# A type's meta-type declared twice in one unit is a redefinition.
METATYPE = re.compile(r"^(Q_DECLARE_METATYPE\(.*\))")
# "Type name(" or "Type name =" / "Type name{" / "Type name[", not "Type Scope::name(".
DECLARATION = re.compile(r"^(?!(?:return|namespace|using|typedef|template|public|private|"
                         r"protected|case|default|else|if|for|while|switch|do|Q_\w+)\b)"
                         r"[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([A-Za-z_]\w*)\s*(?:\(|=|\{|\[|;)")
LINE_COMMENT = re.compile(r"//.*")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)
STRING = re.compile(r'"(?:\\.|[^"\\])*"')
PLAIN_ENUM = re.compile(r"^enum(?!\s+class|\s+struct)\b[^{;]*\{")
ENUMERATOR = re.compile(r"^\s*([A-Za-z_]\w*)\s*(?:=[^,]*)?,?\s*$")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")


USING_NAMESPACE = " using namespace "  # a source after it must say the same itself
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
header_memo = {}


def header_identifiers(path, roots, seen):
    """Every identifier of the project headers `path` includes, followed through their includes
    (a header's names reach the unit wherever a later source includes it)."""
    found = set()
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return found
    for name in INCLUDE.findall(text):
        for root in [os.path.dirname(path)] + roots:
            header = os.path.normpath(os.path.join(root, name))
            if os.path.isfile(header):
                if header not in seen:
                    seen.add(header)
                    key = (header, tuple(roots))
                    if key not in header_memo:
                        with open(header, encoding="utf-8", errors="replace") as f:
                            own = set(IDENTIFIER.findall(BLOCK_COMMENT.sub("", f.read())))
                        header_memo[key] = own | header_identifiers(header, roots, set(seen))
                    found |= header_memo[key]
                break
    return found


includes_memo = {}
top_memo = {}


def included_headers(path, roots):
    """The project headers `path` includes directly."""
    key = (path, tuple(roots))
    if key not in includes_memo:
        found = []
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            text = ""
        for name in INCLUDE.findall(text):
            for root in [os.path.dirname(path)] + roots:
                header = os.path.normpath(os.path.join(root, name))
                if os.path.isfile(header):
                    found.append(header)
                    break
        includes_memo[key] = found
    return includes_memo[key]


def header_top_names(path, roots):
    """The names the project headers `path` includes (followed through their includes) declare
    at their top: a later source of the unit that defines one of them at its own top makes the
    two ambiguous."""
    found = set()
    seen = set()
    pending = list(included_headers(path, roots))
    while pending:
        header = pending.pop()
        if header in seen:
            continue
        seen.add(header)
        if header not in top_memo:
            top_memo[header] = top_names(header)
        found |= top_memo[header]
        pending.extend(included_headers(header, roots))
    return found


def without_template_head(line):
    """`template <...> int f(...)` read as `int f(...)`."""
    if not line.startswith("template"):
        return line
    start = line.find("<")
    if start < 0:
        return line
    depth = 0
    for index in range(start, len(line)):
        depth += {"<": 1, ">": -1}.get(line[index], 0)
        if depth == 0:
            return line[index + 1 :].lstrip() or line
    return line


def top_names(path):
    """The names a file defines at its top."""
    return scan(path)[0]


def read_names(path, roots):
    """The names a source defines at its top, every identifier it and its project headers
    mention, and the names those headers declare at their top."""
    names, used = scan(path)
    return names, used | header_identifiers(path, roots, set()), header_top_names(path, roots)


def scan(path):
    """The names a file defines at its top, and every identifier it mentions."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return set(), set()
    text = BLOCK_COMMENT.sub("", text)
    names = set()
    used = set()
    in_enum = False
    for line in text.splitlines():
        line = STRING.sub('""', LINE_COMMENT.sub("", line)).rstrip()
        used.update(IDENTIFIER.findall(line))
        if in_enum:
            # An unscoped enum's enumerators are names of the file's top too.
            if line.lstrip().startswith("}"):
                in_enum = False
            else:
                for part in line.split(","):
                    match = ENUMERATOR.match(part)
                    if match:
                        names.add(match.group(1))
            continue
        if not line or line[0].isspace() or line[0] in "{}":
            continue
        line = without_template_head(line)
        if line.startswith("using namespace"):
            # Everything after it in the unit looks names up in that namespace too.
            names.add(USING_NAMESPACE + line[len("using namespace"):].strip(" ;"))
        if PLAIN_ENUM.match(line):
            in_enum = "}" not in line
        for pattern in (KEYWORD_TYPE, DEFINE, USING, LOGGING_CATEGORY, METATYPE, DECLARATION):
            match = pattern.match(line)
            if match:
                names.add(next(group for group in match.groups() if group))
                break
    return names, used


def group_sources(batch, roots, sources):
    """(source, group) for each .cpp source of one target."""
    groups = {}  # folder -> list of (names defined, number of sources, names its headers declare)
    for source in sources:
        if not source.endswith(".cpp"):
            continue
        folder = os.path.dirname(source)
        names, used, headers = read_names(source, roots)
        chosen = None
        for index, (defined, count, declared) in enumerate(groups.setdefault(folder, [])):
            usings = {name for name in defined if name.startswith(USING_NAMESPACE)}
            clash = (defined - usings) & (used | names) or (names - usings - headers) & declared
            if count < batch and not clash and usings <= names:
                chosen = index
                break
        if chosen is None:
            groups[folder].append((set(), 0, set()))
            chosen = len(groups[folder]) - 1
        defined, count, declared = groups[folder][chosen]
        groups[folder][chosen] = (defined | names, count + 1, declared | headers)
        key = re.sub(r"\W", "_", folder.strip("/"))[-60:]
        yield source, f"{key}_{chosen}"


def split_roots(text):
    return [root for root in text.split(":") if root]


def main():
    batch = max(1, int(sys.argv[1]))
    if sys.argv[2] == "--requests":
        requests = []  # (target, roots, sources)
        with open(sys.argv[3], encoding="utf-8") as f:
            for line in f.read().splitlines():
                if line.startswith("@"):
                    target, _, roots = line[1:].partition(" ")
                    requests.append((target, split_roots(roots), []))
                elif line and requests:
                    requests[-1][2].append(line)
        for target, roots, sources in requests:
            # What a header brings depends on the headers read before it: each target starts
            # afresh, as it would alone.
            header_memo.clear()
            for source, group in group_sources(batch, roots, sources):
                print(f"{target};{source};{group}")
        return
    for source, group in group_sources(batch, split_roots(sys.argv[2]), sys.argv[3:]):
        print(f"{source};{group}")


if __name__ == "__main__":
    main()
