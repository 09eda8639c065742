"""Loads definition files with their imports, resolves every type name and
checks what the C++ writers rely on."""

import os

from .lexer import IdlError
from .parser import parse_file
from .syntax import AliasDef, EnumDef, InterfaceDef, SetDef, StructDef, UnionDef

RECORD_LIKE = (StructDef, UnionDef, SetDef)


def kind_of(type_ref):
    """What a field's type is, for the writers: a primitive, an alias, an
    enumeration, a record (record, union or set), or one of the text and
    byte kinds."""
    if type_ref.kind == "named":
        target = type_ref.target
        if isinstance(target, EnumDef):
            return "enum"
        if isinstance(target, AliasDef):
            return "alias"
        return "record"
    if type_ref.kind == "inline":
        return "record"
    return type_ref.kind


def target_of(type_ref):
    return type_ref.inline if type_ref.kind == "inline" else type_ref.target


class Model:
    def __init__(self, import_dirs):
        # (directory, include prefix) pairs searched for imported files.
        self.import_dirs = import_dirs
        self.files = {}          # absolute path -> IdlFile
        self.prefix_of = {}      # absolute path -> include prefix
        self.symbols = {}        # qualified name -> definition
        self.order = {}          # definition id -> (file rank, position)
        self.modules = {}        # namespace -> ModuleDecl

    def load(self, path, prefix):
        path = os.path.abspath(path)
        if path in self.files:
            return self.files[path]
        idl = parse_file(path)
        self.files[path] = idl
        self.prefix_of[path] = prefix
        idl.import_paths = [self.load_import(path, name) for name in idl.imports]
        rank = len(self.order)
        for position, definition in enumerate(idl.definitions):
            self.declare(definition)
            self.order[id(definition)] = (rank, position)
        for module in idl.modules:
            if module.namespace in self.modules:
                raise IdlError(module.where, f"module id of {module.namespace} given twice")
            self.modules[module.namespace] = module
        return idl

    def load_import(self, importer, name):
        candidates = [(os.path.dirname(importer), self.prefix_of[importer])] + list(self.import_dirs)
        for directory, prefix in candidates:
            path = os.path.join(directory, name)
            if os.path.exists(path):
                self.load(path, prefix)
                return os.path.abspath(path)
        raise IdlError(importer, f"imported file '{name}' not found")

    def declare(self, definition):
        key = definition.qualified
        if key in self.symbols:
            raise IdlError(definition.where, f"{key} is already defined at {self.symbols[key].where}")
        self.symbols[key] = definition

    # Resolution.
    def resolve_all(self):
        for idl in self.files.values():
            for definition in idl.definitions:
                self.resolve_definition(definition)
        for idl in self.files.values():
            for definition in idl.definitions:
                Checker(self, definition).check()

    def lookup(self, name, namespace, where):
        candidates = [f"{namespace}::{name}", name] if namespace else [name]
        for candidate in candidates:
            if candidate in self.symbols and not isinstance(self.symbols[candidate], InterfaceDef):
                return self.symbols[candidate]
        raise IdlError(where, f"unknown type '{name}'")

    def resolve_ref(self, type_ref, owner):
        if type_ref.kind == "named":
            type_ref.target = self.lookup(type_ref.name, owner.namespace, type_ref.where)
            self.check_declared_before(type_ref.target, owner, type_ref.where)

    def check_declared_before(self, target, owner, where):
        if self.order[id(target)] >= self.order[id(owner)] and target is not owner:
            raise IdlError(where, f"{target.qualified} is used before its definition at {target.where}")
        if target is owner:
            raise IdlError(where, f"{owner.qualified} cannot contain itself")

    def resolve_definition(self, definition):
        if isinstance(definition, StructDef):
            for field in definition.fields:
                self.resolve_ref(field.type, definition)
        elif isinstance(definition, UnionDef):
            self.resolve_union(definition)
        elif isinstance(definition, SetDef):
            self.resolve_ref(definition.enum, definition)
            if not isinstance(definition.enum.target, EnumDef):
                raise IdlError(definition.where, "a set is a set of an enumeration")
        elif isinstance(definition, InterfaceDef):
            for member in definition.members:
                for type_ref in (member.argument, member.result):
                    if type_ref:
                        self.resolve_ref(type_ref, definition)

    def resolve_union(self, union):
        disc = union.discriminator
        self.resolve_ref(disc.type, union)
        enum = disc.type.target if disc.type.kind == "named" else None
        if disc.type.kind == "named" and not isinstance(enum, EnumDef):
            raise IdlError(disc.where, "a discriminator is int32 or an enumeration")
        seen = {}
        for case in union.cases:
            case.values = [self.case_value(value, enum, case.where) for value in case.values]
            for value in case.values:
                if value in seen:
                    raise IdlError(case.where, f"value {value} is already listed at {seen[value]}")
                seen[value] = case.where
            if case.arm:
                self.resolve_ref(case.arm.type, union)

    @staticmethod
    def case_value(value, enum, where):
        if isinstance(value, int):
            return value
        if enum:
            for item, item_value in enum.items:
                if item == value:
                    return item_value
        raise IdlError(where, f"'{value}' is no enumerator of the discriminator's type")


