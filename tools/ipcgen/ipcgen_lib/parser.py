"""Reads the tokens of one definition file into its definitions; the
language is described in ../README.md."""

import os

from .lexer import IdlError, tokenize
from .syntax import (ALLOWED_FUNCTIONS, DEFAULT_FUNCTIONS, PRIMITIVES, UNBOUNDED, AliasDef, Case, EnumDef,
                     Field, IdlFile, InterfaceDef, Member, ModuleDecl, SetDef, StructDef, TypeRef, UnionDef)

# Words that open a construct where a name could stand; the other words of
# the language (alias, oneway, id, hash, factory, of) stay usable as names.
_KEYWORDS = {"import", "namespace", "module", "enum", "struct", "union", "set", "typedef", "interface",
             "switch", "case", "void", "secret", "string", "fixedstring", "bytes", "opaque"}


class Parser:
    def __init__(self, text, path):
        self.path = path
        self.tokens = tokenize(text, os.path.basename(path))
        self.pos = 0
        self.file = IdlFile(path=path, stem=os.path.splitext(os.path.basename(path))[0])
        self.namespace = None

    # Token helpers.
    def peek(self, offset=0):
        return self.tokens[min(self.pos + offset, len(self.tokens) - 1)]

    def next(self):
        token = self.peek()
        self.pos += 1
        return token

    def at(self, text):
        token = self.peek()
        return token.kind in ("punct", "ident") and token.text == text

    def accept(self, text):
        if self.at(text):
            return self.next()
        return None

    def expect(self, text):
        token = self.next()
        if token.text != text or token.kind not in ("punct", "ident"):
            raise IdlError(token.where, f"expected '{text}', found '{token.text}'")
        return token

    def ident(self, what="a name"):
        token = self.next()
        if token.kind != "ident" or token.text in _KEYWORDS:
            raise IdlError(token.where, f"expected {what}, found '{token.text}'")
        return token.text

    def integer(self):
        token = self.next()
        if token.kind != "int":
            raise IdlError(token.where, f"expected a number, found '{token.text}'")
        return int(token.text, 0)

    def qualified_name(self):
        name = self.ident("a type name")
        while self.accept("::"):
            name += "::" + self.ident("a type name")
        return name

    # File level.
    def parse(self):
        while self.peek().kind != "eof":
            if self.accept("import"):
                token = self.next()
                if token.kind != "string":
                    raise IdlError(token.where, "expected the imported file's name in quotes")
                self.file.imports.append(token.text)
                self.expect(";")
            elif self.accept("namespace"):
                self.parse_namespace()
            else:
                self.parse_definition()
        return self.file

    def parse_namespace(self):
        if self.namespace:
            raise IdlError(self.peek().where, "namespaces do not nest")
        self.namespace = self.ident("a namespace name")
        self.expect("{")
        while not self.accept("}"):
            if self.at("module"):
                where = self.next().where
                self.file.modules.append(ModuleDecl(self.namespace, self.integer(), where))
                self.expect(";")
            else:
                self.parse_definition()
        self.accept(";")
        self.namespace = None

    def parse_definition(self):
        token = self.peek()
        keyword = token.text if token.kind == "ident" else ""
        handler = {
            "enum": self.parse_enum,
            "struct": self.parse_struct,
            "union": self.parse_union,
            "set": self.parse_set,
            "typedef": self.parse_typedef,
            "interface": self.parse_interface,
        }.get(keyword)
        if not handler:
            raise IdlError(token.where, f"expected a definition, found '{token.text}'")
        self.next()
        handler(token.where)

    def functions(self, kind):
        if not self.accept("["):
            return set(DEFAULT_FUNCTIONS[kind])
        chosen = set()
        while not self.accept("]"):
            token = self.peek()
            name = self.ident("a function name")
            if name not in ALLOWED_FUNCTIONS[kind]:
                allowed = ", ".join(sorted(ALLOWED_FUNCTIONS[kind]))
                raise IdlError(token.where, f"a {kind} has no function '{name}' (choose from {allowed})")
            chosen.add(name)
            if not self.at("]"):
                self.expect(",")
        return chosen

    def add(self, definition):
        self.file.definitions.append(definition)
        return definition

    def base(self, where, name, functions):
        return dict(name=name, namespace=self.namespace, functions=functions, where=where, file=self.file.stem)

    # Enumerations.
    def parse_enum(self, where):
        name = self.ident("the enumeration's name")
        enum = EnumDef(**self.base(where, name, self.functions("enum")))
        self.expect("{")
        value = -1
        while not self.accept("}"):
            if self.accept("alias"):
                token = self.next()
                if token.kind != "string":
                    raise IdlError(token.where, "expected the alias text in quotes")
                self.expect("=")
                enum.aliases.append((token.text, self.enum_value(enum), len(enum.items)))
            else:
                item = self.ident("an enumerator")
                value = self.integer() if self.accept("=") else value + 1
                enum.items.append((item, value))
            if not self.at("}"):
                self.expect(",")
        self.accept(";")
        self.add(enum)

    def enum_value(self, enum):
        if self.peek().kind == "int":
            return self.integer()
        token = self.peek()
        name = self.ident("a value or enumerator")
        for item, value in enum.items:
            if item == name:
                return value
        raise IdlError(token.where, f"'{name}' is no enumerator of {enum.name} declared so far")

    # Records.
    def parse_struct(self, where):
        name = self.ident("the record's name")
        record = StructDef(**self.base(where, name, self.functions("struct")))
        self.parse_fields(record)
        self.accept(";")
        self.add(record)

    def parse_fields(self, record):
        self.expect("{")
        while not self.accept("}"):
            field = self.parse_field(record, len(record.fields), f"f{len(record.fields)}")
            record.fields.append(field)

    def parse_field(self, owner, index, default_name):
        where = self.peek().where
        secret = bool(self.accept("secret"))
        type_ref = self.parse_type()
        name = None
        if self.peek().kind == "ident" and self.peek().text not in _KEYWORDS:
            name = self.ident("a field name")
        dim = self.parse_dim(type_ref)
        self.expect(";")
        field = Field(name=name or default_name, type=type_ref, dim=dim, secret=secret, where=where, index=index,
                      generated_name=name is None)
        if type_ref.kind == "inline":
            self.name_inline(type_ref.inline, owner, field)
        return field

    def parse_type(self):
        token = self.peek()
        where = token.where
        if token.kind != "ident":
            raise IdlError(where, f"expected a type, found '{token.text}'")
        if token.text in PRIMITIVES:
            self.next()
            return TypeRef("prim", where, prim=token.text)
        if token.text in ("string", "fixedstring", "bytes", "opaque"):
            self.next()
            return TypeRef(token.text, where)
        if token.text == "struct":
            self.next()
            inline = StructDef(**self.base(where, "", set()))
            inline.inline = True
            self.parse_fields(inline)
            return TypeRef("inline", where, inline=inline)
        return TypeRef("named", where, name=self.qualified_name())

    def parse_dim(self, type_ref):
        where = self.peek().where
        dim = None
        if self.accept("["):
            dim = ("fixed", self.integer())
            self.expect("]")
            if dim[1] <= 0:
                raise IdlError(where, "a fixed size must be at least 1")
        elif self.accept("<"):
            dim = ("counted", UNBOUNDED if self.at(">") else self.integer())
            self.expect(">")
        kind = type_ref.kind
        if kind in ("fixedstring", "opaque") and (not dim or dim[0] != "fixed"):
            raise IdlError(where, f"{kind} needs its size in brackets, as {kind} name[16]")
        if kind in ("string", "bytes"):
            if dim and dim[0] == "fixed":
                raise IdlError(where, f"{kind} takes a maximum in angle brackets, as {kind} name<32>")
            dim = ("counted", dim[1] if dim else UNBOUNDED)
        return dim

    def name_inline(self, inline, owner, field):
        if not owner.name:
            raise IdlError(field.where, "records written in place do not nest; name the inner one")
        inline.name = f"{owner.name}_{field.name}"
        inline.functions = set(owner.functions) & {"xdr", "dp"}
        self.add(inline)

    # Unions.
    def parse_union(self, where):
        name = self.ident("the union's name")
        union = UnionDef(**self.base(where, name, self.functions("union")))
        self.expect("switch")
        self.expect("(")
        disc_where = self.peek().where
        disc_type = self.parse_type()
        if disc_type.kind not in ("prim", "named") or (disc_type.kind == "prim" and disc_type.prim != "int32"):
            raise IdlError(disc_where, "a discriminator is int32 or an enumeration")
        union.discriminator = Field(self.ident("the discriminator's name"), disc_type, None, False, disc_where)
        self.expect(")")
        self.expect("{")
        while not self.accept("}"):
            union.cases.append(self.parse_case(union))
        self.accept(";")
        self.add(union)

    def parse_case(self, union):
        where = self.expect("case").where
        values = []
        while True:
            values.extend(self.case_values())
            if not self.accept(","):
                break
        self.expect(":")
        if self.accept("void"):
            self.expect(";")
            return Case(values, None, where)
        first = values[0]
        default_name = f"u{first}" if isinstance(first, int) and first >= 0 else \
            f"u_m{-first}" if isinstance(first, int) else f"u_{first}"
        arm = self.parse_field(union, 0, default_name)
        return Case(values, arm, where)

    def case_values(self):
        if self.peek().kind == "int":
            low = self.integer()
            if self.accept(".."):
                high = self.integer()
                if high < low:
                    raise IdlError(self.peek().where, f"empty range {low}..{high}")
                return list(range(low, high + 1))
            return [low]
        return [self.ident("a case value")]

    # Sets and aliases.
    def parse_set(self, where):
        name = self.ident("the set's name")
        self.expect("of")
        enum = TypeRef("named", self.peek().where, name=self.qualified_name())
        record = SetDef(**self.base(where, name, self.functions("set")))
        record.enum = enum
        self.expect(";")
        self.add(record)

    def parse_typedef(self, where):
        token = self.next()
        if token.text not in PRIMITIVES or token.text in ("bool", "float"):
            raise IdlError(token.where, "typedef names an integer primitive, as typedef int32 t_pid_word;")
        name = self.ident("the alias name")
        alias = AliasDef(**self.base(where, name, self.functions("typedef")))
        alias.prim = token.text
        self.expect(";")
        self.add(alias)

    # Interfaces.
    def parse_interface(self, where):
        if not self.namespace:
            raise IdlError(where, "an interface belongs to a namespace with a module id")
        name = self.ident("the interface's name")
        interface = InterfaceDef(**self.base(where, name, set()))
        self.expect("id")
        interface.interface_id = self.integer()
        self.expect("hash")
        interface.hash = self.integer()
        if self.accept("factory"):
            interface.factory = self.ident("the factory's name")
        self.expect("{")
        while not self.accept("}"):
            interface.members.append(self.parse_member())
        self.accept(";")
        self.add(interface)

    def parse_member(self):
        where = self.peek().where
        number = self.integer()
        one_way = bool(self.accept("oneway"))
        result = None if self.accept("void") else self.parse_call_type()
        name = self.ident("the member's name")
        self.expect("(")
        argument = None
        if not self.at(")"):
            argument = self.parse_call_type()
        self.expect(")")
        self.expect(";")
        return Member(number, one_way, result, name, argument, where)

    def parse_call_type(self):
        type_ref = self.parse_type()
        if type_ref.kind not in ("prim", "named", "string"):
            raise IdlError(type_ref.where, "a call passes a primitive, string or named type")
        return type_ref


def parse_file(path):
    with open(path, encoding="utf-8") as stream:
        return Parser(stream.read(), path).parse()


def parse_text(text, path="<text>"):
    return Parser(text, path).parse()
