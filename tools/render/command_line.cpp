#include "command_line.h"

#include <charconv>
#include <cmath>

#include "failure.h"

namespace render {

CommandLine::CommandLine(int argc, char** argv, std::string tool)
    : items(argv + 1, argv + argc), tool(std::move(tool)) {}

bool CommandLine::next() {
    while (cursor < items.size()) {
        const std::string_view arg = items[cursor++];
        if (arg == "--") {
            positionals.insert(positionals.end(), items.begin() + cursor, items.end());
            cursor = items.size();
            return false;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            positionals.emplace_back(arg);
            continue;
        }
        option = optionName = arg;
        inlineValue.reset();
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            optionName = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        return true;
    }
    return false;
}

std::string_view CommandLine::value() {
    if (inlineValue) return *inlineValue;
    if (cursor >= items.size()) usage(std::string(optionName) + " needs a value");
    return items[cursor++];
}

std::string CommandLine::file() {
    std::string v(value());
    if (v.empty()) usage(std::string(optionName) + " needs a file");
    return v;
}

double CommandLine::number() {
    const std::string_view text = value();
    double v = 0.0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    const auto r = std::from_chars(begin, text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() ||
        !std::isfinite(v))
        usage(std::string(optionName) + " needs a number, not \"" + std::string(text) + "\"");
    return v;
}

void CommandLine::flag() const {
    if (inlineValue) usage(std::string(optionName) + " takes no value");
}

void CommandLine::unknown() const {
    usage("unknown option " + std::string(option));
}

void CommandLine::usage(const std::string& message) const {
    throw Failure(exitUsage, message + " (see " + tool + " --help)");
}

} // namespace render
