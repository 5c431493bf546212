// orvo-vuded: the plug-in's engine without a host. Lists models and
// parameters, generates patterns to MIDI files, and renders real-time
// playback over a simulated transport, all with the same processor the
// plug-in runs.
#include "ToolFiles.h"
#include "ToolMain.h"
#include "PluginProcessor.h"
#include "MidiExport.h"
#include "ModelReader.h"
#include "ParameterValue.h"
#include "ModelCatalogue.h"
#include "HeadlessTransport.h"
#include "WindowLabels.h"

#include <charconv>
#include <iostream>

namespace
{
    // Printed as is by run for --help or -h. The option names it lists match the known list in
    // parse and the per-command rules in takes.
    const char* usage = R"(orvo-vuded - drum patterns from trained models, as MIDI files

Usage:
  orvo-vuded models   [--models DIR]
  orvo-vuded params   [--models DIR]
  orvo-vuded generate [--models DIR] [--model INDEX|NAME] [--set ID=VALUE]... [--seed N] -o FILE
  orvo-vuded render   [--models DIR] [--model INDEX|NAME] [--set ID=VALUE]... [--seed N]
                      [--tempo BPM] [--sample-rate HZ] [--block-size N] [--bars N] -o FILE
  orvo-vuded --help

Commands:
  models     list the models: index, name, style and file; the installed
             plug-in's first, then your own from ~/.local/share/orvo-vuded/models
  params     list the parameters: ID, label in the window, type, range, default
  generate   generate a pattern and write it as the plug-in exports it: the
             current variation, or every enabled variation with --set lfo=1
  render     play the pattern block by block over a running transport, as a
             host would, and write the MIDI the plug-in emits

Options:
  --models DIR       this model folder alone (default: the installed plug-in's
                     models, then your own)
  --model M          model by catalogue index or name (default 0)
  --set ID=VALUE     set a parameter by its ID (orvo-vuded params lists them) to
                     a plain value: numbers for numeric parameters, 0/1, on/off
                     or true/false for switches, an index or the text of a
                     choice (e.g. --set variationtype=beam)
  --seed N           a whole number that seeds the generators: the same seed
                     gives the same bytes; a voice locked with --set lockSD=1
                     and the like keeps its hits from a first seeded pattern
                     while the others are generated again
  --tempo BPM        render tempo (default 120)
  --sample-rate HZ   render sample rate (default 48000)
  --block-size N     render block size in samples (default 512)
  --bars N           bars to render (default 4)
  -o, --output FILE  the MIDI file to write: a new file in a folder that exists
                     or a regular file to replace; - writes to standard output

Errors are reported on one line on stderr with a non-zero exit; nothing is
written then.
)";

    using ToolMain::fail;

    // The parsed command line. Defaults are the ones the usage text gives: model 0, tempo 120,
    // 48000 Hz, blocks of 512 samples and 4 bars. models, seed and output stay empty unless given,
    // and an empty seed is replaced by a random one in prepare.
    struct Options
    {
        juce::String command;
        std::optional<std::filesystem::path> models;
        juce::String model = "0";
        std::vector<std::pair<juce::String, juce::String>> sets;
        std::optional<juce::int64> seed;
        double tempo = 120.0, sampleRate = 48000.0;
        int blockSize = 512, bars = 4;
        std::optional<ToolFiles::OutputTarget> output;
    };

    // Reads a decimal number in [min, max] or stops through fail, naming the option. The character
    // check refuses text such as '12abc', which getDoubleValue would read as 12. For example,
    // --tempo 140 gives 140, while --tempo 10 fails because it lies below 20.
    double number (const juce::String& option, const juce::String& text, double min, double max)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE") || trimmed.getDoubleValue() < min || trimmed.getDoubleValue() > max)
            fail (option + " needs a number from " + juce::String (min) + " to " + juce::String (max) + ", not '" + text + "'");
        return trimmed.getDoubleValue();
    }

    // A whole number written as one: digits with an optional minus sign.
    template<typename Integer>
    std::optional<Integer> wholeNumber (const juce::String& text)
    {
        const auto s = text.toStdString();
        Integer value {};
        const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
        // s.empty() is tested first, so s[0] is only read on non-empty text. This refuses text
        // that from_chars cannot read, text it reads only in part (such as '12x' or ' 4'), a value
        // out of Integer's range, and a leading plus.
        if (s.empty() || error != std::errc() || end != s.data() + s.size() || s[0] == '+')
            return std::nullopt;
        return value;
    }

    // The range-checked int for --block-size and --bars. For example, --bars 0 fails because the
    // range is 1 to 1000, and --bars 2.5 fails as no whole number.
    int wholeNumber (const juce::String& option, const juce::String& text, int min, int max)
    {
        const auto value = wholeNumber<int> (text);
        if (! value.has_value() || *value < min || *value > max)
            fail (option + " needs a whole number from " + juce::String (min) + " to " + juce::String (max) + ", not '" + text + "'");
        return *value;
    }

    // Options that only some commands use; any other command refuses them
    // rather than ignore them.
    bool takes (const juce::String& command, const std::string& option)
    {
        // Accepted by all four commands, since each of them reads the model catalogue.
        if (option == "--models")
            return true;
        if (option == "--model" || option == "--set" || option == "--seed" || option == "-o" || option == "--output")
            return command == "generate" || command == "render";
        // Reached only by the render-only options, because parse has already refused any name
        // outside its known list.
        return command == "render"; // --tempo, --sample-rate, --block-size, --bars
    }

    // The command must come first, then option and value pairs. Each option is checked against the
    // known list, then against the command, then for a following value before that value is
    // consumed. A repeated single-valued option keeps its last value, while --set accumulates.
    Options parse (const ToolMain::Arguments& args)
    {
        Options o;
        if (args.isEmpty())
            fail ("no command given; see orvo-vuded --help");
        // Options placed before the command are read as the command: 'orvo-vuded --models d
        // models' fails as an unknown command '--models'.
        o.command = args.text (0);
        if (! juce::StringArray { "models", "params", "generate", "render" }.contains (o.command))
            fail ("unknown command '" + o.command + "'; see orvo-vuded --help");

        std::optional<std::filesystem::path> output;
        for (int i = 1; i < args.size(); ++i)
        {
            const auto& a = args.bytes (i);
            static const std::vector<std::string> known { "--models", "--model", "--set", "--seed", "--tempo", "--sample-rate",
                                                          "--block-size", "--bars", "-o", "--output" };
            // Only exact names are known, so '--tempo=140' is refused as an unknown option rather
            // than split at the '='.
            if (std::find (known.begin(), known.end(), a) == known.end())
                fail ("unknown option '" + ToolMain::printable (a) + "'; see orvo-vuded --help");
            if (! takes (o.command, a))
                fail (a + " does nothing for " + o.command.toStdString() + "; see orvo-vuded --help");
            // A trailing '-o' fails here instead of reading past the end. The next argument is
            // taken whatever it looks like, so '--bars --tempo' reads '--tempo' as the bar count
            // and fails there.
            if (i + 1 >= args.size())
                fail (a + " needs a value");
            ++i;

            if (a == "--models")
                o.models = args.path (i);
            else if (a == "-o" || a == "--output")
                output = args.path (i);
            else if (a == "--model")
                o.model = args.text (i);
            else if (a == "--set")
            {
                const auto s = args.text (i);
                if (! s.containsChar ('='))
                    fail ("--set needs ID=VALUE, not '" + s + "'");
                // Split at the first '=', so a value may itself contain '='. Both sides are
                // trimmed, so ' lockSD = 1 ' gives ('lockSD', '1'). Unknown IDs are caught later,
                // in checkedValues.
                o.sets.emplace_back (s.upToFirstOccurrenceOf ("=", false, false).trim(), s.fromFirstOccurrenceOf ("=", false, false).trim());
            }
            else if (a == "--seed")
            {
                // Parsed as a 64-bit integer: '1e3', '+5' and '4.0' are refused rather than
                // converted.
                const auto seed = wholeNumber<juce::int64> (args.text (i));
                if (! seed.has_value())
                    fail ("--seed needs a whole number (a 64-bit integer), not '" + args.text (i) + "'");
                o.seed = *seed;
            }
            else if (a == "--tempo")
                o.tempo = number (a, args.text (i), 20, 999);
            else if (a == "--sample-rate")
                o.sampleRate = number (a, args.text (i), 8000, 384000);
            else if (a == "--block-size")
                o.blockSize = wholeNumber (a, args.text (i), 1, 65536);
            else if (a == "--bars")
                o.bars = wholeNumber (a, args.text (i), 1, 1000);
        }

        // models and params never get here with -o, since takes refuses it for them. So only
        // generate and render can lack an output.
        if ((o.command == "generate" || o.command == "render") && ! output.has_value())
            fail ("no output file given (-o FILE, or -o - for standard output)");
        // Checked before the work: a target that is refused costs nothing.
        if (output.has_value())
            o.output = ToolFiles::OutputTarget::check (*output);
        return o;
    }

    // Where an installed plug-in keeps its models, in the order they are tried.
    juce::Array<juce::File> installedModelFolders()
    {
        // modelFolders tries these in this order: the VST3 bundle, the LV2 bundle, then the
        // resources beside the executable. The first one that is a folder is used.
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        return { home.getChildFile (".vst3/OrvoVuded.vst3/Contents/Resources"), home.getChildFile (".lv2/OrvoVuded.lv2/Contents/Resources"),
                 ModelCatalogue::bundleResourceFolder() }; // the last beside this executable
    }

    // Where the models come from: --models DIR alone, or the installed
    // plug-in's and then the user's own.
    struct Folders
    {
        // bundle is the built-in model folder and user the personal one. With --models DIR, user
        // stays a default File, which prepare takes as having no user folder.
        juce::File bundle, user;
        juce::Array<juce::File> tried; // the folders looked in, for a message
        std::vector<ModelCatalogue::Entry> catalogue;

        std::string lookedIn() const
        {
            std::string text;
            // Joins the folders as 'A, B and C' and marks each one that is missing. For example,
            // three folders of which only the last exists give 'A (does not exist), B (does not
            // exist) and C'.
            for (int i = 0; i < tried.size(); ++i)
                text += (i == 0 ? "" : i + 1 == tried.size() ? " and "
                                                             : ", ")
                      + ToolFiles::shown (tried[i])
                      + (tried[i].isDirectory() ? "" : " (does not exist)");
            return text;
        }
    };

    // With --models DIR, that folder must exist and is the only one searched. Otherwise the first
    // installed folder that exists is used, or the last candidate when none does, together with
    // the user's folder. tried keeps every candidate, for error messages.
    Folders modelFolders (const Options& o)
    {
        Folders folders;
        if (o.models.has_value())
        {
            const auto folder = ToolFiles::asJuceFile (*o.models);
            if (! folder.has_value() || ! folder->isDirectory())
                fail ("the model folder " + ToolFiles::shown (*o.models) + (folder.has_value() && folder->exists() ? " is not a folder" : " does not exist"));
            folders.bundle = *folder;
            folders.tried = { folders.bundle };
        }
        else
        {
            const auto installed = installedModelFolders();
            const auto found = std::find_if (installed.begin(), installed.end(), [] (const juce::File& f) { return f.isDirectory(); });
            folders.bundle = found != installed.end() ? *found : installed.getLast();
            folders.user = ModelCatalogue::userModelFolder();
            folders.tried = installed;
            folders.tried.add (folders.user);
        }
        folders.catalogue = ModelCatalogue::entries (folders.bundle, folders.user);
        return folders;
    }

    // Resolves --model. An empty catalogue fails first. A name match, case-insensitive on the
    // catalogue name and exact on the file's base name, is tried before digits are read as an
    // index, so a model named '2' wins over index 2.
    int modelIndex (const Folders& folders, const juce::String& wanted)
    {
        const auto& catalogue = folders.catalogue;
        const auto count = static_cast<int> (catalogue.size());
        if (count == 0)
            fail ("no models found; looked in " + folders.lookedIn());
        for (int i = 0; i < count; ++i)
            if (catalogue[(size_t) i].name.equalsIgnoreCase (wanted) || catalogue[(size_t) i].file.getFileNameWithoutExtension() == wanted)
                return i;
        if (wanted.isNotEmpty() && wanted.containsOnly ("0123456789"))
        {
            const auto index = wholeNumber<int> (wanted);
            // Digits too long for int also fail here. For example, asking for 5 when there are 3
            // models reports 'there are 3 models, 0 to 2'.
            if (! index.has_value() || *index >= count)
                fail ("model " + wanted + " is out of range: there are " + juce::String (count) + " models, 0 to " + juce::String (count - 1));
            return *index;
        }
        fail ("unknown model '" + wanted + "'; orvo-vuded models lists them");
    }

    // Plain value for a parameter from text, or a failure naming what is allowed.
    float plainValue (juce::RangedAudioParameter& p, const juce::String& text)
    {
        const auto range = p.getNormalisableRange();
        // Choice text is matched ignoring case and gives its index. Text that names no choice
        // falls through to the numeric reading, so an index such as '2' also works.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&p))
        {
            if (const auto index = choice->choices.indexOf (text, true); index >= 0)
                return (float) index;
        }
        if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr)
        {
            // The words are accepted only for switches; 0 and 1 fall through to the numeric
            // reading below.
            if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("on"))
                return 1.0f;
            if (text.equalsIgnoreCase ("false") || text.equalsIgnoreCase ("off"))
                return 0.0f;
        }
        const auto t = text.trim();
        const bool numeric = t.isNotEmpty() && t.containsOnly ("0123456789.-+eE");
        // Every parameter that is not an AudioParameterFloat needs a whole number, switches and
        // choices included: '1.5' for a choice fails even inside its range.
        const bool integral = dynamic_cast<juce::AudioParameterFloat*> (&p) == nullptr;
        const auto v = t.getDoubleValue();
        // Compared as the parameter holds it: the range ends are floats, and
        // 0.1 as a double lies below 0.1f.
        const auto held = static_cast<float> (v);
        // For a 0 to 1 float parameter, '1' passes, while '1.01' and 'abc' fail with the range in
        // the message.
        if (! numeric || held < range.start || held > range.end || (integral && v != std::floor (v)))
            fail ("value '" + text + "' for " + p.getParameterID() + " is outside its range "
                  + juce::String (range.start) + " to " + juce::String (range.end) + (integral ? " (whole numbers)" : ""));
        return (float) v;
    }

    using Values = std::vector<std::pair<juce::RangedAudioParameter*, float>>;

    // Every --set, checked before any is applied, so that a bad value changes nothing.
    Values checkedValues (KadenzoAudioProcessor& processor, const Options& o)
    {
        Values values;
        for (const auto& [id, text] : o.sets)
        {
            // Unknown IDs and the model parameter stop here before any value is set; prepare sets
            // the model from --model instead.
            const auto* entry = processor.getParameterTable().find (id);
            if (entry == nullptr)
                fail ("unknown parameter '" + id + "'; orvo-vuded params lists them");
            if (id == "model")
                fail ("choose the model with --model");
            values.emplace_back (&entry->parameter(), plainValue (entry->parameter(), text));
        }
        return values;
    }

    // Each plain value is converted to the 0 to 1 range and set with setValueNotifyingHost, as a
    // host change would be, so the processor's listeners react as they do in the plug-in.
    void apply (const Values& values)
    {
        for (auto [p, v] : values)
            p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // Matched by address against each voice's lock parameter, so prepare can hold the locks back
    // until a first pattern exists.
    bool isVoiceLock (const KadenzoAudioProcessor& processor, const juce::RangedAudioParameter* p)
    {
        for (const auto& voice : processor.getParameterTable().voiceParameters)
            if (p == &voice.lock)
                return true;
        return false;
    }

    // Builds a processor and brings it to the state the output is taken from. The order matters:
    // the values and the model are set, the model's load is checked, the generator is seeded and a
    // pattern made. Only then are the locks applied and, if any lock is on, a second pattern is
    // generated.
    std::unique_ptr<KadenzoAudioProcessor> prepare (const Options& o)
    {
        const auto folders = modelFolders (o);
        const auto index = modelIndex (folders, o.model);

        // With no user folder, as with --models, the constructor that takes only the bundle folder
        // is used.
        auto processor = folders.user == juce::File()
                           ? std::make_unique<KadenzoAudioProcessor> (folders.bundle, juce::PluginHostType::UnknownHost)
                           : std::make_unique<KadenzoAudioProcessor> (folders.bundle, folders.user, juce::PluginHostType::UnknownHost);
        // Locks are split off here, so they only act once the seeded pattern exists.
        Values values, locks;
        for (const auto& value : checkedValues (*processor, o))
            (isVoiceLock (*processor, value.first) ? locks : values).push_back (value);

        // The model is a value like the others: its listener loads it.
        auto& model = processor->getParameterTable().model;
        // Appended after the --set values, so apply sets it last.
        values.emplace_back (&model, (float) index);
        apply (values);
        // A model that fails to load is reported with its file and reason before anything is
        // generated.
        if (const auto status = processor->getModelStatus(); status.problem != ModelStatus::Problem::none)
            fail ("model " + ToolFiles::shown (processor->getModelFiles()[index]) + " " + status.reason.toStdString());

        // Seeded, from fresh contexts: the output depends on the seed alone.
        processor->hooks().resetGenerator (o.seed.value_or (juce::Random::getSystemRandom().nextInt64()));
        processor->generate (-1, false);

        // A locked voice keeps the hits of the pattern before; that pattern is
        // the seeded one just made, and the other voices are generated again.
        apply (locks);
        // Only a lock that is switched on needs the second pass; --set lockSD=0 leaves the first
        // pattern as it is.
        if (std::any_of (locks.begin(), locks.end(), [] (const auto& lock) { return lock.second >= 0.5f; }))
            processor->generate (-1, false);

        return processor;
    }

    // Prints the whole catalogue, reading each model in full. The exit code is 1 when any model
    // cannot be read, even though the list is still printed.
    int listModels (const Options& o)
    {
        const auto folders = modelFolders (o);
        // Names that are not valid UTF-8 are warned about on stderr but do not change the exit
        // code.
        for (const auto* folder : { &folders.bundle, &folders.user })
            for (const auto& name : ModelCatalogue::namesNotUtf8 (*folder))
                std::cerr << "orvo-vuded: skipped " << ToolMain::printable (ToolFiles::shown (*folder) + "/" + name)
                          << ": its name is not valid UTF-8, so it cannot be shown or chosen; rename it\n";

        if (folders.catalogue.empty())
            fail ("no models found; looked in " + folders.lookedIn());

        // Each model is read and checked as a load would: a damaged one is
        // named here, not discovered when it is chosen.
        std::vector<std::string> problems;
        for (size_t i = 0; i < folders.catalogue.size(); ++i)
        {
            const auto& entry = folders.catalogue[i];
            const auto read = ModelReader::read (entry.file);
            const auto style = entry.usersOwn ? juce::String ("your own") : entry.style.isNotEmpty() ? entry.style
                                                                                                     : juce::String ("-");
            const auto file = entry.usersOwn ? ToolFiles::shown (entry.file) : entry.file.getFileName().toStdString();
            // Tab-separated columns: index, name, style ('your own' for the user's models, '-'
            // when there is none), file (the full path for the user's models, otherwise the name
            // alone) and a mark for unreadable models.
            std::cout << i << "\t" << entry.name << "\t" << style << "\t" << file << (read.bytes.has_value() ? "" : "\t(cannot be used)") << "\n";
            if (! read.bytes.has_value())
                problems.push_back (ToolFiles::shown (entry.file) + " " + read.reason.toStdString());
        }

        // stdout is flushed before the problems go to stderr, so on a shared terminal the list
        // comes first.
        std::cout.flush();
        for (const auto& problem : problems)
            std::cerr << "orvo-vuded: " << problem << "\n";
        return problems.empty() ? 0 : 1;
    }

    // The range column of params. The model choice is described by the catalogue size, and every
    // other choice lists index=text pairs joined by commas.
    juce::String rangeOf (const Parameters::Entry& entry, int numModels)
    {
        const auto& p = entry.parameter();
        const auto range = p.getNormalisableRange();
        switch (entry.kind())
        {
            case Parameters::Kind::floating: return juce::String (range.start) + " to " + juce::String (range.end);
            case Parameters::Kind::integer: return juce::String ((int) range.start) + " to " + juce::String ((int) range.end);
            case Parameters::Kind::boolean: return "0 or 1 (off, on)";
            case Parameters::Kind::choice:
                if (p.getParameterID() == "model")
                    return "0 to " + juce::String (juce::jmax (0, numModels - 1)) + " (orvo-vuded models)";
                juce::StringArray choices;
                for (int i = 0; i < entry.as<juce::AudioParameterChoice>()->choices.size(); ++i)
                    choices.add (juce::String (i) + "=" + entry.as<juce::AudioParameterChoice>()->choices[i]);
                return choices.joinIntoString (", ");
        }
        return {};
    }

    juce::String defaultOf (const Parameters::Entry& entry)
    {
        const auto& p = entry.parameter();
        // The default is stored normalised, so it is converted back to the plain value that --set
        // takes.
        const auto value = p.convertFrom0to1 (p.getDefaultValue());
        switch (entry.kind())
        {
            case Parameters::Kind::floating: return juce::String (value);
            case Parameters::Kind::integer: return juce::String (juce::roundToInt (value));
            case Parameters::Kind::boolean: return value >= 0.5f ? "1 (on)" : "0 (off)";
            case Parameters::Kind::choice:
                // The table was just built, so getCurrentValueAsText shows the default's text for
                // each choice other than model.
                return juce::String (juce::roundToInt (value)) + (p.getParameterID() == "model" ? "" : " (" + p.getCurrentValueAsText() + ")");
        }
        return {};
    }

    int listParameters (const Options& o)
    {
        const auto folders = modelFolders (o);
        // A throwaway layout, used only to build the table and read its parameters. The model
        // choices come from the same catalogue that the models command lists.
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        const Parameters table (layout, Parameters::modelChoices (folders.catalogue));

        static const char* kinds[] = { "float", "int", "switch", "choice" };
        std::vector<std::array<juce::String, 5>> rows { { "ID", "label in the window", "type", "range", "default" } };
        for (const auto& entry : table.all())
        {
            const auto label = WindowLabels::labelFor (entry.getID());
            rows.push_back ({ entry.getID(), label.isEmpty() ? juce::String ("(not in the window)") : label, kinds[(int) entry.kind()],
                              rangeOf (entry, static_cast<int> (folders.catalogue.size())), defaultOf (entry) });
        }

        // Column widths come from the widest cell, header included. Every column but the last is
        // padded to its width plus two spaces, and trailing spaces are trimmed.
        std::array<int, 5> widths {};
        for (const auto& row : rows)
            for (size_t c = 0; c < row.size(); ++c)
                widths[c] = juce::jmax (widths[c], row[c].length());
        for (const auto& row : rows)
        {
            juce::String line;
            for (size_t c = 0; c < row.size(); ++c)
                line << (c + 1 < row.size() ? row[c].paddedRight (' ', widths[c] + 2) : row[c]);
            std::cout << line.trimEnd() << "\n";
        }
        return 0;
    }

    int run (const ToolMain::Arguments& args)
    {
        // --help or -h anywhere on the line prints the usage and succeeds before any parsing, so
        // 'orvo-vuded render --help' needs no output file.
        if (args.contains ("--help") || args.contains ("-h"))
        {
            std::cout << usage;
            return 0;
        }

        const auto o = parse (args);

        if (o.command == "models")
            return listModels (o);
        if (o.command == "params")
            return listParameters (o);

        auto processor = prepare (o);
        // The output target was checked in parse, so a refused path fails before any processor is
        // built. generate writes the exported pattern, and render writes the MIDI captured during
        // playback.
        o.output->write (o.command == "generate" ? processor->exportMidiBytes()
                                                 : HeadlessTransport::render (*processor, o.tempo, o.sampleRate, o.blockSize, o.bars));

        // The written path is echoed on stdout, except when stdout carries the MIDI itself.
        if (! o.output->isStandardOutput())
            std::cout << o.output->shown() << "\n";
        return 0;
    }
}

int main (int argc, char** argv)
{
    return ToolMain::run ("orvo-vuded", argc, argv, run);
}
