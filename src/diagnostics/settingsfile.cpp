#include "diagnostics/settingsfile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace kvr::diag {

namespace {

std::string environment(const char* Name)
{
    const char* value = std::getenv(Name);
    return value ? value : "";
}

// A file in a folder: one trailing '/' of the folder goes, and a '/' joins them unless the folder
// ends with one still.
std::string fileIn(std::string Folder, const std::string& File)
{
    if (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder.back() == '/' ? Folder + File : Folder + '/' + File;
}

// The folder without doubled '/', "." parts and the parts that a ".." after them undoes.
std::string cleanFolder(const std::string& Path)
{
    const bool absolute = Path.front() == '/';
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= Path.size()) {
        const std::size_t to = std::min(Path.find('/', from), Path.size());
        const std::string part = Path.substr(from, to - from);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = to + 1;
    }
    std::string clean = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        clean += (i == 0 ? "" : "/") + parts[i];
    return clean.empty() ? "." : clean;
}

std::string lower(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Text;
}

} // namespace

std::string SettingsFileName()
{
    if (const std::string folder = environment("KVR_CONFIG_DIR"); !folder.empty())
        return fileIn(folder, "settings.ini");
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = environment("HOME");
        base = (home.empty() ? std::string("/") : cleanFolder(home)) + "/.config";
    }
    return fileIn(base, "kvrconfig/settings.ini");
}

std::string SettingsValuePath(const std::string& Key, const std::string& Name)
{
    std::string path;
    std::string part;
    const auto flush = [&] {
        if (!part.empty()) {
            if (!path.empty())
                path += '/';
            path += lower(part);
            part.clear();
        }
    };
    for (const char c : Key) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    flush();
    return path + '/' + lower(Name.empty() ? std::string("(default)") : Name);
}

} // namespace kvr::diag
