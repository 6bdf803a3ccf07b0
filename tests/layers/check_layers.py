#!/usr/bin/env python3
"""check_layers.py ROOT: every quoted #include of the sources under ROOT
against ROOT/LAYERS. Prints FILE:LINE for each include the rule file does not
allow and exits 1; exits 0 when all of them follow it."""
import os
import re
import sys

SOURCES = ('.cpp', '.h', '.cc', '.hpp', '.inc')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_rules(path):
    """folder -> set of what it may include ("*" for anything); errors."""
    rules, errors = {}, []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            folder, sep, allowed = line.partition(':')
            folder = folder.strip().rstrip('/')
            if not sep or not folder or '/' in folder:
                errors.append(f'LAYERS:{n}: expected "FOLDER: ALLOWED ..."')
                continue
            rules.setdefault(folder, set()).update(a.rstrip('/') for a in allowed.split())
    return rules, errors


def cycle(rules):
    """A pair of folders that reach each other through folder rules, or None."""
    edges = {f: {a for a in allowed if '/' not in a and a != '*' and a in rules}
             for f, allowed in rules.items()}
    for start in edges:
        seen, todo = set(), list(edges[start])
        while todo:
            f = todo.pop()
            if f == start:
                return start
            if f not in seen:
                seen.add(f)
                todo.extend(edges.get(f, ()))
    return None


def sources(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith('.') and not d.startswith('build'))
        for name in sorted(files):
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(top, name), root)


def resolve(root, rel, inc):
    """The root-relative path of a quoted include: beside the file, else from
    the root (the one include folder of the build); None when neither exists."""
    beside = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
    for cand in (beside, os.path.normpath(inc)):
        if os.path.isfile(os.path.join(root, cand)):
            return cand
    return None


def check(root):
    rules, errors = read_rules(os.path.join(root, 'LAYERS'))
    for folder in sorted(rules):
        if not os.path.isdir(os.path.join(root, folder)):
            errors.append(f'LAYERS: {folder}: no such folder')
    loop = cycle(rules)
    if loop:
        errors.append(f'LAYERS: {loop}: its includes come back to it; the layers must form an order')
    files = includes = 0
    for rel in sources(root):
        files += 1
        top = rel.split(os.sep)[0] if os.sep in rel else '.'
        allowed = rules.get(top)
        if allowed is None:
            errors.append(f'{rel}: folder {top}/ has no line in LAYERS')
            continue
        if '*' in allowed:
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                includes += 1
                target = resolve(root, rel, m.group(1))
                if target is None:
                    errors.append(f'{rel}:{n}: includes "{m.group(1)}", which is no file of the tree')
                    continue
                there = target.split(os.sep)[0]
                if there == top or there in allowed or target in allowed:
                    continue
                errors.append(f'{rel}:{n}: includes "{m.group(1)}": {top}/ may not include '
                              f'{there}/ (see LAYERS)')
    return errors, files, includes


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    errors, files, includes = check(sys.argv[1])
    for e in errors:
        print(e)
    if errors:
        return 1
    print(f'{includes} includes in {files} files follow LAYERS')
    return 0


if __name__ == '__main__':
    sys.exit(main())
