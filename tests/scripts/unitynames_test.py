#!/usr/bin/env python3
"""The check of a unity target's file-local names, on pairs of files made for it.

    unitynames_test.py FOLDER

FOLDER takes the files the cases write. A pair that declares one file-local name twice fails the
check, which names the target, the name and both files; a pair whose names only look alike (a
member, a local, a macro, a comment, the same alias said twice) passes.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "unitynames.py")
FOLDER = tempfile.gettempdir()

# (case, first file, second file, the name both declare)
CLASHING = [
    ("static functions that overload", "static int Size(int x) { return x; }",
     "static int Size(const char* s) { return s[0]; }", "Size"),
    ("a class and a function of unnamed namespaces", "namespace {\nstruct Row { int a; };\n}",
     "namespace {\nint Row() { return 1; }\n} // namespace", "Row"),
    ("unnamed namespaces inside named ones", "namespace kvr::app {\nnamespace {\nQString Text(int n);\n}\n}",
     "namespace kvr { namespace app::pages { namespace { QString Text(const std::string& s)\n{\n"
     "    return QString::fromStdString(s);\n}\n} } }", "Text"),
    ("namespace-scope constants", "constexpr int kLimit = 3;", "const std::array<int, 2> kLimit{1, 2};", "kLimit"),
    ("a constant pointer and a static variable", "const char* const kName = \"a\";", "static int kName;", "kName"),
    ("aliases of two types", "using Bytes = std::vector<std::uint8_t>;", "namespace {\nusing Bytes = QByteArray;\n}",
     "Bytes"),
    ("an unscoped enumerator", "namespace {\nenum Side { Left = 1, Right };\n}", "static int Left(int side);", "Left"),
    ("a typedef and a static variable", "typedef std::map<int, int> Count;", "static int Count = 0;", "Count"),
    ("a function template", "namespace {\ntemplate <typename T>\nT Twice(T v) { return v + v; }\n}",
     "[[maybe_unused]] static int Twice(int v) { return 2 * v; }", "Twice"),
    ("classes of a source file's named namespace",
     "namespace kvr {\nclass Helper {\npublic:\n    Helper() : a{1}, b(2) {}\n    int a, b;\n};\n}",
     "namespace kvr {\nnamespace {\nstruct Helper;\n}\n}", "Helper"),
    ("a name after literals, comments and a constructor's initialisers",
     "static const char* const kText = R\"x(a } \" { namespace {)x\"; /* } */ // {\n"
     "static const char kBrace = '}';\nA::A() : b{2}, c(3) { int d{4}; }\n#if 0\n}\n#endif\nstatic int After() { return 1; }",
     "namespace {\nint After;\n}", "After"),
]

# (case, first file, second file)
CLEAN = [
    ("locals and members of the same name",
     "int F() { static int calls = 0; int Size = 1; return Size + ++calls; }",
     "struct S { int Size; static int calls; };\nint G() { static int calls = 0; return ++calls; }"),
    ("definitions of members and of names declared in a header",
     "namespace {\nstruct Widget {\n    void Text();\n    static const int kCount;\n};\nvoid Widget::Text() {}\n"
     "const int Widget::kCount = 2;\n}\nQString Text(int n) { return {}; }",
     "namespace {\nstruct Other {\n    void Text();\n    static const int kCount;\n};\nvoid Other::Text() {}\n"
     "const int Other::kCount = 2;\n}\nQString Text(const std::string& s) { return {}; }"),
    ("macros at namespace scope", "namespace {\nTEST(Suite, Case) { int x = 1; }\n}\nQ_DECLARE_METATYPE(Foo)\n",
     "namespace {\nTEST(Suite, Other)\n{\n    static int x = 1;\n}\n}\nQ_DECLARE_METATYPE(Bar);"),
    ("names in comments and strings", "// static int Hidden();\nint Shown() { return \"namespace { int Hidden; }\"[0]; }",
     "static int Hidden;\n/* namespace { int Shown; } */"),
    ("the same alias of the same type", "using Bytes = std::vector<std::uint8_t>;",
     "namespace {\nusing Bytes = std::vector<std::uint8_t>;\n}"),
    ("operators", "namespace {\nstd::ostream& operator<<(std::ostream& o, const Row& r) { return o; }\n}",
     "namespace {\nstd::ostream& operator<<(std::ostream& o, const Col& c) { return o; }\n}"),
    ("declarations of names that others define",
     "namespace kvr { class TDevice; }\nextern const int kShared;",
     "namespace kvr { class TDevice; }\nextern const int kShared;"),
    ("scoped enumerators", "namespace {\nenum class A { Left };\n}", "namespace {\nenum class B { Left };\n}"),
]


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text + "\n")
    return path


def check(*arguments):
    done = subprocess.run([sys.executable, CHECK] + list(arguments), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    return done.returncode, done.stderr


class UnityNames(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=FOLDER)
        self.addCleanup(shutil.rmtree, self.folder)

    def pair(self, first, second):
        return write(self.folder, "first.cpp", first), write(self.folder, "second.cpp", second)

    def test_a_name_two_files_declare_fails_with_both_files(self):
        for case, first, second, name in CLASHING:
            with self.subTest(case):
                a, b = self.pair(first, second)
                status, report = check("--target", "kvr_made", a, b)
                self.assertEqual(status, 1, report)
                lines = [line for line in report.splitlines() if "'%s'" % name in line]
                self.assertEqual(len(lines), 1, report)
                self.assertIn("kvr_made", lines[0])
                self.assertIn(a + ":", lines[0])
                self.assertIn(b + ":", lines[0])
                # Nothing else of the pair is taken for a clash.
                self.assertEqual(len([line for line in report.splitlines() if "kvr_made: " in line]), 1, report)

    def test_names_that_only_look_alike_pass(self):
        for case, first, second in CLEAN:
            with self.subTest(case):
                a, b = self.pair(first, second)
                self.assertEqual(check("--target", "kvr_made", a, b), (0, ""))

    def test_the_build_s_lists_hold_every_file_against_every_other(self):
        # The form the build runs: a list of the target's sources, relative ones to its folder,
        # a header and one the build made among them; the stamp is written only when the check
        # passes, and the depfile names every source read.
        os.makedirs(os.path.join(self.folder, "lib"))
        os.makedirs(os.path.join(self.folder, "build"))
        write(self.folder, "lib/one.cpp", "static int Shared();")
        write(self.folder, "lib/two.cpp", "namespace { int Other; }")
        write(self.folder, "lib/three.cpp", "namespace {\nint Shared;\n}")
        write(self.folder, "lib/one.h", "static int Other;")
        made = write(self.folder, "build/made.cpp", "static int Other;")
        listing = write(self.folder, "kvr_lib.txt", "target kvr_lib\ndir %s\none.cpp\ntwo.cpp\nthree.cpp\none.h\n%s"
                        % (os.path.join(self.folder, "lib"), made))
        stamp, depfile = os.path.join(self.folder, "checked"), os.path.join(self.folder, "checked.d")
        skip = ("--skip", os.path.join(self.folder, "build"))
        status, report = check("--stamp", stamp, "--depfile", depfile, *skip, listing)
        self.assertEqual(status, 1, report)
        self.assertIn("kvr_lib: the file-local name 'Shared'", report)
        self.assertIn("one.cpp:1", report)
        self.assertIn("three.cpp:2", report)
        self.assertNotIn("'Other'", report)
        self.assertFalse(os.path.exists(stamp))
        with open(depfile, encoding="utf-8") as f:
            read = f.read()
        self.assertIn("three.cpp", read)
        self.assertNotIn("one.h", read)

        write(self.folder, "lib/three.cpp", "namespace {\nint Unshared;\n}")
        self.assertEqual(check("--stamp", stamp, "--depfile", depfile, *skip, listing), (0, ""))
        self.assertTrue(os.path.exists(stamp))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        FOLDER = sys.argv.pop(1)
        os.makedirs(FOLDER, exist_ok=True)
    unittest.main()
