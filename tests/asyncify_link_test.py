"""The browser build's list of the functions that ASYNCIFY instruments (web/asyncify_link.py), on
small modules written here byte by byte."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ.get("STARQUILL_SOURCE_DIR", os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "web"))
import asyncify_link  # noqa: E402

I32 = 0x7F


def leb(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def vec(items):
    return leb(len(items)) + b"".join(items)


def name(text):
    return vec([bytes([b]) for b in text.encode()])


def section(kind, body):
    return bytes([kind]) + leb(len(body)) + body


def module(types, imports, functions, table=(), names=True):
    """types: [(params, results)]; imports: [(field, type)] of "env"; functions: [(name, type,
    code)]; table: the functions' indices in the table, from slot 1."""
    out = b"\0asm\1\0\0\0"
    out += section(1, vec([b"\x60" + vec([bytes([p]) for p in ps]) + vec([bytes([r]) for r in rs])
                           for ps, rs in types]))
    out += section(2, vec([name("env") + name(f) + b"\0" + leb(t) for f, t in imports]))
    out += section(3, vec([leb(t) for _, t, _ in functions]))
    if table:
        out += section(4, vec([b"\x70\x00" + leb(len(table) + 1)]))
        out += section(9, vec([b"\0\x41\x01\x0b" + vec([leb(i) for i in table])]))
    bodies = [b"\0" + code + b"\x0b" for _, _, code in functions]  # no locals
    out += section(10, vec([leb(len(body)) + body for body in bodies]))
    if names:
        every = [f for f, _ in imports] + [n for n, _, _ in functions]
        function_names = vec([leb(i) + name(n) for i, n in enumerate(every)])
        out += section(0, name("name") + bytes([1]) + leb(len(function_names)) + function_names)
    return out


def call(index):
    return b"\x10" + leb(index)


def call_indirect(type_index):
    return b"\x41\x01\x11" + leb(type_index) + b"\x00"


# Types: 0 () -> (); 1 (i32) -> (); 2 (i32, i32) -> (); 3 (i32) -> i32.
TYPES = [((), ()), ((I32,), ()), ((I32, I32), ()), ((I32,), (I32,))]
# Imports 0..2; the module's own functions from 3.
IMPORTS = [("emscripten_sleep", 1), ("invoke_vii", 2), ("puts", 1)]


class WaitingFunctions(unittest.TestCase):
    def found(self, functions, table=()):
        data = module(TYPES, IMPORTS, functions, table)
        found, imported, names = asyncify_link.waiting_functions(data)
        return sorted(names[i] for i in found if i >= imported)

    def test_callers_of_a_wait_and_no_others(self):
        functions = [
            ("main", 0, call(4)),                              # 3
            ("loop", 0, b"\x41\x00" + call(0)),                # 4: sleeps
            ("draw", 0, b"\x41\x00" + call(2)),                # 5: an import that does not wait
            ("unused", 0, call(5)),                            # 6
        ]
        self.assertEqual(self.found(functions), ["loop", "main"])

    def test_calls_through_the_table_reach_only_the_same_signature(self):
        # Indirect calls, and invoke_* (a call of the table through JavaScript) with the invoke's
        # signature less its index: each reaches what the table holds of that type alone.
        functions = [
            ("display", 1, b"\x20\x00" + call(0)),                       # 3: (i32) -> (), sleeps
            ("other", 3, b"\x20\x00"),                                   # 4: (i32) -> i32
            ("virtualCall", 0, b"\x41\x00" + call_indirect(1)),          # 5
            ("otherCall", 0, b"\x41\x00" + call_indirect(3) + b"\x1a"),  # 6
            ("tryCall", 0, b"\x41\x01\x41\x00" + call(1)),               # 7: invoke_vii(1, 0)
        ]
        self.assertEqual(self.found(functions, table=[3, 4]), ["display", "tryCall", "virtualCall"])
        # Without a waiting function of that type in the table, nothing reaches a wait.
        functions[0] = ("display", 1, b"")
        self.assertEqual(self.found(functions, table=[3, 4]), [])

    def test_a_module_that_imports_no_wait_is_refused(self):
        # Minified import names would leave every wait out of the list, and every wait then stops
        # the program: the link fails instead.
        data = module(TYPES, [("a", 1)], [("main", 0, b"")])
        with self.assertRaises(SystemExit):
            asyncify_link.waiting_functions(data)

    def test_minified_imports_are_named_by_the_script(self):
        data = module(TYPES, [("a", 1), ("b", 1)], [("main", 0, b"\x41\x00" + call(1))])
        script = 'var asmLibraryArg={"a":_puts,"b":__asyncjs__sfmlAwaitAnimationFrame};'
        found, imported, names = asyncify_link.waiting_functions(
            data, renamed=asyncify_link.import_names(script))
        self.assertEqual(sorted(names[i] for i in found if i >= imported), ["main"])


class ListAndModule(unittest.TestCase):
    def test_list_entries(self):
        names = {"f", "std::ostream::operator"}
        cases = [
            ("f(int, char const*)", "f(int, char const*)"),          # commas inside brackets stay
            ("g(std::vector<int, std::allocator<int> >&)", "g(std::vector<int, std::allocator<int> >&)"),
            ("ostream::operator<<(int)", "ostream::operator***int*"),  # brackets that do not pair
        ]
        for name, entry in cases:
            with self.subTest(name):
                self.assertEqual(asyncify_link.list_entry(name, names), entry)
        with self.assertRaises(SystemExit):
            asyncify_link.list_entry("std::ostream::operator<<(bool)", names)

    def test_without_names_keeps_every_other_section(self):
        functions = [("main", 0, call(0))]
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "m.wasm")
            with open(path, "wb") as f:
                f.write(module(TYPES, IMPORTS, functions))
            asyncify_link.without_names(path)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), module(TYPES, IMPORTS, functions, names=False))


if __name__ == "__main__":
    unittest.main()
