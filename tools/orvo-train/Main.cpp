// orvo-train: makes model files from MIDI drum loops, and inspects and
// evaluates them.
#include "ToolFiles.h"
#include "ToolMain.h"
#include "DrumCorpus.h"
#include "FeelLearning.h"
#include "FeelReport.h"
#include "GrooveCalibration.h"
#include "InputFiles.h"
#include "ModelCatalogue.h"
#include "ModelCheck.h"
#include "ModelEvaluation.h"
#include "ModelReader.h"
#include "RegularFile.h"
#include "TrieTrainer.h"

#include <iostream>
#include <unistd.h>

namespace
{
    // The text printed for --help or -h. run looks for those anywhere among the arguments before
    // parsing, so help is shown even when the rest would be refused. Defaults named here should
    // match the ones parse and the option structs set.
    const char* usage = R"(orvo-train - make drum pattern models from MIDI files

Usage:
  orvo-train train    -o MODEL.bin [options] INPUT...      (-o - writes to standard output)
  orvo-train feel     -o MODEL.feel [--min-velocity V] [--map PITCH=VOICE]...
                      [--feel-players LEVEL] [--background PATH]... INPUT...
  orvo-train feel-report MODEL.feel [--min-velocity V] [--min-hits N] [--cells]
                      [--feel-players LEVEL] INPUT...
  orvo-train evaluate MODEL.bin [--context N] [--min-velocity V] [--map PITCH=VOICE]... INPUT...
  orvo-train inspect  MODEL.bin
  orvo-train --help

INPUT is a MIDI file or a folder searched for *.mid and *.midi files;
--files-from LIST reads more inputs from LIST, one path a line.

Training options:
  --order N             longest context, 1 to 16 (default 6)
  --min-count N         contexts seen fewer times are left to their suffix (default 2)
  --min-probability P   drop entries brought in by smoothing below P (default 0.002)
  --min-gain BITS       drop leaf contexts whose count times divergence from
                        their suffix is below BITS (default 0: keep all)
  --markers bars|file   start markers at every bar line or only at the start
                        of each file (default bars); either way only where
                        the downbeat sounds
  --backoff W           scale the share left to shorter contexts (default 1)
  --discount D          absolute discounting by D instead of Witten-Bell
  --raw                 raw counts, no smoothing toward shorter contexts
  --lend-raw            shorter contexts lend by their raw counts, not by how
                        many different contexts a step follows there
  --any-position        let smoothing bring in steps of any position class, also
                        those that cannot follow the context where it ends
  --sharpen A           raise each node's weights to the power A (default 1);
                        above 1 the model plays as if at temperature 1/A
  --sharpen-voices A    raise each voice's odds of sounding at a node to the
                        power A, as far as voices are independent (default 1)
  --sharpen-time A      raise the odds that the hand keeping time (hats or
                        ride) plays on an eighth to the power A (default 1)
  --sharpen-hand A      where the hand has played, raise the odds that it
                        plays the ride rather than the hats, or the hats
                        rather than the ride, whichever is likelier, to the
                        power A (default 1)
  --sharpen-openings A  sharpen the voices of the opening (a pattern's first
                        step) but the crash by the power A on top of
                        --sharpen-voices (default 1)
  --backbeat-bias B     add B to the log-odds of a snare, rim or clap on
                        beats 2 and 4 (default 0)
  --entry-bias VOICE=B  add B to the log-odds of VOICE where the context has
                        not played it (default 0)
  --ride-choice B       add B to the ride's log-odds where a pattern's first
                        steps have played neither hats nor ride: how often a
                        bar keeps time on the ride (default 0)
  --stray-ride B        add B to the ride's log-odds wherever else the
                        context has not played the ride: a stray ride hit
                        (default 0)
  --opening-hand        the opening chooses the hand without sounding it: a
                        bar's first step is learned without the ride (hats
                        in its place) and, where the ride keeps time in the
                        bar, with a mark the player never sounds; then
                        --ride-choice moves the mark's odds on the opening
  --opening-no-hand     with --opening-hand, the opening also marks a bar
                        where neither hats nor ride keep time; after it the
                        hand is not sharpened on the eighths
  --no-hand-steps N     the contexts that reach back to that mark and have
                        heard no hand since are kept however rare for N
                        steps after it (default 16); further on they are
                        pruned as any other
  --mark-ride-bars      with --opening-hand, every step of a bar on the ride
                        carries the mark, not only its opening, so that every
                        context knows the bar's hand; --stray-ride then holds
                        back the ride in the bars on the hats however much
                        the style rides. evaluate takes it too: the takes'
                        bars on the ride are scored marked, as learned
  --ride-steps N        the contexts that reach back to the ride's last hit
                        and have not heard it since are kept however rare
                        for N steps after it (default 0: pruned as any
                        other), so that a bar on the ride keeps it
  --ride-choice-steps N  the contexts that reach back to the opening's mark
                        of the ride are kept however rare for N steps after
                        it, whether the ride has played since or not, and
                        the hand keeps to the ride in them (default 0: only
                        until it has played), so that a bar that chose the
                        ride does not drop it after a hit or two
  --no-hand-choice B    add B to the log-odds of that mark on the opening
                        (default 0; tuned with --reference)
  --opening-eighths     with --opening-hand, the opening also marks a bar
                        whose hand (hats or ride) keeps time on all eight
                        eighths; after a hand's opening without it the
                        eighths are not sharpened
  --eighths-choice B    add B to the log-odds of that mark on the opening
                        (default 0; tuned with --reference, the hand's
                        power then answering to the four beats alone)
  --eighths-aim F       with --reference and --opening-eighths, tune the bars
                        a hand keeps to keep all eighths F times as often as
                        the reference (default 1)
  --strays-after-the-one  with --reference and --opening-hand, hold stray
                        ride hits to the reference's strays after the one:
                        the opening plays no ride on the one, so a lone ride
                        there in the reference leaves no room for strays
                        elsewhere
  --reference PATH      real grooves of the model's style (MIDI files or
                        folders): generate through the plug-in's generator at
                        its default settings and tune --sharpen-time,
                        --backbeat-bias, --ride-choice, --stray-ride,
                        --no-hand-choice, --eighths-choice and the entry
                        biases until the
                        generated grooves keep time, on the ride as well,
                        and play the backbeat as often as these, and no
                        stray ride hit or occasional voice more often
  --reference-from LIST  reference inputs from LIST, one path a line
  --tuning-rounds N     rounds of generating and moving the settings
                        (default 12; the last only measures)
  --tuning-step F       the share of its estimated step each setting takes a
                        round, from 0.1 to 1 (default 1): less settles where
                        settings that move the same bars overshoot each other
  --most-time-power A   the highest --sharpen-time the tuning may choose
                        (default 3)
  --ride-aim F          with --reference, tune the ride's choice until the
                        ride keeps time in F times the reference's share of
                        bars (default 1)
  --least-stray-ride B  the lowest --stray-ride the tuning may choose
                        (default -8): the bias also holds back the ride
                        where a real bar takes it up
  --hold-strays         the tuning's --stray-ride never gives up where it
                        moves the stray ride hits slowly: it goes on down as
                        far as --least-stray-ride (by default it goes back
                        where it hardly moves them)
  --pause N             N or more empty steps are a pause: the silence is not
                        learned, nor that before the first hit and after the
                        last (default 16; 0 learns every silence as a rest)
  --long-rest N         after N empty steps a rest goes on with at most the
  --long-rest-chance P  probability P (defaults 4 and 0.25; N 0: no limit;
                        needs --order N or more)
  --background PATH     more MIDI input, counted as --background-share of all
                        steps: other styles that fill in what a few files lack
  --background-from LIST  background inputs from LIST, one path a line
  --background-share F  the background's share of the counts (default 0.25)
  --min-velocity V      leave out notes softer than V, ghost notes (default 1)
  --feel-players LEVEL  for the feel, the files in one folder LEVEL levels
                        above them (1: their own folder) are one player's
                        takes, and each player's hits weigh the same
                        (default 0: every hit the same)
  --map PITCH=VOICE     also map a MIDI pitch to a voice (BD SD CH OH LT MT HT
                        RS CP CB CY); General MIDI drum pitches are mapped already
  -q, --quiet           no progress and no summary, only problems

