#!/usr/bin/python3
"""asyncify_link.py LIST -- LINK-COMMAND...: links the program with ASYNCIFY instrumenting only the
functions that can be on the stack when the program waits, LIST being where their names are written.

ASYNCIFY instruments by default every function that makes an indirect call, as any of them might
reach a wait; in the game that is most of the module. What can really be on the stack when it
waits is found from the call graph:

1. The program is linked a first time as the real link does, with a name section, and with
   ASYNCIFY instrumenting main alone: its module is the one that ASYNCIFY's pass meets in the real
   link, inlined and optimised alike, and its names are the ones that pass matches.
2. A function can wait if it calls an import that waits (ASYNCIFY's imports: emscripten_sleep,
   fd_sync, every EM_ASYNC_JS, ...), or calls a function that can. An indirect call
   (call_indirect) can reach every function of the table with its exact signature, as WebAssembly
   traps on any other; an invoke_* import (Emscripten's exceptions: JavaScript calling a function of
   the table by index) likewise reaches every function of the table whose signature is the
   import's without its first parameter, the index.
3. Their names go into LIST, and the real link runs with wasm-opt's asyncify-onlylist@@LIST.

The program is linked with ASYNCIFY's assertions (--pass-arg=asyncify-asserts), so that a wait
reached through a function that is not instrumented stops the program with an error rather than
returning into a stack that was not saved.
"""

import fnmatch
import os
import re
import subprocess
import sys

# The imports that ASYNCIFY treats as waits (Emscripten's DEFAULT_ASYNCIFY_IMPORTS), by their names.
ASYNC_IMPORTS = [
    "emscripten_sleep", "emscripten_wget", "emscripten_wget_data", "emscripten_idb_load",
    "emscripten_idb_store", "emscripten_idb_delete", "emscripten_idb_exists",
    "emscripten_idb_load_blob", "emscripten_idb_store_blob", "SDL_Delay",
    "emscripten_scan_registers", "emscripten_lazy_load_code", "emscripten_fiber_swap",
    "fd_sync", "__wasi_fd_sync", "_emval_await", "_dlopen_js", "__asyncjs__*",
]


class Reader:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def byte(self):
        b = self.data[self.pos]
        self.pos += 1
        return b

    def leb(self, signed):
        value = shift = 0
        while True:
            b = self.byte()
            value |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                return value - (1 << shift) if signed and b & 0x40 else value

    def u32(self):
        return self.leb(False)

    def s(self):
        return self.leb(True)

    def name(self):
        n = self.u32()
        self.pos += n
        return self.data[self.pos - n:self.pos].decode("utf-8", "replace")

    def limits(self):
        flags = self.u32()
        self.u32()
        if flags & 1:
            self.u32()


# Instructions by their immediates (the MVP with sign extension, saturating truncation, bulk memory
# and reference types: what Emscripten 3.1.6 emits by default).
NO_IMMEDIATE = set(range(0x45, 0xC5)) | {0x00, 0x01, 0x05, 0x0B, 0x0F, 0x1A, 0x1B, 0xD1}
ONE_INDEX = {0x0C, 0x0D, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0xD2}
MEMARG = set(range(0x28, 0x3F))


def calls_of(body):
    """The functions that a function body calls, and the types that it calls indirectly."""
    r = Reader(body)
    for _ in range(r.u32()):  # locals
        r.u32()
        r.byte()
    direct, indirect = set(), set()
    while r.pos < len(body):
        op = r.byte()
        if op in NO_IMMEDIATE:
            pass
        elif op in ONE_INDEX:
            r.u32()
        elif op in MEMARG:
            r.u32()
            r.u32()
        elif op in (0x02, 0x03, 0x04):
            r.s()
        elif op == 0x0E:
            for _ in range(r.u32() + 1):
                r.u32()
        elif op == 0x10:
            direct.add(r.u32())
        elif op == 0x11:
            indirect.add(r.u32())
            r.u32()
        elif op == 0x1C:
            for _ in range(r.u32()):
                r.byte()
        elif op in (0x3F, 0x40, 0xD0):
            r.byte()
        elif op in (0x41, 0x42):
            r.s()
        elif op == 0x43:
            r.pos += 4
        elif op == 0x44:
            r.pos += 8
        elif op == 0xFC:
            sub = r.u32()
            if sub <= 7:
                pass
            elif sub in (8, 10, 12, 14):
                r.u32()
                r.u32()
            elif sub in (9, 11, 13, 15, 16, 17):
                r.u32()
            else:
                raise ValueError(f"unknown instruction 0xFC {sub}")
        else:
            raise ValueError(f"unknown instruction 0x{op:02X} at byte {r.pos - 1} of a function")
    return direct, indirect


