#!/usr/bin/env python3
"""Finds a file-local name that two source files of one unity target both declare.

    unitynames.py [--stamp FILE --depfile FILE] [--skip FOLDER] LIST...
    unitynames.py --target NAME SOURCE...

A target built as a unity build compiles several of its files as one: a name that two of them
declare for themselves alone (`static`, in an unnamed namespace, a namespace-scope constant, an
alias, class or enumeration a source defines in any namespace) is then one name, and the second
declaration clashes with the first or, as an overload, quietly takes its calls. Which files share
a compiler run changes whenever a file is added, so every file of a target is held against every
other. The same alias of the same type in two files passes: C++ allows it said again in one scope.

Each LIST (written by CMake, cmake/KvrHelpers.cmake) holds `target NAME`, `dir SOURCE_DIR` and
then the target's sources, one a line, relative ones to SOURCE_DIR. The status is 1 when a name is
declared in two files of a target; every such name is printed with its files and lines. With
--stamp the stamp is touched on success, and --depfile lists every file read, so that the build
runs the check again when one of them changes. Sources below a --skip folder (made by the build:
moc's) are not read.

The declarations are read from the source's own tokens, not from the compiler: the compiler's view
of a file costs its headers (Qt's, seconds a file), this reading a few milliseconds. What it takes
apart is what a namespace scope of this code holds: namespaces (named, unnamed, nested, inline,
`extern "C"`), templates, attributes, classes, structs, unions and enumerations with their
unscoped enumerators, aliases (`using`, `typedef`), functions (with bodies, constructor
initialisers, trailing return types) and variables with any initialiser. Comments, string and
character literals (raw ones too) and preprocessor lines are dropped first; `#if 0` blocks are
skipped. A macro called at namespace scope (`TEST(...) {...}`, `Q_DECLARE_METATYPE(...)`) declares
nothing here. Operators are left out: their name is the type they take.
"""

import argparse
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
SPECIFIERS = {"static", "extern", "inline", "const", "constexpr", "constinit", "consteval", "thread_local",
              "volatile", "mutable", "virtual", "explicit", "friend", "typename", "unsigned", "signed",
              "long", "short", "int", "char", "bool", "float", "double", "void", "auto", "wchar_t",
              "char8_t", "char16_t", "char32_t", "struct", "class", "union", "enum", "typedef", "using",
              "namespace", "template", "register", "noexcept", "override", "final", "operator", "return",
              "decltype", "alignas", "sizeof", "requires", "true", "false", "nullptr", "this", "new",
              "delete", "co_await", "static_cast", "const_cast", "reinterpret_cast", "dynamic_cast"}
# Calls that are part of a declaration's type, not its declarator.
TYPE_CALLS = {"decltype", "alignas", "__attribute__", "noexcept", "sizeof", "alignof", "typeof",
              "__declspec", "requires"}


class Token(str):
    """A token with the line it starts on."""

    def __new__(cls, text, line):
        t = super().__new__(cls, text)
        t.line = line
        return t


class Group:
    """A bracketed group, (), [] or {}, read as one token of the declaration around it."""

    def __init__(self, opener, inner, line):
        self.opener = opener
        self.inner = inner
        self.line = line


# One token of the text: what the reader keeps or drops is the group that matched.
TOKEN = re.compile(r"""
      (?P<newline>\n)
    | [ \t\r\f\v]+
    | //[^\n]*
    | (?P<comment>/\*.*?(?:\*/|\Z))
    | (?P<raw>(?:u8|u|U|L)?R"(?P<delimiter>[^()\\ \t\n]{0,16})\(.*?(?:\)(?P=delimiter)"|\Z))
    | (?P<literal>"(?:\\.|[^"\\\n])*"?|'(?:\\.|[^'\\\n])*'?)
    | (?P<number>\.?\d(?:[eEpP][+-]|[\w.'])*)
    | (?P<word>[A-Za-z_]\w*|::)
    | (?P<directive>\#)
    | (?P<mark>.)
    """, re.S | re.X)


