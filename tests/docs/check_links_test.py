#!/usr/bin/env python3
"""The link check itself: a check that finds no links would pass every
document, so each kind of link it must catch is tried on a small fixture."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_links  # noqa: E402

TARGET = """# The target

## What `scripts/test.sh` runs

## Making your own models: `orvo-train`

## Repeat

## Repeat
"""


class LinkCheck(unittest.TestCase):
    def problems(self, line):
        with tempfile.TemporaryDirectory() as repository:
            os.mkdir(os.path.join(repository, "docs"))
            with open(os.path.join(repository, "docs", "target.md"), "w", encoding="utf-8") as f:
                f.write(TARGET)
            with open(os.path.join(repository, "docs", "window.png"), "wb") as f:
                f.write(b"\x89PNG")
            readme = os.path.join(repository, "README.md")
            with open(readme, "w", encoding="utf-8") as f:
                f.write("# Top\n\n## Set-up (two commands)\n\n" + line + "\n")
            check_links.anchors_of.cache_clear()
            return check_links.broken_links(repository, readme)

    def test_links_that_resolve(self):
        for line in [
            "[a file](docs/target.md)",
            "![a picture](docs/window.png)",
            "[code in the heading](docs/target.md#what-scriptstestsh-runs)",
            "[punctuation dropped](docs/target.md#making-your-own-models-orvo-train)",
            "[the second of two headings](docs/target.md#repeat-1)",
            "[in this file](#set-up-two-commands)",
            "[with a title](docs/target.md \"title\")",
            "[outside](https://example.invalid/docs/missing.md)",
            "`[in a code span](missing.md)`",
            "```\n[in a fence](missing.md)\n```",
        ]:
            with self.subTest(line=line):
                self.assertEqual(self.problems(line), [])

    def test_broken_links(self):
        for line, problem in [
            ("[no file](docs/missing.md)", "no such file"),
            ("![no picture](docs/missing.png)", "no such file"),
            ("[no heading](docs/target.md#nope)", "no heading with this anchor"),
            ("[no third heading](docs/target.md#repeat-2)", "no heading with this anchor"),
            ("[not here](#nope)", "no heading with this anchor"),
            ("[case matters](docs/target.md#Repeat)", "no heading with this anchor"),
            ("[anchor in a picture](docs/window.png#top)", "not a Markdown file"),
            ("[up and out](../outside.md)", "points outside the repository"),
            ("[empty]()", "empty link"),
            ("[ref]: docs/missing.md", "no such file"),
            ('<a href="docs/missing.md">html</a>', "no such file"),
            ("[two](docs/target.md) then [one broken](docs/gone.md)", "docs/gone.md: no such file"),
        ]:
            with self.subTest(line=line):
                found = self.problems(line)
                self.assertEqual(len(found), 1, found)
                self.assertIn(problem, found[0])


if __name__ == "__main__":
    unittest.main()
