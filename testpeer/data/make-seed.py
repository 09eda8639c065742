#!/usr/bin/env python3
"""Writes the test QJ system's recordings: the database rows, the captures and
the web chat transcripts, all from one call plan, so the rows always match
the files the test peer serves.

    make-seed.py OUT_DIR [--mkrrtp PATH] [--jobs N]   everything
    make-seed.py OUT_DIR --sql-only                   seed.sql and accounts.sql

OUT_DIR receives:
    seed.sql            rows of User, ACDGroup and `Call` (after schema.sql)
    accounts.sql        the MariaDB accounts of the viewer and the test peer
    recordings/         <CRID>.rrtp captures (only with --mkrrtp) and
                        <CRID>.chat web chat transcripts
    manifest.json       every recording: CRID, node, file, kind, duration
    PEMTOR.ini, users.json   copies of the files beside this script

Everything is deterministic: the same plan always gives the same bytes.
Captures whose mkrrtp arguments did not change are not written again.
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NO_GROUP = 4294967295  # the invalid DB_ID {0, -1} in its 64-bit form
FIRST_DAY = datetime.datetime(2024, 3, 27, tzinfo=datetime.timezone.utc)
DAYS = 7  # crosses the European change to summer time on 31 March
CALLS_PER_DAY = 7
LONG_CALL_SECONDS = 31 * 60
PLAN_SEED = 20240327


def id64(db_id):
    return (db_id["boxID"] << 32) | (db_id["dbID"] & 0xFFFFFFFF)


def sql_text(value):
    if value is None:
        return "NULL"
    return "'" + value.replace("\\", "\\\\").replace("'", "''") + "'"


def sql_number(value):
    return "NULL" if value is None else str(int(value))


class Directory:
    """Users and groups of users.json, by the names the plan uses."""

    def __init__(self, users_json):
        self.config = users_json
        self.users = {u["firstName"]: u for u in users_json["users"]}
        self.groups = {g["name"]: g for g in users_json["groups"]}
        self.nodes = users_json["system"]["nodes"]

    def user_id(self, first_name):
        return id64(self.users[first_name]["id"])

    def group_id(self, name):
        return NO_GROUP if name is None else id64(self.groups[name]["id"])


# Capture variants cycled over the ordinary calls: every codec, both
# directions, asymmetric codecs and packet times, and impairments.
CAPTURE_VARIANTS = [
    {"codec": "pcmu"},
    {"codec": "pcma"},
    {"codec": "g729"},
    {"codec": "pcmu", "codec_b": "pcma"},
    {"codec": "pcma", "loss": 3},
    {"codec": "pcmu", "jitter": 40},
    {"codec": "g729", "loss": 5, "jitter": 30},
    {"codec": "g729b"},
    {"codec": "pcmu", "ptime": 30},
    {"codec": "pcma", "reorder": 2, "duplicate": 1},
    {"codec": "pcmu", "one_way": True},
    {"codec": "pcma", "rtcp": 5},
    {"codec": "g729", "ptime": 10, "codec_b": "pcmu"},
    {"codec": "pcmu", "loss": 10, "jitter": 80},
]

# Owners of the ordinary calls, cycled: (user first name or None, group or None).
OWNERS = [
    ("Dana", None),
    ("Bob", "Sales"),
    ("Olga", "Support"),
    ("Zoë", "Support"),
    ("Paul", None),
    ("Carl", "Sales"),
    ("Dana", "Sales"),
    ("Olga", None),
    ("Bob", "Billing"),
    ("Dana", "Support"),
    ("Carl", "Billing"),
    ("Bob", None),
    ("Olga", "Support"),
    ("Zoë", "Support"),
    ("Paul", None),
    ("Greta", "Sales"),
    (None, "Sales"),
]


def external_number(rng):
    return "+4930" + "".join(rng.choice("0123456789") for _ in range(7))


def plan_calls(directory):
    """The call plan: one entry per recording, ordered by time."""
    rng = random.Random(PLAN_SEED)
    calls = []
    index = 0
    for day in range(DAYS):
        day_start = FIRST_DAY + datetime.timedelta(days=day)
        minutes = sorted(rng.sample(range(7 * 60, 17 * 60), CALLS_PER_DAY))
        for slot, minute in enumerate(minutes):
            when = day_start + datetime.timedelta(minutes=minute, seconds=rng.randrange(60))
            key = (day, slot)
            if key in SPECIAL_CALLS:
                call = dict(SPECIAL_CALLS[key])
            else:
                user, group = OWNERS[index % len(OWNERS)]
                call = {
                    "user": user,
                    "group": group,
                    "inbound": rng.random() < 0.6,
                    "external": external_number(rng),
                    "duration": rng.randrange(15, 241),
                    "capture": dict(CAPTURE_VARIANTS[index % len(CAPTURE_VARIANTS)]),
                }
                index += 1
            call["time"] = when
            call.setdefault("emergency", False)
            call.setdefault("media", 0)
            calls.append(call)
    assign_ids(calls, directory)
    return calls


# Calls at fixed (day, slot) places: the long call, emergencies, chats, odd rows.
SPECIAL_CALLS = {
    (0, 2): {"user": "Dana", "group": "Sales", "inbound": True, "external": "+4930555000",
             "duration": LONG_CALL_SECONDS, "capture": {"codec": "g729", "jitter": 20, "loss": 1}},
    (1, 1): {"user": "Olga", "group": "Support", "inbound": True, "external": "112",
             "emergency": True, "duration": 95, "capture": {"codec": "pcmu"}},
    (3, 4): {"user": "Paul", "group": None, "inbound": True, "external": "110",
             "emergency": True, "duration": 62, "capture": {"codec": "pcma", "loss": 2}},
    (5, 0): {"user": None, "group": None, "inbound": True, "external": "112",
             "emergency": True, "duration": 41, "capture": {"codec": "g729"}},
    (2, 3): {"user": "Olga", "group": "Support", "inbound": True,
             "external": "anna.kunde@example.org", "media": 1, "chat": "support"},
    (4, 5): {"user": "Bob", "group": "Sales", "inbound": True,
             "external": "m.fischer@example.com", "media": 1, "chat": "sales"},
    (6, 6): {"user": "Dana", "group": None, "inbound": False, "external": "",
             "duration": 3, "capture": {"codec": "pcmu"}},
}


def assign_ids(calls, directory):
    """Node, CRID and file name of each recording; a chat's length comes from its transcript."""
    nodes = directory.nodes
    for i, call in enumerate(calls):
        # Every third recording lies on the second node, so deletions span nodes.
        node = nodes[1] if len(nodes) > 1 and i % 3 == 2 else nodes[0]
        call["node"] = node
        call["crid"] = (node << 32) | (10001 + i)
        call["file"] = "%d.%s" % (call["crid"], "chat" if call["media"] else "rrtp")
        if call["media"]:
            call["messages"] = chat_messages(call["chat"], int(call["time"].timestamp()))
            call["duration"] = call["messages"][-1][0] - call["messages"][0][0]


