#pragma once
// The vocabulary of the delay estimator's parameter block: an option table that names every
// field, with readers for argument lists and configuration files. The table applies its own
// default texts when it is built over a block (they differ from the mixer's fixed values
// where the run overrides them).

#include "output/alignment/DelayEstimationParams.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace pravelo::alignment {

using OptionField = std::variant<std::monostate, int32_t *, uint32_t *, uint64_t *, float *, double *, std::string *>;

struct OptionRecord {
    std::string name;
    std::string shortName; // empty when none
    std::string type;      // "int", "unsigned int", "unsigned long", "float", "double", "string", "bool", "flag"
    OptionField field;     // monostate for an option that sets no field (help)
    std::string defaultText;
    std::string help;
    bool set = false;      // a value was converted into the field
};

// Options are applied in the order they are read: when an argument list and a configuration
// file both set an option, whichever is read last wins; the set mark only records that some
// value was given. Unknown names, an unreadable file and a broken table are logged and make
// the call return false; the remaining options are still applied.
class DelayOptionTable {
public:
    // Registers every option of the estimator over params and applies the default texts.
    explicit DelayOptionTable(DelayEstimationParams &params);

    // False (logged, nothing registered) for a name already registered, a short name already
    // in use, or a field whose type does not fit the type text.
    bool registerOption(const std::string &name, const std::string &shortName, const std::string &type,
                        OptionField field, const std::string &defaultText, const std::string &help);

    // Converts text into the option's field by its type text; true (and the set mark raised)
    // when it converted. "bool" and "flag" take only "true" and "false".
    bool setValue(OptionRecord &record, const std::string &text);

    // Options from an argument list; argument 0 (the program) is skipped.
    bool readArguments(int argc, const char *const *argv);
    // Options from a configuration file, one "name = value" a line, "#" starting a comment.
    bool readConfigFile(const std::string &path);

    // By option name or short name; nullptr when unknown.
    OptionRecord *find(std::string_view nameOrShort);
    const OptionRecord *find(std::string_view nameOrShort) const;

    static constexpr size_t kMaxLineLength = 511;

private:
    bool apply(const std::string &name, const std::string &value, const char *origin);

    std::map<std::string, OptionRecord, std::less<>> options_; // by name
    std::map<std::string, std::string, std::less<>> aliases_;  // name or short name -> name
};

} // namespace pravelo::alignment
