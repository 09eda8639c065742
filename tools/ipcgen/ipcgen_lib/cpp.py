"""How the language's types are spelled in C++ and which coder, printer and
sample filler serve each of them."""

from .model import kind_of, target_of
from .syntax import PRIMITIVES, UNBOUNDED, SetDef, StructDef

XDR_UNIT = 4

SIZED_KINDS = ("string", "fixedstring", "bytes", "opaque")


def literal(value):
    if value == -2**31:
        return "(-2147483647 - 1)"
    return str(value)


def u32(value):
    return "0xFFFFFFFFu" if value == UNBOUNDED else f"{value}u"


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def function_name(definition, prefix):
    """The qualified name of a type's generated function, as XDR_T or DP_T
    in the type's namespace."""
    ns = f"::{definition.namespace}::" if definition.namespace else "::"
    return f"{ns}{prefix}{definition.name}"


def array_of(field):
    """'fixed' or 'counted' when the field holds several values, else None."""
    if field.dim and kind_of(field.type) not in SIZED_KINDS:
        return field.dim[0]
    return None


def size_of(field):
    return field.dim[1]


def alias_prim(type_ref):
    return type_ref.target.prim


def element_type(type_ref):
    """The C++ type of one value of the field's type."""
    kind = kind_of(type_ref)
    if kind == "prim":
        return PRIMITIVES[type_ref.prim]
    if kind in ("alias", "enum", "record"):
        return target_of(type_ref).cpp
    if kind == "string":
        return "char*"
    if kind == "bytes":
        return "IPC_Bytes"
    raise ValueError(kind)


def member_declaration(field):
    kind = kind_of(field.type)
    if kind == "fixedstring":
        return f"char {field.name}[{size_of(field)}];"
    if kind == "opaque":
        return f"ESL_UINT8 {field.name}[{size_of(field)}];"
    element = element_type(field.type)
    array = array_of(field)
    if array == "fixed":
        return f"{element} {field.name}[{size_of(field)}];"
    if array == "counted":
        return f"IPC_Array<{element}> {field.name};"
    return f"{element} {field.name};"


# Secrets.
def has_secret(record, visiting=None):
    """True when a value of the record can hold a secret: a field of its own,
    or of a record it holds, is marked secret."""
    if isinstance(record, SetDef):
        return False
    visiting = visiting or set()
    if id(record) in visiting:
        return False
    visiting.add(id(record))
    if isinstance(record, StructDef):
        fields = record.fields
    else:
        fields = [record.discriminator] + [case.arm for case in record.cases if case.arm]
    return any(field.secret or (kind_of(field.type) == "record" and has_secret(target_of(field.type), visiting))
               for field in fields)


def type_has_secret(type_ref):
    return type_ref is not None and kind_of(type_ref) == "record" and has_secret(target_of(type_ref))


# Coders.
def element_coder(type_ref):
    """An XDR_Proc for one value of the type."""
    kind = kind_of(type_ref)
    if kind == "prim":
        return f"::XDR_{type_ref.prim}"
    if kind == "alias":
        return f"::XDR_{alias_prim(type_ref)}"
    if kind == "enum":
        enum = type_ref.target
        if "xdr" in enum.functions:
            return function_name(enum, "XDR_")
        return f"::IPC_xdr_enum_proc<{enum.cpp}>"
    if kind == "record":
        return function_name(target_of(type_ref), "XDR_")
    if kind == "string":
        return "::XDR_wrapstring"
    raise ValueError(kind)


def xdr_value(type_ref, access, field):
    """Codes one value at access (an lvalue)."""
    kind = kind_of(type_ref)
    if kind == "prim":
        if type_ref.prim == "float":
            return f"::XDR_float(stream, &{access});"
        return f"stream->XDR_{type_ref.prim}(&{access});"
    if kind == "alias":
        return f"stream->XDR_{alias_prim(type_ref)}(&{access});"
    if kind == "enum":
        return f"::IPC_xdr_enum(stream, &{access});"
    if kind == "record":
        return f"{function_name(target_of(type_ref), 'XDR_')}(stream, &{access});"
    if kind == "string":
        if field.secret:
            return f"::IPC_xdr_secret_string(stream, &{access}, {u32(size_of(field))});"
        return f"stream->XDR_string(&{access}, {u32(size_of(field))});"
    if kind == "fixedstring":
        return f"stream->XDR_fixedstring({access}, {u32(size_of(field))});"
    if kind == "bytes":
        if field.secret:
            return f"::IPC_xdr_secret_bytes(stream, &{access}, {u32(size_of(field))});"
        return f"stream->XDR_bytes(&{access}.data, &{access}.length, {u32(size_of(field))});"
    if kind == "opaque":
        return f"stream->XDR_opaque({access}, {u32(size_of(field))});"
    raise ValueError(kind)


def xdr_field(field, access):
    """The statements that code a field; access names it (value->name)."""
    array = array_of(field)
    if array == "fixed":
        return [f"for (ESL_UINT32 i = 0; i < {size_of(field)}; ++i)",
                "    " + xdr_value(field.type, f"{access}[i]", field)]
    if array == "counted":
        # The decoder checks a count against the bytes left at this size per element.
        smallest = max(1, min_wire_size(field.type))
        return [f"::IPC_xdr_array(stream, &{access}, {u32(size_of(field))}, {element_coder(field.type)}, "
                f"{u32(smallest)});"]
    return [xdr_value(field.type, access, field)]