Notes are quantised to the nearest sixteenth of each file's own time; only 4/4
parts are used.

train also writes the model's feel beside it, MODEL.feel for MODEL.bin (not
with -o -): how the takes' hits fall early or late against their sixteenth
and how loud they are against their velocity class, per voice, position in
the bar and class, from the model's own inputs; where a position has few
hits, it leans toward the voice's feel there, or with a background toward
how the inputs and the background together play that position. feel learns
only that file.

feel-report compares the hits of real takes, per voice and position with at
least --min-hits of them (default 20), with the hits the plug-in plays on the
grid and with the feel at full: the mean and spread of their offsets and
velocities, and how many positions meet the goals (mean offset within 0.1 of
a sixteenth, mean velocity within 10 %, spreads within 25 % of the real
ones); --cells lists every position; with --feel-players each player's
real hits weigh the same, as the feel learns them.

Files that give nothing are skipped with a message; the exit code is
non-zero only when nothing usable was found or the model cannot be written,
and then nothing is written. -o writes a new file in a folder that
exists or replaces a regular file, nothing else.

Your own models go in ~/.local/share/orvo-vuded/models (or
$XDG_DATA_HOME/orvo-vuded/models): the plug-in, the standalone app and
orvo-vuded list them after the installed ones, and no install or uninstall
touches them.

