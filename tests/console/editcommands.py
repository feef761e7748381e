#!/usr/bin/env python3
"""Draws the held-module edits from what the compiler sees of the headers.

    editcommands.py --clang CLANG --source REPOSITORY --include DIR... --commands FILE
                    --includes FILE --undrawn FILE

Runs the compiler over one translation unit that includes every header of the model, the console
editor, the editors and the main window with its pages (src/model, src/console, src/editors,
src/app, their sub-folders too) and reads its
syntax tree, not the text: every public function that can change a device is found, however it is
declared (the device in any parameter, a pointer or a reference, an inline body, attributes, a
declaration over several lines). A function can change a device when

- it takes a device or the project, or an object that reaches one (see below), other than as
  const: a free function, or a member of any class;
- it is a public member of the device or the project that is not const (the compiler keeps a const
  one from changing them), or a public member, const ones too, of a class that reaches a device:
  one whose members or bases hold a device, the project or another such class (an editor made on a
  device, a host that hands out the project), or whose public members hand one out.

Each is written to COMMANDS as an edit of the held-module draw when the draw can give every
argument (numbers, truth values, texts, the device, the project, the editors' host, the console
editor's state and the key options it shows) and, for a member, can make its class (or it is the
device's or the project's own); the rest, by name, to UNDRAWN, which the test must find among the
functions it leaves out with a reason. So is a header the compiler could not read, by its file,
line and the compiler's words, and a public function whose types name something the compiler's
view does not declare (whether it reaches a device is unknown), by its name and parameter: no
declaration passes unseen. A const context that holds a device by reference or pointer changes it
all the same.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

HEADER_FOLDERS = ("model", "console", "editors", "app")
# Classes that are a device or the project themselves, and the arguments that give them.
DEVICE_CLASSES = ("kvr::model::TDevice", "kvr::model::TProject")


def headers(source):
    found = []
    for folder in HEADER_FOLDERS:
        found += glob.glob(os.path.join(source, "src", folder, "**", "*.h"), recursive=True)
    return sorted(found)


def run_compiler(clang, source, includes, files):
    unit = "".join('#include "%s"\n' % os.path.relpath(f, os.path.join(source, "src")) for f in files)
    command = [clang, "-x", "c++", "-std=c++20", "-fPIC", "-fsyntax-only", "-Wno-everything",
               "-Xclang", "-ast-dump=json", "-Xclang", "-ast-dump-filter=kvr::", "-"]
    command[1:1] = ["-I" + d for d in includes]
    done = subprocess.run(command, input=unit.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    errors = [line for line in done.stderr.decode(errors="replace").splitlines() if ": error:" in line or
              ": fatal error:" in line]
    if done.returncode != 0 and not errors:
        errors = ["the compiler ended with status %d" % done.returncode]
    return done.stdout.decode(errors="replace"), errors


def objects(text):
    """The dump is one JSON object for each declaration the filter matched, one after the other."""
    decoder = json.JSONDecoder()
    at = 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            return
        value, at = decoder.raw_decode(text, at)
        yield value


class Declarations:
    """Records, functions and enumerations of the dump, with their files and access."""

    def __init__(self):
        self.file = None  # the dump names a file only where it changes
        self.records = {}
        self.functions = []
        self.enums = set()
        self.aliases = {}  # qualified name: the type it stands for, as written
        self.values = set()  # constants and enumerators, by qualified name

    def location(self, loc):
        if not isinstance(loc, dict):
            return
        for key in ("spellingLoc", "expansionLoc"):
            if key in loc:
                self.location(loc[key])
        if "file" in loc:
            self.file = loc["file"]

    def places(self, node):
        self.location(node.get("loc"))
        own = self.file
        rng = node.get("range", {})
        self.location(rng.get("begin"))
        self.location(rng.get("end"))
        return own

    def walk(self, node, scope, record, access):
        kind = node.get("kind")
        own = self.places(node)
        inner = node.get("inner", [])
        if kind == "NamespaceDecl":
            for child in inner:
                self.walk(child, scope + [node.get("name", "(anonymous)")], None, None)
        elif kind == "CXXRecordDecl" and not node.get("isImplicit"):
            name = "::".join(scope + [node.get("name", "(anonymous)")])
            if node.get("completeDefinition"):
                entry = self.records.setdefault(name, {
                    "name": name, "file": own, "fields": [], "bases": [], "methods": [],
                    "struct": node.get("tagUsed") != "class"})
                entry["bases"] = [b.get("type", {}).get("qualType", "") for b in node.get("bases", [])]
                access = "public" if entry["struct"] else "private"
                for child in inner:
                    if child.get("kind") == "AccessSpecDecl":
                        access = child.get("access")
                        self.places(child)
                        continue
                    self.walk(child, scope + [node.get("name", "")], name, access)
            else:
                for child in inner:
                    self.walk(child, scope, record, access)
        elif kind in ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl"):
            params = []
            for child in inner:
                if child.get("kind") == "ParmVarDecl":
                    t = child.get("type", {})
                    params.append((child.get("name", ""), t.get("qualType", ""), None))
                self.walk(child, scope, record, access)
            self.functions.append({
                "kind": kind, "name": node.get("name", ""), "scope": scope, "record": record,
                "access": access if record else "public", "file": own,
                "type": node.get("type", {}).get("qualType", ""),
                "static": node.get("storageClass") == "static", "implicit": bool(node.get("isImplicit")),
                "deleted": bool(node.get("explicitlyDeleted")), "pure": bool(node.get("pure")),
                "template": False, "params": params})
        elif kind == "ClassTemplateDecl":
            before = set(self.records)
            for child in inner:
                self.walk(child, scope, record, access)
            for name in set(self.records) - before:
                self.records[name]["template"] = True
        elif kind == "FunctionTemplateDecl":
            before = len(self.functions)
            for child in inner:
                self.walk(child, scope, record, access)
            for f in self.functions[before:]:
                f["template"] = True
        elif kind == "FieldDecl" and record:
            t = node.get("type", {})
            self.records[record]["fields"].append(t.get("qualType", ""))
            for child in inner:
                self.walk(child, scope, record, access)
        elif kind in ("TypeAliasDecl", "TypedefDecl"):
            self.aliases["::".join(scope + [node.get("name", "")])] = node.get("type", {}).get("qualType", "")
            for child in inner:
                self.walk(child, scope, record, access)
        elif kind in ("VarDecl", "EnumConstantDecl"):
            # Constants that stand in types (std::array<std::uint8_t, kKeyRecordSize>).
            self.values.add("::".join(scope + [node.get("name", "")]))
            for child in inner:
                self.walk(child, scope, record, access)
        elif kind == "EnumDecl":
            self.enums.add("::".join(scope + [node.get("name", "")]))
            for child in inner:
                self.walk(child, scope, record, access)
        else:
            for child in inner:
                if isinstance(child, dict):
                    self.walk(child, scope, record, access)


def simple(name):
    return name.split("::")[-1]


def names_class(type_text, classes):
    return any(re.search(r"(^|[^A-Za-z0-9_:])(kvr::)?([A-Za-z0-9_]+::)*%s\b" % re.escape(simple(c)), type_text)
               for c in classes)


def changes_through(type_text, classes, holders=()):
    """A type through which what it names can be changed: not a const reference or pointer to it,
    unless what it names holds a device by reference or pointer, which its constness leaves free."""
    t = type_text.strip()
    if not names_class(t, classes):
        return False
    if re.match(r"^const [^<>]*[&*]$", t):
        return names_class(t, holders)
    return True


def holds_through(field, classes):
    """A field that reaches what it names by reference or pointer, not through a const one."""
    t = field.strip()
    return (names_class(t, classes) and not t.startswith("const ") and
            (re.search(r"[&*]$", t) is not None or re.search(r"(shared|unique)_ptr<", t) is not None))


# The standard library's names for the types the draw gives, and its integer aliases.
STANDARD = {
    "std::string": "std::basic_string<char>", "std::string_view": "std::basic_string_view<char>",
    "std::int8_t": "signed char", "std::uint8_t": "unsigned char", "std::int16_t": "short",
    "std::uint16_t": "unsigned short", "std::int32_t": "int", "std::uint32_t": "unsigned int",
    "std::int64_t": "long", "std::uint64_t": "unsigned long", "std::size_t": "unsigned long",
}
# Words of the language in a type, and the libraries' names, which reach no device of ours.
LANGUAGE = {"const", "volatile", "unsigned", "signed", "int", "char", "short", "long", "bool", "float", "double",
            "void", "auto", "decltype", "nullptr_t", "wchar_t", "char8_t", "char16_t", "char32_t", "__int128",
            "struct", "class", "enum", "union", "typename"}
FOREIGN = ("std::", "__gnu_cxx::", "Qt::", "Kvrdata_ns::")
# Classes of the layers beside the model and below it that keep the system's own names outside
# namespace kvr (the compiler's view is filtered to it): the client and the diagnostics, which
# hold no device.
BESIDE = {"TKVRCommunicationClient", "TKVRDeviceGeneration", "TKVRLog"}
NAME = re.compile(r"(?<![A-Za-z0-9_:])[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*")


class Draw:
    def __init__(self, source, decls):
        self.source = os.path.realpath(source)
        self.decls = decls
        self.reaching = set(DEVICE_CLASSES)
        self.holders = set()
        self.unread = []
        self.entries = []
        self.includes = []
        self.undrawn = []
        self.known = sorted(set(decls.records) | decls.enums | set(decls.aliases) | decls.values)
        # Every type as the draw compares it: names of this program fully qualified, aliases
        # replaced by what they stand for.
        for r in decls.records.values():
            r["fields"] = [self.canonical(t) for t in r["fields"]]
            r["bases"] = [self.canonical(t) for t in r["bases"]]
        for f in decls.functions:
            f["params"] = [(name, written, self.canonical(written)) for name, written, _ in f["params"]]
            f["returns"] = self.canonical(f["type"].split("(")[0])

    def resolve(self, name):
        if name in self.known:
            return name
        matches = [k for k in self.known if k.endswith("::" + name)]
        return matches[0] if len(matches) == 1 else None

    def canonical(self, text, depth=0):
        def replace(match):
            name = match.group(0)
            if name in STANDARD:
                return STANDARD[name]
            full = self.resolve(name)
            if full in self.decls.aliases and depth < 8:
                return self.canonical(self.decls.aliases[full], depth + 1)
            return full or name
        return NAME.sub(replace, text)

    def ours(self, path):
        if not path:
            return False
        path = os.path.realpath(path)
        return any(path.startswith(os.path.join(self.source, "src", f) + os.sep) for f in HEADER_FOLDERS)

    def methods(self, record):
        return [f for f in self.decls.functions if f["record"] == record and not f["implicit"]]

    def find_reaching(self):
        changed = True
        while changed:
            changed = False
            for name, r in self.decls.records.items():
                if not self.ours(r["file"]):
                    continue
                if name not in self.reaching:
                    hands_out = any(f["access"] == "public" and f["kind"] == "CXXMethodDecl" and
                                    changes_through(f["returns"], self.reaching, self.holders) for f in self.methods(name))
                    if (any(changes_through(t, self.reaching, self.holders) for t in r["fields"] + r["bases"]) or
                            hands_out):
                        self.reaching.add(name)
                        changed = True
                # A const one of it changes the device all the same (a context of references); the
                # device and the project themselves keep to their constness.
                if name not in self.holders and name not in DEVICE_CLASSES and (
                        any(holds_through(t, self.reaching) for t in r["fields"]) or
                        any(names_class(t, self.holders) for t in r["fields"] + r["bases"])):
                    self.holders.add(name)
                    changed = True

    # What the draw gives for a parameter: (statement declaring its variable, argument), or None.
    # The arguments of a constructor are m<n>, those of a function a<n>.
    def give(self, n, name, written, canonical, made=False):
        bare = re.sub(r"^const ", "", canonical).strip()
        a = ("m%d" if made else "a%d") % n
        integers = ("int", "unsigned int", "unsigned char", "unsigned short", "short", "long", "unsigned long",
                    "char", "signed char", "long long", "unsigned long long")
        if bare == "bool":
            return "const bool %s = pick(2) == 1; " % a, a
        if bare in integers or bare in self.decls.enums:
            if made and re.search("device", name, re.I):
                return "const %s %s = 0; " % (bare, a), a
            return "const auto %s = static_cast<%s>(pick.Number(p, \"%s\")); " % (a, bare, name), a
        if re.match(r"^(int|unsigned int|unsigned char|unsigned short|bool) &$", canonical):
            return "%s %s{}; " % (canonical[:-2], a), a
        if re.match(r"^(const std::basic_string<char> &|std::basic_string<char>|(const )?std::basic_string_view<char>( &)?)$",
                    canonical):
            return "const std::string %s = pick.Text(); " % a, a
        if canonical == "std::basic_string<char> &":
            return "std::string %s; " % a, a
        if canonical == "std::vector<unsigned char> &":
            return "std::vector<std::uint8_t> %s; " % a, a
        if canonical == "const char *":
            return "const std::string %s = pick.Text(); " % a, a + ".c_str()"
        givers = {
            "kvr::model::TDevice &": "Home(p)", "const kvr::model::TDevice &": "Home(p)",
            "kvr::model::TDevice *": "&Home(p)", "const kvr::model::TDevice *": "&Home(p)",
            "kvr::model::TProject &": "p", "const kvr::model::TProject &": "p",
            "kvr::model::TProject *": "&p", "const kvr::model::TProject *": "&p",
            "kvr::editors::EditorHost &": "Host(p)",
            "kvr::console::ConsoleEditorState &": "pick.State(p)", "const kvr::console::ConsoleEditorState &": "pick.State(p)",
            "kvr::console::KeyEditorMemory &": "pick.Memory()",
            "const kvr::console::KeyOptionsView &": "pick.Shown(p)",
            "std::array<bool, 5>": "pick.Ticks()",
            # The frame editor's place of work: the project, its first device, a prompter that
            # says yes.
            "const kvr::app::frameio::FrameCardContext &": "pick.Cards(p)",
            "const kvr::app::LogicSourcePicker &": "pick.Picker()",
            "kvr::platform::Prompter &": "pick.Yes()",
            "kvr::app::frameio::FrameEditor &": "pick.Frames(p)",
            "const kvr::app::frameio::SettingCell &": "pick.Cell()",
        }
        if canonical in givers:
            return "", givers[canonical]
        # What a page tells the window (a message, a line of the log): nothing.
        if re.match(r"^(const )?std::function<void \(.*\)>( &)?$", canonical):
            return "", "[](auto&&...) {}"
        return None

    def arguments(self, params, made=False):
        statements, args = "", []
        for n, (name, written, canonical) in enumerate(params):
            given = self.give(n, name, written, canonical, made)
            if given is None:
                return None
            statements += given[0]
            args.append(given[1])
        return statements, ", ".join(args)

    def maker(self, record):
        """How the draw makes the class: the statement making `e`, or None."""
        r = self.decls.records[record]
        if r.get("template") or any(not b.startswith("kvr::") for b in r["bases"]):
            return None  # a template, a window, or another class of a library
        pure = {f["name"] for f in self.methods(record) if f["pure"]}
        for base in r["bases"]:
            pure |= {f["name"] for f in self.methods(base) if f["pure"]}
        overridden = {f["name"] for f in self.methods(record) if not f["pure"]}
        if pure - overridden:
            return None
        ctors = [f for f in self.methods(record) if f["kind"] == "CXXConstructorDecl"]
        made = []
        for c in ctors:
            if c["access"] != "public" or c["deleted"]:
                continue
            given = self.arguments(c["params"], made=True)
            if given is not None and c["params"]:
                made.append(given)
        if not made:
            return None
        statements, args = made[0]
        # A page's controller is shown first, and an editor of a page's rows is given a row.
        public = [f for f in self.methods(record) if f["access"] == "public"]
        select = ""
        if any(f["name"] == "Show" and not f["params"] for f in public):
            select += "e.Show(); "
        for name in ("Select", "Click"):
            if any(f["name"] == name and len(f["params"]) == 1 and f["params"][0][2] == "int" for f in public):
                select += "e.%s(pick.Number(p, \"Row\")); " % name
                break
        return "%s%s e(%s); %s" % (statements, record, args, select)

    def include(self, path):
        relative = os.path.relpath(os.path.realpath(path), os.path.join(self.source, "src"))
        if relative not in self.includes:
            self.includes.append(relative)

    def candidate(self, f):
        if f["implicit"] or f["deleted"] or not self.ours(f["file"]) or "(anonymous)" in f["scope"]:
            return False
        if f["kind"] in ("CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl") or f["name"].startswith("operator"):
            return False
        takes = any(changes_through(canonical, self.reaching, self.holders) for _, _, canonical in f["params"])
        if f["record"] is None:
            return takes
        if f["access"] != "public":
            return False
        # The compiler keeps a const member of the device or the project from changing it.
        if f["record"] in DEVICE_CLASSES and re.search(r"\)\s*const\b", f["type"]):
            return takes
        return takes or (f["record"] in self.reaching and not f["static"])

    def unreadable(self, f):
        """The types of f's parameters, and f's class, that the draw cannot tell the whole of: a
        name that is neither the language's, a library's, nor one the compiler's view declares
        once. Whether such a function can change a device is unknown, so it is named, not passed."""
        if f["implicit"] or not self.ours(f["file"]) or "(anonymous)" in f["scope"]:
            return []
        if f["kind"] in ("CXXDestructorDecl", "CXXConversionDecl") or f["name"].startswith("operator"):
            return []
        if f["record"] is not None and f["access"] != "public":
            return []
        unknown = []
        for name, written, canonical in f["params"]:
            for match in NAME.finditer(canonical):
                word = match.group(0)
                if (word in LANGUAGE or word.startswith(FOREIGN) or re.match(r"^Q[A-Z_]", word) or
                        word in self.known or word in BESIDE or f["template"] or
                        (f["record"] and "%s::%s" % (f["record"], word) in self.known) or word.startswith("type-parameter-")):
                    continue
                unknown.append("%s (%s)" % (name or "a parameter", written))
                break
        if not f["file"] or (f["record"] and f["record"] not in self.decls.records):
            unknown.append("its declaration's place or class")
        return unknown

    def run(self):
        self.find_reaching()
        for f in self.decls.functions:
            unknown = self.unreadable(f)
            if unknown:
                shown = f["name"] if f["record"] is None else "%s::%s" % (simple(f["record"]), f["name"])
                line = "%s: %s" % (shown, ", ".join(unknown))
                if line not in self.unread:
                    self.unread.append(line)
                continue
            if not self.candidate(f):
                continue
            record = f["record"]
            qualified = "::".join(f["scope"] + [f["name"]])
            shown = f["name"] if record is None else "%s::%s" % (simple(record), f["name"])
            given = None if f["template"] else self.arguments(f["params"])
            body = None
            if given is not None:
                statements, args = given
                if record is None:
                    body = "%s(void)%s(%s);" % (statements, qualified, args)
                elif f["static"]:
                    body = "%s(void)%s::%s(%s);" % (statements, record, f["name"], args)
                elif record == "kvr::model::TDevice":
                    body = "%s(void)Home(p).%s(%s);" % (statements, f["name"], args)
                elif record == "kvr::model::TProject":
                    body = "%s(void)p.%s(%s);" % (statements, f["name"], args)
                else:
                    made = self.maker(record)
                    if made is not None:
                        body = "%s%s(void)e.%s(%s);" % (made, statements, f["name"], args)
            if body is None:
                if shown not in self.undrawn:
                    self.undrawn.append(shown)
                continue
            entry = '{"%s", [](TProject& p, Picks& pick) { (void)pick; %s }},' % (shown, body)
            if entry not in self.entries:
                self.entries.append(entry)
            self.include(f["file"])


def write(path, text):
    """Written only when changed, so that an unchanged draw rebuilds nothing."""
    old = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clang", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--include", nargs="*", default=[])
    parser.add_argument("--commands", required=True)
    parser.add_argument("--includes", required=True)
    parser.add_argument("--undrawn", required=True)
    options = parser.parse_args()

    files = headers(options.source)
    dump, errors = run_compiler(options.clang, options.source, [i for i in options.include if i], files)
    decls = Declarations()
    try:
        for value in objects(dump):
            decls.walk(value, ["kvr"], None, None)
    except json.JSONDecodeError as e:
        errors.append("its syntax tree breaks off (%s)" % e)
    draw = Draw(options.source, decls)
    draw.run()

    made = "// Made by tests/console/editcommands.py from the compiler's view of the model, the console editor, the editors and the main window.\n"
    quoted = lambda name: '"%s",\n' % name.replace("\\", "\\\\").replace('"', '\\"')
    write(options.commands, made + "".join(e + "\n" for e in draw.entries))
    write(options.includes, made + "".join('#include "%s"\n' % i for i in draw.includes))
    unread = ["the compiler could not read: " + e for e in errors]
    unread += ["the draw could not read the types of " + u for u in draw.unread]
    write(options.undrawn, made + "".join(quoted(n) for n in unread + draw.undrawn))
    return 0


if __name__ == "__main__":
    sys.exit(main())
