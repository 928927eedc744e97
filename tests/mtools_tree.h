// Reads a FAT image with mtools, an independent FAT implementation, into
// folders of entries in directory order, for comparison with the plug-in.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo_test {

struct Item {
    std::string name;  // NAME.EXT, upper case
    bool directory;
    long size;
    bool operator==(const Item& o) const {
        return name == o.name && directory == o.directory && (directory || size == o.size);
    }
};
inline void PrintTo(const Item& i, std::ostream* os) {
    *os << i.name << (i.directory ? "/" : "") << " " << i.size;
}
using Tree = std::map<std::string, std::vector<Item>>;  // folder ("" = root) -> entries

inline std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline std::string RunCommand(const std::string& command) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string Trim(const std::string& s) {
    const size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// Parses `mdir -/ -a` into folders of entries, in directory order. Folders
// are keyed by their 8.3 path: mdir heads them with long names where they
// have one, so each long folder name is mapped back to its short one.
inline Tree MdirTree(const std::string& raw) {
    Tree tree;
    std::map<std::string, std::string> shortPath;  // long path -> 8.3 path
    std::istringstream in(RunCommand("MTOOLS_SKIP_CHECK=1 mdir -/ -a -i '" + raw + "' :: 2>/dev/null"));
    std::string line, folder, folderLong;
    bool inFolder = false;
    while (std::getline(in, line)) {
        if (line.rfind("Directory for ::/", 0) == 0) {
            const std::string longPath = Upper(line.substr(17));
            folderLong = longPath;
            folder = shortPath.count(longPath) ? shortPath[longPath] : longPath;
            tree[folder];
            inFolder = true;
            continue;
        }
        if (!inFolder || line.size() < 13 || line[0] == ' ' || line.rfind("Total files", 0) == 0)
            continue;
        const std::string name = Trim(line.substr(0, 8));
        const std::string ext = Trim(line.substr(9, 3));
        if (name == "." || name == "..") continue;
        std::istringstream rest(line.substr(12));
        std::string what, date, time, longName;
        rest >> what >> date >> time;
        std::getline(rest, longName);
        longName = Trim(longName.substr(std::min(longName.find_first_not_of(' '), longName.size())));
        Item item{Upper(ext.empty() ? name : name + "." + ext), what == "<DIR>", 0};
        if (!item.directory) item.size = std::atol(what.c_str());
        if (item.directory) {
            const std::string prefix = folder.empty() ? "" : folder + "/";
            const std::string longPrefix = folderLong.empty() ? "" : folderLong + "/";
            shortPath[Upper(longPrefix + (longName.empty() ? item.name : longName))] = prefix + item.name;
        }
        tree[folder].push_back(item);
    }
    return tree;
}

}  // namespace kelvo_test