def chat_messages(name, start):
    """(time, element, separator) of each message of a transcript, in order."""
    if name == "support":
        anna = (0, "Anna Kunde", "12.34")
        olga = (1, "Olga Owens", "3.7")
        dana = (1, "Dana Demo", "1.9")
        system = (3, "System", "<Invalid TID>")
        return [
            state(start, anna, 0, 3),
            state(start + 4, olga, 0, 3),
            text(start + 9, anna, 3, "Hello, my invoice shows the same charge twice."),
            text(start + 31, olga, 3, "Hello Anna, let me check that for you."),
            state(start + 40, dana, 0, 1),
            text(start + 75, olga, 3,
                 "The second one is a pre-authorisation </b> it is released in 3 days. "
                 "<i>No</i> action needed & nothing to pay."),
            text(start + 96, anna, 3, "Danke! Schöne Grüße 👋"),
            state(start + 101, anna, 3, 0),
            text(start + 102, system, 3, "Session closed."),
        ]
    bob = (1, "Bob Brown", "4.11")
    mia = (0, "Mia Fischer", "27.5")
    carl = (2, "Carl Newman", "8.2")
    return [
        state(start, mia, 0, 3),
        state(start + 2, bob, 0, 3),
        text(start + 12, mia, 3, "Do you ship to Austria?"),
        text(start + 30, bob, 3, "Yes, within 3 working days. I will ask a colleague about customs."),
        state(start + 35, carl, 0, 3),
        text(start + 50, carl, 3, "No customs inside the EU. Shipping is free above 50 EUR."),
        state(start + 55, carl, 3, 0),
        # Two messages on one line: any single separator character will do.
        text(start + 70, mia, 3, "Great, thank you both!", then=" "),
        state(start + 75, mia, 3, 0),
    ]


