/*
 * Builds the three Turtle documents of the LV2 bundle as text and writes them. manifest names the
 * plug-in and its window and points to dsp.ttl and ui.ttl. plugin describes the instrument and its
 * five fixed ports at the indices lv2_identity gives, then one control input per parameter. window
 * lists the features the window needs. writeBundle checks every parameter ID with isPortSymbol
 * before it writes any file, then writes each of the three only when its text differs from what is
 * on disk. The window's subject is the plug-in URI plus ":UI" in all three documents, so they name
 * the same window.
 */
#include "Lv2Turtle.h"
#include "Lv2Identity.h"

namespace Lv2Turtle
{
    namespace
    {
        // Backslashes are escaped first, so the backslashes added before quotes and newlines are
        // not escaped again; the text a"b comes out as "a\"b", quotes included.
        juce::String quoted (const juce::String& text)
        {
            return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
        }

        // Only plugin starts with this block; manifest and window write their own shorter prefix
        // lists, so a prefix used in either of them must be added there too.
        const char* prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                               "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                               "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                               "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                               "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                               "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
                               "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                               "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                               "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                               "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                               "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                               "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                               "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                               "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                               "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                               "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                               "\n";

        // Units a host can show beside the number.
        juce::String unitOf (const juce::String& id)
        {
            // The unit is chosen from the parameter ID alone; an empty result makes controlPort
            // leave out units:unit.
            if (id.startsWith ("pitch"))
                return "units:midiNote";
            if (id == "swing" || id == "feel" || id.startsWith ("density"))
                return "units:pc";
            return {};
        }

        // Writes one lv2:scalePoint per step, spread evenly from range.start to range.end and
        // labelled with the parameter's own text for that value: a range of 0 to 3 with 4 steps
        // gives points at 0, 1, 2 and 3. The points are joined with commas into one statement.
        juce::String scalePoints (const juce::RangedAudioParameter& parameter, const juce::NormalisableRange<float>& range)
        {
            juce::StringArray points;
            const auto steps = parameter.getNumSteps();
            for (int i = 0; i < steps; ++i)
            {
                const auto plain = range.start + static_cast<float> (i) * (range.end - range.start) / static_cast<float> (steps - 1);
                // getText takes a normalised value, so the plain value goes back through
                // convertTo0to1; 1024 is the longest label text asked for.
                points.add ("[\n\t\t\trdfs:label " + quoted (parameter.getText (range.convertTo0to1 (plain), 1024))
                            + " ;\n\t\t\trdf:value " + decimal (plain) + " ;\n\t\t]");
            }
            return "\t\tlv2:scalePoint " + points.joinIntoString (" , ") + " ;\n";
        }

        // Writes the statements of one control port without its brackets, which plugin writes
        // around it. The default, minimum and maximum are plain values, so the default is
        // converted from the normalised getDefaultValue. Each goes through decimal so hosts read a
        // float even for a whole number.
        juce::String controlPort (const Parameters::Entry& entry, int index)
        {
            const auto& parameter = entry.parameter();
            const auto& range = parameter.getNormalisableRange();
            juce::String port;
            port << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                 << "\t\tlv2:index " << index << " ;\n"
                 << "\t\tlv2:symbol " << quoted (entry.getID()) << " ;\n"
                 << "\t\tlv2:name " << quoted (parameter.getName (1024)) << " ;\n"
                 << "\t\tlv2:default " << decimal (parameter.convertFrom0to1 (parameter.getDefaultValue())) << " ;\n"
                 << "\t\tlv2:minimum " << decimal (range.start) << " ;\n"
                 << "\t\tlv2:maximum " << decimal (range.end) << " ;\n";

            // The kind picks the port properties: floating adds none, integer marks whole steps,
            // boolean a toggle and choice an enumeration. The last two also get a labelled point
            // per step, so hosts can show the names.
            switch (entry.kind())
            {
                case Parameters::Kind::floating:
                    break;
                case Parameters::Kind::integer:
                    port << "\t\tlv2:portProperty lv2:integer ;\n";
                    break;
                case Parameters::Kind::boolean:
                    port << "\t\tlv2:portProperty lv2:toggled ;\n"
                         << scalePoints (parameter, range);
                    break;
                case Parameters::Kind::choice:
                    port << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
                         << scalePoints (parameter, range);
                    break;
            }

            // Only IDs that unitOf knows get a units:unit statement.
            if (const auto unit = unitOf (entry.getID()); unit.isNotEmpty())
                port << "\t\tunits:unit " << unit << " ;\n";
            return port;
        }