def read_module(data):
    """types [(params, results)], imports [(module.field, type)] of functions, the defined functions'
    types, their bodies, the table {slot: function}, and {function: name}."""
    if data[:8] != b"\0asm\1\0\0\0":
        raise ValueError("not a WebAssembly module")
    r = Reader(data, 8)
    types, imports, functions, bodies, table, names = [], [], [], [], {}, {}
    while r.pos < len(data):
        kind = r.byte()
        size = r.u32()
        end = r.pos + size
        if kind == 1:
            for _ in range(r.u32()):
                r.byte()  # 0x60
                params = bytes(r.byte() for _ in range(r.u32()))
                results = bytes(r.byte() for _ in range(r.u32()))
                types.append((params, results))
        elif kind == 2:
            for _ in range(r.u32()):
                name = r.name() + "." + r.name()
                what = r.byte()
                if what == 0:
                    imports.append((name, r.u32()))
                elif what == 1:
                    r.byte()
                    r.limits()
                elif what == 2:
                    r.limits()
                elif what == 3:
                    r.pos += 2
                else:
                    r.byte()
                    r.u32()
        elif kind == 3:
            functions = [r.u32() for _ in range(r.u32())]
        elif kind == 9:
            for _ in range(r.u32()):
                flags = r.u32()
                if flags in (2, 6):               # a table's index
                    r.u32()
                slot = None
                if not flags & 1:                 # active: its offset, a constant
                    if r.byte() == 0x41:
                        slot = r.s()
                    else:
                        r.u32()
                    r.byte()
                if flags & 3:                     # an element kind, or a reference type
                    r.byte()
                for _ in range(r.u32()):
                    if flags & 4:                 # expressions: ref.func N end, or ref.null
                        op = r.byte()
                        index = r.u32() if op == 0xD2 else (r.byte() and None)
                        r.byte()
                    else:
                        index = r.u32()
                    if index is not None and slot is not None:
                        table[slot] = index
                    slot = None if slot is None else slot + 1
        elif kind == 10:
            for _ in range(r.u32()):
                n = r.u32()
                bodies.append(data[r.pos:r.pos + n])
                r.pos += n
        elif kind == 0:
            if r.name() == "name":
                while r.pos < end:
                    sub = r.byte()
                    n = r.u32()
                    if sub == 1:
                        s = Reader(data[r.pos:r.pos + n])
                        for _ in range(s.u32()):
                            index = s.u32()
                            names[index] = s.name()
                    r.pos += n
        r.pos = end
    return types, imports, functions, bodies, table, names


def import_names(script):
    """{minified import: the JavaScript function's name} from Emscripten's script of the module."""
    found = re.search(r"asmLibraryArg\s*=\s*{([^}]*)}", script)
    return dict(re.findall(r'"([^"]+)"\s*:\s*([\w$]+)', found.group(1))) if found else {}


def waiting_functions(data, async_imports=ASYNC_IMPORTS, renamed=None):
    """The functions (imports included) that can be on the stack when the program waits, the
    number of imports, and the module's names. renamed maps a minified import's field to its own
    name."""
    types, imports, functions, bodies, table, names = read_module(data)
    renamed = renamed or {}
    signature = [t for _, t in imports] + functions
    table_by_type = {}
    for index in table.values():
        table_by_type.setdefault(types[signature[index]], set()).add(index)
    callers = {}

    def edge(caller, callee):
        callers.setdefault(callee, set()).add(caller)

    waits = set()
    for index, (name, type_index) in enumerate(imports):
        field = name.split(".", 1)[1]
        field = renamed.get(field, field)
        # A library function's JavaScript name is its C name with an underscore before it.
        own = {field, field[1:]} if field.startswith("_") else {field}
        if any(fnmatch.fnmatchcase(n, pattern) for n in own for pattern in async_imports):
            waits.add(index)
        elif field.startswith("invoke_"):
            params, results = types[type_index]
            for callee in table_by_type.get((params[1:], results), ()):
                edge(index, callee)
    if not waits:
        raise SystemExit("asyncify_link: the module imports no function that waits (are its imports' names minified?)")
    for offset, body in enumerate(bodies):
        index = len(imports) + offset
        direct, indirect = calls_of(body)
        for callee in direct:
            edge(index, callee)
        for type_index in indirect:
            for callee in table_by_type.get(types[type_index], ()):
                edge(index, callee)
    found, check = set(waits), list(waits)
    while check:
        for caller in callers.get(check.pop(), ()):
            if caller not in found:
                found.add(caller)
                check.append(caller)
    return found, len(imports), names


