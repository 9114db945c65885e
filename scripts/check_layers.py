#!/usr/bin/env python3
"""Checks the include graph against engine/LAYERS: no file includes a header of
a layer below its own in that list (the list is bottom-up), so the graph of
layers has no cycle; the front ends (cli/, workbench/) include only public
headers. Tests (files ending in _test.cpp, and tests/) may include any layer.
Given a build folder, it also checks the layers' object files: no layer uses a
symbol that only a layer above it defines.
Prints every offending include and exits 1 when there is one."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def layers():
    order = []
    with open(os.path.join(ROOT, 'engine', 'LAYERS')) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith('#'):
                order.append(line.split()[0])
    return order


def layer_of(path, order):
    best = None
    for i, folder in enumerate(order):
        if path == folder or path.startswith(folder + '/'):
            if best is None or len(folder) > len(order[best]):
                best = i
    return best


def resolve(included, including):
    """The repository path of an included header, or None for a system header."""
    for base in (ROOT, os.path.join(ROOT, 'engine', 'include'), os.path.dirname(os.path.join(ROOT, including))):
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, ROOT)
    return None


def symbol_problems(build, order):
    """With a build folder: no layer's objects call a function that only a layer
    above defines (a declaration placed below its definition's layer)."""
    import subprocess
    names = {'engine/base': 'base', 'files': 'files', 'engine/model': 'model',
             'engine/diagnostics': 'diagnostics', 'engine/program': 'program',
             'engine/compiler': 'compiler', 'engine/runtime': 'runtime', 'engine/object': 'object'}
    defined, undefined = {}, {}
    for folder, name in names.items():
        objects = []
        for d, _, files in os.walk(os.path.join(build, 'CMakeFiles', f'morvane_{name}.dir')):
            objects += [os.path.join(d, f) for f in files if f.endswith('.o')]
        if not objects:
            return [f'no objects of the layer {folder} under {build}']
        out = subprocess.run(['nm', '--defined-only', '-g'] + objects, capture_output=True, text=True).stdout
        defined[folder] = {l.split()[-1] for l in out.splitlines() if len(l.split()) == 3 and l.split()[1] in 'TWDBRVu'}
        out = subprocess.run(['nm', '-u'] + objects, capture_output=True, text=True).stdout
        undefined[folder] = {l.split()[-1] for l in out.splitlines() if l.strip().startswith('U ')}
    problems = []
    for folder in names:
        mine = order.index(folder)
        below = set().union(*(defined[f] for f in names if order.index(f) <= mine))
        for sym in sorted(undefined[folder] - below):
            for f in names:
                if order.index(f) > mine and sym in defined[f]:
                    problems.append(f'{folder} calls {sym}, defined only in {f}, a layer above it')
    return problems


def main():
    order = layers()
    public = order.index('engine/include')
    problems = []
    for top in ('engine', 'files', 'cli', 'workbench'):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            for name in names:
                if not name.endswith(('.h', '.cpp')) or name.endswith('_test.cpp'):
                    continue
                path = os.path.relpath(os.path.join(folder, name), ROOT)
                if path.startswith('workbench/tests/'):
                    continue
                front_end = top in ('cli', 'workbench')
                own = None if front_end else layer_of(path, order)
                with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(m.group(1), path)
                        if target is None:
                            continue
                        if front_end:
                            if target.startswith(top + '/'):
                                continue
                            if layer_of(target, order) != public:
                                problems.append(f'{path}:{number}: a front end includes an internal header {target}')
                            continue
                        theirs = layer_of(target, order)
                        if theirs is None:
                            problems.append(f'{path}:{number}: includes {target}, which is in no layer')
                        elif theirs > own:
                            problems.append(f'{path}:{number}: {order[own]} includes {target} of {order[theirs]}, a layer above it')
    if len(sys.argv) > 1:
        problems += symbol_problems(sys.argv[1], order)
    for p in problems:
        print(p)
    print(f'{len(problems)} includes break the layers' if problems else 'the layers hold')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
