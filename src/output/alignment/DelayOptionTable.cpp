/*
 * Fills a DelayEstimationParams from text through pointers to its fields. The constructor
 * registers each option with its default; readArguments and readConfigFile then split their input
 * into name and value and pass both to apply, which looks up the record and lets setValue convert
 * the text by the option's type. Both sources write the same fields, so the one read last wins.
 * Storing the config_file option does not read that file; readConfigFile has to be called for it.
 */
#include "output/alignment/DelayOptionTable.h"

#include "platform/Log.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace pravelo::alignment {

namespace {

// A C atoi without its undefined overflow: leading digits, clamped to 32 bits.
int32_t toInt(const std::string &text)
{
    // Text without leading digits gives 0 and trailing text is ignored, so "12ms" becomes 12.
    // Where long has 64 bits the clamp below is needed; where it has 32, strtol clamps by itself.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A C atof; beyond the float range the value becomes an infinity rather than undefined.
float toFloat(const std::string &text)
{
    // For example "1e39" lies above FLT_MAX and becomes infinity, while text that is no number
    // gives 0. The accepted decimal point follows the C locale.
    const double value = std::strtod(text.c_str(), nullptr);
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

// Tells whether the pointer held by field is the one setValue will fetch for this type. Without
// this check a mismatch would surface there as an exception from std::get. A new type needs a
// branch in both functions.
bool fieldFits(const std::string &type, const OptionField &field)
{
    if (type == "int" || type == "bool")
        return std::holds_alternative<int32_t *>(field);
    // A flag may have no field at all; then only its record remembers that it was given.
    if (type == "flag")
        return std::holds_alternative<int32_t *>(field) || std::holds_alternative<std::monostate>(field);
    if (type == "unsigned int")
        return std::holds_alternative<uint32_t *>(field);
    if (type == "unsigned long")
        return std::holds_alternative<uint64_t *>(field);
    if (type == "float")
        return std::holds_alternative<float *>(field);
    if (type == "double")
        return std::holds_alternative<double *>(field);
    if (type == "string")
        return std::holds_alternative<std::string *>(field);
    return false;
}

} // namespace

// Keeps raw pointers into p, so p must outlive the table and stay at its address. Construction
// writes every registered field, so values placed in p beforehand are replaced by the defaults
// below.
DelayOptionTable::DelayOptionTable(DelayEstimationParams &p)
{
    // Defaults are text so that they pass through the same conversion as user input.
    struct Row {
        const char *name;
        const char *shortName;
        const char *type;
        OptionField field;
        const char *defaultText;
        const char *help;
    };
    // An empty short name means the option has only its long one. Type and field have to agree, or
    // registerOption refuses the row.
    const Row rows[] = {
        {"scroll_size", "r", "int", &p.scroll_size, "50", "scroll size (ms for which the same delay is applied)"},
        {"window_size", "w", "int", &p.window_size, "100", "Computation window (window in ms where each delay is computed)"},
        {"show_id", "s", "string", &p.show_id, "", "The show ID that we want to compute"},
        {"result_dir", "o", "string", &p.result_dir, "", "Output files base directory"},
        {"channels_file", "c", "string", &p.channels_file, "", "Channels file defining what individual files to beamform"},
        {"source_dir", "i", "string", &p.source_dir, "./",
         "If set, it gets appended to audio files obtained from th channels file"},
        {"help", "h", "flag", std::monostate{}, "false", "produces this help message"},
        {"config_file", "C", "string", &p.config_file, "", "config file to be used"},
        {"print_features", "", "int", &p.print_features, "1",
         "Prints all the feature values after reading all configuration files"},
        {"uem_file", "", "string", &p.uem_file, "", "Optional, insert a NIST UEM file to define the regions to process"},
        {"delay_variance", "", "int", &p.delay_variance, "5",
         "maximum allowed variance (+- number of lags) for the delays to consider it the same speaker"},
        {"ovl_variance", "", "int", &p.ovl_variance, "20", "maximum allowed variance when calculating the overlap"},
        {"do_optimum_delays", "", "int", &p.do_optimum_delays, "1", "flag whether to apply delays postprocessing[0]"},
        {"do_acoustic_modelling", "", "int", &p.do_acoustic_modelling, "1",
         "When doing delays postprocessing, defines which N-best selection to apply: 0->none, 1->viterbi or a 2->simple "
         "filter[0]"},
        {"do_indiv_channels", "", "int", &p.do_indiv_channels, "0", "flag to output individual channels or not"},
        {"output_format", "", "int", &p.output_format, "0",
         "Selects the audio file output format: 0. same format as the input file; 1. sph 16bit; 2. wav 16bit; 3. wav "
         "floating point"},
        {"do_compute_reference", "", "int", &p.do_compute_reference, "1",
         "Sets the method to select the reference channel: 0-> set by reference_channel config variable, 1-> set at "
         "start by xcorr, 2-> dynamically set by xcorr"},
        {"reference_channel", "", "int", &p.reference_channel, "1",
         "Sets the reference channel number, overwrites any other computation"},
        {"min_xcorr", "", "float", &p.min_xcorr, "0.1",
         "minimum absolute value of the GCC-PHAT xcorrelation to consider a delay when doing fixed noise thresholding"},
        {"do_noise_threshold", "", "int", &p.do_noise_threshold, "1",
         "Flag wether to apply an automatic noise thresholding or not, and either if it is fixed of a percent"},
        {"noise_percent", "", "float", &p.noise_percent, "10", "Percentage of frames with lower xcorr taken as noisy"},
        {"delays_margin", "", "int", &p.delays_margin, "50",
         "+- ms around where we search for the peaks of the autocorrelation (30ms ~= 11 meters max between "
         "microphones)"},
        {"skew_margin", "", "int", &p.skew_margin, "1000", "+- ms around where we search for the skew between signals"},
        {"nbest_amount", "", "unsigned int", &p.nbest_amount, "4", "Number of best xcorr values to consider[1]"},
        {"do_avoid_bad_frames", "", "int", &p.do_avoid_bad_frames, "1",
         "Flag to use the bad frames (according to xcorr) during the sum process"},
        {"do_use_uem_file", "", "int", &p.do_use_uem_file, "0", "Flag to use a uem file or process the entire file"},
        {"do_adapt_weights", "", "int", &p.do_adapt_weights, "1",
         "Flag to adapt the weights according to xcorr or fix the weights"},
        {"do_write_sph_files", "", "int", &p.do_write_sph_files, "1",
         "Flag to write out the sph files or just the aux files"},
        {"trans_weight_nbest", "", "float", &p.trans_weight_nbest, "25", "transition probs weight"},
        {"trans_weight_multi", "", "float", &p.trans_weight_multi, "25", "transition probs weight"},
        {"output_second_wav", "", "int", &p.output_second_wav, "0",
         "Determines wether the system writes out a second audio file obtained from the 2nd best delays"},
        {"print_level", "", "int", &p.print_level, "0",
         "Strictness level applied when printing informations. 0 prints everything, inf. prints nothing"},
        {"do_output_residual", "", "int", &p.do_output_residual, "0",
         "Flag to write out ONLY the residual between two signals. Does not perform any beamforming"},
        {"do_compute_skew", "", "int", &p.do_compute_skew, "0",
         "Flag to compute an initial skew/alignment between input signals"},
        {"do_output_overlap", "", "int", &p.do_output_overlap, "0",
         "Flag indicating whether to compute overlaps from the TDOA's (VERY experimental feature)"},
        {"do_signal_quality", "", "int", &p.do_signal_quality, "0",
         "flag whether to compute signal quality from the resulting audio signal"},
        {"bad_frames_ratio", "", "int", &p.bad_frames_ratio, "10",
         "Sets the threshold to separate bad from good frames, the higher the value, the less bad frames"},
        {"ref_adapt_ratio", "", "float", &p.ref_adapt_ratio, "0.05", "Dynamic reference channel selection adaptation ratio"},
        {"do_delays_padding", "", "int", &p.do_delays_padding, "1",
         "Flag to add extra delays at the end of the computed ones to try filling all the acoustic data, which were not "
         "computed due to a large analysis data"},
        {"extra_delays_padding", "", "int", &p.extra_delays_padding, "10",
         "Number of extra padding delays appended in addition to the regular padding to the end of the computed delays. "
         "Relevant to ensure the number of delays exceeds the length of the file in some applications"},
    };
    // The result is not looked at: a refused row is logged and its field keeps the value p came
    // with.
    for (const Row &row : rows)
        registerOption(row.name, row.shortName, row.type, row.field, row.defaultText, row.help);
}

// Makes all checks before the first write, so a refused option changes neither the table nor its
// field.
bool DelayOptionTable::registerOption(const std::string &name, const std::string &shortName, const std::string &type,
                                      OptionField field, const std::string &defaultText, const std::string &help)
{
    // Long and short names share one key space, so a short name cannot repeat another option's
    // long name either.
    if (name.empty() || aliases_.count(name) != 0 || (!shortName.empty() && aliases_.count(shortName) != 0)) {
        PV_LOG_ERROR("DelayOptionTable::registerOption: \"{}\" (\"{}\") is already registered", name, shortName);
        return false;
    }
    if (!fieldFits(type, field)) {
        PV_LOG_ERROR("DelayOptionTable::registerOption: field of \"{}\" does not fit type \"{}\"", name, type);
        return false;
    }
    OptionRecord record{name, shortName, type, field, defaultText, help, false};
    setValue(record, defaultText);
    // setValue has just marked the record as set; clearing it keeps the mark for values given
    // after registration.
    record.set = false;
    options_.emplace(name, std::move(record));
    // The name is also an alias of itself, so find resolves long and short names with the same
    // lookup.
    aliases_.emplace(name, name);
    if (!shortName.empty())
        aliases_.emplace(shortName, name);
    return true;
}

// Converts text by the record's type and writes it through the field pointer. When the text cannot
// be converted, both the field and the set mark stay as they were, and false is returned.
bool DelayOptionTable::setValue(OptionRecord &record, const std::string &text)
{
    // Both unsigned types go through toInt, so their input is clamped to the signed 32-bit range
    // and a negative number wraps: "-1" stores 4294967295 in an unsigned int and the highest
    // 64-bit value in an unsigned long.
    const std::string &type = record.type;
    bool converted = true;
    if (type == "int") {
        *std::get<int32_t *>(record.field) = toInt(text);
    } else if (type == "unsigned int") {
        *std::get<uint32_t *>(record.field) = static_cast<uint32_t>(toInt(text));
    } else if (type == "unsigned long") {
        *std::get<uint64_t *>(record.field) = static_cast<uint64_t>(static_cast<int64_t>(toInt(text)));
    } else if (type == "float") {
        *std::get<float *>(record.field) = toFloat(text);
    } else if (type == "double") {
        *std::get<double *>(record.field) = std::strtod(text.c_str(), nullptr);
    } else if (type == "string") {
        *std::get<std::string *>(record.field) = text;
    } else if (type == "bool" || type == "flag") {
        // Only these exact spellings count; "1" or "TRUE" is not converted. For a flag without a
        // field nothing is written, but the text still counts as converted.
        if (text == "true" || text == "false") {
            if (auto *target = std::get_if<int32_t *>(&record.field))
                **target = text == "true" ? 1 : 0;
        } else {
            converted = false;
        }
    } else {
        converted = false;
    }
    if (converted)
        record.set = true;
    return converted;
}

// Resolves in two steps, from alias to long name and from there to the record: "r" leads to
// "scroll_size". An unknown name gives nullptr.
OptionRecord *DelayOptionTable::find(std::string_view nameOrShort)
{
    const auto alias = aliases_.find(nameOrShort);
    if (alias == aliases_.end())
        return nullptr;
    const auto option = options_.find(alias->second);
    return option == options_.end() ? nullptr : &option->second;
}

const OptionRecord *DelayOptionTable::find(std::string_view nameOrShort) const
{
    // The other overload only looks up and changes nothing, so dropping const here merely shares
    // its code; the result is const again for the caller.
    return const_cast<DelayOptionTable *>(this)->find(nameOrShort);
}

// The shared path of both readers. An unknown name is logged and changes nothing; origin only
// names the reader in that message.
bool DelayOptionTable::apply(const std::string &name, const std::string &value, const char *origin)
{
    OptionRecord *record = find(name);
    if (record == nullptr) {
        PV_LOG_ERROR("DelayOptionTable::{}: unknown option \"{}\"", origin, name);
        return false;
    }
    setValue(*record, value);
    return true;
}

// Accepts "-r 20", "--scroll_size=20" and, for flags, "-h" alone. A bad argument is logged and the
// loop goes on, so options after it still take effect although the result is false.
bool DelayOptionTable::readArguments(int argc, const char *const *argv)
{
    bool ok = true;
    // Entry 0 is skipped, as it holds the program name by convention.
    for (int i = 1; i < argc; ++i) {
        std::string body = argv[i] != nullptr ? argv[i] : "";
        if (body.empty()) {
            PV_LOG_ERROR("DelayOptionTable::readArguments: empty argument {}", i);
            ok = false;
            continue;
        }
        body.erase(0, 1);
        // A lone "-" leaves an empty body, hence the test before indexing. It ends up as an
        // unknown option, since no empty name is ever registered.
        if (!body.empty() && body[0] == '-')
            body.erase(0, 1);

        const size_t equals = body.find('=');
        // The first equals sign splits, so a value may contain more of them: "--show_id=a=b"
        // stores "a=b". This form also lets a flag be set to false.
        if (equals != std::string::npos) {
            // apply stands left of && so that it still runs after an earlier failure; swapped, the
            // first error would stop all later options from being stored.
            ok = apply(body.substr(0, equals), body.substr(equals + 1), "readArguments") && ok;
            continue;
        }
        const OptionRecord *record = find(body);
        if (record == nullptr) {
            // Its value, if it has one, is taken as the next argument and reported in turn.
            PV_LOG_ERROR("DelayOptionTable::readArguments: unknown option \"{}\"", body);
            ok = false;
            continue;
        }
        // A flag takes no value from the next argument, so "-h -r 20" still sets the scroll size.
        if (record->type == "flag") {
            ok = apply(body, "true", "readArguments") && ok;
        } else if (i + 1 < argc && argv[i + 1] != nullptr) {
            // The increment consumes the value, so the loop does not read it as an option. It is
            // taken even with a leading dash: "-r -5" stores -5.
            ok = apply(body, argv[++i], "readArguments") && ok;
        } else {
            PV_LOG_ERROR("DelayOptionTable::readArguments: option \"{}\" has no value", body);
            ok = false;
        }
    }
    return ok;
}

// Reads one option per line, as a name, then spaces or equals signs, then a value. Faulty lines
// are logged by apply and the rest of the file is still read; only a file that cannot be opened
// ends the call early.
bool DelayOptionTable::readConfigFile(const std::string &path)
{
    std::ifstream in(path);
    if (!in) {
        PV_LOG_ERROR("DelayOptionTable::readConfigFile: cannot open \"{}\"", path);
        return false;
    }
    bool ok = true;
    std::string line;
    int lineNumber = 0;
    // getline drops the line's newline; the last line of a file without a final newline
    // keeps its last character.
    while (std::getline(in, line)) {
        ++lineNumber;
        // Only the part beyond the limit is lost; the shortened line is still parsed.
        if (line.size() > kMaxLineLength) {
            PV_LOG_WARN("DelayOptionTable::readConfigFile: line {} of \"{}\" cut to {} characters", lineNumber, path,
                        kMaxLineLength);
            line.resize(kMaxLineLength);
        }
        // Only a "#" in the first column makes the whole line a comment.
        if (line.empty() || line[0] == '#')
            continue;
        // For "scroll_size = 20 # ms" the name ends at the first space, the search below skips " =
        // ", and the value ends at the next space, giving "20". Tabs do not separate, and a
        // leading space leaves an empty name, which is reported as unknown.
        const size_t nameEnd = line.find_first_of(" =");
        const std::string name = line.substr(0, nameEnd);
        std::string value;
        if (nameEnd != std::string::npos) {
            const size_t valueStart = line.find_first_not_of(" =", nameEnd);
            if (valueStart != std::string::npos) {
                // The value ends at the first space or "#", so a text value cannot contain either.
                const size_t valueEnd = line.find_first_of(" #", valueStart);
                value = line.substr(valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart);
            }
        }
        // A name without a value passes empty text, which stores 0 for a number and an empty
        // string for a text option.
        ok = apply(name, value, "readConfigFile") && ok;
    }
    return ok;
}

} // namespace pravelo::alignment
