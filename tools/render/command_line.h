#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace render {

// Walks a tool's command line: "--name value" and "--name=value" both work,
// "--" ends the options, and everything that is not an option is positional.
// Mistakes throw Failure with exitUsage, pointing at the tool's --help.
class CommandLine {
public:
    CommandLine(int argc, char** argv, std::string tool);

    // Moves to the next option, collecting positional arguments on the way;
    // false once every argument is read.
    bool next();
    // The option's name, without an inline value.
    std::string_view name() const { return optionName; }
    // The option's value: inline, or the next argument.
    std::string_view value();
    // A value that names a file, so it may not be empty.
    std::string file();
    // A finite number; a leading + is allowed.
    double number();
    // An option that takes no value.
    void flag() const;
    [[noreturn]] void unknown() const;
    [[noreturn]] void usage(const std::string& message) const;

    const std::vector<std::string>& positional() const { return positionals; }

private:
    std::vector<std::string_view> items;
    std::size_t cursor = 0;
    std::string tool;
    std::string_view option;
    std::string_view optionName;
    std::optional<std::string_view> inlineValue;
    std::vector<std::string> positionals;
};

} // namespace render
