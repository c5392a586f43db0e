"""Start-up of the real program: the -z listing, the configuration file and exit codes."""

import os
import unittest

from varilume_run import fresh_dir, PLAIN_PATH, run


BANNER = "\nVarilume 1.0 - an interactive plotter of parametric surfaces\n"
USAGE = "\nUsage: varilume [-z]\n"


def listing(umin="-1", umax="1", vmin="-1", vmax="1", samples="50", lines="20",
            driver="0", dbl="FALSE", mouse="FALSE"):
    rows = [("UMin", umin), ("UMax", umax), ("VMin", vmin), ("VMax", vmax),
            ("NumOfSamples", samples), ("NumOfIsoLines", lines), ("GraphDriver", driver),
            ("DblBuffer", dbl), ("Mouse", mouse)]
    return "\nCurrent defaults:\n\n" + "".join("\t%-20s = %s\n" % row for row in rows)


class OptionZ(unittest.TestCase):
    def test_lists_the_defaults_and_ends_with_zero(self):
        for args in (["-z"], ["x", "-z", "y"]):
            result = run([], args=args, env=PLAIN_PATH)
            self.assertEqual(result.status, 0, args)
            self.assertEqual(result.stderr,
                             "Warning: No config. file (varilume.cfg) found.\n"
                             + BANNER + USAGE + listing())
            self.assertEqual(result.stdout, "")

    def test_lists_the_mouse_when_a_driver_is_present(self):
        result = run([], args=["-z"], mouse=True, env=PLAIN_PATH)
        self.assertEqual(result.status, 0)
        self.assertTrue(result.stderr.endswith(listing(mouse="TRUE")), result.stderr)

    def test_lists_the_values_of_the_configuration_file(self):
        config = ("UMin -2.5\nUMax 1e1 ; ten\nNumOfSamples 30.7\nDblBuffer TRUEST\n"
                  "GraphDriver 9\nMouse false\n")
        result = run([], config=config, args=["-z"], mouse=True, env=PLAIN_PATH)
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stderr, BANNER + USAGE + listing(
            umin="-2.5", umax="10", samples="30", driver="9", dbl="TRUE"))

    def test_counts_outside_their_ranges_are_brought_into_them(self):
        for config, samples, lines in (("NumOfIsoLines 500\nNumOfSamples 1\n", "2", "100"),
                                       ("NumOfIsoLines -3\nNumOfSamples 32767\n", "1000", "2"),
                                       ("NumOfIsoLines 100\nNumOfSamples 1000\n", "1000", "100")):
            result = run([], config=config, args=["-z"], env=PLAIN_PATH)
            self.assertEqual(result.status, 0)
            self.assertTrue(result.stderr.endswith(listing(samples=samples, lines=lines)), config)

    def test_capital_z_is_an_ordinary_argument(self):
        # The program starts: graphics on, the menu waits, and the empty script ends the run.
        result = run([], args=["-Z"], env=PLAIN_PATH)
        self.assertEqual(result.status, 2)
        self.assertNotIn("Usage", result.stderr)
        self.assertTrue(result.stderr.endswith("Input script ended\n"), result.stderr)


class ConfigurationFile(unittest.TestCase):
    def test_an_error_names_the_found_path_and_line_and_ends_with_99(self):
        result = run([], config="; my settings\nUMin -2\nMouse maybe\n", args=["-z"],
                     env=PLAIN_PATH)
        self.assertEqual(result.status, 99)
        path = os.path.join(os.path.realpath(result.directory), "varilume.cfg")
        self.assertEqual(result.stderr,
                         "Config. file error [%s line 3]: Boolean type expected\n" % path)

    def test_an_error_comes_before_the_option_is_looked_at(self):
        result = run([], config="umin -2\n", args=["-z"], env=PLAIN_PATH)
        self.assertEqual(result.status, 99)
        self.assertIn("line 1]: No such set up option\n", result.stderr)
        self.assertNotIn("Usage", result.stderr)

    def test_the_file_is_found_along_the_path(self):
        elsewhere = fresh_dir("varilume-path-")
        with open(os.path.join(elsewhere, "varilume.cfg"), "w") as f:
            f.write("VMax 4\n")
        result = run([], args=["-z"], env={"PATH": "/usr/bin:%s:/bin" % elsewhere})
        self.assertEqual(result.status, 0)
        self.assertTrue(result.stderr.endswith(listing(vmax="4")), result.stderr)

    def test_each_message_of_the_reader(self):
        cases = [("UMin\n", "Only Name found\n"),
                 ("UMin ;comment\n", "Only Name found\n"),
                 ("Mouse yes\n", "Boolean type expected\n"),
                 ("NumOfIsoLines lots\n", "Integer type expected\n"),
                 ("NumOfIsoLines 40000\n", "Integer type expected\n"),
                 ("UMin = -2.5\n", "Real type expected\n"),
                 (" UMin -2\n", "No such set up option\n")]
        for config, message in cases:
            result = run([], config=config, args=["-z"], env=PLAIN_PATH)
            self.assertEqual(result.status, 99, config)
            self.assertTrue(result.stderr.endswith("line 1]: " + message), result.stderr)


if __name__ == "__main__":
    unittest.main()