def tokens(text):
    """The tokens of a source text: no comments, literals as STR, no preprocessor lines."""
    text = text.replace("\\\r\n", "").replace("\\\n", "")
    out = []
    i, n, line = 0, len(text), 1
    line_start = True  # only blanks since the last newline
    skipping = 0  # depth inside `#if 0`
    while i < n:
        m = TOKEN.match(text, i)
        kind = m.lastgroup
        if kind == "delimiter":
            kind = "raw"
        i = m.end()
        if kind == "newline":
            line += 1
            line_start = True
            continue
        if kind is None:  # blanks or a line comment
            continue
        if kind == "directive" and line_start:
            end = i
            while end < n and text[end] != "\n":
                if text.startswith("/*", end):  # a comment may run past the line's end
                    close = text.find("*/", end + 2)
                    close = n if close < 0 else close + 2
                    line += text.count("\n", end, close)
                    end = close
                    continue
                end += 1
            directive = re.sub(r"/\*.*?\*/|//.*", "", text[i:end], flags=re.S).split()
            word = directive[0] if directive else ""
            if skipping:
                if word in ("if", "ifdef", "ifndef"):
                    skipping += 1
                elif word == "endif" or (skipping == 1 and word in ("else", "elif")):
                    skipping -= 1
            elif word == "if" and directive[1:] == ["0"]:
                skipping = 1
            i = end
            continue
        if kind == "comment":
            line += m.group(0).count("\n")
            continue
        line_start = False
        if kind == "raw":
            line += m.group(0).count("\n")
        if skipping:
            continue
        if kind in ("raw", "literal"):
            out.append(Token("STR", line))
        elif kind == "number":
            out.append(Token("NUM", line))
        else:
            out.append(Token(m.group(0), line))
    return out


CLOSERS = {"(": ")", "[": "]", "{": "}"}


def group(toks, i):
    """The group opened at toks[i], and the index after its closer."""
    opener, line = toks[i], toks[i].line
    inner = []
    i += 1
    while i < len(toks) and toks[i] != CLOSERS[opener]:
        if toks[i] in CLOSERS:
            g, i = group(toks, i)
            inner.append(g)
        else:
            inner.append(toks[i])
            i += 1
    return Group(opener, inner, line), i + 1


def skip_angles(toks, i):
    """The index after the template argument list that opens at toks[i] (a '<')."""
    depth = 0
    while i < len(toks):
        t = toks[i]
        if t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif t in CLOSERS:
            _, i = group(toks, i)
            continue
        elif t in (";", "{", "}"):
            return i
        i += 1
    return i


def spelled(decl):
    """The tokens of a declaration as text, groups spelled out."""
    for t in decl:
        if isinstance(t, Group):
            yield t.opener
            yield from spelled(t.inner)
            yield CLOSERS[t.opener]
        elif t not in ("typedef", ";"):
            yield t


def is_ident(t):
    return isinstance(t, str) and t not in ("STR", "NUM") and IDENT.fullmatch(t) is not None