        // Takes the part fromBack places from the end of a dotted version and writes it as an
        // integer: for "1.3.7", 2 gives "3" and 1 gives "7".
        juce::String versionPart (const juce::String& version, int fromBack)
        {
            const auto parts = juce::StringArray::fromTokens (version, ".", "");
            return juce::String (parts[parts.size() - fromBack].getIntValue());
        }
    }

    // Every character must be ASCII, and the first must also be a letter or '_'. The check against
    // 127 is needed because CharacterFunctions::isLetter also accepts letters beyond ASCII. An
    // empty text is refused.
    bool isPortSymbol (const juce::String& text)
    {
        if (text.isEmpty() || ! (juce::CharacterFunctions::isLetter (text[0]) || text[0] == '_') || text[0] > 127)
            return false;
        for (auto c : text)
            if (c > 127 || ! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_'))
                return false;
        return true;
    }

    // Writes six decimal places without scientific notation. When the text has none of '.', 'e' or
    // 'E', as with "3", ".0" is appended to give "3.0".
    juce::String decimal (double value)
    {
        auto text = juce::String (value, 6, false);
        if (! text.containsAnyOf (".eE"))
            text << ".0";
        return text;
    }

    // Lists the plug-in and its window with the binary both load, and points to dsp.ttl and ui.ttl
    // for the rest. The binary name is escaped because it goes inside <...> as a relative IRI.
    juce::String manifest (const Product& product)
    {
        const auto binary = juce::URL::addEscapeChars (product.binaryName, false);
        juce::String text;
        text << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
             << "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n"
             << "<" << product.uri << ">\n"
             << "\ta lv2:Plugin ;\n"
             << "\tlv2:binary <" << binary << "> ;\n"
             << "\trdfs:seeAlso <dsp.ttl> .\n\n"
             << "<" << product.uri << ":UI>\n"
             << "\ta ui:X11UI ;\n"
             << "\tlv2:binary <" << binary << "> ;\n"
             // Here, not only in ui.ttl: Ardour reads it from what it loads
             // up front, and makes the window follow each size the page asks
             // for, smaller as well as larger, only for a UI of a fixed size.
             << "\tlv2:optionalFeature ui:noUserResize ;\n"
             << "\trdfs:seeAlso <ui.ttl> .\n";
        return text;
    }

    // Writes the instrument's description: its metadata, the features and options it uses, then
    // its ports. lv2:minorVersion and lv2:microVersion come from the last two dotted parts of
    // product.version, while doap:revision keeps the whole text.
    juce::String plugin (const Product& product, const Parameters& parameters)
    {
        juce::String text (prefixes);
        text << "<" << product.uri << ">\n"
             << "\ta lv2:InstrumentPlugin , doap:Project ;\n"
             << "\tdoap:name " << quoted (product.name) << " ;\n"
             << "\tdoap:description " << quoted (product.description) << " ;\n"
             << "\tdoap:license <" << product.licenseUri << "> ;\n"
             << "\tlv2:minorVersion " << versionPart (product.version, 2) << " ;\n"
             << "\tlv2:microVersion " << versionPart (product.version, 1) << " ;\n"
             << "\tdoap:maintainer [\n"
             << "\t\ta foaf:Person ;\n"
             << "\t\tfoaf:name " << quoted (product.maker) << " ;\n"
             << "\t\tfoaf:homepage <" << product.makerHomepage << "> ;\n"
             << "\t\tfoaf:mbox <" << product.makerEmail << "> ;\n"
             << "\t] ;\n"
             << "\tdoap:release [\n"
             << "\t\ta doap:Version ;\n"
             << "\t\tdoap:revision " << quoted (product.version) << " ;\n"
             << "\t] ;\n"
             << "\tui:ui <" << product.uri << ":UI> ;\n"
             << "\tlv2:requiredFeature urid:map ;\n"
             << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufs:boundedBlockLength ;\n"
             << "\tlv2:extensionData state:interface ;\n"
             << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
             << "\tlv2:port [\n";

        // The window's edits of the pattern mark the host's session changed
        // (state:StateChanged), which hosts read from ports that carry patch messages.
        text << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
             << "\t\tatom:bufferType atom:Sequence ;\n"
             << "\t\tatom:supports midi:MidiEvent , time:Position , patch:Message ;\n"
             << "\t\tlv2:designation lv2:control ;\n"
             << "\t\tlv2:index " << static_cast<int> (lv2_identity::eventInputPort) << " ;\n"
             << "\t\tlv2:symbol \"in\" ;\n"
             << "\t\tlv2:name \"In\" ;\n"
             << "\t\trsz:minimumSize " << lv2_identity::eventBufferBytes << " ;\n"
             << "\t] , [\n"
             << "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
             << "\t\tatom:bufferType atom:Sequence ;\n"
             << "\t\tatom:supports midi:MidiEvent , patch:Message ;\n"
             << "\t\tlv2:designation lv2:control ;\n"
             << "\t\tlv2:index " << static_cast<int> (lv2_identity::eventOutputPort) << " ;\n"
             << "\t\tlv2:symbol \"out\" ;\n"
             << "\t\tlv2:name \"Out\" ;\n"
             << "\t\trsz:minimumSize " << lv2_identity::eventBufferBytes << " ;\n"
             << "\t] , [\n"
             << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:designation lv2:latency ;\n"
             << "\t\tlv2:index " << static_cast<int> (lv2_identity::latencyPort) << " ;\n"
             << "\t\tlv2:symbol \"latency\" ;\n"
             << "\t\tlv2:name \"Latency\" ;\n"
             << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
             << "\t\tunits:unit units:frame ;\n"
             << "\t] , [\n"
             << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:designation lv2:freeWheeling ;\n"
             << "\t\tlv2:index " << static_cast<int> (lv2_identity::freeWheelingPort) << " ;\n"
             << "\t\tlv2:symbol \"freeWheeling\" ;\n"
             << "\t\tlv2:name \"Free Wheeling\" ;\n"
             << "\t\tlv2:default 0.0 ;\n"
             << "\t\tlv2:minimum 0.0 ;\n"
             << "\t\tlv2:maximum 1.0 ;\n"
             << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
             << "\t] , [\n"
             << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:designation lv2:enabled ;\n"
             << "\t\tlv2:index " << static_cast<int> (lv2_identity::enabledPort) << " ;\n"
             << "\t\tlv2:symbol \"enabled\" ;\n"
             << "\t\tlv2:name \"Enabled\" ;\n"
             << "\t\tlv2:default 1.0 ;\n"
             << "\t\tlv2:minimum 0.0 ;\n"
             << "\t\tlv2:maximum 1.0 ;\n"
             << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";

        // Parameter ports follow the fixed ones, numbered up from firstParameterPort in the order
        // parameters.all() gives. Each "] , [" closes the previous port's node and opens the next,
        // and the final "] ." closes the last port and the plug-in's statement.
        int index = static_cast<int> (lv2_identity::firstParameterPort);
        for (const auto& entry : parameters.all())
            text << "\t] , [\n"
                 << controlPort (entry, index++);
        text << "\t] .\n";
        return text;
    }

    // Describes the window, which requires the host's parent window, the idle interface and
    // instance access, and answers the idle and resize extension data.
    juce::String window (const Product& product)
    {
        juce::String text;
        text << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n"
             << "<" << product.uri << ":UI>\n"
             << "\ta ui:X11UI ;\n"
             << "\tlv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
             << "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
             << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
        return text;
    }

    // All IDs are checked before any file is touched, so a bad ID leaves the bundle as it was. A
    // write failure stops at that file, and the files written before it stay.
    bool writeBundle (const juce::File& bundle, const Product& product, const Parameters& parameters, juce::String& error)
    {
        for (const auto& entry : parameters.all())
            if (! isPortSymbol (entry.getID()))
            {
                error = "the parameter ID \"" + entry.getID() + "\" cannot be an LV2 port symbol";
                return false;
            }

        const std::pair<const char*, juce::String> files[] { { "manifest.ttl", manifest (product) },
                                                             { "dsp.ttl", plugin (product, parameters) },
                                                             { "ui.ttl", window (product) } };
        // A file whose text already matches is left alone, so its modification time does not
        // change.
        for (const auto& [name, text] : files)
        {
            const auto file = bundle.getChildFile (name);
            if (file.existsAsFile() && file.loadFileAsString() == text)
                continue;
            // The file is written as plain text, without a byte order mark and with '\n' line
            // endings, matching the text the comparison above used.
            if (! file.replaceWithText (text, false, false, "\n"))
            {
                error = "cannot write " + file.getFullPathName();
                return false;
            }
        }
        return true;
    }
}
