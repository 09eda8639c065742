"""Writes a definition file's functions: coders, printers, value-to-text
functions, parsers, increments, XRPC_move and the client stubs."""

from . import cpp
from .emit_header import banner, by_namespace, in_namespace, is_record, member_signature
from .model import kind_of
from .syntax import AliasDef, EnumDef, InterfaceDef, SetDef, StructDef, UnionDef


def source(model, idl, prefix):
    lines = banner(idl) + [f'#include "{prefix}/{idl.stem}.h"', "", "#include <cstring>", ""]
    for namespace, definitions in by_namespace(idl.definitions):
        body = []
        for definition in definitions:
            body += define(definition)
        lines += in_namespace(namespace, body)
    return "\n".join(lines).rstrip() + "\n"


def define(definition):
    if isinstance(definition, EnumDef):
        return define_enum(definition)
    if isinstance(definition, AliasDef):
        return define_alias(definition)
    if isinstance(definition, InterfaceDef):
        return define_stub(definition)
    return define_record(definition)


def function(signature, body):
    return [signature, "{"] + ["    " + line if line else "" for line in body] + ["}", ""]


def untyped_forms(definition, coder_call, printer_call):
    """The XDR_Proc and printer-procedure forms of a definition, with the
    statements they forward to."""
    name = definition.name
    lines = []
    if "xdr" in definition.functions:
        lines += function(f"void XDR_{name}(XDR_Stream* stream, void* value)", [coder_call])
    if "dp" in definition.functions:
        lines += function(f"void DP_{name}(XRPC_Debug_Printer* printer, const char* name, const void* value)",
                          [printer_call])
    return lines


def void_forms(definition, typed):
    """The untyped forms that forward to the typed ones."""
    name = definition.name
    return untyped_forms(definition, f"XDR_{name}(stream, static_cast<{typed}*>(value));",
                         f"DP_{name}(printer, name, static_cast<const {typed}*>(value));")


# Enumerations.
def define_enum(enum):
    name = enum.name
    lines = []
    if "name" in enum.functions:
        body = ["switch (value) {"]
        seen = set()
        for item, value in enum.items:
            if value not in seen:  # the first enumerator of a value names it
                seen.add(value)
                body.append(f"case {cpp.literal(value)}:")
                body.append(f"    return {cpp.c_string(item)};")
        body += ["default:", f"    return {cpp.c_string('<Unknown:' + name + '>')};", "}"]
        lines += function(f"const char* NAME_{name}(ESL_INT32 value)", body)
    if "parse" in enum.functions:
        lines += define_parser(enum)
    if "xdr" in enum.functions:
        lines += function(f"void XDR_{name}(XDR_Stream* stream, {name}* value)", ["::IPC_xdr_enum(stream, value);"])
    if "dp" in enum.functions:
        lines += function(f"void DP_{name}(XRPC_Debug_Printer* printer, const char* name, const {name}* value)",
                          ["IPC_check_printer_arguments(printer, name, value);",
                           f"printer->print_enum(name, NAME_{name}(*value), *value);"])
    lines += void_forms(enum, name)
    if "inc" in enum.functions:
        lines += define_increment(enum)
    return lines


def parse_entries(enum):
    """Enumerator and alias texts in declaration order."""
    entries = []
    aliases = sorted(enum.aliases, key=lambda alias: alias[2])
    for position, (item, value) in enumerate(enum.items):
        while aliases and aliases[0][2] == position:
            text, alias_value, _ = aliases.pop(0)
            entries.append((text, alias_value))
        entries.append((item, value))
    entries += [(text, value) for text, value, _ in aliases]
    return entries


def define_parser(enum):
    name = enum.name
    table = [f"    {{{cpp.c_string(text)}, {cpp.literal(value)}}}," for text, value in parse_entries(enum)]
    return function(f"bool PARSE_{name}(const char* text, {name}* value)",
                    ["static const IPC_Enum_Text texts[] = {"] + table + [
                        "};",
                        "ESL_INT32 found;",
                        "if (!IPC_find_enum_text(texts, sizeof texts / sizeof texts[0], text, &found))",
                        "    return false;",
                        f"*value = static_cast<{name}>(found);",
                        "return true;"])


def define_increment(enum):
    name = enum.name
    values = []
    for _, value in enum.items:
        if value not in values:
            values.append(value)
    body = ["switch (value) {"]
    for current, following in zip(values, values[1:]):
        body += [f"case {cpp.literal(current)}:", f"    value = static_cast<{name}>({cpp.literal(following)});",
                 "    break;"]
    body += ["default:", "    // The last enumerator wraps to 0, as does any other value.",
             f"    value = static_cast<{name}>(0);", "    break;", "}", "return value;"]
    return function(f"{name}& operator++({name}& value)", body)


