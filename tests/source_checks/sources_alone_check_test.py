#!/usr/bin/env python3
"""scripts/check-sources-alone on a small repository with one group of sources: a landing of two
commits whose first makes a source compile only beside its neighbour, and a header that loses the
include a source of it relied on. The check since the commit before misses the first; the check
since the recorded commit finds both, and after a pass the next check starts from there; a record
written with the landing's last change makes that commit the next start."""
import json
import os
import subprocess
import sys
import tempfile

script, compiler = os.path.abspath(sys.argv[1]), sys.argv[2]
failures = []


def expect(condition, what, output=""):
    if not condition:
        failures.append(what + ("\n" + output if output else ""))


with tempfile.TemporaryDirectory() as top:
    env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@localhost", GIT_COMMITTER_NAME="t",
               GIT_COMMITTER_EMAIL="t@localhost", GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1")

    def git(*args):
        return subprocess.run(["git", *args], cwd=top, env=env, capture_output=True, text=True, check=True).stdout

    def write(name, text):
        os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
        with open(os.path.join(top, name), "w") as f:
            f.write(text)

    def commit(message):
        git("add", "-A", ".")
        git("commit", "-q", "-m", message)

    def check(*args):
        done = subprocess.run([sys.executable, script, os.path.join(top, "build"), "2", *args], cwd=top, env=env,
                              capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    git("init", "-q")
    # The group compiles a.cpp (which brings <map> and <vector>) before b.cpp and c.cpp.
    write("src/a.cpp", "#include <map>\n#include <vector>\nstd::map<int, int> a;\nstd::vector<int> va;\n")
    write("src/b.cpp", "#include <map>\nstd::map<int, int> b;\n")
    write("src/h.h", "#pragma once\n#include <vector>\n")
    write("src/c.cpp", '#include "h.h"\nstd::vector<int> c;\n')
    write("build/groups/group_0.cpp", "".join(f'#include "../../src/{n}.cpp"\n' for n in "abc"))
    group = os.path.join(top, "build/groups/group_0.cpp")
    with open(os.path.join(top, "build/compile_commands.json"), "w") as f:
        json.dump([{"directory": os.path.join(top, "build"), "file": group,
                    "command": f"{compiler} -std=c++20 -I{top}/src -o group_0.o -c {group}"}], f)
    with open(os.path.join(top, ".gitignore"), "w") as f:
        f.write("build/\n")
    commit("sources that compile alone")
    recorded = git("rev-parse", "HEAD").strip()
    write(".ci/sources-alone-checked", recorded + "\n")
    commit("the record")

    # A landing: b.cpp leans on a.cpp's include, then h.h loses its include, then an unrelated edit.
    write("src/b.cpp", "std::map<int, int> b;\n")
    commit("b leans on its neighbour")
    write("src/h.h", "#pragma once\n")
    commit("h loses an include")
    write("src/a.cpp", "// a\n#include <map>\n#include <vector>\nstd::map<int, int> a;\nstd::vector<int> va;\n")
    commit("an edit of a")
    passed = os.path.join(top, "state", "passed")

    rc, out = check("--changed-since", "HEAD~1")
    expect(rc == 0 and "1 of 1 grouped sources" in out, "the last commit alone holds only a.cpp", out)
    rc, out = check("--since-record", "--passed", passed)
    expect(rc == 1, "the check since the record fails", out)
    expect("src/b.cpp does not compile on its own" in out, "b.cpp is named", out)
    expect("src/c.cpp does not compile on its own" in out, "c.cpp, which reached h.h, is named", out)
    expect(not os.path.exists(passed), "a failed check records nothing", out)

    # Mended: the check since the record passes and notes HEAD; the next check starts there.
    write("src/b.cpp", "#include <map>\nstd::map<int, int> b;\n")
    write("src/c.cpp", '#include <vector>\n#include "h.h"\nstd::vector<int> c;\n')
    commit("b and c include what they use")
    rc, out = check("--since-record", "--passed", passed)
    # (b.cpp is as it was at the record again: a.cpp and c.cpp are checked.)
    expect(rc == 0 and "2 of 2 grouped sources" in out, "the mended landing passes", out)
    with open(passed) as f:
        expect(f.read().strip() == git("rev-parse", "HEAD").strip(), "the pass notes HEAD")
    os.remove(passed)

    # A landing's last change checked with its record before it is committed: the commit that
    # brings the record counts as checked, with no commit of the record alone after it.
    write("src/b.cpp", "#include <map>\nstd::map<int, int> b2;\n")
    rc, out = check("--since-record", "--record")
    expect(rc == 0 and "3 of 3 grouped sources" in out, "--record checks the uncommitted change", out)
    with open(os.path.join(top, ".ci/sources-alone-checked")) as f:
        expect(f.read().startswith("tree "), "--record names the checked content", out)
    commit("an edit of b, checked")
    rc, out = check("--since-record")
    expect(rc == 0 and "0 of 0 grouped sources" in out, "the commit with its record starts the next check", out)
    write("src/a.cpp", "// a2\n#include <map>\n#include <vector>\nstd::map<int, int> a;\nstd::vector<int> va;\n")
    rc, out = check("--since-record")
    expect(rc == 0 and "1 of 1 grouped sources" in out, "a later change is checked from there", out)
    # A record committed beside files it did not check is void, said so: the check starts from the
    # record before it, which holds, so the change a void record hides is checked.
    checked = git("rev-parse", "HEAD").strip()
    rc, out = check("--since-record", "--record")
    write("src/c.cpp", '#include "h.h"\nstd::vector<int> c;\n')
    commit("a record beside an unchecked change")
    rc, out = check("--since-record")
    void = git("rev-parse", "HEAD").strip()[:12]
    expect(rc == 1 and "src/c.cpp does not compile on its own" in out and f"of {void} is void" in out,
           "a record whose files changed is void and said so", out)
    expect(f"changed since {checked[:12]}" in out, "the check starts from the record that holds", out)
    write("src/c.cpp", '#include <vector>\n#include "h.h"\nstd::vector<int> c;\n')
    commit("c mended")

    # A file git does not track yet when the record is written, committed with it, voids it too:
    # --record names it.
    write("src/a.cpp", "// a3\n#include <map>\n#include <vector>\nstd::map<int, int> a;\nstd::vector<int> va;\n")
    write("src/d.cpp", "int d;\n")
    rc, out = check("--since-record", "--record")
    expect(rc == 0 and "1 files git does not track are not in the record (src/d.cpp)" in out,
           "--record names the file it leaves out", out)
    commit("a record and a file it left out")
    rc, out = check("--since-record")
    void = git("rev-parse", "HEAD").strip()[:12]
    expect(rc == 0 and f"of {void} is void" in out and "changed since" in out and void not in out.split("changed since")[1],
           f"the tip's void record is said so and an earlier one holds (rc {rc}, {void})", out)

    # A record of another history holds for nothing either.
    write(".ci/sources-alone-checked", "0" * 40 + "\n")
    commit("a record of another history")
    rc, out = check("--since-record")
    expect(rc == 0 and "changed since" in out, "the newest record that holds is the start", out)

for failure in failures:
    print("FAILED:", failure)
print("ok" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