def sender(who, sender_state):
    kind, name, tid = who
    return '<s t="%d" s="%d" n="%s" l="%s"/>' % (kind, sender_state, name, tid)


def state(when, who, before, after, then="\n"):
    return when, '<m v="1">%s<b t="%d" s="%d"></b></m>' % (sender(who, before), when, after), then


def text(when, who, sender_state, body, then="\n"):
    return when, '<m v="1">%s<b t="%d">%s</b></m>' % (sender(who, sender_state), when, body), then


def write_chat(path, messages):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        for _, element, separator in messages:
            out.write(element + separator)


def mkrrtp_args(call):
    capture = call["capture"]
    seed = call["crid"] & 0xFFFFFFFF
    tone_a = 300 + (seed * 37) % 500
    args = ["--tone-a", str(tone_a)]
    if not capture.get("one_way"):
        args += ["--tone-b", str(tone_a + 220)]
    args += ["--duration", str(call["duration"]), "--codec", capture["codec"],
             "--start-time", str(int(call["time"].timestamp())), "--seed", str(seed)]
    for option in ("codec_b", "ptime", "loss", "jitter", "reorder", "duplicate", "rtcp"):
        if option in capture:
            args += ["--" + option.replace("_", "-"), str(capture[option])]
    return args


def write_captures(calls, folder, mkrrtp, jobs):
    stamp_path = os.path.join(folder, ".mkrrtp-args.json")
    try:
        with open(stamp_path, encoding="utf-8") as f:
            previous = json.load(f)
    except (OSError, ValueError):
        previous = {}
    wanted = {c["file"]: mkrrtp_args(c) for c in calls if not c["media"]}
    todo = [name for name, args in wanted.items()
            if previous.get(name) != args or not os.path.exists(os.path.join(folder, name))]

    def run(name):
        command = [mkrrtp, "-o", os.path.join(folder, name)] + wanted[name]
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(command), result.stderr.strip()))
        return name

    done = {name: args for name, args in previous.items() if name in wanted and name not in todo}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name in pool.map(run, todo):
            done[name] = wanted[name]
    with open(stamp_path, "w", encoding="utf-8") as f:
        json.dump(done, f, indent=1, sort_keys=True)
    return len(todo)


def seed_sql(calls, directory):
    lines = ["-- Generated by testpeer/data/make-seed.py; load after schema.sql.",
             "SET NAMES utf8mb4;", "USE messagerecording;", ""]
    lines.append("INSERT INTO `User` (UserID, FirstName, LastName, IsLast) VALUES")
    rows = []
    for user in directory.config["users"]:
        uid = id64(user["id"])
        for first, last in user.get("formerNames", []):
            rows.append("(%d, %s, %s, 0)" % (uid, sql_text(first), sql_text(last)))
        current = 0 if user.get("deleted") else 1
        rows.append("(%d, %s, %s, %d)" % (uid, sql_text(user["firstName"]), sql_text(user["lastName"]), current))
    lines.append(",\n".join(rows) + ";")
    lines.append("")
    lines.append("INSERT INTO `ACDGroup` (GroupID, GroupName, IsLast) VALUES")
    rows = []
    for group in directory.config["groups"]:
        gid = id64(group["id"])
        for former in group.get("formerNames", []):
            rows.append("(%d, %s, 0)" % (gid, sql_text(former)))
        rows.append("(%d, %s, 1)" % (gid, sql_text(group["name"])))
    lines.append(",\n".join(rows) + ";")
    lines.append("")
    lines.append("INSERT INTO `Call` (CRID, NodeID, IsEmergency, IsInbound, MediaType, CallTime,"
                 " ExternalPartyNo, Duration, FileName, UserID, ACDGroupID) VALUES")
    rows = []
    for call in calls:
        user = None if call["user"] is None else directory.user_id(call["user"])
        rows.append("(%d, %d, %d, %d, %d, '%s', %s, %d, %s, %s, %d)" % (
            call["crid"], call["node"], call["emergency"], call["inbound"], call["media"],
            call["time"].strftime("%Y-%m-%d %H:%M:%S"), sql_text(call["external"]),
            call["duration"], sql_text(call["file"]), sql_number(user), directory.group_id(call["group"])))
    lines.append(",\n".join(rows) + ";")
    return "\n".join(lines) + "\n"


