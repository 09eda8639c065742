"""The definitions a file declares, as the parser builds them and the model
resolves them."""

from dataclasses import dataclass, field as dc_field
from typing import List, Optional

# Primitive types of the language and how each is held in C++.
PRIMITIVES = {
    "char": "ESL_INT8",
    "u_char": "ESL_UINT8",
    "short": "ESL_INT16",
    "u_short": "ESL_UINT16",
    "int32": "ESL_INT32",
    "u_int32": "ESL_UINT32",
    "hyper": "ESL_INT64",
    "u_hyper": "ESL_UINT64",
    "bool": "bool",
    "float": "float",
}

# Functions a type may ask for, and what each kind gets when it names none.
FUNCTIONS = {"xdr", "dp", "name", "parse", "inc"}
DEFAULT_FUNCTIONS = {
    "enum": {"name"},
    "struct": {"xdr", "dp"},
    "union": {"xdr", "dp"},
    "set": {"xdr", "dp"},
    "typedef": {"xdr"},
}
ALLOWED_FUNCTIONS = {
    "enum": {"xdr", "dp", "name", "parse", "inc"},
    "struct": {"xdr", "dp"},
    "union": {"xdr", "dp"},
    "set": {"xdr", "dp"},
    "typedef": {"xdr", "dp"},
}

UNBOUNDED = 0xFFFFFFFF


@dataclass
class TypeRef:
    """A type as a field, arm, argument or result names it."""
    kind: str                      # 'prim', 'string', 'fixedstring', 'bytes', 'opaque', 'named', 'inline'
    where: str
    prim: Optional[str] = None
    name: Optional[str] = None     # as written, possibly qualified
    inline: Optional["StructDef"] = None
    target: Optional[object] = None  # the definition a named type resolves to


@dataclass
class Field:
    name: Optional[str]
    type: TypeRef
    # None: one value; ('fixed', N): N values in a row; ('counted', max): a
    # count and a block (max UNBOUNDED when unbounded).
    dim: Optional[tuple]
    secret: bool
    where: str
    index: int = 0                 # position in its record, from 0
    generated_name: bool = False   # named by the compiler, not the file


@dataclass
class Definition:
    name: str
    namespace: Optional[str]
    functions: set
    where: str
    file: str

    @property
    def qualified(self):
        return f"{self.namespace}::{self.name}" if self.namespace else self.name

    @property
    def cpp(self):
        return f"::{self.qualified}"


@dataclass
class EnumDef(Definition):
    items: List[tuple] = dc_field(default_factory=list)    # (name, value) in order
    aliases: List[tuple] = dc_field(default_factory=list)  # (text, value, position in items)


@dataclass
class StructDef(Definition):
    fields: List[Field] = dc_field(default_factory=list)
    inline: bool = False


@dataclass
class Case:
    values: List[object]           # ints, or enumerator names until resolved
    arm: Optional[Field]           # None: the value carries nothing
    where: str


@dataclass
class UnionDef(Definition):
    discriminator: Optional[Field] = None
    cases: List[Case] = dc_field(default_factory=list)


@dataclass
class SetDef(Definition):
    enum: Optional[TypeRef] = None


@dataclass
class AliasDef(Definition):
    prim: str = "int32"


@dataclass
class Member:
    number: int
    one_way: bool
    result: Optional[TypeRef]
    name: str
    argument: Optional[TypeRef]
    where: str


@dataclass
class InterfaceDef(Definition):
    interface_id: int = 0
    hash: int = 0
    factory: str = "create_server"
    members: List[Member] = dc_field(default_factory=list)


@dataclass
class ModuleDecl:
    namespace: str
    module_id: int
    where: str


@dataclass
class IdlFile:
    path: str
    stem: str
    imports: List[str] = dc_field(default_factory=list)
    definitions: List[Definition] = dc_field(default_factory=list)  # declaration order
    modules: List[ModuleDecl] = dc_field(default_factory=list)