# Smallest wire sizes.
def min_wire_size(type_ref, field=None):
    """The fewest bytes one value of the type can take on the wire."""
    kind = kind_of(type_ref)
    if kind in ("prim", "alias"):
        prim = type_ref.prim if kind == "prim" else alias_prim(type_ref)
        return 2 * XDR_UNIT if prim in ("hyper", "u_hyper") else XDR_UNIT
    if kind in ("enum", "string", "fixedstring", "bytes"):
        return XDR_UNIT
    if kind == "opaque":
        return -(-size_of(field) // XDR_UNIT) * XDR_UNIT
    return record_min_wire_size(target_of(type_ref))


def field_min_wire_size(field):
    array = array_of(field)
    if array == "counted":
        return XDR_UNIT
    one = min_wire_size(field.type, field)
    return size_of(field) * one if array == "fixed" else one


def record_min_wire_size(record):
    if isinstance(record, SetDef):
        return XDR_UNIT
    if isinstance(record, StructDef):
        return sum(field_min_wire_size(field) for field in record.fields)
    arms = [field_min_wire_size(case.arm) if case.arm else 0 for case in record.cases]
    return field_min_wire_size(record.discriminator) + min(arms)


# Printers.
def element_printer(type_ref):
    """An IPC_DP_Proc for one value of the type."""
    kind = kind_of(type_ref)
    if kind == "prim":
        return f"::DP_{type_ref.prim}"
    if kind == "alias":
        return f"::DP_{alias_prim(type_ref)}"
    if kind == "enum":
        enum = type_ref.target
        return f"::IPC_dp_enum_proc<{enum.cpp}, {function_name(enum, 'NAME_')}>"
    if kind == "record":
        return function_name(target_of(type_ref), "DP_")
    raise ValueError(kind)


def dp_value(field, access):
    kind = kind_of(field.type)
    name = c_string(field.name)
    if kind == "prim":
        return f"printer->print_{field.type.prim}({name}, {access});"
    if kind == "alias":
        return f"printer->print_{alias_prim(field.type)}({name}, {access});"
    if kind == "enum":
        return f"printer->print_enum({name}, {function_name(field.type.target, 'NAME_')}({access}), {access});"
    if kind == "record":
        return f"{function_name(target_of(field.type), 'DP_')}(printer, {name}, &{access});"
    if kind == "string":
        # A secret never reaches the printer: it gets no text at all.
        return f"printer->print_string({name}, {'nullptr' if field.secret else access});"
    if kind == "fixedstring":
        if field.secret:
            return f"printer->print_fixedstring({name}, IPC_SECRET_TEXT, sizeof IPC_SECRET_TEXT);"
        return f"printer->print_fixedstring({name}, {access}, {u32(size_of(field))});"
    if kind == "bytes":
        if field.secret:
            return f"printer->print_opaque({name}, nullptr, 0);"
        return f"printer->print_opaque({name}, {access}.data, {access}.length);"
    if kind == "opaque":
        if field.secret:
            return f"printer->print_opaque({name}, nullptr, 0);"
        return f"printer->print_opaque({name}, {access}, {u32(size_of(field))});"
    raise ValueError(kind)


def dp_field(field, access):
    array = array_of(field)
    if not array:
        return [dp_value(field, access)]
    name = c_string(field.name)
    element = element_type(field.type)
    printer = element_printer(field.type)
    if array == "fixed":
        return [f"printer->print_array({name}, {access}, {size_of(field)}, sizeof({element}), {printer});"]
    if array == "counted":
        return [f"printer->print_array({name}, {access}.elements, {access}.count, sizeof({element}), {printer});"]
    return [dp_value(field, access)]


# Sample fillers (test catalog).
def sample_value(field, type_ref, access, seed):
    kind = kind_of(type_ref)
    salt = field.index + 1
    secret = "true" if field.secret else "false"
    if kind == "prim":
        return f"{access} = ::IPC_sample_{type_ref.prim}({seed}, {salt});"
    if kind == "alias":
        return f"{access} = static_cast<{type_ref.target.cpp}>(::IPC_sample_{alias_prim(type_ref)}({seed}, {salt}));"
    if kind == "enum":
        return f"::ipc_sample_fill(&{access}, {seed} + {salt});"
    if kind == "record":
        return f"::ipc_sample_fill(&{access}, {seed});"
    name = c_string(field.name)
    size = u32(size_of(field))
    if kind == "string":
        return f"{access} = ::IPC_sample_string({name}, {size}, {seed}, {secret});"
    if kind == "fixedstring":
        return f"::IPC_sample_fixedstring({access}, {size}, {name}, {seed}, {secret});"
    if kind == "bytes":
        return f"::IPC_sample_bytes(&{access}, {size}, {seed}, {secret});"
    if kind == "opaque":
        return f"::IPC_sample_opaque({access}, {size}, {seed}, {secret});"
    raise ValueError(kind)


def sample_field(field, access, seed="seed"):
    array = array_of(field)
    if array == "fixed":
        return [f"for (ESL_UINT32 i = 0; i < {size_of(field)}; ++i)",
                "    " + sample_value(field, field.type, f"{access}[i]", f"{seed} + i")]
    if array == "counted":
        element = element_type(field.type)
        return [f"{access}.count = ::IPC_sample_count({u32(size_of(field))});",
                f"{access}.elements = static_cast<{element}*>(::IPC_sample_block({access}.count, sizeof({element})));",
                f"for (ESL_UINT32 i = 0; i < {access}.count; ++i)",
                "    " + sample_value(field, field.type, f"{access}.elements[i]", f"{seed} + i")]
    return [sample_value(field, field.type, access, seed)]