def accounts_sql(config):
    """Accounts for every loopback form, so both the private socket and TCP
    on 127.0.0.1 or ::1 reach them; anonymous accounts would shadow them."""
    db = config["database"]
    lines = ["-- Generated by testpeer/data/make-seed.py.",
             "DELETE FROM mysql.global_priv WHERE User = '';"]
    grants = ((db["viewer"], "SELECT"), (db["admin"], "ALL PRIVILEGES"))
    for account, privileges in grants:
        for host in ("localhost", "127.0.0.1", "::1"):
            who = "%s@%s" % (sql_text(account["user"]), sql_text(host))
            lines.append("CREATE USER IF NOT EXISTS %s IDENTIFIED BY %s;" % (who, sql_text(account["password"])))
            lines.append("ALTER USER %s IDENTIFIED BY %s;" % (who, sql_text(account["password"])))
            lines.append("REVOKE ALL PRIVILEGES, GRANT OPTION FROM %s;" % who)
            lines.append("GRANT %s ON `%s`.* TO %s;" % (privileges, db["name"], who))
    lines.append("FLUSH PRIVILEGES;")
    return "\n".join(lines) + "\n"


def manifest(calls, directory):
    entries = []
    for call in calls:
        entry = {
            "CRID": call["crid"],
            "NodeID": call["node"],
            "file": "recordings/" + call["file"],
            "kind": "chat" if call["media"] else "call",
            "CallTime": call["time"].strftime("%Y-%m-%dT%H:%M:%SZ"),
            "Duration": call["duration"],
            "user": call["user"],
            "group": call["group"],
            "emergency": call["emergency"],
        }
        if not call["media"]:
            entry["capture"] = call["capture"]
        entries.append(entry)
    return {"recordings": entries}


def write_text(path, content):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(content)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--mkrrtp", help="path of the mkrrtp program; without it no capture is written")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--sql-only", action="store_true", help="write only seed.sql and accounts.sql")
    options = parser.parse_args()

    with open(os.path.join(HERE, "users.json"), encoding="utf-8") as f:
        config = json.load(f)
    directory = Directory(config)
    calls = plan_calls(directory)

    os.makedirs(options.out_dir, exist_ok=True)
    write_text(os.path.join(options.out_dir, "seed.sql"), seed_sql(calls, directory))
    write_text(os.path.join(options.out_dir, "accounts.sql"), accounts_sql(config))
    if options.sql_only:
        return 0

    recordings = os.path.join(options.out_dir, "recordings")
    os.makedirs(recordings, exist_ok=True)
    for call in calls:
        if call["media"]:
            write_chat(os.path.join(recordings, call["file"]), call["messages"])
    for name in ("PEMTOR.ini", "users.json"):
        shutil.copyfile(os.path.join(HERE, name), os.path.join(options.out_dir, name))
    write_text(os.path.join(options.out_dir, "manifest.json"),
               json.dumps(manifest(calls, directory), indent=1, ensure_ascii=False) + "\n")
    if options.mkrrtp:
        written = write_captures(calls, recordings, options.mkrrtp, max(1, options.jobs))
        print("make-seed: %d recordings, %d captures written" % (len(calls), written))
    else:
        print("make-seed: %d recordings; no --mkrrtp, so no capture was written" % len(calls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
