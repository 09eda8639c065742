"""Checks of the interface-definition compiler's reader: what it accepts,
how it names what the file leaves unnamed, and the faults it reports."""

import os
import tempfile
import unittest

from ipcgen_lib.emit_catalog import unlisted_values
from ipcgen_lib.emit_source import parse_entries
from ipcgen_lib.lexer import IdlError
from ipcgen_lib.model import load_model
from ipcgen_lib.parser import parse_text
from ipcgen_lib.syntax import UNBOUNDED


def load(text, extra=None):
    """Loads text as one file (with an optional second file it may import)."""
    with tempfile.TemporaryDirectory() as folder:
        for name, body in (extra or {}).items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as stream:
                stream.write(body)
        path = os.path.join(folder, "main.idl")
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(text)
        model, mains = load_model([path], "gen", [])
        return model, mains[0]


class ReaderTest(unittest.TestCase):
    def test_enumerators_count_on_from_the_last_value(self):
        idl = parse_text("enum E { A = -3, B, C = 10, D }")
        self.assertEqual(idl.definitions[0].items, [("A", -3), ("B", -2), ("C", 10), ("D", 11)])

    def test_aliases_keep_their_place_among_the_enumerators(self):
        idl = parse_text('enum E [name, parse] { A = 0, alias "OLD" = 1, B = 1, alias "LAST" = A }')
        enum = idl.definitions[0]
        self.assertEqual(parse_entries(enum), [("A", 0), ("OLD", 1), ("B", 1), ("LAST", 0)])

    def test_kind_defaults_and_explicit_functions(self):
        idl = parse_text("enum E { A } struct R { int32 x; } struct S [xdr] { int32 x; } typedef u_int32 W;")
        self.assertEqual([d.functions for d in idl.definitions], [{"name"}, {"xdr", "dp"}, {"xdr"}, {"xdr"}])

    def test_sizes_and_maxima(self):
        idl = parse_text("struct R { string a<32>; string b; bytes c<>; int32 d<5>; int32 e[3]; "
                         "fixedstring f[7]; opaque g[6]; }")
        dims = [f.dim for f in idl.definitions[0].fields]
        self.assertEqual(dims, [("counted", 32), ("counted", UNBOUNDED), ("counted", UNBOUNDED), ("counted", 5),
                                ("fixed", 3), ("fixed", 7), ("fixed", 6)])

    def test_unnamed_fields_and_records_get_names(self):
        idl = parse_text("struct R { int32; struct { bool; } ; int32 named; }")
        inline, record = idl.definitions
        self.assertEqual([f.name for f in record.fields], ["f0", "f1", "named"])
        self.assertEqual(inline.name, "R_f1")
        self.assertEqual([f.name for f in inline.fields], ["f0"])

    def test_union_cases_take_lists_ranges_and_void(self):
        idl = parse_text("union U switch (int32 d) { case 0..2, 5: bool b; case 3: void; case -1: int32; }")
        union = idl.definitions[0]
        self.assertEqual([c.values for c in union.cases], [[0, 1, 2, 5], [3], [-1]])
        self.assertIsNone(union.cases[1].arm)
        self.assertEqual(union.cases[2].arm.name, "u_m1")

    def test_words_of_the_language_stay_usable_as_field_names(self):
        idl = parse_text("struct TID { u_short idx; u_short hash; int32 id; int32 alias; }")
        self.assertEqual([f.name for f in idl.definitions[0].fields], ["idx", "hash", "id", "alias"])

    def test_interface_members(self):
        idl = parse_text("namespace N { module 0x5C; struct R { int32 x; } "
                         "interface I id 1 hash 0x22114866 { 1 oneway void a(); 3 R b(R); 4 bool c(string); } }")
        interface = idl.definitions[1]
        self.assertEqual((interface.interface_id, interface.hash, interface.factory), (1, 0x22114866, "create_server"))
        self.assertEqual([(m.number, m.one_way, m.name) for m in interface.members],
                         [(1, True, "a"), (3, False, "b"), (4, False, "c")])


class ModelTest(unittest.TestCase):
    def test_enumerator_names_select_union_values(self):
        _, idl = load("enum E { A = 4, B = 9 } union U switch (E e) { case B: int32 x; case A: void; }")
        self.assertEqual([c.values for c in idl.definitions[1].cases], [[9], [4]])

    def test_types_resolve_in_their_namespace_then_globally_and_through_imports(self):
        model, idl = load('import "base.idl"; namespace N { struct R { int32 x; } struct S { R r; T t; } }',
                          {"base.idl": "struct T { int32 y; }"})
        fields = idl.definitions[1].fields
        self.assertEqual([f.type.target.qualified for f in fields], ["N::R", "T"])

    def test_catalog_offers_the_values_a_union_refuses(self):
        _, idl = load("enum E { A = 0, B = 1, C = 2, D = 5 } "
                      "union U switch (E e) { case B, C: void; } union V switch (int32 d) { case -1, 3: void; }")
        self.assertEqual([unlisted_values(u) for u in idl.definitions[1:]], [[0, 5, 3], [4]])

    def assertFault(self, text, fragment):
        with self.assertRaises(IdlError) as caught:
            load(text)
        self.assertIn(fragment, str(caught.exception))

    def test_faults(self):
        cases = [
            ("struct R { Missing m; }", "unknown type 'Missing'"),
            ("struct R { S s; } struct S { int32 x; }", "used before its definition"),
            ("union U switch (int32 d) { case 1: void; case 1: int32 x; }", "already listed"),
            ("struct R { secret int32 pin; }", "only texts and byte blocks can be secret"),
            ("enum E [xdr, nonsense] { A }", "no function 'nonsense'"),
            ("struct R [xdr] { int32 x; } struct S [xdr, dp] { R r; }", "needs 'dp'"),
            ("enum E [xdr] { A } struct S [dp] { E e; }", "needs 'name'"),
            ("namespace N { interface I id 1 hash 1 { 1 void a(); } }", "has no module id"),
            ("namespace N { module 1; interface I id 1 hash 1 { 1 oneway bool a(); } }", "no result"),
            ("namespace N { module 1; interface I id 1 hash 1 { 1 void a(); 1 void b(); } }", "used twice"),
            ("namespace N { module 1; interface I id 1 hash 1 { 0 void a(); } }", "from 1 to 255"),
            ("struct R { int32 x; bool x; }", "already used"),
            ("namespace N { module 1; interface I id 1 hash 1 { } }", "at least one member"),
            ("struct R { fixedstring name; }", "needs its size"),
            ("enum E { A = 1, A = 2 }", "listed twice"),
            ("struct R { int32 x; } struct R { int32 y; }", "already defined"),
            ("struct R { int32 x }", "expected ';'"),
        ]
        for text, fragment in cases:
            with self.subTest(text=text):
                self.assertFault(text, fragment)


if __name__ == "__main__":
    unittest.main()