class File:
    """The file-local names of one source: name -> (line, what it is)."""

    def __init__(self, path):
        self.path = path
        self.names = {}
        with open(path, encoding="utf-8", errors="replace") as f:
            self.toks = tokens(f.read())
        i = self.scope(0, False)
        while i < len(self.toks):  # past a brace closed more often than opened (#if branches)
            i = self.scope(i, False)

    def add(self, name, line, what):
        if is_ident(name) and name not in SPECIFIERS and name not in self.names:
            self.names[name] = (line, what)

    def scope(self, i, unnamed):
        """Reads the declarations of a namespace scope from toks[i]; returns the index after its '}'."""
        toks = self.toks
        while i < len(toks):
            t = toks[i]
            if t == "}":
                return i + 1
            if t == ";":
                i += 1
                continue
            j = i + 1 if t == "inline" else i
            if j < len(toks) and toks[j] == "namespace":
                j += 1
                named = False
                while j < len(toks) and (is_ident(toks[j]) or toks[j] == "::"):
                    named = named or (is_ident(toks[j]) and toks[j] != "inline")
                    j += 1
                if j < len(toks) and toks[j] == "{":
                    i = self.scope(j + 1, unnamed or not named)
                else:  # an alias of a namespace
                    while j < len(toks) and toks[j] != ";":
                        j += 1
                    i = j + 1
                continue
            if t == "extern" and i + 2 < len(toks) and toks[i + 1] == "STR" and toks[i + 2] == "{":
                i = self.scope(i + 3, unnamed)
                continue
            i = self.declaration(i, unnamed)
        return i

    def declaration(self, i, unnamed):
        """Reads one declaration at namespace scope, records its file-local names, returns its end."""
        toks = self.toks
        decl = []
        # Template heads and attributes say nothing of the name.
        while i < len(toks):
            if toks[i] == "template" and i + 1 < len(toks) and toks[i + 1] == "<":
                i = skip_angles(toks, i + 1)
            elif toks[i] == "[" and i + 1 < len(toks) and toks[i + 1] == "[":
                _, i = group(toks, i)
            else:
                break
        if i >= len(toks):
            return i
        # A macro called at namespace scope: a declaration never starts with its name's call.
        if is_ident(toks[i]) and i + 1 < len(toks) and toks[i + 1] == "(" and toks[i] not in SPECIFIERS:
            _, i = group(toks, i + 1)
            if i < len(toks) and toks[i] == ";":
                return i + 1
            if i < len(toks) and toks[i] == "{":
                _, i = group(toks, i)
            return i
        tag = None  # class, struct, union or enum when the declaration defines one
        function = False
        initialising = False  # after a constructor's ':' and before its body
        assigned = False
        while i < len(toks):
            t = toks[i]
            if t == ";":
                i += 1
                break
            if t == "}":  # the scope's end: a declaration left open
                break
            if t == "{":
                body, i = group(toks, i)
                kinds = [x for x in decl if x in ("class", "struct", "union", "enum")]
                if not assigned and kinds and not any(isinstance(x, Group) and x.opener == "(" for x in decl) \
                        and tag is None:
                    tag = kinds[0]
                    decl.append(body)
                    continue
                previous = decl[-1] if decl else None
                if initialising and (is_ident(previous) or previous == ">"):
                    decl.append(body)  # a member's or base's braced initialiser
                    continue
                if not assigned and tag is None and any(isinstance(x, Group) and x.opener == "(" for x in decl):
                    decl.append(body)
                    function = True
                    break
                decl.append(body)  # a braced initialiser
                continue
            if t in ("(", "["):
                g, i = group(toks, i)
                decl.append(g)
                continue
            if t == "=" and not initialising:
                assigned = True
            if t == ":" and decl and isinstance(decl[-1], Group) and decl[-1].opener == "(" and not assigned:
                initialising = True
            decl.append(t)
            i += 1
        self.record(decl, unnamed, function, tag)
        return i

    def record(self, decl, unnamed, function, tag):
        if not decl:
            return
        words = [t for t in decl if isinstance(t, str)]
        # An alias, or a class or enumeration defined in a source file, is the file's own in a named
        # namespace too: a header's class is not defined again, and an alias is nobody else's.
        if decl[0] == "using":
            if len(decl) > 2 and decl[1] != "namespace" and decl[2] == "=":
                self.add(decl[1], decl[1].line, "alias of " + " ".join(spelled(decl[3:])))
            return
        if "typedef" in words:
            name = self.typedef_name(decl)
            if name is not None:
                self.add(name, name.line, "alias of " + " ".join(spelled(x for x in decl if x is not name)))
            return
        static = "static" in words
        rest = decl
        if tag is not None:
            at = next(k for k, t in enumerate(decl) if t == tag)
            k = at + 1
            if tag == "enum" and k < len(decl) and decl[k] in ("class", "struct"):
                k += 1
            while k < len(decl) and (isinstance(decl[k], Group) or decl[k] == "alignas"):
                k += 1  # attributes
            name = decl[k] if k < len(decl) and is_ident(decl[k]) else None
            at_body = next(k for k, x in enumerate(decl) if isinstance(x, Group) and x.opener == "{")
            body = decl[at_body]
            if name is not None:
                self.add(name, name.line, tag)
            if tag == "enum" and not (at + 1 < len(decl) and decl[at + 1] in ("class", "struct")):
                self.enumerators(body)
            rest = decl[at_body + 1:]
            if not rest or rest == [";"]:
                return
            rest = ["int"] + rest  # the declarators after the body: a type before them
        if len(rest) >= 2 and rest[0] in ("class", "struct", "union", "enum") and len(rest) <= 3 and \
                all(is_ident(t) or t in ("class", "struct") for t in rest[1:]):
            # A declaration of a class alone, `class Name;`.
            if unnamed:
                self.add(rest[-1], rest[-1].line, rest[0])
            return
        shared = "inline" in words or "extern" in words
        for name, declares_function, constant in self.declarators(rest, function):
            if unnamed or static or (constant and not shared):
                self.add(name, name.line, "function" if declares_function else "variable")

    def typedef_name(self, decl):
        for t in reversed(decl):
            if isinstance(t, Group) and t.opener == "(" and t.inner and t.inner[0] in ("*", "&"):
                names = [x for x in t.inner if is_ident(x)]
                return names[-1] if names else None
            if is_ident(t) and t not in SPECIFIERS:
                return t
        return None

    def enumerators(self, body):
        expect = True
        depth = 0
        for t in body.inner:
            if t == "<":
                depth += 1
            elif t == ">" and depth:
                depth -= 1
            elif t == "," and depth == 0:
                expect = True
                continue
            if expect and is_ident(t):
                self.add(t, t.line, "enumerator")
            expect = False

    def declarators(self, decl, function):
        """The names the declaration declares: (name, declares a function, is a constant)."""
        found = []
        angle = 0
        last = None  # the last unqualified name, at template depth 0, and where it is
        previous = None
        k = 0

        def declare(name, at, declares_function):
            found.append((name, declares_function, not declares_function and self.constant(decl[:at])))

        while k < len(decl):
            t = decl[k]
            if t == "operator":
                return found  # operators are named by the type they take
            if t == "<" and (is_ident(previous) or previous == ">"):
                angle += 1
            elif t == ">" and angle:
                angle -= 1
            elif angle == 0:
                ends = t in ("=", ";", ",", ":") or (isinstance(t, Group) and t.opener in ("{", "["))
                if isinstance(t, Group) and t.opener == "(":
                    names = [x for x in t.inner if is_ident(x) and x not in SPECIFIERS]
                    if t.inner and t.inner[0] in ("*", "&", "^") and names and last is not None and not found:
                        declare(names[-1], k, False)  # a pointer to a function: (*name)(...)
                        last = None
                        k = self.next_declarator(decl, k)
                        continue
                    if previous in TYPE_CALLS:
                        pass
                    elif is_ident(previous) and previous not in SPECIFIERS:
                        if last is not None:
                            declare(last[0], last[1], function or self.parameters(t.inner))
                        last = None
                        k = self.next_declarator(decl, k)
                        previous = None
                        continue
                elif ends:
                    if last is not None:
                        declare(last[0], last[1], False)
                    last = None
                    k = k + 1 if t == "," else self.next_declarator(decl, k)
                    previous = None
                    continue
                elif is_ident(t) and t not in SPECIFIERS:
                    last = None if previous == "::" else (t, k)
            previous = t
            k += 1
        if last is not None:
            declare(last[0], last[1], False)
        return found

    @staticmethod
    def constant(before):
        """Whether the object declared after these tokens is itself const (so file-local at
        namespace scope): constexpr, or const after the last pointer or reference (`const char*`
        is not)."""
        if "constexpr" in before:
            return True
        angle = 0
        const = False
        for t in before:
            if t == "<":
                angle += 1
            elif t == ">" and angle:
                angle -= 1
            elif angle == 0 and t in ("*", "&"):
                const = False
            elif angle == 0 and t == "const":
                const = True
        return const

    @staticmethod
    def parameters(params):
        """Whether a (...) after a name without a body is a function's parameter list: not a
        literal or an expression, as in `const QString Name(QStringLiteral("x"));`."""
        if not params:
            return True
        return not any(t in ("STR", "NUM") or isinstance(t, Group) and t.opener == "{" for t in params)

    @staticmethod
    def next_declarator(decl, k):
        """The index after the next ',' that starts another declarator, or the end."""
        k += 1
        while k < len(decl):
            if decl[k] == ",":
                return k + 1
            if decl[k] in (";",):
                return len(decl)
            k += 1
        return k


