"""Writes a definition file's serving side: the skeletons that decode a
call, run the servant and send the reply, and the module, interface and
member tables that the dispatcher reads."""

from . import cpp
from .emit_header import banner, is_record, modules_of
from .emit_source import coder_of, function, is_sensitive
from .syntax import InterfaceDef


def server(model, idl, prefix):
    lines = banner(idl) + [f'#include "{prefix}/{idl.stem}.h"', "", "#include <cstring>", ""]
    for module in modules_of(model, idl):
        interfaces = [d for d in idl.definitions
                      if isinstance(d, InterfaceDef) and d.namespace == module.namespace]
        lines += [f"namespace {module.namespace} {{", ""]
        for interface in interfaces:
            for member in sorted(interface.members, key=lambda m: m.number):
                lines += skeleton(interface, member)
        lines += ["namespace {", ""]
        for interface in interfaces:
            lines += member_table(interface)
        lines += interface_table(interfaces)
        lines += ["} // namespace", "", f"}} // namespace {module.namespace}", ""]
        count = max(i.interface_id for i in interfaces) + 1
        lines += [f"const XRPC_Module_Def {module.namespace}_module = {{",
                  f"    XRPC_MODULE_DEF_MAGIC, 0x{module.module_id:02X}, {count}, {module.namespace}::interfaces, "
                  f"{cpp.c_string(module.namespace)}}};", ""]
    return "\n".join(lines).rstrip() + "\n"


def zeroed(type_name, variable, secret):
    lines = [f"{type_name} {variable};", f"std::memset(&{variable}, 0, sizeof {variable});"]
    if secret:
        # Declared before the free guard, so it wipes after the free pass.
        lines.append(f"const XRPC_Scoped_Wipe {variable}_wipe(&{variable}, sizeof {variable});")
    return lines


def skeleton(interface, member):
    body = []
    if is_sensitive(member):
        body.append("connection->mark_sensitive();")
    call_arguments = []
    if is_record(member.result):
        type_name = cpp.element_type(member.result)
        body += zeroed(type_name, "result", cpp.type_has_secret(member.result))
        body.append(f"IPC_Free_Guard result_guard(&result, {coder_of(member.result)});")
        call_arguments.append("&result")
    if member.argument:
        coder = coder_of(member.argument)
        if is_record(member.argument):
            body += zeroed(cpp.element_type(member.argument), "argument", cpp.type_has_secret(member.argument))
            call_arguments.append("&argument")
        elif member.argument.kind == "string":
            body.append("char* argument = nullptr;")
            call_arguments.append("argument")
        else:
            body.append(f"{cpp.element_type(member.argument)} argument{{}};")
            call_arguments.append("argument")
        if is_record(member.argument) or member.argument.kind == "string":
            # Whatever was decoded is released, also when decoding or the servant throws.
            body.append(f"IPC_Free_Guard argument_guard(&argument, {coder});")
        body.append(f"connection->get_args({coder}, &argument);")
    call = f"static_cast<{interface.name}*>(servant)->{member.name}({', '.join(call_arguments)});"
    if member.result and not is_record(member.result):
        body.append(f"{cpp.element_type(member.result)} result = {call}")
        body.append(f"connection->send_reply({coder_of(member.result)}, &result);")
    else:
        body.append(call)
        if is_record(member.result):
            body.append(f"connection->send_reply({coder_of(member.result)}, &result);")
        elif not member.one_way:
            body.append("connection->send_reply(::XDR_void, nullptr);")
    return function(f"void {interface.name}_skel_{member.name}(XRPC_Server_Connection* connection, "
                    "XRPC_Interface* servant, const XRPC_Interface_Def*)", body)


def member_table(interface):
    by_number = {m.number: m for m in interface.members}
    lines = [f"const XRPC_Member_Def {interface.name}_members[] = {{"]
    for number in range(max(by_number) + 1):
        member = by_number.get(number)
        if member:
            lines.append(f"    {{&{interface.name}_skel_{member.name}, 1, {cpp.c_string(member.name)}}},")
        else:
            lines.append("    {nullptr, 0, nullptr},")
    return lines + ["};", ""]


def interface_table(interfaces):
    by_id = {i.interface_id: i for i in interfaces}
    lines = ["const XRPC_Interface_Def interfaces[] = {"]
    for number in range(max(by_id) + 1):
        interface = by_id.get(number)
        if interface:
            count = max(m.number for m in interface.members) + 1
            lines.append(f"    {{{count}, &{interface.name}::{interface.factory}, {interface.name}_members, "
                         f"0x{interface.hash:08X}u, {cpp.c_string(interface.name)}}},")
        else:
            lines.append("    {0, nullptr, nullptr, 0, nullptr},")
    return lines + ["};", ""]