evaluate prints coverage (share of steps whose actual next step the reached
node offers) and bits per step; a miss counts as 16 bits. inspect and evaluate
refuse a damaged model, naming it, with a non-zero exit.
)";

    using ToolMain::fail;

    using Path = InputFiles::Path;

    // Everything parse collects from the command line. The defaults for context, minimum velocity,
    // minimum hits and background share live here; training and shaping defaults come from
    // TrieTrainer::Options and its GrooveShaper::Options.
    struct Args
    {
        juce::String command;
        // The inputs. For evaluate and feel-report the first of them is the model or feel file,
        // which run removes before the rest are read as MIDI.
        std::vector<Path> positional;
        std::vector<Path> background;
        std::vector<Path> reference;
        GrooveCalibration::Settings tuning;
        double backgroundShare = 0.25;
        // Empty when no -o was given; train and feel then fail.
        std::optional<Path> output;
        TrieTrainer::Options train;
        // Starts as the General MIDI mapping; each --map adds a pitch or replaces its voice.
        std::map<int, int> voiceMap = DrumCorpus::defaultVoiceMap();
        // The longest context evaluate lets the model use.
        int context = 16;
        int minVelocity = 1;
        int minHits = 20;
        int feelPlayers = 0;
        bool cells = false;
        bool quiet = false;
    };

    // Only digits pass, so a sign, a space or an empty value fails before the range check. For
    // example, "--order 0" fails because 0 is below 1, and "--order 17" fails because it is above
    // 16.
    int integer (const juce::String& option, const juce::String& text, int min, int max)
    {
        if (! text.containsOnly ("0123456789") || text.isEmpty() || text.getIntValue() < min || text.getIntValue() > max)
            fail (option + " needs a whole number from " + juce::String (min) + " to " + juce::String (max));
        return text.getIntValue();
    }

    // Digits and dots only, so negative powers are refused by their characters before the range of
    // 0.1 to 10 is checked. "1.5" passes; "-1" fails.
    double power (const juce::String& option, const juce::String& text)
    {
        if (! text.containsOnly ("0123456789.") || text.isEmpty() || text.getDoubleValue() < 0.1 || text.getDoubleValue() > 10.0)
            fail (option + " needs a number from 0.1 to 10");
        return text.getDoubleValue();
    }

    // Unlike power, this trims the text and allows a minus sign, since biases may be negative. For
    // example, "--backbeat-bias -2.5" yields -2.5.
    double number (const juce::String& option, const juce::String& text, double min, double max)
    {
        const auto t = text.trim();
        if (t.isEmpty() || ! t.containsOnly ("-0123456789.") || t.getDoubleValue() < min || t.getDoubleValue() > max)
            fail (option + " needs a number from " + juce::String (min) + " to " + juce::String (max));
        return t.getDoubleValue();
    }

    void append (std::vector<Path>& to, const std::vector<Path>& more) { to.insert (to.end(), more.begin(), more.end()); }

    // Walks the arguments once after the command, so options and inputs may come in any order. A
    // later value for a single-valued option replaces an earlier one, while inputs, --reference,
    // --background, the list options and --map accumulate.
    Args parse (const ToolMain::Arguments& a)
    {
        Args args;
        if (a.isEmpty())
            fail ("no command given; see orvo-train --help");
        args.command = a.text (0);
        // The command must be the first argument. An option placed before it is taken as the
        // command and refused.
        if (! juce::StringArray { "train", "feel", "feel-report", "evaluate", "inspect" }.contains (args.command))
            fail ("unknown command '" + args.command + "'");

        for (int i = 1; i < a.size(); ++i)
        {
            // Checked before value or path advances i, so an option given last fails with a
            // message instead of reading past the end.
            auto needsValue = [&] {
                if (i + 1 >= a.size())
                    fail (a.bytes (i) + " needs a value");
            };
            // value and path advance i onto the option's value, so the loop's own ++i then moves
            // on to the next option. path keeps the argument as bytes, value as text.
            auto value = [&] { needsValue(); return a.text (++i); };
            auto path = [&] { needsValue(); return a.path (++i); };
            const auto& o = a.bytes (i);
            if (o == "-o" || o == "--output")
                args.output = path();
            else if (o == "--order")
                args.train.maxOrder = integer (o, value(), 1, 16);
            else if (o == "--min-count")
                args.train.minContextCount = integer (o, value(), 1, 1000000);
            else if (o == "--min-probability")
                args.train.minProbability = value().getDoubleValue();
            else if (o == "--markers")
            {
                const auto m = value();
                if (m != "bars" && m != "file")
                    fail ("--markers takes bars or file");
                // Only "bars" or "file" reach here; anything else failed just above.
                args.train.startMarkers = m == "bars" ? TrieTrainer::StartMarkers::everyBar : TrieTrainer::StartMarkers::fileStart;
            }
            else if (o == "--raw")
                args.train.smoothing = false;
            else if (o == "--lend-raw")
                args.train.continuationCounts = false;
            else if (o == "--any-position")
                args.train.positionAwareSmoothing = false;
            else if (o == "--backoff")
                args.train.backoffWeight = value().getDoubleValue();
            else if (o == "--discount")
                args.train.discount = value().getDoubleValue();
            else if (o == "--sharpen")
                args.train.shaping.sharpen = power (o, value());
            else if (o == "--sharpen-voices")
                args.train.shaping.sharpenVoices = power (o, value());
            else if (o == "--sharpen-time")
                args.train.shaping.sharpenTime = power (o, value());
            else if (o == "--sharpen-hand")
                args.train.shaping.sharpenHand = power (o, value());
            else if (o == "--sharpen-openings")
                args.train.shaping.sharpenOpenings = power (o, value());
            else if (o == "--backbeat-bias")
                args.train.shaping.backbeatBias = number (o, value(), -10.0, 10.0);
            else if (o == "--entry-bias")
            {
                const auto m = value();
                // The code before '=' is matched against Voices::codes ignoring case, so "sd=1.5"
                // sets SD's bias to 1.5. A bare "SD" still matches a voice but fails the '=' check
                // below.
                const auto code = m.upToFirstOccurrenceOf ("=", false, false);
                int voice = -1;
                for (size_t v = 0; v < Voices::codes.size(); ++v)
                    if (code.equalsIgnoreCase (Voices::codes[v]))
                        voice = (int) v;
                if (voice < 0 || ! m.contains ("="))
                    fail ("--entry-bias needs VOICE=B with a voice code, not '" + m + "'");
                args.train.shaping.entryBias[(size_t) voice] = number (o, m.fromFirstOccurrenceOf ("=", false, false), -10.0, 10.0);
            }
            else if (o == "--ride-choice")
                args.train.shaping.rideChoice = number (o, value(), -10.0, 10.0);
            else if (o == "--stray-ride")
                args.train.shaping.strayRide = number (o, value(), -10.0, 10.0);
            else if (o == "--opening-hand")
                args.train.shaping.handAtOpening = true;
            else if (o == "--opening-no-hand")
                args.train.shaping.noHandAtOpening = true;
            else if (o == "--no-hand-steps")
                args.train.noHandKeptSteps = integer (o, value(), 0, 16);
            else if (o == "--mark-ride-bars")
                args.train.shaping.rideBarsMarked = true;
            else if (o == "--ride-steps")
                args.train.rideKeptSteps = integer (o, value(), 0, 16);
            else if (o == "--ride-choice-steps")
            {
                // The held choice follows the last value given: a later "--ride-choice-steps 0"
                // turns rideChoiceHeld off again.
                args.train.rideChoiceKeptSteps = integer (o, value(), 0, 16);
                args.train.shaping.rideChoiceHeld = args.train.rideChoiceKeptSteps > 0;
            }
            else if (o == "--no-hand-choice")
                args.train.shaping.noHandChoice = number (o, value(), -10.0, 10.0);
            else if (o == "--opening-eighths")
                args.train.shaping.eighthsAtOpening = true;
            else if (o == "--eighths-choice")
                args.train.shaping.eighthsChoice = number (o, value(), -10.0, 10.0);
            else if (o == "--eighths-aim")
                args.tuning.eighthsAim = number (o, value(), 0.5, 2.0);
            else if (o == "--strays-after-the-one")
                args.tuning.straysAfterTheOne = true;
            else if (o == "--reference")
                args.reference.push_back (path());
            else if (o == "--reference-from")
                append (args.reference, InputFiles::listed (path()));
            else if (o == "--tuning-rounds")
                args.tuning.rounds = integer (o, value(), 1, 100);
            else if (o == "--tuning-step")
                args.tuning.step = number (o, value(), 0.1, 1.0);
            else if (o == "--hold-strays")
                args.tuning.holdStrays = true;
            else if (o == "--most-time-power")
                args.tuning.highestTimePower = number (o, value(), 1.0, 10.0);
            else if (o == "--ride-aim")
                args.tuning.rideAim = number (o, value(), 0.5, 2.0);
            else if (o == "--least-stray-ride")
                args.tuning.lowestStrayRide = number (o, value(), -10.0, 0.0);
            else if (o == "--long-rest")
                args.train.shaping.longRest = integer (o, value(), 0, 16);
            else if (o == "--long-rest-chance")
            {
                const auto chance = value();
                // Digits and dots only, and at most 1, so 0 is accepted and negative values fail
                // by their characters.
                if (! chance.containsOnly ("0123456789.") || chance.isEmpty() || chance.getDoubleValue() > 1.0)
                    fail ("--long-rest-chance needs a number from 0 to 1");
                args.train.shaping.longRestChance = chance.getDoubleValue();
            }
            else if (o == "--pause")
                args.train.pauseSteps = integer (o, value(), 0, 1000000);
            else if (o == "--min-gain")
                args.train.minGainBits = value().getDoubleValue();
            else if (o == "--min-velocity")
                args.minVelocity = integer (o, value(), 1, 127);
            else if (o == "--min-hits")
                args.minHits = integer (o, value(), 1, 1000000);
            else if (o == "--feel-players")
                args.feelPlayers = integer (o, value(), 0, 16);
            else if (o == "--cells")
                args.cells = true;
            else if (o == "--context")
                args.context = integer (o, value(), 1, 16);
            else if (o == "-q" || o == "--quiet")
                args.quiet = true;
            else if (o == "--map")
            {
                const auto m = value();
                // The number of voice codes, used as the loop's bound, not a voice.
                const auto voice = Voices::codes.size();
                int index = -1;
                for (size_t v = 0; v < voice; ++v)
                    if (m.fromFirstOccurrenceOf ("=", false, false).equalsIgnoreCase (Voices::codes[v]))
                        index = (int) v;
                if (index < 0)
                    fail ("--map needs PITCH=VOICE with a voice code, not '" + m + "'");
                // The pitch before '=' must be digits from 0 to 127. For example, "36=SD" maps
                // pitch 36 to SD, replacing its General MIDI voice.
                args.voiceMap[integer ("--map", m.upToFirstOccurrenceOf ("=", false, false), 0, 127)] = index;
            }
            else if (o == "--files-from")
                append (args.positional, InputFiles::listed (path()));
            else if (o == "--background-from")
                append (args.background, InputFiles::listed (path()));
            else if (o == "--background")
                args.background.push_back (path());
            else if (o == "--background-share")
            {
                const auto share = value();
                // The share must stay below 1; 0 is accepted.
                if (! share.containsOnly ("0123456789.") || share.isEmpty() || share.getDoubleValue() >= 1.0)
                    fail ("--background-share needs a number from 0 to below 1");
                args.backgroundShare = share.getDoubleValue();
            }
            else if (o.size() > 1 && o[0] == '-')
                fail ("unknown option '" + ToolMain::printable (o) + "'");
            else
                args.positional.push_back (a.path (i));
        }
        return args;
    }

    // used counts the files that gave at least one sequence. steps sums the tokens of all their
    // sequences; train weighs the background against the model's own inputs by it.
    struct Corpus
    {
        std::vector<DrumCorpus::Sequence> sequences;
        std::vector<DrumCorpus::TimedHit> timedHits;
        int used = 0;
        std::int64_t steps = 0;
    };

    // Whose take each file is, for the feel: the folder the given number of
    // levels above it (1 its own folder), in order of first appearance; at
    // level 0 every file is the same player's.
    struct Players
    {
        int level = 0;
        std::map<Path, int> ids;

        // For example, at level 1, /takes/a/1.mid and /takes/a/2.mid share the id of /takes/a,
        // while at level 2 both map to /takes. emplace keeps an existing id, so each new folder
        // takes the next number in order of first appearance.
        int of (const Path& file)
        {
            if (level <= 0)
                return 0;
            // The path is made absolute and normalised so that two spellings of one folder get one
            // id.
            auto folder = std::filesystem::absolute (file).lexically_normal();
            for (int i = 0; i < level; ++i)
                folder = folder.parent_path();
            return ids.emplace (folder, static_cast<int> (ids.size())).first->second;
        }
    };

    // Reads the files in order. A file with no sequences is skipped with a message, even when
    // quiet, because problems are always shown. The hits of used files carry their player's id
    // when players is given.
    Corpus read (const std::vector<Path>& files, const std::map<int, int>& voiceMap, int minVelocity, bool quiet, Players* players = nullptr)
    {
        Corpus corpus;
        // Progress is drawn only when not quiet and standard error is a terminal, so redirected
        // logs get no carriage-return lines.
        const auto progress = ! quiet && isatty (2);
        for (size_t i = 0; i < files.size(); ++i)
        {
            if (progress)
                std::cerr << "\r  reading " << (i + 1) << "/" << files.size() << std::flush;

            // Over the progress line, where there is one.
            const auto* start = progress ? "\r" : "";
            auto result = InputFiles::read (files[i], voiceMap, minVelocity);
            // Parts not in 4/4 are reported even when the file's other parts are used.
            if (result.skippedNon44Stretches > 0 && ! quiet)
                std::cerr << start << ToolFiles::shown (files[i]) << ": skipped " << result.skippedNon44Stretches << " part(s) not in 4/4\n";
            if (result.sequences.empty())
            {
                std::cerr << start << ToolFiles::shown (files[i]) << ": skipped, " << result.problem << "\n";
                continue;
            }
            ++corpus.used;
            if (players != nullptr)
                for (auto& h : result.timedHits)
                    h.player = players->of (files[i]);
            corpus.timedHits.insert (corpus.timedHits.end(), result.timedHits.begin(), result.timedHits.end());
            for (auto& s : result.sequences)
            {
                // Counted before the move empties the sequence.
                corpus.steps += (std::int64_t) s.tokens.size();
                corpus.sequences.push_back (std::move (s));
            }
        }
        if (progress)
            std::cerr << "\r" << std::string (40, ' ') << "\r";
        return corpus;
    }

    // The background inputs that are not also the model's own.
    std::vector<Path> backgroundFiles (const Args& args, const std::vector<Path>& files)
    {
        // Keyed by identity, so "./a.mid" given as background and "a.mid" given as input are
        // recognised as one file and left out of the background.
        std::set<Path> own;
        for (const auto& f : files)
            own.insert (InputFiles::identity (f));
        auto others = InputFiles::midiFiles (args.background);
        others.erase (std::remove_if (others.begin(), others.end(), [&] (const Path& f) { return own.count (InputFiles::identity (f)) > 0; }),
                      others.end());
        return others;
    }

    // A model for inspect and evaluate: read whole, with what the check of a load found.
    struct LoadedModel
    {
        juce::MemoryBlock bytes;
        ModelCheck::Result check;
    };

    LoadedModel loadModel (const Path& path)
    {
        // A model that cannot be read at all fails here. A damaged one loads, and its check result
        // is left for the caller to act on.
        auto read = ModelReader::readBytes (path);
        if (! read.bytes.has_value())
            fail ("model " + ToolFiles::shown (path) + " " + read.reason.toStdString());
        LoadedModel model { std::move (*read.bytes), {} };
        // inspect prints what the check found before failing on damage, while evaluate refuses a
        // damaged model before reading any input.
        model.check = ModelCheck::check (ModelFile (model.bytes.getData(), model.bytes.getSize()));
        return model;
    }

    void report (const std::vector<FeelReport::Cell>& cells, bool each)
    {
        auto n = [] (double x, int decimals) { return juce::String (x, decimals); };
        if (each)
        {
            // The per-position table, printed only with --cells; the totals below are always
            // printed.
            std::cout << "voice position hits | offset mean real grid feel | offset spread real grid feel | velocity mean real grid feel | velocity spread real grid feel\n";
            for (const auto& c : cells)
                std::cout << Voices::codes[(std::size_t) c.voice] << " " << c.position << " " << c.realHits << " | " << n (c.realOffset.mean, 3) << " "
                          << n (c.gridOffset.mean, 3) << " " << n (c.feelOffset.mean, 3) << " | " << n (c.realOffset.spread, 3) << " "
                          << n (c.gridOffset.spread, 3) << " " << n (c.feelOffset.spread, 3) << " | " << n (c.realVelocity.mean, 1) << " "
                          << n (c.gridVelocity.mean, 1) << " " << n (c.feelVelocity.mean, 1) << " | " << n (c.realVelocity.spread, 1) << " "
                          << n (c.gridVelocity.spread, 1) << " " << n (c.feelVelocity.spread, 1) << "\n";
        }

        int hits = 0;
        std::array<int, 8> met {};
        double gridError = 0.0, feelError = 0.0;
        for (const auto& c : cells)
        {
            hits += c.realHits;
            // The goals come in grid/feel pairs, one pair for each name below, so met[2 * g]
            // counts the grid and met[2 * g + 1] the feel for names[g].
            const std::array<bool, 8> goals { FeelReport::offsetMeanMet (c.gridOffset, c.realOffset), FeelReport::offsetMeanMet (c.feelOffset, c.realOffset),
                                              FeelReport::spreadMet (c.gridOffset, c.realOffset), FeelReport::spreadMet (c.feelOffset, c.realOffset),
                                              FeelReport::velocityMeanMet (c.gridVelocity, c.realVelocity), FeelReport::velocityMeanMet (c.feelVelocity, c.realVelocity),
                                              FeelReport::spreadMet (c.gridVelocity, c.realVelocity), FeelReport::spreadMet (c.feelVelocity, c.realVelocity) };
            for (std::size_t g = 0; g < goals.size(); ++g)
                met[g] += goals[g] ? 1 : 0;
            // Each position's error is weighted by its real hits, so busy positions count more.
            // The sums are divided by the total hits below, and 0 is printed when there are no
            // hits.
            gridError += c.realHits * std::abs (c.gridOffset.mean - c.realOffset.mean);
            feelError += c.realHits * std::abs (c.feelOffset.mean - c.realOffset.mean);
        }
        const std::array<const char*, 4> names { "offset mean", "offset spread", "velocity mean", "velocity spread" };
        std::cout << "positions: " << cells.size() << "\nhits: " << hits << "\n";
        for (std::size_t g = 0; g < names.size(); ++g)
            std::cout << names[g] << " met, grid / feel: " << met[2 * g] << " / " << met[2 * g + 1] << "\n";
        std::cout << "mean offset error, hits weighted, grid / feel: " << n (hits > 0 ? gridError / hits : 0.0, 3) << " / "
                  << n (hits > 0 ? feelError / hits : 0.0, 3) << "\n";
    }

    // MODEL.feel beside MODEL.bin, as the plug-in looks for it.
    Path feelFileBeside (const Path& model)
    {
        // For example, out/rock.bin gives out/rock.feel, and a name without an extension,
        // out/rock, gives out/rock.feel too.
        return model.parent_path() / (model.stem().string() + ".feel");
    }

    // Where the plug-in finds a model, said where the trainer wrote one.
    void tellWhereItGoes (const Args& args, std::ostream& out)
    {
        const auto folder = ModelCatalogue::userModelFolder();
        const auto written = InputFiles::identity (*args.output);
        // Only the written file's own folder is compared, so a model written to a subfolder of the
        // user folder gets the advice instead. Both sides go through identity, so a relative -o
        // into the folder still matches.
        if (written.parent_path() == InputFiles::identity (folder.getFullPathName().toStdString()))
        {
            out << "the plug-in lists it among your own models the next time it is loaded\n";
            return;
        }
        out << "to use it, put it in your own model folder, " << folder.getFullPathName()
            << (folder.isDirectory() ? "" : " (make it first)") << ": the plug-in lists it the next time it is loaded\n";
    }

    int run (const ToolMain::Arguments& a)
    {
        if (a.contains ("--help") || a.contains ("-h"))
        {
            std::cout << usage;
            return 0;
        }
        auto args = parse (a);

        if (args.command == "inspect")
        {
            if (args.positional.size() != 1)
                fail ("inspect takes one model file");
            const auto model = loadModel (args.positional[0]);
            const auto& s = model.check;
            std::cout << "size: " << model.bytes.getSize() << " bytes\nentries: " << s.entries << "\n";
            for (size_t d = 0; d < s.nodesPerDepth.size(); ++d)
                std::cout << "depth " << d << ": " << s.nodesPerDepth[d] << " nodes\n";
            std::cout << "bounds: " << (s.ok ? "ok" : "DAMAGED") << " (" << (s.ok ? juce::String (s.bytesUsed) + " of " + juce::String (model.bytes.getSize()) + " bytes in the tree" : s.problem)
                      << ")\n";
            // The statistics are printed first, so even a damaged model shows what was found
            // before the non-zero exit.
            if (! s.ok)
                fail ("model " + ToolFiles::shown (args.positional[0]) + " is damaged: " + s.problem.toStdString());
            return 0;
        }

        if (args.command == "evaluate")
        {
            // A model and at least one input are needed.
            if (args.positional.size() < 2)
                fail ("evaluate takes a model and MIDI inputs");
            const auto loaded = loadModel (args.positional[0]);
            if (! loaded.check.ok)
                fail ("model " + ToolFiles::shown (args.positional[0]) + " is damaged: " + loaded.check.problem.toStdString());
            // The model's path is removed, so only MIDI inputs remain to be read.
            args.positional.erase (args.positional.begin());
            auto corpus = read (InputFiles::midiFiles (args.positional), args.voiceMap, args.minVelocity, args.quiet);
            if (corpus.sequences.empty())
                fail ("no usable MIDI input");
            const ModelFile model (loaded.bytes.getData(), loaded.bytes.getSize());
            // With --mark-ride-bars the takes' bars on the ride are marked over each whole
            // sequence, as training marks them, so the contexts evaluated carry the same marks as
            // the model's keys.
            if (args.train.shaping.rideBarsMarked)
                for (auto& sequence : corpus.sequences)
                    GrooveShaper::markRideBars (sequence.tokens, 0, sequence.tokens.size());
            const auto score = ModelEvaluation::evaluate (model, corpus.sequences, args.context);
            std::cout << "files: " << corpus.used << "\nsteps: " << score.steps << "\ncontext: " << args.context
                      << "\ncoverage: " << juce::String (100.0 * score.coverage(), 2) << " %\nbits per step: "
                      << juce::String (score.bitsPerStep(), 3) << " (a miss counts " << ModelEvaluation::missBits << " bits)\n";
            return 0;
        }

        if (args.command == "feel-report")
        {
            if (args.positional.size() < 2)
                fail ("feel-report takes a feel file and MIDI inputs");
            // The feel file is read under the same size cap the feel table allows. A non-empty
            // error means it could not be read as a feel.
            const auto bytes = ToolFiles::readInput (args.positional[0], FeelTable::maxFileBytes, "feel file");
            juce::String error;
            const auto feel = FeelTable::read (bytes, error);
            if (error.isNotEmpty())
                fail ("feel file " + ToolFiles::shown (args.positional[0]) + " " + error.toStdString());
            args.positional.erase (args.positional.begin());
            Players players { args.feelPlayers, {} };
            const auto corpus = read (InputFiles::midiFiles (args.positional), args.voiceMap, args.minVelocity, args.quiet, &players);
            if (corpus.sequences.empty())
                fail ("no usable MIDI input");
            report (FeelReport::measure (feel, corpus.timedHits, args.minHits), args.cells);
            return 0;
        }

        if (args.command == "feel")
        {
            if (! args.output.has_value() || args.positional.empty())
                fail ("feel takes -o MODEL.feel and MIDI inputs");
            // The target is checked before any input is read, so a refused output fails before the
            // work.
            const auto output = ToolFiles::OutputTarget::check (*args.output);
            const auto files = InputFiles::midiFiles (args.positional);
            Players players { args.feelPlayers, {} };
            const auto corpus = read (files, args.voiceMap, args.minVelocity, args.quiet, &players);
            if (corpus.sequences.empty())
                fail ("nothing usable found in " + juce::String (files.size()) + " file(s)");
            // The background is read with the same Players, so its folders take ids after those of
            // the model's inputs.
            const auto background = read (backgroundFiles (args, files), args.voiceMap, args.minVelocity, args.quiet, &players);
            output.write (FeelLearning::learn (corpus.timedHits, {}, background.timedHits).write());
            if (! args.quiet && ! output.isStandardOutput())
                std::cout << "hits timed: " << corpus.timedHits.size() << "\nwrote " << output.shown() << "\n";
            return 0;
        }

        if (! args.output.has_value())
            fail ("no output model given (-o MODEL.bin, or -o - for standard output)");
        if (args.positional.empty())
            fail ("no MIDI input given");
        // Checked before the work: a target that is refused costs nothing.
        const auto output = ToolFiles::OutputTarget::check (*args.output);
        std::optional<ToolFiles::OutputTarget> feelOutput;
        // No feel file is written when the model goes to standard output, as usage says. Otherwise
        // its target is checked now, before the work, like the model's.
        if (! output.isStandardOutput())
            feelOutput = ToolFiles::OutputTarget::check (feelFileBeside (*args.output));
        const auto files = InputFiles::midiFiles (args.positional);
        Players players { args.feelPlayers, {} };
        const auto corpus = read (files, args.voiceMap, args.minVelocity, args.quiet, &players);
        if (corpus.sequences.empty())
            fail ("nothing usable found in " + juce::String (files.size()) + " file(s)");

        // The model itself may be what goes to standard output.
        auto& summary = output.isStandardOutput() ? std::cerr : std::cout;

        // The model's own sequences are added at their default weight before the background is
        // read.
        TrieTrainer trainer (args.train);
        for (const auto& s : corpus.sequences)
            trainer.add (s);

        const auto background = read (backgroundFiles (args, files), args.voiceMap, args.minVelocity, args.quiet, &players);
        // The background's weight is derived from the share and from both step counts. Its
        // sequences are added only when that weight is positive.
        const auto weight = TrieTrainer::backgroundWeight (args.backgroundShare, corpus.steps, background.steps);
        if (weight > 0.0)
            for (const auto& s : background.sequences)
                trainer.add (s, weight);
        // The tree is built without shaping, so that calibration can try shapings on it and shape
        // applies the chosen one once, at the end.
        auto root = trainer.buildUnshaped();
        // A copy of the command line's shaping. Calibration replaces it with the tuned settings,
        // and the options given seed the tuning.
        auto shaping = args.train.shaping;
        if (! args.reference.empty())
        {
            // Each reference file is one take of the style's grooves.
            std::vector<std::vector<GrooveFigures::Bar>> takes;
            // Reference files are read directly, not through read, so they get no progress line
            // and no player ids. Each usable file becomes one take's bars.
            for (const auto& file : InputFiles::midiFiles (args.reference))
            {
                const auto result = InputFiles::read (file, args.voiceMap, args.minVelocity);
                if (result.sequences.empty())
                    std::cerr << ToolFiles::shown (file) << ": skipped as a reference, " << result.problem << "\n";
                else
                    takes.push_back (GrooveFigures::barsOf (result.sequences));
            }
            if (takes.empty())
                fail ("no usable reference grooves");
            shaping = GrooveCalibration::calibrate (root, shaping, GrooveCalibration::realFigures (takes), args.tuning);
            if (! args.quiet)
            {
                // The tuned values are printed in option form, so they can be passed again to
                // train the same shaping without --reference.
                summary << "tuned to " << takes.size() << " reference takes: --sharpen-time " << juce::String (shaping.sharpenTime, 3)
                        << " --backbeat-bias " << juce::String (shaping.backbeatBias, 3) << " --ride-choice "
                        << juce::String (shaping.rideChoice, 3) << " --stray-ride " << juce::String (shaping.strayRide, 3);
                if (shaping.noHandAtOpening)
                    summary << " --no-hand-choice " << juce::String (shaping.noHandChoice, 3);
                if (shaping.eighthsAtOpening)
                    summary << " --eighths-choice " << juce::String (shaping.eighthsChoice, 3);
                for (size_t v = 0; v < shaping.entryBias.size(); ++v)
                    if (shaping.entryBias[v] != 0.0)
                        summary << " --entry-bias " << Voices::codes[v] << "=" << juce::String (shaping.entryBias[v], 3);
                summary << "\n";
            }
        }
        GrooveShaper::shape (root, shaping);
        const auto bytes = ModelWriter::serialise (root);

        // The model is written before its feel.
        output.write (bytes.data(), bytes.size());
        if (feelOutput.has_value())
            feelOutput->write (FeelLearning::learn (corpus.timedHits, {}, background.timedHits).write());
        // With quiet, nothing more is printed once the files are written.
        if (args.quiet)
            return 0;

        // The summary is measured on the bytes just written, by the same check that inspect uses.
        const auto s = ModelCheck::check (ModelFile (bytes.data(), bytes.size()));
        std::int64_t nodes = 0;
        for (auto n : s.nodesPerDepth)
            nodes += n;
        // Skipped counts the files that gave no sequences.
        summary << "files used: " << corpus.used << ", skipped: " << (files.size() - (size_t) corpus.used);
        if (weight > 0.0)
            summary << "\nbackground files used: " << background.used << ", steps: " << background.steps << ", each counted "
                    << juce::String (weight, 4) << " times";
        summary << "\nsteps: " << corpus.steps << "\nnodes: " << nodes << ", entries: " << s.entries << "\nsize: " << bytes.size() << " bytes\n";
        if (! output.isStandardOutput())
        {
            // feelOutput is always set when the output is not standard output, so it can be used
            // here without a check.
            summary << "wrote " << output.shown() << " and its feel, " << feelOutput->shown() << "\n";
            tellWhereItGoes (args, summary);
        }
        return 0;
    }
}

int main (int argc, char** argv)
{
    return ToolMain::run ("orvo-train", argc, argv, run);
}