def read_list(path):
    target, folder, sources = None, None, []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("target "):
                target = line[7:]
            elif line.startswith("dir "):
                folder = line[4:]
            elif line.strip():
                sources.append(line if os.path.isabs(line) or folder is None else os.path.join(folder, line))
    return target, sources


COMPILED = (".cpp", ".cc", ".cxx", ".c++")


def clashes(target, sources, cache, skip):
    """Every name two files of the target declare, as lines of the report."""
    seen = {}
    compiled = set(os.path.normpath(s) for s in sources if s.endswith(COMPILED))
    for path in sorted(p for p in compiled if not any(p.startswith(s + os.sep) for s in skip)):
        if path not in cache:
            cache[path] = File(path).names
        for name, (line, what) in cache[path].items():
            seen.setdefault(name, []).append((path, line, what))
    report = []
    for name in sorted(seen):
        places = seen[name]
        # The same alias of the same type said again is allowed in one scope, and means the same
        # in every batch.
        same_alias = len(set(what for _, _, what in places)) == 1 and places[0][2].startswith("alias of ")
        if len(places) > 1 and not same_alias:
            where = " and ".join("%s:%d (%s)" % (p, line, what) for p, line, what in places)
            report.append("%s: the file-local name '%s' is declared in %s" % (target, name, where))
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--target")
    parser.add_argument("--stamp")
    parser.add_argument("--depfile")
    parser.add_argument("--skip", action="append", default=[], help="a folder whose sources are made by the build")
    parser.add_argument("inputs", nargs="+")
    options = parser.parse_args()
    jobs = [(options.target, options.inputs)] if options.target else [read_list(p) for p in options.inputs]
    cache = {}
    report = []
    for target, sources in jobs:
        report += clashes(target, sources, cache, [os.path.normpath(s) for s in options.skip])
    if options.depfile and options.stamp:
        with open(options.depfile, "w", encoding="utf-8") as f:
            f.write("%s: %s\n" % (options.stamp.replace(" ", "\\ "),
                                  " \\\n  ".join(p.replace(" ", "\\ ") for p in sorted(cache))))
    if report:
        print("Two files of one unity target declare the same file-local name; the test build compiles "
              "them as one file, so each needs a name of its own:", file=sys.stderr)
        for line in report:
            print("  " + line, file=sys.stderr)
        return 1
    if options.stamp:
        with open(options.stamp, "w", encoding="utf-8") as f:
            f.write("%d files of %d targets\n" % (len(cache), len(jobs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