class Checker:
    """Checks one definition against what its functions need of the types
    it uses."""

    def __init__(self, model, definition):
        self.model = model
        self.definition = definition

    def check(self):
        d = self.definition
        if isinstance(d, StructDef):
            self.check_unique_names(d.fields)
            for field in d.fields:
                self.check_field(field)
        elif isinstance(d, UnionDef):
            self.check_union(d)
        elif isinstance(d, EnumDef):
            self.check_enum(d)
        elif isinstance(d, InterfaceDef):
            self.check_interface(d)

    def wants(self, function):
        return function in self.definition.functions

    def check_field(self, field):
        kind = kind_of(field.type)
        target = target_of(field.type)
        if field.secret and kind not in ("string", "fixedstring", "bytes", "opaque"):
            raise IdlError(field.where, "only texts and byte blocks can be secret")
        if field.dim and field.dim[0] == "counted" and kind in ("fixedstring", "opaque"):
            raise IdlError(field.where, f"{kind} has a fixed size")
        if field.dim and field.dim[0] == "fixed" and kind in ("string", "bytes"):
            raise IdlError(field.where, f"arrays of {kind} are not supported")
        if kind == "record":
            for function in ("xdr", "dp"):
                if self.wants(function) and function not in target.functions:
                    raise IdlError(field.where, f"{target.qualified} needs '{function}': "
                                                f"{self.definition.qualified} has it")
        if kind == "enum" and self.wants("dp") and "name" not in target.functions:
            raise IdlError(field.where, f"enumeration {target.qualified} needs 'name' to be printed "
                                        f"by {self.definition.qualified}")

    def check_union(self, union):
        disc = union.discriminator
        if disc.type.kind == "named" and self.wants("dp") and "name" not in disc.type.target.functions:
            raise IdlError(disc.where, f"enumeration {disc.type.target.qualified} needs 'name' to be printed")
        if not union.cases:
            raise IdlError(union.where, "a union lists at least one value")
        self.check_unique_names([disc] + [case.arm for case in union.cases if case.arm])
        for case in union.cases:
            if case.arm:
                self.check_field(case.arm)

    @staticmethod
    def check_unique_names(fields):
        names = {}
        for field in fields:
            if field.name in names:
                raise IdlError(field.where, f"name '{field.name}' already used at {names[field.name]}")
            names[field.name] = field.where

    def check_enum(self, enum):
        if not enum.items:
            raise IdlError(enum.where, "an enumeration has at least one enumerator")
        names = set()
        for item, value in enum.items:
            if item in names:
                raise IdlError(enum.where, f"enumerator {item} listed twice")
            names.add(item)
            if not -2**31 <= value < 2**31:
                raise IdlError(enum.where, f"{item} = {value} does not fit 32 bits")

    def check_interface(self, interface):
        module = self.model.modules.get(interface.namespace)
        if not module:
            raise IdlError(interface.where, f"namespace {interface.namespace} has no module id")
        if not 0 <= interface.interface_id <= 0xFF:
            raise IdlError(interface.where, "an interface id fits one byte")
        if not 0 <= interface.hash <= 0xFFFFFFFF:
            raise IdlError(interface.where, "an interface hash fits 32 bits")
        if not interface.members:
            raise IdlError(interface.where, "an interface has at least one member")
        numbers = set()
        for member in interface.members:
            if not 1 <= member.number <= 0xFF:
                raise IdlError(member.where, "member numbers run from 1 to 255")
            if member.number in numbers:
                raise IdlError(member.where, f"member number {member.number} used twice")
            numbers.add(member.number)
            if member.one_way and member.result:
                raise IdlError(member.where, "a one-way member has no result")
            for type_ref in (member.argument, member.result):
                if type_ref and kind_of(type_ref) == "record" and "xdr" not in type_ref.target.functions:
                    raise IdlError(member.where, f"{type_ref.target.qualified} needs 'xdr' to travel in a call")
            if member.result and member.result.kind == "string":
                raise IdlError(member.where, "a text result is not supported")


def load_model(paths, prefix, import_dirs):
    model = Model(import_dirs)
    mains = [model.load(path, prefix) for path in paths]
    model.resolve_all()
    check_interface_ids(model)
    return model, mains


def check_interface_ids(model):
    seen = {}
    for idl in model.files.values():
        for definition in idl.definitions:
            if isinstance(definition, InterfaceDef):
                key = (definition.namespace, definition.interface_id)
                if key in seen:
                    raise IdlError(definition.where, f"interface id {definition.interface_id} already used "
                                                     f"by {seen[key]}")
                seen[key] = definition.qualified