BRACKETS = {"(": ")", "<": ">", "[": "]", "{": "}"}


def list_entry(name, names):
    """The name as wasm-opt's list reads it: the list is split at commas, and the pieces of a name
    joined again while a bracket is open; a name whose brackets do not pair (operator<<) has them
    written as '*', the list's wildcard. wasm-opt 108 fails on a wildcard at the end of another
    function's whole name, which is refused here."""
    if all(name.count(a) == name.count(b) for a, b in BRACKETS.items()):
        return name
    pattern = re.sub(r"[][(){}<>,]", "*", name)
    prefix = pattern[:pattern.index("*")]
    if prefix in names:
        raise SystemExit(f"asyncify_link: no list entry for {name}: {prefix} is a function too")
    return pattern


def write_list(script, out):
    """Writes the names of the functions of the module of Emscripten's script that can be on the
    stack when it waits; their count."""
    with open(script, encoding="utf-8") as f:
        renamed = import_names(f.read())
    wasm = script[:-3] + ".wasm"
    with open(wasm, "rb") as f:
        found, imported, names = waiting_functions(f.read(), renamed=renamed)
    defined = sorted(i for i in found if i >= imported)
    unnamed = [i for i in defined if i not in names]
    if unnamed:
        raise SystemExit(f"asyncify_link: {wasm} names no function {unnamed[0]} (link it with --profiling-funcs)")
    every = set(names.values())
    with open(out, "w") as f:
        f.write(",".join(sorted({list_entry(names[i], every) for i in defined})))
    return len(defined)


def without_names(wasm):
    """Drops the name section of a module, leaving every other byte as it is."""
    with open(wasm, "rb") as f:
        data = f.read()
    r, kept = Reader(data, 8), [data[:8]]
    while r.pos < len(data):
        start = r.pos
        kind = r.byte()
        end = r.u32()
        end += r.pos
        if kind != 0 or Reader(data, r.pos).name() != "name":
            kept.append(data[start:end])
        r.pos = end
    with open(wasm, "wb") as f:
        f.write(b"".join(kept))


def main(argv):
    if len(argv) < 4 or argv[2] != "--":
        raise SystemExit(__doc__.splitlines()[0])
    listed, command = os.path.abspath(argv[1]), argv[3:]
    # wasm-opt matches the list by the functions' names, which the linker keeps only when asked.
    command = command + ["--profiling-funcs"]
    output = command.index("-o") + 1
    graph = os.path.join(os.path.dirname(listed), "callgraph.js")
    # The same link, with nothing instrumented but main: its module is the one that ASYNCIFY's pass
    # meets in the real link, optimised alike.
    subprocess.run(command[:output] + [graph] + command[output + 1:] + ["-sASYNCIFY_ONLY=['main']"], check=True)
    count = write_list(graph, listed)
    print(f"asyncify_link: {count} functions can be on the stack when the program waits ({listed})")
    sys.stdout.flush()
    # emcc would read the names' dots and commas as its own escapes: the list goes to wasm-opt
    # as it is, beside the link's other extra passes.
    only = f"--pass-arg=asyncify-onlylist@@{listed}"
    extra = [i for i, arg in enumerate(command) if arg.startswith("-sBINARYEN_EXTRA_PASSES=")]
    if extra:
        command[extra[-1]] += "," + only
    else:
        command.append("-sBINARYEN_EXTRA_PASSES=" + only)
    status = subprocess.run(command).returncode
    if status == 0:
        without_names(command[output][:-3] + ".wasm")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
