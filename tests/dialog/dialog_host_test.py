#!/usr/bin/env python3
"""One print dialog with both installed panes, driven through the host's script steps:
dialog_host_test.py <installed root> <host> <fixture PPD> <key file maker>.

The security pane's constraints engine acting on the colour pane's choices, a paper change
reaching the security pane while the colour pane is shown, and closing the dialog
releasing both panes (the host runs under the sanitizers with leak detection)."""
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT, HOST, PPD, KEYFILE = sys.argv[1:5]
del sys.argv[1:5]
SANITIZER = re.compile(r"(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:)")
SECURE = 'show Security\nchoose waitModePopUp "Secure Print"\ntype securePasswordEditText 1234\n'


class Dialog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="qv-dialog-")
        cls.root = os.path.join(cls.work, "root")
        shutil.copytree(ROOT, cls.root, symlinks=True)
        subprocess.run([sys.executable, KEYFILE, os.path.join(
            cls.root, "Library/Printers/QUARVEL/ZPX540-1/Security/com.quarvel.printers.ZPX540-1.keys.plist")],
            check=True)
        with open(PPD, "rb") as f:
            fixture = f.read()
        # The fixture with one more constraint: a colour option forbidding a print mode.
        cls.variant = os.path.join(cls.work, "gray-forbids-secure.ppd")
        line = b"*UIConstraints: *QVColorAsGray True *PrintModeZPX540 SecurePrint\n"
        with open(cls.variant, "wb") as f:
            f.write(fixture.replace(b"*UIConstraints:", line + b"*UIConstraints:", 1))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_host(self, script, ppd=PPD, settings=None):
        script_path = os.path.join(self.work, "script")
        with open(script_path, "w") as f:
            f.write(script)
        pdes = os.path.join(self.root, "Library/Printers/QUARVEL/ZPX540-1/PDEs")
        command = [HOST, "--trace", "--ppd", ppd, "--printer-id", "Queue_1", "--script", script_path]
        if settings is not None:
            path = os.path.join(self.work, "settings.plist")
            with open(path, "wb") as f:
                plistlib.dump({"ZPX540-1": {"Queue_1": settings}}, f)
            command += ["--settings", path]
        command += [os.path.join(pdes, "ChromaPane.plugin"), os.path.join(pdes, "AccessPane.plugin")]
        env = dict(os.environ, QUARVEL_ROOT=self.root, ASAN_OPTIONS="detect_leaks=1",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        done = subprocess.run(command, capture_output=True, env=env, timeout=120)
        out, err = done.stdout.decode(), done.stderr.decode()
        self.assertIsNone(SANITIZER.search(err), err)
        self.assertEqual(0, done.returncode, err)
        model = {}
        if "Job printed." in out:
            xml = out[out.index("Print settings:\n") + 16:out.rindex("Job printed.")]
            model = plistlib.loads(xml.encode())["ZPX540-1"]["Queue_1"]
        return out, err, model

    def test_a_colour_choice_constrains_the_security_pane(self):
        # (what the colour pane leaves, PPD, the print mode the job gets)
        cases = [
            ("toggle ColorAsGrayCheckBox\n" + SECURE, self.variant, "Normal"),
            (SECURE + 'show "Color Options"\ntoggle ColorAsGrayCheckBox\nshow Security\n', self.variant, "Normal"),
            ("toggle ColorAsGrayCheckBox\n" + SECURE, PPD, "SecurePrint"),
            (SECURE, self.variant, "SecurePrint"),
        ]
        for script, ppd, mode in cases:
            with self.subTest(script=script, ppd=os.path.basename(ppd)):
                _, _, model = self.run_host(script + "print\n", ppd)
                self.assertEqual(mode, model.get("PrintModeZPX540"))

    def test_a_stored_colour_choice_constrains_the_security_pane(self):
        # Nobody touches the colour pane: the engine reads the choice from the model dictionary.
        _, _, model = self.run_host("show Security\nprint\n", self.variant,
                                    {"QVColorAsGray": "True", "PrintModeZPX540": "SecurePrint"})
        self.assertEqual("True", model.get("QVColorAsGray"))
        self.assertEqual("Normal", model.get("PrintModeZPX540"))

    def test_a_paper_change_reaches_the_security_pane_behind_the_colour_pane(self):
        # The fixture forbids secure print on Env10 paper.  Going back to Letter before
        # printing keeps the moved print mode: the pane acted when the paper changed.
        cases = [(["Env10 297 684"], "Normal"), (["Env10 297 684", "Letter 612 792"], "Normal"),
                 (["Letter 612 792"], "SecurePrint")]
        for papers, mode in cases:
            with self.subTest(papers=papers):
                steps = "".join("paper %s\n" % p for p in papers)
                out, err, model = self.run_host(SECURE + 'show "Color Options"\n' + steps + "print\n")
                self.assertEqual(mode, model.get("PrintModeZPX540"))
                # The paper changed while the colour pane was the one shown.
                before = err[:err.index("posts PMPrintDestinationPaperDidChangeNotification")]
                shows = [line for line in before.splitlines() if line.endswith("willShow")]
                self.assertEqual("pdehost: [Color Options] willShow", shows[-1])

    def test_closing_the_dialog_releases_both_panes(self):
        for end in ("print", "cancel"):
            with self.subTest(end=end):
                out, err, _ = self.run_host(SECURE + 'show "Color Options"\ntoggle ColorAsGrayCheckBox\n' + end + "\n")
                self.assertIn("Job printed." if end == "print" else "Job cancelled.", out)
                self.assertIn("[Color Options] release", err)
                self.assertIn("[Security] release", err)


unittest.main(verbosity=2)
