// tidewell-moduleinfo MODULE.so OUTPUT.json
//
// Loads a VST 3 module the way a host does (dlopen, ModuleEntry,
// GetPluginFactory) and writes the moduleinfo.json that hosts read instead of
// loading the module. Because it asks the live factory, the file cannot drift
// from the code. The module's name is the binary's file name without extension.

#include "host/module.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "sdk/string_convert.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

struct ClassRecord {
    std::string cid, category, name, vendor, version, sdkVersion;
    std::vector<std::string> subCategories;
    uint32 classFlags = 0;
    int32 cardinality = 0;
};

template <std::size_t N> std::string text(const char8 (&s)[N]) {
    return std::string(s, strnlen(s, N));
}

template <std::size_t N> std::string text(const char16 (&s)[N]) {
    return tidewell::utf16ToUtf8Lenient(s, N);
}

std::string hexCid(const TUID cid) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        const auto b = static_cast<unsigned char>(cid[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::string> splitCategories(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t bar = s.find('|', start);
        const std::size_t end = bar == std::string::npos ? s.size() : bar;
        if (end > start) parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

const char* flag(bool b) {
    return b ? "true" : "false";
}

std::string toJson(const std::string& name, const PFactoryInfo& fi,
                   const std::vector<ClassRecord>& classes) {
    std::ostringstream j;
    j << "{\n";
    j << "  \"Name\": " << quoted(name) << ",\n";
    j << "  \"Version\": " << quoted(classes.empty() ? "" : classes.front().version) << ",\n";
    j << "  \"Factory Info\": {\n";
    j << "    \"Vendor\": " << quoted(text(fi.vendor)) << ",\n";
    j << "    \"URL\": " << quoted(text(fi.url)) << ",\n";
    j << "    \"E-Mail\": " << quoted(text(fi.email)) << ",\n";
    j << "    \"Flags\": {\n";
    j << "      \"Unicode\": " << flag(fi.flags & PFactoryInfo::kUnicode) << ",\n";
    j << "      \"Classes Discardable\": " << flag(fi.flags & PFactoryInfo::kClassesDiscardable)
      << ",\n";
    j << "      \"Component Non Discardable\": "
      << flag(fi.flags & PFactoryInfo::kComponentNonDiscardable) << "\n";
    j << "    }\n";
    j << "  },\n";
    j << "  \"Compatibility\": [],\n";
    j << "  \"Classes\": [";
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const ClassRecord& c = classes[i];
        j << (i ? ",\n" : "\n") << "    {\n";
        j << "      \"CID\": " << quoted(c.cid) << ",\n";
        j << "      \"Category\": " << quoted(c.category) << ",\n";
        j << "      \"Name\": " << quoted(c.name) << ",\n";
        j << "      \"Vendor\": " << quoted(c.vendor) << ",\n";
        j << "      \"Version\": " << quoted(c.version) << ",\n";
        j << "      \"SDKVersion\": " << quoted(c.sdkVersion) << ",\n";
        j << "      \"Sub Categories\": [";
        for (std::size_t k = 0; k < c.subCategories.size(); ++k)
            j << (k ? ", " : "") << quoted(c.subCategories[k]);
        j << "],\n";
        j << "      \"Class Flags\": " << c.classFlags << ",\n";
        j << "      \"Cardinality\": " << c.cardinality << ",\n";
        j << "      \"Snapshots\": []\n";
        j << "    }";
    }
    j << (classes.empty() ? "]\n" : "\n  ]\n");
    j << "}\n";
    return j.str();
}

// A class as PClassInfo2 or PClassInfoW describes it.
template <class Info> ClassRecord record(const Info& info) {
    return {hexCid(info.cid),
            text(info.category),
            text(info.name),
            text(info.vendor),
            text(info.version),
            text(info.sdkVersion),
            splitCategories(text(info.subCategories)),
            info.classFlags,
            info.cardinality};
}

// Reads everything from the factory; false (with a message) when it misbehaves.
bool readFactory(IPluginFactory* factory, PFactoryInfo& fi, std::vector<ClassRecord>& classes) {
    if (factory->getFactoryInfo(&fi) != kResultOk) {
        std::cerr << "moduleinfo: getFactoryInfo failed\n";
        return false;
    }
    IPluginFactory2* f2 = nullptr;
    IPluginFactory3* f3 = nullptr;
    factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&f3));
    if (!f3) factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&f2));
    const int32 count = factory->countClasses();
    bool ok = true;
    for (int32 i = 0; i < count && ok; ++i) {
        ClassRecord c;
        if (f3) {
            PClassInfoW w;
            ok = f3->getClassInfoUnicode(i, &w) == kResultOk;
            c = record(w);
        } else if (f2) {
            PClassInfo2 a;
            ok = f2->getClassInfo2(i, &a) == kResultOk;
            c = record(a);
        } else {
            PClassInfo a;
            ok = factory->getClassInfo(i, &a) == kResultOk;
            c.cid = hexCid(a.cid);
            c.category = text(a.category);
            c.name = text(a.name);
            c.cardinality = a.cardinality;
        }
        if (!ok) std::cerr << "moduleinfo: no class information for index " << i << "\n";
        // An empty class vendor stands for the factory's.
        if (c.vendor.empty()) c.vendor = text(fi.vendor);
        classes.push_back(std::move(c));
    }
    if (f3) f3->release();
    if (f2) f2->release();
    return ok;
}

bool writeAtomically(const std::filesystem::path& out, const std::string& json) {
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    const std::filesystem::path tmp = out.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << json;
        if (!f.flush()) {
            std::cerr << "moduleinfo: cannot write " << tmp << "\n";
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
        std::cerr << "moduleinfo: cannot write " << out << ": " << ec.message() << "\n";
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tidewell-moduleinfo MODULE.so OUTPUT.json\n";
        return 2;
    }
    const std::filesystem::path modulePath = std::filesystem::absolute(argv[1]);
    std::string error;
    const auto module = tidewell::host::Module::load(modulePath, error);
    if (!module) {
        std::cerr << "moduleinfo: " << error << "\n";
        return 1;
    }
    PFactoryInfo fi;
    std::vector<ClassRecord> classes;
    if (readFactory(module->factory(), fi, classes) && !classes.empty())
        return writeAtomically(argv[2], toJson(modulePath.stem().string(), fi, classes)) ? 0 : 1;
    if (classes.empty()) std::cerr << "moduleinfo: the factory offers no classes\n";
    return 1;
}
