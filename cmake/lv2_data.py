#!/usr/bin/env python3
"""Mends the LV2 data that JUCE 7.0.5 writes into the bundle, after each link.

- Parameter bounds, defaults and scale points are written as decimals: the
  framework writes whole numbers as integers (lv2:maximum 1) for parameters
  whose range is atom:Float.
- Scale points carry the parameter's own values: the framework writes each
  one's normalised value (0 to 1) beside plain bounds, so a host's menu of
  models (0 to 15) or rates (0 to 4) would choose the wrong entry.
- The plug-in is a doap:Project, with the licence named; the key the
  framework's preset keeps the program under is defined.
- The UI lists ui:noUserResize among its optional features only, and the
  options interface among its extension data only, as their kinds ask.

Run twice, it changes nothing more.   lv2_data.py BUNDLE_DIR PLUGIN_URI LICENSE_URI
"""
import re
import sys
from pathlib import Path

NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"


def decimal(value):
    """A Turtle decimal (or double) literal for the value: never an integer literal."""
    text = repr(float(value))
    return text if ("." in text or "e" in text or "inf" in text or "nan" in text) else text + ".0"


def mend_parameter(block):
    bounds = {}
    for key in ("minimum", "maximum"):
        found = re.search(r"lv2:%s (%s)" % (key, NUMBER), block)
        if found:
            bounds[key] = float(found.group(1))

    block = re.sub(r"(lv2:(?:default|minimum|maximum) )(%s)" % NUMBER, lambda m: m.group(1) + decimal(m.group(2)), block)

    values = re.findall(r"rdf:value (%s)" % NUMBER, block)
    if values and len(bounds) == 2:
        lo, hi = bounds["minimum"], bounds["maximum"]
        steps = len(values) - 1
        plain = iter([lo + (hi - lo) * i / steps if steps > 0 else lo for i in range(len(values))])
        block = re.sub(r"(rdf:value )(%s)" % NUMBER, lambda m: m.group(1) + decimal(next(plain)), block)
    return block


def mend_dsp(text, plugin_uri, license_uri):
    blocks = text.split("\n\n")
    blocks = [mend_parameter(b) if "a lv2:Parameter" in b else b for b in blocks]
    text = "\n\n".join(blocks)

    # Anything else with whole-number bounds (the framework's ports write decimals today).
    text = re.sub(r"(lv2:(?:default|minimum|maximum) )(-?\d+)(?=\s)", lambda m: m.group(1) + decimal(m.group(2)), text)

    subject = "<%s>\n" % plugin_uri
    start = text.index(subject)
    if "doap:license" not in text:
        head, body = text[:start], text[start:]
        body = re.sub(r"(\n\ta lv2:InstrumentPlugin)( ;)", r"\1 , doap:Project\2", body, count=1)
        body = re.sub(r"(\n\tdoap:name [^\n]*\n)", r"\1\tdoap:license <%s> ;\n" % license_uri, body, count=1)
        text = head + body

    if "plug:Program\n" not in text:
        text += ("plug:Program\n"
                 "\ta rdf:Property ;\n"
                 "\trdfs:label \"Program\" ;\n"
                 "\trdfs:comment \"The program a preset selects, by its index.\" ;\n"
                 "\trdfs:range xsd:int .\n")
    return text


def mend_ui(text):
    def without(text, predicate, item):
        found = re.search(r"(\tlv2:%s\n)((?:\t\t[^\n]*\n)+)" % predicate, text)
        if not found:
            return text
        items = [line.strip().rstrip(" ,;") for line in found.group(2).splitlines()]
        items = [i for i in items if i != item]
        listed = "".join("\t\t%s%s\n" % (i, " ;" if n == len(items) - 1 else " ,") for n, i in enumerate(items))
        return text[:found.start(2)] + listed + text[found.end(2):]

    text = without(text, "extensionData", "ui:noUserResize")
    return without(text, "optionalFeature", "opts:interface")


def main():
    bundle, plugin_uri, license_uri = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    for name, mend in (("dsp.ttl", lambda t: mend_dsp(t, plugin_uri, license_uri)), ("ui.ttl", mend_ui)):
        path = bundle / name
        text = path.read_text(encoding="utf-8")
        mended = mend(text)
        if mended != text:
            path.write_text(mended, encoding="utf-8")


if __name__ == "__main__":
    main()