def define_alias(alias):
    return untyped_forms(alias, f"::XDR_{alias.prim}(stream, value);", f"::DP_{alias.prim}(printer, name, value);")


# Records, unions and sets.
def define_record(record):
    name = record.name
    lines = []
    if "xdr" in record.functions:
        lines += function(f"void XDR_{name}(XDR_Stream* stream, {name}* value)", coder_body(record))
    if "dp" in record.functions:
        lines += function(f"void DP_{name}(XRPC_Debug_Printer* printer, const char* name, const {name}* value)",
                          ["IPC_check_printer_arguments(printer, name, value);"] + printer_body(record))
    lines += void_forms(record, name)
    lines += function(f"void XRPC_move({name}* dst, {name}* src)",
                      ["ESL_ASSERT(dst && src);",
                       "std::memcpy(dst, src, sizeof *dst);",
                       "// The source keeps nothing, so freeing it afterwards frees nothing.",
                       "std::memset(src, 0, sizeof *src);"])
    return lines


def coder_body(record):
    if isinstance(record, SetDef):
        return ["stream->XDR_u_int32(&value->__bits);"]
    if isinstance(record, StructDef):
        body = []
        for field in record.fields:
            body += cpp.xdr_field(field, f"value->{field.name}")
        return body
    disc = record.discriminator
    body = cpp.xdr_field(disc, f"value->{disc.name}")
    body += [f"switch (static_cast<ESL_INT32>(value->{disc.name})) {{"]
    for case in record.cases:
        body += [f"case {cpp.literal(value)}:" for value in case.values]
        if case.arm:
            body += ["    " + line for line in cpp.xdr_field(case.arm, f"value->{case.arm.name}")]
        body.append("    break;")
    body += ["default:",
             "    // Nothing hangs off a value the union does not list (decoding stops at",
             "    // it), so the free pass passes over it and frees the rest of a partly",
             "    // decoded value.",
             "    if (::IPC_is_free_pass(stream))",
             "        break;",
             f"    throw_invalid_union({cpp.c_string(record.name)}, static_cast<int>(value->{disc.name}));",
             "}"]
    return body


def printer_body(record):
    name = cpp.c_string(record.name)
    if isinstance(record, SetDef):
        return [f"printer->begin_struct(name, {name}, value);",
                'printer->print_u_int32("__bits", value->__bits);',
                "printer->end_struct();"]
    if isinstance(record, StructDef):
        body = [f"printer->begin_struct(name, {name}, value);"]
        for field in record.fields:
            body += cpp.dp_field(field, f"value->{field.name}")
        return body + ["printer->end_struct();"]
    disc = record.discriminator
    body = [f"printer->begin_union(name, {name}, value);"]
    body += cpp.dp_field(disc, f"value->{disc.name}")
    body += [f"switch (static_cast<ESL_INT32>(value->{disc.name})) {{"]
    for case in record.cases:
        body += [f"case {cpp.literal(value)}:" for value in case.values]
        if case.arm:
            body += ["    " + line for line in cpp.dp_field(case.arm, f"value->{case.arm.name}")]
        body.append("    break;")
    body += ["default:", "    // A printer never raises: an unknown value is only reported.",
             "    printer->print_invalid_union();", "    break;", "}", "printer->end_union();"]
    return body


# Client stubs.
def coder_of(type_ref):
    if type_ref is None:
        return "::XDR_void"
    return cpp.element_coder(type_ref)


def is_sensitive(member):
    """Whether the call's argument or result can carry a secret."""
    return cpp.type_has_secret(member.argument) or cpp.type_has_secret(member.result)


def define_stub(interface):
    lines = []
    for member in sorted(interface.members, key=lambda m: m.number):
        body = []
        result_pointer = "nullptr"
        if is_record(member.result):
            result_pointer = "result"
        elif member.result:
            body.append(f"{cpp.element_type(member.result)} result{{}};")
            result_pointer = "&result"
        argument_pointer = "nullptr"
        if is_record(member.argument):
            argument_pointer = "argument"
        elif member.argument and member.argument.kind == "string":
            # Encoding only reads the text.
            body.append("char* text = const_cast<char*>(argument);")
            argument_pointer = "&text"
        elif member.argument:
            argument_pointer = "&argument"
        flags = " | ".join(name for name, wanted in (("XRPC_Client_Connection::ONE_WAY", member.one_way),
                                                     ("XRPC_Client_Connection::SENSITIVE", is_sensitive(member)))
                           if wanted) or "0"
        body.append(f"connection_->call(static_cast<ESL_INT32>(call_id_{member.name}), interface_hash, "
                    f"{result_pointer}, {coder_of(member.result)}, {argument_pointer}, "
                    f"{coder_of(member.argument)}, {flags});")
        if member.result and not is_record(member.result):
            body.append("return result;")
        lines += function(member_signature(member, f"{interface.name}_client_stub::"), body)
    return lines
